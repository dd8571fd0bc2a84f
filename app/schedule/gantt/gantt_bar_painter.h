#pragma once

#include "core/schedule/schedule_display.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>

class QPainter;
class ZarnShapedText;

// What lies under a point of the chart body.
struct GanttHit {
    int row = -1;
    bool milestone = false;
};

// The bars and milestone diamonds of the shown tasks: body, progress, the late border and, in week
// and month scale, the title after the bar. Painted, not widgets: taps and tooltips ask hitTest.
class GanttBarPainter {
public:
    std::shared_ptr<const QList<ScheduleTask>> tasks;
    QDate start;
    double dayWidth = 0.0;
    GanttScale scale = GanttScale::day;
    QDate statusDate;
    bool colorByTrade = false;
    GanttTradePalette palette;
    QColor labelColor;
    QFont labelFont;
    // The titles shaped in the label font, kept by the chart from one snapshot to the next; made
    // here when the chart gives none.
    std::shared_ptr<ZarnShapedText> labelTexts;

    // Paints the rows that meet `clip` (body coordinates).
    void paint(QPainter& painter, const QRectF& clip) const;
    // Another task list, or the first day, day width, scale, status date, colouring or label look differ.
    bool shouldRepaint(const GanttBarPainter& previous) const;
    // The bar or diamond under the point, if any.
    std::optional<GanttHit> hitTest(const QPointF& point) const;
    // The tooltip of the bar or diamond under the point; empty when there is none.
    QString tooltipAt(const QPointF& point) const;

    static constexpr double labelGap = 6.0;
};
