/*
 * Paints both bands of the timeline header in body coordinates and decides whether a replacement
 * painter would look different. For each band a binary search finds the first cell that reaches
 * the clip, and the walk stops at the first cell that starts beyond it, so both lists must run
 * from left to right. The top band and the week or month cells share one way of drawing, while day
 * cells have their own with two lines of text. The horizontal edges come last, because the cell
 * fills would cover them.
 */
#include "schedule/gantt/gantt_header_painter.h"

#include <QPainter>
#include <algorithm>

namespace {

// The first cell whose right edge reaches `x`.
QList<GanttHeaderCell>::const_iterator firstFrom(const QList<GanttHeaderCell>& cells, double x)
{
    // With cells 100 wide at 0, 100 and 200 and x = 150, the first ends at 100 and is passed over,
    // the second ends at 200 and is returned. A cell ending exactly at x still counts.
    return std::lower_bound(cells.cbegin(), cells.cend(), x,
                            [](const GanttHeaderCell& cell, double left) { return cell.x + cell.width < left; });
}

} // namespace

void GanttHeaderPainter::paint(QPainter& painter, const QRectF& clip) const
{
    const double band = ScheduleDisplay::headerTopBand;
    const double height = ScheduleDisplay::headerHeight;
    const auto fillOf = [this](GanttHeaderCell::Fill fill) {
        switch (fill) {
        case GanttHeaderCell::Fill::page:
            return pageColor;
        case GanttHeaderCell::Fill::status:
            return ScheduleDisplay::statusTint;
        case GanttHeaderCell::Fill::soft:
            break;
        }
        return softColor;
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const auto groupCell = [&](const GanttHeaderCell& cell, double y, double h, const QFont& font) {
        const QRectF box(cell.x, y, cell.width, h);
        painter.fillRect(box, fillOf(cell.fill));
        painter.setPen(QPen(borderColor, 1.0));
        // Each cell draws its left edge alone, so neighbours share one line. The half pixel
        // centres the 1 px pen on a pixel column.
        painter.drawLine(QPointF(box.left() + 0.5, box.top()), QPointF(box.left() + 0.5, box.bottom()));
        if (cell.label.isEmpty())
            return;
        painter.setFont(font);
        painter.setPen(cell.strong ? textColor : mutedColor);
        painter.save();
        // Cuts a long label at its own cell. Intersecting keeps the caller's clip in force, and
        // the inner save and restore lift the cut again before the next cell.
        painter.setClipRect(box, Qt::IntersectClip);
        const QRectF text = cell.centred ? box : box.adjusted(4.0, 0.0, 0.0, 0.0);
        painter.drawText(text,
                         Qt::AlignVCenter | (cell.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::TextSingleLine,
                         cell.label);
        painter.restore();
    };
    for (auto it = firstFrom(top, clip.left()); it != top.cend() && it->x <= clip.right(); ++it)
        groupCell(*it, 0.0, band, strongFont);
    for (auto it = firstFrom(bottom, clip.left()); it != bottom.cend() && it->x <= clip.right(); ++it) {
        if (scale != GanttScale::day) {
            groupCell(*it, band, height - band, mediumFont);
            continue;
        }
        const QRectF box(it->x, band, it->width, height - band);
        painter.fillRect(box, fillOf(it->fill));
        // In a lower band of 28 px, half is 14: the weekday takes y 19 to 33 and the day's label
        // 31 to 45, each moved 1 px towards the other.
        const double half = box.height() / 2.0;
        painter.setFont(dayFont);
        painter.setPen(mutedColor);
        painter.drawText(QRectF(box.left(), box.top() + 1.0, box.width(), half), Qt::AlignCenter, it->weekday);
        painter.setFont(it->statusDay ? statusDayFont : dayFont);
        painter.setPen(it->statusDay ? ScheduleDisplay::lateColor : mutedColor);
        painter.drawText(QRectF(box.left(), box.top() + half - 1.0, box.width(), half), Qt::AlignCenter, it->label);
    }
    // The header's lower edge and the line between the bands.
    painter.setPen(QPen(borderColor, 1.0));
    painter.drawLine(QPointF(clip.left(), band - 0.5), QPointF(clip.right(), band - 0.5));
    painter.drawLine(QPointF(clip.left(), height - 0.5), QPointF(clip.right(), height - 0.5));
    painter.restore();
}

bool GanttHeaderPainter::shouldRepaint(const GanttHeaderPainter& previous) const
{
    return top != previous.top || bottom != previous.bottom || scale != previous.scale ||
           softColor != previous.softColor || pageColor != previous.pageColor || borderColor != previous.borderColor ||
           textColor != previous.textColor || mutedColor != previous.mutedColor;
}
