/*
 * Turns key presses on the plan page into commands and answers in advance which keys the page
 * wants. handleKeyEvent takes the space bar first, then page-wide shortcuts, then Delete and
 * Escape, and hands what is left to m_input. It works on the same m_state that the pointer code
 * fills, so the current selection and mode decide what a key does. claimsKey reads that state
 * without changing it and has to stay in step with the keys handled here.
 */
#include "planviewer/page/plan_viewer_session.h"

#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/page/plan_input_router.h"

#include <QKeyEvent>
#include <cmath>

namespace {

// The text is compared as well, so an event that carries a blank under another key code still
// counts.
bool isSpace(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Space || event->text() == QLatin1String(" ");
}

bool withCtrl(const QKeyEvent* event)
{
    return event->modifiers().testFlag(Qt::ControlModifier);
}

bool isPolygonTool(PlanTool tool)
{
    return tool == PlanTool::area || tool == PlanTool::perimeter || tool == PlanTool::polyline;
}

} // namespace

bool PlanViewerSession::handleKeyEvent(QKeyEvent* event)
{
    // Auto-repeats count as neither down nor up, so a held space bar switches the tool once and a
    // held Ctrl+Z undoes one step.
    const bool keyDown = event->type() == QEvent::KeyPress && !event->isAutoRepeat();
    const bool keyUp = event->type() == QEvent::KeyRelease && !event->isAutoRepeat();

    if (isSpace(event)) {
        if (keyDown && !m_state.spacePanning) {
            // The tool in use is remembered before the hand replaces it. The spacePanning test
            // above keeps a second press from storing the hand tool as the one to return to.
            m_state.toolBeforePan = m_state.tool;
            m_state.tool = PlanTool::hand;
            m_state.spacePanning = true;
            refresh();
            return true;
        }
        if (keyUp && m_state.spacePanning) {
            m_state.spacePanning = false;
            if (m_state.toolBeforePan)
                m_state.tool = *m_state.toolBeforePan;
            m_state.toolBeforePan.reset();
            refresh();
            return true;
        }
    }
    if (!keyDown)
        return false;

    const bool ctrl = withCtrl(event);
    const int key = event->key();
    if (ctrl && key == Qt::Key_F) {
        navigation().openTextSearch();
        return true;
    }
    if ((key == Qt::Key_PageDown || key == Qt::Key_PageUp) && m_pdfController.isReady()) {
        navigation().stepPlanPage(key == Qt::Key_PageDown ? 1 : -1);
        return true;
    }
    if (ctrl && key == Qt::Key_Z) {
        undo();
        return true;
    }
    if (ctrl && key == Qt::Key_Y) {
        redo();
        return true;
    }
    if (ctrl && key == Qt::Key_D) {
        // A media markup is tried before a measurement. With neither selected the key is reported
        // as unhandled.
        if (selectedMediaMarkup()) {
            duplicateSelectedMarkup();
            return true;
        }
        if (selectedMeasurement()) {
            duplicateSelectedMeasurement();
            return true;
        }
        return false;
    }
    if (key == Qt::Key_F8) {
        togglePrecisionZoom();
        return true;
    }
    if (key == Qt::Key_Backspace)
        return undoLastPolygonPoint();
    if (key == Qt::Key_Delete) {
        // The order matters because a selected opening also has its room selected, and a vertex is
        // edited while its room stays selected. Testing the room first would delete the whole room
        // instead of the part.
        if (m_state.selectedOpeningId)
            deleteSelectedOpening();
        else if (m_state.roomBoundaryEdit && m_state.selectedVertexIndex)
            deleteSelectedRoomVertex();
        else if (m_state.selectedRoomId)
            deleteSelectedRoom();
        else if (!m_state.selectedMarkupId)
            deleteSelectedMeasurement();
        else
            deleteSelectedMedia();
        return true;
    }
    if (key == Qt::Key_Escape) {
        // Escape works in two stages: in focus mode it only leaves that mode and keeps the
        // selection, and the next press clears selections and pending input.
        if (m_state.document.planFocusMode) {
            navigation().exitPlanFocusMode();
            return true;
        }
        clearInProgressMeasurement();
        m_state.selectedMeasurementId.reset();
        m_state.selectedMarkupId.reset();
        m_state.selectedObjectId.reset();
        m_state.selectedRoomId.reset();
        m_state.selectedOpeningId.reset();
        m_state.selectedOpeningRoomId.reset();
        m_state.markupKind.reset();
        m_state.markupStart.reset();
        m_state.markupEnd.reset();
        m_state.pendingObjectType.reset();
        m_state.endOpeningPlacement();
        m_state.roomTracing = false;
        m_state.roomAutoDetect = false;
        m_state.tracePoints.clear();
        m_state.retraceRoomId.reset();
        m_state.roomBoundaryEdit = false;
        m_state.vertexInsertMode = false;
        m_state.stampMoveMode = false;
        m_state.stampDragging = false;
        m_state.draggedVertexIndex.reset();
        m_state.selectedVertexIndex.reset();
        m_state.draggedStampRoomId.reset();
        m_state.stampDragLast.reset();
        m_state.stampDragOrigin.reset();
        refresh();
        return true;
    }
    return m_input->key(event);
}

void PlanViewerSession::togglePrecisionZoom()
{
    PdfViewerController& viewer = m_pdfController;
    // The second press goes back. The saved view is copied out before the fields are reset, and
    // the current centre stands in when none was saved.
    if (m_state.precisionZoomActive) {
        const std::optional<double> zoom = m_state.zoomBeforePrecision;
        const std::optional<QPointF> center = m_state.centerBeforePrecision;
        m_state.precisionZoomActive = false;
        m_state.zoomBeforePrecision.reset();
        m_state.centerBeforePrecision.reset();
        if (zoom) {
            if (const std::optional<QPointF> target = center ? center : viewer.centerPosition())
                viewer.showPoint(*target, *zoom, 140);
        }
        refresh();
        return;
    }
    if (!viewer.isReady())
        return;
    const double zoom = viewer.zoom();
    const std::optional<QPointF> center = viewer.centerPosition();
    // 3.5 is a lower limit, so the view is never zoomed out: 1.2 becomes 3.5 and 5 stays 5. At 3.5
    // the message shows 350 %.
    const double target = zoom < 3.5 ? 3.5 : zoom;
    const std::optional<QPointF> underPointer =
        m_state.lastPointerPosition ? viewer.globalToDocument(*m_state.lastPointerPosition) : std::nullopt;
    // The point under the pointer is preferred, and the view's centre is used when the pointer
    // position is unknown or has no document point.
    const std::optional<QPointF> zoomCenter = underPointer ? underPointer : center;
    m_state.precisionZoomActive = true;
    m_state.zoomBeforePrecision = zoom;
    m_state.centerBeforePrecision = center;
    if (zoomCenter)
        viewer.showPoint(*zoomCenter, target, 140);
    refresh();
    hideSnack();
    showSnack(QStringLiteral("F8 Präzisionszoom · %1 % · Fang aktiv").arg(std::lround(target * 100)), 900);
}

// Asks only whether the key would be of use now. A shortcut added to handleKeyEvent needs a
// matching case here.
bool PlanViewerSession::claimsKey(const QKeyEvent* key) const
{
    const PlanViewerPageState& state = m_state;
    if (isSpace(key))
        return true;
    const bool ctrl = withCtrl(key);
    switch (key->key()) {
    // Without Ctrl these letters are not claimed.
    case Qt::Key_F:
    case Qt::Key_Z:
    case Qt::Key_Y:
        return ctrl;
    case Qt::Key_D:
        return ctrl && (state.selectedMarkupId || state.selectedMeasurementId);
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        return m_pdfController.isReady();
    case Qt::Key_F8:
    case Qt::Key_Delete:
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Backspace:
        // Backspace is claimed only while there is a point to take back: in a polygon, a room
        // trace or an unfinished angle.
        return !state.polygonPoints.isEmpty() || (state.roomTracing && !state.tracePoints.isEmpty()) ||
               !state.anglePoints.isEmpty();
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter has no branch in handleKeyEvent and reaches m_input through its last line.
        return state.roomTracing || isPolygonTool(state.tool);
    default:
        return false;
    }
}
