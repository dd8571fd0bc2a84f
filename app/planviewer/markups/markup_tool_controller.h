#pragma once

#include "planviewer/interaction/plan_tool_controller.h"

class PlanInputRouter;
class PlanMarkupController;

// Every markup kind, with the pen and marker strokes that follow the pointer.
class MarkupToolController : public PlanToolController {
public:
    MarkupToolController(PlanViewerParts parts, PlanMarkupController& markups, PlanInputRouter& input)
        : PlanToolController(parts), m_markups(markups), m_input(input)
    {
    }
    bool press(const PlanPress& press) override;
    bool move(const QPointF& document) override;
    bool release() override;

private:
    // The second press, or the release of a drag, at point of a markup begun at start.
    void secondPoint(PlanMarkupKind kind, const QPointF& start, const QPointF& point);

    PlanMarkupController& m_markups;
    // Snapping and the pointer's position.
    PlanInputRouter& m_input;
};
