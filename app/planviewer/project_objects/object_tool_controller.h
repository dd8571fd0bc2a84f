#pragma once

#include "planviewer/interaction/plan_tool_controller.h"

// Placing a project object of the pending type.
class ObjectToolController : public PlanToolController {
public:
    using PlanToolController::PlanToolController;
    bool press(const PlanPress& press) override;
};
