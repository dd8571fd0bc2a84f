#include "planviewer/project_objects/object_tool_controller.h"

#include "planviewer/interaction/input_support.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/project_objects/plan_project_object_controller.h"

bool ObjectToolController::press(const PlanPress& press)
{
    PlanSelection& sel = selection();
    const QPointF& point = press.point;
    if (sel.pendingObjectType) {
        m_objects.createProjectObjectAt(point, *sel.pendingObjectType);
        return true;
    }
    return false;
}
