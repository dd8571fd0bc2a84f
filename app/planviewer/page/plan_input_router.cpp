#include "planviewer/page/plan_input_router.h"

#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/page/plan_viewer_session.h"

#include <QMouseEvent>

PlanInputRouter::PlanInputRouter(PlanViewerSession& session)
    : m_session(session), m_room(session), m_object(session), m_select(session), m_calibration(session),
      m_measure(session), m_markup(session)
{
}

void PlanInputRouter::press(QMouseEvent* event)
{
    if (!m_session.activePlanPath())
        return;
    const PlanViewerPageState& s = m_session.state();
    PdfViewerController& viewer = m_session.pdfController();
    if (!viewer.isReady() || s.spacePanning)
        return;
    const std::optional<QPointF> pressed = viewer.globalToDocument(event->globalPosition());
    if (!pressed)
        return;
    const PlanPress press{*pressed, m_session.snapsPresses() ? m_session.snapPoint(*pressed) : *pressed,
                          event->position()};

    if (m_room.press(press) || m_object.press(press) || m_select.pressSelectedMarkup(press))
        return;
    if (s.markupKind) {
        m_markup.press(press);
        return;
    }
    if (m_calibration.press(press))
        return;
    if (s.tool == PlanTool::hand || s.tool == PlanTool::select)
        m_select.press(press);
    else
        m_measure.press(press);
}

void PlanInputRouter::move(QMouseEvent* event)
{
    PdfViewerController& viewer = m_session.pdfController();
    if (!viewer.isReady())
        return;
    const std::optional<QPointF> moved = viewer.globalToDocument(event->globalPosition());
    if (!moved)
        return;
    m_markup.move(*moved) || m_select.move(*moved) || m_room.move(*moved);
}

void PlanInputRouter::release()
{
    if (!m_session.pdfController().isReady())
        return;
    m_select.release() || m_markup.release() || m_room.release();
}

void PlanInputRouter::doubleTap()
{
    if (m_room.doubleTap() || m_measure.doubleTap())
        return;
    m_session.navigation().togglePlanFocusMode();
}

bool PlanInputRouter::key(QKeyEvent* event)
{
    return m_room.key(event) || m_measure.key(event);
}
