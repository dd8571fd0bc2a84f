#pragma once

#include "core/domain/project_issue.h"
#include "shell/issues/issue_center_logic.h"
#include "shell/shell_module_registry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <memory>

// A list load of the issue center: running until `finished`, then with its issues (none when it
// failed).
struct ShellIssueListLoad {
    bool finished = false;
    bool failed = false;
    QList<ProjectIssue> issues;
};

// The issue center's own state, shared by its three modules (tasks, defects, RFIs); it lasts as
// long as the shell and is not saved.
struct ShellIssueCenterState : ShellModuleState {
    static constexpr int moduleIndex = 4;

    // A project switch drops the ticks: they named issues of the old project.
    void shellEvent(ShellContext& context, ShellEvent event, int moduleIndex) override;

    // The current list load (none before the first) and the key it was started under.
    std::shared_ptr<ShellIssueListLoad> issueListFuture;
    QString issueListKey;
    // The last list a load delivered and the project it belongs to.
    QList<ProjectIssue> lastIssueList;
    QString lastIssueListProjectId;

    QString issueStatusFilter = QStringLiteral("Alle Status");
    QString issueDeadlineFilter = QStringLiteral("Alle Fristen");
    QString issueSourceFilter = QStringLiteral("Alle Quellen");
    QString issueBasisFilter = QStringLiteral("Alle Grundlagen");
    bool showDoneIssues = false;
    // "number", "name", "priority", "status", "responsible" or "deadline".
    QString issueSortColumn = QStringLiteral("number");
    bool issueSortAscending = true;

    // Selection keys (ShellIssues::issueSelectionKey) of the ticked issues.
    QSet<QString> selectedIssueKeys;
    // The issues the table shows, in table order.
    IssueCenterLogic::VisibleIssues visibleIssues;
    QSet<QString> expandedIssueDescriptions;
};
