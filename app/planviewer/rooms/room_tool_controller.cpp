/*
 * Turns presses, moves, releases, double taps and keys on the plan into actions of the active room
 * mode, and reports whether a mode took the event. Modes are tested in a fixed order and the first
 * match wins. A drag runs across three calls through the page state: the press records what is
 * held and the contour before, the move changes the room directly, and the release clears the drag
 * and records a history step if the contour differs.
 */
#include "planviewer/rooms/room_tool_controller.h"

#include "planviewer/document/input_support.h"
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/rooms/plan_room_controller.h"

#include "core/plan/plan_geometry.h"
#include "core/util/zarn_clock.h"

#include <QKeyEvent>

using namespace PlanInput;

namespace {

// View distances of the trace rules, in logical pixels.
constexpr double traceCloseDistance = 22;
constexpr double traceDoubleTapDistance = 24;
// Longest time between two taps, in milliseconds, for the second to close the contour.
constexpr qint64 traceDoubleTapMs = 450;

// A click either closes the contour, when it lands near the first point or quickly repeats the
// last click, or adds a point. The click that closes is not added itself.
void traceClick(PlanRoomController& rooms, PlanViewerServices& viewer, PlanViewerPageState& s, const QPointF& point,
                const QPointF& local)
{
    // The remembered tap is cleared first, so that the first click of the next trace cannot count
    // as the second half of a double tap.
    const auto close = [&] {
        s.lastTraceTapTime.reset();
        s.lastTraceTapPosition.reset();
        rooms.finishRoomCapture();
    };
    if (s.tracePoints.size() >= 3) {
        // The first point is converted to view coordinates and compared there, so the catching
        // distance stays 22 pixels at any zoom.
        const std::optional<QPointF> first = viewer.pdfController().documentToLocal(s.tracePoints.first());
        if (first && distance(*first, local) <= traceCloseDistance) {
            close();
            return;
        }
    }
    const qint64 now = ZarnClock::nowMillis();
    // A second tap 400 ms later and 10 pixels away closes a contour of three points; after 500 ms
    // it would add a fourth. With fewer than three points a quick tap just adds another.
    if (s.lastTraceTapTime && now - *s.lastTraceTapTime <= traceDoubleTapMs && s.lastTraceTapPosition &&
        distance(*s.lastTraceTapPosition, local) <= traceDoubleTapDistance && s.tracePoints.size() >= 3) {
        close();
        return;
    }
    s.lastTraceTapTime = now;
    s.lastTraceTapPosition = local;
    s.tracePoints.append(point);
    viewer.refresh();
}

} // namespace

// The order of the checks decides when several modes are set: placing an opening comes before
// moving a stamp, then boundary editing, tracing and recognition. Boundary editing takes every
// press, hit or miss.
bool RoomToolController::press(const PlanPress& press)
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    const QPointF& doc = press.document;
    const QPointF& point = press.point;
    const QPointF& local = press.local;
    if (s.openingPlacementRoomId) {
        m_rooms.handleOpeningPlacementTap(doc);
        return true;
    }
    if (s.stampMoveMode) {
        // Without a selected room on the active plan there is no stamp to hold, and the press goes
        // on to the modes below.
        if (ZarnRoom* room = findById(m_parts.document.activeRooms(), sel.selectedRoomId)) {
            room->stampPosition = point;
            s.stampDragging = true;
            m_parts.viewer.refresh();
            return true;
        }
    }
    if (s.roomBoundaryEdit) {
        if (s.vertexInsertMode) {
            m_rooms.insertRoomVertexAt(point);
            return true;
        }
        // A press beside all vertices gives no index, which clears the selected vertex and starts
        // no drag.
        const std::optional<int> index = m_rooms.hitTestSelectedRoomVertex(local);
        sel.selectedVertexIndex = index;
        s.draggedVertexIndex = index;
        const ZarnRoom* room = findById(m_parts.document.activeRooms(), sel.selectedRoomId);
        // The contour is copied before the first move changes it; release() compares against this
        // copy and uses it for the history step.
        s.vertexDragOriginal = index && room ? std::optional(room->boundary) : std::nullopt;
        m_parts.viewer.refresh();
        return true;
    }
    if (s.roomTracing) {
        traceClick(m_rooms, m_parts.viewer, state(), point, local);
        return true;
    }
    if (s.roomAutoDetect) {
        m_rooms.recognizeRoomAt(point);
        return true;
    }
    return false;
}

// Changes the room in place for immediate feedback; saving and the history step wait for
// release(). A drag in progress consumes the move even if its room cannot be found.
bool RoomToolController::move(const QPointF& doc)
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    if (s.stampMoveMode && s.stampDragging) {
        if (ZarnRoom* room = findById(m_parts.document.activeRooms(), sel.selectedRoomId)) {
            room->stampPosition = doc;
            m_parts.viewer.refresh();
        }
        return true;
    }
    if (s.roomBoundaryEdit && s.draggedVertexIndex) {
        ZarnRoom* room = findById(m_parts.document.activeRooms(), sel.selectedRoomId);
        const int index = *s.draggedVertexIndex;
        // The index dates from the press, so it is checked against the boundary as it is now.
        if (room && index >= 0 && index < room->boundary.size()) {
            room->boundary[index] = doc;
            m_rooms.recalculateRoomGeometry(*room);
            m_parts.viewer.notify(PlanChange::rooms);
        }
        return true;
    }
    return false;
}

bool RoomToolController::release()
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    if (s.stampMoveMode && s.stampDragging) {
        s.stampDragging = false;
        m_parts.viewer.refresh();
        m_parts.viewer.scheduleSave();
        return true;
    }
    if (!s.draggedVertexIndex)
        return false;
    const RoomList rooms = m_parts.document.activeRooms();
    const ZarnRoom* room = findById(rooms, sel.selectedRoomId);
    // Copied out before the drag state is cleared; the reset two lines on would otherwise take the
    // old contour with it.
    const std::optional<QList<QPointF>> original = s.vertexDragOriginal;
    s.draggedVertexIndex.reset();
    s.vertexDragOriginal.reset();
    // A press that only selected a vertex leaves the contour equal, and then nothing is saved and
    // no history step is made.
    if (room && original && room->boundary != *original) {
        // The history step may run much later, so it holds a record reference and looks the room
        // up again instead of keeping the pointer.
        const PlanRecordRef<ZarnRoom> ref{rooms, room->id};
        PlanRoomController* roomsFeature = &m_rooms;
        const auto setContour = [roomsFeature, ref](const QList<QPointF>& contour) {
            if (ZarnRoom* r = ref.get()) {
                r->boundary = contour;
                roomsFeature->recalculateRoomGeometry(*r);
            }
        };
        m_parts.viewer.scheduleSave();
        // Both closures own their copy of a contour, the one before the drag and the one after it,
        // so later edits cannot alter what they restore.
        m_parts.history.push({[setContour, before = *original] { setContour(before); },
                              [setContour, after = room->boundary] { setContour(after); }});
    } else {
        m_parts.viewer.refresh();
    }
    return true;
}

bool RoomToolController::doubleTap()
{
    PlanViewerPageState& s = state();
    // Asks for at least three points, the same minimum as closing by click; with fewer the double
    // tap is left to others.
    if (s.roomTracing && s.tracePoints.size() > 2) {
        dropDuplicateLast(s.tracePoints);
        m_rooms.finishRoomCapture();
        return true;
    }
    return false;
}

// There is no check of the number of points here, so finishRoomCapture() must cope with a contour
// of fewer than three.
bool RoomToolController::key(QKeyEvent* event)
{
    // Enter closes the contour being traced.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state().roomTracing) {
        m_rooms.finishRoomCapture();
        return true;
    }
    return false;
}
