#include "core/plan/plan_geometry.h"

#include <cmath>

namespace PlanGeometry {

bool pointInPolygon(const QPointF& point, const QList<QPointF>& polygon)
{
    const qsizetype n = polygon.size();
    if (n < 3)
        return false;
    const double x = point.x();
    const double y = point.y();
    bool inside = false;
    for (qsizetype i = 0, j = n - 1; i < n; j = i++) {
        const double xi = polygon[i].x(), yi = polygon[i].y();
        const double xj = polygon[j].x(), yj = polygon[j].y();
        if ((yi > y) != (yj > y)) {
            const double crossX = xi + (xj - xi) * (y - yi) / (yj - yi);
            if (x < crossX)
                inside = !inside;
        }
    }
    return inside;
}

double distanceToLine(const QPointF& point, const QPointF& a, const QPointF& b)
{
    const double vx = b.x() - a.x();
    const double vy = b.y() - a.y();
    const double len2 = vx * vx + vy * vy;
    const double px = point.x() - a.x();
    const double py = point.y() - a.y();
    if (len2 == 0)
        return std::hypot(px, py);
    double t = (px * vx + py * vy) / len2;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(px - t * vx, py - t * vy);
}

double polygonPerimeterDocument(const QList<QPointF>& points, bool closed)
{
    const qsizetype n = points.size();
    if (n < 2)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i + 1 < n; ++i)
        sum += std::hypot(points[i + 1].x() - points[i].x(), points[i + 1].y() - points[i].y());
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
    return std::abs(s) / 2;
}

double documentAreaToSquareMeters(double area, double scaleFactor)
{
    return area * paperAreaPerUnit * scaleFactor * scaleFactor / 1000000.0;
}

double documentLengthToMeters(double length, double scaleFactor)
{
    return length * 25.4 / 72 * scaleFactor / 1000;
}

} // namespace PlanGeometry
