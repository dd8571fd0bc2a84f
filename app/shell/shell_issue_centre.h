#pragma once

#include "shell/shell_module_registry.h"

#include <QSet>
#include <QString>

// The issue centre's own state, shared by its three modules (tasks, defects, RFIs).
struct ShellIssueCentreState : ShellModuleState {
    static constexpr int moduleIndex = 4;
    QSet<QString> selectedIssueIds;
};
