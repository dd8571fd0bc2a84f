/*
 * Paints the style samples straight onto a given QPainter, in a box that starts at the origin and
 * has the given size. Each paint method saves the painter, switches antialiasing on, draws and
 * restores, so the caller gets its pen, brush and hints back unchanged. The two pattern painters
 * share one helper and differ in ground, opacity and border, while the line end painter works out
 * its geometry itself. Colours arrive as stored integers and become QColor through storedArgb at
 * paint time.
 */
#include "planviewer/controls/sample_painters.h"

#include "core/theme/zarn_color.h"
#include "planviewer/controls/fill_pattern.h"
#include "planviewer/controls/overlay_dash.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>

namespace {

QRectF area(const QSizeF& size)
{
    return QRectF(QPointF(0, 0), size);
}

// The ground fills the whole box, but the pattern is kept one unit inside it: a 54 by 24 sample
// gets a pattern path of 52 by 22 at (1, 1). It changes painter state without saving it, so
// callers wrap it in save and restore.
void patternSample(QPainter& painter, const QSizeF& size, AreaFillPattern pattern, qint64 colorValue,
                   const QColor& ground, double opacity)
{
    painter.fillRect(area(size), ground);
    QPainterPath path;
    path.addRect(area(size).adjusted(1, 1, -1, -1));
    drawFillPattern(painter, path, storedArgb(colorValue), pattern, opacity);
}

} // namespace

void PlanViewerLineStyleSamplePainter::paint(QPainter& painter, const QSizeF& size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(storedArgb(m_colorValue), 1.7);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const double y = size.height() / 2;
    OverlayDash::line(painter, QPointF(0, y), QPointF(size.width(), y), m_value);
    painter.restore();
}

void PlanViewerFillPatternSamplePainter::paint(QPainter& painter, const QSizeF& size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    patternSample(painter, size, m_value, m_colorValue, storedArgb(0xFFF8FAFC), 0.45);
    painter.setPen(QPen(storedArgb(0xFFB8C2CC), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen of width 1 straddles the rectangle's edge, so the inset of 0.5 keeps the whole stroke
    // in the box. It covers just the outer unit that the pattern leaves free.
    painter.drawRect(area(size).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

void PlanViewerFillPatternPreviewPainter::paint(QPainter& painter, const QSizeF& size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    patternSample(painter, size, m_value, m_colorValue, storedArgb(0xFFF8FAFB), 0.75);
    painter.restore();
}

void PlanViewerEndpointSymbolPreviewPainter::paint(QPainter& painter, const QSizeF& size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = storedArgb(m_colorValue);
    QPen pen(color, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // In a box 54 wide and 22 high the anchor is (18, 11) at the start and (36, 11) at the end.
    const QPointF p(m_atStart ? 18 : size.width() - 18, size.height() / 2);
    // Points from the symbol into the line.
    const QPointF d(m_atStart ? 1 : -1, 0);
    // Both helpers set pen and brush together, so a symbol doesn't depend on what was drawn before
    // it.
    auto stroked = [&] {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    };
    auto filled = [&] {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
    };
    // The line goes first and the symbol on top; it stops 8 short of the far edge, so at width 54
    // it runs from 18 to 46, or from 36 to 8.
    stroked();
    painter.drawLine(p, QPointF(m_atStart ? size.width() - 8 : 8, p.y()));

    // Half the height of most symbols. Qt's y axis points down, but the offset is added and
    // subtracted in pairs, so its sign doesn't matter.
    const QPointF up(0, 5);
    switch (m_symbol) {
    case EndpointSymbol::none:
        break;
    case EndpointSymbol::dot:
        filled();
        painter.drawEllipse(p, 2.7, 2.7);
        break;
    case EndpointSymbol::circle:
        stroked();
        painter.drawEllipse(p, 4.5, 4.5);
        break;
    case EndpointSymbol::filledCircle:
        filled();
        painter.drawEllipse(p, 4.8, 4.8);
        break;
    case EndpointSymbol::arrow: {
        stroked();
        // The tip sits on p and the legs open along d: from (18, 11) at the start they end at (28,
        // 16) and (28, 6).
        const QLineF legs[2] = {{p, p + 10 * d + up}, {p, p + 10 * d - up}};
        painter.drawLines(legs, 2);
        break;
    }
    case EndpointSymbol::filledArrow: {
        filled();
        const QPointF head[3] = {p, p + 11 * d + up, p + 11 * d - up};
        painter.drawPolygon(head, 3);
        break;
    }
    case EndpointSymbol::square:
        stroked();
        painter.drawRect(QRectF(p - QPointF(4, 4), QSizeF(8, 8)));
        break;
    case EndpointSymbol::diamond: {
        stroked();
        const QPointF rhomb[4] = {p - up, p + QPointF(5, 0), p + up, p - QPointF(5, 0)};
        painter.drawPolygon(rhomb, 4);
        break;
    }
    case EndpointSymbol::slash:
        stroked();
        // Leaning by d mirrors the stroke between the two ends.
        painter.drawLine(p - up - 2 * d, p + up + 2 * d);
        break;
    case EndpointSymbol::architecturalTick:
        stroked();
        painter.drawLine(p - QPointF(0, 6) - 6 * d, p + QPointF(0, 6) + 6 * d);
        break;
    case EndpointSymbol::bar:
        stroked();
        painter.drawLine(p - QPointF(0, 6), p + QPointF(0, 6));
        break;
    case EndpointSymbol::cross: {
        stroked();
        const QLineF strokes[2] = {{p + QPointF(-4.5, -4.5), p + QPointF(4.5, 4.5)},
                                   {p + QPointF(-4.5, 4.5), p + QPointF(4.5, -4.5)}};
        painter.drawLines(strokes, 2);
        break;
    }
    }
    painter.restore();
}

bool PlanViewerEndpointSymbolPreviewPainter::shouldRepaint(const PlanSamplePainter& previous) const
{
    // The cast gives null for another kind of painter, which counts as different. The side is
    // compared too, which the shared template doesn't know.
    const auto* other = dynamic_cast<const PlanViewerEndpointSymbolPreviewPainter*>(&previous);
    return !other || other->m_symbol != m_symbol || other->m_atStart != m_atStart ||
           other->m_colorValue != m_colorValue;
}
