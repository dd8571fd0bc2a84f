/*
 * Turns a step of the project start card into the matching dialog, module or plan view, and fills
 * the card with the state of the active project. The inputs carry a callback that leads back into
 * the dispatcher with the chosen step. The services for plans, administration, projects and issues
 * are looked up at the moment of the step and may be absent, so a step then falls back to a module
 * or does nothing. The card learns of closed project and issue dialogs through a refresh counter
 * in the dashboard's module state, which the next inputs hand on as the refresh key.
 */
#include "shell/dashboard/dashboard_start_steps.h"

#include "core/plan/plan_open_request.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/dashboard/dashboard_module.h"
#include "shell/services/admin_navigation.h"
#include "shell/services/issue_editing.h"
#include "shell/services/plan_bulk_reading.h"
#include "shell/services/project_dialogs.h"
#include "shell/shell_context.h"

namespace {

// Indexes for goToModule: 16 and 2 are used when the administration or plan service is absent, 11
// is where the lv step goes directly.
constexpr int adminModule = 16;
constexpr int plansModule = 2;
constexpr int lvModule = 11;

void hintSnack(ShellContext& context, const QString& text)
{
    if (context.shown())
        context.showSnack(text, DashboardStartSteps::hintMilliseconds);
}

void showPlanManager(ShellContext& context)
{
    if (PlanBulkReading* reading = context.services().find<PlanBulkReading>())
        reading->showPlanManager(context);
    else
        context.goToModule(plansModule);
}

// Raises the card's refresh key once a dialog of a step has closed, while the shell is shown.
std::function<void()> reloadAfter(ShellContext& context)
{
    // The dialog may close after this function has returned, so the callback keeps a guard instead
    // of the bare reference and does nothing if the shell is gone or hidden by then.
    const ShellGuard guard(context);
    return [guard] {
        if (!guard || !guard->shown())
            return;
        guard->redraw([&] {
            if (auto* dashboard = guard->findModuleState<ShellDashboardState>())
                ++dashboard->startChecklistRefresh;
        });
    };
}

// The revision of a plan the viewer can open: the first current one with a file, else the first
// with a file.
const PlanRevision* revisionWithFile(const ProjectPlan& plan)
{
    // Holds the first revision with a file as a fallback. With A (file), B (current, no file) and
    // C (file), B is skipped and A is returned; were C current, the loop would return C.
    const PlanRevision* any = nullptr;
    for (const PlanRevision& revision : plan.revisions) {
        if (revision.localPath.value_or(QString()).trimmed().isEmpty())
            continue;
        if (revision.isCurrent)
            return &revision;
        if (!any)
            any = &revision;
    }
    return any;
}

// Tries three ways in this order: if the bulk reading finds files to read, it takes over; else the
// first plan of the project with a file opens in the viewer; else the plan manager opens with a
// request to add a plan.
void planStep(ShellContext& context, ProjectStartStep step)
{
    const QString projectId = context.workspace().activeProject().id;
    PlanBulkReading* reading = context.services().find<PlanBulkReading>();
    if (reading && !reading->planReadFiles(context, projectId).isEmpty()) {
        reading->showPlanManager(context);
        reading->readAllPlans(context);
        return;
    }
    // Files that are no PDFs: the viewer, where the step is done by hand.
    for (const ProjectPlan& plan : context.workspace().plans()) {
        if (plan.projectId != projectId)
            continue;
        if (const PlanRevision* revision = revisionWithFile(plan)) {
            ProjectPlanOpenRequest request;
            // Holds a value here, since revisionWithFile passes over revisions whose path is
            // missing or blank.
            request.pdfPath = *revision->localPath;
            request.label = plan.number + QStringLiteral(" · ") + plan.title;
            request.projectId = projectId;
            request.planId = plan.planId;
            request.revisionId = revision->id;
            request.revision = revision->revision;
            context.openPlan(request);
            hintSnack(context, hint(step));
            return;
        }
    }
    showPlanManager(context);
    hintSnack(context, DashboardStartSteps::noPlanFileText(step));
}

} // namespace

ProjectStartCardInputs DashboardStartSteps::inputs(ShellContext& context)
{
    const ProjectInfo& project = context.workspace().activeProject();
    ProjectStartCardInputs inputs;
    inputs.projectId = project.id;
    inputs.projectLabel = project.number + QStringLiteral(" · ") + project.name;
    inputs.companyDone = !context.ownCompany().name.trimmed().isEmpty();
    // Both fields must be filled: a project with a location but no project manager still counts as
    // not done.
    inputs.projectDone = !project.location.trimmed().isEmpty() && !project.projectManager.trimmed().isEmpty();
    inputs.onStep = [&context](ProjectStartStep step) { run(context, step); };
    if (const auto* dashboard = context.findModuleState<ShellDashboardState>())
        inputs.refreshKey = dashboard->startChecklistRefresh;
    return inputs;
}

QString DashboardStartSteps::noPlanFileText(ProjectStartStep step)
{
    return QStringLiteral("Zuerst einen Plan mit PDF-Datei hinzufügen – danach ") +
           (step == ProjectStartStep::rooms ? QStringLiteral("die Räume erfassen")
                                            : QStringLiteral("den Maßstab festlegen")) +
           QStringLiteral(".");
}

void DashboardStartSteps::run(ShellContext& context, ProjectStartStep step)
{
    switch (step) {
    case ProjectStartStep::company:
        if (AdminNavigation* admin = context.services().find<AdminNavigation>())
            admin->openSection(context, QStringLiteral("firma"));
        else
            context.goToModule(adminModule);
        return;
    case ProjectStartStep::project:
        if (ProjectDialogs* dialogs = context.services().find<ProjectDialogs>())
            dialogs->editProject(context, context.workspace().activeProject().id, reloadAfter(context));
        return;
    case ProjectStartStep::plans:
        showPlanManager(context);
        hintSnack(context, hint(step));
        return;
    case ProjectStartStep::scale:
    case ProjectStartStep::rooms:
        planStep(context, step);
        return;
    case ProjectStartStep::lv:
        context.goToModule(lvModule);
        hintSnack(context, hint(step));
        return;
    case ProjectStartStep::issue:
        if (IssueEditing* editing = context.services().find<IssueEditing>())
            editing->createIssue(context, reloadAfter(context));
        return;
    }
}
