// The plan manager's view of the plans: which plans it lists, the filter options and the manual
// order. No widgets here; the page follows the state.
#include "shell/plans/shell_plans.h"
#include "shell/zarnova_shell.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <vector>

namespace {

const QString allDisciplines = QStringLiteral("Alle Gewerke");
const QString allBuildings = QStringLiteral("Alle Häuser");
const QString allLevels = QStringLiteral("Alle Geschosse");

const ProjectStructure* activeStructure(const ZarnovaShellState& state)
{
    for (const ProjectStructure& structure : state.projectStructures)
        if (structure.projectId == state.activeProjectId)
            return &structure;
    return nullptr;
}

QString planKey(const ProjectPlan& plan)
{
    return plan.projectId + QStringLiteral("::") + plan.planId;
}

} // namespace

QList<ProjectPlan> ShellPlans::visiblePlans(const ZarnovaShellState& state)
{
    const ShellPlansState defaults;
    const ShellPlansState* filters = state.findModuleState<ShellPlansState>();
    if (!filters)
        filters = &defaults;
    const QString query = state.searchQuery.trimmed().toLower();

    QList<ProjectPlan> visible;
    for (const ProjectPlan& plan : state.plans) {
        if (plan.projectId != state.activeProjectId)
            continue;
        const QString building = planBuildingLabel(state, plan);
        const QString level = planFloorLabel(state, plan);
        if (!query.isEmpty()) {
            const QString text =
                QStringList{plan.number, plan.title, plan.discipline, building, level}.join(QLatin1Char(' ')).toLower();
            if (!text.contains(query))
                continue;
        }
        if (filters->planDisciplineFilter != allDisciplines && plan.discipline != filters->planDisciplineFilter)
            continue;
        if (filters->planBuildingFilter != allBuildings && building != filters->planBuildingFilter)
            continue;
        if (filters->planLevelFilter != allLevels && level != filters->planLevelFilter)
            continue;
        visible.append(plan);
    }
    std::stable_sort(visible.begin(), visible.end(), planOrderLess);
    return visible;
}

QStringList ShellPlans::buildingFilterOptions(const ZarnovaShellState& state)
{
    QStringList options{allBuildings};
    if (const ProjectStructure* structure = activeStructure(state))
        for (const BuildingInfo& building : structure->buildings)
            if (!building.name.trimmed().isEmpty())
                options.append(building.name);
    return options;
}

QStringList ShellPlans::levelFilterOptions(const ZarnovaShellState& state)
{
    QStringList options{allLevels};
    if (const ProjectStructure* structure = activeStructure(state))
        for (const BuildingInfo& building : structure->buildings)
            for (const LevelInfo& level : building.levels)
                if (!level.name.trimmed().isEmpty() && !options.contains(level.name))
                    options.append(level.name);
    return options;
}

void ShellPlans::reorderVisiblePlans(ZarnovaShellState& state, const QList<ProjectPlan>& visible, int oldIndex,
                                     int newIndex, std::function<void()> done)
{
    auto finish = [&done] {
        if (done)
            done();
    };
    if (oldIndex < newIndex)
        --newIndex;
    if (oldIndex == newIndex || oldIndex < 0 || oldIndex >= visible.size() || newIndex < 0 ||
        newIndex >= visible.size()) {
        finish();
        return;
    }

    QStringList moved;
    moved.reserve(visible.size());
    for (const ProjectPlan& plan : visible)
        moved.append(planKey(plan));
    moved.move(oldIndex, newIndex);

    state.redraw([&] {
        std::vector<ProjectPlan*> full;
        QHash<QString, ProjectPlan*> byKey;
        for (ProjectPlan& plan : state.plans) {
            if (plan.projectId != state.activeProjectId)
                continue;
            full.push_back(&plan);
            byKey.insert(planKey(plan), &plan);
        }
        std::stable_sort(full.begin(), full.end(),
                         [](const ProjectPlan* a, const ProjectPlan* b) { return planOrderLess(*a, *b); });

        // A plan that went since the list was shown has no place to fill.
        QList<ProjectPlan*> order;
        QSet<ProjectPlan*> shown;
        for (const QString& key : moved)
            if (ProjectPlan* plan = byKey.value(key)) {
                order.append(plan);
                shown.insert(plan);
            }
        int next = 0;
        for (ProjectPlan*& slot : full)
            if (shown.contains(slot))
                slot = order.at(next++);
        for (size_t position = 0; position < full.size(); ++position)
            full[position]->sortOrder = qint64(position);
    });
    state.saveWorkspace(std::move(done));
}
