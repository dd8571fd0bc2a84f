#include "core/domain/plan_lookups.h"

namespace PlanLookups {

int currentRevisionIndex(const ProjectPlan& plan)
{
    for (int i = 0; i < plan.revisions.size(); ++i)
        if (plan.revisions.at(i).isCurrent)
            return i;
    return plan.revisions.isEmpty() ? -1 : 0;
}

std::optional<PlanRevision> currentRevision(const ProjectPlan& plan)
{
    const int index = currentRevisionIndex(plan);
    if (index < 0)
        return std::nullopt;
    return plan.revisions.at(index);
}

bool planOrderLess(const ProjectPlan& a, const ProjectPlan& b)
{
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    return a.planId < b.planId;
}

const ProjectStructure* structureOf(const QList<ProjectStructure>& structures, const QString& projectId)
{
    for (const ProjectStructure& structure : structures)
        if (structure.projectId == projectId)
            return &structure;
    return nullptr;
}

const BuildingInfo* buildingOf(const QList<ProjectStructure>& structures, const ProjectPlan& plan)
{
    if (!plan.buildingId || plan.buildingId->isEmpty())
        return nullptr;
    const ProjectStructure* structure = structureOf(structures, plan.projectId);
    if (!structure)
        return nullptr;
    for (const BuildingInfo& building : structure->buildings)
        if (building.id == *plan.buildingId)
            return &building;
    return nullptr;
}

const LevelInfo* levelOf(const QList<ProjectStructure>& structures, const ProjectPlan& plan)
{
    const BuildingInfo* building = buildingOf(structures, plan);
    if (!building || !plan.levelId || plan.levelId->isEmpty())
        return nullptr;
    for (const LevelInfo& level : building->levels)
        if (level.id == *plan.levelId)
            return &level;
    return nullptr;
}

QString buildingLabel(const QList<ProjectStructure>& structures, const ProjectPlan& plan)
{
    const BuildingInfo* building = buildingOf(structures, plan);
    return building ? building->name : plan.building;
}

QString floorLabel(const QList<ProjectStructure>& structures, const ProjectPlan& plan)
{
    const LevelInfo* level = levelOf(structures, plan);
    return level ? level->name : plan.floor;
}

} // namespace PlanLookups
