#include "planviewer/page/plan_viewer_session.h"

#include "planviewer/page/plan_input_router.h"

#include "core/plan/markup_service.h"
#include "core/plan/plan_interaction_service.h"
#include "core/plan/project_object_service.h"
#include "planviewer/revisions/plan_revision_controller.h"

#include <QMouseEvent>

bool PlanViewerSession::pointerDragActive() const
{
    const PlanViewerPageState& s = m_state;
    return s.freehandMarkup || (s.markupPressLocal && s.markupStart) || s.draggedObjectId || s.draggedMarkupId ||
           s.mediaDragId || s.draggedOpeningId || s.draggedStampRoomId || (s.stampMoveMode && s.stampDragging) ||
           (s.roomBoundaryEdit && s.draggedVertexIndex);
}

std::optional<QPointF> PlanViewerSession::trackPointer(const QPointF& globalPosition)
{
    return std::exchange(m_state.lastPointerPosition, globalPosition);
}

std::optional<QPointF> PlanViewerSession::pointerDocument() const
{
    if (!m_state.lastPointerPosition)
        return std::nullopt;
    const std::optional<QPointF> local = m_pdfController.globalToLocal(*m_state.lastPointerPosition);
    const std::optional<QTransform> toView = m_pdfController.documentToLocalTransform();
    if (!local || !toView)
        return std::nullopt;
    return toView->inverted().map(*local);
}

bool PlanViewerSession::snapsPresses() const
{
    return m_state.snapEnabled && !m_state.roomBoundaryEdit && !m_state.roomTracing && !m_state.roomAutoDetect;
}

// ---- Hit tests and snapping ----

QPointF PlanViewerSession::snapPoint(const QPointF& point)
{
    std::optional<QPointF> previous;
    if (!m_state.polygonPoints.isEmpty())
        previous = m_state.polygonPoints.last();
    else if (m_state.lengthStart)
        previous = m_state.lengthStart;
    else if (m_state.markupStart)
        previous = m_state.markupStart;
    return PlanInteractionService::snapPoint(point, *activeMarkups(), *activeMeasurements(), *activeRooms(), previous);
}

PlanMeasurementPtr PlanViewerSession::hitTest(const QPointF& point)
{
    return PlanInteractionService::hitTestMeasurement(*activeMeasurements(), point);
}

std::optional<PlanMarkup> PlanViewerSession::hitTestMarkup(const QPointF& point)
{
    const MarkupList markups = activeMarkups();
    const std::optional<size_t> index = MarkupService::hitTest(*markups, point);
    return index ? std::optional(markups->at(*index)) : std::nullopt;
}

std::optional<PlanProjectObject> PlanViewerSession::hitTestProjectObject(const QPointF& point)
{
    const ProjectObjectList objects = activeProjectObjects();
    const std::optional<size_t> index = ProjectObjectService::hitTest(*objects, point);
    return index ? std::optional(objects->at(*index)) : std::nullopt;
}

// ---- Pointer ----

void PlanViewerSession::onPointerDown(QMouseEvent* event)
{
    // While the new revision's reference points are taken on the plan area, its press still
    // reaches the tools.
    if (m_state.revisionAlignmentCapture && m_state.revisionOverlayEnabled)
        revisions().captureRevisionAlignmentPoint(event->globalPosition());
    m_input->press(event);
}

void PlanViewerSession::onPointerMove(QMouseEvent* event)
{
    m_input->move(event);
}

void PlanViewerSession::onPointerUp()
{
    m_input->release();
}

void PlanViewerSession::handlePlanDoubleTap()
{
    m_input->doubleTap();
}
