#pragma once

#include "planviewer/interaction/plan_tool_controller.h"

// Length, area, perimeter, polyline and count.
class MeasureToolController : public PlanToolController {
public:
    using PlanToolController::PlanToolController;
    bool press(const PlanPress& press) override;
    bool doubleTap() override;
    bool key(QKeyEvent* event) override;
};
