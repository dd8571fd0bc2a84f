/*
 * Measures point lists in document units and converts the results to metres. The plain measures
 * work directly on the points, and the metre versions pass those results through the two unit
 * conversions. cutoutOverlap instead clips the shapes as Qt painter paths; its helpers first wind
 * the polygons one way so that signed areas can be added up. No state is kept between calls.
 */
#include "core/plan/plan_geometry.h"

#include <QLineF>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace {

// The sign of the result tells the winding: (0,0), (2,0), (2,2), (0,2) gives 8 / 2 = 4, and the
// same corners reversed give -4. The modulo joins the last corner to the first, and a closing
// corner that repeats the first adds nothing.
double signedShoelace(const QPolygonF& ring)
{
    double twice = 0;
    const qsizetype n = ring.size();
    for (qsizetype i = 0; i < n; ++i)
        twice += ring[i].x() * ring[(i + 1) % n].y() - ring[(i + 1) % n].x() * ring[i].y();
    return twice / 2;
}

// Every polygon wound one way: Qt's path operations keep the winding of the edges they take over.
QPainterPath closedPathOf(const QList<QPointF>& points)
{
    QPainterPath path;
    // Fewer than three points enclose nothing; the empty path then adds no area to an intersection
    // or a union.
    if (points.size() < 3)
        return path;
    QPolygonF polygon(points);
    if (signedShoelace(polygon) < 0)
        std::reverse(polygon.begin(), polygon.end());
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

// Intersections and unions of polygons wound alike keep the region on the same side of every
// edge, so the signed sum over the subpaths is the covered area, holes taken off. (A
// subtraction would not: the edges it takes from the subtracted shape face the wrong way.)
double coveredArea(const QPainterPath& path)
{
    // A hole comes back as a ring wound the other way, so an outer ring of 100 with a hole of 4
    // sums to 96.
    double sum = 0;
    for (const QPolygonF& ring : path.toSubpathPolygons())
        sum += signedShoelace(ring);
    // Keeps rounding from handing callers an area just below zero.
    return std::max(sum, 0.0);
}

} // namespace

namespace PlanGeometry {

bool pointInPolygon(const QPointF& point, const QList<QPointF>& polygon)
{
    const qsizetype n = polygon.size();
    if (n < 3)
        return false;
    const double x = point.x();
    const double y = point.y();
    bool inside = false;
    // Edges run from vertex j to vertex i, starting with the closing edge from the last vertex to
    // the first.
    for (qsizetype i = 0, j = n - 1; i < n; j = i++) {
        const double xi = polygon[i].x(), yi = polygon[i].y();
        const double xj = polygon[j].x(), yj = polygon[j].y();
        // Being strict at both ends counts a vertex exactly at height y once for the two edges
        // that pass through it. It also skips horizontal edges, whose yj - yi would make the
        // division below fail.
        if ((yi > y) != (yj > y)) {
            const double crossX = xi + (xj - xi) * (y - yi) / (yj - yi);
            // Only crossings to the right of the point flip the state. In the square from (0,0) to
            // (10,10), the point (4,5) has crossings at x = 0 and x = 10; one lies to the right,
            // so it is inside.
            if (x < crossX)
                inside = !inside;
        }
    }
    return inside;
}

QPointF nearestOnSegment(const QPointF& point, const QPointF& a, const QPointF& b)
{
    const QPointF d = b - a;
    const double length2 = QPointF::dotProduct(d, d);
    if (length2 <= 0)
        return a;
    // t runs from 0 at a to 1 at b, and the clamp keeps the result on the segment. With a (0,0), b
    // (10,0) and the point (14,3), t is 140 / 100 = 1.4, cut to 1, which gives b.
    const double t = std::clamp(QPointF::dotProduct(point - a, d) / length2, 0.0, 1.0);
    return a + d * t;
}

double distanceToLine(const QPointF& point, const QPointF& a, const QPointF& b)
{
    return QLineF(point, nearestOnSegment(point, a, b)).length();
}

std::pair<int, QPointF> nearestOnContour(const QList<QPointF>& contour, const QPointF& point,
                                         const std::optional<int>& segmentIndex)
{
    const int n = int(contour.size());
    if (n == 0)
        return {0, point};
    const auto onSegment = [&](int i) { return nearestOnSegment(point, contour.at(i), contour.at((i + 1) % n)); };
    if (segmentIndex) {
        if (*segmentIndex < 0 || *segmentIndex >= n)
            return {*segmentIndex, point};
        return {*segmentIndex, onSegment(*segmentIndex)};
    }
    std::pair<int, QPointF> best{0, onSegment(0)};
    double bestDistance = QLineF(best.second, point).length();
    for (int i = 1; i < n; ++i) {
        const QPointF candidate = onSegment(i);
        const double d = QLineF(candidate, point).length();
        // On a tie the lower index stays, as when the nearest point is a corner shared by two
        // segments.
        if (d < bestDistance) {
            best = {i, candidate};
            bestDistance = d;
        }
    }
    return best;
}

// This averages the vertices and is not the centre of the area: extra points along one side pull
// it that way.
QPointF meanPoint(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return {};
    QPointF sum;
    for (const QPointF& p : points)
        sum += p;
    return sum / double(points.size());
}

double polygonPerimeterDocument(const QList<QPointF>& points, bool closed)
{
    const qsizetype n = points.size();
    if (n < 2)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i + 1 < n; ++i)
        sum += std::hypot(points[i + 1].x() - points[i].x(), points[i + 1].y() - points[i].y());
    // With two points the way back would count the same segment twice.
    if (closed && n >= 3)
        sum += std::hypot(points[0].x() - points[n - 1].x(), points[0].y() - points[n - 1].y());
    return sum;
}

double polygonDocumentArea(const QList<QPointF>& points)
{
    const qsizetype n = points.size();
    if (n <= 2)
        return 0;
    double s = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF& p = points[i];
        const QPointF& q = points[(i + 1) % n];
        s += p.x() * q.y() - q.x() * p.y();
    }
    // The absolute value is taken of the whole sum, so in an outline that crosses itself, parts
    // wound opposite ways cancel each other.
    return std::abs(s) / 2;
}

double documentAreaToSquareMeters(double area, double scaleFactor)
{
    // The scale counts twice because both directions grow with it. At 1:100, a square of 72 by 72
    // units is 645.16 mm² on paper and 6.4516 m² in reality.
    return area * paperAreaPerUnit * scaleFactor * scaleFactor / 1000000.0;
}

double documentLengthToMeters(double length, double scaleFactor)
{
    // 72 units are 25.4 mm on paper, which at 1:100 makes 2.54 m.
    return length * 25.4 / 72 * scaleFactor / 1000;
}

double polygonAreaSquareMeters(const QList<QPointF>& points, double scaleFactor)
{
    return documentAreaToSquareMeters(polygonDocumentArea(points), scaleFactor);
}

double polygonPerimeterMeters(const QList<QPointF>& points, double scaleFactor)
{
    return documentLengthToMeters(polygonPerimeterDocument(points, true), scaleFactor);
}

CutoutOverlap cutoutOverlap(const QList<QPointF>& outline, const QList<QList<QPointF>>& holes,
                            const QList<QPointF>& cutout)
{
    const double whole = polygonDocumentArea(cutout);
    // A cut-out that clipping leaves as it was keeps its own shoelace figure, digit for digit.
    const auto snapped = [whole](double clipped) {
        return std::abs(clipped - whole) <= 1e-9 * whole ? whole : clipped;
    };
    const QPainterPath area = closedPathOf(outline);
    const QPainterPath drawn = closedPathOf(cutout);
    const QPainterPath inside = drawn.intersected(area);
    CutoutOverlap overlap;
    overlap.insideOutline = snapped(coveredArea(inside));
    // With nothing inside the outline, newlyCut stays 0 and the holes need not be united.
    if (overlap.insideOutline <= 0)
        return overlap;
    // The earlier cut-outs are united first, so ground where two of them overlap is taken off
    // once. If 50 units lie inside and 20 of those are already cut, newlyCut is 30.
    QPainterPath taken;
    for (const QList<QPointF>& hole : holes)
        taken = taken.united(closedPathOf(hole));
    const double takenBefore = holes.isEmpty() ? 0 : coveredArea(inside.intersected(taken));
    overlap.newlyCut = snapped(std::max(overlap.insideOutline - takenBefore, 0.0));
    return overlap;
}

} // namespace PlanGeometry
