#include "planviewer/page/plan_viewer_session.h"

#include "core/plan/project_object_service.h"

// Arms placing a new object of the type; room modes, markup kind, quantity tool and the
// measurement in progress end.
void PlanViewerSession::activateProjectObjectTool(ProjectObjectType type)
{
    PlanViewerPageState& s = m_state;
    s.pendingObjectType = type;
    s.roomTracing = false;
    s.roomAutoDetect = false;
    s.tracePoints.clear();
    s.retraceRoomId.reset();
    s.markupKind.reset();
    s.activeQuantityTool.reset();
    s.tool = PlanTool::select;
    clearInProgressMeasurement();
    refresh();
    if (m_host)
        m_host->focusPlanArea();
}

// Stand-in: the dialog for a new defect, task or RFI is not built yet.
void PlanViewerSession::createProjectObjectAt(const QPointF&, ProjectObjectType) {}

void PlanViewerSession::selectProjectObject(const PlanProjectObject& object)
{
    const int index = int(m_state.document.openPdfPaths.indexOf(object.planPath));
    captureActiveViewState();
    if (index >= 0)
        m_state.document.activePdfIndex = index;
    m_state.selectedObjectId = object.id;
    m_state.selectedMeasurementId.reset();
    m_state.pendingObjectType.reset();
    m_state.markupKind.reset();
    holdViewForRestore();
    restoreActiveViewState();
    if (m_host)
        m_host->focusPlanArea();
}

int PlanViewerSession::nextProjectObjectNumber(ProjectObjectType type) const
{
    return ProjectObjectService::nextNumber(type, allProjectObjects());
}
