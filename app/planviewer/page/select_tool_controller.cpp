#include "planviewer/page/select_tool_controller.h"

#include "planviewer/document/input_support.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/plan_input_router.h"
#include "planviewer/rooms/plan_room_controller.h"

#include "core/plan/markup_service.h"
#include "core/plan/plan_geometry.h"

#include <QStringList>

using namespace PlanInput;

namespace {

// Positions compared by their text form, as a drag's change test wants them exact.
QString pointText(const std::optional<QPointF>& p)
{
    return p ? QStringLiteral("%1,%2").arg(p->x(), 0, 'g', 17).arg(p->y(), 0, 'g', 17) : QStringLiteral("-");
}

QString pointsText(const QList<QPointF>& points)
{
    QStringList parts;
    for (const QPointF& p : points)
        parts << pointText(p);
    return parts.join(QLatin1Char(';'));
}

} // namespace

bool SelectToolController::press(const PlanPress& press)
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    const QPointF& doc = press.document;
    const QPointF& point = press.point;
    const QPointF& local = press.local;

    const RoomList rooms = m_parts.document.activeRooms();
    const std::optional<PlanProjectObject> object = m_input.hitTestProjectObject(point);
    const std::optional<PlanRoomController::OpeningHit> opening = m_rooms.hitTestRoomOpening(doc);
    const std::optional<ZarnRoom> stampRoom = m_rooms.hitTestRoomStamp(local);
    const std::optional<PlanMarkup> markup = m_input.hitTestMarkup(point);
    const PlanMeasurementPtr measurement = !opening && !stampRoom && !markup ? m_input.hitTest(point) : nullptr;
    // An area measurement still lets the room under it be found.
    const bool measurementCoversRoom = measurement && measurement->kind() != MeasurementKind::area;
    std::optional<QString> roomId;
    if (opening)
        roomId = opening->roomId;
    else if (stampRoom)
        roomId = stampRoom->id;
    else if (!markup && !measurementCoversRoom)
        if (const std::optional<ZarnRoom> contourRoom = m_rooms.hitTestRoom(point))
            roomId = contourRoom->id;

    s.roomBoundaryEdit = false;
    s.vertexInsertMode = false;
    s.stampMoveMode = false;
    s.stampDragging = false;
    s.draggedVertexIndex.reset();
    sel.clearRecords();
    if (object) {
        sel.selectedObjectId = object->id;
    } else if (roomId) {
        sel.selectedRoomId = roomId;
        if (opening) {
            sel.selectedOpeningId = opening->openingId;
            sel.selectedOpeningRoomId = opening->roomId;
        }
    } else if (markup) {
        sel.selectedMarkupId = markup->id;
    } else if (measurement) {
        sel.selectedMeasurementId = measurement->id;
    }

    if (s.tool == PlanTool::select) {
        ZarnRoom* openingRoom = opening ? findById(rooms, std::optional(opening->roomId)) : nullptr;
        const RoomOpening* hitOpening = openingRoom ? findOpening(*openingRoom, opening->openingId) : nullptr;
        ZarnRoom* stamped = stampRoom ? findById(rooms, std::optional(stampRoom->id)) : nullptr;
        if (object) {
            s.draggedObjectId = object->id;
            s.objectDragLast = doc;
            s.objectDragOrigin = object->position;
        } else if (hitOpening && hitOpening->boundaryStart && hitOpening->boundaryEnd) {
            s.draggedOpeningId = hitOpening->id;
            s.openingDragLast = doc;
            s.openingDragStartOrigin = hitOpening->boundaryStart;
            s.openingDragEndOrigin = hitOpening->boundaryEnd;
            s.openingDragWidthOrigin = hitOpening->widthMeters;
        } else if (stamped) {
            // Stored at once, so the drag has a position to move.
            if (!stamped->stampPosition && !stamped->boundary.isEmpty())
                stamped->stampPosition = PlanGeometry::meanPoint(stamped->boundary);
            if (stamped->stampPosition) {
                s.draggedStampRoomId = stamped->id;
                s.stampDragLast = doc;
                s.stampDragOrigin = stamped->stampPosition;
            }
        } else if (markup) {
            m_markups.beginSelectedMarkupDrag(doc);
        }
    }
    m_parts.viewer.refresh();
    return true;
}

bool SelectToolController::pressSelectedMarkup(const PlanPress& press)
{
    PlanSelection& sel = selection();
    const QPointF& doc = press.document;
    const QPointF& local = press.local;
    if (sel.selectedMarkupId) {
        if (const std::optional<int> corner = m_markups.hitSelectedMarkupResizeHandle(local)) {
            m_markups.beginSelectedMarkupDrag(doc, corner);
            m_parts.viewer.refresh();
            return true;
        }
        if (m_markups.hitSelectedMarkupSelection(local)) {
            m_markups.beginSelectedMarkupDrag(doc);
            m_parts.viewer.refresh();
            return true;
        }
    }
    return false;
}

bool SelectToolController::move(const QPointF& doc)
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    if (s.draggedObjectId && s.objectDragLast) {
        if (sel.selectedObjectId != s.draggedObjectId)
            return true;
        PlanProjectObject* object = findById(m_parts.document.activeProjectObjects(), s.draggedObjectId);
        const QPointF delta = doc - *s.objectDragLast;
        if (object && !delta.isNull()) {
            object->position += delta;
            s.objectDragLast = doc;
            m_parts.viewer.refresh();
        }
        return true;
    }
    if (s.draggedMarkupId && s.markupDragLast) {
        if (sel.selectedMarkupId != s.draggedMarkupId)
            return true;
        PlanMarkup* markup = findById(m_parts.document.activeMarkups(), s.draggedMarkupId);
        if (!markup)
            return true;
        if (!s.resizeCorner || !s.resizeStartBounds || !s.markupDragSnapshot) {
            const QPointF delta = doc - *s.markupDragLast;
            if (!delta.isNull())
                MarkupService::translate(*markup, delta);
        } else {
            MarkupService::resizeFromCorner(*markup, *s.resizeCorner, doc, *s.resizeStartBounds, *s.markupDragSnapshot);
        }
        s.markupDragLast = doc;
        m_parts.viewer.refresh();
        return true;
    }
    if (s.draggedOpeningId && s.openingDragLast) {
        const std::optional<PlanRoomController::OpeningHit> selected = m_rooms.selectedOpening();
        if (!selected || selected->openingId != *s.draggedOpeningId)
            return true;
        ZarnRoom* room = findById(m_parts.document.activeRooms(), selected->roomId);
        RoomOpening* opening = room ? findOpening(*room, selected->openingId) : nullptr;
        if (!opening || !opening->boundaryStart || !opening->boundaryEnd || !opening->wallSegmentIndex)
            return true;
        const QPointF delta = doc - *s.openingDragLast;
        const QPointF start =
            m_rooms.nearestPointOnRoomBoundary(*room, *opening->boundaryStart + delta, opening->wallSegmentIndex)
                .second;
        const QPointF end =
            m_rooms.nearestPointOnRoomBoundary(*room, *opening->boundaryEnd + delta, opening->wallSegmentIndex).second;
        opening->boundaryStart = start;
        opening->boundaryEnd = end;
        opening->widthMeters =
            PlanGeometry::documentLengthToMeters(distance(start, end), m_parts.viewer.scale().scaleFactor());
        s.openingDragLast = doc;
        m_parts.viewer.refresh();
        return true;
    }
    if (s.draggedStampRoomId && s.stampDragLast) {
        if (sel.selectedRoomId != s.draggedStampRoomId)
            return true;
        ZarnRoom* room = findById(m_parts.document.activeRooms(), s.draggedStampRoomId);
        const QPointF delta = doc - *s.stampDragLast;
        if (room && !delta.isNull()) {
            room->stampPosition = room->stampPosition.value_or(doc) + delta;
            s.stampDragLast = doc;
            m_parts.viewer.refresh();
        }
        return true;
    }
    return false;
}

bool SelectToolController::release()
{
    return releaseObject() || releaseStamp() || releaseMarkup() || releaseOpening();
}

bool SelectToolController::releaseObject()
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    if (s.draggedObjectId) {
        const ProjectObjectList objects = m_parts.document.activeProjectObjects();
        const QString id = *s.draggedObjectId;
        const PlanProjectObject* object = sel.selectedObjectId == id ? findById(objects, s.draggedObjectId) : nullptr;
        const std::optional<QPointF> origin = s.objectDragOrigin;
        s.draggedObjectId.reset();
        s.objectDragLast.reset();
        s.objectDragOrigin.reset();
        if (object && origin && object->position != *origin) {
            // The drag moved the object as the pointer went.
            const PlanRecordRef<PlanProjectObject> ref{objects, id};
            const auto place = [ref](const QPointF& at) {
                if (PlanProjectObject* o = ref.get())
                    o->position = at;
            };
            m_parts.viewer.scheduleSave();
            m_parts.history.push({[place, at = *origin] { place(at); }, [place, at = object->position] { place(at); }});
        } else {
            m_parts.viewer.refresh();
        }
        return true;
    }

    return false;
}

bool SelectToolController::releaseStamp()
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    if (s.draggedStampRoomId) {
        const RoomList rooms = m_parts.document.activeRooms();
        const QString id = *s.draggedStampRoomId;
        const ZarnRoom* room = sel.selectedRoomId == id ? findById(rooms, s.draggedStampRoomId) : nullptr;
        const std::optional<QPointF> origin = s.stampDragOrigin;
        s.draggedStampRoomId.reset();
        s.stampDragLast.reset();
        s.stampDragOrigin.reset();
        if (room && origin && room->stampPosition && *room->stampPosition != *origin) {
            const PlanRecordRef<ZarnRoom> ref{rooms, id};
            const auto setStamp = [ref](const QPointF& at) {
                if (ZarnRoom* r = ref.get())
                    r->stampPosition = at;
            };
            m_parts.viewer.scheduleSave();
            m_parts.history.push(
                {[setStamp, at = *origin] { setStamp(at); }, [setStamp, at = *room->stampPosition] { setStamp(at); }});
        } else {
            m_parts.viewer.refresh();
        }
        return true;
    }
    return false;
}

bool SelectToolController::releaseMarkup()
{
    PlanViewerPageState& s = state();
    if (!s.draggedMarkupId)
        return false;
    // A markup move or resize ends.
    const MarkupList markups = m_parts.document.activeMarkups();
    const QString id = *s.draggedMarkupId;
    const PlanMarkup* markup = findById(markups, s.draggedMarkupId);
    const std::optional<PlanMarkup> snapshot = s.markupDragSnapshot;
    const bool changed =
        markup && snapshot &&
        (pointText(markup->start) != pointText(snapshot->start) || pointText(markup->end) != pointText(snapshot->end) ||
         pointsText(markup->points) != pointsText(snapshot->points));
    s.draggedMarkupId.reset();
    s.markupDragLast.reset();
    s.markupDragSnapshot.reset();
    s.resizeCorner.reset();
    s.resizeStartBounds.reset();
    if (changed) {
        const PlanMarkup after = m_markups.cloneMarkup(*markup);
        const PlanRecordRef<PlanMarkup> ref{markups, id};
        const auto apply = [ref](const PlanMarkup& values) {
            if (PlanMarkup* m = ref.get())
                MarkupService::applySnapshot(*m, values);
        };
        m_parts.viewer.scheduleSave();
        m_parts.history.push({[apply, before = *snapshot] { apply(before); }, [apply, after] { apply(after); }});
    } else {
        m_parts.viewer.refresh();
    }
    return true;
}

bool SelectToolController::releaseOpening()
{
    PlanViewerPageState& s = state();
    if (!s.draggedOpeningId)
        return false;
    // An opening drag ends.
    const std::optional<PlanRoomController::OpeningHit> selected = m_rooms.selectedOpening();
    const RoomList rooms = m_parts.document.activeRooms();
    const QString draggedId = *s.draggedOpeningId;
    ZarnRoom* room = selected && selected->openingId == draggedId ? findById(rooms, selected->roomId) : nullptr;
    const RoomOpening* opening = room ? findOpening(*room, draggedId) : nullptr;
    const std::optional<QPointF> startOrigin = s.openingDragStartOrigin;
    const std::optional<QPointF> endOrigin = s.openingDragEndOrigin;
    const std::optional<double> widthOrigin = s.openingDragWidthOrigin;
    s.draggedOpeningId.reset();
    s.openingDragLast.reset();
    s.openingDragStartOrigin.reset();
    s.openingDragEndOrigin.reset();
    s.openingDragWidthOrigin.reset();
    if (opening && startOrigin && endOrigin && opening->boundaryStart && opening->boundaryEnd &&
        (*opening->boundaryStart != *startOrigin || *opening->boundaryEnd != *endOrigin)) {
        // The width it had, which may have been typed in and differ from its ends' distance.
        const double widthBefore = widthOrigin.value_or(PlanGeometry::documentLengthToMeters(
            distance(*startOrigin, *endOrigin), m_parts.viewer.scale().scaleFactor()));
        const PlanRecordRef<ZarnRoom> ref{rooms, room->id};
        PlanSelection* sel = &selection();
        const auto apply = [ref, draggedId, sel](const QPointF& start, const QPointF& end, double width) {
            ZarnRoom* r = ref.get();
            RoomOpening* o = r ? findOpening(*r, draggedId) : nullptr;
            if (!o)
                return;
            o->boundaryStart = start;
            o->boundaryEnd = end;
            o->widthMeters = width;
            sel->selectedRoomId = r->id;
            sel->selectedOpeningRoomId = r->id;
            sel->selectedOpeningId = draggedId;
        };
        m_parts.viewer.scheduleSave();
        m_parts.history.push({[apply, a = *startOrigin, b = *endOrigin, widthBefore] { apply(a, b, widthBefore); },
                              [apply, a = *opening->boundaryStart, b = *opening->boundaryEnd,
                               w = opening->widthMeters] { apply(a, b, w); }});
    } else {
        m_parts.viewer.refresh();
    }
    return true;
}
