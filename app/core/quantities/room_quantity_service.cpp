/*
 * Computes area and perimeter from an outline and the plan scale; recalculate stores both in the
 * room and has to run after each boundary change, or the old figures remain.
 */
#include "core/quantities/room_quantity_service.h"

#include "core/plan/plan_geometry.h"
#include "core/plan/zarn_room.h"

RoomGeometryResult RoomQuantityService::geometry(const QList<QPointF>& points, double scaleDenominator)
{
    return {PlanGeometry::polygonAreaSquareMeters(points, scaleDenominator),
            PlanGeometry::polygonPerimeterMeters(points, scaleDenominator)};
}

void RoomQuantityService::recalculate(ZarnRoom& room, double scaleDenominator)
{
    if (room.boundary.size() <= 2)
        return;
    const RoomGeometryResult result = geometry(room.boundary, scaleDenominator);
    room.areaSquareMeters = result.areaSquareMeters;
    room.perimeterMeters = result.perimeterMeters;
}
