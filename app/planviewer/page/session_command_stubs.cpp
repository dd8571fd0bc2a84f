#include "planviewer/page/plan_viewer_session.h"

// Placeholders while the commands are being built; each moves to its own group's file.
void PlanViewerSession::armStamp(const QString&) {}
void PlanViewerSession::armScreenshot(PlanMarkupKind) {}
bool PlanViewerSession::overflowToolActive(const QString&) const
{
    return false;
}
void PlanViewerSession::activateToolFromOverflow(const QString&) {}
