/*
 * Draws the stored measurements of a page first and then, on top, whatever is in progress: a live
 * length, a calibration line, a polygon. Paint maps plan points to canvas coordinates and packs
 * them into argument structs, so the drawing helpers below it work purely in canvas units. Text
 * passes through a size test that depends on the device scale, which paint reads before it draws.
 * A separate static path computes how far a stored measurement can draw, and its figures repeat
 * the sizes used by the drawing helpers, so the two must be changed together.
 */
#include "planviewer/measurements/plan_overlay_painter.h"

#include "core/format/zarn_format.h"
#include "core/plan/plan_geometry.h"
#include "core/theme/zarn_color.h"
#include "planviewer/controls/fill_pattern.h"
#include "planviewer/controls/overlay_dash.h"
#include "planviewer/controls/overlay_shapes.h"
#include "planviewer/controls/overlay_text.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// The values are read as 0xAARRGGBB, so the leading FF makes each of these colours opaque.
const QColor liveStartColor = QColor::fromRgba(0xFFF44336);
const QColor liveLengthColor = QColor::fromRgba(0xFFD32F2F);
const QColor calibrationColor = QColor::fromRgba(0xFF194D23);
const QColor toolColor = QColor::fromRgba(0xFF1565C0);
const QColor labelBorderColor = QColor::fromRgba(0xFF4A4F57);

// Replaces the alpha of the colour rather than multiplying it, and limits stored opacities to Qt's
// range: 1.2 becomes 1 and -0.5 becomes 0.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// Flat caps end a stroke exactly at its end point. A square or round cap would add half the width
// at both ends and eat into the gaps of a dashed line.
QPen strokePen(const QColor& color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

// A closed ring needs no cap or join of its own.
using OverlayShapes::fillCircle;
using OverlayShapes::ring;

} // namespace

// Filled by position in paint, so the order of the fields is part of the contract. The points are
// already in canvas coordinates, and an empty meters value suppresses the label.
struct PlanOverlayPainter::LengthArgs {
    QPointF a;
    QPointF b;
    std::optional<double> meters;
    bool selected = false;
    double width = 1.5;
    double labelSize = 13;
    QColor color;
    QString name;
    MeasurementLineStyle lineStyle = MeasurementLineStyle::solid;
    EndpointSymbol startSymbol = EndpointSymbol::none;
    EndpointSymbol endSymbol = EndpointSymbol::none;
    double strokeOpacity = 1;
};

// Also filled by position. Several doubles stand among the fields, so swapping two of them would
// still compile and draw with the wrong value.
struct PlanOverlayPainter::PolygonArgs {
    QList<QPointF> points;
    QString label;
    bool selected = false;
    QColor color;
    double fillOpacity = 0;
    double labelSize = 13;
    double width = 1.5;
    double strokeOpacity = 1;
    bool fill = false;
    AreaFillPattern fillPattern = AreaFillPattern::transparent;
    MeasurementLineStyle lineStyle = MeasurementLineStyle::solid;
    // A request, not a guarantee: drawPolygon closes the outline from three points on.
    bool closed = true;
    QColor fillColor;
    QList<QList<QPointF>> holes;
};

// The identity test is made once here, so that mapping a point later costs a flag check instead of
// a matrix operation.
PlanOverlayPainter::PlanOverlayPainter(Inputs inputs, const QTransform& toCanvas)
    : m_inputs(std::move(inputs)), m_toCanvas(toCanvas), m_identity(toCanvas.isIdentity())
{
}

// With an identity transform the list is returned as it is, and Qt's implicit sharing avoids
// copying the points.
QList<QPointF> PlanOverlayPainter::map(const QList<QPointF>& points) const
{
    if (m_identity)
        return points;
    QList<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points)
        out.append(m_toCanvas.map(p));
    return out;
}

// The save and restore pair keeps pens, brushes and render hints from leaking into whatever the
// caller draws next.
void PlanOverlayPainter::paint(QPainter& painter, const QSizeF&) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Must come before the first drawing call, because readable() multiplies font sizes by this
    // value and would otherwise use the one from an earlier painter.
    m_devicePixels = OverlayText::devicePixels(painter);
    // List order is stacking order: a later measurement covers an earlier one. Null entries are
    // skipped.
    for (const PlanMeasurementPtr& ptr : m_inputs.measurements) {
        if (!ptr)
            continue;
        const PlanMeasurement& m = *ptr;
        // Without a selected id the left side is false, so the optional is not dereferenced and
        // nothing counts as selected.
        const bool selected = m_inputs.selectedMeasurementId && m.id == *m_inputs.selectedMeasurementId;
        switch (m.kind()) {
        case MeasurementKind::length: {
            const auto& l = static_cast<const LengthMeasurement&>(m);
            drawLength(painter, {map(l.start), map(l.end), l.lengthMeters, selected, l.lineWidth, l.labelFontSize,
                                 storedArgb(l.colorValue), l.quantityName, l.lineStyle, l.startSymbol, l.endSymbol,
                                 l.strokeOpacity});
            break;
        }
        case MeasurementKind::area: {
            const auto& a = static_cast<const AreaMeasurement&>(m);
            // Each cut-out is mapped like the outline, since both end up in one painter path and
            // must share its coordinates.
            QList<QList<QPointF>> holes;
            holes.reserve(a.holes.size());
            for (const auto& hole : a.holes)
                holes.append(map(hole));
            drawPolygon(painter, {map(a.points), labelText(a), selected, storedArgb(a.colorValue), a.fillOpacity,
                                  a.labelFontSize, a.lineWidth, a.strokeOpacity, true, a.fillPattern, a.lineStyle, true,
                                  storedArgb(a.fillColorValue), holes});
            break;
        }
        case MeasurementKind::perimeter: {
            const auto& p = static_cast<const PerimeterMeasurement&>(m);
            // The false after the stroke opacity switches the fill off, so the fill values passed
            // along have no effect for a perimeter. Its closed flag comes from the measurement,
            // whereas an area passes true.
            drawPolygon(painter, {map(p.points),
                                  labelText(p),
                                  selected,
                                  storedArgb(p.colorValue),
                                  p.fillOpacity,
                                  p.labelFontSize,
                                  p.lineWidth,
                                  p.strokeOpacity,
                                  false,
                                  p.fillPattern,
                                  p.lineStyle,
                                  p.closed,
                                  storedArgb(p.fillColorValue),
                                  {}});
            break;
        }
        case MeasurementKind::count:
            drawCount(painter, static_cast<const CountMeasurement&>(m), selected);
            break;
        }
    }

    // The first click shows as a dot by itself; the line follows once there is a current point.
    // Its label also needs liveLengthMeters and showAllLabels, because the live line is passed as
    // not selected.
    if (m_inputs.lengthStart) {
        const QPointF start = map(*m_inputs.lengthStart);
        fillCircle(painter, start, 4, liveStartColor);
        if (m_inputs.lengthCurrent)
            drawLength(painter, {start, map(*m_inputs.lengthCurrent), m_inputs.liveLengthMeters, false, 1.5, 13,
                                 liveLengthColor, QStringLiteral("Länge"), MeasurementLineStyle::solid,
                                 EndpointSymbol::none, EndpointSymbol::none, 1});
    }
    if (m_inputs.calibrationStart && m_inputs.calibrationEnd)
        drawCalibration(painter, map(*m_inputs.calibrationStart), map(*m_inputs.calibrationEnd),
                        m_inputs.calibrationLabel.value_or(QStringLiteral("Kalibrierung")));
    if (!m_inputs.polygonPoints.isEmpty()) {
        const QList<QPointF> pts = map(m_inputs.polygonPoints);
        // The pointer is added to a second list, so the line runs on to it while the dots below
        // mark just the points already placed.
        QList<QPointF> path = pts;
        if (m_inputs.polygonPointer)
            path.append(map(*m_inputs.polygonPointer));
        // The pointer counts towards the three points, so the fill appears after two placed points
        // as soon as the pointer is known.
        if (const std::optional<Fill>& fill = m_inputs.polygonFill; fill && path.size() >= 3) {
            QPainterPath outline;
            outline.addPolygon(QPolygonF(path));
            outline.closeSubpath();
            drawFillPattern(painter, outline, storedArgb(fill->colorValue), fill->pattern, fill->opacity);
        }
        painter.setPen(strokePen(toolColor, 2));
        painter.setBrush(Qt::NoBrush);
        // The line stays open even where the fill is closed, so the missing last edge remains
        // visible as not yet drawn.
        painter.drawPolyline(path.constData(), static_cast<int>(path.size()));
        for (const QPointF& p : pts)
            fillCircle(painter, p, 3, toolColor);
    }
    painter.restore();
}

// Shared by paint and extent, so the text that is measured for the index is the text that is
// drawn.
QString PlanOverlayPainter::labelText(const PlanMeasurement& m)
{
    const QString head = m.quantityName + QStringLiteral(" · ");
    switch (m.kind()) {
    case MeasurementKind::length:
        return head + ZarnFormat::number(static_cast<const LengthMeasurement&>(m).lengthMeters) + QStringLiteral(" m");
    case MeasurementKind::area: {
        const auto& a = static_cast<const AreaMeasurement&>(m);
        QString text = head + ZarnFormat::number(a.areaSquareMeters) + QStringLiteral(" m²");
        // The volume is derived here from the unrounded area: 12.5 m² with a depth of 0.2 gives
        // 2.5 m³. Without a depth the label ends at the area.
        if (a.depthMeters)
            text +=
                QStringLiteral(" · ") + ZarnFormat::number(a.areaSquareMeters * *a.depthMeters) + QStringLiteral(" m³");
        return text;
    }
    case MeasurementKind::perimeter:
        return head + ZarnFormat::number(static_cast<const PerimeterMeasurement&>(m).perimeterMeters) +
               QStringLiteral(" m");
    case MeasurementKind::count:
        return head + QString::number(static_cast<const CountMeasurement&>(m).count) + QStringLiteral(" Stk.");
    }
    // Reached just for a kind that none of the cases handles.
    return head;
}

// The box stays in the coordinates of the stored points, while reach is a margin in canvas units.
// It assumes the selected look, so selecting a measurement does not make it outgrow its extent.
OverlayExtent PlanOverlayPainter::extent(const PlanMeasurement& m)
{
    QList<QPointF> points;
    QPointF labelAnchorOffset;
    switch (m.kind()) {
    case MeasurementKind::length: {
        const auto& l = static_cast<const LengthMeasurement&>(m);
        points = {l.start, l.end};
        break;
    }
    case MeasurementKind::area:
        points = static_cast<const AreaMeasurement&>(m).points;
        // Cut-outs get outlines of their own, so their points belong in the box even if one lies
        // outside the area's outline.
        for (const QList<QPointF>& hole : static_cast<const AreaMeasurement&>(m).holes)
            points += hole;
        break;
    case MeasurementKind::perimeter:
        points = static_cast<const PerimeterMeasurement&>(m).points;
        break;
    case MeasurementKind::count:
        points = {static_cast<const CountMeasurement&>(m).position};
        // Repeats the offset at which drawCount anchors its label; both have to change together.
        labelAnchorOffset = QPointF(0, -14);
        break;
    }
    OverlayExtent e{OverlayExtent::boxOf(points), 0};
    // The selected stroke is 2 wider; end symbols reach its width plus 5 around the tip and 13
    // along the line, count symbols 9 plus their stroke; a pixel more for anti-aliasing.
    const double width = m.lineWidth + 2;
    // With a line width of 1.5 the selected stroke is 3.5, which gives a reach of 23.
    e.reach = 2 * width + 16;
    // The label box is centred over its anchor (inside the box) and ends 4 above it.
    OverlayText::Style ts;
    ts.size = m.labelFontSize;
    const QSizeF label = OverlayText::sizeBound(labelText(m), ts);
    // Sideways this is half the text, 4 of padding and 1 to spare; upwards it is the anchor
    // offset, the text height, the 12 that drawLabel adds and 1 to spare. A count label of 100 by
    // 16 gives the larger of 55 and 43, so 55.
    e.reach = std::max(e.reach, std::max(label.width() / 2 + 5, std::abs(labelAnchorOffset.y()) + label.height() + 13));
    return e;
}

// The stroke goes first, then the end symbols, the selection dots and the label, so each covers
// what lies beneath it.
void PlanOverlayPainter::drawLength(QPainter& painter, const LengthArgs& l) const
{
    // Selection widens the stroke by 2, a figure that extent relies on.
    const QPen pen = strokePen(withAlpha(l.color, l.strokeOpacity), l.selected ? l.width + 2 : l.width);
    drawStyledSegment(painter, l.a, l.b, pen, l.lineStyle);
    drawEndpoint(painter, l.a, l.b, pen, l.startSymbol);
    // The points are swapped because the first is the tip and the second gives the direction the
    // line comes from.
    drawEndpoint(painter, l.b, l.a, pen, l.endSymbol);
    if (l.selected) {
        // The dots take the pen's colour, so the stroke opacity applies to them too, while the
        // label uses the plain colour.
        fillCircle(painter, l.a, 5, pen.color());
        fillCircle(painter, l.b, 5, pen.color());
    }
    if (l.meters && (m_inputs.showAllLabels || l.selected))
        drawLabel(painter, (l.a + l.b) / 2,
                  l.name + QStringLiteral(" · ") + ZarnFormat::number(*l.meters) + QStringLiteral(" m"), l.color,
                  l.labelSize);
}

// Works from the bottom up: fill, outline, cut-out outlines, corner handles, label.
void PlanOverlayPainter::drawPolygon(QPainter& painter, const PolygonArgs& p) const
{
    const QList<QPointF>& pts = p.points;
    // A single point has no edge, and the calls to first() and last() below need a list that is
    // not empty.
    if (pts.size() < 2)
        return;
    // Closing two points would run the same edge a second time, which would darken a translucent
    // stroke.
    const bool closed = p.closed && pts.size() >= 3;
    QPainterPath path;
    // With this rule a cut-out becomes a gap whichever way its points run: a ray from inside it
    // crosses the cut-out and the outline, an even count, so the spot stays unfilled.
    path.setFillRule(Qt::OddEvenFill);
    path.moveTo(pts.first());
    for (qsizetype i = 1; i < pts.size(); ++i)
        path.lineTo(pts[i]);
    if (closed)
        path.closeSubpath();
    for (const QList<QPointF>& hole : p.holes) {
        // Fewer than three points enclose no surface that could be taken out of the fill.
        if (hole.size() < 3)
            continue;
        path.moveTo(hole.first());
        for (qsizetype i = 1; i < hole.size(); ++i)
            path.lineTo(hole[i]);
        path.closeSubpath();
    }
    // An open outline gets no fill. Filling before stroking keeps the edges fully visible on top
    // of the pattern.
    if (p.fill && closed)
        drawFillPattern(painter, path, p.fillColor, p.fillPattern, p.fillOpacity);

    const QPen pen = strokePen(withAlpha(p.color, p.strokeOpacity), p.selected ? p.width + 2 : p.width);
    // These are the edges between neighbours. Four points give three edges here, and the closing
    // edge below makes the fourth.
    for (qsizetype i = 0; i + 1 < pts.size(); ++i)
        drawStyledSegment(painter, pts[i], pts[i + 1], pen, p.lineStyle);
    if (closed)
        drawStyledSegment(painter, pts.last(), pts.first(), pen, p.lineStyle);
    // Cut-outs are always outlined dashed, whatever the area's own line style.
    for (const QList<QPointF>& hole : p.holes)
        for (qsizetype i = 0; i < hole.size(); ++i)
            drawStyledSegment(painter, hole[i], hole[(i + 1) % hole.size()], pen, MeasurementLineStyle::dashed);

    if (p.selected)
        for (const QPointF& point : pts) {
            // The white disc hides the edges meeting in the corner, so the ring drawn after it
            // stands out as a handle.
            fillCircle(painter, point, 4.5, Qt::white);
            ring(painter, point, 4.5, p.color, 2);
        }
    // The anchor comes from the corners of the outline alone; cut-outs do not shift the label.
    if (m_inputs.showAllLabels || p.selected)
        drawLabel(painter, PlanGeometry::meanPoint(pts), p.label, p.color, p.labelSize);
}

// The shapes are laid out as fractions of r around the mapped position, with y growing downwards.
// extent allows for the selected radius of 9, so a larger one must be carried over there.
void PlanOverlayPainter::drawCount(QPainter& painter, const CountMeasurement& c, bool selected) const
{
    const QPointF p = map(c.position);
    const QColor color = storedArgb(c.colorValue);
    const double r = selected ? 9 : 7;
    // Sets both pen and brush, since an earlier drawing step may have left a filling brush that
    // would turn an outline symbol solid.
    auto stroked = [&](double width) {
        painter.setPen(strokePen(color, width));
        painter.setBrush(Qt::NoBrush);
    };
    switch (c.symbol) {
    case CountSymbol::dot:
        fillCircle(painter, p, selected ? 7 : 4, color);
        break;
    case CountSymbol::check: {
        stroked(2.4);
        // For r = 7 the tick runs from 4.55 left of the position through 3.85 below it to 5.25
        // right and 3.85 above.
        const QPointF tick[3] = {
            {p.x() - 0.65 * r, p.y()}, {p.x() - 0.15 * r, p.y() + 0.55 * r}, {p.x() + 0.75 * r, p.y() - 0.55 * r}};
        painter.drawPolyline(tick, 3);
        break;
    }
    case CountSymbol::circle:
        stroked(2);
        painter.drawEllipse(p, r, r);
        break;
    case CountSymbol::pin: {
        // For r = 7 the head is a disc of radius 3.85 centred 2.45 above the position, and the tip
        // ends 7 below it. The tip is drawn with the pen and brush in force after fillCircle, as
        // nothing sets them in between.
        fillCircle(painter, QPointF(p.x(), p.y() - 0.35 * r), 0.55 * r, color);
        const QPointF tip[3] = {{p.x() - 0.38 * r, p.y()}, {p.x(), p.y() + r}, {p.x() + 0.38 * r, p.y()}};
        painter.drawPolygon(tip, 3);
        break;
    }
    case CountSymbol::square:
        stroked(2);
        // The side is 1.5 times r, so 10.5 for r = 7 and 13.5 when selected.
        painter.drawRect(QRectF(p.x() - 0.75 * r, p.y() - 0.75 * r, 1.5 * r, 1.5 * r));
        break;
    case CountSymbol::triangle: {
        stroked(2);
        const QPointF tri[3] = {{p.x(), p.y() - r}, {p.x() - r, p.y() + 0.8 * r}, {p.x() + r, p.y() + 0.8 * r}};
        painter.drawPolygon(tri, 3);
        break;
    }
    case CountSymbol::cross: {
        stroked(2.2);
        const QLineF strokes[2] = {{p - QPointF(r, r), p + QPointF(r, r)}, {p + QPointF(r, -r), p + QPointF(-r, r)}};
        painter.drawLines(strokes, 2);
        break;
    }
    }
    // White reads only on a filled symbol; over an outline it would stand white on the paper.
    const bool filled = c.symbol == CountSymbol::dot || c.symbol == CountSymbol::pin;
    OverlayText::Style ts;
    ts.color = filled ? QColor(Qt::white) : color;
    ts.size = 9;
    ts.weight = 700;
    // The number has a fixed size of 9, so it can drop out on a small scale while a larger label
    // is still drawn.
    if (readable(ts.size)) {
        const OverlayText number = OverlayText::laidOut(QString::number(c.count), ts, painter);
        // The draw position is the top left corner of the text, hence half its size is subtracted
        // to centre it on the symbol.
        number.draw(painter, p - QPointF(number.width() / 2, number.height() / 2));
    }
    // drawLabel leaves another 4 below its box, so the box ends 18 above the position and clears
    // the selected symbol's radius of 9.
    if (m_inputs.showAllLabels || selected)
        drawLabel(painter, p + QPointF(0, -14), labelText(c), color, c.labelFontSize);
}

void PlanOverlayPainter::drawCalibration(QPainter& painter, const QPointF& a, const QPointF& b,
                                         const QString& label) const
{
    const double len = QLineF(a, b).length();
    // Coinciding points have no direction, and dividing by their distance would be a division by
    // zero. The end discs and the label are still drawn.
    if (len > 0) {
        const QPointF u = (b - a) / len;
        painter.setPen(strokePen(calibrationColor, 2));
        // Dashes of 7 with gaps of 5, the last one cut off at the end point: a length of 30 gives
        // 0 to 7, 12 to 19 and 24 to 30.
        for (double c = 0; c < len; c += 12)
            painter.drawLine(a + c * u, a + std::min(c + 7, len) * u);
    }
    // Drawn after the dashes so that the discs cover the line's ends.
    for (const QPointF& end : {a, b}) {
        fillCircle(painter, end, 7, calibrationColor);
        ring(painter, end, 7, Qt::white, 2);
    }
    drawLabel(painter, (a + b) / 2, label, calibrationColor, 13);
}

// A font of 13 at half a device pixel per unit counts as 6.5 pixels. A size equal to the limit
// passes, and a limit of 0 lets all text through.
bool PlanOverlayPainter::readable(double size) const
{
    return size * m_devicePixels >= m_inputs.minTextPixels;
}

void PlanOverlayPainter::drawLabel(QPainter& painter, const QPointF& anchor, const QString& text, const QColor& color,
                                   double fontSize) const
{
    if (!readable(fontSize))
        return;
    OverlayText::Style ts;
    ts.color = color;
    ts.size = fontSize;
    ts.weight = 700;
    // Equal labels (the same quantity and value) are laid out once, not once per tile and frame.
    const OverlayText label = OverlayText::laidOut(text, ts, painter);
    const double tw = label.width();
    const double th = label.height();
    // For a text of 100 by 16 anchored at (0, 0) the box runs from (-54, -28) to (54, -4). The
    // text starts at (-50, -24), which leaves 4 of padding on all sides.
    const QRectF box(anchor.x() - tw / 2 - 4, anchor.y() - th - 12, tw + 8, th + 8);
    painter.setPen(strokePen(labelBorderColor, 1));
    painter.setBrush(withAlpha(Qt::white, 0.95));
    painter.drawRect(box);
    label.draw(painter, QPointF(anchor.x() - tw / 2, anchor.y() - th - 8));
}

// Pen and brush are set for each segment because handles, symbols and labels drawn before it
// change them.
void PlanOverlayPainter::drawStyledSegment(QPainter& painter, const QPointF& a, const QPointF& b, const QPen& pen,
                                           MeasurementLineStyle lineStyle)
{
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    OverlayDash::line(painter, a, b, lineStyle);
}

void PlanOverlayPainter::drawEndpoint(QPainter& painter, const QPointF& tip, const QPointF& from, const QPen& pen,
                                      EndpointSymbol symbol)
{
    // Dot and circle grow with the stroke width (selection included); coinciding points still get the
    // symbols that need no direction.
    const double w = pen.widthF();
    // The first two sizes follow the stroke, so a selected line of 1.5 passes 7.5 and 8.5.
    // extent's margin is built on these figures and must grow with them.
    OverlayShapes::endpoint(painter, tip, from, pen, symbol, {w + 4, w + 5, 5, 10, false});
}
