#pragma once

#include "core/domain/project_issue.h"
#include "core/ui/app_export.h"

#include <QDate>
#include <QIcon>
#include <QString>
#include <functional>
#include <optional>

class QWidget;
class ShellContext;

// One change made in a row of the issue center; what is not given stays as stored.
struct InlineIssueChange {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> company;
    std::optional<QString> responsible;
    std::optional<ProjectIssueStatus> status;
    std::optional<ZarnDateTime> dueAt;
    // The main deadline is taken from `dueAt` only with this set.
    bool updateDue = false;
};

// The shell's issue operations on the active project: the issue dialog, files, comments and
// history of one issue, the bulk actions on the issue center's selection and the jump to an
// issue's place. Every change ends with a refresh of the issue counts and a redraw.
class ZARN_APP_EXPORT ShellIssues {
public:
    // Legacy source, ":" and the legacy id (the own id when that is empty): one issue across the
    // store and the legacy lists.
    static QString issueSelectionKey(const ProjectIssue& issue);
    static QString issueSelectionKey(const QString& legacySource, const QString& legacyId, const QString& id);

    // Shows the issue's module and, once it is on screen, the issue's edit dialog; the issue is
    // read from the store first (nothing opens when it is not there).
    static void openIssue(ShellContext& context, const QString& projectId, const QString& issueId);
    // The frame's issue counts read again (when it keeps any); then `done`.
    static void refreshCounts(ShellContext& context, std::function<void()> done);

    // The issue center page of the module shown (4 tasks, 5 defects, 6 RFIs).
    static QWidget* buildIssueCenter(ShellContext& context);
    // A click on a column header: the same column flips the direction, another starts ascending.
    static void sortIssues(ShellContext& context, const QString& column);

    // The row's change applied to the issue as stored: payload "company", "resolvedAt" and
    // "completedAt" (each set once, when done or closed), editor and change time.
    static ProjectIssue applyInlineChange(const ProjectIssue& stored, const InlineIssueChange& change,
                                          const QString& actor, const ZarnDateTime& nowUtc);
    // Saves a row's change on the database worker against the issue as stored then, so two quick
    // edits of one row both stay; then the counts and the list follow and "Gespeichert" shows.
    static void saveInlineIssue(ShellContext& context, const ProjectIssue& issue, const InlineIssueChange& change,
                                std::function<void()> done = {});
    // A follow-up ("followUpDueAt") or last ("finalDueAt") deadline as the local midnight of `day`.
    static void saveInlineAdditionalDeadline(ShellContext& context, const ProjectIssue& issue, const QString& key,
                                             const QDate& day, std::function<void()> done = {});

    // The issue dialog; without an issue a new one of the module's kind (5 defect, 6 RFI, else
    // task). `done` runs once the dialog has ended (and a save with it).
    static void createOrEditIssue(ShellContext& context, const std::optional<ProjectIssue>& issue = std::nullopt,
                                  std::function<void()> done = {});

    static void manageIssueAttachments(ShellContext& context, const ProjectIssue& issue,
                                       std::function<void()> done = {});
    static void manageIssueComments(ShellContext& context, const ProjectIssue& issue, std::function<void()> done = {});
    static void manageIssueHistory(ShellContext& context, const ProjectIssue& issue, std::function<void()> done = {});
    // The icon of a history action.
    static QIcon historyIcon(const QString& action);

    // The issue center's selection (ticked and visible).
    static void bulkEditSelectedIssues(ShellContext& context, std::function<void()> done = {});
    static void completeSelectedIssues(ShellContext& context, std::function<void()> done = {});
    static void deleteSingleIssue(ShellContext& context, const ProjectIssue& issue, std::function<void()> done = {});
    // The issue's place on a plan, in a model or in a document.
    static void openIssueLocation(ShellContext& context, const ProjectIssue& issue);
    // The defect report dialog of the shown kind; `done` when it has closed.
    static void openDefectReport(ShellContext& context, ProjectIssueKind kind, std::function<void()> done = {});
};
