#include "planviewer/plan_viewer_page.h"

// Stand-ins until this group is built.

void PlanViewerPage::installFrame(QWidget*, QWidget*, QWidget*) {}

void PlanViewerPage::showSnack(const QString&, int) {}

void PlanViewerPage::hideSnack() {}

QString PlanViewerPage::scaleLabel() const
{
    return activeSelectedScale();
}

std::optional<QString> PlanViewerPage::activeScaleSource() const
{
    return std::nullopt;
}

QString PlanViewerPage::scaleTooltip() const
{
    return QStringLiteral("Maßstab");
}

void PlanViewerPage::setScaleByHand(const QString&) {}

void PlanViewerPage::readTitleBlockScale(const QString&, bool) {}

QString PlanViewerPage::measurementValue(const PlanMeasurement&)
{
    return {};
}
