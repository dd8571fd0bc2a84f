#include "planviewer/project_objects/object_tool_controller.h"

#include "planviewer/document/input_support.h"
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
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
