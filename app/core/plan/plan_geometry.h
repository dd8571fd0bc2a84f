#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <utility>

// Plane geometry on document points (one unit per PDF point, y downwards).
namespace PlanGeometry {

// (25.4 / 72)²: square millimetres on paper per square document unit.
inline constexpr double paperAreaPerUnit = 0.12445216049382714;

// Even-odd crossing test; fewer than 3 vertices is never inside. Points exactly on the
// boundary fall to either side.
bool pointInPolygon(const QPointF& point, const QList<QPointF>& polygon);
// Nearest point to the point on the segment a–b; a itself when the segment has no length.
QPointF nearestOnSegment(const QPointF& point, const QPointF& a, const QPointF& b);
// Distance from the point to the segment a–b.
double distanceToLine(const QPointF& point, const QPointF& a, const QPointF& b);
// Nearest point on a closed contour and the index i of its segment (i to i + 1, the last one back
// to the first point). With segmentIndex only that segment counts; an index off the contour keeps
// the point itself. An empty contour gives (0, point).
std::pair<int, QPointF> nearestOnContour(const QList<QPointF>& contour, const QPointF& point,
                                         const std::optional<int>& segmentIndex = std::nullopt);
// The mean of the points' coordinates; (0, 0) for none.
QPointF meanPoint(const QList<QPointF>& points);
// Sum of the segment lengths; the closing segment counts when closed and 3 points or more.
double polygonPerimeterDocument(const QList<QPointF>& points, bool closed);
// Shoelace area, positive for either winding; 0 for 2 points or fewer.
double polygonDocumentArea(const QList<QPointF>& points);
double documentAreaToSquareMeters(double area, double scaleFactor);
// Document length to metres at 1:scaleFactor.
double documentLengthToMeters(double length, double scaleFactor);
// Area and closed perimeter of a polygon in metres at 1:scaleFactor.
double polygonAreaSquareMeters(const QList<QPointF>& points, double scaleFactor);
double polygonPerimeterMeters(const QList<QPointF>& points, double scaleFactor);

// How a new cut-out meets an area, in square document units: the part of it inside the outline,
// and of that the part not yet taken by the earlier cut-outs (what it really takes away).
struct CutoutOverlap {
    double insideOutline = 0;
    double newlyCut = 0;
};
CutoutOverlap cutoutOverlap(const QList<QPointF>& outline, const QList<QList<QPointF>>& holes,
                            const QList<QPointF>& cutout);

// Half-open rectangle test: left and top edges inside, right and bottom edges outside.
inline bool containsHalfOpen(double left, double top, double right, double bottom, const QPointF& p)
{
    return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
}

} // namespace PlanGeometry

// The free functions under their short names.
using PlanGeometry::distanceToLine;
using PlanGeometry::documentAreaToSquareMeters;
using PlanGeometry::pointInPolygon;
using PlanGeometry::polygonDocumentArea;
using PlanGeometry::polygonPerimeterDocument;
