/*
 * Connects the plans module to the shell. The registration at the end adds one module descriptor
 * and four services, and each service is a small class without data that passes its calls on to
 * ShellPlans, ShellParticipants, PlanReadingRun or ShellPlanReading. Callers use the service
 * interfaces, so they need no include of the plans code. Projects and plans are read from the
 * ShellContext that comes with each call, so a service follows a change of the active project
 * without being told.
 */
#include "shell/plans/plans_module.h"

#include "core/plan/plan_open_request.h"
#include "core/plans/plan_reading_run.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/plans/shell_participants.h"
#include "shell/plans/shell_plan_reading.h"
#include "shell/plans/shell_plans.h"
#include "shell/services/plan_bulk_reading.h"
#include "shell/services/plan_title_blocks.h"
#include "shell/services/plan_viewer_host.h"
#include "shell/services/rough_plan_sources.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

namespace {

// Opens plans of the workspace by their ids in the plan manager's viewer: the named revision,
// else the plan's current one.
class PlanManagerViewer : public PlanViewerHost {
public:
    void openPlan(ShellContext& context, const ProjectPlanOpenRequest& request) override
    {
        // A request without a project id means the active project. If the plan is not found, the
        // request ends here without a message.
        const ProjectPlan* plan = context.workspace().findPlan(
            request.projectId.value_or(context.workspace().activeProjectId()), request.planId);
        if (!plan)
            return;
        // Stays empty when the request names no revision or names one the plan does not have; both
        // cases reach the viewer as "no revision given". If several revisions had the same id, the
        // last one would be taken.
        std::optional<PlanRevision> revision;
        for (const PlanRevision& candidate : plan->revisions)
            if (!request.revisionId.isEmpty() && candidate.id == request.revisionId)
                revision = candidate;
        // A copy: the viewer's redraw may change the list the plan is in.
        ShellPlans::openPlanViewer(context, ProjectPlan(*plan), revision);
    }
};

// The buildings and folder trades of a project's plans for the rough schedule.
class PlanRoughPlanSources : public RoughPlanSources {
public:
    RoughPlanSource of(const ShellContext& context, const QString& projectId) const override
    {
        return ShellParticipants::roughPlanSource(context, projectId);
    }
};

// The title blocks of the active project's plans and its client for the companies page.
class ActiveProjectTitleBlocks : public PlanTitleBlocks {
public:
    void read(ShellContext& context, Progress progress, Done done, Failed failed) override
    {
        ShellParticipants::readPlanTitleBlocks(context, activeProjectId(context), std::move(progress), std::move(done),
                                               std::move(failed));
    }
    void setClientIfEmpty(ShellContext& context, const QString& name) override
    {
        ShellParticipants::setProjectClientIfEmpty(context, activeProjectId(context), name);
    }

private:
    static QString activeProjectId(const ShellContext& context)
    {
        // activeProject() is asked only when the list has a project to return; with an empty list
        // the stored id is passed on as it is.
        const ZarnWorkspace& workspace = context.workspace();
        return workspace.projects().isEmpty() ? workspace.activeProjectId() : workspace.activeProject().id;
    }
};

// "Pläne lesen" and the plan manager for the dashboard's project start.
class ManagerBulkReading : public PlanBulkReading {
public:
    QList<PlanFileRef> planReadFiles(const ShellContext& context, const QString& projectId) const override
    {
        return PlanReadingRun::planReadFiles(context.workspace().plans(), projectId);
    }
    void readAllPlans(ShellContext& context) override { ShellPlanReading::readAllPlans(context); }
    void showPlanManager(ShellContext& context) override
    {
        // Both state changes are made in one redraw callback. Changing the module alone would not
        // be enough, because the module page shows the viewer for as long as the state says it is
        // open.
        context.redraw([&] {
            ShellPlans::closeViewer(context);
            context.goToModule(ShellPlansState::moduleIndex);
        });
    }
};

} // namespace

void registerPlansModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor planManager = ShellModuleDescriptor::named(
        2, QStringLiteral("Pläne"), QStringLiteral("layers"),
        ShellSidebarEntry::in(QStringLiteral("plans"), QStringLiteral("Planübersicht"), QStringLiteral("description")),
        QStringLiteral("plaene-importieren"));
    planManager.page = [](ShellContext& context, int) { return ShellPlans::buildModulePage(context); };
    // Ties ShellPlansState to this module. The module's page reads the same state to choose
    // between manager and viewer.
    planManager.makeState = ShellModuleDescriptor::stateOf<ShellPlansState>();
    modules.add(planManager);
    modules.services.provide<PlanViewerHost>(std::make_shared<PlanManagerViewer>());
    modules.services.provide<RoughPlanSources>(std::make_shared<PlanRoughPlanSources>());
    modules.services.provide<PlanTitleBlocks>(std::make_shared<ActiveProjectTitleBlocks>());
    modules.services.provide<PlanBulkReading>(std::make_shared<ManagerBulkReading>());
}
