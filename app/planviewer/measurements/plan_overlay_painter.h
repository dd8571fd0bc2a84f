#pragma once

#include "core/plan/plan_measurement.h"
#include "planviewer/controls/overlay_record_index.h"
#include "planviewer/controls/overlay_text.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <optional>

class QPainter;
class QPen;
class QColor;

// Draws the quantity take-off of one plan page: the stored measurements with their value labels,
// the length being measured, the calibration reference line and the polygon being drawn. No
// widget code and no state between paints.
//
// Coordinates as for MarkupOverlayPainter: every point of the inputs is mapped through toCanvas;
// widths, symbol sizes, labels and dashes are canvas units. The measurements are shared with the
// caller, not copied; the painter only reads them.
class PlanOverlayPainter {
public:
    struct Fill {
        qint64 colorValue = 0;
        AreaFillPattern pattern = AreaFillPattern::transparent;
        double opacity = 0;
    };
    struct Inputs {
        QList<PlanMeasurementPtr> measurements; // drawing order
        std::optional<QString> selectedMeasurementId;
        QList<QPointF> polygonPoints;          // points placed so far for an area, perimeter or polyline
        std::optional<QPointF> polygonPointer; // the pointer, to which the polygon in progress runs on
        std::optional<Fill> polygonFill;       // an area's fill under the polygon in progress
        std::optional<QPointF> lengthStart;
        std::optional<QPointF> lengthCurrent;
        std::optional<double> liveLengthMeters;
        std::optional<QPointF> calibrationStart;
        std::optional<QPointF> calibrationEnd;
        std::optional<QString> calibrationLabel; // "Kalibrierung" when none
        bool showAllLabels = true;               // false: only the selected measurement is labelled
        // Labels whose font would be smaller than this many device pixels are left out; the view
        // passes OverlayText::readablePixels, the export draws every label.
        double minTextPixels = 0;
    };

    explicit PlanOverlayPainter(Inputs inputs, const QTransform& toCanvas = QTransform());

    // Draws everything; size is not used.
    void paint(QPainter& painter, const QSizeF& size = QSizeF()) const;
    bool shouldRepaint(const PlanOverlayPainter&) const { return true; }

    const Inputs& inputs() const { return m_inputs; }

    // The value label of a stored measurement, such as "Menge · 12,50 m² · 2,50 m³".
    static QString labelText(const PlanMeasurement& measurement);

    // Where a stored measurement draws, selected and labelled; the measurements layer indexes these.
    static OverlayExtent extent(const PlanMeasurement& measurement);

private:
    struct LengthArgs;
    struct PolygonArgs;

    void drawLength(QPainter& painter, const LengthArgs& args) const;
    void drawPolygon(QPainter& painter, const PolygonArgs& args) const;
    void drawCount(QPainter& painter, const CountMeasurement& count, bool selected) const;
    void drawCalibration(QPainter& painter, const QPointF& a, const QPointF& b, const QString& label) const;
    void drawLabel(QPainter& painter, const QPointF& anchor, const QString& text, const QColor& color,
                   double fontSize = 13) const;
    bool readable(double size) const;
    static void drawStyledSegment(QPainter& painter, const QPointF& a, const QPointF& b, const QPen& pen,
                                  MeasurementLineStyle lineStyle);
    static void drawEndpoint(QPainter& painter, const QPointF& tip, const QPointF& from, const QPen& pen,
                             EndpointSymbol symbol);

    QPointF map(const QPointF& p) const { return m_identity ? p : m_toCanvas.map(p); }
    QList<QPointF> map(const QList<QPointF>& points) const;

    Inputs m_inputs;
    QTransform m_toCanvas;
    bool m_identity = true;
    mutable double m_devicePixels = 1; // of the painter being painted
};
