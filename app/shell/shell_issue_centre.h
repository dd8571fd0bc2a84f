#pragma once

#include "core/domain/project_issue.h"
#include "shell/shell_module_registry.h"

#include <QList>
#include <QSet>
#include <QString>

// The issue centre's own state, shared by its three modules (tasks, defects, RFIs); it lasts as
// long as the shell and is not saved.
struct ShellIssueCentreState : ShellModuleState {
    static constexpr int moduleIndex = 4;
    // Selection keys (ShellIssues::issueSelectionKey) of the ticked issues.
    QSet<QString> selectedIssueKeys;
    // The issues the table shows, in table order.
    QList<ProjectIssue> visibleIssues;
};
