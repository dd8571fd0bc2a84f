#include "planviewer/plan_viewer_page.h"

// Stand-ins until this group is built.

void PlanViewerPage::installKeys() {}

bool PlanViewerPage::handleGlobalKeyEvent(QKeyEvent*)
{
    return false;
}

bool PlanViewerPage::handleKeyEvent(QKeyEvent*)
{
    return false;
}

void PlanViewerPage::togglePrecisionZoom() {}
