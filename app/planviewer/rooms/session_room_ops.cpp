/*
 * Finds the corner, opening, stamp or room under a point, and deletes the selected opening, corner
 * or room in a way that can be undone. The hit tests give back copies, ids or an index, not
 * pointers into the room list. A delete finds its target in the active plan's list, hands an undo
 * and redo pair to the history and schedules a save. The pairs keep the list handle and ids and
 * search again when they run, so they still work after the list has changed. A deleted room takes
 * its quantity links and LV assignments along, and undo returns them.
 */
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/rooms/plan_room_controller.h"

#include "core/plan/plan_geometry.h"
#include "core/quantities/room_editing_service.h"
#include "core/quantities/room_quantity_service.h"
#include "planviewer/document/input_support.h"
#include "planviewer/document/session_internal.h"

#include <QPointer>
#include <algorithm>

using PlanInput::findById;
using SessionOps::indexOfId;
using SessionOps::insertClamped;
using SessionOps::removeById;

namespace {

// Document distance within which an opening's wall segment is hit.
constexpr double openingHitDistance = 14;

// Takes out every element that matches and remembers where each stood, so undo can put them back.
template <class T, class Match> std::vector<std::pair<std::ptrdiff_t, T>> takeOut(std::vector<T>& list, Match match)
{
    // The indexes are positions in the list before anything was removed, in ascending order.
    // Taking A and B out of A B C gives (0, A) and (1, B) and leaves C.
    std::vector<std::pair<std::ptrdiff_t, T>> taken;
    std::vector<T> kept;
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(list.size()); ++i) {
        if (match(list[size_t(i)]))
            taken.emplace_back(i, list[size_t(i)]);
        else
            kept.push_back(list[size_t(i)]);
    }
    list = std::move(kept);
    return taken;
}

// Must go through the entries in ascending order, so that each index is right once the earlier
// ones are back. For C with (0, A) and (1, B), this gives A C and then A B C; backwards it would
// give C B and then A C B.
template <class T> void putBack(std::vector<T>& list, const std::vector<std::pair<std::ptrdiff_t, T>>& taken)
{
    for (const auto& [index, item] : taken)
        insertClamped(list, index, item);
}

} // namespace

// ---- Hit tests ----

std::optional<int> PlanRoomController::hitTestSelectedRoomVertex(const QPointF& viewPoint)
{
    const std::optional<ZarnRoom> room = m_parts.selectedRoom();
    if (!room)
        return std::nullopt;
    // The corners are converted to view coordinates and compared with the pointer there, so
    // closeness is judged on the screen and not in plan units.
    return RoomEditingService::hitTestVertex(viewPoint, *room, [this](const QPointF& document) {
        return m_parts.viewer.pdfController().documentToLocal(document);
    });
}

// Takes a document point, unlike the vertex and stamp tests. The hit distance is in document units
// as well, so its reach on the screen grows with the zoom.
std::optional<PlanRoomController::OpeningHit> PlanRoomController::hitTestRoomOpening(const QPointF& point)
{
    const RoomList rooms = m_parts.document.activeRooms();
    const std::optional<RoomEditingService::OpeningHit> hit =
        RoomEditingService::hitTestOpening(*rooms, point, openingHitDistance);
    // The service returns pointers into the room list. Only the ids leave this method, so a later
    // change to the list cannot leave the caller with a dangling pointer.
    return hit ? std::optional(OpeningHit{hit->opening->id, hit->room->id}) : std::nullopt;
}

// Gives back a copy of the room. Changing it does not change the plan; for that the room must be
// looked up by its id.
std::optional<ZarnRoom> PlanRoomController::hitTestRoomStamp(const QPointF& viewPoint)
{
    const RoomList rooms = m_parts.document.activeRooms();
    if (const ZarnRoom* room = RoomEditingService::hitTestStamp(*rooms, viewPoint, [this](const QPointF& document) {
            return m_parts.viewer.pdfController().documentToLocal(document);
        }))
        return *room;
    return std::nullopt;
}

std::optional<ZarnRoom> PlanRoomController::hitTestRoom(const QPointF& point)
{
    const RoomList rooms = m_parts.document.activeRooms();
    // No converter is passed, so the point has to be in the same coordinates as the contours.
    if (const ZarnRoom* room = RoomEditingService::hitTestRoom(*rooms, point))
        return *room;
    return std::nullopt;
}

std::optional<PlanRoomController::OpeningHit> PlanRoomController::selectedOpening()
{
    // Openings are stored inside their room, so both ids are needed to find one.
    if (!selection().selectedOpeningId || !selection().selectedOpeningRoomId)
        return std::nullopt;
    const RoomList rooms = m_parts.document.activeRooms();
    const ZarnRoom* room = PlanRecordRef<ZarnRoom>{rooms, *selection().selectedOpeningRoomId}.get();
    if (!room)
        return std::nullopt;
    // An id whose opening no longer exists counts as no selection. The stale ids themselves are
    // not cleared here.
    for (const RoomOpening& opening : room->openings)
        if (opening.id == *selection().selectedOpeningId)
            return OpeningHit{opening.id, room->id};
    return std::nullopt;
}

// ---- Deleting ----

void PlanRoomController::deleteSelectedOpening()
{
    const std::optional<OpeningHit> selected = selectedOpening();
    if (!selected)
        return;
    const RoomList rooms = m_parts.document.activeRooms();
    const QString roomId = selected->roomId;
    const QString openingId = selected->openingId;
    // Neither this lookup nor the search for the opening is checked, because selectedOpening has
    // just found both in the same list. Nothing that changes the list may be put in between.
    ZarnRoom* room = findById(rooms, roomId);
    const auto found = std::find_if(room->openings.begin(), room->openings.end(),
                                    [&openingId](const RoomOpening& o) { return o.id == openingId; });
    // Position and full copy are taken before the removal, since undo needs both.
    const qsizetype index = std::distance(room->openings.begin(), found);
    const RoomOpening opening = *found;
    // The history entry keeps this plain pointer, so the selection object must live at least as
    // long as the entry.
    PlanSelection* sel = &selection();
    // Serves as the first deletion and as redo. The selection is cleared only if it still names
    // this opening, so redo leaves another selected opening alone.
    const auto remove = [rooms, roomId, openingId, sel] {
        if (ZarnRoom* target = findById(rooms, roomId))
            target->openings.removeIf([&openingId](const RoomOpening& o) { return o.id == openingId; });
        if (sel->selectedOpeningId == openingId) {
            sel->selectedOpeningId.reset();
            sel->selectedOpeningRoomId.reset();
        }
    };
    // Nothing has been removed up to here: perform carries out the second action, where push is
    // used elsewhere for changes already made.
    m_parts.history.perform({[rooms, roomId, index, opening, sel] {
                                 ZarnRoom* target = findById(rooms, roomId);
                                 if (!target)
                                     return;
                                 // If an opening with this id is already there, undo leaves the
                                 // list as it is, so the id cannot appear twice.
                                 for (const RoomOpening& o : target->openings)
                                     if (o.id == opening.id)
                                         return;
                                 // The list may be shorter by now. An opening taken from index 3
                                 // goes to index 1, the end, if only one other is left.
                                 target->openings.insert(std::clamp<qsizetype>(index, 0, target->openings.size()),
                                                         opening);
                                 sel->selectedRoomId = roomId;
                                 sel->selectedOpeningRoomId = roomId;
                                 sel->selectedOpeningId = opening.id;
                             },
                             remove});
    m_parts.viewer.scheduleSave();
}

void PlanRoomController::deleteSelectedRoomVertex()
{
    if (!selection().selectedRoomId || !selection().selectedVertexIndex || !m_parts.document.activePlanPath())
        return;
    const RoomList rooms = m_parts.document.activeRooms();
    const QString roomId = *selection().selectedRoomId;
    ZarnRoom* room = findById(rooms, roomId);
    const int index = *selection().selectedVertexIndex;
    // The selected index can be older than the contour, so it is checked against the present
    // number of corners.
    if (!room || index < 0 || index >= room->boundary.size())
        return;
    // Both copies hold the whole room, but the undo actions take only contour, area and perimeter
    // from them.
    const ZarnRoom before = *room;
    // On false the room has too few corners to lose one: a triangle stays a triangle, and no undo
    // entry is made.
    if (!RoomEditingService::deleteVertex(*room, index, m_parts.viewer.scale().scaleFactor())) {
        m_parts.viewer.showSnack(QStringLiteral("Ein Raum benötigt mindestens 3 Eckpunkte."));
        return;
    }
    const ZarnRoom after = *room;
    // The index now names another vertex (or none); a second Delete must not take that one too.
    selection().selectedVertexIndex.reset();

    // Both actions set the contour and the figures it gives, and keep whatever else changed since.
    const auto contourOf = [rooms, roomId](const ZarnRoom& shape) {
        return [rooms, roomId, shape] {
            if (ZarnRoom* target = findById(rooms, roomId)) {
                // The figures are put back as they were stored, not recomputed. After a change of
                // scale, undo therefore shows the earlier area, whereas undoing an insertion
                // calculates with the new scale.
                target->boundary = shape.boundary;
                target->areaSquareMeters = shape.areaSquareMeters;
                target->perimeterMeters = shape.perimeterMeters;
            }
        };
    };
    m_parts.history.push({contourOf(before), contourOf(after)});
    m_parts.viewer.scheduleSave();
}

void PlanRoomController::deleteSelectedRoom()
{
    const std::optional<ZarnRoom> room = m_parts.selectedRoom();
    if (!room)
        return;
    // Blank number and name give "Der Raum". With number 12 and no name, the outer trim drops the
    // trailing blank and leaves "Raum 12".
    const QString label = room->number.trimmed().isEmpty() && room->name.trimmed().isEmpty()
                              ? QStringLiteral("Der Raum")
                              : (QStringLiteral("Raum ") + room->number + QLatin1Char(' ') + room->name).trimmed();

    // The viewer can be destroyed while the question is open, so its lifetime is tested before any
    // member is used again. Without a host nobody can confirm, and nothing is deleted.
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    const bool confirmed =
        m_parts.viewer.host() && m_parts.viewer.host()->confirmDelete(
                                     QStringLiteral("pv.deleteRoom"), QStringLiteral("Raum löschen?"),
                                     label + QStringLiteral(" wird mit Umriss, Öffnungen und LV-Zuordnungen aus "
                                                            "dem Plan entfernt. Mit Strg+Z holst du ihn zurück."));
    if (!self || m_parts.viewer.closed() || !confirmed)
        return;

    const QString roomId = room->id;
    // The question named one particular room. If the selection has moved on or no plan is active
    // any more, the answer no longer applies.
    if (selection().selectedRoomId != roomId || !m_parts.document.activePlanPath())
        return;
    const RoomList rooms = m_parts.document.activeRooms();
    const std::ptrdiff_t index = indexOfId(*rooms, roomId);
    if (index < 0)
        return;
    PlanStateDocument& doc = m_parts.document.edit();
    // Copied before the erase. Undo and redo share this one record, so what redo writes into it is
    // what the next undo restores.
    auto removed = std::make_shared<ZarnRoom>((*rooms)[size_t(index)]);
    rooms->erase(rooms->begin() + index);
    // Links of a room carry either its id or the id followed by "|" and more. The separator
    // matters: for room r1, "r1|x" matches, but "r12" does not.
    const QString sourcePrefix = roomId + QLatin1Char('|');
    const auto ofRoom = [roomId, sourcePrefix](const QuantitySourceLink& link) {
        return link.sourceKind == QuantitySourceKind::room &&
               (link.sourceId == roomId || link.sourceId.startsWith(sourcePrefix));
    };
    const auto assignedToRoom = [roomId](const RoomLvAssignment& a) { return a.roomId == roomId; };
    // Held by shared pointer for the same reason: redo refills the lists that undo puts back.
    auto links = std::make_shared<std::vector<std::pair<std::ptrdiff_t, QuantitySourceLink>>>(
        takeOut(doc.quantitySourceLinks, ofRoom));
    auto assignments = std::make_shared<std::vector<std::pair<std::ptrdiff_t, RoomLvAssignment>>>(
        takeOut(doc.roomLvAssignments, assignedToRoom));
    // The number is listed as taken over, so reading the plan's stamps again does not bring the room
    // back. Undo leaves it listed: the room is back under that number, and the stamp is still taken.
    const QString stampPlan = removed->planPath.isEmpty() ? *m_parts.document.activePlanPath() : removed->planPath;
    doc.markStampRoomTaken(stampPlan, removed->number);
    selection().selectedRoomId.reset();

    // Both plain pointers stay in the history entry, so the document and the selection must
    // outlive it.
    PlanStateDocument* document = &m_parts.document.edit();
    PlanSelection* selected = &selection();
    // Does nothing if a room with this id is in the list already; otherwise room, links and
    // assignments would be there twice.
    m_parts.history.push({[rooms, removed, index, links, assignments, document, selected] {
                              if (findById(rooms, removed->id))
                                  return;
                              insertClamped(*rooms, index, *removed);
                              putBack(document->quantitySourceLinks, *links);
                              putBack(document->roomLvAssignments, *assignments);
                              selected->selectedRoomId = removed->id;
                          },
                          [rooms, removed, stampPlan, links, assignments, ofRoom, assignedToRoom, document, selected] {
                              // The room may have been edited since the undo. Its present state is
                              // saved before the removal, so the next undo brings back the edited
                              // room and not the first copy.
                              if (ZarnRoom* current = findById(rooms, removed->id))
                                  *removed = *current;
                              removeById(*rooms, removed->id);
                              // Uses the number from the refreshed record, so a room renumbered
                              // after the undo is listed under its new number. The links and
                              // assignments are likewise collected anew, including those added
                              // meanwhile.
                              document->markStampRoomTaken(stampPlan, removed->number);
                              *links = takeOut(document->quantitySourceLinks, ofRoom);
                              *assignments = takeOut(document->roomLvAssignments, assignedToRoom);
                              // Another room selected in the meantime stays selected.
                              if (selected->selectedRoomId == removed->id)
                                  selected->selectedRoomId.reset();
                          }});
    m_parts.viewer.scheduleSave();
}

// ---- Boundary geometry ----

std::pair<int, QPointF> PlanRoomController::nearestPointOnRoomBoundary(const ZarnRoom& room, const QPointF& point,
                                                                       const std::optional<int>& segmentIndex) const
{
    // Only the contour of the room is used, so the result does not depend on its stored figures.
    return PlanGeometry::nearestOnContour(room.boundary, point, segmentIndex);
}

void PlanRoomController::recalculateRoomGeometry(ZarnRoom& room) const
{
    // Writes into the room that is passed in, using the scale at the time of the call. The caller
    // must therefore pass the stored room and not a copy if the plan is to change.
    RoomQuantityService::recalculate(room, m_parts.viewer.scale().scaleFactor());
}
