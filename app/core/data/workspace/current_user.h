#pragma once

#include "core/data/workspace/zarn_setting.h"

#include <QString>

class WorkspaceRepository;

// The local user's display name: the stored one, else the account name.
class CurrentUser {
public:
    // The display name the user chose, trimmed.
    static inline const ZarnSetting<QString> displayNameSetting{QStringLiteral("user.display_name")};

    static QString fallbackName();
    static QString load(WorkspaceRepository* repository = nullptr);
    static void save(const QString& name, WorkspaceRepository* repository = nullptr);
};
