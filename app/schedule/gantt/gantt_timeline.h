#pragma once

#include "schedule/gantt/gantt_bar_painter.h"
#include "schedule/gantt/gantt_grid_painter.h"
#include "schedule/gantt/gantt_header_painter.h"
#include "schedule/gantt/gantt_overlay_painter.h"

#include <QAbstractScrollArea>
#include <QImage>

class GanttTimelineHeader;

// The chart's timeline: the header on top, scrolled sideways with the body, and below it the body
// of grid, bars and overlay, drawn by the painters. Scrolling moves what is already drawn and
// paints only the uncovered strip; a new set of painters redraws only when one of them says so.
class GanttTimeline : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit GanttTimeline(QWidget* parent = nullptr);

    void setPainters(GanttGridPainter grid, GanttBarPainter bars, GanttOverlayPainter overlay,
                     GanttHeaderPainter header);
    const GanttGridPainter& grid() const { return m_grid; }
    const GanttBarPainter& bars() const { return m_bars; }
    const GanttOverlayPainter& overlay() const { return m_overlay; }
    const GanttHeaderPainter& header() const { return m_header; }
    QWidget* headerWidget() const;
    QSize bodySize() const;
    // Paints the header and the visible body as on screen, into `painter` at the origin.
    void render(QPainter& painter);

signals:
    // A tap on a bar (milestones react to none).
    void taskTapped(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class GanttTimelineHeader;
    void updateScrollBars();
    QPointF toBody(const QPointF& viewportPoint) const;
    void paintBody(QPainter& painter, const QRectF& viewportRect) const;
    void paintHeader(QPainter& painter, const QRectF& widgetRect) const;

    GanttGridPainter m_grid;
    GanttBarPainter m_bars;
    GanttOverlayPainter m_overlay;
    GanttHeaderPainter m_header;
    GanttTimelineHeader* m_headerWidget;
    // The grid's row tile over the visible columns, drawn again when the grid painter says so, the
    // columns move or the background changes.
    mutable QImage m_gridTile;
    mutable double m_gridTileX = 0.0;
    mutable QColor m_gridTileBackground;
    QPoint m_pressAt;
};
