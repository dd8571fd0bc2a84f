#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

// Plane geometry on document points (one unit per PDF point, y downwards).
namespace PlanGeometry {

// (25.4 / 72)²: square millimetres on paper per square document unit.
inline constexpr double paperAreaPerUnit = 0.12445216049382714;

// Even-odd crossing test; fewer than 3 vertices is never inside. Points exactly on the
// boundary fall to either side.
bool pointInPolygon(const QPointF& point, const QList<QPointF>& polygon);
// Distance from the point to the segment a–b.
double distanceToLine(const QPointF& point, const QPointF& a, const QPointF& b);
// Sum of the segment lengths; the closing segment counts when closed and 3 points or more.
double polygonPerimeterDocument(const QList<QPointF>& points, bool closed);
// Shoelace area, positive for either winding; 0 for 2 points or fewer.
double polygonDocumentArea(const QList<QPointF>& points);
double documentAreaToSquareMeters(double area, double scaleFactor);
// Document length to metres at 1:scaleFactor.
double documentLengthToMeters(double length, double scaleFactor);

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
