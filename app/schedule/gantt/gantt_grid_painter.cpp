/*
 * Draws the background of the chart body within a clip: first the vertical lines, day by day from
 * the left, then the row lines across them. The scale decides which days get a line and which of
 * these is strong. paintRowTile gets a single row from the same paint routine by shifting the
 * painter, so both always draw alike.
 */
#include "schedule/gantt/gantt_grid_painter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

void GanttGridPainter::paint(QPainter& painter, const QRectF& clip) const
{
    // Also keeps the divisions by dayWidth below from dividing by zero.
    if (dayCount <= 0 || dayWidth <= 0.0)
        return;
    const QRectF body = QRectF(0.0, 0.0, width(), height()).intersected(clip);
    if (body.isEmpty())
        return;
    QColor light = lineColor;
    // Scales the line colour's own alpha, so a translucent colour gives a light line that is
    // fainter still.
    light.setAlphaF(0.45f * lineColor.alphaF());
    const QPen lightPen(light, 1.0);
    const QPen strongPen(lineColor, 1.0);
    const double top = body.top();
    const double bottom = body.bottom();

    // One more day on the left: its line at x may still reach into the clip.
    const int firstDay = std::max(0, static_cast<int>(std::floor(body.left() / dayWidth)) - 1);
    // With 20 px days and a clip from x = 100 to 250 the loop runs from day 4 to day 13, unless
    // the chart ends earlier.
    const int lastDay = std::min(dayCount - 1, static_cast<int>(std::ceil(body.right() / dayWidth)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QDate firstShown = start.addDays(firstDay);
    QDate day = firstShown;
    for (int i = firstDay; i <= lastDay; ++i, day = day.addDays(1)) {
        const double x = i * dayWidth;
        switch (scale) {
        case GanttScale::day:
            // Qt counts Monday as 1, so 6 and 7 are the weekend. The fill comes before the day's
            // line, which would otherwise be covered.
            if (day.dayOfWeek() >= 6)
                painter.fillRect(QRectF(x, top, dayWidth, bottom - top), weekendColor);
            painter.setPen(day.day() == 1 ? strongPen : lightPen);
            painter.drawLine(QPointF(x, top), QPointF(x, bottom));
            break;
        case GanttScale::week:
            if (day.dayOfWeek() == 1) {
                // A Monday dated 1 to 7 is the first of its month: the 6th is strong, the 13th
                // light.
                painter.setPen(day.day() <= 7 ? strongPen : lightPen);
                painter.drawLine(QPointF(x, top), QPointF(x, bottom));
            }
            break;
        case GanttScale::month:
            if (day.day() == 1) {
                painter.setPen(day.month() == 1 ? strongPen : lightPen);
                painter.drawLine(QPointF(x, top), QPointF(x, bottom));
            }
            break;
        }
    }
    painter.setPen(strongPen);
    const int firstRow = std::max(1, static_cast<int>(std::floor(body.top() / rowHeight)));
    const int lastRow = std::min(rowCount, static_cast<int>(std::ceil(body.bottom() / rowHeight)) + 1);
    for (int k = firstRow; k <= lastRow; ++k) {
        // Line k closes row k - 1: with 40 px rows, k = 1 lies at 39.5, inside the first row's
        // last pixel.
        const double y = k * rowHeight - 0.5;
        // The row bounds are rough. For a clip starting at 80 and 40 px rows, k = 2 gives 79.5,
        // which belongs to the row above.
        if (y < clip.top() || y > clip.bottom())
            continue;
        painter.drawLine(QPointF(body.left(), y), QPointF(body.right(), y));
    }
    painter.restore();
}

void GanttGridPainter::paintRowTile(QPainter& painter, double x, double width) const
{
    painter.save();
    // With ten 40 px rows, the last one, 360 to 400, moves to 0 to 40 and its line to 39.5.
    // Without rows, paint finds an empty body and draws nothing.
    painter.translate(-x, -rowHeight * (rowCount - 1));
    paint(painter, QRectF(x, rowHeight * (rowCount - 1), width, rowHeight));
    painter.restore();
}

bool GanttGridPainter::shouldRepaint(const GanttGridPainter& previous) const
{
    return start != previous.start || dayCount != previous.dayCount || dayWidth != previous.dayWidth ||
           rowCount != previous.rowCount || scale != previous.scale || lineColor != previous.lineColor;
}
