/*
 * Turns a pixel mask, where nonzero means set, into the polygon of its largest boundary loop, and
 * thins polygons down to their significant corners. Tracing collects directed edges around the set
 * pixels in CornerEdges, uses them up by walking closed loops, and ranks the loops by area.
 * Simplifying is a separate call: it drops points on straight runs, then splits the ring into two
 * open chains for the recursive rdp. Traced polygons hold pixel corners, not centres, and do not
 * repeat the first point at the end.
 */
#include "core/plans/room_geometry_recognizer.h"

#include "core/plan/plan_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Corner keys of one boundary loop.
using Loop = std::vector<std::int64_t>;

// Outgoing boundary edges per corner key, in insertion order. A corner of the pixel grid has at
// most two outgoing edges (where two set pixels touch only diagonally), so two slots suffice.
class CornerEdges {
public:
    explicit CornerEdges(std::size_t cornerCount) : m_ends(cornerCount * 2), m_counts(cornerCount, 0) {}

    // Callers must keep to two edges per corner: a third would land in the first slot of the next
    // corner.
    void add(std::int64_t from, std::int64_t to)
    {
        std::uint8_t& count = m_counts[std::size_t(from)];
        if (count == 0)
            m_order.push_back(from);
        m_ends[std::size_t(from) * 2 + count] = to;
        ++count;
    }

    bool has(std::int64_t corner) const { return m_counts[std::size_t(corner)] != 0; }

    // Removes and returns the most recently added remaining edge's end.
    std::int64_t takeLast(std::int64_t corner)
    {
        // Callers check has() first, since a count of zero would wrap to 255 here.
        std::uint8_t& count = m_counts[std::size_t(corner)];
        --count;
        return m_ends[std::size_t(corner) * 2 + count];
    }

    // The first corner in insertion order that still has an edge, or -1.
    std::int64_t firstRemaining()
    {
        // The cursor only moves forward, so all calls together scan m_order once. A corner with
        // one of its two edges left is returned again.
        while (m_next < m_order.size() && !has(m_order[m_next]))
            ++m_next;
        return m_next < m_order.size() ? m_order[m_next] : -1;
    }

private:
    std::vector<std::int64_t> m_ends;
    std::vector<std::uint8_t> m_counts;
    std::vector<std::int64_t> m_order;
    std::size_t m_next = 0;
};

double cross(const QPointF& a, const QPointF& b)
{
    return a.x() * b.y() - a.y() * b.x();
}

double squaredLength(const QPointF& d)
{
    return d.x() * d.x() + d.y() * d.y();
}

} // namespace

QList<QPointF> RoomGeometryRecognizer::traceOuterContour(const std::vector<std::uint8_t>& mask, std::int64_t width,
                                                         std::int64_t height)
{
    return traceLargestOuterContour(mask, width, height);
}

QList<QPointF> RoomGeometryRecognizer::simplifyContour(const QList<QPointF>& polygon)
{
    return simplifyClosed(polygon);
}

QList<QPointF> RoomGeometryRecognizer::traceLargestOuterContour(const std::vector<std::uint8_t>& mask,
                                                                std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0 || std::int64_t(mask.size()) < width * height)
        return {};
    const std::int64_t stride = width + 1;
    const auto key = [stride](std::int64_t x, std::int64_t y) { return y * stride + x; };
    // Pixels beyond the image count as unset, so a region touching the border still gets a closed
    // outline.
    const auto set = [&](std::int64_t j, std::int64_t i) {
        return j >= 0 && i >= 0 && j < width && i < height && mask[std::size_t(i * width + j)] != 0;
    };

    CornerEdges edges(std::size_t(stride * (height + 1)));
    const auto edge = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
        edges.add(key(x0, y0), key(x1, y1));
    };
    for (std::int64_t i = 0; i < height; ++i) {
        const std::uint8_t* row = mask.data() + i * width;
        for (std::int64_t j = 0; j < width; ++j) {
            if (row[j] == 0)
                continue;
            // Edges run clockwise on screen, each ending where the next begins: pixel (0,0) alone
            // gives (0,0), (1,0), (1,1), (0,1). Sides shared by two set pixels get no edge, and
            // holes come out as loops running the other way.
            if (!set(j, i - 1))
                edge(j, i, j + 1, i);
            if (!set(j + 1, i))
                edge(j + 1, i, j + 1, i + 1);
            if (!set(j, i + 1))
                edge(j + 1, i + 1, j, i + 1);
            if (!set(j - 1, i))
                edge(j, i + 1, j, i);
        }
    }

    // A loop that needs more steps than this is dropped as not closed; a 100 by 50 mask allows
    // 3000.
    const std::int64_t maxSteps = (width + height) * 20;
    std::vector<Loop> loops;
    for (std::int64_t start = edges.firstRemaining(); start >= 0; start = edges.firstRemaining()) {
        Loop loop;
        std::int64_t current = start;
        bool closed = false;
        for (std::int64_t steps = 0; steps < maxSteps && edges.has(current); ++steps) {
            loop.push_back(current);
            // Where pixels touch diagonally, the later edge goes first. With only (0,0) and (1,1)
            // set, the walk reaches corner (1,1), circles the second pixel, then returns for the
            // first one's remaining edge, giving one loop.
            current = edges.takeLast(current);
            if (current == start) {
                closed = true;
                break;
            }
        }
        if (closed && loop.size() >= 4)
            loops.push_back(std::move(loop));
    }
    if (loops.empty())
        return {};

    const auto toPolygon = [stride](const Loop& loop) {
        QList<QPointF> polygon;
        polygon.reserve(qsizetype(loop.size()));
        // Undoes key(): with width 3 the stride is 4, so corner 9 is x 1, y 2.
        for (const std::int64_t corner : loop)
            polygon.append(QPointF(double(corner % stride), double(corner / stride)));
        return polygon;
    };
    std::vector<std::pair<double, QList<QPointF>>> ranked;
    ranked.reserve(loops.size());
    for (const Loop& loop : loops) {
        QList<QPointF> polygon = toPolygon(loop);
        const double area = polygonArea(polygon);
        ranked.emplace_back(area, std::move(polygon));
    }
    // Among equal areas the loop traced first wins, which keeps the result repeatable.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return ranked.front().second;
}

QList<QPointF> RoomGeometryRecognizer::simplifyClosed(const QList<QPointF>& polygon)
{
    if (polygon.size() <= 4)
        return polygon;
    const qsizetype n = polygon.size();
    QList<QPointF> reduced;
    for (qsizetype k = 0; k < n; ++k) {
        const QPointF& previous = polygon[(k + n - 1) % n];
        const QPointF& point = polygon[k];
        const QPointF& next = polygon[(k + 1) % n];
        // Neighbours come from the input, not from the reduced list. For (0,0), (1,0), (2,0) the
        // cross product is 0 and the middle point goes; a unit right-angle turn gives 1 and stays.
        if (std::abs(cross(point - previous, next - point)) > 0.001)
            reduced.append(point);
    }
    if (reduced.size() < 4)
        return reduced;

    // rdp needs two distinct fixed ends, so the ring is cut at its first corner and the corner
    // farthest from it.
    qsizetype split = 1;
    double farthest = squaredLength(reduced[1] - reduced[0]);
    for (qsizetype k = 2; k < reduced.size(); ++k) {
        const double d = squaredLength(reduced[k] - reduced[0]);
        if (d > farthest) {
            farthest = d;
            split = k;
        }
    }
    QList<QPointF> second = reduced.mid(split);
    second.append(reduced.first());
    QList<QPointF> result = rdp(reduced.mid(0, split + 1));
    // Each chain ends on the point that starts the other, so both last points are removed before
    // joining.
    result.removeLast();
    QList<QPointF> tail = rdp(second);
    tail.removeLast();
    result.append(tail);
    return result.size() < 3 ? reduced : result;
}

double RoomGeometryRecognizer::polygonArea(const QList<QPointF>& polygon)
{
    return PlanGeometry::polygonDocumentArea(polygon);
}

QList<QPointF> RoomGeometryRecognizer::rdp(const QList<QPointF>& chain)
{
    if (chain.size() < 3)
        return chain;
    const QPointF& first = chain.first();
    const QPointF& last = chain.last();
    qsizetype index = 1;
    double farthest = -1;
    for (qsizetype k = 1; k + 1 < chain.size(); ++k) {
        const double d = distanceToSegment(chain[k], first, last);
        if (d > farthest) {
            farthest = d;
            index = k;
        }
    }
    // Deviations up to 1.5 pixels are flattened: (0,0), (5,0), (5,1), (10,1) strays about 0.5 from
    // the line between its ends and keeps only those.
    if (farthest <= 1.5)
        return {first, last};
    // The split point is never an end, so both halves are shorter and the recursion stops. It
    // belongs to both halves, hence the removal.
    QList<QPointF> result = rdp(chain.mid(0, index + 1));
    result.removeLast();
    result.append(rdp(chain.mid(index)));
    return result;
}

double RoomGeometryRecognizer::distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    return PlanGeometry::distanceToLine(p, a, b);
}
