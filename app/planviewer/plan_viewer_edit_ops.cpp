#include "planviewer/plan_viewer_page.h"

// Stand-ins until this group is built.

std::optional<PlanMarkup> PlanViewerPage::selectedMediaMarkup()
{
    return std::nullopt;
}

PlanMarkup PlanViewerPage::cloneMarkup(const PlanMarkup& markup, const std::optional<ZarnDateTime>&,
                                       const std::optional<QString>&) const
{
    return markup;
}

void PlanViewerPage::duplicateSelectedMarkup() {}

void PlanViewerPage::deleteSelectedMedia() {}

void PlanViewerPage::goToPlanPage(int) {}

void PlanViewerPage::togglePlanFocusMode() {}

void PlanViewerPage::exitPlanFocusMode() {}

void PlanViewerPage::openTextSearch() {}

bool PlanViewerPage::undoLastPolygonPoint()
{
    return false;
}

void PlanViewerPage::startReferenceCalibration() {}

void PlanViewerPage::finishReferenceCalibration() {}

void PlanViewerPage::removeCalibrationForCurrentPlan() {}

void PlanViewerPage::startLocalScaleRegion() {}

void PlanViewerPage::finishLocalScaleRegion(const QPointF&, const QPointF&) {}

void PlanViewerPage::deleteSelectedOpening() {}

void PlanViewerPage::deleteSelectedRoomVertex() {}

void PlanViewerPage::deleteSelectedRoom() {}
