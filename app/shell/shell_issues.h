#pragma once

#include "core/domain/project_issue.h"
#include "core/ui/app_export.h"

#include <QIcon>
#include <QString>
#include <functional>
#include <optional>

class ZarnovaShellState;

// The shell's issue operations on the active project: the issue dialog, files, comments and
// history of one issue, the bulk actions on the issue centre's selection and the jump to an
// issue's place. Every change ends with ShellIssueCounts::refresh and a redraw.
class ZARN_APP_EXPORT ShellIssues {
public:
    // Legacy source, ":" and the legacy id (the own id when that is empty): one issue across the
    // store and the legacy lists.
    static QString issueSelectionKey(const ProjectIssue& issue);
    static QString issueSelectionKey(const QString& legacySource, const QString& legacyId, const QString& id);

    // The issue dialog; without an issue a new one of the module's kind (5 defect, 6 RFI, else
    // task). `done` runs once the dialog has ended (and a save with it).
    static void createOrEditIssue(ZarnovaShellState& state, const std::optional<ProjectIssue>& issue = std::nullopt,
                                  std::function<void()> done = {});

    static void manageIssueAttachments(ZarnovaShellState& state, const ProjectIssue& issue,
                                       std::function<void()> done = {});
    static void manageIssueComments(ZarnovaShellState& state, const ProjectIssue& issue,
                                    std::function<void()> done = {});
    static void manageIssueHistory(ZarnovaShellState& state, const ProjectIssue& issue,
                                   std::function<void()> done = {});
    // The icon of a history action.
    static QIcon historyIcon(const QString& action);

    // The issue centre's selection (ticked and visible).
    static void bulkEditSelectedIssues(ZarnovaShellState& state, std::function<void()> done = {});
    static void completeSelectedIssues(ZarnovaShellState& state, std::function<void()> done = {});
    static void deleteSingleIssue(ZarnovaShellState& state, const ProjectIssue& issue, std::function<void()> done = {});
    // The issue's place on a plan, in a model or in a document.
    static void openIssueLocation(ZarnovaShellState& state, const ProjectIssue& issue);
    // The defect report dialog of the shown kind; `done` when it has closed.
    static void openDefectReport(ZarnovaShellState& state, ProjectIssueKind kind, std::function<void()> done = {});
};
