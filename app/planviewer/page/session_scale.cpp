/*
 * Tells which scale the active plan has and where it came from, and lets the user set it by hand.
 * Everything is kept per plan path, and a calibration takes precedence over a selected scale in
 * the label.
 */
#include "planviewer/page/plan_viewer_session.h"

#include "core/plan/measurement_service.h"

QString PlanViewerSession::scaleLabel() const
{
    const std::optional<QString> path = activePlanPath();
    if (path && m_state.document.calibratedScaleByPlan.contains(*path))
        return QStringLiteral("kalibriert");
    return activeSelectedScale();
}

std::optional<QString> PlanViewerSession::activeScaleSource() const
{
    const std::optional<QString> path = activePlanPath();
    // No active plan and a plan without a recorded source look the same to the caller.
    if (!path)
        return std::nullopt;
    const QString* source = m_state.document.scaleSourceByPlan.find(*path);
    return source ? std::optional(*source) : std::nullopt;
}

QString PlanViewerSession::scaleTooltip() const
{
    // A missing source becomes an empty string, matches none of the words below and ends at the
    // general text.
    const QString source = activeScaleSource().value_or(QString());
    if (source == QStringLiteral("plankopf"))
        return QStringLiteral("Maßstab aus dem Plankopf gelesen");
    if (source == QStringLiteral("hand"))
        return QStringLiteral("Maßstab selbst gewählt");
    if (source == QStringLiteral("mehrere"))
        return QStringLiteral("Im Plankopf stehen mehrere Maßstäbe – bitte prüfen");
    return QStringLiteral("Maßstab");
}

void PlanViewerSession::setScaleByHand(const QString& value)
{
    // Only ratios pass: "1:50" is taken, while the label's own "kalibriert" is ignored.
    if (!value.startsWith(QStringLiteral("1:")))
        return;
    if (const std::optional<QString> path = activePlanPath()) {
        PlanStateDocument& document = m_state.document;
        document.selectedScaleByPlan.insert(*path, value);
        document.scaleSourceByPlan.insert(*path, QStringLiteral("hand"));
        // The calibration has to go along with the new choice, or scaleLabel would keep showing
        // "kalibriert" instead of the chosen scale.
        document.calibratedScaleByPlan.remove(*path);
        document.calibrationsByPlan.remove(*path);
        refresh();
    }
    scheduleSave();
}

QString PlanViewerSession::measurementValue(const PlanMeasurement& measurement)
{
    const auto [value, unit] = MeasurementService::valueParts(measurement);
    return value + QLatin1Char(' ') + unit;
}
