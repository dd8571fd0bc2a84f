/*
 * Draws line end symbols, discs and rings around a given point. endpoint derives a direction from
 * the line and builds arrows, slash, tick and bar from it, while the remaining symbols keep a
 * fixed orientation. Each figure that is drawn leaves its own pen and brush on the painter, so
 * callers must set theirs again afterwards.
 */
#include "planviewer/controls/overlay_shapes.h"

#include <QLineF>
#include <QPainter>

namespace OverlayShapes {

void endpoint(QPainter& painter, const QPointF& tip, const QPointF& from, const QPen& pen, EndpointSymbol symbol,
              const EndpointSizes& sizes)
{
    if (symbol == EndpointSymbol::none)
        return;
    const double d = QLineF(tip, from).length();
    const bool directed = d > 0;
    if (!directed && sizes.skipAllWithoutDirection)
        return;
    // u points from the tip back along the line and n is u turned by a quarter: for a line coming
    // from the right, u is (1,0) and n is (0,1).
    const QPointF u = directed ? (from - tip) / d : QPointF();
    const QPointF n(-u.y(), u.x());
    auto stroked = [&] {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    };
    // Only the pen's colour is used, so its width does not enlarge filled symbols.
    auto filled = [&] {
        painter.setPen(Qt::NoPen);
        painter.setBrush(pen.color());
    };
    switch (symbol) {
    case EndpointSymbol::none:
        return;
    case EndpointSymbol::dot:
        filled();
        painter.drawEllipse(tip, sizes.dotRadius, sizes.dotRadius);
        return;
    case EndpointSymbol::circle:
        stroked();
        painter.drawEllipse(tip, sizes.circleRadius, sizes.circleRadius);
        return;
    case EndpointSymbol::filledCircle:
        filled();
        painter.drawEllipse(tip, sizes.circleRadius, sizes.circleRadius);
        return;
    case EndpointSymbol::arrow: {
        // Without a direction u and n are zero, and all the points would fall together on the tip.
        if (!directed)
            return;
        stroked();
        // With tip (0,0), from (100,0) and arrowSide 5, the legs end at (12,5) and (12,-5).
        const QLineF legs[2] = {{tip, tip + 12 * u + sizes.arrowSide * n}, {tip, tip + 12 * u - sizes.arrowSide * n}};
        painter.drawLines(legs, 2);
        return;
    }
    case EndpointSymbol::filledArrow: {
        if (!directed)
            return;
        filled();
        const QPointF head[3] = {tip, tip + 13 * u + 6 * n, tip + 13 * u - 6 * n};
        painter.drawPolygon(head, 3);
        return;
    }
    case EndpointSymbol::square: {
        stroked();
        const double h = sizes.squareSide / 2;
        painter.drawRect(QRectF(tip - QPointF(h, h), QSizeF(sizes.squareSide, sizes.squareSide)));
        return;
    }
    case EndpointSymbol::diamond: {
        stroked();
        const QPointF rhomb[4] = {tip + QPointF(0, -6), tip + QPointF(6, 0), tip + QPointF(0, 6), tip + QPointF(-6, 0)};
        painter.drawPolygon(rhomb, 4);
        return;
    }
    case EndpointSymbol::slash:
        if (directed) {
            stroked();
            // For u = (1,0) this runs from (3,-6) to (-3,6) around the tip, steeper than the tick
            // below, which crosses the line at 45 degrees.
            painter.drawLine(tip - 6 * n + 3 * u, tip + 6 * n - 3 * u);
        }
        return;
    case EndpointSymbol::architecturalTick:
        if (directed) {
            stroked();
            painter.drawLine(tip - 7 * n - 7 * u, tip + 7 * n + 7 * u);
        }
        return;
    case EndpointSymbol::bar:
        if (directed) {
            stroked();
            painter.drawLine(tip - 7 * n, tip + 7 * n);
        }
        return;
    case EndpointSymbol::cross: {
        stroked();
        const QLineF strokes[2] = {{tip + QPointF(-5, -5), tip + QPointF(5, 5)},
                                   {tip + QPointF(-5, 5), tip + QPointF(5, -5)}};
        painter.drawLines(strokes, 2);
        return;
    }
    }
}

void fillCircle(QPainter& painter, const QPointF& c, double r, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(c, r, r);
}

// The stroke is centred on the radius: r 8 with width 2 covers 7 to 9.
void ring(QPainter& painter, const QPointF& c, double r, const QColor& color, double width)
{
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(c, r, r);
}

} // namespace OverlayShapes
