#pragma once

#include "core/data/workspace/zarn_setting.h"

#include <QByteArray>
#include <QString>
#include <functional>

class CostControllingRepository;
class WorkspaceRepository;

// Makes sure the master cost classification is in the database; run once at every start of
// the main window before the first screen.
class MasterClassificationService {
public:
    using AssetLoader = std::function<QByteArray()>;

    static const QString assetPath; // the shipped asset in the program's resources

    explicit MasterClassificationService(CostControllingRepository& repository, AssetLoader loader = {});

    // Imports when the version marker is not "V2" or no active cost item exists; every
    // failure reaches the caller.
    void ensureSeeded();

private:
    CostControllingRepository& m_repository;
    AssetLoader m_loader;
};

// The local user's display name: the stored one, else the account name.
class CurrentUser {
public:
    // The display name the user chose, trimmed.
    static inline const ZarnSetting<QString> displayNameSetting{QStringLiteral("user.display_name")};

    static QString fallbackName();
    static QString load(WorkspaceRepository* repository = nullptr);
    static void save(const QString& name, WorkspaceRepository* repository = nullptr);
};
