/*
 * Answers two questions about a point on a plan: which measurement it hits, and where it should
 * snap. Hit testing tries the measurements one by one with hits. Snapping feeds the corners,
 * midpoints and single points of measurements, markups and rooms to a Snapper, which holds the
 * nearest candidate and collects the segments around the point. Their crossings are tried once all
 * segments are in, then the alignments with the previous point.
 */
#include "core/plan/plan_interaction_service.h"

#include "core/plan/plan_geometry.h"

#include <cmath>

namespace {

double dist(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The casts rely on kind() naming the object's real type, so a new kind needs its own case here
// and in snapPoint.
bool hits(const PlanMeasurement& m, const QPointF& p)
{
    switch (m.kind()) {
    case MeasurementKind::length: {
        const auto& l = static_cast<const LengthMeasurement&>(m);
        // The comparison is strict: a point exactly 30 away misses.
        return PlanGeometry::distanceToLine(p, l.start, l.end) < 30;
    }
    // Only the interior counts, without the margin that lines have: a point just outside the edge
    // misses.
    case MeasurementKind::area:
        return PlanGeometry::pointInPolygon(p, static_cast<const AreaMeasurement&>(m).points);
    case MeasurementKind::perimeter: {
        // The edge back to the first point counts, whether the outline is closed or not.
        const auto& pts = static_cast<const PerimeterMeasurement&>(m).points;
        const qsizetype n = pts.size();
        // With a single point the modulo leads back to that point, so the edge has no length and
        // the test is a plain distance to it.
        for (qsizetype i = 0; i < n; ++i)
            if (PlanGeometry::distanceToLine(p, pts[i], pts[(i + 1) % n]) < 30)
                return true;
        return false;
    }
    case MeasurementKind::count:
        return dist(p, static_cast<const CountMeasurement&>(m).position) < 40;
    }
    return false;
}

struct Segment {
    QPointF a;
    QPointF b;
};

// Serves one point and one search: feed it all geometry, call intersections after the last
// segment, then read result.
class Snapper {
public:
    explicit Snapper(const QPointF& point) : m_point(point) {}

    void consider(const QPointF& c)
    {
        // Cheap rejection on the squared distance with a margin, so that the exact comparison
        // below still decides every close case.
        const double dx = c.x() - m_point.x(), dy = c.y() - m_point.y();
        if (dx * dx + dy * dy > m_rejectSquared)
            return;
        const double d = dist(c, m_point);
        // Strict, so the earlier of two equally near candidates stays, and one exactly at
        // snapDistance does not snap.
        if (d < m_bestDistance) {
            m_best = c;
            m_bestDistance = d;
            // The limit shrinks with each better candidate: once one at distance 10 is held, a
            // squared distance above 100.0001 is dropped without taking a root.
            m_rejectSquared = d * d * 1.000001;
        }
    }

    void segment(const QPointF& a, const QPointF& b)
    {
        consider(a);
        consider(b);
        consider((a + b) / 2);
        // Only segments whose grown bounding box holds the point take part in the crossing step.
        const double left = std::min(a.x(), b.x()) - 28, right = std::max(a.x(), b.x()) + 28;
        const double top = std::min(a.y(), b.y()) - 28, bottom = std::max(a.y(), b.y()) + 28;
        // Growing the box matters for horizontal and vertical segments, whose own box has no
        // width. For (0,0) to (100,0) it spans y from -28 up to, but not including, 28.
        if (PlanGeometry::containsHalfOpen(left, top, right, bottom, m_point))
            m_near.push_back({a, b});
    }

    void polyline(const QList<QPointF>& pts, bool closingEdge)
    {
        const qsizetype n = pts.size();
        for (qsizetype i = 1; i < n; ++i)
            segment(pts[i - 1], pts[i]);
        // Needs at least one point, since pts[0] is read; callers ask for the closing edge only
        // from three points on.
        if (closingEdge)
            segment(pts[n - 1], pts[0]);
    }

    void intersections()
    {
        // Each pair is tried once. The work grows with the square of the list's length, which is
        // why segment keeps distant segments out of it.
        for (size_t i = 0; i < m_near.size(); ++i)
            for (size_t j = i + 1; j < m_near.size(); ++j)
                if (auto c =
                        PlanInteractionService::segmentIntersection(m_near[i].a, m_near[i].b, m_near[j].a, m_near[j].b))
                    consider(*c);
    }

    // Without a candidate in reach the point comes back unchanged.
    QPointF result() const { return m_best.value_or(m_point); }

private:
    QPointF m_point;
    std::optional<QPointF> m_best;
    double m_bestDistance = PlanInteractionService::snapDistance;
    double m_rejectSquared = PlanInteractionService::snapDistance * PlanInteractionService::snapDistance * 1.000001;
    std::vector<Segment> m_near;
};

} // namespace

PlanMeasurementPtr PlanInteractionService::hitTestMeasurement(const std::vector<PlanMeasurementPtr>& measurements,
                                                              const QPointF& point)
{
    // Runs from the back, so where measurements overlap the one later in the list is returned;
    // null entries are skipped.
    for (auto it = measurements.rbegin(); it != measurements.rend(); ++it)
        if (*it && hits(**it, point))
            return *it;
    return nullptr;
}

QPointF PlanInteractionService::snapPoint(const QPointF& point, const std::vector<PlanMarkup>& markups,
                                          const std::vector<PlanMeasurementPtr>& measurements,
                                          const std::vector<ZarnRoom>& rooms, const std::optional<QPointF>& previous)
{
    Snapper s(point);
    for (const auto& mp : measurements) {
        if (!mp)
            continue;
        switch (mp->kind()) {
        case MeasurementKind::length: {
            const auto& l = static_cast<const LengthMeasurement&>(*mp);
            s.segment(l.start, l.end);
            break;
        }
        case MeasurementKind::area: {
            const auto& pts = static_cast<const AreaMeasurement&>(*mp).points;
            s.polyline(pts, pts.size() >= 3);
            break;
        }
        case MeasurementKind::perimeter:
            s.polyline(static_cast<const PerimeterMeasurement&>(*mp).points, false);
            break;
        case MeasurementKind::count:
            s.consider(static_cast<const CountMeasurement&>(*mp).position);
            break;
        }
    }
    for (const PlanMarkup& m : markups) {
        // Both tests apply to the same markup: its point list and its start and end each add
        // candidates.
        if (m.points.size() >= 2)
            s.polyline(m.points, false);
        if (m.end)
            s.segment(m.start, *m.end);
        else
            s.consider(m.start);
    }
    for (const ZarnRoom& r : rooms) {
        s.polyline(r.boundary, r.boundary.size() > 2);
        if (r.stampPosition)
            s.consider(*r.stampPosition);
    }
    s.intersections();
    // Offers the spots level with or straight above or below the previous point. With previous
    // (100,50) and point (103,80) these are (100,80), 3 away, and (103,50), 30 away. They compete
    // by distance like the rest and lose a tie.
    if (previous) {
        s.consider(QPointF(previous->x(), point.y()));
        s.consider(QPointF(point.x(), previous->y()));
    }
    return s.result();
}

// Solves a1 + t * r = b1 + u * s with cross products. For (0,0) to (10,0) and (4,-2) to (4,2), den
// is 40, t is 0.4 and u is 0.5, which gives (4,0).
std::optional<QPointF> PlanInteractionService::segmentIntersection(const QPointF& a1, const QPointF& a2,
                                                                   const QPointF& b1, const QPointF& b2)
{
    const QPointF r = a2 - a1;
    const QPointF s = b2 - b1;
    const double den = r.x() * s.y() - r.y() * s.x();
    // Parallel segments and those without length stop here, before the division; two that lie on
    // one line give no crossing even where they overlap.
    if (std::abs(den) < 0.000001)
        return std::nullopt;
    const QPointF q = b1 - a1;
    const double t = (q.x() * s.y() - q.y() * s.x()) / den;
    const double u = (q.x() * r.y() - q.y() * r.x()) / den;
    // Both ends are included, so segments that merely touch at an end point still cross.
    if (t < 0 || t > 1 || u < 0 || u > 1)
        return std::nullopt;
    return a1 + t * r;
}
