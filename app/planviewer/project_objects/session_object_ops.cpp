#include "planviewer/page/plan_viewer_session.h"

#include "core/plan/project_object_service.h"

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
