// What the pointer tools ask of the active plan: snapping, hit tests and the pointer's place.
#include "planviewer/page/plan_input_router.h"

#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/interaction/pdf_viewer_controller.h"

#include "core/plan/markup_service.h"
#include "core/plan/plan_interaction_service.h"
#include "core/plan/project_object_service.h"

#include <QMouseEvent>

// A markup press counts only together with its start point, a stamp only in its move mode and a
// room corner only during boundary editing, so a value left over from an ended mode does not read
// as a running drag.
bool PlanInputRouter::pointerDragActive() const
{
    const PlanViewerPageState& s = state();
    return s.freehandMarkup || (s.markupPressLocal && s.markupStart) || s.draggedObjectId || s.draggedMarkupId ||
           s.mediaDragId || s.draggedOpeningId || s.draggedStampRoomId || (s.stampMoveMode && s.stampDragging) ||
           (s.roomBoundaryEdit && s.draggedVertexIndex);
}

std::optional<QPointF> PlanInputRouter::trackPointer(const QPointF& globalPosition)
{
    // Stores the new place and hands back the one before it in a single step; the result is empty
    // when no place was held yet.
    return std::exchange(state().lastPointerPosition, globalPosition);
}

std::optional<QPointF> PlanInputRouter::pointerDocument() const
{
    if (!state().lastPointerPosition)
        return std::nullopt;
    // The place is kept in global coordinates and mapped anew on each call, so it follows the
    // view's current position and zoom.
    const std::optional<QPointF> local = m_parts.viewer.pdfController().globalToLocal(*state().lastPointerPosition);
    const std::optional<QTransform> toView = m_parts.viewer.pdfController().documentToLocalTransform();
    if (!local || !toView)
        return std::nullopt;
    // The transform leads from document to view, so its inverse is needed to get back to the plan.
    return toView->inverted().map(*local);
}

bool PlanInputRouter::snapsPresses() const
{
    // Editing, tracing or detecting a room switches snapping of presses off, even while the snap
    // setting is on.
    return state().snapEnabled && !state().roomBoundaryEdit && !state().roomTracing && !state().roomAutoDetect;
}

// ---- Hit tests and snapping ----

QPointF PlanInputRouter::snapPoint(const QPointF& point)
{
    // The reference point is the first one present, in this order: last polygon corner, start of a
    // length, start of a markup. With two polygon corners set and a length start as well, the
    // second corner is passed on.
    std::optional<QPointF> previous;
    if (!state().polygonPoints.isEmpty())
        previous = state().polygonPoints.last();
    else if (state().lengthStart)
        previous = state().lengthStart;
    else if (state().markupStart)
        previous = state().markupStart;
    return PlanInteractionService::snapPoint(point, *m_parts.document.activeMarkups(),
                                             *m_parts.document.activeMeasurements(), *m_parts.document.activeRooms(),
                                             previous);
}

PlanMeasurementPtr PlanInputRouter::hitTest(const QPointF& point)
{
    return PlanInteractionService::hitTestMeasurement(*m_parts.document.activeMeasurements(), point);
}

std::optional<PlanMarkup> PlanInputRouter::hitTestMarkup(const QPointF& point)
{
    // The index is valid only for this list, so the same local serves both the hit test and the
    // lookup.
    const MarkupList markups = m_parts.document.activeMarkups();
    const std::optional<size_t> index = MarkupService::hitTest(*markups, point);
    // Hands out a copy of the entry, not a reference into the list.
    return index ? std::optional(markups->at(*index)) : std::nullopt;
}

std::optional<PlanProjectObject> PlanInputRouter::hitTestProjectObject(const QPointF& point)
{
    const ProjectObjectList objects = m_parts.document.activeProjectObjects();
    const std::optional<size_t> index = ProjectObjectService::hitTest(*objects, point);
    return index ? std::optional(objects->at(*index)) : std::nullopt;
}
