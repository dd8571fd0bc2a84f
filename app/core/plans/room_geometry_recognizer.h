#pragma once

#include <QList>
#include <QPointF>
#include <cstdint>
#include <vector>

struct RoomGeometryRecognizerTestAccess;

// Turns a room mask (one byte per pixel, row-major, non-zero for set) into an outline along the
// pixel edges, in pixel-corner coordinates of the mask.
class RoomGeometryRecognizer {
public:
    // The boundary loop of the mask with the largest enclosed area; empty when there is none.
    static QList<QPointF> traceOuterContour(const std::vector<std::uint8_t>& mask, std::int64_t width,
                                            std::int64_t height);
    // The traced loop reduced to its essential corners (closed implicitly).
    static QList<QPointF> simplifyContour(const QList<QPointF>& polygon);

private:
    friend struct RoomGeometryRecognizerTestAccess;

    static QList<QPointF> traceLargestOuterContour(const std::vector<std::uint8_t>& mask, std::int64_t width,
                                                   std::int64_t height);
    static QList<QPointF> simplifyClosed(const QList<QPointF>& polygon);
    static double polygonArea(const QList<QPointF>& polygon);
    static QList<QPointF> rdp(const QList<QPointF>& chain);
    static double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b);
};
