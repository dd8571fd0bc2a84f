// Capturing rooms by hand, re-tracing and editing their contours, the room dialog and the rooms tab.
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/rooms/plan_room_controller.h"

#include "core/format/zarn_format.h"
#include "core/quantities/room_editing_service.h"
#include "core/quantities/room_quantity_service.h"
#include "core/util/zarn_clock.h"
#include "planviewer/document/input_support.h"
#include "planviewer/document/session_internal.h"

#include <QPointer>
#include <QTimer>

using PlanInput::findById;

namespace {

// The modes that work on the selected room: contour edit with its vertex state, placing its
// stamp and placing an opening.
void endSelectedRoomModes(PlanViewerPageState& s, PlanSelection& sel)
{
    // This ends only the modes tied to one room. The tool, the trace and the auto detection flag
    // are left to the callers, which combine them differently.
    s.endOpeningPlacement();
    s.roomBoundaryEdit = false;
    s.vertexInsertMode = false;
    s.stampMoveMode = false;
    s.stampDragging = false;
    // A vertex index only makes sense for the contour it was taken from. Kept past the end of the
    // mode, it could name a corner of the next selected room.
    sel.selectedVertexIndex.reset();
    s.draggedVertexIndex.reset();
    s.vertexDragOriginal.reset();
}

// Falls back to the select tool with no quantity tool, markup kind or object type armed. The
// selected room stays untouched, so re-tracing can call this and still have its room selected.
void selectToolOnly(PlanViewerPageState& s, PlanSelection& sel)
{
    s.tool = PlanTool::select;
    sel.activeQuantityTool.reset();
    sel.markupKind.reset();
    sel.pendingObjectType.reset();
}

// Arms tracing a new room by hand or taking one from its stamp: the rooms tab shows, every other
// armed mode, selection and drawing in progress ends.
void armRoomMode(PlanViewerPageState& s, PlanSelection& sel, bool tracing)
{
    s.leftSidebarTab = PlanViewerPageState::roomsSidebarTab;
    // Both flags come from one parameter and are opposites: tracing = true gives manual tracing
    // without auto detection, false the reverse.
    s.roomTracing = tracing;
    s.roomAutoDetect = !tracing;
    s.tracePoints.clear();
    // An id left over from a re-trace would make finishRoomCapture overwrite that room's contour
    // instead of creating a new room.
    s.retraceRoomId.reset();
    // Contour edit comes first in the press routing and would take the presses of the trace.
    endSelectedRoomModes(s, sel);
    selectToolOnly(s, sel);
    sel.selectedMeasurementId.reset();
    sel.selectedObjectId.reset();
    sel.selectedRoomId.reset();
}

// Drops the points together with the re-trace target, so the next trace starts as one for a new
// room. roomAutoDetect is not changed here; a caller that needs it off clears it itself.
void endTrace(PlanViewerPageState& s)
{
    s.roomTracing = false;
    s.tracePoints.clear();
    s.retraceRoomId.reset();
    s.lastTraceTapTime.reset();
    s.lastTraceTapPosition.reset();
}

// What the room dialog writes.
void takeDialogFields(ZarnRoom& stored, const ZarnRoom& edited)
{
    // The fields are copied one by one instead of assigning the whole record. Contour, perimeter
    // and openings can have changed while the dialog was open, and the dialog's older copy must
    // not overwrite them.
    stored.number = edited.number;
    stored.level = edited.level;
    stored.name = edited.name;
    stored.heightMeters = edited.heightMeters;
    stored.declaredAreaSquareMeters = edited.declaredAreaSquareMeters;
    // A measured contour keeps its own area.
    if (stored.boundary.isEmpty())
        stored.areaSquareMeters = edited.areaSquareMeters;
    stored.wallFinish = edited.wallFinish;
    stored.ceilingFinish = edited.ceilingFinish;
    stored.floorFinish = edited.floorFinish;
    stored.reviewStatus = edited.reviewStatus;
}

} // namespace

// ---- Arming ----

void PlanRoomController::activateRoomCapture()
{
    if (!m_parts.document.activePlanPath()) {
        m_parts.viewer.showSnack(QStringLiteral("Bitte zuerst einen Plan öffnen."));
        return;
    }
    armRoomMode(state(), selection(), true);
    m_parts.viewer.refresh();
    if (m_parts.viewer.host())
        m_parts.viewer.host()->focusPlanArea();
}

void PlanRoomController::activateRoomAutoDetection()
{
    if (!m_parts.document.activePlanPath()) {
        m_parts.viewer.showSnack(QStringLiteral("Bitte zuerst einen Plan öffnen."));
        return;
    }
    // Taking a room from its stamp reads the PDF text layer, so an open plan is not enough here,
    // while tracing by hand needs no more than that.
    if (!m_parts.viewer.pdfController().isReady()) {
        m_parts.viewer.showSnack(QStringLiteral("Der PDF-Plan ist noch nicht vollständig bereit."));
        return;
    }
    armRoomMode(state(), selection(), false);
    m_parts.viewer.refresh();
    if (m_parts.viewer.host())
        m_parts.viewer.host()->focusPlanArea();
    m_parts.viewer.showSnack(
        QStringLiteral("Raum aus Plan übernehmen: direkt auf den Raumstempel klicken. ZARNOVA liest die "
                       "vorhandene PDF-Textebene und zeigt die Werte zur Kontrolle."));
}

// Arms the same trace as a new room, but for the selected one, which stays selected. Setting
// retraceRoomId is what makes finishRoomCapture replace this room's contour. The old contour stays
// in place until then, so giving up the trace loses nothing.
void PlanRoomController::startSelectedRoomManualTrace()
{
    const std::optional<ZarnRoom> room = m_parts.selectedRoom();
    if (!room)
        return;
    PlanViewerPageState& s = state();
    endSelectedRoomModes(s, selection());
    s.roomAutoDetect = false;
    s.roomTracing = true;
    s.retraceRoomId = room->id;
    s.tracePoints.clear();
    // The remembered last tap belongs to an earlier trace and goes with its points.
    s.lastTraceTapTime.reset();
    s.lastTraceTapPosition.reset();
    selectToolOnly(s, selection());
    m_parts.viewer.refresh();
    if (m_parts.viewer.host())
        m_parts.viewer.host()->focusPlanArea();
    m_parts.viewer.showSnack(QStringLiteral(
        "Raum manuell umfahren: Eckpunkte der Raumkontur anklicken und mit Haken oder Enter abschließen."));
}

void PlanRoomController::toggleSelectedRoomBoundaryEdit()
{
    const std::optional<ZarnRoom> room = m_parts.selectedRoom();
    // Fewer than three corners enclose no area, so there is nothing to edit. A missing selection
    // gives the same message.
    if (!room || room->boundary.size() < 3) {
        m_parts.viewer.showSnack(QStringLiteral("Dieser Raum hat noch keine bearbeitbare Kontur."));
        return;
    }
    PlanViewerPageState& s = state();
    // Must be read before endSelectedRoomModes, which clears the flag. Read afterwards it would be
    // false each time, and the toggle could not switch editing off.
    const bool editing = !s.roomBoundaryEdit;
    endSelectedRoomModes(s, selection());
    s.roomBoundaryEdit = editing;
    s.roomAutoDetect = false;
    // Points already clicked for an unfinished trace are discarded here, not stored.
    endTrace(s);
    s.tool = PlanTool::select;
    m_parts.viewer.refresh();
    if (m_parts.viewer.host())
        m_parts.viewer.host()->focusPlanArea();
}

void PlanRoomController::toggleSelectedRoomStampPlacement()
{
    if (!m_parts.selectedRoom())
        return;
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    // Flipped in place, because endSelectedRoomModes would clear the flag first and the mode could
    // not be toggled off. The competing modes are therefore ended one by one below.
    s.stampMoveMode = !s.stampMoveMode;
    s.endOpeningPlacement();
    s.stampDragging = false;
    s.roomBoundaryEdit = false;
    s.vertexInsertMode = false;
    sel.selectedVertexIndex.reset();
    s.tool = PlanTool::select;
    m_parts.viewer.refresh();
}

void PlanRoomController::toggleRoomVertexInsert()
{
    // The mode lasts for one corner: insertRoomVertexAt switches it off after a successful
    // insertion.
    state().vertexInsertMode = !state().vertexInsertMode;
    selection().selectedVertexIndex.reset();
    m_parts.viewer.refresh();
}

// ---- Closing a trace ----

void PlanRoomController::finishRoomCapture()
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    // While the dialog for a new room is queued or open, the trace is still there, so another
    // Enter would otherwise queue a second dialog for the same points.
    if (m_roomDialogOpen)
        return;
    const std::optional<QString> plan = m_parts.document.activePlanPath();
    if (!plan || s.tracePoints.size() < 3) {
        m_parts.viewer.showSnack(QStringLiteral("Für einen Raum sind mindestens 3 Punkte erforderlich."));
        return;
    }
    // A copy, because endTrace empties s.tracePoints while the contour is still needed for the
    // room.
    const QList<QPointF> points = s.tracePoints;
    const RoomGeometryResult figures = RoomQuantityService::geometry(points, m_parts.viewer.scale().scaleFactor());

    // Two ways to close: with a re-trace id the stored room is changed at once, without one a new
    // room is built and shown in the dialog first.
    if (s.retraceRoomId) {
        // Only the contour and its figures change; no undo entry.
        ZarnRoom* room = findById(m_parts.document.activeRooms(), s.retraceRoomId);
        if (!room)
            return;
        // The pointer leads into the plan's own list, so these assignments change the stored room
        // directly. Name, finishes and openings stay as they were.
        room->boundary = points;
        room->areaSquareMeters = figures.areaSquareMeters;
        room->perimeterMeters = figures.perimeterMeters;
        sel.selectedRoomId = room->id;
        endTrace(s);
        m_parts.viewer.refresh();
        m_parts.viewer.scheduleSave();
        m_parts.viewer.showSnack(QStringLiteral("Raumgeometrie gespeichert · ") +
                                 ZarnFormat::number(figures.areaSquareMeters) + QStringLiteral(" m² · Umfang ") +
                                 ZarnFormat::number(figures.perimeterMeters) + QStringLiteral(" m"));
        return;
    }

    // Until the dialog is confirmed this room exists only as a local value. It joins the plan's
    // list in the timer callback, so cancelling has nothing to take back.
    ZarnRoom room;
    room.id = SessionOps::newId();
    room.planPath = *plan;
    const std::optional<PlanRecord> record = m_parts.document.activePlanRecord();
    // Without a plan record the revision stays empty, and the capture still goes on.
    room.planRevision = record ? record->revision : QString();
    room.createdAt = ZarnClock::nowLocal();
    room.captureSource = RoomCaptureSource::manual;
    room.reviewStatus = RoomReviewStatus::confirmed;
    room.boundary = points;
    room.areaSquareMeters = figures.areaSquareMeters;
    room.perimeterMeters = figures.perimeterMeters;
    // Set before the timer is queued and not inside the callback, so that input arriving in
    // between is also turned away.
    m_roomDialogOpen = true;
    // Once the press or key that closed the trace has been handled: no dialog runs inside the
    // viewer's input.
    QTimer::singleShot(0, m_parts.viewer.lifetime(), [this, room]() mutable {
        // The lifetime object as timer context keeps the callback from running once the viewer is
        // gone. The dialog can also outlast the viewer, hence the QPointer: when it is null, no
        // member may be touched.
        const QPointer<QObject> self(m_parts.viewer.lifetime());
        const bool saved = editRoomDialog(room, true);
        if (!self)
            return;
        // Has to come after the lifetime check and before the test for cancelling. If a cancelled
        // dialog left the flag set, each later attempt to finish a room would return early.
        m_roomDialogOpen = false;
        // Cancelled: the trace and the armed capture stay, so Enter asks again.
        if (!saved || m_parts.viewer.closed() || m_parts.document.activePlanPath() != room.planPath)
            return;
        // activeRooms belongs to the plan that is active now. The comparison with room.planPath
        // above keeps a room traced on one plan from landing in another plan's list.
        m_parts.document.activeRooms()->push_back(room);
        selection().selectedRoomId = room.id;
        endTrace(state());
        m_parts.viewer.refresh();
        m_parts.viewer.scheduleSave();
    });
}

// ---- The room dialog ----

bool PlanRoomController::editRoomDialog(ZarnRoom& room, bool isNew)
{
    // Returns true only if the dialog was confirmed and its result taken over. In each case that
    // returns false, the caller's room is unchanged.
    if (!m_parts.viewer.host() || m_parts.viewer.closed())
        return false;
    // The dialog works on a copy, so cancelling cannot leave half-edited values in the caller's
    // room.
    ZarnRoom edited = room;
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    const bool saved = m_parts.viewer.host()->editRoom(edited, isNew);
    // The lifetime check must stay first, because closed() may only be asked of a viewer that
    // still exists.
    if (!self || m_parts.viewer.closed() || !saved)
        return false;
    // A new room is in no list yet. The caller gets the edited record and adds it itself.
    if (isNew) {
        room = edited;
        return true;
    }
    // Looked up only after the dialog, since the list may have changed while it was open. A room
    // deleted meanwhile is not brought back.
    ZarnRoom* stored = findById(m_parts.document.activeRooms(), room.id);
    if (!stored)
        return false;
    takeDialogFields(*stored, edited);
    // Hands back the merged record, so the caller also sees what changed outside the dialog.
    room = *stored;
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
    return true;
}

// ---- Contour vertices ----

void PlanRoomController::insertRoomVertexAt(const QPointF& point)
{
    if (!selection().selectedRoomId || !m_parts.document.activePlanPath())
        return;
    // The undo actions capture this list handle and the room id, not the room's address, which can
    // become invalid when rooms are added or removed.
    const RoomList rooms = m_parts.document.activeRooms();
    const QString roomId = *selection().selectedRoomId;
    ZarnRoom* room = findById(rooms, roomId);
    if (!room)
        return;
    // If no place on the contour is found, nothing changes and the insert mode stays armed for
    // another click.
    const std::optional<RoomVertexInsertion> at = RoomEditingService::insertionFor(room->boundary, point);
    if (!at)
        return;
    const QList<QPointF> before = room->boundary;
    RoomEditingService::insertVertex(*room, at->index, at->point, m_parts.viewer.scale().scaleFactor());
    const QList<QPointF> after = room->boundary;
    selection().selectedVertexIndex = at->index;
    // Each insertion is armed anew.
    state().vertexInsertMode = false;

    // Sets a whole contour and recomputes the figures with the scale valid at the time of the undo
    // or redo. If the room is gone, only the vertex selection changes.
    const auto setContour = [this, rooms, roomId](const QList<QPointF>& contour, std::optional<int> vertex) {
        if (ZarnRoom* target = findById(rooms, roomId)) {
            target->boundary = contour;
            recalculateRoomGeometry(*target);
        }
        selection().selectedVertexIndex = vertex;
    };
    // The corner is already in, so the pair is pushed and not performed. Undo selects no corner,
    // because the index would name a different one in the old contour; redo selects the inserted
    // corner again.
    m_parts.history.push({[setContour, before] { setContour(before, std::nullopt); },
                          [setContour, after, index = at->index] { setContour(after, index); }});
    m_parts.viewer.scheduleSave();
}

// ---- The rooms tab ----

void PlanRoomController::selectRoomFromList(const QString& roomId)
{
    // The id is stored without a lookup. Code that edits the room searches for it later and
    // returns if no room has it.
    selection().selectedRoomId = roomId;
    selection().selectedMeasurementId.reset();
    selection().selectedObjectId.reset();
    // Only the selection is reported as changed. The document stays the same, so no save is
    // scheduled.
    m_parts.viewer.notify(PlanChange::selection);
    if (m_parts.viewer.host())
        m_parts.viewer.host()->focusPlanArea();
}

PlanRoomController::PlanRoomController(PlanViewerParts parts) : m_parts(parts) {}

PlanViewerPageState& PlanRoomController::state()
{
    return m_parts.state;
}

PlanSelection& PlanRoomController::selection()
{
    return m_parts.selection;
}

const PlanViewerPageState& PlanRoomController::state() const
{
    return m_parts.state;
}

const PlanSelection& PlanRoomController::selection() const
{
    return m_parts.selection;
}
