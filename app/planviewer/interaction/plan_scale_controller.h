#pragma once

#include "planviewer/document/plan_viewer_parts.h"
#include "planviewer/document/plan_viewer_session_host.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <functional>
#include <optional>

struct PlanSelection;

// The active plan's scale as the scale menu and the status bar show it, chosen by hand, or read
// from the plan's title block: applied, proposed or chosen among several.
class PlanScaleController {
public:
    explicit PlanScaleController(PlanViewerParts parts);

    // The active plan's scale value, "1:100" when none is chosen.
    QString activeSelectedScale() const;
    // The active plan's scale factor: its calibration, else its scale value.
    double scaleFactor() const;
    // The scale factor at a document point: the last local scale region holding it, else the plan's.
    double scaleFactorAt(const QPointF& point) const;
    double scaleFactorForPoints(const QList<QPointF>& points) const;
    QString scaleLabel() const;
    std::optional<QString> activeScaleSource() const;
    QString scaleTooltip() const;
    // A scale value "1:N" chosen by hand in the scale menu.
    void setScaleByHand(const QString& value);
    // Called whenever the active plan's view is restored: reads the title block once per plan
    // and session, silently, unless the plan's scale has a source, is fixed by the user or
    // something was measured on it.
    void checkTitleBlockScale(const QString& path);
    // Reads the plan's scale off the UI thread; interactive reads the file again and tells the
    // user what it found.
    void readTitleBlockScale(const QString& path, bool interactive);
    // 6 s; with an action label and an action the message stays until acted on or dismissed.
    void titleBlockSnack(const QString& message, const QString& actionLabel = {}, std::function<void()> action = {});
    void chooseTitleBlockScale(const QString& path, const QList<int>& candidates);
    // The scale 1:denominator chosen by the user; the calibration goes.
    void applyChosenScale(const QString& path, int denominator);
    bool planHasMeasuredContent(const QString& path) const;
    bool scaleFixedByUser(const QString& path) const;
    static QString measurementValue(const PlanMeasurement& measurement);

private:
    PlanViewerPageState& state();
    PlanSelection& selection();
    const PlanViewerPageState& state() const;
    const PlanSelection& selection() const;

    PlanViewerParts m_parts;
};
