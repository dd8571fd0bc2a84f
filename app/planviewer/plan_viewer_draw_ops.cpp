#include "planviewer/plan_viewer_page.h"

// Stand-ins until this group is built.

void PlanViewerPage::finishPolygonMeasurement() {}

void PlanViewerPage::finishTextMarkup(const QPointF&, PlanMarkupKind) {}

void PlanViewerPage::finishCallout(const QPointF&, const QPointF&) {}

void PlanViewerPage::placeStampAt(const QPointF&) {}

void PlanViewerPage::capturePlanSelection(const QPointF&, const QPointF&, PlanMarkupKind) {}

void PlanViewerPage::createProjectObjectAt(const QPointF&, ProjectObjectType) {}

std::optional<QRectF> PlanViewerPage::selectedMarkupLocalSelectionRect()
{
    return std::nullopt;
}

std::optional<int> PlanViewerPage::hitSelectedMarkupResizeHandle(const QPointF&)
{
    return std::nullopt;
}

bool PlanViewerPage::hitSelectedMarkupSelection(const QPointF&)
{
    return false;
}

void PlanViewerPage::beginSelectedMarkupDrag(const QPointF&, const std::optional<int>&) {}

void PlanViewerPage::handleOpeningPlacementTap(const QPointF&) {}

void PlanViewerPage::insertRoomVertexAt(const QPointF&) {}

std::optional<int> PlanViewerPage::hitTestSelectedRoomVertex(const QPointF&)
{
    return std::nullopt;
}

void PlanViewerPage::finishRoomCapture() {}

void PlanViewerPage::recognizeRoomAt(const QPointF&) {}

std::optional<PlanViewerPage::OpeningHit> PlanViewerPage::hitTestRoomOpening(const QPointF&)
{
    return std::nullopt;
}

std::optional<ZarnRoom> PlanViewerPage::hitTestRoomStamp(const QPointF&)
{
    return std::nullopt;
}

std::optional<ZarnRoom> PlanViewerPage::hitTestRoom(const QPointF&)
{
    return std::nullopt;
}

std::optional<PlanViewerPage::OpeningHit> PlanViewerPage::selectedOpening()
{
    return std::nullopt;
}

std::pair<int, QPointF> PlanViewerPage::nearestPointOnRoomBoundary(const ZarnRoom&, const QPointF& point,
                                                                   const std::optional<int>&) const
{
    return {0, point};
}

void PlanViewerPage::recalculateRoomGeometry(ZarnRoom&) const {}
