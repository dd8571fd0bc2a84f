/*
 * Draws plan markups, the preview of a markup being dragged and the selection frame onto a canvas.
 * paint() runs through the markups in list order, and drawMarkup() maps their document points to
 * the canvas before it adds strokes, symbols and tags, so offsets, paddings and text sizes do not
 * grow with the mapping. extent() describes the same drawing as a document box plus a reach around
 * it; a changed offset, padding, placeholder or text style has to change on both sides.
 * drawsAlike() compares the fields the drawing reads. paint() must set m_devicePixels before any
 * text is drawn, because readable() depends on it.
 */
#include "planviewer/markups/markup_overlay_painter.h"

#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/util/zarn_clock.h"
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

const QColor selectionColor = QColor::fromRgba(0xFF1477D4);

// A markup may be dragged in any direction, so the two corners come in any order. From (10, 10) to
// (4, 2) the raw rectangle is -6 by -8; normalized it starts at (4, 2) and is 6 by 8.
QRectF spanned(const QPointF& a, const QPointF& b)
{
    return QRectF(a, b).normalized();
}

using OverlayShapes::fillCircle;

// The text of a text markup.
OverlayText::Style textStyle(const QColor& color)
{
    // Shared by extent() and drawMarkup(), so the measured text and the drawn text have the same
    // size and wrapping width.
    OverlayText::Style ts;
    ts.color = color;
    ts.size = 14;
    ts.weight = 600;
    ts.maxWidth = 320;
    return ts;
}

// The text in a callout's box.
OverlayText::Style calloutStyle(const QColor& color)
{
    OverlayText::Style ts;
    ts.color = color;
    ts.size = 13;
    ts.weight = 600;
    ts.lineHeight = 1.25;
    ts.maxWidth = 260;
    return ts;
}

// The white text on a tag of the markup's colour: notes, heights and angles.
OverlayText::Style tagStyle()
{
    OverlayText::Style ts;
    ts.color = Qt::white;
    ts.size = 10;
    ts.weight = 600;
    ts.maxWidth = 220;
    return ts;
}

// How far a tag of the text centred at offset from a point of the box reaches beyond the box.
double tagReach(const QString& text, const QPointF& offset)
{
    // The 5 and 3 are the paddings of the box in text(). A text of 40 by 12 at offset (0, -22)
    // gives the larger of 0 + 20 + 5 and 22 + 6 + 3, so 31.
    const QSizeF size = OverlayText::sizeBound(text, tagStyle());
    return std::max(std::abs(offset.x()) + size.width() / 2 + 5, std::abs(offset.y()) + size.height() / 2 + 3);
}

} // namespace

// A field that drawing starts to read must be added here as well, or two markups that look
// different would count as alike.
bool MarkupOverlayPainter::drawsAlike(const PlanMarkup& a, const PlanMarkup& b)
{
    // The id names the selection. The rotation is compared too, though no drawing turns a markup yet.
    return a.id == b.id && a.kind == b.kind && a.start == b.start && a.end == b.end && a.points == b.points &&
           a.text == b.text && a.colorValue == b.colorValue && a.fillColorValue == b.fillColorValue &&
           a.lineWidth == b.lineWidth && a.opacity == b.opacity && a.fillOpacity == b.fillOpacity &&
           a.lineStyle == b.lineStyle && a.fillPattern == b.fillPattern && a.startSymbol == b.startSymbol &&
           a.endSymbol == b.endSymbol && a.rotation == b.rotation;
}

// The box is in document coordinates and follows the mapping, while the reach covers what is drawn
// at fixed sizes after it.
OverlayExtent MarkupOverlayPainter::extent(const PlanMarkup& m)
{
    QList<QPointF> points = m.points;
    points.append(m.start);
    // The start is in the list in any case, so the box has at least one point even for a markup
    // without an end.
    if (m.end)
        points.append(*m.end);
    OverlayExtent e{OverlayExtent::boxOf(points), 0};
    // Strokes, end symbols (up to 13 along the line and the stroke's width) and the selection
    // frame with its handles (8 or 14 out, handles of 3.5), plus a pixel of anti-aliasing.
    e.reach = 20 + 1.5 * m.lineWidth;
    // Placeholder texts and tag offsets below repeat those in drawMarkup(), callout() and angle().
    // The std::max keeps the base reach where the text is short.
    switch (m.kind) {
    case PlanMarkupKind::note:
        e.reach = std::max(e.reach, tagReach(m.text.isEmpty() ? QStringLiteral("Notiz") : m.text, {0, -22}) + 2);
        break;
    case PlanMarkupKind::text: {
        const QSizeF size =
            OverlayText::sizeBound(m.text.isEmpty() ? QStringLiteral("Text") : m.text, textStyle(QColor()));
        // The text runs from the start point instead of being centred on it, so its full size
        // counts, not half. One reach serves all directions, hence the larger side.
        e.reach = std::max(e.reach, std::max(size.width(), size.height()) + 2);
        break;
    }
    case PlanMarkupKind::height:
        e.reach = std::max(e.reach, tagReach(m.text.isEmpty() ? QStringLiteral("ΔH") : m.text, {8, -18}) + 2);
        break;
    case PlanMarkupKind::angle:
        // The drawn angle lies between 0 and 180 with one decimal, so this stands for the longest
        // label whatever the points are.
        e.reach = std::max(e.reach, tagReach(QStringLiteral("180,0°"), {8, -24}) + 2);
        break;
    case PlanMarkupKind::callout: {
        const QSizeF size =
            OverlayText::sizeBound(m.text.isEmpty() ? QStringLiteral("Hinweis") : m.text, calloutStyle(QColor()));
        // The box hangs off the end point to one side with its full width, but is centred on it
        // vertically. A label of 100 by 20 and a line width of 2 give 116 + 2 + 2, so 120.
        e.reach = std::max(e.reach, std::max(size.width() + 16, size.height() / 2 + 5) + m.lineWidth + 2);
        break;
    }
    case PlanMarkupKind::cloud: {
        // Scallops bulge by up to a 210th of the perimeter, or 7 pixels on a small cloud.
        const double grow = (e.document.width() + e.document.height()) / 100;
        // This is a 200th of the perimeter, slightly more than the bulge needs. A cloud of 3000 by
        // 1000 grows by 40, while its control points stand out by 8000 / 80 * 0.38, so 38.
        e.document.adjust(-grow, -grow, grow, grow);
        // Added to the base reach rather than compared with it, because the stroke runs along the
        // bulged outline.
        e.reach += 8;
        break;
    }
    default:
        break;
    }
    return e;
}

struct MarkupOverlayPainter::Style {
    QColor plain;  // colorValue with its own alpha: labels, note dots, text
    QColor stroke; // same colour, alpha replaced by the opacity
    // Keeps the alpha stored with the colour; fillOpacity goes to drawFillPattern() separately.
    QColor fill;
    QPen pen;

    explicit Style(const PlanMarkup& m)
        : plain(storedArgb(m.colorValue)), stroke(plain), fill(storedArgb(m.fillColorValue))
    {
        // Clamped because setAlphaF() accepts only values from 0 to 1.
        stroke.setAlphaF(static_cast<float>(std::clamp(m.opacity, 0.0, 1.0)));
        // The pen is solid for every line style; styled() and styledPath() pass the style on to
        // OverlayDash.
        pen = QPen(stroke, m.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    }
};

MarkupOverlayPainter::MarkupOverlayPainter(Inputs inputs, const QTransform& toCanvas)
    : m_inputs(std::move(inputs)), m_toCanvas(toCanvas), m_identity(toCanvas.isIdentity())
{
}

void MarkupOverlayPainter::paint(QPainter& painter, const QSizeF&) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Has to come before the loop, since readable() uses it to decide which texts are drawn.
    m_devicePixels = OverlayText::devicePixels(painter);
    for (const PlanMarkup& markup : m_inputs.markups) {
        drawMarkup(painter, markup);
        // The frame is drawn right after its markup, so markups later in the list paint over it.
        if (m_inputs.selectedMarkupId && markup.id == *m_inputs.selectedMarkupId)
            drawSelection(painter, markup);
    }
    // Start, end and kind must all be set; a note gets no preview.
    if (m_inputs.previewStart && m_inputs.previewEnd && m_inputs.previewKind &&
        *m_inputs.previewKind != PlanMarkupKind::note) {
        // The preview is a temporary markup sent through drawMarkup(), so it follows the same
        // drawing rules as a finished one. It is drawn outside the loop and so gets no selection
        // frame.
        PlanMarkup preview(QStringLiteral("preview"), QString(), *m_inputs.previewKind, ZarnClock::nowLocal(),
                           *m_inputs.previewStart, m_inputs.previewOpacity);
        preview.end = m_inputs.previewEnd;
        preview.colorValue = m_inputs.previewColorValue;
        preview.fillColorValue = m_inputs.previewFillColorValue;
        preview.lineWidth = m_inputs.previewLineWidth;
        preview.lineStyle = m_inputs.previewLineStyle;
        preview.fillPattern = m_inputs.previewFillPattern;
        preview.fillOpacity = m_inputs.previewFillOpacity;
        // An arrow preview still shows its head, because drawMarkup() replaces a missing end
        // symbol for that kind.
        preview.startSymbol = EndpointSymbol::none;
        preview.endSymbol = EndpointSymbol::none;
        drawMarkup(painter, preview);
    }
    painter.restore();
}

void MarkupOverlayPainter::drawMarkup(QPainter& painter, const PlanMarkup& m) const
{
    const Style style(m);
    const QPointF start = map(m.start);
    switch (m.kind) {
    case PlanMarkupKind::note:
        fillCircle(painter, start, 11, style.plain);
        // Dot and tag use the plain colour, so the markup's opacity does not fade a note.
        text(painter, start + QPointF(0, -22), m.text.isEmpty() ? QStringLiteral("Notiz") : m.text, style.plain);
        return;
    case PlanMarkupKind::text: {
        OverlayText::Style ts = textStyle(style.plain);
        // Checked before the layout, so text too small to read costs no layout work.
        if (readable(ts.size))
            OverlayText::laidOut(m.text.isEmpty() ? QStringLiteral("Text") : m.text, ts, painter).draw(painter, start);
        return;
    }
    case PlanMarkupKind::arrow:
    case PlanMarkupKind::line: {
        if (!m.end)
            return;
        const QPointF end = map(*m.end);
        styled(painter, start, end, style.pen, m.lineStyle);
        endpoint(painter, start, end, style.pen, m.startSymbol);
        // An arrow without an end symbol falls back to an arrow head; a line without one stays
        // bare.
        const EndpointSymbol endSymbol = m.kind == PlanMarkupKind::arrow && m.endSymbol == EndpointSymbol::none
                                             ? EndpointSymbol::arrow
                                             : m.endSymbol;
        // Tip and origin are swapped against the call for the start, so the symbol is placed at
        // the end and faces away from the line.
        endpoint(painter, end, start, style.pen, endSymbol);
        return;
    }
    case PlanMarkupKind::rectangle:
    case PlanMarkupKind::ellipse:
    case PlanMarkupKind::triangle:
    case PlanMarkupKind::diamond:
    case PlanMarkupKind::pentagon:
    case PlanMarkupKind::hexagon:
    case PlanMarkupKind::star:
        if (m.end)
            shape(painter, m, style, spanned(start, map(*m.end)));
        return;
    case PlanMarkupKind::cloud:
        if (m.end)
            cloud(painter, m, style, spanned(start, map(*m.end)));
        return;
    case PlanMarkupKind::pen:
    case PlanMarkupKind::marker: {
        // A single point makes no line, so such a stroke draws nothing.
        if (m.points.size() < 2)
            return;
        QPolygonF poly;
        poly.reserve(m.points.size());
        for (const QPointF& p : m.points)
            poly << map(p);
        // The polyline is drawn directly with the solid pen; lineStyle has no effect on freehand
        // strokes.
        painter.setPen(style.pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(poly);
        return;
    }
    case PlanMarkupKind::angle:
        // angle() reads the first three points unchecked, so this guard is its precondition.
        // Further points are ignored.
        if (m.points.size() >= 3)
            angle(painter, m, style);
        return;
    case PlanMarkupKind::height: {
        if (!m.end)
            return;
        const QPointF end = map(*m.end);
        styled(painter, start, end, style.pen, m.lineStyle);
        // The midpoint lies inside the box of start and end, so extent() can measure the tag from
        // that box with the same offset.
        text(painter, (start + end) / 2 + QPointF(8, -18), m.text.isEmpty() ? QStringLiteral("ΔH") : m.text,
             style.plain);
        return;
    }
    case PlanMarkupKind::image:
    case PlanMarkupKind::screenshotRect:
    case PlanMarkupKind::screenshotEllipse:
    case PlanMarkupKind::stamp:
        return; // the media layer of the tool settings shows these
    case PlanMarkupKind::callout:
        // callout() dereferences the end without a check of its own.
        if (m.end)
            callout(painter, m, style);
        return;
    }
}

void MarkupOverlayPainter::drawSelection(QPainter& painter, const PlanMarkup& m) const
{
    QRectF frame;
    // Points take precedence: if there are any, start and end do not affect the frame. Without
    // points or an end, a fixed square of 28 is centred on the start.
    if (!m.points.isEmpty()) {
        QPolygonF poly;
        for (const QPointF& p : m.points)
            poly << map(p);
        frame = poly.boundingRect().adjusted(-8, -8, 8, 8);
    } else if (!m.end) {
        frame = QRectF(map(m.start) - QPointF(14, 14), QSizeF(28, 28));
    } else {
        frame = spanned(map(m.start), map(*m.end)).adjusted(-8, -8, 8, 8);
    }
    painter.setPen(QPen(selectionColor, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    for (const QPointF& corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()})
        fillCircle(painter, corner, 3.5, selectionColor);
}

QList<QPointF> MarkupOverlayPainter::shapePoints(const QRectF& r, PlanMarkupKind kind)
{
    // Four corners also serve the diamond, which has no case of its own.
    int n = 4;
    switch (kind) {
    case PlanMarkupKind::triangle:
        n = 3;
        break;
    case PlanMarkupKind::pentagon:
        n = 5;
        break;
    case PlanMarkupKind::hexagon:
        n = 6;
        break;
    case PlanMarkupKind::star:
        n = 10;
        break;
    default:
        break;
    }
    const QPointF c = r.center();
    const double rx = r.width() / 2;
    const double ry = r.height() / 2;
    QList<QPointF> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        // Starts at the top and runs clockwise, as y points down. The corners lie on the ellipse
        // inside r, so a triangle in a square of 100 gets (50, 0), (93.3, 75) and (6.7, 75) and
        // does not touch the bottom.
        const double theta = 2 * M_PI * i / n - M_PI / 2;
        // Odd corners of the star are pulled in to 0.45 of the radius, which makes five tips and
        // five notches.
        const double f = kind == PlanMarkupKind::star && i % 2 == 1 ? 0.45 : 1.0;
        out.append(QPointF(c.x() + std::cos(theta) * rx * f, c.y() + std::sin(theta) * ry * f));
    }
    return out;
}

void MarkupOverlayPainter::shape(QPainter& painter, const PlanMarkup& m, const Style& style, const QRectF& r) const
{
    QPainterPath path;
    if (m.kind == PlanMarkupKind::rectangle) {
        path.addRect(r);
    } else if (m.kind == PlanMarkupKind::ellipse) {
        path.addEllipse(r);
    } else {
        const QList<QPointF> pts = shapePoints(r, m.kind);
        path.moveTo(pts.first());
        for (qsizetype i = 1; i < pts.size(); ++i)
            path.lineTo(pts[i]);
        path.closeSubpath();
    }
    // The fill comes first so that the outline lies on top of it.
    drawFillPattern(painter, path, style.fill, m.fillPattern, m.fillOpacity);
    styledPath(painter, path, style.pen, m.lineStyle);
}

QList<QPointF> MarkupOverlayPainter::cloudPoints(const QRectF& r)
{
    const double w = r.width();
    const double h = r.height();
    // An empty list makes cloudPath() empty and cloud() draw nothing. It also keeps w + h from
    // being zero in the division below.
    if (w < 2 || h < 2)
        return {};
    const double perimeter = 2 * (w + h);
    // Aims at one scallop per 18 units. For 200 by 100 the perimeter of 600 gives n = 33, then nx
    // = 11 and ny = (33 - 22) / 2 = 5, so 32 points in all.
    const int n = std::clamp(static_cast<int>(std::round(perimeter / 18)), 8, 80);
    const int nx = std::clamp(static_cast<int>(std::round(n * w / (w + h) / 2)), 2, 30);
    const int ny = std::max(0, (n - 2 * nx) / 2);
    QList<QPointF> pts;
    // With ny of at least 1 there are 2 * (nx + ny) points; with ny = 0 there is one more.
    pts.reserve(2 * (nx + ny) + 1);
    for (int i = 0; i <= nx; ++i)
        pts.append(QPointF(r.left() + i * w / nx, r.top()));
    for (int i = 1; i <= ny; ++i)
        pts.append(QPointF(r.right(), r.top() + i * h / ny));
    for (int i = 1; i <= nx; ++i)
        pts.append(QPointF(r.right() - i * w / nx, r.bottom()));
    // Stops one step short, because the next point would be the first one again and cloudPath()
    // closes the ring itself.
    for (int i = 1; i <= ny - 1; ++i)
        pts.append(QPointF(r.left(), r.bottom() - i * h / ny));
    return pts;
}

QPainterPath MarkupOverlayPainter::cloudPath(const QRectF& r)
{
    const QList<QPointF> pts = cloudPoints(r);
    QPainterPath path;
    if (pts.isEmpty())
        return path;
    const double perimeter = 2 * (r.width() + r.height());
    // Must stay the same formula as in cloudPoints(), so that the bulge fits the spacing of the
    // points. For 200 by 100 it is 600 / 33 * 0.38, about 6.9; the curve itself rises half as far
    // as its control point.
    const int n = std::clamp(static_cast<int>(std::round(perimeter / 18)), 8, 80);
    const double bulge = perimeter / n * 0.38;
    const QPointF c = r.center();
    path.moveTo(pts.first());
    for (qsizetype i = 0; i < pts.size(); ++i) {
        const QPointF p1 = pts[i];
        const QPointF p2 = pts[(i + 1) % pts.size()];
        const double d = QLineF(p1, p2).length();
        // Two equal points would divide by zero, so they get a zero normal and no bulge.
        QPointF normal = d > 0 ? QPointF(-(p2.y() - p1.y()) / d, (p2.x() - p1.x()) / d) : QPointF();
        const QPointF q = (p1 + p2) / 2;
        // Of the two sides, the one farther from the centre is taken, so scallops point outwards.
        // On the top edge, run left to right, the normal is first (0, 1), down into the cloud, and
        // is flipped to (0, -1).
        if (!(QLineF(q + bulge * normal, c).length() > QLineF(q - bulge * normal, c).length()))
            normal = -normal;
        path.quadTo(q + bulge * normal, p2);
    }
    path.closeSubpath();
    return path;
}

void MarkupOverlayPainter::cloud(QPainter& painter, const PlanMarkup& m, const Style& style, const QRectF& r) const
{
    const QPainterPath path = cloudPath(r);
    if (path.isEmpty())
        return;
    drawFillPattern(painter, path, style.fill, m.fillPattern, m.fillOpacity);
    styledPath(painter, path, style.pen, m.lineStyle);
}

void MarkupOverlayPainter::callout(QPainter& painter, const PlanMarkup& m, const Style& style) const
{
    const QPointF start = map(m.start);
    const QPointF end = map(*m.end);
    // Laid out even if the text is too small to be drawn, because the box takes its size from it.
    const OverlayText label =
        OverlayText::laidOut(m.text.isEmpty() ? QStringLiteral("Hinweis") : m.text, calloutStyle(style.plain), painter);
    const double bw = label.width() + 16;
    const double bh = label.height() + 10;
    // The box extends away from the start. With bw = 100 and the start at x = 100, an end at 160
    // gives a box from 160 to 260, an end at 40 one from -60 to 40.
    const double left = end.x() >= start.x() ? end.x() : end.x() - bw;
    const QRectF box(left, end.y() - bh / 2, bw, bh);
    const QPointF facing(end.x() >= start.x() ? box.left() : box.right(), box.center().y());

    // The line and its arrow head come before the box, so the box covers them where they overlap.
    // The head sits at the start, the spot the callout points to.
    styled(painter, facing, start, style.pen, m.lineStyle);
    endpoint(painter, start, facing, style.pen, EndpointSymbol::arrow);

    QPainterPath rounded;
    rounded.addRoundedRect(box, 4, 4);
    QColor white(Qt::white);
    white.setAlphaF(0.94f);
    painter.fillPath(rounded, white);
    QPen border = style.pen;
    // At least 1 wide, so a thin line width still leaves a visible frame. The border is solid
    // whatever the line style.
    border.setWidthF(std::max(m.lineWidth, 1.0));
    painter.strokePath(rounded, border);
    // Unreadable text leaves an empty box standing, unlike in text(), where the whole tag is
    // dropped. The offset is half of the 16 and 10 added to the label's size.
    if (readable(calloutStyle(style.plain).size))
        label.draw(painter, box.topLeft() + QPointF(8, 5));
}

void MarkupOverlayPainter::angle(QPainter& painter, const PlanMarkup& m, const Style& style) const
{
    const QPointF first = map(m.points[0]);
    const QPointF vertex = map(m.points[1]);
    const QPointF third = map(m.points[2]);
    styled(painter, vertex, first, style.pen, m.lineStyle);
    styled(painter, vertex, third, style.pen, m.lineStyle);
    const QPointF a = first - vertex;
    const QPointF b = third - vertex;
    const double la = std::hypot(a.x(), a.y());
    const double lb = std::hypot(b.x(), b.y());
    // A leg of zero length has no direction and would divide by zero; the legs are drawn by then,
    // just the label is left out.
    if (!(la > 0 && lb > 0))
        return;
    // Rounding can push the quotient just past 1 for parallel legs, and acos() would then return
    // NaN. Legs along (10, 0) and (0, 10) give 0 and so 90 degrees; the order of the legs does not
    // matter.
    const double cosine = std::clamp(QPointF::dotProduct(a, b) / (la * lb), -1.0, 1.0);
    const double degrees = std::acos(cosine) * 180 / M_PI;
    text(painter, vertex + QPointF(8, -24), ZarnFormat::number(degrees, 1) + QStringLiteral("°"), style.plain);
}

void MarkupOverlayPainter::styled(QPainter& painter, const QPointF& a, const QPointF& b, const QPen& pen,
                                  MeasurementLineStyle lineStyle)
{
    // Pen and brush are set on each call, since drawing done before may have left others on the
    // painter.
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    OverlayDash::line(painter, a, b, lineStyle);
}

void MarkupOverlayPainter::styledPath(QPainter& painter, const QPainterPath& path, const QPen& pen,
                                      MeasurementLineStyle lineStyle)
{
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    OverlayDash::path(painter, path, lineStyle);
}

void MarkupOverlayPainter::endpoint(QPainter& painter, const QPointF& tip, const QPointF& from, const QPen& pen,
                                    EndpointSymbol symbol)
{
    // Fixed sizes, whatever the line width; a line of zero length gets no symbols at all.
    OverlayShapes::endpoint(painter, tip, from, pen, symbol, {3, 5, 6, 9, true});
}

bool MarkupOverlayPainter::readable(double size) const
{
    // Compares the size in device pixels: 10 at 0.5 device pixels per unit is 5, too small for a
    // limit of 6. A size equal to the limit is still drawn.
    return size * m_devicePixels >= m_inputs.minTextPixels;
}

void MarkupOverlayPainter::text(QPainter& painter, const QPointF& anchor, const QString& text,
                                const QColor& color) const
{
    const OverlayText::Style ts = tagStyle();
    if (!readable(ts.size))
        return;
    const OverlayText label = OverlayText::laidOut(text, ts, painter);
    // Centred on the anchor with 5 and 3 of padding per side; tagReach() counts on both.
    const QRectF box(anchor.x() - label.width() / 2 - 5, anchor.y() - label.height() / 2 - 3, label.width() + 10,
                     label.height() + 6);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 3, 3);
    painter.fillPath(rounded, color);
    label.draw(painter, box.topLeft() + QPointF(5, 3));
}
