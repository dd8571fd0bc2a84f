// Stand-ins of the plan and issue operations while they are being written; each block goes when
// its operations get their own file.
#include "shell/shell_issues.h"
#include "shell/shell_plans.h"
#include "shell/zarnova_shell.h"

#include <QLabel>

// ---- issues: files, comments, history
void ShellIssues::manageIssueAttachments(ZarnovaShellState&, const ProjectIssue&, std::function<void()> done)
{
    if (done)
        done();
}
void ShellIssues::manageIssueComments(ZarnovaShellState&, const ProjectIssue&, std::function<void()> done)
{
    if (done)
        done();
}
void ShellIssues::manageIssueHistory(ZarnovaShellState&, const ProjectIssue&, std::function<void()> done)
{
    if (done)
        done();
}
QIcon ShellIssues::historyIcon(const QString&) { return {}; }

// ---- issues: bulk actions and navigation
void ShellIssues::bulkEditSelectedIssues(ZarnovaShellState&, std::function<void()> done)
{
    if (done)
        done();
}
void ShellIssues::completeSelectedIssues(ZarnovaShellState&, std::function<void()> done)
{
    if (done)
        done();
}
void ShellIssues::deleteSingleIssue(ZarnovaShellState&, const ProjectIssue&, std::function<void()> done)
{
    if (done)
        done();
}
void ShellIssues::openIssueLocation(ZarnovaShellState&, const ProjectIssue&) {}
void ShellIssues::openDefectReport(ZarnovaShellState&, ProjectIssueKind, std::function<void()> done)
{
    if (done)
        done();
}
