/*
 * Declares the tool controller that feeds presses, double taps and keys into measurements; it
 * keeps only a reference to the quantity controller, which must outlive it.
 */
#pragma once

#include "planviewer/interaction/plan_tool_controller.h"

class PlanQuantityController;

// Length, area, perimeter, polyline and count.
class MeasureToolController : public PlanToolController {
public:
    MeasureToolController(PlanViewerParts parts, PlanQuantityController& quantities)
        : PlanToolController(parts), m_quantities(quantities)
    {
    }
    bool press(const PlanPress& press) override;
    bool doubleTap() override;
    bool key(QKeyEvent* event) override;

private:
    PlanQuantityController& m_quantities;
};
