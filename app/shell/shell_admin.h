#pragma once

#include "core/ui/app_export.h"
#include "shell/shell_module_registry.h"

#include <QString>

class QWidget;
class ShellContext;
class ZarnovaShellState;

// The administration's own state.
struct ShellAdminState : ShellModuleState {
    static constexpr int moduleIndex = 16;
    // The page shown: "firma", "konto", "darstellung", "verwaltung" or "leistungstest".
    QString adminTab = QStringLiteral("firma");
};

// The administration's side of the shell.
class ZARN_APP_EXPORT ShellAdmin {
public:
    // The page of a module that has no page of its own yet: an empty state with "In Vorbereitung".
    static QWidget* placeholderArea(ShellContext& context, int moduleIndex);
};
