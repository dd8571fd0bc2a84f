// The operations of the left sidebar the menus start.
#include "planviewer/interaction/session_internal.h"
#include "planviewer/page/plan_viewer_session.h"

// Stand-in: presets and quantity tools are not saved from the current tool yet.
void PlanViewerSession::saveCurrentAsTool()
{
    showSnack(SessionOps::preparing());
}

// Stand-in: the sidebar's preset list is not built yet.
void PlanViewerSession::restoreDefaultMarkupPresets()
{
    showSnack(SessionOps::preparing());
}

// Stand-in: the name is not asked for yet.
void PlanViewerSession::editCurrentUserName()
{
    showSnack(SessionOps::preparing());
}
