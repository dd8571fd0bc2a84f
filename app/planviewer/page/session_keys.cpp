/*
 * Turns key events into actions on the plan page. claimsKey answers, without changing anything,
 * whether the page wants a key in its present state, and handleKeyEvent carries it out; a shortcut
 * added to one usually needs its counterpart in the other. Space is dealt with first because it
 * needs both press and release, the other shortcuts act on the first press, and what none of them
 * takes goes on to key(). The precision zoom keeps the earlier zoom and centre in the page state
 * between its two calls.
 */
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"

#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/page/plan_input_router.h"
#include "planviewer/rooms/plan_room_controller.h"

#include <QKeyEvent>
#include <cmath>

namespace {

bool isSpace(const QKeyEvent* event)
{
    // The text is compared too, for events that deliver a blank under another key code.
    return event->key() == Qt::Key_Space || event->text() == QLatin1String(" ");
}

bool withCtrl(const QKeyEvent* event)
{
    return event->modifiers().testFlag(Qt::ControlModifier);
}

// Tools that gather a series of points; claimsKey claims Enter while one of them is armed.
bool isPolygonTool(PlanTool tool)
{
    return tool == PlanTool::area || tool == PlanTool::perimeter || tool == PlanTool::polyline;
}

} // namespace

bool PlanInputRouter::handleKeyEvent(QKeyEvent* event)
{
    // Repeats of a held key count as neither press nor release, so holding Space does not end the
    // panning and holding a shortcut does not run it again.
    const bool keyDown = event->type() == QEvent::KeyPress && !event->isAutoRepeat();
    const bool keyUp = event->type() == QEvent::KeyRelease && !event->isAutoRepeat();

    if (isSpace(event)) {
        // The flag keeps a second press from storing the hand as the tool to return to.
        if (keyDown && !state().spacePanning) {
            state().toolBeforePan = state().tool;
            state().tool = PlanTool::hand;
            state().spacePanning = true;
            m_parts.viewer.refresh();
            return true;
        }
        if (keyUp && state().spacePanning) {
            state().spacePanning = false;
            if (state().toolBeforePan)
                state().tool = *state().toolBeforePan;
            state().toolBeforePan.reset();
            m_parts.viewer.refresh();
            return true;
        }
    }
    // From here on only first presses count; releases and repeats are left to others.
    if (!keyDown)
        return false;

    const bool ctrl = withCtrl(event);
    const int key = event->key();
    if (ctrl && key == Qt::Key_F) {
        m_controllers.navigation.openTextSearch();
        return true;
    }
    if ((key == Qt::Key_PageDown || key == Qt::Key_PageUp) && m_parts.viewer.pdfController().isReady()) {
        m_controllers.navigation.stepPlanPage(key == Qt::Key_PageDown ? 1 : -1);
        return true;
    }
    if (ctrl && key == Qt::Key_Z) {
        m_parts.viewer.undo();
        return true;
    }
    if (ctrl && key == Qt::Key_Y) {
        m_parts.viewer.redo();
        return true;
    }
    // A selected media markup goes before a selected measurement. With neither, the key is
    // reported as not handled.
    if (ctrl && key == Qt::Key_D) {
        if (m_controllers.markups.selectedMediaMarkup()) {
            m_controllers.markups.duplicateSelectedMarkup();
            return true;
        }
        if (m_parts.selectedMeasurement()) {
            m_controllers.quantities.duplicateSelectedMeasurement();
            return true;
        }
        return false;
    }
    if (key == Qt::Key_F8) {
        togglePrecisionZoom();
        return true;
    }
    // The result decides whether the key counts as handled, so Backspace can pass on if no point
    // was taken back.
    if (key == Qt::Key_Backspace)
        return m_controllers.quantities.undoLastPolygonPoint();
    if (key == Qt::Key_Delete) {
        // The narrower selection wins: with a room and one of its openings selected, only the
        // opening is deleted, and during boundary editing a selected corner goes before its room.
        // Measurements come into play when no markup is selected.
        if (selection().selectedOpeningId)
            m_controllers.rooms.deleteSelectedOpening();
        else if (state().roomBoundaryEdit && selection().selectedVertexIndex)
            m_controllers.rooms.deleteSelectedRoomVertex();
        else if (selection().selectedRoomId)
            m_controllers.rooms.deleteSelectedRoom();
        else if (!selection().selectedMarkupId)
            m_controllers.quantities.deleteSelectedMeasurement();
        else
            m_controllers.markups.deleteSelectedMedia();
        return true;
    }
    if (key == Qt::Key_Escape) {
        // In focus mode the first Escape just leaves that mode; drawing and selection survive
        // until the next one.
        if (m_parts.document.data().planFocusMode) {
            m_controllers.navigation.exitPlanFocusMode();
            return true;
        }
        // Drawing, selection, room tracing, boundary editing and stamp dragging are all dropped
        // together. A mode left on without its points or ids would meet the next press half set
        // up.
        m_parts.state.clearInProgressMeasurement();
        selection().selectedMeasurementId.reset();
        selection().selectedMarkupId.reset();
        selection().selectedObjectId.reset();
        selection().selectedRoomId.reset();
        selection().selectedOpeningId.reset();
        selection().selectedOpeningRoomId.reset();
        selection().markupKind.reset();
        state().markupStart.reset();
        state().markupEnd.reset();
        selection().pendingObjectType.reset();
        state().endOpeningPlacement();
        state().roomTracing = false;
        state().roomAutoDetect = false;
        state().tracePoints.clear();
        state().retraceRoomId.reset();
        state().roomBoundaryEdit = false;
        state().vertexInsertMode = false;
        state().stampMoveMode = false;
        state().stampDragging = false;
        state().draggedVertexIndex.reset();
        selection().selectedVertexIndex.reset();
        state().draggedStampRoomId.reset();
        state().stampDragLast.reset();
        state().stampDragOrigin.reset();
        m_parts.viewer.refresh();
        return true;
    }
    return this->key(event);
}

void PlanInputRouter::togglePrecisionZoom()
{
    PdfViewerController& viewer = m_parts.viewer.pdfController();
    if (state().precisionZoomActive) {
        // Copied out before the resets, which would otherwise wipe the values needed to go back.
        const std::optional<double> zoom = state().zoomBeforePrecision;
        const std::optional<QPointF> center = state().centerBeforePrecision;
        state().precisionZoomActive = false;
        state().zoomBeforePrecision.reset();
        state().centerBeforePrecision.reset();
        if (zoom) {
            // If no centre was stored, the old zoom is restored around the present one.
            if (const std::optional<QPointF> target = center ? center : viewer.centerPosition())
                viewer.showPoint(*target, *zoom, 140);
        }
        m_parts.viewer.refresh();
        return;
    }
    if (!viewer.isReady())
        return;
    const double zoom = viewer.zoom();
    const std::optional<QPointF> center = viewer.centerPosition();
    // Zooms in to at least 3.5 and never out: 1.2 becomes 3.5, while 5.0 stays 5.0.
    const double target = zoom < 3.5 ? 3.5 : zoom;
    const std::optional<QPointF> underPointer =
        state().lastPointerPosition ? viewer.globalToDocument(*state().lastPointerPosition) : std::nullopt;
    // The point under the pointer is the aim; if the pointer has no known position on the plan,
    // the present centre is kept.
    const std::optional<QPointF> zoomCenter = underPointer ? underPointer : center;
    state().precisionZoomActive = true;
    state().zoomBeforePrecision = zoom;
    state().centerBeforePrecision = center;
    if (zoomCenter)
        viewer.showPoint(*zoomCenter, target, 140);
    m_parts.viewer.refresh();
    m_parts.viewer.hideSnack();
    // Shown as a rounded percentage: 3.5 reads as 350 %.
    m_parts.viewer.showSnack(QStringLiteral("F8 Präzisionszoom · %1 % · Fang aktiv").arg(std::lround(target * 100)),
                             900);
}

bool PlanInputRouter::claimsKey(const QKeyEvent* key) const
{
    const PlanViewerPageState& state = this->state();
    const PlanSelection& sel = this->selection();
    if (isSpace(key))
        return true;
    const bool ctrl = withCtrl(key);
    switch (key->key()) {
    case Qt::Key_F:
    case Qt::Key_Z:
    case Qt::Key_Y:
        return ctrl;
    case Qt::Key_D:
        // Without a selection Ctrl+D is left to others.
        return ctrl && (sel.selectedMarkupId || sel.selectedMeasurementId);
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        return m_parts.viewer.pdfController().isReady();
    case Qt::Key_F8:
    case Qt::Key_Delete:
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Backspace:
        // Claimed only while there is a point to take back, in a polygon, a room trace or an
        // angle.
        return !state.polygonPoints.isEmpty() || (state.roomTracing && !state.tracePoints.isEmpty()) ||
               !state.anglePoints.isEmpty();
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return state.roomTracing || isPolygonTool(state.tool);
    default:
        return false;
    }
}
