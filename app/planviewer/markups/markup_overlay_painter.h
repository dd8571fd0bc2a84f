#pragma once

#include "core/plan/plan_markup.h"
#include "planviewer/controls/overlay_record_index.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <optional>

class QPainter;
class QPainterPath;
class QRectF;
class QColor;
class QPen;

// Draws the markups of one plan page, the selection frame of the selected markup and the preview
// of the markup being dragged out. No widget code and no state between paints: the viewer makes
// one per build of its layer; the export paints with one into the page raster.
//
// Coordinates: every point of the inputs (markup points and the preview points) is mapped through
// toCanvas before drawing. The viewer passes its document→view mapping (or identity with points it
// has converted itself); the export passes identity and sets the QPainter's own transform so that
// document coordinates land on the page raster. Line widths, symbol, text and dash sizes are canvas
// units and are never mapped, so on screen they keep their size at every zoom.
class MarkupOverlayPainter {
public:
    struct Inputs {
        QList<PlanMarkup> markups; // drawing order: later ones paint over earlier ones
        std::optional<QPointF> previewStart;
        std::optional<QPointF> previewEnd;
        std::optional<PlanMarkupKind> previewKind;
        qint64 previewColorValue = PlanMarkup::defaultColor;
        qint64 previewFillColorValue = PlanMarkup::defaultColor;
        double previewLineWidth = 2;
        MeasurementLineStyle previewLineStyle = MeasurementLineStyle::solid;
        AreaFillPattern previewFillPattern = AreaFillPattern::transparent;
        double previewOpacity = 1;
        double previewFillOpacity = 0.22;
        std::optional<QString> selectedMarkupId;
        // Texts whose font would be smaller than this many device pixels are left out; the view
        // passes OverlayText::readablePixels, the export draws every text.
        double minTextPixels = 0;
    };

    explicit MarkupOverlayPainter(Inputs inputs, const QTransform& toCanvas = QTransform());

    // Draws everything; size is not used.
    void paint(QPainter& painter, const QSizeF& size = QSizeF()) const;
    // The layer repaints whenever it is rebuilt.
    bool shouldRepaint(const MarkupOverlayPainter&) const { return true; }

    const Inputs& inputs() const { return m_inputs; }

    // Vertices of the closed polygon kinds in the rectangle, clockwise on screen from the top centre.
    static QList<QPointF> shapePoints(const QRectF& rect, PlanMarkupKind kind);
    // End points of the cloud's scallops around the rectangle, clockwise from the top-left corner;
    // empty when it is less than 2 wide or high.
    static QList<QPointF> cloudPoints(const QRectF& rect);
    // The closed cloud outline through those points, every scallop bulging outward.
    static QPainterPath cloudPath(const QRectF& rect);

    // Where the markup draws, selection frame included; the markups layer indexes these.
    static OverlayExtent extent(const PlanMarkup& markup);
    // The two markups look the same: equal in every field a markup's drawing reads.
    static bool drawsAlike(const PlanMarkup& a, const PlanMarkup& b);

private:
    struct Style; // the colours and stroke pen of one markup

    void drawMarkup(QPainter& painter, const PlanMarkup& markup) const;
    void drawSelection(QPainter& painter, const PlanMarkup& markup) const;
    void shape(QPainter& painter, const PlanMarkup& markup, const Style& style, const QRectF& rect) const;
    void cloud(QPainter& painter, const PlanMarkup& markup, const Style& style, const QRectF& rect) const;
    void callout(QPainter& painter, const PlanMarkup& markup, const Style& style) const;
    void angle(QPainter& painter, const PlanMarkup& markup, const Style& style) const;
    static void styled(QPainter& painter, const QPointF& a, const QPointF& b, const QPen& pen,
                       MeasurementLineStyle lineStyle);
    static void styledPath(QPainter& painter, const QPainterPath& path, const QPen& pen,
                           MeasurementLineStyle lineStyle);
    static void endpoint(QPainter& painter, const QPointF& tip, const QPointF& from, const QPen& pen,
                         EndpointSymbol symbol);
    void text(QPainter& painter, const QPointF& anchor, const QString& text, const QColor& color) const;
    bool readable(double size) const;

    QPointF map(const QPointF& p) const { return m_identity ? p : m_toCanvas.map(p); }

    Inputs m_inputs;
    QTransform m_toCanvas;
    bool m_identity = true;
    mutable double m_devicePixels = 1; // of the painter being painted
};
