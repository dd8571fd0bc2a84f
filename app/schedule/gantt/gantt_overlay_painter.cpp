#include "schedule/gantt/gantt_overlay_painter.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// Rows per bucket of the arrow index.
constexpr int bucketRows = 16;

} // namespace

struct GanttOverlayPainter::Layout {
    std::vector<GanttArrow> arrows;
    std::vector<QRectF> bounds;
    std::vector<std::vector<int>> buckets;
};

GanttOverlayPainter::GanttOverlayPainter(std::shared_ptr<const QList<ScheduleTask>> tasks_,
                                         std::shared_ptr<const QList<ScheduleDependency>> dependencies_,
                                         const QDate& start_, double dayWidth_, int dayCount, const QDate& statusDate_,
                                         const QColor& arrowColor_)
    : tasks(std::move(tasks_)), dependencies(std::move(dependencies_)), start(start_), dayWidth(dayWidth_),
      statusDate(statusDate_), arrowColor(arrowColor_), m_dayCount(dayCount)
{
    auto layout = std::make_shared<Layout>();
    if (tasks && dependencies)
        layout->arrows = ScheduleDisplay::arrows(*tasks, *dependencies, start, dayWidth);
    const int rows = tasks ? static_cast<int>(tasks->size()) : 0;
    layout->buckets.resize(static_cast<size_t>(rows / bucketRows + 1));
    layout->bounds.reserve(layout->arrows.size());
    for (size_t i = 0; i < layout->arrows.size(); ++i) {
        const GanttArrow& a = layout->arrows[i];
        layout->bounds.push_back(a.bounds().adjusted(-1.0, -1.0, 1.0, 1.0));
        const int low = std::min(a.fromRow, a.toRow) / bucketRows;
        const int high = std::max(a.fromRow, a.toRow) / bucketRows;
        for (int b = low; b <= high; ++b)
            layout->buckets[static_cast<size_t>(b)].push_back(static_cast<int>(i));
    }
    m_layout = std::move(layout);
}

const std::vector<GanttArrow>& GanttOverlayPainter::arrows() const
{
    static const std::vector<GanttArrow> none;
    return m_layout ? m_layout->arrows : none;
}

std::vector<int> GanttOverlayPainter::arrowsInRows(int first, int last) const
{
    std::vector<int> found;
    if (!m_layout || m_layout->buckets.empty())
        return found;
    const int maxBucket = static_cast<int>(m_layout->buckets.size()) - 1;
    const int low = std::clamp(first / bucketRows, 0, maxBucket);
    const int high = std::clamp(last / bucketRows, 0, maxBucket);
    for (int b = low; b <= high; ++b) {
        for (int i : m_layout->buckets[static_cast<size_t>(b)]) {
            const GanttArrow& a = m_layout->arrows[static_cast<size_t>(i)];
            if (std::max(a.fromRow, a.toRow) >= first && std::min(a.fromRow, a.toRow) <= last)
                found.push_back(i);
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::optional<double> GanttOverlayPainter::statusLineX() const
{
    const double value = x(statusDate) + dayWidth / 2.0;
    if (value < 0.0 || value > m_dayCount * dayWidth)
        return std::nullopt;
    return value;
}

void GanttOverlayPainter::paint(QPainter& painter, const QRectF& clip) const
{
    const int rows = tasks ? static_cast<int>(tasks->size()) : 0;
    const double height = rows * rowHeight;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (const std::optional<double> line = statusLineX();
        line && *line >= clip.left() - 1 && *line <= clip.right() + 1) {
        painter.setPen(QPen(ScheduleDisplay::lateColor, 1.2));
        painter.drawLine(QPointF(*line, std::max(0.0, clip.top())), QPointF(*line, std::min(height, clip.bottom())));
    }
    if (m_layout && rows > 0) {
        QColor stroke = arrowColor;
        stroke.setAlphaF(0.8f * arrowColor.alphaF());
        const QPen pen(stroke, 1.1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        const int first = std::max(0, static_cast<int>(std::floor(clip.top() / rowHeight)));
        const int last = std::min(rows - 1, static_cast<int>(std::floor(clip.bottom() / rowHeight)));
        QPainterPath heads;
        QPainterPath lines;
        const QRectF reach = clip.adjusted(-4.0, -4.0, 4.0, 4.0);
        for (int i : arrowsInRows(first, last)) {
            if (!m_layout->bounds[static_cast<size_t>(i)].intersects(clip))
                continue;
            const GanttArrow& a = m_layout->arrows[static_cast<size_t>(i)];
            // The segments run along the axes, so pulling every point into the clip (with a margin
            // wider than the pen) keeps the visible part as it is and puts the rest on the margin's
            // edge, outside the clip: a long arrow is stroked only where it can be seen.
            const auto inside = [&reach](const QPointF& point) {
                return QPointF(std::clamp(point.x(), reach.left(), reach.right()),
                               std::clamp(point.y(), reach.top(), reach.bottom()));
            };
            lines.moveTo(inside(a.points.first()));
            for (qsizetype k = 1; k < a.points.size(); ++k)
                lines.lineTo(inside(a.points.at(k)));
            heads.addPolygon(a.head);
            heads.closeSubpath();
        }
        // All arrows in one stroke: the rasteriser runs once per paint, not once per arrow. The
        // lines run along the pixel grid, so they need no smoothing; the heads keep it.
        painter.setRenderHint(QPainter::Antialiasing, false);
        strokeInLayer(painter, lines, pen, clip);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(arrowColor);
        painter.drawPath(heads);
    }
    painter.restore();
}

void GanttOverlayPainter::strokeInLayer(QPainter& painter, const QPainterPath& path, const QPen& pen,
                                        const QRectF& clip)
{
    const QTransform device = painter.deviceTransform();
    const bool wholePixels = device.type() <= QTransform::TxTranslate && device.dx() == std::round(device.dx()) &&
                             device.dy() == std::round(device.dy());
    const QPaintEngine* engine = painter.paintEngine();
    // Joins and caps reach past the points by at most the pen's width.
    const double reach = 2.0 * std::max(1.0, pen.widthF());
    const QRect area = device.mapRect(clip.intersected(path.controlPointRect().adjusted(-reach, -reach, reach, reach)))
                           .toAlignedRect();
    // Each row of a line is a span: the layer pays once the lines run down the clip.
    double down = 0.0;
    for (int i = 1; i < path.elementCount(); ++i)
        if (!path.elementAt(i).isMoveTo())
            down += std::abs(path.elementAt(i).y - path.elementAt(i - 1).y);
    if (down < area.height() || !wholePixels || !engine || engine->type() != QPaintEngine::Raster || area.isEmpty() ||
        pen.brush().style() != Qt::SolidPattern || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.opacity() < 1.0 || painter.testRenderHint(QPainter::Antialiasing)) {
        painter.strokePath(path, pen);
        return;
    }
    // Kept across paints: a scroll asks for the same size frame after frame.
    thread_local QImage layer;
    if (layer.size() != area.size())
        layer = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // Unsmoothed, every pixel is covered whole or not at all: copied, not blended, each takes the
        // colour as the straight stroke would blend it.
        QPainter into(&layer);
        into.setCompositionMode(QPainter::CompositionMode_Source);
        into.setTransform(device * QTransform::fromTranslate(-area.left(), -area.top()));
        into.strokePath(path, pen);
    }
    painter.drawImage(QPointF(area.left() - device.dx(), area.top() - device.dy()), layer);
}

bool GanttOverlayPainter::shouldRepaint(const GanttOverlayPainter& previous) const
{
    return tasks != previous.tasks || dependencies != previous.dependencies || start != previous.start ||
           statusDate != previous.statusDate || arrowColor != previous.arrowColor || dayWidth != previous.dayWidth;
}
