#include "shell/issues/shell_issues.h"

#include "core/data/site_records/company_directory_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "shell/issues/issue_dialog.h"
#include "shell/shell_issue_counts.h"
#include "shell/zarnova_shell.h"

#include <QDebug>
#include <QPointer>

namespace {

// The names the dialog's two suggest fields offer.
struct IssueSuggestions {
    QStringList companies;
    QStringList trades;
    QString error;
};

void openDialog(ZarnovaShellState& state, const std::optional<ProjectIssue>& issue, const IssueSuggestions& names,
                const std::function<void()>& done)
{
    IssueDialogSetup setup;
    setup.issue = issue;
    setup.kind = issue ? issue->kind : IssueFormValues::kindForModule(state.moduleIndex);
    setup.projectId = state.activeProject().id;
    setup.companies = names.companies;
    setup.trades = names.trades;
    auto* dialog = new IssueDialog(state, setup, state.shellWidget() ? state.shellWidget()->window() : nullptr);
    const QPointer<ZarnovaShellState> guard(&state);
    const QPointer<IssueDialog> shown(dialog);
    QObject::connect(dialog, &QDialog::finished, &state, [guard, shown, issue, done](int) {
        const bool stored = shown && shown->stored();
        const IssueDialog::Next next = shown ? shown->next() : IssueDialog::Next::none;
        if (!guard)
            return;
        ZarnovaShellState& s = *guard;
        if (stored) {
            ShellIssueCounts::refresh(s, false, [guard, done] {
                if (guard && guard->shown())
                    guard->redraw();
                if (done)
                    done();
            });
            return;
        }
        if (issue && next == IssueDialog::Next::history)
            ShellIssues::manageIssueHistory(s, *issue, done);
        else if (issue && next == IssueDialog::Next::comments)
            ShellIssues::manageIssueComments(s, *issue, done);
        else if (issue && next == IssueDialog::Next::files)
            ShellIssues::manageIssueAttachments(s, *issue, done);
        else if (done)
            done();
    });
    dialog->open();
}

} // namespace

QString ShellIssues::issueSelectionKey(const ProjectIssue& issue)
{
    return issueSelectionKey(issue.legacySource, issue.legacyId, issue.id);
}

QString ShellIssues::issueSelectionKey(const QString& legacySource, const QString& legacyId, const QString& id)
{
    return legacySource + QLatin1Char(':') + (legacyId.isEmpty() ? id : legacyId);
}

void ShellIssues::createOrEditIssue(ZarnovaShellState& state, const std::optional<ProjectIssue>& issue,
                                    std::function<void()> done)
{
    // A new issue needs a project to go into.
    if (state.projects.isEmpty()) {
        if (done)
            done();
        return;
    }
    const QPointer<ZarnovaShellState> guard(&state);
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
        &state,
        [projectId = state.activeProjectId] {
            IssueSuggestions loaded;
            try {
                CompanyDirectoryRepository directory(ZarnDatabase::instance());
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
                loaded.error = ErrorLog::describe(std::current_exception());
            }
            return loaded;
        },
        open,
        [open](std::exception_ptr error) {
            open({{}, {}, ErrorLog::describe(error)});
        });
}
