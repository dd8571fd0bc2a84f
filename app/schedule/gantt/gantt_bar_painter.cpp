/*
 * Draws the bars, milestones and labels of a Gantt chart and tells which task lies under a point.
 * Both paint() and hitTest() take the row from the y position divided by the row height and get
 * their rectangles from ScheduleDisplay, so drawing and pointing agree. tooltipAt() builds on
 * hitTest(), and shouldRepaint() compares two painters.
 */
#include "schedule/gantt/gantt_bar_painter.h"

#include "core/ui/zarn_shaped_text.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

void GanttBarPainter::paint(QPainter& painter, const QRectF& clip) const
{
    if (!tasks || tasks->isEmpty())
        return;
    const int rows = static_cast<int>(tasks->size());
    // Just the rows touching the clip are visited. With rows 40 high, a clip from 100 to 250 gives
    // rows 2 to 6. A clip beyond the tasks makes first greater than last, and the loop does not
    // run.
    const int first = std::max(0, static_cast<int>(std::floor(clip.top() / ScheduleDisplay::rowHeight)));
    const int last = std::min(rows - 1, static_cast<int>(std::floor(clip.bottom() / ScheduleDisplay::rowHeight)));
    const bool labels = scale != GanttScale::day;
    // A given labelTexts is used again; otherwise a helper is made for this call. At day scale
    // there are no labels and the pointer may stay null, so it is used just where labels is true.
    const std::shared_ptr<ZarnShapedText> texts =
        labels && !labelTexts ? std::make_shared<ZarnShapedText>(labelFont) : labelTexts;
    if (labels)
        texts->setFont(labelFont);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(labelFont);
    for (int row = first; row <= last; ++row) {
        const ScheduleTask& task = tasks->at(row);
        if (task.isMilestone) {
            const QRectF square = ScheduleDisplay::milestoneRect(task, row, start, dayWidth);
            // Turning a square makes its corners reach further out: with a half side of 7 they
            // reach about 9.9, which the 3 added here cover.
            if (!square.adjusted(-3, -3, 3, 3).intersects(clip))
                continue;
            // The shift and turn must end with this milestone, or the following rows would be
            // drawn turned as well.
            painter.save();
            painter.translate(square.center());
            // rotate() takes degrees: 0.785 radians are about 45.
            painter.rotate(0.785 * 180.0 / M_PI);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ScheduleDisplay::milestoneColor);
            painter.drawRoundedRect(QRectF(-7.0, -7.0, 14.0, 14.0), 2.0, 2.0);
            painter.restore();
            continue;
        }
        const QRectF bar = ScheduleDisplay::barRect(task, row, start, dayWidth);
        // A bar that ends left of the clip is still followed up when labels are on, because its
        // label stands to its right and may reach into view.
        if (bar.left() > clip.right() || (!labels && bar.right() < clip.left()))
            continue;
        if (bar.right() >= clip.left()) {
            const QColor color = ScheduleDisplay::barColor(task, colorByTrade, statusDate, palette);
            QColor body = color;
            body.setAlphaF(0.28f);
            const bool late = ScheduleDisplay::isLate(task, statusDate);
            const double border = late ? 1.6 : 1.0;
            painter.setPen(QPen(late ? ScheduleDisplay::lateColor : color, border));
            painter.setBrush(body);
            // The pen is centred on the outline, so half its width is taken off each side: 0.8 for
            // a late bar. The border then stays within the bar's rectangle.
            const double inset = border / 2.0;
            painter.drawRoundedRect(bar.adjusted(inset, inset, -inset, -inset), 4.0, 4.0);
            // Progress is held between 0 and 100 percent: 35 on a bar 200 wide fills 70, and 150
            // fills no more than the whole bar.
            const double share = std::clamp(task.progress / 100.0, 0.0, 1.0);
            if (share > 0.0) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * share, bar.height()), 3.0, 3.0);
            }
        }
        if (labels) {
            const double x = bar.right() + labelGap;
            if (x > clip.right())
                continue;
            // The text is measured after the cheaper test of its start, so titles beginning right
            // of the clip are not measured.
            const double textWidth = texts->width(task.title);
            if (x + textWidth < clip.left())
                continue;
            painter.setPen(labelColor);
            texts->draw(painter, QRectF(x, bar.top(), textWidth + 2.0, bar.height()), task.title, Qt::AlignLeft, false);
        }
    }
    painter.restore();
}

// Takes the point in the same coordinates as paint(). A negative y is turned away before the row
// is worked out, as it would give a negative index. Labels do not count as a hit.
std::optional<GanttHit> GanttBarPainter::hitTest(const QPointF& point) const
{
    if (!tasks || point.y() < 0)
        return std::nullopt;
    const int row = static_cast<int>(std::floor(point.y() / ScheduleDisplay::rowHeight));
    if (row >= tasks->size())
        return std::nullopt;
    const ScheduleTask& task = tasks->at(row);
    if (task.isMilestone) {
        // The turned square: inside when the distances to its centre add up to at most its half diagonal.
        const QPointF centre = ScheduleDisplay::milestoneRect(task, row, start, dayWidth).center();
        // The limit is about 9.9: a point 6 across and 3 down adds up to 9 and is inside, while 7
        // and 4 make 11 and are outside.
        if (std::abs(point.x() - centre.x()) + std::abs(point.y() - centre.y()) <= 7.0 * M_SQRT2)
            return GanttHit{row, true};
        return std::nullopt;
    }
    if (ScheduleDisplay::barRect(task, row, start, dayWidth).contains(point))
        return GanttHit{row, false};
    return std::nullopt;
}

QString GanttBarPainter::tooltipAt(const QPointF& point) const
{
    const std::optional<GanttHit> hit = hitTest(point);
    if (!hit)
        return {};
    // A hit means that tasks is set and the row exists, so neither is tested again.
    const ScheduleTask& task = tasks->at(hit->row);
    return hit->milestone ? ScheduleDisplay::milestoneTooltip(task) : ScheduleDisplay::barTooltip(task);
}

// One difference is enough. The clip is not compared, since it comes with each paint() call.
bool GanttBarPainter::shouldRepaint(const GanttBarPainter& previous) const
{
    return tasks != previous.tasks || start != previous.start || dayWidth != previous.dayWidth ||
           scale != previous.scale || statusDate != previous.statusDate || colorByTrade != previous.colorByTrade ||
           labelColor != previous.labelColor || labelFont != previous.labelFont;
}
