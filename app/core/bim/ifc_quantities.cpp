/*
 * Measures a triangle mesh in metres and corrects the result for openings. One pass over the
 * triangles yields the volume, the surface and the largest group of similarly facing triangles,
 * and the vertices then give the height and the plan extents. The main normal found there is the
 * kind of direction against which an opening's projected area is taken, and the resulting opening
 * areas feed the deduction step, which returns a reduced copy. Positions and indices stay in model
 * units, and a scale factor converts them. Six of the figures can be written to a plain list and
 * read back by position.
 */
#include "core/bim/ifc_quantities.h"

#include "core/bim/ifc_geometry.h"
#include "core/util/zarn_error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace {

IfcVec3 vertexAt(const std::vector<double>& positions, std::uint32_t v)
{
    // The index is not checked: v must be below positions.size() / 3. Widening before the
    // multiplication keeps large indices from wrapping in 32 bits.
    const std::size_t i = std::size_t(v) * 3;
    return {positions[i], positions[i + 1], positions[i + 2]};
}

IfcVec3 scaled(const IfcVec3& p, double s)
{
    return {p[0] * s, p[1] * s, p[2] * s};
}

double lengthOf(const IfcVec3& v)
{
    return std::sqrt(IfcGeometry::dot(v, v));
}

// The smallest and largest of p · axis over the vertices of a flat position list.
struct Range {
    // Starts inverted, so the first value sets both ends. A range that never received a value has
    // size -infinity, not 0.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    double size() const { return hi - lo; }
};

Range rangeAlong(const std::vector<double>& positions, const IfcVec3& axis)
{
    Range r;
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
        const double d = positions[i] * axis[0] + positions[i + 1] * axis[1] + positions[i + 2] * axis[2];
        r.lo = std::min(r.lo, d);
        r.hi = std::max(r.hi, d);
    }
    return r;
}

// The plan points (x, y) of a flat position list, each once: points within a micrometre (in
// metres, by `scale`) of one another count as one.
std::vector<std::array<double, 2>> distinctPlanPoints(const std::vector<double>& positions, double scale)
{
    // The cell size in model units: with millimetres (scale 0.001) it is 0.001, so x values of
    // 5.0002 and 5.0004 both round to cell 5000 and merge.
    const double grid = scale > 0 ? 1e-6 / scale : 1e-6;
    struct Point {
        long long gx, gy;
        double x, y;
    };
    std::vector<Point> points;
    points.reserve(positions.size() / 3);
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3)
        points.push_back(
            {std::llround(positions[i] / grid), std::llround(positions[i + 1] / grid), positions[i], positions[i + 1]});
    // Sorting puts points of the same cell next to one another, which the comparison with the
    // predecessor below relies on. The result is therefore in cell order, not in input order.
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.gx != b.gx ? a.gx < b.gx : a.gy < b.gy; });
    std::vector<std::array<double, 2>> plan;
    plan.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        if (i == 0 || points[i].gx != points[i - 1].gx || points[i].gy != points[i - 1].gy)
            plan.push_back({points[i].x, points[i].y});
    return plan;
}

// The overlap of two ranges, 0 when they do not overlap.
double overlap(const Range& a, const Range& b)
{
    return std::max(0.0, std::min(a.hi, b.hi) - std::max(a.lo, b.lo));
}

} // namespace

// Adds up signed tetrahedra for the volume and buckets triangles by normal for the main face. The
// volume holds for a closed mesh with consistent winding. A 4 x 0.2 x 2.5 m wall gives volume 2,
// area 22.6, main area 10 (one side, since the opposite side faces the other way), length 4, width
// 0.2 and height 2.5.
IfcElementQuantities IfcElementQuantities::measure(const std::vector<double>& positions,
                                                   const std::vector<std::uint32_t>& indices, double scale)
{
    struct Group {
        double area = 0;
        IfcVec3 normal{0, 0, 0};
    };
    std::vector<Group> groups;
    std::unordered_map<long, std::size_t> groupOf;
    double triple = 0;
    IfcElementQuantities q;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const IfcVec3 a = scaled(vertexAt(positions, indices[t]), scale);
        const IfcVec3 b = scaled(vertexAt(positions, indices[t + 1]), scale);
        const IfcVec3 c = scaled(vertexAt(positions, indices[t + 2]), scale);
        // Six times the signed volume of the tetrahedron from the origin to this triangle. Parts
        // outside the body cancel in the sum, so the sign must stay until the end, where the
        // absolute value makes inward winding count the same.
        triple += IfcGeometry::dot(a, IfcGeometry::cross(b, c));
        const IfcVec3 n = IfcGeometry::cross(IfcGeometry::minus(b, a), IfcGeometry::minus(c, a));
        const double length = lengthOf(n);
        // Degenerate triangles have no usable normal. Written as a negation so that NaN is skipped
        // too.
        if (!(length >= 1e-15))
            continue;
        const double triangleArea = length / 2;
        q.area += triangleArea;
        const IfcVec3 unit{n[0] / length, n[1] / length, n[2] / length};
        // Cells of 0.05 in each normal component; std::round rounds halves away from zero.
        const auto cell = [&](double component) { return long(std::round(component * 20)) + 40; };
        // Each cell lies between 20 and 60, so two decimal digits per component keep the keys
        // distinct: the normal (0, 0, 1) gives 404060.
        const long key = cell(unit[0]) * 10000 + cell(unit[1]) * 100 + cell(unit[2]);
        const auto [it, added] = groupOf.emplace(key, groups.size());
        if (added)
            groups.emplace_back();
        Group& g = groups[it->second];
        g.area += triangleArea;
        // Weighting by area lets large triangles dominate the averaged normal; it is brought to
        // unit length once the main group is known.
        for (std::size_t k = 0; k < 3; ++k)
            g.normal[k] += unit[k] * triangleArea;
    }
    const std::size_t vertices = positions.size() / 3;
    // Without vertices the height would be infinite and the plan mean would divide by zero.
    if (vertices == 0)
        return {};

    const Group* main = nullptr;
    for (const Group& g : groups)
        if (g.area > 0 && (!main || g.area > main->area))
            main = &g;
    if (main) {
        q.mainArea = main->area;
        const double length = lengthOf(main->normal);
        if (length > 0)
            q.mainNormal = IfcVec3{main->normal[0] / length, main->normal[1] / length, main->normal[2] / length};
    }

    double zLo = std::numeric_limits<double>::infinity(), zHi = -zLo;
    for (std::size_t v = 0; v < vertices; ++v) {
        zLo = std::min(zLo, positions[3 * v + 2]);
        zHi = std::max(zHi, positions[3 * v + 2]);
    }
    q.height = (zHi - zLo) * scale;

    // The plan axes over distinct plan points: faces keep their own copies of a corner, a closing
    // point repeats and a prism has the same corner at top and bottom, so counting stored
    // vertices would weigh some corners more and tilt the axes.
    const std::vector<std::array<double, 2>> plan = distinctPlanPoints(positions, scale);
    double meanX = 0, meanY = 0;
    for (const auto& p : plan) {
        meanX += p[0];
        meanY += p[1];
    }
    meanX /= double(plan.size());
    meanY /= double(plan.size());
    double sxx = 0, syy = 0, sxy = 0;
    for (const auto& p : plan) {
        const double dx = p[0] - meanX, dy = p[1] - meanY;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // Where the spread is the same in every direction (a square, a circle) every axis is
    // principal and rounding alone would pick one: take the model's own axes.
    const double spread = sxx + syy;
    // A single plan point has zero spread and passes as even too, which gives extents of 0.
    const bool even = std::abs(sxx - syy) <= 1e-9 * spread && std::abs(sxy) <= 1e-9 * spread;
    // The angle of the principal axis: points along the 45 degree diagonal have sxx = syy and sxy
    // > 0, so atan2 gives 90 degrees and half of it is 45.
    const double theta = even ? 0.0 : std::atan2(2 * sxy, sxx - syy) / 2;
    const double cosT = std::cos(theta), sinT = std::sin(theta);
    Range along, across;
    for (const auto& p : plan) {
        const double dx = p[0] - meanX, dy = p[1] - meanY;
        const double a = dx * cosT + dy * sinT, c = -dx * sinT + dy * cosT;
        along.lo = std::min(along.lo, a), along.hi = std::max(along.hi, a);
        across.lo = std::min(across.lo, c), across.hi = std::max(across.hi, c);
    }
    const double e1 = along.size() * scale, e2 = across.size() * scale;
    // Both extents are horizontal: for a column the length is the longer side of its plan, and the
    // vertical size is in the height.
    q.length = std::max(e1, e2);
    q.width = std::min(e1, e2);
    q.volume = std::abs(triple) / 6;
    return q;
}

// Solves for the crossing point of line and triangle in the triangle's edge coordinates s and r.
// The position along d is not tested, so the line runs both ways from p.
bool IfcElementQuantities::lineHits(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                                    const IfcVec3& p, const IfcVec3& d)
{
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const IfcVec3 a = vertexAt(positions, indices[t]);
        const IfcVec3 e1 = IfcGeometry::minus(vertexAt(positions, indices[t + 1]), a);
        const IfcVec3 e2 = IfcGeometry::minus(vertexAt(positions, indices[t + 2]), a);
        const IfcVec3 h = IfcGeometry::cross(d, e2);
        const double det = IfcGeometry::dot(e1, h);
        // The line is parallel to the triangle's plane, or the triangle is degenerate; dividing by
        // det would be meaningless.
        if (std::abs(det) < 1e-12)
            continue;
        const IfcVec3 s0 = IfcGeometry::minus(p, a);
        const double s = IfcGeometry::dot(s0, h) / det;
        // The small tolerance lets a line through an edge shared by two triangles hit instead of
        // slipping between them.
        if (s < -1e-9 || s > 1.000000001)
            continue;
        const IfcVec3 q = IfcGeometry::cross(s0, e1);
        const double r = IfcGeometry::dot(d, q) / det;
        if (r < -1e-9 || s + r > 1.000000001)
            continue;
        return true;
    }
    return false;
}

// Projects the opening onto the plane across n and reduces it to the share lying over the element.
// n must have unit length, or the projection is scaled with it. Indices come before positions
// here, unlike in the other functions.
double IfcElementQuantities::openingArea(const std::vector<std::uint32_t>& elementIndices,
                                         const std::vector<double>& elementPositions, const IfcVec3& n,
                                         const std::vector<std::uint32_t>& openingIndices,
                                         const std::vector<double>& openingPositions, double scale)
{
    if (openingIndices.size() < 3)
        return 0;
    // Front and back of a closed opening body both project: half the sum counts it once.
    double sum = 0;
    for (std::size_t t = 0; t + 2 < openingIndices.size(); t += 3) {
        const IfcVec3 a = vertexAt(openingPositions, openingIndices[t]);
        const IfcVec3 b = vertexAt(openingPositions, openingIndices[t + 1]);
        const IfcVec3 c = vertexAt(openingPositions, openingIndices[t + 2]);
        sum +=
            std::abs(IfcGeometry::dot(IfcGeometry::cross(IfcGeometry::minus(b, a), IfcGeometry::minus(c, a)), n)) / 2;
    }
    const double projected = sum / 2 * scale * scale;
    if (!(projected > 0))
        return 0;
    const std::size_t count = openingPositions.size() / 3;
    IfcVec3 centre{0, 0, 0};
    for (std::size_t v = 0; v < count; ++v)
        for (std::size_t k = 0; k < 3; ++k)
            centre[k] += openingPositions[3 * v + k] / double(count);
    // An opening whose centre line along n misses the element mesh counts as 0, even if its edge
    // overlaps the element.
    if (!lineHits(elementPositions, elementIndices, centre, n))
        return 0;
    // A reference nearly parallel to n would make the cross product almost zero, so Y replaces X
    // when n points mostly along X.
    const IfcVec3 reference = std::abs(n[0]) >= 0.9 ? IfcVec3{0, 1, 0} : IfcVec3{1, 0, 0};
    const IfcVec3 u = IfcGeometry::norm(IfcGeometry::cross(reference, n));
    const IfcVec3 w = IfcGeometry::cross(n, u);
    const Range openingU = rangeAlong(openingPositions, u), openingW = rangeAlong(openingPositions, w);
    const double e = openingU.size() * openingW.size();
    if (!(e > 0))
        return projected;
    const double overlapU = overlap(rangeAlong(elementPositions, u), openingU);
    const double overlapW = overlap(rangeAlong(elementPositions, w), openingW);
    if (overlapU <= 0 || overlapW <= 0)
        return 0;
    // The share compares bounding rectangles in the plane: an opening 1 wide and 2 high with half
    // its width past the element's edge gives 0.5 * 2 / 2, so half counts. Both areas are in model
    // units, so the ratio needs no scale.
    return projected * std::clamp(overlapU * overlapW / e, 0.0, 1.0);
}

// Tests openings one by one against the limits, never their sum, and one exactly at a limit is not
// deducted. With main area 10, volume 2, areaLimit 2.5 and no volume limit, openings of 2 and 3
// leave main area 7 and volume 1.4. Surface, length, width and height stay gross.
IfcElementQuantities IfcElementQuantities::net(const std::vector<double>& openings, std::optional<double> volumeLimit,
                                               double areaLimit) const
{
    const double thickness = mainArea > 1e-9 ? volume / mainArea : 0;
    double areaDeduction = 0, volumeDeduction = 0;
    for (const double a : openings) {
        const bool overArea = a > areaLimit + 1e-9;
        if (overArea)
            areaDeduction += a;
        // A volume limit is compared with the opening's area times the mean thickness; without one
        // the area test decides. The sum collects areas, which become a volume only further down.
        if (volumeLimit ? a * thickness > *volumeLimit + 1e-9 : overArea)
            volumeDeduction += a;
    }
    if (areaDeduction == 0 && volumeDeduction == 0)
        return *this;
    IfcElementQuantities q = *this;
    q.volume = std::max(0.0, volume - std::min(volumeDeduction, mainArea) * thickness);
    q.mainArea = std::max(0.0, mainArea - areaDeduction);
    // The reduced copy carries no direction, so a caller that still needs the normal must take it
    // from the quantities before deduction.
    q.mainNormal.reset();
    return q;
}

// The order is a contract with fromList, which assigns by position. The main normal is not
// included and is lost on a round trip.
std::array<double, 6> IfcElementQuantities::toList() const
{
    return {volume, area, mainArea, length, width, height};
}

// Anything but an array gives default quantities, a short list leaves the remaining fields at
// their defaults, and entries past the sixth are ignored. A non-number among the first six, null
// included, throws.
IfcElementQuantities IfcElementQuantities::fromList(const nlohmann::ordered_json& list)
{
    IfcElementQuantities q;
    if (!list.is_array())
        return q;
    double* fields[6] = {&q.volume, &q.area, &q.mainArea, &q.length, &q.width, &q.height};
    for (std::size_t i = 0; i < 6 && i < list.size(); ++i) {
        if (!list[i].is_number())
            throw ZarnError(QStringLiteral("Die Mengen eines Bauteils enthalten einen Wert, der keine Zahl ist."));
        *fields[i] = list[i].get<double>();
    }
    return q;
}
