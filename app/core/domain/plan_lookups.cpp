/*
 * Finds revisions, structures, buildings and levels by linear search and derives the labels shown
 * for a plan. Level lookups run through the building lookup, which runs through the project's
 * structure, so a miss at one step ends as null or as the plan's own text. The const lookups leave
 * the list alone, while those on a changeable list may append a structure. The pointers and
 * references they return point into the caller's list and last only until it is changed in a way
 * that moves its elements.
 */
#include "core/domain/plan_lookups.h"

namespace PlanLookups {

// If several revisions are marked current, the first one in the list wins.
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

std::optional<PlanRevision> revisionOf(const ProjectPlan& plan, const std::optional<QString>& revisionId,
                                       const QString& pdfPath)
{
    // An id that matches nothing does not end the search; it falls through to the path. With an
    // unknown id and the path of the second revision, the second revision is returned.
    if (revisionId && !revisionId->isEmpty())
        for (const PlanRevision& revision : plan.revisions)
            if (revision.id == *revisionId)
                return revision;
    if (!pdfPath.isEmpty())
        for (const PlanRevision& revision : plan.revisions)
            if (revision.localPath == pdfPath)
                return revision;
    return std::nullopt;
}

bool planOrderLess(const ProjectPlan& a, const ProjectPlan& b)
{
    // The plan id breaks ties, so plans with equal sort order still come out in a fixed order.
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

ProjectStructure& structureIn(QList<ProjectStructure>& structures, const QString& projectId)
{
    // The non-const loop matters: it detaches a shared QList first, so the returned reference
    // points into the caller's own copy.
    for (ProjectStructure& structure : structures)
        if (structure.projectId == projectId)
            return structure;
    // Appending may reallocate the list, so references and pointers taken from it earlier must not
    // be used after this call.
    structures.append(ProjectStructure(projectId));
    return structures.last();
}

namespace {

// The building of that id in a structure (const or not); null for no match.
template <class Structure>
auto buildingIn(Structure& structure, const QString& buildingId) -> decltype(&*structure.buildings.begin())
{
    for (auto& building : structure.buildings)
        if (building.id == buildingId)
            return &building;
    return nullptr;
}

// Accepts a null building, so the result of buildingById can be passed in unchecked. The constness
// of the building carries over to the returned level, which lets both levelById overloads share
// this code.
template <class Building>
auto levelIn(Building* building, const std::optional<QString>& levelId) -> decltype(&*building->levels.begin())
{
    if (!building || !levelId || levelId->isEmpty())
        return nullptr;
    for (auto& level : building->levels)
        if (level.id == *levelId)
            return &level;
    return nullptr;
}

} // namespace

const BuildingInfo* buildingById(const QList<ProjectStructure>& structures, const QString& projectId,
                                 const std::optional<QString>& buildingId)
{
    // An absent or empty id means no building is named, so it must not match a building whose own
    // id is empty.
    if (!buildingId || buildingId->isEmpty())
        return nullptr;
    const ProjectStructure* structure = structureOf(structures, projectId);
    return structure ? buildingIn(*structure, *buildingId) : nullptr;
}

const LevelInfo* levelById(const QList<ProjectStructure>& structures, const QString& projectId,
                           const std::optional<QString>& buildingId, const std::optional<QString>& levelId)
{
    // A level is searched only inside the given building: a valid level id with a missing or wrong
    // building id gives null.
    return levelIn(buildingById(structures, projectId, buildingId), levelId);
}

BuildingInfo* buildingById(QList<ProjectStructure>& structures, const QString& projectId,
                           const std::optional<QString>& buildingId)
{
    if (!buildingId || buildingId->isEmpty())
        return nullptr;
    // The project's structure is appended even when the building is then not found, so a null
    // result can still have changed the list.
    return buildingIn(structureIn(structures, projectId), *buildingId);
}

LevelInfo* levelById(QList<ProjectStructure>& structures, const QString& projectId,
                     const std::optional<QString>& buildingId, const std::optional<QString>& levelId)
{
    // Without a building id this returns null and leaves the list unchanged, even if a level id is
    // given.
    return levelIn(buildingById(structures, projectId, buildingId), levelId);
}

const BuildingInfo* buildingOf(const QList<ProjectStructure>& structures, const ProjectPlan& plan)
{
    return buildingById(structures, plan.projectId, plan.buildingId);
}

const LevelInfo* levelOf(const QList<ProjectStructure>& structures, const ProjectPlan& plan)
{
    return levelById(structures, plan.projectId, plan.buildingId, plan.levelId);
}

QString buildingLabel(const QList<ProjectStructure>& structures, const ProjectPlan& plan)
{
    const BuildingInfo* building = buildingOf(structures, plan);
    // The structure wins whenever the building is found, even if its name is empty; the plan's
    // text serves only when there is no match.
    return building ? building->name : plan.building;
}

QString floorLabel(const QList<ProjectStructure>& structures, const ProjectPlan& plan)
{
    const LevelInfo* level = levelOf(structures, plan);
    // As the level needs its building to match first, a plan with an unknown building shows its
    // own floor text even if the level id exists elsewhere.
    return level ? level->name : plan.floor;
}

} // namespace PlanLookups
