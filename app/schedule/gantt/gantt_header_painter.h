#pragma once

#include "core/schedule/schedule_display.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>

class QPainter;

// The timeline header, 46 px high: the month or year band on top (18 px) and below it the months,
// calendar weeks or days, each band as cells of grouped days. Paints the cells that meet its clip.
class GanttHeaderPainter {
public:
    QList<GanttHeaderCell> top;
    QList<GanttHeaderCell> bottom;
    GanttScale scale = GanttScale::day;
    QColor softColor;
    QColor pageColor;
    QColor borderColor;
    QColor textColor;
    QColor mutedColor;
    // 8.5 px: extra bold (top band), medium (week and month cells), regular and heaviest (days).
    QFont strongFont;
    QFont mediumFont;
    QFont dayFont;
    QFont statusDayFont;

    void paint(QPainter& painter, const QRectF& clip) const;
    bool shouldRepaint(const GanttHeaderPainter& previous) const;
};
