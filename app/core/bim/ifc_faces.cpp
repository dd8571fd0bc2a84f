// Faces, face sets and the planar polygon triangulation with holes. Triangle lists are compared
// with other tessellations, so every rule below (orientation, bridging, ear order, fan) is kept
// exactly.
#include "core/bim/ifc_geometry.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A face set's 1-based index value as a 0-based index: the nearest integer minus 1, kept as a
// double so that NaN and huge values stay out of range instead of overflowing a cast.
double zeroBased(const IfcValue& v)
{
    // A value that holds no number reads as 0 and becomes −1, which indexWithin rejects like any
    // other index before the first. The value 1 becomes 0.
    return std::round(IfcGeometry::num(v)) - 1.0;
}

bool indexWithin(double index, std::size_t size)
{
    // NaN fails the first comparison and a size of 0 fails the second for every index, so a cast
    // to size_t after this test stays in range.
    return index >= 0 && index < double(size);
}

// The PnIndex list converted; empty when absent, not a list or empty (then nothing is remapped).
std::vector<double> pnIndex(const IfcValue& v)
{
    std::vector<double> out;
    if (v.kind() != IfcValue::Kind::list)
        return out;
    out.reserve(v.list().size());
    for (const IfcValue& item : v.list())
        out.push_back(zeroBased(item));
    return out;
}

double remapped(double index, const std::vector<double>& pn)
{
    // An index outside the list passes unchanged, so an empty list is the identity. With pn {4, 7}
    // the index 1 becomes 7 and the index 5 stays 5; the result still has to be tested against the
    // points.
    return indexWithin(index, pn.size()) ? pn[std::size_t(index)] : index;
}

// The ring with the hole bridged in at the hole's rightmost vertex and the ring vertex chosen for it.
IfcRing2 bridged(const IfcRing2& ring, const IfcRing2& hole)
{
    // Needs a non-empty hole, which triangulate ensures by skipping rings under three points. On
    // equal x the first vertex stays, because the comparison is strict.
    std::size_t a = 0;
    for (std::size_t i = 1; i < hole.size(); ++i)
        if (hole[i][0] > hole[a][0])
            a = i;
    const IfcVec2 h = hole[a];
    const auto distance = [&](const IfcVec2& p) {
        const double dx = p[0] - h[0], dy = p[1] - h[1];
        return dx * dx + dy * dy;
    };
    std::size_t k = 0;
    double best = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        // Ring vertices left of h carry a penalty, so one at or right of h wins however near the
        // others are. For h = (2, 1), the vertex (1, 1) scores 1 + 1e30 and (4, 0) scores 5, so
        // (4, 0) is taken.
        const double d = distance(ring[i]) + (ring[i][0] < h[0] ? 1e30 : 0.0);
        if (i == 0 || d < best) {
            best = d;
            k = i;
        }
    }
    // No ring vertex lies at or right of h. The penalty swallows ordinary distances (1e30 + 5
    // equals 1e30 as a double), so the first pass could not rank these vertices and the nearest is
    // searched again without it.
    if (best >= 1e30) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const double d = distance(ring[i]);
            if (i == 0 || d < best) {
                best = d;
                k = i;
            }
        }
    }
    IfcRing2 out;
    out.reserve(ring.size() + hole.size() + 2);
    out.insert(out.end(), ring.begin(), ring.begin() + std::ptrdiff_t(k) + 1);
    // Running to hole.size() inclusive repeats the hole's start vertex, and ring[k] follows again,
    // so the path leaves the hole along the same bridge. With four ring vertices, a three-point
    // hole, k = 1 and a = 2 the result is r0 r1 h2 h0 h1 h2 r1 r2 r3, nine entries.
    for (std::size_t i = 0; i <= hole.size(); ++i)
        out.push_back(hole[(a + i) % hole.size()]);
    out.push_back(ring[k]);
    out.insert(out.end(), ring.begin() + std::ptrdiff_t(k) + 1, ring.end());
    return out;
}

bool samePoint(const IfcVec2& p, const IfcVec2& q)
{
    // Exact equality is enough, because the doubled vertices of a bridge are copies of the same
    // values.
    return p[0] == q[0] && p[1] == q[1];
}

double edgeSide(const IfcVec2& p, const IfcVec2& q, const IfcVec2& r)
{
    // Twice the signed area of p, q, r: positive when they run counter-clockwise, 0 when they are
    // collinear.
    return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1]);
}

// Inside or on the border of the triangle a, b, c.
bool inTriangle(const IfcVec2& p, const IfcVec2& a, const IfcVec2& b, const IfcVec2& c)
{
    const double d1 = edgeSide(p, a, b), d2 = edgeSide(p, b, c), d3 = edgeSide(p, c, a);
    // Only mixed signs mean outside. A zero counts for neither side, which makes border points
    // inside, and the test holds for both windings of the triangle.
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

// Ear clipping over the merged ring; the rest of the ring is fanned when no ear is found, the
// pass limit is reached or the work budget is spent.
std::vector<int> clipEars(const IfcRing2& pts, qint64 budget)
{
    const int n = int(pts.size());
    std::vector<int> remaining(pts.size());
    for (int i = 0; i < n; ++i)
        remaining[std::size_t(i)] = i;
    std::vector<int> out;
    // Clipping and fanning together give n − 2 triangles for n vertices: each ear removes one
    // vertex, and the last m vertices give m − 2.
    out.reserve(std::size_t(std::max(0, n - 2)) * 3);
    const qint64 passLimit = qint64(n) * qint64(n);
    qint64 work = 0;
    bool spent = false;
    // Each pass cuts one ear or ends the loop. The search starts again at position 0 after every
    // cut, so the triangle order follows from the ring's order alone.
    for (qint64 pass = 0; remaining.size() > 3 && pass < passLimit && !spent; ++pass) {
        const std::size_t count = remaining.size();
        bool found = false;
        for (std::size_t j = 0; j < count && !spent; ++j) {
            // Candidates and point tests draw on the same budget. Without it a ring with few ears
            // could cost on the order of n³ steps: n passes, n candidates, n tests.
            if (++work > budget) {
                spent = true;
                break;
            }
            const int prev = remaining[(j + count - 1) % count];
            const int cur = remaining[j];
            const int next = remaining[(j + 1) % count];
            const IfcVec2& a = pts[std::size_t(prev)];
            const IfcVec2& b = pts[std::size_t(cur)];
            const IfcVec2& c = pts[std::size_t(next)];
            // Twice the area of a, b, c must be clearly positive, so reflex and collinear corners
            // are no ears. The negated form also rejects NaN, which a plain <= test would let
            // through.
            if (!((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) > 1e-14))
                continue;
            bool empty = true;
            for (const int other : remaining) {
                if (other == prev || other == cur || other == next)
                    continue;
                const IfcVec2& p = pts[std::size_t(other)];
                // A bridge puts the same coordinates into the ring twice. The twin of a corner
                // lies on the triangle's border, so inTriangle would count it as inside and block
                // the ears beside every bridge.
                if (samePoint(p, a) || samePoint(p, b) || samePoint(p, c))
                    continue;
                if (++work > budget) {
                    spent = true;
                    break;
                }
                if (inTriangle(p, a, b, c)) {
                    empty = false;
                    break;
                }
            }
            // The point tests were cut short, so `empty` is still true without proof. Leaving here
            // keeps an unchecked ear from being cut.
            if (spent)
                break;
            if (!empty)
                continue;
            out.insert(out.end(), {prev, cur, next});
            remaining.erase(remaining.begin() + std::ptrdiff_t(j));
            found = true;
            break;
        }
        if (!found)
            break;
    }
    // The last three vertices are taken as they are, without the area test.
    if (remaining.size() == 3) {
        out.insert(out.end(), {remaining[0], remaining[1], remaining[2]});
    } else if (remaining.size() > 3) {
        // The fan starts at the first vertex left: {2, 5, 6, 8, 9} gives (2, 5, 6), (2, 6, 8) and
        // (2, 8, 9).
        for (std::size_t j = 1; j + 1 < remaining.size(); ++j)
            out.insert(out.end(), {remaining[0], remaining[j], remaining[j + 1]});
    }
    return out;
}

// Projected pairs compared exactly (0 and −0 alike) to the index of the first 3D point that gave
// them; a pair with NaN is never entered and never found.
class PairLookup {
public:
    void enter(const IfcVec2& pair, int index)
    {
        // NaN has no place in the map's ordering and would break the search for other keys. For a
        // pair already entered, emplace changes nothing, so the first index stays.
        if (!std::isnan(pair[0]) && !std::isnan(pair[1]))
            m_first.emplace(std::pair(pair[0], pair[1]), index);
    }
    int find(const IfcVec2& pair) const
    {
        if (std::isnan(pair[0]) || std::isnan(pair[1]))
            return 0;
        const auto it = m_first.find(std::pair(pair[0], pair[1]));
        // A pair that is not found gives 0, the index of the first point entered; in face3 that is
        // the first point of the outer ring.
        return it == m_first.end() ? 0 : it->second;
    }

private:
    std::map<std::pair<double, double>, int> m_first;
};

} // namespace

double IfcGeometry::signedArea(const IfcRing2& ring)
{
    double sum = 0;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
        const IfcVec2& p = ring[i];
        const IfcVec2& q = ring[(i + 1) % n];
        // The unit square (0,0), (1,0), (1,1), (0,1) adds 0, 1, 1 and 0, so its area is 1. The
        // modulo closes the ring from the last point to the first.
        sum += p[0] * q[1] - q[0] * p[1];
    }
    return sum / 2;
}

std::vector<int> IfcGeometry::triangulate(const IfcRing2& outer, const std::vector<IfcRing2>& holes, IfcRing2& points)
{
    IfcRing2 ring = outer;
    // clipEars accepts only corners that turn left, so the outer ring has to run
    // counter-clockwise.
    if (signedArea(ring) < 0)
        std::reverse(ring.begin(), ring.end());
    for (const IfcRing2& given : holes) {
        if (given.size() < 3)
            continue;
        IfcRing2 hole = given;
        // Holes run the other way round, so that the face stays on the left along the whole merged
        // path, through the bridge and around the hole.
        if (signedArea(hole) > 0)
            std::reverse(hole.begin(), hole.end());
        if (ring.empty()) {
            // No ring vertex to bridge to: the hole's points alone would not be a bridge.
            continue;
        }
        // Each hole is bridged into the ring that already contains the earlier ones. The order of
        // the holes therefore shapes the result, and a bridge may end on a vertex of an earlier
        // hole.
        ring = bridged(ring, hole);
    }
    // The returned indices count from the start of this ring, not of `points`, so they match
    // `points` directly only when it came in empty, as in face3.
    points.insert(points.end(), ring.begin(), ring.end());
    if (ring.size() < 3)
        return {};
    return clipEars(ring, earWorkBudget);
}

void IfcGeometry::face3(const IfcRing3& outer, const std::vector<IfcRing3>& holes, IfcSink& sink)
{
    if (outer.size() < 3)
        return;
    if (outer.size() == 3 && holes.empty()) {
        // Separate statements fix the order in which vertices enter the sink; the evaluation order
        // of function arguments is not specified. The triangle keeps its given winding.
        const std::uint32_t a = sink.add(outer[0]);
        const std::uint32_t b = sink.add(outer[1]);
        const std::uint32_t c = sink.add(outer[2]);
        sink.tri(a, b, c);
        return;
    }
    double nx = 0, ny = 0, nz = 0;
    // Newell's method: the sums over all edges give the normal with twice the ring's area as
    // length, also for concave rings and collinear leading points. The unit square in the x-y
    // plane, counter-clockwise, gives (0, 0, 2).
    for (std::size_t i = 0, n = outer.size(); i < n; ++i) {
        const IfcVec3& p = outer[i];
        const IfcVec3& q = outer[(i + 1) % n];
        nx += (p[1] - q[1]) * (p[2] + q[2]);
        ny += (p[2] - q[2]) * (p[0] + q[0]);
        nz += (p[0] - q[0]) * (p[1] + q[1]);
    }
    const double ax = std::abs(nx), ay = std::abs(ny), az = std::abs(nz);
    // The axis with the largest normal component is dropped, which keeps the projected area as
    // large as possible; ties prefer z, then x. The sign s mirrors the second coordinate so that
    // the outer ring projects counter-clockwise. Triangulate then does not reverse it, and the
    // triangles keep the face's own winding.
    int u = 2, v = 0; // (z, x·s) along y
    double s = ny >= 0 ? 1 : -1;
    if (az >= ax && az >= ay) {
        u = 0;
        v = 1;
        s = nz >= 0 ? 1 : -1;
    } else if (ax >= ay) {
        u = 1;
        v = 2;
        s = nx >= 0 ? 1 : -1;
    }
    const auto project = [&](const IfcVec3& p) { return IfcVec2{p[std::size_t(u)], p[std::size_t(v)] * s}; };

    // Pointers into the caller's rings, in the order of entry, so that an index from the lookup
    // leads back to the unprojected point.
    std::vector<const IfcVec3*> all;
    PairLookup lookup;
    const auto enter = [&](const IfcRing3& ring) {
        for (const IfcVec3& p : ring) {
            lookup.enter(project(p), int(all.size()));
            all.push_back(&p);
        }
    };
    // The outer ring goes first, so its point wins where a hole projects to the same pair.
    enter(outer);
    for (const IfcRing3& hole : holes)
        enter(hole);

    IfcRing2 outer2;
    outer2.reserve(outer.size());
    for (const IfcVec3& p : outer)
        outer2.push_back(project(p));
    std::vector<IfcRing2> holes2;
    holes2.reserve(holes.size());
    for (const IfcRing3& hole : holes) {
        IfcRing2& h = holes2.emplace_back();
        h.reserve(hole.size());
        for (const IfcVec3& p : hole)
            h.push_back(project(p));
    }
    IfcRing2 merged;
    const std::vector<int> triangles = triangulate(outer2, holes2, merged);
    // One slot per position in the merged ring, filled on first use. A bridge vertex that occurs
    // twice there can thus become two sink vertices at the same place.
    std::vector<std::int64_t> vertexOf(merged.size(), -1);
    const auto vertex = [&](int m) {
        std::int64_t& slot = vertexOf[std::size_t(m)];
        if (slot < 0)
            slot = sink.add(*all[std::size_t(lookup.find(merged[std::size_t(m)]))]);
        return std::uint32_t(slot);
    };
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const std::uint32_t a = vertex(triangles[t]);
        const std::uint32_t b = vertex(triangles[t + 1]);
        const std::uint32_t c = vertex(triangles[t + 2]);
        sink.tri(a, b, c);
    }
}

IfcRing3 IfcGeometry::loop(qint64 bound, const IfcTransform& transform)
{
    const IfcListPtr args = m_file.args(bound);
    const EntityRef loopRef = ref(at(*args, 0));
    IfcRing3 ring;
    // Any other kind of loop gives an empty ring, which face3 ignores as an outer ring and faces
    // drops as a hole.
    if (!loopRef || m_file.typeOf(*loopRef) != u"IFCPOLYLOOP")
        return ring;
    const IfcListPtr loopArgs = m_file.args(*loopRef);
    for (const qint64 p : refs(at(*loopArgs, 0)))
        ring.push_back(transform.apply(point(p)));
    if (isEnum(at(*args, 1), u"F"))
        std::reverse(ring.begin(), ring.end());
    return ring;
}

void IfcGeometry::faces(const std::vector<qint64>& faceIds, const IfcTransform& transform, IfcSink& sink)
{
    for (const qint64 face : faceIds) {
        const std::vector<qint64> bounds = refs(at(*m_file.args(face), 0));
        if (bounds.empty())
            continue;
        // Without a bound of the outer type the first bound serves as the outer ring. Of several,
        // the first wins and the others are treated as holes.
        qint64 outerBound = bounds.front();
        for (const qint64 b : bounds) {
            if (m_file.typeOf(b) == u"IFCFACEOUTERBOUND") {
                outerBound = b;
                break;
            }
        }
        std::vector<IfcRing3> holes;
        for (const qint64 b : bounds) {
            if (b == outerBound)
                continue;
            IfcRing3 ring = loop(b, transform);
            // Dropping short rings here also keeps `holes` empty for a plain triangle, which face3
            // then passes on directly.
            if (ring.size() > 2)
                holes.push_back(std::move(ring));
        }
        face3(loop(outerBound, transform), holes, sink);
    }
}

void IfcGeometry::faceSet(const QString& type, const IfcList& args, const IfcTransform& transform, IfcSink& sink)
{
    const std::optional<IfcPolyline3> coordinates = pointList(ref(at(args, 0)));
    if (!coordinates)
        return;
    IfcRing3 pts;
    pts.reserve(coordinates->size());
    for (const IfcVec3& p : *coordinates)
        pts.push_back(transform.apply(p));

    if (type == u"IFCTRIANGULATEDFACESET" || type == u"IFCTRIANGULATEDIRREGULARNETWORK") {
        const IfcValue& coordIndex = at(args, 3);
        if (coordIndex.kind() != IfcValue::Kind::list)
            return;
        const std::vector<double> pn = pnIndex(at(args, 4));
        // One slot per point of the whole set, so neighbouring triangles share their sink
        // vertices, unlike polygonal faces, which each add their own.
        std::vector<std::int64_t> vertexOf(pts.size(), -1);
        for (const IfcValue& triangle : coordIndex.list()) {
            if (triangle.kind() != IfcValue::Kind::list || triangle.list().size() < 3)
                continue;
            std::array<double, 3> index{};
            bool inside = true;
            for (std::size_t k = 0; k < 3; ++k) {
                // The range test comes after the remapping: the index 3 with the PnIndex list (5,
                // 6, 9) leads to the 0-based point 8.
                index[k] = remapped(zeroBased(triangle.list()[k]), pn);
                inside = inside && indexWithin(index[k], pts.size());
            }
            // One bad index drops the whole triangle, before any of its points has entered the
            // sink.
            if (!inside)
                continue;
            std::array<std::uint32_t, 3> v{};
            for (std::size_t k = 0; k < 3; ++k) {
                std::int64_t& slot = vertexOf[std::size_t(index[k])];
                if (slot < 0)
                    slot = sink.add(pts[std::size_t(index[k])]);
                v[k] = std::uint32_t(slot);
            }
            sink.tri(v[0], v[1], v[2]);
        }
        return;
    }

    const std::vector<double> pn = pnIndex(at(args, 3));
    const auto ringOf = [&](const IfcValue& indices) {
        IfcRing3 ring;
        if (indices.kind() != IfcValue::Kind::list)
            return ring;
        ring.reserve(indices.list().size());
        for (const IfcValue& v : indices.list()) {
            const double index = remapped(zeroBased(v), pn);
            // An index out of range is replaced by the first point, so the ring keeps its length;
            // the triangulated form drops the triangle instead.
            if (indexWithin(index, pts.size()))
                ring.push_back(pts[std::size_t(index)]);
            else if (!pts.empty())
                ring.push_back(pts.front());
            else
                throw IfcGeometryError(
                    QStringLiteral("Die Flächenmenge hat keine Koordinaten, auf die ihre Flächen zeigen könnten."));
        }
        return ring;
    };
    for (const qint64 face : refs(at(args, 2))) {
        const IfcListPtr faceArgs = m_file.args(face);
        const IfcRing3 outer = ringOf(at(*faceArgs, 0));
        std::vector<IfcRing3> holes;
        const IfcValue& inner = at(*faceArgs, 1);
        // The second argument is read as holes only for the type with voids.
        if (m_file.typeOf(face) == u"IFCINDEXEDPOLYGONALFACEWITHVOIDS" && inner.kind() == IfcValue::Kind::list) {
            for (const IfcValue& indices : inner.list()) {
                IfcRing3 hole = ringOf(indices);
                if (hole.size() >= 3)
                    holes.push_back(std::move(hole));
            }
        }
        face3(outer, holes, sink);
    }
}
