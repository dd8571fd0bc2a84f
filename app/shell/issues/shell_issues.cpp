/*
 * Opens the issue dialog and carries its outcome back to the shell, and jumps to an issue known
 * only by its ids. openIssue reads the issue on a worker, switches to the module of its kind and
 * hands over to createOrEditIssue, which loads the suggested names on a worker and then shows the
 * dialog. What happens after closing is decided in the dialog's finished handler: refresh and
 * redraw after a save, otherwise one of the follow-up dialogs or just `done`. The shell may go
 * away during each of these waits, so callbacks hold a ShellGuard and test it before touching the
 * shell.
 */
#include "shell/issues/shell_issues.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/project_issue_merge.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/issues/issue_dialog.h"
#include "shell/services/issue_counts.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// The names the dialog's two suggest fields offer.
struct IssueSuggestions {
    QStringList companies;
    QStringList trades;
    QString error;
};

void openDialog(ShellContext& context, const std::optional<ProjectIssue>& issue, const IssueSuggestions& names,
                const std::function<void()>& done)
{
    IssueDialogSetup setup;
    setup.issue = issue;
    // An existing issue keeps its own kind, whatever module is active; only a new one takes its
    // kind from the module.
    setup.kind = issue ? issue->kind : IssueFormValues::kindForModule(context.activeModule());
    setup.projectId = context.workspace().activeProject().id;
    setup.companies = names.companies;
    setup.trades = names.trades;
    QWidget* parent = context.dialogParent();
    auto* dialog = new IssueDialog(context, setup, parent ? parent->window() : nullptr);
    const ShellGuard guard(context);
    // Becomes null if the dialog is destroyed before the handler runs; the handler then treats it
    // as not stored with no next step, so only `done` runs.
    const QPointer<IssueDialog> shown(dialog);
    QObject::connect(dialog, &QDialog::finished, context.lifetime(), [guard, shown, issue, done](int) {
        const bool stored = shown && shown->stored();
        const IssueDialog::Next next = shown ? shown->next() : IssueDialog::Next::none;
        if (!guard)
            return;
        ShellContext& s = *guard;
        // A save comes before next(): counts are refreshed first, then the page is redrawn, so
        // that both show the stored issue, and no follow-up dialog opens.
        if (stored) {
            ShellIssues::refreshCounts(s, [guard, done] {
                if (guard && guard->shown())
                    guard->redraw();
                if (done)
                    done();
            });
            return;
        }
        // The follow-ups need an existing issue. They receive `done` instead of it running here,
        // so the caller does not continue while they are still to come.
        if (issue && next == IssueDialog::Next::history)
            ShellIssues::manageIssueHistory(s, *issue, done);
        else if (issue && next == IssueDialog::Next::comments)
            ShellIssues::manageIssueComments(s, *issue, done);
        else if (issue && next == IssueDialog::Next::files)
            ShellIssues::manageIssueAttachments(s, *issue, done);
        else if (done)
            done();
    });
    // open() returns at once, so the result arrives only through the finished connection made
    // above.
    dialog->open();
}

} // namespace

QString ShellIssues::issueSelectionKey(const ProjectIssue& issue)
{
    return ProjectIssueMerge::selectionKey(issue);
}

QString ShellIssues::issueSelectionKey(const QString& legacySource, const QString& legacyId, const QString& id)
{
    return ProjectIssueMerge::selectionKey(legacySource, legacyId, id);
}

void ShellIssues::refreshCounts(ShellContext& context, std::function<void()> done)
{
    // Without a counts service there is nothing to wait for, so `done` runs directly and callers
    // can chain on it either way.
    if (IssueCounts* counts = context.services().find<IssueCounts>()) {
        counts->refresh(context, false, std::move(done));
        return;
    }
    if (done)
        done();
}

void ShellIssues::openIssue(ShellContext& context, const QString& projectId, const QString& issueId)
{
    const ShellGuard guard(context);
    ZarnAsync::run(
        context.lifetime(),
        [projectId, issueId] { return ProjectIssueRepository(ZarnDatabase::instance()).get(projectId, issueId); },
        [guard, projectId, issueId](const std::optional<ProjectIssue>& issue) {
            if (!guard || !guard->shown())
                return;
            if (!issue) {
                ErrorLog::info(QStringLiteral("Vorgang ") + issueId + QStringLiteral(" im Projekt ") + projectId +
                               QStringLiteral(" nicht gefunden"));
                return;
            }
            guard->goToModule(issueCentreModule(issue->kind));
            // After the next frame, so the dialog opens over the module's page.
            QTimer::singleShot(0, guard->lifetime(), [guard, issue] {
                // Tested again because the shell can close or be hidden between the module switch
                // and this timer.
                if (guard && guard->shown())
                    createOrEditIssue(*guard, issue);
            });
        },
        [guard](std::exception_ptr error) {
            ZarnFailure::report(QStringLiteral("Vorgang öffnen"), error, guard ? guard->failureSink() : FailureSink{});
        });
}

void ShellIssues::createOrEditIssue(ShellContext& context, const std::optional<ProjectIssue>& issue,
                                    std::function<void()> done)
{
    // A new issue needs a project to go into.
    if (context.workspace().projects().isEmpty()) {
        // This also stops the editing of a given issue when there are no projects; `done` still
        // runs, so a waiting caller goes on.
        if (done)
            done();
        return;
    }
    const ShellGuard guard(context);
    // Shared by the success and the failure path: missing suggestions are only logged, and the
    // dialog opens regardless.
    auto open = [guard, issue, done](const IssueSuggestions& names) {
        if (!guard || !guard->shown()) {
            if (done)
                done();
            return;
        }
        if (!names.error.isEmpty())
            qInfo().noquote() << QStringLiteral("ZARNOVA Firmen/Gewerke konnten nicht geladen werden: ") + names.error;
        openDialog(*guard, issue, names, done);
    };
    // The project's participants, then all firms, then all trades; a list is taken only when its
    // queries succeeded, and the first failure ends the loading.
    ZarnAsync::run(
        context.lifetime(),
        [projectId = context.workspace().activeProjectId()] {
            IssueSuggestions loaded;
            try {
                CompanyDirectoryRepository directory(ZarnDatabase::instance());
                // Filled locally and handed over after both queries, so a failure in companies()
                // drops the participants too, while a failure in trades() leaves the finished
                // company list in place. A participant that is also in the directory can appear
                // twice, as nothing is filtered here.
                QStringList companies;
                for (const ProjectCompany& participant : directory.projectCompanies(projectId))
                    companies << participant.company.name;
                for (const Company& company : directory.companies())
                    companies << company.name;
                loaded.companies = companies;
                QStringList trades;
                for (const Trade& trade : directory.trades())
                    trades << trade.name;
                loaded.trades = trades;
            } catch (...) {
                // Caught inside the worker so that the lists loaded so far are still returned
                // along with the error text.
                loaded.error = ErrorLog::describe(std::current_exception());
            }
            return loaded;
        },
        open,
        [open](std::exception_ptr error) {
            open({{}, {}, ErrorLog::describe(error)});
        });
}
