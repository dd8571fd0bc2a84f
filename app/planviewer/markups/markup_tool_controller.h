#pragma once

#include "planviewer/interaction/plan_tool_controller.h"

// Every markup kind, with the pen and marker strokes that follow the pointer.
class MarkupToolController : public PlanToolController {
public:
    using PlanToolController::PlanToolController;
    bool press(const PlanPress& press) override;
    bool move(const QPointF& document) override;
    bool release() override;

private:
    // The second press, or the release of a drag, at point of a markup begun at start.
    void secondPoint(PlanMarkupKind kind, const QPointF& start, const QPointF& point);
};
