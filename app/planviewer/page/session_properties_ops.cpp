// The inspector's palette: whether it edits the line or the fill.
#include "planviewer/page/plan_viewer_session.h"

void PlanViewerSession::setPropertiesEditsFill(bool fill)
{
    if (m_state.propertiesEditsFill == fill)
        return;
    m_state.propertiesEditsFill = fill;
    notify(PlanChange::panels);
}
