#pragma once

#include "planviewer/interaction/plan_tool_controller.h"

class PlanQuantityController;

// Reference calibration and local scale regions, which take the clicks while they are picked.
class CalibrationToolController : public PlanToolController {
public:
    CalibrationToolController(PlanViewerParts parts, PlanQuantityController& quantities)
        : PlanToolController(parts), m_quantities(quantities)
    {
    }
    bool press(const PlanPress& press) override;

private:
    PlanQuantityController& m_quantities;
};
