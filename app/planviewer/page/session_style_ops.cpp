/*
 * Lets the caller change the page state, then announces a tool change.
 */
#include "planviewer/page/plan_viewer_session.h"

void PlanViewerSession::changeDrawingStyle(const std::function<void(PlanViewerPageState&)>& change)
{
    change(m_state);
    notify(PlanChange::tool);
}
