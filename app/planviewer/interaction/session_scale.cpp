/*
 * Answers which scale applies to the active plan, or to a point on it, and stores a scale the user
 * picks by hand. The document keeps a selected "1:n" text, a calibrated factor and the source of
 * the choice, each in a map keyed by plan path. A lookup for a point tries the plan's local scale
 * regions first and falls back to scaleFactor(), which passes both the calibrated factor and the
 * selected text to CalibrationService. Picking a scale by hand drops the calibration, so the two
 * do not compete.
 */
#include "planviewer/interaction/plan_scale_controller.h"

#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"

#include "core/plan/calibration_service.h"
#include "core/plan/measurement_service.h"
#include "core/plan/plan_geometry.h"

QString PlanScaleController::scaleLabel() const
{
    // A calibration hides the selected scale: a plan with "1:50" selected and a calibrated factor
    // shows "kalibriert".
    const std::optional<QString> path = m_parts.document.activePlanPath();
    if (path && m_parts.document.data().calibratedScaleByPlan.contains(*path))
        return QStringLiteral("kalibriert");
    return activeSelectedScale();
}

std::optional<QString> PlanScaleController::activeScaleSource() const
{
    const std::optional<QString> path = m_parts.document.activePlanPath();
    if (!path)
        return std::nullopt;
    const QString* source = m_parts.document.data().scaleSourceByPlan.find(*path);
    return source ? std::optional(*source) : std::nullopt;
}

QString PlanScaleController::scaleTooltip() const
{
    const QString source = activeScaleSource().value_or(QString());
    if (source == QStringLiteral("plankopf"))
        return QStringLiteral("Maßstab aus dem Plankopf gelesen");
    if (source == QStringLiteral("hand"))
        return QStringLiteral("Maßstab selbst gewählt");
    if (source == QStringLiteral("mehrere"))
        return QStringLiteral("Im Plankopf stehen mehrere Maßstäbe – bitte prüfen");
    // Reached without an active plan, without a recorded source, and for sources that have no text
    // of their own, such as "vorschlag" and "kein".
    return QStringLiteral("Maßstab");
}

void PlanScaleController::setScaleByHand(const QString& value)
{
    // Only the "1:" prefix is tested, not what follows it. This keeps the label "kalibriert" from
    // being stored as a scale.
    if (!value.startsWith(QStringLiteral("1:")))
        return;
    if (const std::optional<QString> path = m_parts.document.activePlanPath()) {
        PlanStateDocument& document = m_parts.document.edit();
        document.selectedScaleByPlan.insert(*path, value);
        document.scaleSourceByPlan.insert(*path, QStringLiteral("hand"));
        // If the calibrated factor stayed, scaleLabel() would go on showing "kalibriert" instead
        // of the value just picked.
        document.calibratedScaleByPlan.remove(*path);
        document.calibrationsByPlan.remove(*path);
        m_parts.viewer.refresh();
    }
    m_parts.viewer.scheduleSave();
}

QString PlanScaleController::measurementValue(const PlanMeasurement& measurement)
{
    const auto [value, unit] = MeasurementService::valueParts(measurement);
    return value + QLatin1Char(' ') + unit;
}

PlanScaleController::PlanScaleController(PlanViewerParts parts) : m_parts(parts) {}

PlanViewerPageState& PlanScaleController::state()
{
    return m_parts.state;
}

PlanSelection& PlanScaleController::selection()
{
    return m_parts.selection;
}

const PlanViewerPageState& PlanScaleController::state() const
{
    return m_parts.state;
}

const PlanSelection& PlanScaleController::selection() const
{
    return m_parts.selection;
}

double PlanScaleController::scaleFactorAt(const QPointF& point) const
{
    const auto path = m_parts.document.activePlanPath();
    const LocalScaleRegionList* regions = path ? m_parts.document.data().localScaleRegionsByPlan.find(*path) : nullptr;
    if (regions && *regions) {
        // Walked from the back, so where regions overlap the one later in the list wins.
        for (auto it = (*regions)->rbegin(); it != (*regions)->rend(); ++it) {
            if (PlanGeometry::containsHalfOpen(it->left, it->top, it->right, it->bottom, point))
                return it->scaleFactor;
        }
    }
    return scaleFactor();
}

// The whole set of points gets one factor, looked up at a single point, so a shape that crosses a
// region's border is not split. An empty list has no such point and takes the plan-wide factor.
double PlanScaleController::scaleFactorForPoints(const QList<QPointF>& points) const
{
    if (points.isEmpty())
        return scaleFactor();
    return scaleFactorAt(PlanGeometry::meanPoint(points));
}

QString PlanScaleController::activeSelectedScale() const
{
    const auto path = m_parts.document.activePlanPath();
    const QString* scale = path ? m_parts.document.data().selectedScaleByPlan.find(*path) : nullptr;
    // The default holds both without an active plan and for a plan with no selected scale; it is
    // not written to the document.
    return scale ? *scale : QStringLiteral("1:100");
}

double PlanScaleController::scaleFactor() const
{
    const auto path = m_parts.document.activePlanPath();
    const double* calibrated = path ? m_parts.document.data().calibratedScaleByPlan.find(*path) : nullptr;
    return CalibrationService::resolveScaleFactor(calibrated ? std::optional(*calibrated) : std::nullopt,
                                                  activeSelectedScale());
}
