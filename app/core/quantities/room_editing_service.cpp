/*
 * Finds what lies under the pointer on a plan and changes the corners of a room outline. Room,
 * opening and edge tests work in document points, while stamp and corner tests first map to the
 * view through toView, so their target sizes stay the same at any zoom. To add a corner,
 * insertionFor gives the index and point that insertVertex takes; both edits then recalculate the
 * room's area and perimeter. The hit tests return pointers into the caller's rooms, valid only
 * until that vector or its openings change.
 */
#include "core/quantities/room_editing_service.h"

#include "core/plan/plan_geometry.h"
#include "core/plan/zarn_room.h"
#include "core/quantities/room_quantity_service.h"

#include <QLineF>
#include <algorithm>

const ZarnRoom* RoomEditingService::hitTestRoom(const std::vector<ZarnRoom>& rooms, const QPointF& point)
{
    for (auto it = rooms.rbegin(); it != rooms.rend(); ++it)
        if (it->boundary.size() >= 3 && PlanGeometry::pointInPolygon(point, it->boundary))
            return &*it;
    return nullptr;
}

const ZarnRoom* RoomEditingService::hitTestStamp(const std::vector<ZarnRoom>& rooms, const QPointF& viewPoint,
                                                 const ToView& toView)
{
    for (auto it = rooms.rbegin(); it != rooms.rend(); ++it) {
        std::optional<QPointF> anchor = it->stampPosition;
        if (!anchor && it->boundary.size() >= 3)
            anchor = PlanGeometry::meanPoint(it->boundary);
        // A point that toView cannot map gives no label, so the room is passed over. An anchor
        // shown at (300, 200) covers x from 197.5 to 402.5 and y from 159 to 241.
        const std::optional<QPointF> shown = anchor ? toView(*anchor) : std::nullopt;
        if (shown && PlanGeometry::containsHalfOpen(shown->x() - stampLabelWidth / 2, shown->y() - stampLabelHeight / 2,
                                                    shown->x() + stampLabelWidth / 2, shown->y() + stampLabelHeight / 2,
                                                    viewPoint))
            return &*it;
    }
    return nullptr;
}

std::optional<RoomEditingService::OpeningHit>
RoomEditingService::hitTestOpening(const std::vector<ZarnRoom>& rooms, const QPointF& point, double maxDistance)
{
    std::optional<OpeningHit> best;
    double bestDistance = maxDistance;
    for (const ZarnRoom& room : rooms)
        for (const RoomOpening& opening : room.openings) {
            if (!opening.boundaryStart || !opening.boundaryEnd)
                continue;
            const double d = PlanGeometry::distanceToLine(point, *opening.boundaryStart, *opening.boundaryEnd);
            // The first opening may lie exactly at maxDistance; after that only a strictly nearer
            // one replaces it, which keeps the earlier of two equally near ones.
            if (d <= bestDistance && (!best || d < bestDistance)) {
                best = OpeningHit{&room, &opening};
                bestDistance = d;
            }
        }
    return best;
}

std::optional<int> RoomEditingService::hitTestVertex(const QPointF& viewPoint, const ZarnRoom& room,
                                                     const ToView& toView)
{
    if (room.boundary.size() <= 2)
        return std::nullopt;
    for (int i = 0; i < room.boundary.size(); ++i) {
        const std::optional<QPointF> vertex = toView(room.boundary.at(i));
        // Takes the first corner in range, not the nearest, so where two corners lie close
        // together the lower index wins.
        if (vertex && QLineF(*vertex, viewPoint).length() <= vertexHitRadius)
            return i;
    }
    return std::nullopt;
}

std::optional<RoomVertexInsertion> RoomEditingService::insertionFor(const QList<QPointF>& boundary,
                                                                    const QPointF& point)
{
    if (boundary.size() < 2)
        return std::nullopt;
    std::optional<RoomVertexInsertion> best;
    double bestDistance = 0;
    for (int k = 0; k < boundary.size(); ++k) {
        const QPointF on = PlanGeometry::nearestOnSegment(point, boundary[k], boundary[(k + 1) % boundary.size()]);
        const double distance = QLineF(point, on).length();
        if (!best || distance < bestDistance) {
            // The new corner goes between the edge's two ends. In a square, the edge from corner 0
            // to 1 gives index 1, and the closing edge from 3 back to 0 gives 4, which appends.
            best = RoomVertexInsertion{k + 1, on};
            bestDistance = distance;
        }
    }
    return best;
}

void RoomEditingService::insertVertex(ZarnRoom& room, int index, const QPointF& point, double scaleDenominator)
{
    // The clamp keeps the insert within the list: a negative index puts the corner first, one past
    // the end appends it.
    room.boundary.insert(std::clamp<qsizetype>(index, 0, room.boundary.size()), point);
    RoomQuantityService::recalculate(room, scaleDenominator);
}

bool RoomEditingService::deleteVertex(ZarnRoom& room, int index, double scaleDenominator)
{
    if (room.boundary.size() < 4 || index < 0 || index >= room.boundary.size())
        return false;
    room.boundary.removeAt(index);
    RoomQuantityService::recalculate(room, scaleDenominator);
    return true;
}

bool RoomEditingService::offsetListsEqual(const QList<QPointF>& a, const QList<QPointF>& b)
{
    if (a.size() != b.size())
        return false;
    // Compares the coordinates exactly, because QPointF's own == is tolerant and would treat a
    // tiny move as no change.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].x() != b[i].x() || a[i].y() != b[i].y())
            return false;
    return true;
}
