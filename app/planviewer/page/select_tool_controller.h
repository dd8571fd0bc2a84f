#pragma once

#include "planviewer/interaction/plan_tool_controller.h"

// Hand and select: picking what lies under the pointer and dragging it; also the frame and
// handles of a selected markup, which answer whatever the tool.
class SelectToolController : public PlanToolController {
public:
    using PlanToolController::PlanToolController;
    bool press(const PlanPress& press) override;
    bool pressSelectedMarkup(const PlanPress& press);
    bool move(const QPointF& document) override;
    bool release() override;

private:
    bool releaseObject();
    bool releaseStamp();
    bool releaseMarkup();
    bool releaseOpening();
};
