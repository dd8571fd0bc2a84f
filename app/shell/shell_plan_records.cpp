/*
 * Resolves the ids stored in plans to buildings, levels and revisions, and turns the results into
 * labels and pills. The label functions read a const state through findBuilding, while
 * buildingById and levelById go through structureFor and hand out pointers that can be written to.
 * Those pointers, like the one from findPlan, aim into the state's own lists, so use them before a
 * list changes and don't keep them.
 */
#include "shell/shell_plans.h"

#include "core/theme/zarn_theme.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "shell/zarnova_shell.h"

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

// Accepts a null building, so the result of a building lookup can be passed straight in. An empty
// level id counts as no level.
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

// The same lookup as ShellPlans::buildingById without appending a structure.
const BuildingInfo* findBuilding(const ZarnovaShellState& state, const ProjectPlan& plan)
{
    if (!plan.buildingId || plan.buildingId->isEmpty())
        return nullptr;
    // The first structure of the project decides: if the building is not in it, the result is null
    // and later structures are not searched.
    for (const ProjectStructure& structure : state.projectStructures)
        if (structure.projectId == plan.projectId)
            return buildingIn(structure, *plan.buildingId);
    return nullptr;
}

} // namespace

// The first flagged revision wins, so flags no, yes, yes give 1. With revisions but no flag the
// result is 0; only an empty list gives -1.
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
    // A copy, so changes to it do not reach the plan.
    return plan.revisions.at(index);
}

// Plans with equal sort order fall back to the id, compared as text: "p10" comes before "p9".
bool ShellPlans::planOrderLess(const ProjectPlan& a, const ProjectPlan& b)
{
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    // QString compares UTF-16 code units.
    return a.planId < b.planId;
}

BuildingInfo* ShellPlans::buildingById(ZarnovaShellState& state, const QString& projectId,
                                       const std::optional<QString>& buildingId)
{
    // Tested before structureFor, so a plan without a building leaves the structures alone.
    if (!buildingId || buildingId->isEmpty())
        return nullptr;
    return buildingIn(state.structureFor(projectId), *buildingId);
}

LevelInfo* ShellPlans::levelById(ZarnovaShellState& state, const QString& projectId,
                                 const std::optional<QString>& buildingId, const std::optional<QString>& levelId)
{
    return levelIn(buildingById(state, projectId, buildingId), levelId);
}

QString ShellPlans::planBuildingLabel(const ZarnovaShellState& state, const ProjectPlan& plan)
{
    const BuildingInfo* building = findBuilding(state, plan);
    // The plan's own text is used only when the id finds no building; a found building with an
    // empty name gives an empty label.
    return building ? building->name : plan.building;
}

QString ShellPlans::planFloorLabel(const ZarnovaShellState& state, const ProjectPlan& plan)
{
    // Needs the building as well: a level id without a resolvable building falls back to the
    // plan's floor text.
    const LevelInfo* level = levelIn(findBuilding(state, plan), plan.levelId);
    return level ? level->name : plan.floor;
}

QWidget* ShellPlans::statusPill(const QString& text, const QColor& background, const QColor& foreground,
                                QWidget* parent)
{
    auto* pill = new ZarnPill(text, background, parent);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // In the label's own sheet, so the shell's label rules do not change the size.
    pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; font-size: 9.5pt; "
                                       "font-weight: 800; padding: 1px 8px; }")
                            .arg(foreground.name(QColor::HexArgb)));
    return pill;
}

QWidget* ShellPlans::revisionPill(const QString& label, QWidget* parent)
{
    const ZarnColor soft = zarn().accentSoft;
    return statusPill(QStringLiteral("REV ") + label, soft.toQColor(),
                      ZarnThemeFactory::readableOn(zarnArgb(0xFF102A43u), soft).toQColor(), parent);
}

ProjectPlan* ShellPlans::findPlan(ZarnovaShellState& state, const QString& projectId, const QString& planId)
{
    for (ProjectPlan& plan : state.plans)
        if (plan.projectId == projectId && plan.planId == planId)
            return &plan;
    return nullptr;
}
