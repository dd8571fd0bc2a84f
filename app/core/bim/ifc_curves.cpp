// Curves as polylines of at most 15-degree segments, and the eight-sided tubes of swept disk
// solids along them. Point counts are compared with other tessellations, so the segment rules
// below are kept exactly.
#include "core/bim/ifc_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;
constexpr double twoPi = 2 * pi;
// The largest angle of one segment of a curved edge.
constexpr double segmentAngle = pi / 12;

// x reduced to [0, 2π).
double arcTurn(double x)
{
    // fmod keeps the sign of x, so a negative remainder is lifted by one turn: -π/2 becomes 3π/2.
    const double r = std::fmod(x, twoPi);
    return r < 0 ? r + twoPi : r;
}

// The number of segments of an arc: at most 15 degrees each, at least two. A sweep that is not
// finite cannot be counted and ends the product; so does a sweep of more than maxArcTurns turns.
std::int64_t arcSegments(double sweep)
{
    const double turns = std::abs(sweep) / twoPi;
    // Both checks must come before the cast below, since converting a NaN, an infinity or a huge
    // value to an integer is undefined.
    if (!std::isfinite(sweep))
        throw IfcGeometryError(QStringLiteral("Ein Kreisbogen hat keinen endlichen Winkel."));
    if (turns > IfcGeometry::maxArcTurns)
        throw IfcGeometryError(
            QStringLiteral("Ein Kreisbogen umläuft den Kreis mehr als %1-mal.").arg(IfcGeometry::maxArcTurns));
    // A sweep of 100 degrees gives ceil(6.67) = 7 segments; one of 10 degrees gives 1, which is
    // raised to 2 so that the arc keeps a middle point.
    return std::max<std::int64_t>(2, std::int64_t(std::ceil(std::abs(sweep) / segmentAngle)));
}

// Appends p unless the list already ends on the same place.
void appendJoined(IfcPolyline3& out, const IfcVec3& p)
{
    // Only the last point is compared, so a closed curve may still return to its first point.
    if (out.empty() || !IfcGeometry::close(out.back(), p))
        out.push_back(p);
}

// One trim of a trimmed curve: its first cartesian point and its first number.
struct CurveTrim {
    // Takes precedence over the number when an angle on a circle or ellipse is worked out.
    std::optional<IfcVec3> point;
    // As written in the file: a line uses it as a multiple of its vector, while a circle or
    // ellipse scales it by m_angleScale first.
    std::optional<double> parameter;
};

} // namespace

bool IfcGeometry::close(const IfcVec3& a, const IfcVec3& b)
{
    // An absolute tolerance for each axis, in the units of the coordinates. A NaN fails the
    // comparison, so such a point is never close to anything.
    return std::abs(a[0] - b[0]) <= 1e-9 && std::abs(a[1] - b[1]) <= 1e-9 && std::abs(a[2] - b[2]) <= 1e-9;
}

// Dispatches on the entity type and returns an empty list for a null reference, an unhandled type
// or too deep a nesting. The depth grows with each nested curve, which ends composite curves that
// contain themselves.
IfcPolyline3 IfcGeometry::curve2(EntityRef curve, int depth)
{
    IfcPolyline3 out;
    if (!curve || depth > maxCurveDepth)
        return out;
    const QString& type = m_file.typeOf(*curve);
    const IfcListPtr args = m_file.args(*curve);
    if (type == u"IFCPOLYLINE") {
        for (const qint64 p : refs(at(*args, 0)))
            out.push_back(point(p));
    } else if (type == u"IFCINDEXEDPOLYCURVE") {
        out = indexedCurve(*args);
    } else if (type == u"IFCCOMPOSITECURVE" || type == u"IFCCOMPOSITECURVEONSURFACE") {
        for (const qint64 segment : refs(at(*args, 0))) {
            const IfcListPtr segmentArgs = m_file.args(segment);
            // Only an explicit F reverses the segment; a missing or other value counts as
            // forwards.
            const bool forwards = !isEnum(at(*segmentArgs, 1), u"F");
            const EntityRef parent = ref(at(*segmentArgs, 2));
            IfcPolyline3 points = parent ? curve2(parent, depth + 1) : IfcPolyline3();
            if (!forwards)
                std::reverse(points.begin(), points.end());
            // The end of one segment is normally the start of the next; joining them keeps that
            // point from appearing twice.
            for (const IfcVec3& p : points)
                appendJoined(out, p);
        }
    } else if (type == u"IFCTRIMMEDCURVE") {
        out = trimmed(*args, depth);
    } else if (type == u"IFCCIRCLE" || type == u"IFCELLIPSE") {
        const IfcTransform t = axis3(ref(at(*args, 0)));
        const double r1 = num(at(*args, 1));
        const double r2 = type == u"IFCCIRCLE" ? r1 : num(at(*args, 2));
        out.reserve(24);
        // 24 steps of 15 degrees make the full turn. The start point is not repeated at the end,
        // unlike in a trimmed arc, which holds both of its ends.
        for (int k = 0; k < 24; ++k) {
            const double a = k * segmentAngle;
            out.push_back(t.apply(r1 * std::cos(a), r2 * std::sin(a), 0));
        }
    }
    return out;
}

// Cuts a line to two points and a circle or ellipse to an arc; any other basis is returned whole.
// Trims may be given as points, as numbers or as both.
IfcPolyline3 IfcGeometry::trimmed(const IfcList& args, int depth)
{
    IfcPolyline3 out;
    const EntityRef basis = ref(at(args, 0));
    if (!basis)
        return out;
    const bool forwards = !isEnum(at(args, 3), u"F");
    const auto trimOf = [&](const IfcValue& value) {
        CurveTrim trim;
        if (value.kind() != IfcValue::Kind::list)
            return trim;
        for (const IfcValue& item : value.list()) {
            // The first item of each sort wins and later ones are ignored. A number may stand bare
            // or inside a typed value.
            if (!trim.point && item.kind() == IfcValue::Kind::ref &&
                m_file.typeOf(item.ref().id) == u"IFCCARTESIANPOINT")
                trim.point = point(item.ref().id);
            if (!trim.parameter && (item.kind() == IfcValue::Kind::typed || item.isNumber()))
                trim.parameter = num(item);
        }
        return trim;
    };
    const CurveTrim first = trimOf(at(args, 1));
    const CurveTrim second = trimOf(at(args, 2));
    const QString& type = m_file.typeOf(*basis);
    const IfcListPtr basisArgs = m_file.args(*basis);

    if (type == u"IFCLINE") {
        // The points are used only if both trims have one; otherwise both ends come from the
        // parameters.
        if (first.point && second.point) {
            out = {*first.point, *second.point};
        } else {
            const IfcVec3 origin = point(ref(at(*basisArgs, 0)));
            const EntityRef vector = ref(at(*basisArgs, 1));
            const IfcListPtr vectorArgs = vector ? m_file.args(*vector) : IfcListPtr();
            const IfcVec3 d = vector ? dir(ref(at(*vectorArgs, 0))).value_or(IfcVec3{1, 0, 0}) : IfcVec3{1, 0, 0};
            const double m = vector ? num(at(*vectorArgs, 1), 1.0) : 1.0;
            const auto pointAt = [&](double t) {
                return IfcVec3{origin[0] + t * m * d[0], origin[1] + t * m * d[1], origin[2] + t * m * d[2]};
            };
            // Missing parameters default to 0 and 1, the ends of the line's own vector. With
            // origin 0, direction (1, 0, 0) and magnitude 2, the parameters 0.5 and 3 give x = 1
            // and x = 6.
            out = {pointAt(first.parameter.value_or(0.0)), pointAt(second.parameter.value_or(1.0))};
        }
        if (!forwards)
            std::swap(out[0], out[1]);
        return out;
    }

    if (type == u"IFCCIRCLE" || type == u"IFCELLIPSE") {
        const IfcTransform t = axis3(ref(at(*basisArgs, 0)));
        const double r1 = num(at(*basisArgs, 1));
        const double r2 = type == u"IFCCIRCLE" ? r1 : num(at(*basisArgs, 2));
        const IfcVec3 origin = t.column(3), xAxis = t.column(0), yAxis = t.column(1);
        const auto angleOf = [&](const CurveTrim& trim) {
            if (trim.point) {
                const IfcVec3 d = minus(*trim.point, origin);
                // Dividing by the radii yields the ellipse's parameter angle, which the cos and
                // sin below expect, not the angle seen from the centre. For radii 2 and 1, the
                // point (1.414, 0.707) gives 45 degrees, not 26.6. A zero radius divides by 1
                // instead.
                return std::atan2(dot(d, yAxis) / (r2 == 0 ? 1.0 : r2), dot(d, xAxis) / (r1 == 0 ? 1.0 : r1));
            }
            return trim.parameter.value_or(0.0) * m_angleScale;
        };
        const double a1 = angleOf(first), a2 = angleOf(second);
        // Always measured in the direction of travel, so a valid sweep is positive either way and
        // the loop below applies the sign.
        double sweep = forwards ? a2 - a1 : a1 - a2;
        if (!std::isfinite(sweep))
            throw IfcGeometryError(QStringLiteral("Eine getrimmte Kurve hat keinen endlichen Winkel."));
        // Adds whole turns in one step until the sweep is positive. Forwards from 270 to 90
        // degrees gives -180, plus one turn is 180. Equal ends give 0 and therefore a full circle.
        if (sweep <= 1e-9)
            sweep += (std::floor((1e-9 - sweep) / twoPi) + 1) * twoPi;
        const std::int64_t n = arcSegments(sweep);
        out.reserve(std::size_t(n + 1));
        // Runs to n inclusive, as n segments need n + 1 points.
        for (std::int64_t i = 0; i <= n; ++i) {
            const double step = sweep * double(i) / double(n);
            const double a = forwards ? a1 + step : a1 - step;
            out.push_back(t.apply(r1 * std::cos(a), r2 * std::sin(a), 0));
        }
        return out;
    }

    // Any other basis, untrimmed. The depth goes on, so a cycle through trimmed curves ends.
    if (depth + 1 > maxCurveDepth)
        throw IfcGeometryError(QStringLiteral("Eine getrimmte Kurve verweist im Kreis auf sich selbst."));
    return curve2(basis, depth + 1);
}

IfcPolyline3 IfcGeometry::indexedCurve(const IfcList& args)
{
    IfcPolyline3 out;
    const std::optional<IfcPolyline3> list = pointList(ref(at(args, 0)));
    if (!list)
        return out;
    const IfcPolyline3& pts = *list;
    const IfcValue& segments = at(args, 1);
    // Without segments the whole point list is the curve, in its own order.
    if (segments.kind() != IfcValue::Kind::list || segments.list().empty())
        return pts;
    std::vector<std::size_t> indices;
    for (const IfcValue& segment : segments.list()) {
        if (segment.kind() != IfcValue::Kind::typed)
            continue;
        const IfcValue* content = &segment.typed().inner();
        // The indices may be wrapped in one more list, ((1, 2, 3)) instead of (1, 2, 3); the extra
        // level is taken off.
        if (content->kind() == IfcValue::Kind::list && content->list().size() == 1 &&
            content->list().front().kind() == IfcValue::Kind::list)
            content = &content->list().front();
        indices.clear();
        bool inside = true;
        if (content->kind() == IfcValue::Kind::list) {
            for (const IfcValue& v : content->list()) {
                // Kept as a double until checked, so that huge values and NaN stay out of range.
                const double index = std::round(num(v)) - 1.0;
                // Indices in the file start at 1. With five points, 5 becomes 4 and passes, while
                // 0 and 6 become -1 and 5 and fail. The negated form also rejects NaN, for which
                // both comparisons are false.
                if (!(index >= 0 && index < double(pts.size()))) {
                    inside = false;
                    break;
                }
                indices.push_back(std::size_t(index));
            }
        }
        // One bad index drops the whole segment, not just that point; the other segments are still
        // joined.
        if (!inside)
            continue;
        // An arc needs exactly three indices; anything else is connected by straight lines.
        if (segment.typed().type == u"IFCARCINDEX" && indices.size() == 3) {
            for (const IfcVec3& p : arc3(pts[indices[0]], pts[indices[1]], pts[indices[2]]))
                appendJoined(out, p);
        } else {
            for (const std::size_t i : indices)
                appendJoined(out, pts[i]);
        }
    }
    return out;
}

// Lays a circle through the three points in the xy plane and walks from p1 through p2 to p3. The
// points of the arc all take p1's z.
IfcPolyline3 IfcGeometry::arc3(const IfcVec3& p1, const IfcVec3& p2, const IfcVec3& p3)
{
    const double x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1], x3 = p3[0], y3 = p3[1];
    const double g = 2 * (x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2));
    // g is four times the signed area of the triangle. Near zero the points lie on one line or
    // coincide, and the divisions by g below would blow up, so the points are returned as they
    // are.
    if (std::abs(g) < 1e-12)
        return {p1, p2, p3};
    const double s1 = x1 * x1 + y1 * y1, s2 = x2 * x2 + y2 * y2, s3 = x3 * x3 + y3 * y3;
    const double cx = ((y2 - y3) * s1 + (y3 - y1) * s2 + (y1 - y2) * s3) / g;
    const double cy = (s1 * (x3 - x2) + s2 * (x1 - x3) + s3 * (x2 - x1)) / g;
    const double radius = std::hypot(x1 - cx, y1 - cy);
    const double a1 = std::atan2(y1 - cy, x1 - cx);
    const double a2 = std::atan2(y2 - cy, x2 - cx);
    const double a3 = std::atan2(y3 - cy, x3 - cx);
    const double d2 = arcTurn(a2 - a1), d3 = arcTurn(a3 - a1);
    // The arc runs counter-clockwise if p2 is met before p3 that way. From 0 to 180 degrees, a p2
    // at 90 gives +180; a p2 at 270 lies beyond p3, so the sweep is -180.
    const bool counterClockwise = d2 < d3;
    double sweep = counterClockwise ? d3 : -arcTurn(a1 - a3);
    if (std::abs(sweep) < 1e-9)
        sweep = counterClockwise ? twoPi : -twoPi;
    const std::int64_t n = arcSegments(sweep);
    IfcPolyline3 out;
    out.reserve(std::size_t(n + 1));
    for (std::int64_t i = 0; i <= n; ++i) {
        const double a = a1 + double(i) * sweep / double(n);
        out.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), p1[2]});
    }
    return out;
}

// Builds a separate open tube for each segment of the directrix: 16 points and 16 triangles, with
// no caps and no points shared between neighbours. A directrix of three points therefore gives 32
// of each.
void IfcGeometry::sweptDisk(const IfcList& args, const IfcTransform& transform, IfcSink& sink)
{
    const IfcPolyline3 directrix = curve2(ref(at(args, 0)));
    const double radius = num(at(args, 1));
    // Written as a negation so that a NaN radius is turned away along with zero and negative ones.
    if (directrix.size() < 2 || !(radius > 0))
        return;
    IfcPolyline3 pts;
    pts.reserve(directrix.size());
    for (const IfcVec3& p : directrix)
        pts.push_back(transform.apply(p));
    const IfcVec3 xImage = transform.dir(1, 0, 0);
    // The radius is scaled by the length of the transformed x axis, so it follows the placement's
    // scale along that axis only.
    const double r = radius * std::sqrt(dot(xImage, xImage));
    for (std::size_t s = 0; s + 1 < pts.size(); ++s) {
        const IfcVec3& p = pts[s];
        const IfcVec3& q = pts[s + 1];
        const IfcVec3 t = norm(minus(q, p));
        // The helper axis must not be parallel to the segment, or the cross product vanishes: a
        // vertical segment crossed with z gives zero, so steep ones use x.
        const IfcVec3 reference = std::abs(t[2]) > 0.9 ? IfcVec3{1, 0, 0} : IfcVec3{0, 0, 1};
        const IfcVec3 u = norm(cross(t, reference));
        const IfcVec3 v = cross(t, u);
        std::array<std::uint32_t, 8> a{}, b{};
        for (std::size_t k = 0; k < 8; ++k) {
            const double theta = double(k) * pi / 4;
            const double c = std::cos(theta) * r, sn = std::sin(theta) * r;
            const IfcVec3 o{u[0] * c + v[0] * sn, u[1] * c + v[1] * sn, u[2] * c + v[2] * sn};
            // Both rings use the same offset, so a[k] and b[k] lie on one line parallel to the
            // segment.
            a[k] = sink.add(p[0] + o[0], p[1] + o[1], p[2] + o[2]);
            b[k] = sink.add(q[0] + o[0], q[1] + o[1], q[2] + o[2]);
        }
        for (std::size_t k = 0; k < 8; ++k) {
            // Wraps from 7 to 0 to close the ring.
            const std::size_t next = (k + 1) % 8;
            // Each side face is split along the diagonal from a[k] to b[next]; both triangles keep
            // the same winding, so changing the order in one would turn it over.
            sink.tri(a[k], a[next], b[next]);
            sink.tri(a[k], b[next], b[k]);
        }
    }
}
