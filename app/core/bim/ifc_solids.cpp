// Extruded and revolved area solids with their profile definitions, and boxes. Curved profile edges are
// polygons of 24 points; fillets, corner radii and slopes of parameterised profiles are not drawn.
#include "core/bim/ifc_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;

IfcRing2 profileRect(double w, double h)
{
    return {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
}

// n points on a circle about the origin, counter-clockwise from (r, 0).
IfcRing2 profileCircle(double r, int n = 24)
{
    IfcRing2 ring;
    ring.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        ring.push_back({r * std::cos(2 * pi * i / n), r * std::sin(2 * pi * i / n)});
    return ring;
}

// 24 points on an axis-parallel ellipse about the origin, counter-clockwise from (a, 0).
IfcRing2 profileEllipse(double a, double b)
{
    IfcRing2 ring;
    ring.reserve(24);
    for (int i = 0; i < 24; ++i)
        ring.push_back({a * std::cos(pi * i / 12), b * std::sin(pi * i / 12)});
    return ring;
}

IfcRing2 reversedRing(IfcRing2 ring)
{
    std::reverse(ring.begin(), ring.end());
    return ring;
}

IfcRing2 planRing(const IfcPolyline3& points)
{
    IfcRing2 ring;
    ring.reserve(points.size());
    for (const IfcVec3& p : points)
        ring.push_back({p[0], p[1]});
    return ring;
}

} // namespace

std::vector<IfcProfileArea> IfcGeometry::profile(EntityRef id, int depth)
{
    std::vector<IfcProfileArea> areas;
    if (!id || depth > maxProfileDepth)
        return areas;
    const QString& type = m_file.typeOf(*id);
    const IfcListPtr argsPtr = m_file.args(*id);
    const IfcList& args = *argsPtr;
    const auto n = [&](std::size_t i, double fallback = 0.0) { return num(at(args, i), fallback); };
    const EntityRef position = ref(at(args, 2));
    const auto placed = [&](IfcRing2 ring) {
        if (!position)
            return ring;
        const IfcTransform t = axis3(position);
        for (IfcVec2& p : ring) {
            const IfcVec3 q = t.apply(p[0], p[1], 0);
            p = {q[0], q[1]};
        }
        return ring;
    };
    const auto area = [&](IfcRing2 outer, std::vector<IfcRing2> holes = {}) {
        areas.push_back({placed(std::move(outer)), {}});
        for (IfcRing2& hole : holes)
            areas.back().holes.push_back(placed(std::move(hole)));
    };

    if (type == u"IFCRECTANGLEPROFILEDEF" || type == u"IFCROUNDEDRECTANGLEPROFILEDEF") {
        area(profileRect(n(3), n(4)));
    } else if (type == u"IFCRECTANGLEHOLLOWPROFILEDEF") {
        const double x = n(3), y = n(4), t = n(5);
        area(profileRect(x, y), {reversedRing(profileRect(x - 2 * t, y - 2 * t))});
    } else if (type == u"IFCCIRCLEPROFILEDEF") {
        area(profileCircle(n(3)));
    } else if (type == u"IFCCIRCLEHOLLOWPROFILEDEF") {
        const double r = n(3), t = n(4);
        area(profileCircle(r), {reversedRing(profileCircle(r - t))});
    } else if (type == u"IFCELLIPSEPROFILEDEF") {
        area(profileEllipse(n(3), n(4)));
    } else if (type == u"IFCISHAPEPROFILEDEF" || type == u"IFCASYMMETRICISHAPEPROFILEDEF") {
        const double w = n(3) / 2, d = n(4) / 2, tw = n(5) / 2, tf = n(6);
        area({{-w, -d},
              {w, -d},
              {w, -d + tf},
              {tw, -d + tf},
              {tw, d - tf},
              {w, d - tf},
              {w, d},
              {-w, d},
              {-w, d - tf},
              {-tw, d - tf},
              {-tw, -d + tf},
              {-w, -d + tf}});
    } else if (type == u"IFCLSHAPEPROFILEDEF") {
        const double depth3 = n(3), w = n(4, depth3) / 2, d = depth3 / 2, t = n(5);
        area({{-w, -d}, {w, -d}, {w, -d + t}, {-w + t, -d + t}, {-w + t, d}, {-w, d}});
    } else if (type == u"IFCUSHAPEPROFILEDEF") {
        const double d = n(3) / 2, w = n(4) / 2, tw = n(5), tf = n(6);
        area({{-w, -d}, {w, -d}, {w, -d + tf}, {-w + tw, -d + tf}, {-w + tw, d - tf}, {w, d - tf}, {w, d}, {-w, d}});
    } else if (type == u"IFCTSHAPEPROFILEDEF") {
        const double d = n(3) / 2, w = n(4) / 2, tw = n(5) / 2, tf = n(6);
        area({{-tw, -d}, {tw, -d}, {tw, d - tf}, {w, d - tf}, {w, d}, {-w, d}, {-w, d - tf}, {-tw, d - tf}});
    } else if (type == u"IFCCSHAPEPROFILEDEF") {
        // A lipped channel open towards +x: the web on the left, lips of the girth's length.
        const double d = n(3) / 2, w = n(4) / 2, t = n(5), g = n(6);
        area({{-w, -d},
              {w, -d},
              {w, -d + g},
              {w - t, -d + g},
              {w - t, -d + t},
              {-w + t, -d + t},
              {-w + t, d - t},
              {w - t, d - t},
              {w - t, d - g},
              {w, d - g},
              {w, d},
              {-w, d}});
    } else if (type == u"IFCZSHAPEPROFILEDEF") {
        // The web about the y axis; each flange as wide as the flange width, web included, the
        // lower one towards +x and the upper one towards −x.
        const double d = n(3) / 2, w = n(4), tw = n(5) / 2, tf = n(6);
        area({{-tw, -d},
              {w - tw, -d},
              {w - tw, -d + tf},
              {tw, -d + tf},
              {tw, d},
              {-w + tw, d},
              {-w + tw, d - tf},
              {-tw, d - tf}});
    } else if (type == u"IFCARBITRARYCLOSEDPROFILEDEF" || type == u"IFCARBITRARYPROFILEDEFWITHVOIDS") {
        const IfcPolyline3 outer = curve2(ref(at(args, 2)));
        if (outer.size() <= 2)
            return areas;
        IfcProfileArea a{planRing(outer), {}};
        if (type == u"IFCARBITRARYPROFILEDEFWITHVOIDS") {
            for (const qint64 inner : refs(at(args, 3))) {
                const IfcPolyline3 hole = curve2(inner);
                if (hole.size() > 2)
                    a.holes.push_back(planRing(hole));
            }
        }
        areas.push_back(std::move(a));
    } else if (type == u"IFCCOMPOSITEPROFILEDEF") {
        for (const qint64 part : refs(at(args, 2))) {
            std::vector<IfcProfileArea> more = profile(part, depth + 1);
            areas.insert(areas.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
    } else if (type == u"IFCDERIVEDPROFILEDEF") {
        areas = profile(ref(at(args, 2)), depth + 1);
        const EntityRef op = ref(at(args, 3));
        if (!op)
            return areas;
        // A rotation, a uniform scale and a translation; Axis2 is not read, so nothing is mirrored.
        const IfcListPtr opArgs = m_file.args(*op);
        const IfcVec3 o = point(ref(at(*opArgs, 2)));
        const double s = num(at(*opArgs, 3), 1.0);
        const IfcVec3 a = dir(ref(at(*opArgs, 0))).value_or(IfcVec3{1, 0, 0});
        const IfcVec3 x = norm({a[0], a[1], 0});
        const auto tr = [&](IfcRing2& ring) {
            for (IfcVec2& p : ring)
                p = {o[0] + (x[0] * p[0] - x[1] * p[1]) * s, o[1] + (x[1] * p[0] + x[0] * p[1]) * s};
        };
        for (IfcProfileArea& pa : areas) {
            tr(pa.outer);
            for (IfcRing2& hole : pa.holes)
                tr(hole);
        }
    }
    return areas;
}

namespace {

// Whether an end profile has the start profile's areas, rings and points, one for one, so the
// walls can join them point by point.
bool sameShape(const std::vector<IfcProfileArea>& start, const std::vector<IfcProfileArea>& end)
{
    if (start.size() != end.size())
        return false;
    for (std::size_t a = 0; a < start.size(); ++a) {
        if (start[a].outer.size() != end[a].outer.size() || start[a].holes.size() != end[a].holes.size())
            return false;
        for (std::size_t h = 0; h < start[a].holes.size(); ++h)
            if (start[a].holes[h].size() != end[a].holes[h].size())
                return false;
    }
    return true;
}

} // namespace

void IfcGeometry::extrusion(const IfcList& args, const IfcTransform& transform, IfcSink& sink)
{
    const std::vector<IfcProfileArea> areas = profile(ref(at(args, 0)));
    if (areas.empty())
        return;
    // A tapered extrusion ends in its end profile; one that does not match point for point keeps
    // the start profile along the whole depth.
    std::vector<IfcProfileArea> ends;
    if (args.size() > 4) {
        ends = profile(ref(at(args, 4)));
        if (!sameShape(areas, ends))
            ends.clear();
    }
    const std::vector<IfcProfileArea>& tops = ends.empty() ? areas : ends;
    const IfcTransform t = transform * axis3(ref(at(args, 1)));
    // The direction ratios as stored, not normalised: their length scales the depth.
    const IfcVec3 d = dir(ref(at(args, 2))).value_or(IfcVec3{0, 0, 1});
    const double depth = num(at(args, 3));
    const IfcVec3 e{d[0] * depth, d[1] * depth, d[2] * depth};
    const auto bottom = [&](const IfcVec2& p) { return sink.add(t.apply(p[0], p[1], 0)); };
    const auto top = [&](const IfcVec2& p) { return sink.add(t.apply(p[0] + e[0], p[1] + e[1], e[2])); };
    // Every face turns outwards. The caps are triangulated counter-clockwise, so against the
    // profile's normal (e.z < 0) the whole solid turns round; and the walls of a ring that runs
    // the other way than the cap gives it (an outer ring clockwise, a hole counter-clockwise) turn
    // round as well. Vertices are the same either way.
    const bool against = e[2] < 0;
    const auto tri = [&](bool reversed, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        if (reversed)
            sink.tri(a, c, b);
        else
            sink.tri(a, b, c);
    };
    // The walls of one ring with vertices of their own, from the ring at the bottom to its
    // counterpart at the top; outwards for a counter-clockwise outer ring extruded along +z.
    const auto walls = [&](const IfcRing2& ring, const IfcRing2& upper, bool hole) {
        std::vector<std::uint32_t> v;
        v.reserve(2 * ring.size());
        for (std::size_t i = 0; i < ring.size(); ++i) {
            v.push_back(bottom(ring[i]));
            v.push_back(top(upper[i]));
        }
        const double area = signedArea(ring);
        const bool reversed = against != (hole ? area > 0 : area < 0);
        for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
            const std::size_t j = (i + 1) % n;
            tri(reversed, v[2 * i], v[2 * j], v[2 * j + 1]);
            tri(reversed, v[2 * i], v[2 * j + 1], v[2 * i + 1]);
        }
    };
    // One cap of a tapered solid over its own profile area, facing away from the solid.
    const auto cap = [&](const IfcProfileArea& area, bool upper) {
        IfcRing2 points;
        const std::vector<int> triangles = triangulate(area.outer, area.holes, points);
        std::vector<std::uint32_t> v;
        v.reserve(points.size());
        for (const IfcVec2& p : points)
            v.push_back(upper ? top(p) : bottom(p));
        for (std::size_t k = 0; k + 2 < triangles.size(); k += 3) {
            const std::uint32_t a = v[std::size_t(triangles[k])], b = v[std::size_t(triangles[k + 1])],
                                c = v[std::size_t(triangles[k + 2])];
            if (upper)
                tri(against, a, b, c);
            else
                tri(against, a, c, b);
        }
    };
    for (std::size_t k = 0; k < areas.size(); ++k) {
        const IfcProfileArea& area = areas[k];
        if (area.outer.size() < 3)
            continue;
        if (ends.empty()) {
            // Both caps over one triangulation, each point's two vertices side by side.
            IfcRing2 points;
            const std::vector<int> triangles = triangulate(area.outer, area.holes, points);
            std::vector<std::uint32_t> v;
            v.reserve(2 * points.size());
            for (const IfcVec2& p : points) {
                v.push_back(bottom(p));
                v.push_back(top(p));
            }
            for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
                const std::size_t a = std::size_t(triangles[i]), b = std::size_t(triangles[i + 1]),
                                  c = std::size_t(triangles[i + 2]);
                // The bottom cap reversed, facing away from the extrusion.
                tri(against, v[2 * a], v[2 * c], v[2 * b]);
                tri(against, v[2 * a + 1], v[2 * b + 1], v[2 * c + 1]);
            }
        } else {
            cap(area, false);
            cap(tops[k], true);
        }
        walls(area.outer, tops[k].outer, false);
        for (std::size_t h = 0; h < area.holes.size(); ++h)
            walls(area.holes[h], tops[k].holes[h], true);
    }
}

void IfcGeometry::revolution(const IfcList& args, const IfcTransform& transform, IfcSink& sink)
{
    const std::vector<IfcProfileArea> areas = profile(ref(at(args, 0)));
    const EntityRef axisId = ref(at(args, 2));
    if (areas.empty() || !axisId)
        return;
    const IfcListPtr axisArgs = m_file.args(*axisId);
    const IfcVec3 centre = point(ref(at(*axisArgs, 0)));
    const IfcVec3 axis = norm(dir(ref(at(*axisArgs, 1))).value_or(IfcVec3{0, 0, 1}));
    double angle = num(at(args, 3)) * m_angleScale;
    // The axis lies in the profile's plane; a turn about anything else sweeps no body.
    if (std::abs(axis[2]) > 1e-9 || !std::isfinite(angle) || std::abs(angle) < 1e-12)
        return;
    const bool whole = std::abs(angle) >= 2 * pi - 1e-9;
    if (whole)
        angle = std::copysign(2 * pi, angle);
    // At most 15 degrees per step, as curves are drawn.
    const int steps = std::max(1, int(std::ceil(std::abs(angle) / (pi / 12) - 1e-9)));
    const IfcTransform t = transform * axis3(ref(at(args, 1)));
    std::vector<IfcTransform> turns;
    turns.reserve(std::size_t(steps) + 1);
    for (int k = 0; k <= steps; ++k) {
        // Rodrigues' rotation about the axis through `centre`, as a frame.
        const double phi = angle * k / steps, c = std::cos(phi), s = std::sin(phi);
        const auto turned = [&](const IfcVec3& v) {
            const IfcVec3 across = cross(axis, v);
            const double along = dot(axis, v) * (1 - c);
            return IfcVec3{v[0] * c + across[0] * s + axis[0] * along, v[1] * c + across[1] * s + axis[1] * along,
                           v[2] * c + across[2] * s + axis[2] * along};
        };
        const IfcVec3 moved = turned(IfcVec3{-centre[0], -centre[1], -centre[2]});
        turns.push_back(t * IfcTransform::frame(turned({1, 0, 0}), turned({0, 1, 0}), turned({0, 0, 1}),
                                                {moved[0] + centre[0], moved[1] + centre[1], moved[2] + centre[2]}));
    }
    const auto vertex = [&](int k, const IfcVec2& p) { return sink.add(turns[std::size_t(k)].apply(p[0], p[1], 0)); };
    const auto tri = [&](bool reversed, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        if (reversed)
            sink.tri(a, c, b);
        else
            sink.tri(a, b, c);
    };
    for (const IfcProfileArea& area : areas) {
        if (area.outer.size() < 3)
            continue;
        // The profile leaves its plane towards +z or −z, by its side of the axis and the turn's
        // sense; like an extrusion against its normal, the whole solid then turns round.
        IfcVec3 mean{0, 0, 0};
        for (const IfcVec2& p : area.outer) {
            mean[0] += p[0] / double(area.outer.size());
            mean[1] += p[1] / double(area.outer.size());
        }
        const double leaving = cross(axis, minus(mean, centre))[2] * angle;
        if (std::abs(leaving) < 1e-15)
            continue;
        const bool against = leaving < 0;
        const auto walls = [&](const IfcRing2& ring, bool hole) {
            const std::size_t n = ring.size();
            std::vector<std::uint32_t> v;
            v.reserve(n * std::size_t(steps + 1));
            // A whole turn ends on the ring it started from.
            for (int k = 0; k <= steps; ++k)
                for (std::size_t i = 0; i < n; ++i)
                    v.push_back(whole && k == steps ? v[i] : vertex(k, ring[i]));
            const double ringArea = signedArea(ring);
            const bool reversed = against != (hole ? ringArea > 0 : ringArea < 0);
            for (int k = 0; k < steps; ++k)
                for (std::size_t i = 0; i < n; ++i) {
                    const std::size_t j = (i + 1) % n;
                    const std::size_t lo = std::size_t(k) * n, hi = lo + n;
                    tri(reversed, v[lo + i], v[lo + j], v[hi + j]);
                    tri(reversed, v[lo + i], v[hi + j], v[hi + i]);
                }
        };
        if (!whole) {
            IfcRing2 points;
            const std::vector<int> triangles = triangulate(area.outer, area.holes, points);
            std::vector<std::uint32_t> first, last;
            for (const IfcVec2& p : points) {
                first.push_back(vertex(0, p));
                last.push_back(vertex(steps, p));
            }
            for (std::size_t k = 0; k + 2 < triangles.size(); k += 3) {
                const std::size_t a = std::size_t(triangles[k]), b = std::size_t(triangles[k + 1]),
                                  c = std::size_t(triangles[k + 2]);
                // The start faces away from the turn, the end along it.
                tri(against, first[a], first[c], first[b]);
                tri(against, last[a], last[b], last[c]);
            }
        }
        walls(area.outer, false);
        for (const IfcRing2& hole : area.holes)
            walls(hole, true);
    }
}

void IfcGeometry::box(const IfcList& args, const IfcTransform& transform, IfcSink& sink)
{
    const IfcVec3 c = point(ref(at(args, 0)));
    const double x = num(at(args, 1)), y = num(at(args, 2)), z = num(at(args, 3));
    std::array<std::uint32_t, 8> v{};
    for (std::size_t k = 0; k < 8; ++k)
        v[k] = sink.add(transform.apply(c[0] + (k & 1 ? x : 0), c[1] + (k & 2 ? y : 0), c[2] + (k & 4 ? z : 0)));
    static constexpr std::size_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        sink.tri(v[q[0]], v[q[1]], v[q[2]]);
        sink.tri(v[q[0]], v[q[2]], v[q[3]]);
    }
}
