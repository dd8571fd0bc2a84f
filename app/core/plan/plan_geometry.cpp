#include "core/plan/plan_geometry.h"

#include <QLineF>
#include <algorithm>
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

QPointF nearestOnSegment(const QPointF& point, const QPointF& a, const QPointF& b)
{
    const QPointF d = b - a;
    const double length2 = QPointF::dotProduct(d, d);
    if (length2 <= 0)
        return a;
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
        if (d < bestDistance) {
            best = {i, candidate};
            bestDistance = d;
        }
    }
    return best;
}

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

double polygonAreaSquareMeters(const QList<QPointF>& points, double scaleFactor)
{
    return documentAreaToSquareMeters(polygonDocumentArea(points), scaleFactor);
}

double polygonPerimeterMeters(const QList<QPointF>& points, double scaleFactor)
{
    return documentLengthToMeters(polygonPerimeterDocument(points, true), scaleFactor);
}

} // namespace PlanGeometry
