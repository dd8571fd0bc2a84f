#include "core/plans/room_geometry_recognizer.h"

QList<QPointF> RoomGeometryRecognizer::traceOuterContour(const std::vector<std::uint8_t>& mask, std::int64_t width,
                                                         std::int64_t height)
{
    return traceLargestOuterContour(mask, width, height);
}

QList<QPointF> RoomGeometryRecognizer::simplifyContour(const QList<QPointF>& polygon)
{
    return simplifyClosed(polygon);
}

QList<QPointF> RoomGeometryRecognizer::traceLargestOuterContour(const std::vector<std::uint8_t>&, std::int64_t,
                                                                std::int64_t)
{
    return {};
}

QList<QPointF> RoomGeometryRecognizer::simplifyClosed(const QList<QPointF>& polygon)
{
    return polygon;
}

double RoomGeometryRecognizer::polygonArea(const QList<QPointF>&)
{
    return 0;
}

QList<QPointF> RoomGeometryRecognizer::rdp(const QList<QPointF>& chain)
{
    return chain;
}

double RoomGeometryRecognizer::distanceToSegment(const QPointF&, const QPointF&, const QPointF&)
{
    return 0;
}
