#include "planviewer/plan_viewer_page.h"

// Stand-ins until this group is built.

void PlanViewerPage::installInput() {}

void PlanViewerPage::onPointerDown(QMouseEvent*) {}

void PlanViewerPage::onPointerMove(QMouseEvent*) {}

void PlanViewerPage::onPointerUp() {}

void PlanViewerPage::handlePlanDoubleTap() {}

QPointF PlanViewerPage::snapPoint(const QPointF& point)
{
    return point;
}

PlanMeasurementPtr PlanViewerPage::hitTest(const QPointF&)
{
    return nullptr;
}

std::optional<PlanMarkup> PlanViewerPage::hitTestMarkup(const QPointF&)
{
    return std::nullopt;
}

std::optional<PlanProjectObject> PlanViewerPage::hitTestProjectObject(const QPointF&)
{
    return std::nullopt;
}
