#pragma once

#include "core/plan/plan_spatial_grid.h"

#include <QList>
#include <QRectF>

// Where one record of an overlay draws: the document box of its points, and how far its strokes,
// symbols, labels and selection marks reach beyond that box in canvas units (view pixels), which
// keep their size at every zoom.
struct OverlayExtent {
    QRectF document;
    double reach = 0;

    // The box of the points; a single point gives an empty box at that point.
    static QRectF boxOf(const QList<QPointF>& points);
};

// The records of one overlay layer of a plan by where they draw, so a paint takes only those that
// meet the area it paints. Rebuilt when the records change, never per frame.
class OverlayRecordIndex {
public:
    void rebuild(QList<OverlayExtent> extents);
    void clear();
    qsizetype size() const { return m_extents.size(); }

    // Indices, ascending (the drawing order), of the records whose drawing may meet the document
    // rectangle when scale view pixels show one document unit.
    QList<int> query(const QRectF& document, double scale) const;

private:
    PlanSpatialGrid m_grid;
    QList<OverlayExtent> m_extents;
    double m_maxReach = 0;
};
