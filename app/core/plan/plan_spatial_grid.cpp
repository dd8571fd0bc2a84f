/*
 * Finds which item boxes meet a rectangle or hold a point by hashing coordinates into square
 * cells. insert stores a box once in m_bounds and files its position under each cell it covers, or
 * in m_wide when cells do not suit it. query and at both go through collect, which gathers
 * candidate positions, tests the real edges and returns sorted item indices. Filing and lookup
 * share spanOf and m_cell, so they agree on cells.
 */
#include "core/plan/plan_spatial_grid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// An item covering more cells than this is checked on every query instead of being copied
// into each of them.
constexpr qint64 maxCellsPerItem = 256;
// Cell coordinates beyond this are not hashed (far-off or absurd coordinates).
constexpr double maxCellCoordinate = 1 << 30;
constexpr double defaultCell = 64.0;

qint64 cellKey(qint64 x, qint64 y)
{
    // Column in the upper half, row in the lower. The mask stops a negative row from flipping the
    // column bits: cell (1, -1) gives 0x1FFFFFFFF.
    return (x << 32) ^ (y & 0xffffffff);
}

} // namespace

PlanSpatialGrid::PlanSpatialGrid(double cellSize)
    : m_cell(std::isfinite(cellSize) && cellSize > 0 ? cellSize : defaultCell)
{
}

bool PlanSpatialGrid::spanOf(double left, double top, double right, double bottom, Span& span) const
{
    const double x0 = std::floor(left / m_cell);
    const double y0 = std::floor(top / m_cell);
    const double x1 = std::floor(right / m_cell);
    const double y1 = std::floor(bottom / m_cell);
    // Must come before the casts, because converting a NaN, infinite or oversized double to qint64
    // is undefined.
    for (double v : {x0, y0, x1, y1}) {
        if (!std::isfinite(v) || std::abs(v) > maxCellCoordinate)
            return false;
    }
    span = {qint64(x0), qint64(y0), qint64(x1), qint64(y1)};
    return true;
}

void PlanSpatialGrid::insert(int index, const QRectF& bounds)
{
    const QRectF box = bounds.normalized();
    const int position = int(m_bounds.size());
    m_bounds.append({index, box.left(), box.top(), box.right(), box.bottom()});
    Span span{};
    if (!spanOf(box.left(), box.top(), box.right(), box.bottom(), span) ||
        (span.x1 - span.x0 + 1) * (span.y1 - span.y0 + 1) > maxCellsPerItem) {
        m_wide.append(position);
        return;
    }
    for (qint64 y = span.y0; y <= span.y1; ++y) {
        for (qint64 x = span.x0; x <= span.x1; ++x)
            m_cells[cellKey(x, y)].append(position);
    }
}

void PlanSpatialGrid::clear()
{
    m_bounds.clear();
    m_cells.clear();
    m_wide.clear();
}

QList<int> PlanSpatialGrid::collect(double left, double top, double right, double bottom) const
{
    QList<int> positions = m_wide;
    Span span{};
    if (!spanOf(left, top, right, bottom, span) ||
        double(span.x1 - span.x0 + 1) * double(span.y1 - span.y0 + 1) > double(m_bounds.size())) {
        // Asking for more cells than there are items: looking at every item is cheaper.
        positions.resize(m_bounds.size());
        // Overwrites the wide positions copied above, so they are not listed twice.
        std::iota(positions.begin(), positions.end(), 0);
    } else {
        for (qint64 y = span.y0; y <= span.y1; ++y) {
            for (qint64 x = span.x0; x <= span.x1; ++x) {
                const auto cell = m_cells.constFind(cellKey(x, y));
                if (cell != m_cells.cend())
                    positions.append(*cell);
            }
        }
    }
    QList<int> result;
    for (int position : positions) {
        const Item& item = m_bounds[position];
        // Sharing a cell is not meeting: with cell size 64, a box from 0 to 10 and a point at 50
        // both fall in cell 0.
        if (item.left <= right && left <= item.right && item.top <= bottom && top <= item.bottom)
            result.append(item.index);
    }
    // A box is found once per shared cell, and unique drops only neighbouring duplicates, hence
    // the sort first.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

QList<int> PlanSpatialGrid::query(const QRectF& rect) const
{
    if (m_bounds.isEmpty())
        return {};
    const QRectF box = rect.normalized();
    return collect(box.left(), box.top(), box.right(), box.bottom());
}

QList<int> PlanSpatialGrid::at(const QPointF& point) const
{
    if (m_bounds.isEmpty())
        return {};
    return collect(point.x(), point.y(), point.x(), point.y());
}

double PlanSpatialGrid::cellSizeFor(const QRectF& area, qsizetype count)
{
    const double surface = std::abs(area.width() * area.height());
    if (!std::isfinite(surface) || surface <= 0 || count <= 0)
        return defaultCell;
    // About four items per cell.
    const double cell = std::sqrt(surface * 4.0 / double(count));
    // An area of 100 by 100 with 100 items gives sqrt(400) = 20.
    return std::max(cell, 1e-3);
}
