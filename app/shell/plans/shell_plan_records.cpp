/*
 * Answers questions about plan records and builds the small pills shown beside them. The lookups
 * pass straight on to PlanLookups or the workspace, so the rules for the current revision, the
 * order and the labels are kept there; the two label methods only add the structures of the
 * context's workspace. revisionPill takes its colors from the theme and leaves the building to
 * statusPill.
 */
#include "shell/plans/shell_plans.h"

#include "core/domain/plan_lookups.h"
#include "core/theme/zarn_theme.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/shell_context.h"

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

BuildingInfo* ShellPlans::buildingById(QList<ProjectStructure>& structures, const QString& projectId,
                                       const std::optional<QString>& buildingId)
{
    return PlanLookups::buildingById(structures, projectId, buildingId);
}

LevelInfo* ShellPlans::levelById(QList<ProjectStructure>& structures, const QString& projectId,
                                 const std::optional<QString>& buildingId, const std::optional<QString>& levelId)
{
    return PlanLookups::levelById(structures, projectId, buildingId, levelId);
}

QString ShellPlans::planBuildingLabel(const ShellContext& context, const ProjectPlan& plan)
{
    return PlanLookups::buildingLabel(context.workspace().structures(), plan);
}

QString ShellPlans::planFloorLabel(const ShellContext& context, const ProjectPlan& plan)
{
    return PlanLookups::floorLabel(context.workspace().structures(), plan);
}

QWidget* ShellPlans::statusPill(const QString& text, const QColor& background, const QColor& foreground,
                                QWidget* parent)
{
    auto* pill = new ZarnPill(text, background, parent);
    // Fixed in both directions, so that a layout does not stretch the pill beyond its text.
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // In the label's own sheet, so the shell's label rules do not change the size.
    pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; font-size: 9.5pt; "
                                       "font-weight: 800; padding: 1px 8px; }")
                            .arg(foreground.name(QColor::HexArgb)));
    return pill;
}

QWidget* ShellPlans::revisionPill(const QString& label, QWidget* parent)
{
    // One color serves as the fill and as the ground against which readableOn picks the text
    // color. Both uses have to change together, or the text is matched to a ground that is not
    // there.
    const ZarnColor soft = zarn().accentSoft;
    return statusPill(QStringLiteral("REV ") + label, soft.toQColor(),
                      ZarnThemeFactory::readableOn(zarnArgb(0xFF102A43u), soft).toQColor(), parent);
}

// Hands on the workspace's own pointer without copying the record, so the caller does not own it.
const ProjectPlan* ShellPlans::findPlan(const ShellContext& context, const QString& projectId, const QString& planId)
{
    return context.workspace().findPlan(projectId, planId);
}
