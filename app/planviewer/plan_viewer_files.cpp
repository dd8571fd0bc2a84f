#include "planviewer/plan_viewer_page.h"

// Stand-ins until this group is built.

void PlanViewerPage::startTabDrag(const QString&) {}

void PlanViewerPage::updateTabDrag(double, double) {}

void PlanViewerPage::endTabDrag() {}

void PlanViewerPage::fetchFromCloud(const QString&) {}

std::optional<QString> PlanViewerPage::activePlanFile()
{
    return std::nullopt;
}

void PlanViewerPage::openActivePlanOriginal() {}

void PlanViewerPage::printActivePlan() {}

void PlanViewerPage::downloadActivePlan() {}

QString PlanViewerPage::downloadFileName(const QString& name)
{
    return name;
}
