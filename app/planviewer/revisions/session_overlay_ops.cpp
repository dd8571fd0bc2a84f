// The revision overlay comparison.
#include "planviewer/interaction/session_internal.h"
#include "planviewer/page/plan_viewer_session.h"

void PlanViewerSession::chooseOverlayComparison()
{
    if (m_state.document.openPdfPaths.size() < 2) {
        showSnack(QStringLiteral("Öffne zuerst mindestens zwei Planrevisionen."), 4000);
        return;
    }
    // Stand-in: choosing the two revisions is not built yet.
    showSnack(SessionOps::preparing());
}
