#pragma once

#include <QList>
#include <QPointF>

struct ZarnRoom;

// A room's floor area and closed perimeter in metres.
struct RoomGeometryResult {
    double areaSquareMeters = 0;
    double perimeterMeters = 0;
};

// A room's figures from its outline (document points) at the plan's scale 1:N.
class RoomQuantityService {
public:
    static RoomGeometryResult geometry(const QList<QPointF>& points, double scaleDenominator);
    // Sets the room's area and perimeter from its boundary; a room of 2 corners or fewer keeps its figures.
    static void recalculate(ZarnRoom& room, double scaleDenominator);
};
