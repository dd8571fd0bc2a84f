// Stand-ins of the plan and issue operations while they are being written; each block goes when
// its operations get their own file.
#include "shell/shell_issues.h"
#include "shell/shell_plans.h"
#include "shell/zarnova_shell.h"

#include <QLabel>

// ---- plan records and lookups
int ShellPlans::currentRevisionIndex(const ProjectPlan& plan)
{
    for (int i = 0; i < plan.revisions.size(); ++i)
        if (plan.revisions.at(i).isCurrent)
            return i;
    return plan.revisions.isEmpty() ? -1 : 0;
}
std::optional<PlanRevision> ShellPlans::currentRevision(const ProjectPlan& plan)
{
    const int index = currentRevisionIndex(plan);
    if (index < 0)
        return std::nullopt;
    return plan.revisions.at(index);
}
bool ShellPlans::planOrderLess(const ProjectPlan& a, const ProjectPlan& b)
{
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    return a.planId < b.planId;
}
BuildingInfo* ShellPlans::buildingById(ZarnovaShellState&, const QString&, const std::optional<QString>&)
{
    return nullptr;
}
LevelInfo* ShellPlans::levelById(ZarnovaShellState&, const QString&, const std::optional<QString>&,
                                 const std::optional<QString>&)
{
    return nullptr;
}
QString ShellPlans::planBuildingLabel(const ZarnovaShellState&, const ProjectPlan& plan) { return plan.building; }
QString ShellPlans::planFloorLabel(const ZarnovaShellState&, const ProjectPlan& plan) { return plan.floor; }
QWidget* ShellPlans::statusPill(const QString& text, const QColor&, const QColor&, QWidget* parent)
{
    return new QLabel(text, parent);
}
ProjectPlan* ShellPlans::findPlan(ZarnovaShellState& state, const QString& projectId, const QString& planId)
{
    for (ProjectPlan& plan : state.plans)
        if (plan.projectId == projectId && plan.planId == planId)
            return &plan;
    return nullptr;
}

// ---- revisions and plan editing
void ShellPlans::addPlanRevision(ZarnovaShellState&, const ProjectPlan&, std::function<void()> done)
{
    if (done)
        done();
}
void ShellPlans::showEditPlanDialog(ZarnovaShellState&, const ProjectPlan&, std::function<void()> done)
{
    if (done)
        done();
}
void ShellPlans::deletePlan(ZarnovaShellState&, const ProjectPlan&, std::function<void()> done)
{
    if (done)
        done();
}
void ShellPlans::showShareDialog(ZarnovaShellState&, const ProjectPlan&) {}

// ---- issues: selection key and dialog
QString ShellIssues::issueSelectionKey(const ProjectIssue& issue)
{
    return issueSelectionKey(issue.legacySource, issue.legacyId, issue.id);
}
QString ShellIssues::issueSelectionKey(const QString& legacySource, const QString& legacyId, const QString& id)
{
    return legacySource + QLatin1Char(':') + (legacyId.isEmpty() ? id : legacyId);
}
void ShellIssues::createOrEditIssue(ZarnovaShellState&, const std::optional<ProjectIssue>&, std::function<void()> done)
{
    if (done)
        done();
}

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
