// The plan manager's view of the plans: which plans it lists, the filter options and the manual
// order. No widgets here; the page follows the state.
#include "shell/plans/shell_plans.h"

#include "core/diagnostics/failure_report.h"
#include "core/domain/plan_lookups.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/shell_context.h"

#include <algorithm>

namespace {

// Null when the active project has no structure; both option lists then hold nothing but their
// "all" entry.
const ProjectStructure* activeStructure(const ShellContext& context)
{
    return context.workspace().findStructure(context.workspace().activeProjectId());
}

} // namespace

QList<ProjectPlan> ShellPlans::visiblePlans(const ShellContext& context)
{
    // Stands in when no filter state exists yet. It must live as long as the pointer below, so it
    // is declared in the function's own scope.
    const ShellPlansState defaults;
    const ShellPlansState* filters = context.findModuleState<ShellPlansState>();
    if (!filters)
        filters = &defaults;
    const QString query = context.searchText().trimmed().toLower();
    const ZarnWorkspace& workspace = context.workspace();

    QList<ProjectPlan> visible;
    for (const ProjectPlan& plan : workspace.plans()) {
        if (plan.projectId != workspace.activeProjectId())
            continue;
        const QString building = PlanLookups::buildingLabel(workspace.structures(), plan);
        const QString level = PlanLookups::floorLabel(workspace.structures(), plan);
        if (!query.isEmpty()) {
            // The fields are joined with spaces and searched as one text, so a query can span two
            // neighbours: "12 grundriss" finds number "12" with title "Grundriss EG".
            const QString text =
                QStringList{plan.number, plan.title, plan.discipline, building, level}.join(QLatin1Char(' ')).toLower();
            if (!text.contains(query))
                continue;
        }
        if (filters->planDisciplineFilter != PlanManagerFilters::allDisciplines &&
            plan.discipline != filters->planDisciplineFilter)
            continue;
        // Building and level are compared by label, not by id, since the filter options are names
        // too.
        if (filters->planBuildingFilter != PlanManagerFilters::allBuildings && building != filters->planBuildingFilter)
            continue;
        if (filters->planLevelFilter != PlanManagerFilters::allLevels && level != filters->planLevelFilter)
            continue;
        visible.append(plan);
    }
    // Sorted after filtering; plans that planOrderLess ranks equal keep their workspace order.
    std::stable_sort(visible.begin(), visible.end(), planOrderLess);
    return visible;
}

QStringList ShellPlans::buildingFilterOptions(const ShellContext& context)
{
    QStringList options{PlanManagerFilters::allBuildings};
    if (const ProjectStructure* structure = activeStructure(context))
        for (const BuildingInfo& building : structure->buildings)
            if (!building.name.trimmed().isEmpty())
                options.append(building.name);
    return options;
}

QStringList ShellPlans::levelFilterOptions(const ShellContext& context)
{
    QStringList options{PlanManagerFilters::allLevels};
    // Levels of the same name in several buildings give one option, and choosing it lists the
    // plans of all of them.
    if (const ProjectStructure* structure = activeStructure(context))
        for (const BuildingInfo& building : structure->buildings)
            for (const LevelInfo& level : building.levels)
                if (!level.name.trimmed().isEmpty() && !options.contains(level.name))
                    options.append(level.name);
    return options;
}

void ShellPlans::reorderVisiblePlans(ShellContext& context, const QList<ProjectPlan>& visible, int oldIndex,
                                     int newIndex, std::function<void()> done)
{
    auto finish = [&done] {
        if (done)
            done();
    };
    // newIndex counts positions before the plan is taken out, so a move down shrinks by one. In A
    // B C D, moving 0 to 3 becomes 2 and gives B C A D; moving 0 to 1 becomes 0 and changes
    // nothing.
    if (oldIndex < newIndex)
        --newIndex;
    if (oldIndex == newIndex || oldIndex < 0 || oldIndex >= visible.size() || newIndex < 0 ||
        newIndex >= visible.size()) {
        finish();
        return;
    }
    const ProjectPlan& moved = visible.at(oldIndex);
    // The list comes from the caller and may be older than the workspace, so the plan might be
    // gone.
    if (!context.workspace().findPlan(moved.projectId, moved.planId)) {
        finish();
        return;
    }
    // newIndex counts within the filtered list, so movePlan also needs the ids shown, in their
    // order.
    QStringList shown;
    shown.reserve(visible.size());
    for (const ProjectPlan& plan : visible)
        shown.append(plan.planId);
    try {
        context.workspace().movePlan(moved.projectId, moved.planId, newIndex, shown);
    } catch (...) {
        ZarnFailure::report(QStringLiteral("Plan verschieben"), std::current_exception(), context.failureSink());
        finish();
        return;
    }
    // Hands done over to the save. The local finish refers to the same variable and must not be
    // called after this.
    context.workspace().save(std::move(done));
}
