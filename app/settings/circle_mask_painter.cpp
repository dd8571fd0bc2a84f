/*
 * Dims a square except for the circle inset in it, outlines that circle and restores the painter's
 * state afterwards.
 */
#include "settings/circle_mask_painter.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

void CircleMaskPainter::paint(QPainter& p, const QRectF& square)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = square.adjusted(inset, inset, -inset, -inset);
    QPainterPath shade;
    // Points inside both shapes count as outside, which leaves the circle clear.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(square);
    shade.addEllipse(circle);
    QColor black(Qt::black);
    black.setAlphaF(shadeOpacity);
    p.fillPath(shade, black);
    QColor white(Qt::white);
    white.setAlphaF(outlineOpacity);
    p.setPen(QPen(white, outlineWidth));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
    p.restore();
}
