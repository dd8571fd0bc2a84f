/*
 * Turns raw mouse and key events into calls on six tool controllers, which are asked one after
 * another until one returns true. A press is first converted to document coordinates and snapped
 * if the mode wants it, then offered to the capturing modes and at last to the active tool. Moves,
 * releases, double taps and keys each have their own, shorter order. Nothing is routed while the
 * viewer is not ready, except double taps and keys, which are passed on without that test.
 */
#include "planviewer/page/plan_input_router.h"

#include "planviewer/markups/markup_tool_controller.h"
#include "planviewer/measurements/calibration_tool_controller.h"
#include "planviewer/measurements/measure_tool_controller.h"
#include "planviewer/page/select_tool_controller.h"
#include "planviewer/project_objects/object_tool_controller.h"
#include "planviewer/revisions/plan_revision_controller.h"
#include "planviewer/rooms/room_tool_controller.h"

#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/plan_navigation_controller.h"

#include <QMouseEvent>

// The markup controller gets a callback instead of the router itself; it tests snapsPresses() at
// each call, so a mode change takes effect at once.
PlanInputRouter::PlanInputRouter(PlanViewerParts parts, PlanViewerControllers controllers)
    : m_parts(parts), m_controllers(controllers),
      m_room(std::make_unique<RoomToolController>(parts, controllers.rooms)),
      m_object(std::make_unique<ObjectToolController>(parts, controllers.projectObjects)),
      m_select(std::make_unique<SelectToolController>(parts, controllers.rooms, controllers.markups, *this)),
      m_calibration(std::make_unique<CalibrationToolController>(parts, controllers.quantities)),
      m_measure(std::make_unique<MeasureToolController>(parts, controllers.quantities)),
      m_markup(std::make_unique<MarkupToolController>(parts, controllers.markups, [this](const QPointF& point) {
          return snapsPresses() ? snapPoint(point) : point;
      }))
{
}

// Defined here, where the controllers are complete types; unique_ptr could not delete them from
// the header's forward declarations.
PlanInputRouter::~PlanInputRouter() = default;

void PlanInputRouter::press(QMouseEvent* event)
{
    if (!m_parts.document.activePlanPath())
        return;
    const PlanViewerPageState& s = m_parts.state;
    const PlanSelection& sel = m_parts.selection;
    PdfViewerController& viewer = m_parts.viewer.pdfController();
    // While space panning is on, a press belongs to the viewer and must not start a tool.
    if (!viewer.isReady() || s.spacePanning)
        return;
    const std::optional<QPointF> pressed = viewer.globalToDocument(event->globalPosition());
    if (!pressed)
        return;
    // Carries the raw document point, the snapped one (equal to the raw point when snapping is
    // off) and the position in the widget, so each controller can take the one it needs.
    const PlanPress press{*pressed, snapsPresses() ? snapPoint(*pressed) : *pressed, event->position()};

    // The || chain stops at the first controller that takes the press, so the order of the
    // operands is the priority.
    if (m_room->press(press) || m_object->press(press) || m_select->pressSelectedMarkup(press))
        return;
    // An armed markup kind ends the routing whatever its controller does, so calibration and the
    // tool below never see this press.
    if (sel.markupKind) {
        m_markup->press(press);
        return;
    }
    if (m_calibration->press(press))
        return;
    if (s.tool == PlanTool::hand || s.tool == PlanTool::select)
        m_select->press(press);
    else
        m_measure->press(press);
}

void PlanInputRouter::move(QMouseEvent* event)
{
    PdfViewerController& viewer = m_parts.viewer.pdfController();
    if (!viewer.isReady())
        return;
    const std::optional<QPointF> moved = viewer.globalToDocument(event->globalPosition());
    if (!moved)
        return;
    // Used for its short circuit only; the final result is dropped. Once a controller returns
    // true, the later ones do not hear of the move.
    m_markup->move(*moved) || m_select->move(*moved) || m_room->move(*moved);
}

void PlanInputRouter::release()
{
    if (!m_parts.viewer.pdfController().isReady())
        return;
    // Selection is asked before markup here, the reverse of move().
    m_select->release() || m_markup->release() || m_room->release();
}

void PlanInputRouter::doubleTap()
{
    // Focus mode toggles only when neither the room nor the measure controller used the double
    // tap.
    if (m_room->doubleTap() || m_measure->doubleTap())
        return;
    m_controllers.navigation.togglePlanFocusMode();
}

bool PlanInputRouter::key(QKeyEvent* event)
{
    return m_room->key(event) || m_measure->key(event);
}

void PlanInputRouter::onPointerDown(QMouseEvent* event)
{
    // While the new revision's reference points are taken on the plan area, its press still
    // reaches the tools.
    if (state().revisionAlignmentCapture && state().revisionOverlayEnabled)
        m_controllers.revisions.captureRevisionAlignmentPoint(event->globalPosition());
    press(event);
}

void PlanInputRouter::onPointerMove(QMouseEvent* event)
{
    move(event);
}

void PlanInputRouter::onPointerUp()
{
    release();
}

void PlanInputRouter::handlePlanDoubleTap()
{
    doubleTap();
}

PlanViewerPageState& PlanInputRouter::state()
{
    return m_parts.state;
}

PlanSelection& PlanInputRouter::selection()
{
    return m_parts.selection;
}

const PlanViewerPageState& PlanInputRouter::state() const
{
    return m_parts.state;
}

const PlanSelection& PlanInputRouter::selection() const
{
    return m_parts.selection;
}
