#pragma once

#include "core/schedule/schedule_display.h"

#include <QColor>
#include <QDate>
#include <QRectF>

class QPainter;

// The chart body's background: weekend columns in day scale, day, week or month lines and the row
// lines. An immutable value built anew on every rebuild.
class GanttGridPainter {
public:
    QDate start;
    int dayCount = 0;
    double dayWidth = 0.0;
    double rowHeight = ScheduleDisplay::rowHeight;
    int rowCount = 0;
    GanttScale scale = GanttScale::day;
    QColor lineColor;
    QColor weekendColor;

    // Paints only the columns and rows that meet `clip` (body coordinates).
    void paint(QPainter& painter, const QRectF& clip) const;
    // One row of the grid over x … x + width, drawn at the origin: the day columns and the row's
    // lower line. Every row looks the same, so the body is this tile repeated (see paint).
    void paintRowTile(QPainter& painter, double x, double width) const;
    // The first day, day count, day width, row count, scale or line colour differ.
    bool shouldRepaint(const GanttGridPainter& previous) const;

    double width() const { return dayCount * dayWidth; }
    double height() const { return rowCount * rowHeight; }
};
