// Dragging a plan's tab to another place among the open plans.
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/interaction/plan_navigation_controller.h"

#include <cmath>

namespace {

// Share of a tab's width the drag must cover before the tab moves: with a width of 200 that is 64.
constexpr double tabMoveShare = 0.32;

} // namespace

void PlanNavigationController::startTabDrag(const QString& path)
{
    state().draggedTabPath = path;
    state().tabDragDistance = 0;
}

void PlanNavigationController::updateTabDrag(double delta, double tabWidth)
{
    if (!state().draggedTabPath)
        return;
    // The sum is signed, so dragging back cancels the way already covered.
    state().tabDragDistance += delta;
    if (std::abs(state().tabDragDistance) < tabMoveShare * tabWidth)
        return;
    PlanStateDocument& doc = m_parts.document.edit();
    const int index = int(doc.openPdfPaths.indexOf(*state().draggedTabPath));
    if (index < 0)
        return;
    const int target = index + (state().tabDragDistance > 0 ? 1 : -1);
    // Reset before the range check: at either end of the row the distance does not pile up, and a
    // drag the other way starts from zero.
    state().tabDragDistance = 0;
    if (target < 0 || target >= doc.openPdfPaths.size())
        return;
    m_parts.viewer.captureActiveViewState();
    // The active plan is remembered by path because the move shifts indexes: if plan 0 is active
    // and moves to place 1, activePdfIndex must become 1.
    const std::optional<QString> active = m_parts.document.activePlanPath();
    doc.openPdfPaths.move(index, target);
    // The names run parallel to the paths but may be fewer, so they move only if both places
    // exist.
    if (index < doc.openPdfNames.size() && target < doc.openPdfNames.size())
        doc.openPdfNames.move(index, target);
    doc.activePdfIndex = active ? int(doc.openPdfPaths.indexOf(*active)) : -1;
    m_parts.viewer.refresh();
    // The active plan is the same one, so its view is not applied again.
    m_parts.viewer.scheduleSave();
}

void PlanNavigationController::endTabDrag()
{
    state().draggedTabPath.reset();
    state().tabDragDistance = 0;
}
