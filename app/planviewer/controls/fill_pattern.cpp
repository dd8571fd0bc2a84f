/*
 * Fills a path with a solid colour or with a light tint and a repeating pattern on top.
 * drawFillPattern() paints the tint, clips to the path, lets drawnPart() cut the path's bounding
 * box down to the visible area and passes the result to drawPattern(). The patterns are laid out
 * from the top left corner of the box they get, so the steps in drawPattern() and the values in
 * period() have to agree, or a pattern would shift as the view moves. Distances are in the
 * painter's logical units and grow with its zoom.
 */
#include "planviewer/controls/fill_pattern.h"

#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace {

using Lines = QVarLengthArray<QLineF, 256>;

// Replaces the colour's own alpha instead of multiplying it, so the opacity given by the caller
// alone decides.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// 45° lines rising to the right; reverse falls to the right.
void diagonalHatch(Lines& out, const QRectF& b, double s, bool reverse)
{
    const double h = b.height();
    // Starting one box height to the left makes the first line end in a corner at the left edge;
    // from b.left() on, a triangle at that side would stay bare. A box 100 wide and 40 high with
    // step 12 runs x from -40 to below 140, which makes 15 lines.
    for (double x = b.left() - h; x < b.right() + h; x += s) {
        if (reverse)
            out.append(QLineF(x, b.top(), x + h, b.bottom()));
        else
            out.append(QLineF(x, b.bottom(), x + h, b.top()));
    }
}

void horizontalHatch(Lines& out, const QRectF& b, double s)
{
    for (double y = b.top(); y <= b.bottom(); y += s)
        out.append(QLineF(b.left(), y, b.right(), y));
}

void verticalHatch(Lines& out, const QRectF& b, double s)
{
    for (double x = b.left(); x <= b.right(); x += s)
        out.append(QLineF(x, b.top(), x, b.bottom()));
}

// One drawLines() call for the whole batch is cheaper than a call for each line. The lines take
// the pen set at this moment, so a flush has to come before any change of pen.
void flush(QPainter& painter, Lines& lines)
{
    if (!lines.isEmpty())
        painter.drawLines(lines.constData(), static_cast<int>(lines.size()));
    lines.clear();
}

void dotGrid(QPainter& painter, const QRectF& b, double s, double r, const QColor& color)
{
    // The painter keeps this pen and brush afterwards, so lines drawn later would be invisible
    // unless the pen is set again.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (double y = b.top(); y <= b.bottom(); y += s)
        for (double x = b.left(); x <= b.right(); x += s)
            painter.drawEllipse(QPointF(x, y), r, r);
}

void drawPattern(QPainter& painter, const QRectF& b, AreaFillPattern pattern, const QPen& linePen)
{
    const QColor color = linePen.color();
    Lines lines;
    painter.setPen(linePen);
    painter.setBrush(Qt::NoBrush);
    // Cases that gather lines end in break and reach the flush below; those that paint by
    // themselves return.
    switch (pattern) {
    case AreaFillPattern::transparent:
    case AreaFillPattern::solid:
        return;
    case AreaFillPattern::diagonal:
        diagonalHatch(lines, b, 12, false);
        break;
    case AreaFillPattern::diagonalReverse:
        diagonalHatch(lines, b, 12, true);
        break;
    case AreaFillPattern::diagonalDense:
        diagonalHatch(lines, b, 6, false);
        break;
    case AreaFillPattern::diagonalWide:
        diagonalHatch(lines, b, 20, false);
        break;
    case AreaFillPattern::horizontal:
        horizontalHatch(lines, b, 12);
        break;
    case AreaFillPattern::horizontalDense:
        horizontalHatch(lines, b, 6);
        break;
    case AreaFillPattern::horizontalWide:
        horizontalHatch(lines, b, 20);
        break;
    case AreaFillPattern::vertical:
        verticalHatch(lines, b, 12);
        break;
    case AreaFillPattern::verticalDense:
        verticalHatch(lines, b, 6);
        break;
    case AreaFillPattern::verticalWide:
        verticalHatch(lines, b, 20);
        break;
    case AreaFillPattern::cross:
        diagonalHatch(lines, b, 12, false);
        diagonalHatch(lines, b, 12, true);
        break;
    case AreaFillPattern::gridDense:
        horizontalHatch(lines, b, 7);
        verticalHatch(lines, b, 7);
        break;
    case AreaFillPattern::gridWide:
        horizontalHatch(lines, b, 18);
        verticalHatch(lines, b, 18);
        break;
    case AreaFillPattern::dots:
        dotGrid(painter, b, 12, 1.5, color);
        return;
    case AreaFillPattern::dotsDense:
        dotGrid(painter, b, 7, 1.3, color);
        return;
    case AreaFillPattern::dotsWide:
        dotGrid(painter, b, 20, 1.8, color);
        return;
    case AreaFillPattern::checker: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (double y = b.top(); y < b.bottom(); y += 12) {
            const int row = static_cast<int>(std::floor((y - b.top()) / 12));
            for (double x = b.left(); x < b.right(); x += 12) {
                const int column = static_cast<int>(std::floor((x - b.left()) / 12));
                // Rows and columns are counted from the box's corner, and a 6 by 6 square goes
                // into cells with an even sum: cells (0,0) and (1,1) get one, (1,0) and (0,1) stay
                // empty.
                if ((column + row) % 2 == 0)
                    painter.drawRect(QRectF(x, y, 6, 6));
            }
        }
        return;
    }
    case AreaFillPattern::brick: {
        horizontalHatch(lines, b, 10);
        int k = 0;
        // Courses are 10 high with joints 20 apart, and odd courses start 10 further right: joints
        // at 0, 20, 40 in course 0 and at 10, 30, 50 in course 1.
        for (double y = b.top(); y < b.bottom(); y += 10, ++k)
            for (double x = b.left() + (k % 2 == 1 ? 10 : 0); x < b.right(); x += 20)
                lines.append(QLineF(x, y, x, y + 10));
        break;
    }
    case AreaFillPattern::diamond:
        diagonalHatch(lines, b, 13, false);
        diagonalHatch(lines, b, 13, true);
        break;
    case AreaFillPattern::diamondDense:
        diagonalHatch(lines, b, 7, false);
        diagonalHatch(lines, b, 7, true);
        break;
    case AreaFillPattern::zigzag:
        for (double y = b.top(); y < b.bottom(); y += 10) {
            QPolygonF poly;
            poly << QPointF(b.left(), y);
            // Each round adds a peak 4 above the row and a point back on it, 12 further on. The
            // last point may pass the right edge, where the clip cuts it.
            for (double x = b.left(); x < b.right();) {
                poly << QPointF(x + 6, y - 4);
                x += 12;
                poly << QPointF(x, y);
            }
            painter.drawPolyline(poly);
        }
        return;
    case AreaFillPattern::waves:
        for (double y = b.top(); y < b.bottom(); y += 10) {
            QPainterPath wave(QPointF(b.left(), y));
            for (double x = b.left(); x < b.right(); x += 16) {
                // A quadratic curve reaches half the height of its control point, so the offsets
                // of 4 give a crest and a trough of 2 in each 16 units.
                wave.quadTo(QPointF(x + 4, y - 4), QPointF(x + 8, y));
                wave.quadTo(QPointF(x + 12, y + 4), QPointF(x + 16, y));
            }
            painter.drawPath(wave);
        }
        return;
    case AreaFillPattern::triangles:
        for (double y = b.top(); y < b.bottom(); y += 14)
            for (double x = b.left(); x < b.right(); x += 14) {
                // Neighbouring triangles touch at the base, 14 wide, and rows are 2 apart. Only
                // outlines appear, as no brush is set.
                const QPointF t[3] = {{x + 7, y}, {x, y + 12}, {x + 14, y + 12}};
                painter.drawPolygon(t, 3);
            }
        return;
    case AreaFillPattern::hexagons: {
        QPointF corner[6];
        // The corner offsets are the same for each hexagon, so sine and cosine are worked out
        // once. With radius 6 a hexagon is 12 wide and about 10.4 high, which fits the grid of 18
        // by 12 without touching.
        for (int i = 0; i < 6; ++i)
            corner[i] = QPointF(6 * std::cos(i * M_PI / 3), 6 * std::sin(i * M_PI / 3));
        for (double y = b.top(); y < b.bottom(); y += 12)
            for (double x = b.left(); x < b.right(); x += 18) {
                QPointF hex[6];
                for (int i = 0; i < 6; ++i)
                    hex[i] = QPointF(x, y) + corner[i];
                painter.drawPolygon(hex, 6);
            }
        return;
    }
    case AreaFillPattern::plus:
        for (double y = b.top(); y < b.bottom(); y += 12)
            for (double x = b.left(); x < b.right(); x += 12) {
                lines.append(QLineF(x - 3, y, x + 3, y));
                lines.append(QLineF(x, y - 3, x, y + 3));
            }
        break;
    case AreaFillPattern::crosses:
        for (double y = b.top(); y < b.bottom(); y += 12)
            for (double x = b.left(); x < b.right(); x += 12) {
                lines.append(QLineF(x - 3, y - 3, x + 3, y + 3));
                lines.append(QLineF(x + 3, y - 3, x - 3, y + 3));
            }
        break;
    case AreaFillPattern::dashedGrid: {
        QPen thin = linePen;
        thin.setWidthF(1.0);
        painter.setPen(thin);
        for (double y = b.top(); y < b.bottom(); y += 12)
            for (double x = b.left(); x < b.right(); x += 12) {
                // A dash of 6 in a step of 12 leaves a gap of equal length; min() stops the dash
                // at the box's edge.
                lines.append(QLineF(x, y, std::min(x + 6, b.right()), y));
                lines.append(QLineF(x, y, x, std::min(y + 6, b.bottom())));
            }
        break;
    }
    case AreaFillPattern::construction:
        diagonalHatch(lines, b, 16, false);
        // The lines must go out before dotGrid() removes the pen. The dots then sit on the hatch
        // lines, since both start from the same corner with a step of 16.
        flush(painter, lines);
        dotGrid(painter, b, 16, 1.4, color);
        return;
    }
    flush(painter, lines);
}

// Horizontal and vertical period of each pattern's grid: moving the box's corner by whole periods
// leaves every primitive where it was (the checker and brick alternate, so theirs span two cells).
QSizeF period(AreaFillPattern pattern)
{
    switch (pattern) {
    case AreaFillPattern::diagonalDense:
    case AreaFillPattern::horizontalDense:
    case AreaFillPattern::verticalDense:
        return {6, 6};
    case AreaFillPattern::diagonalWide:
    case AreaFillPattern::horizontalWide:
    case AreaFillPattern::verticalWide:
    case AreaFillPattern::dotsWide:
    case AreaFillPattern::brick:
        return {20, 20};
    case AreaFillPattern::gridDense:
    case AreaFillPattern::dotsDense:
    case AreaFillPattern::diamondDense:
        return {7, 7};
    case AreaFillPattern::gridWide:
        return {18, 18};
    case AreaFillPattern::checker:
        return {24, 24};
    case AreaFillPattern::diamond:
        return {13, 13};
    case AreaFillPattern::zigzag:
        return {12, 10};
    case AreaFillPattern::waves:
        return {16, 10};
    case AreaFillPattern::triangles:
        return {14, 14};
    case AreaFillPattern::hexagons:
        return {18, 12};
    case AreaFillPattern::construction:
        return {16, 16};
    // Covers the patterns built on a step of 12. A new pattern with another step needs its own
    // case here.
    default:
        return {12, 12};
    }
}

// The part of b in which the pattern has to be drawn: b cut down by whole periods to what the
// painter can show (plus a margin for primitives reaching over a grid cell). A pattern over a large
// shape seen at a high zoom would otherwise cost millions of primitives for a few visible ones.
QRectF drawnPart(const QPainter& painter, const QRectF& b, AreaFillPattern pattern)
{
    const QPaintDevice* device = painter.device();
    if (!device)
        return b;
    // A transform without an inverse, such as a scale of zero, gives no visible area to work out,
    // so the whole box is kept.
    bool invertible = false;
    const QTransform toLogical = painter.combinedTransform().inverted(&invertible);
    if (!invertible)
        return b;
    // Under a rotation mapRect() returns the box around the turned rectangle, which is larger than
    // the view but does not lose any of it.
    QRectF visible = toLogical.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping())
        visible = visible.intersected(painter.clipBoundingRect());
    constexpr double margin = 48;
    visible.adjust(-margin, -margin, margin, margin);
    if (!visible.intersects(b))
        return {};
    const QSizeF p = period(pattern);
    // Rounds down, so the cut stays outside the visible area: with 500 units to spare and a step
    // of 12 it takes off 41 * 12 = 492. An edge that is already visible has no excess and stays
    // put.
    auto whole = [](double excess, double step) { return excess > 0 ? std::floor(excess / step) * step : 0.0; };
    return QRectF(QPointF(b.left() + whole(visible.left() - b.left(), p.width()),
                          b.top() + whole(visible.top() - b.top(), p.height())),
                  QPointF(b.right() - whole(b.right() - visible.right(), p.width()),
                          b.bottom() - whole(b.bottom() - visible.bottom(), p.height())));
}

} // namespace

void drawFillPattern(QPainter& painter, const QPainterPath& path, const QColor& color, AreaFillPattern pattern,
                     double opacity)
{
    // Written as a negation so that NaN is turned away together with zero and negative values.
    if (pattern == AreaFillPattern::transparent || !(opacity > 0))
        return;
    const double o = std::min(opacity, 1.0);
    if (pattern == AreaFillPattern::solid) {
        painter.fillPath(path, withAlpha(color, o));
        return;
    }
    const QRectF b = path.boundingRect();
    if (b.isEmpty())
        return;
    // Clip, pen, brush and render hint are changed from here on; restore() gives the caller its
    // painter back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The tint covers exactly the path: filling the path is much cheaper than a box under its clip.
    painter.fillPath(path, withAlpha(color, 0.18 * o));
    // Intersecting keeps a clip set by the caller. It has to come before drawnPart(), which reads
    // the clip to narrow the area.
    painter.setClipPath(path, Qt::IntersectClip);
    const QRectF drawn = drawnPart(painter, b, pattern);
    // The lines are much stronger than the tint: opacity 0.3 gives them 0.72 against 0.054, and
    // from about 0.42 on they are fully opaque.
    QPen linePen(withAlpha(color, std::min(2.4 * o, 1.0)), 1.15, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // Empty when the path lies outside the visible area, margin included.
    if (!drawn.isEmpty())
        drawPattern(painter, drawn, pattern, linePen);
    painter.restore();
}
