#include "shell/plans/shell_plans.h"

#include "core/domain/plan_lookups.h"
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

int ShellPlans::currentRevisionIndex(const ProjectPlan& plan)
{
    return PlanLookups::currentRevisionIndex(plan);
}

std::optional<PlanRevision> ShellPlans::currentRevision(const ProjectPlan& plan)
{
    return PlanLookups::currentRevision(plan);
}

bool ShellPlans::planOrderLess(const ProjectPlan& a, const ProjectPlan& b)
{
    return PlanLookups::planOrderLess(a, b);
}

BuildingInfo* ShellPlans::buildingById(ZarnovaShellState& state, const QString& projectId,
                                       const std::optional<QString>& buildingId)
{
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
    return PlanLookups::buildingLabel(state.projectStructures, plan);
}

QString ShellPlans::planFloorLabel(const ZarnovaShellState& state, const ProjectPlan& plan)
{
    return PlanLookups::floorLabel(state.projectStructures, plan);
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
