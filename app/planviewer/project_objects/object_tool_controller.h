#pragma once

#include "planviewer/interaction/plan_tool_controller.h"

class PlanProjectObjectController;

// Placing a project object of the pending type.
class ObjectToolController : public PlanToolController {
public:
    ObjectToolController(PlanViewerParts parts, PlanProjectObjectController& objects)
        : PlanToolController(parts), m_objects(objects)
    {
    }
    bool press(const PlanPress& press) override;

private:
    PlanProjectObjectController& m_objects;
};
