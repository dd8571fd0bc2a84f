#include "planviewer/project_objects/object_tool_controller.h"

#include "planviewer/interaction/input_support.h"
#include "planviewer/page/plan_viewer_session.h"

bool ObjectToolController::press(const PlanPress& press)
{
    PlanViewerPageState& s = state();
    const QPointF& point = press.point;
    if (s.pendingObjectType) {
        m_session.createProjectObjectAt(point, *s.pendingObjectType);
        return true;
    }
    return false;
}
