#pragma once

#include "planviewer/interaction/plan_tool_controller.h"

// Reference calibration and local scale regions, which take the clicks while they are picked.
class CalibrationToolController : public PlanToolController {
public:
    using PlanToolController::PlanToolController;
    bool press(const PlanPress& press) override;
};
