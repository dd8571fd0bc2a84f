#include "planviewer/plan_viewer_page.h"

// Stand-ins until this group is built.

void PlanViewerPage::pushHistory(std::function<void()>, std::function<void()>) {}

void PlanViewerPage::undo() {}

void PlanViewerPage::redo() {}

void PlanViewerPage::addMarkupUndoable(const PlanMarkup&) {}

void PlanViewerPage::addMeasurementUndoable(const PlanMeasurementPtr&) {}

void PlanViewerPage::deleteSelectedMeasurement() {}

void PlanViewerPage::duplicateSelectedMeasurement() {}

PlanMeasurementPtr PlanViewerPage::cloneTranslatedMeasurement(const PlanMeasurement&) const
{
    return nullptr;
}

void PlanViewerPage::setTool(PlanTool) {}

void PlanViewerPage::activateQuantityTool(const QuantityTool&) {}

QStringList PlanViewerPage::quantityToolGroups() const
{
    return {};
}

void PlanViewerPage::selectProjectObject(const PlanProjectObject&) {}

int PlanViewerPage::nextProjectObjectNumber(ProjectObjectType) const
{
    return 1;
}

double PlanViewerPage::scaleFactorAt(const QPointF&) const
{
    return scaleFactor();
}

double PlanViewerPage::scaleFactorForPoints(const QList<QPointF>&) const
{
    return scaleFactor();
}

QString PlanViewerPage::lvLabel(const std::optional<QString>&) const
{
    return QStringLiteral("—");
}
