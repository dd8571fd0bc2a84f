#pragma once

#include "core/schedule/schedule_display.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QRectF>
#include <memory>
#include <vector>

class QPainter;
class QPainterPath;
class QPen;

// The status-date line and the dependency arrows above the bars; it takes no pointer input. An
// immutable value built anew on every rebuild; the arrows are laid out once, with an index by the
// rows they span, so a paint visits only the arrows that can meet its clip.
class GanttOverlayPainter {
public:
    GanttOverlayPainter() = default;
    // `tasks`: the shown tasks in row order; `dependencies`: all of the project.
    GanttOverlayPainter(std::shared_ptr<const QList<ScheduleTask>> tasks,
                        std::shared_ptr<const QList<ScheduleDependency>> dependencies, const QDate& start,
                        double dayWidth, int dayCount, const QDate& statusDate, const QColor& arrowColor);

    std::shared_ptr<const QList<ScheduleTask>> tasks;
    std::shared_ptr<const QList<ScheduleDependency>> dependencies;
    QDate start;
    double dayWidth = 0.0;
    double rowHeight = ScheduleDisplay::rowHeight;
    QDate statusDate;
    QColor arrowColor;

    // x of a day's left edge.
    double x(const QDate& day) const { return ScheduleDisplay::dayX(start, day, dayWidth); }
    void paint(QPainter& painter, const QRectF& clip) const;
    // Another task or dependency list, or the first day, status date, arrow colour or day width differ.
    bool shouldRepaint(const GanttOverlayPainter& previous) const;

    const std::vector<GanttArrow>& arrows() const;
    // The arrows whose rows meet rows first … last, each once, in dependency order.
    std::vector<int> arrowsInRows(int first, int last) const;
    std::optional<double> statusLineX() const;

    // painter.strokePath(path, pen) within `clip`, pixel for pixel. Where the painter maps by whole
    // device pixels onto a raster image, the path is stroked opaque into a layer of the clip and
    // the layer laid over at once: stroked straight, a path of many long lines makes the raster
    // engine hand each batch of its spans to the engine's thread pool and wait for it.
    static void strokeInLayer(QPainter& painter, const QPainterPath& path, const QPen& pen, const QRectF& clip);

private:
    struct Layout;
    int m_dayCount = 0;
    std::shared_ptr<const Layout> m_layout;
};
