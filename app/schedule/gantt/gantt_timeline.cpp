/*
 * Shows the chart as a scroll area with a fixed header strip above a scrolled body, and turns
 * mouse events on the body into tooltips and taps. setPainters takes a complete set of painters,
 * compares it with the current one and schedules repaints; paintBody and paintHeader then shift
 * the painter by the scroll bar values, so that the painters work in body coordinates throughout.
 * The scroll bars are the one source of the offset for painting, hit testing and the off-screen
 * render.
 */
#include "schedule/gantt/gantt_timeline.h"

#include "core/theme/zarn_theme_context.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

// Holds no chart data: it passes its exposed area to the timeline, which paints it with the
// current header painter and horizontal offset.
class GanttTimelineHeader : public QWidget {
public:
    explicit GanttTimelineHeader(GanttTimeline* timeline) : QWidget(timeline), m_timeline(timeline)
    {
        // Qt then leaves the background alone before a paint, so paintHeader has to fill the whole
        // exposed area itself. The same holds for the viewport and paintBody.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        m_timeline->paintHeader(painter, event->rect());
    }

private:
    GanttTimeline* m_timeline;
};

GanttTimeline::GanttTimeline(QWidget* parent)
    : QAbstractScrollArea(parent), m_headerWidget(new GanttTimelineHeader(this))
{
    setFrameShape(QFrame::NoFrame);
    // Reserves the strip above the viewport in which resizeEvent places the header widget.
    setViewportMargins(0, static_cast<int>(ScheduleDisplay::headerHeight), 0, 0);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(static_cast<int>(ScheduleDisplay::rowHeight));
}

QWidget* GanttTimeline::headerWidget() const
{
    return m_headerWidget;
}

QSize GanttTimeline::bodySize() const
{
    // Rounded up so that the last fraction of a pixel can still be scrolled to: a width of 1000.4
    // gives 1001.
    return {static_cast<int>(std::ceil(m_grid.width())), static_cast<int>(std::ceil(m_grid.height()))};
}

void GanttTimeline::setPainters(GanttGridPainter grid, GanttBarPainter bars, GanttOverlayPainter overlay,
                                GanttHeaderPainter header)
{
    // Each layer says whether it must be drawn again; the body is one canvas for all three.
    const bool body = grid.shouldRepaint(m_grid) || bars.shouldRepaint(m_bars) || overlay.shouldRepaint(m_overlay);
    const bool top = header.shouldRepaint(m_header) || grid.shouldRepaint(m_grid);
    // A null image has no size, so the next paintBody finds a mismatch and draws the tile anew.
    // The comparisons must all come before the moves below, which overwrite the old painters.
    if (grid.shouldRepaint(m_grid))
        m_gridTile = QImage();
    m_grid = std::move(grid);
    m_bars = std::move(bars);
    m_overlay = std::move(overlay);
    m_header = std::move(header);
    // Needs the new grid in place, since bodySize reads it. A shorter range can also pull the
    // scroll position back.
    updateScrollBars();
    if (body)
        viewport()->update();
    if (top)
        m_headerWidget->update();
}

void GanttTimeline::updateScrollBars()
{
    const QSize body = bodySize();
    const QSize view = viewport()->size();
    // A body 3000 wide in a view of 800 scrolls from 0 to 2200; a body that fits gets the range 0
    // to 0.
    horizontalScrollBar()->setRange(0, std::max(0, body.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, body.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
}

void GanttTimeline::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QRect area = viewport()->geometry();
    // Takes its left edge and width from the viewport, so the columns stay aligned when a vertical
    // scroll bar takes up room.
    m_headerWidget->setGeometry(area.left(), 0, area.width(), static_cast<int>(ScheduleDisplay::headerHeight));
    updateScrollBars();
}

void GanttTimeline::scrollContentsBy(int dx, int dy)
{
    // What is drawn moves; only the strip that comes into view is painted.
    viewport()->scroll(dx, dy);
    if (dx != 0)
        m_headerWidget->scroll(dx, 0);
}

QPointF GanttTimeline::toBody(const QPointF& viewportPoint) const
{
    return viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void GanttTimeline::paintBody(QPainter& painter, const QRectF& viewportRect) const
{
    const QColor background = zarn().surface.toQColor();
    painter.fillRect(viewportRect, background);
    painter.save();
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(-offset);
    // The painter moves by minus the offset, so the exposed area moves by plus the offset to name
    // the same pixels in body coordinates.
    const QRectF clip = viewportRect.translated(offset);
    painter.setClipRect(clip);
    if (m_grid.rowCount > 0) {
        // Every row of the grid is the same: one tile over the visible columns, set row by row.
        const double width = std::min<double>(viewport()->width(), std::ceil(m_grid.width()));
        const qreal ratio = painter.device()->devicePixelRatioF();
        const QSize pixels(static_cast<int>(std::ceil(width * ratio)),
                           static_cast<int>(std::ceil(m_grid.rowHeight * ratio)));
        // The tile depends on the horizontal offset but not on the vertical one, so scrolling down
        // reuses it. Its size is in device pixels: 800 wide at a ratio of 1.5 makes 1200.
        if (m_gridTile.size() != pixels || m_gridTileX != offset.x() || m_gridTileBackground != background ||
            m_gridTile.devicePixelRatio() != ratio) {
            m_gridTile = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_gridTile.setDevicePixelRatio(ratio);
            m_gridTile.fill(background);
            QPainter tile(&m_gridTile);
            m_grid.paintRowTile(tile, offset.x(), width);
            m_gridTileX = offset.x();
            m_gridTileBackground = background;
        }
        const int first = std::max(0, static_cast<int>(std::floor(clip.top() / m_grid.rowHeight)));
        // With rows 40 high, a clip from 100 to 220 covers rows 2 to 5. The clamps keep areas
        // above or below the grid from naming rows that do not exist.
        const int last = std::min(m_grid.rowCount - 1, static_cast<int>(std::floor(clip.bottom() / m_grid.rowHeight)));
        for (int row = first; row <= last; ++row)
            painter.drawImage(QPointF(offset.x(), row * m_grid.rowHeight), m_gridTile);
    }
    m_bars.paint(painter, clip);
    m_overlay.paint(painter, clip);
    painter.restore();
}

void GanttTimeline::paintHeader(QPainter& painter, const QRectF& widgetRect) const
{
    painter.fillRect(widgetRect, m_header.softColor);
    painter.save();
    const double offset = horizontalScrollBar()->value();
    painter.translate(-offset, 0.0);
    const QRectF clip = widgetRect.translated(offset, 0.0);
    painter.setClipRect(clip);
    m_header.paint(painter, clip);
    painter.restore();
}

void GanttTimeline::render(QPainter& painter)
{
    const QRect header = m_headerWidget->geometry();
    painter.save();
    painter.translate(header.topLeft());
    paintHeader(painter, QRectF(QPointF(0, 0), header.size()));
    painter.restore();
    painter.save();
    painter.translate(viewport()->geometry().topLeft());
    // Uses the current scroll position and the full viewport, not an exposed strip.
    paintBody(painter, QRectF(QPointF(0, 0), viewport()->size()));
    painter.restore();
}

void GanttTimeline::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    paintBody(painter, event->rect());
}

bool GanttTimeline::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = m_bars.tooltipAt(toBody(help->pos()));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_pressAt = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release counts as a tap up to 6 px from the press, horizontal and vertical distance
        // added: 4 and 2 pass, 4 and 3 do not.
        if (mouse->button() != Qt::LeftButton || (mouse->position().toPoint() - m_pressAt).manhattanLength() > 6)
            break;
        const std::optional<GanttHit> hit = m_bars.hitTest(toBody(mouse->position()));
        if (hit && !hit->milestone)
            emit taskTapped(hit->row);
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
