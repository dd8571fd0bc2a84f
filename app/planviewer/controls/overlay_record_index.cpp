/*
 * Narrows the records in two steps: a grid lookup widened by the largest reach, then a test of
 * each candidate with its own reach. An extent's position in the list given to rebuild is the
 * index query returns, so the caller's records must keep that order until the next rebuild.
 */
#include "planviewer/controls/overlay_record_index.h"

#include <algorithm>

QRectF OverlayExtent::boxOf(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return {};
    // Starting from the first point rather than 0 keeps the origin out of the box.
    double left = points.first().x(), right = left;
    double top = points.first().y(), bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void OverlayRecordIndex::rebuild(QList<OverlayExtent> extents)
{
    m_extents = std::move(extents);
    m_maxReach = 0;
    QList<QPointF> corners;
    corners.reserve(m_extents.size() * 2);
    for (const OverlayExtent& e : m_extents) {
        m_maxReach = std::max(m_maxReach, e.reach);
        corners << e.document.topLeft() << e.document.bottomRight();
    }
    const QRectF area = OverlayExtent::boxOf(corners);
    m_grid = PlanSpatialGrid(PlanSpatialGrid::cellSizeFor(area, m_extents.size()));
    for (int i = 0; i < int(m_extents.size()); ++i)
        m_grid.insert(i, m_extents[i].document);
}

void OverlayRecordIndex::clear()
{
    m_extents.clear();
    m_grid.clear();
    m_maxReach = 0;
}

QList<int> OverlayRecordIndex::query(const QRectF& document, double scale) const
{
    // The negated test also refuses a NaN scale. Reach is divided by scale below: 12 view pixels
    // are 6 document units at scale 2, but 24 at 0.5.
    if (m_extents.isEmpty() || !(scale > 0))
        return {};
    // The grid finds every box within the widest reach; each one is then held to its own reach.
    const double widest = m_maxReach / scale;
    QList<int> found = m_grid.query(document.adjusted(-widest, -widest, widest, widest));
    const QRectF box = document.normalized();
    const auto misses = [&](int i) {
        const OverlayExtent& e = m_extents[i];
        const double r = e.reach / scale;
        // Written out because QRectF::intersects is false for boxes without width or height, such
        // as a single point or a level line. Touching edges count as a hit.
        return !(e.document.left() - r <= box.right() && box.left() <= e.document.right() + r &&
                 e.document.top() - r <= box.bottom() && box.top() <= e.document.bottom() + r);
    };
    found.erase(std::remove_if(found.begin(), found.end(), misses), found.end());
    return found;
}
