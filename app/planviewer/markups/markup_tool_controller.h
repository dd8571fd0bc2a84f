#pragma once

#include "planviewer/interaction/plan_tool_controller.h"

#include <functional>

class PlanMarkupController;

// Every markup kind, with the pen and marker strokes that follow the pointer.
class MarkupToolController : public PlanToolController {
public:
    // The point a second press or the end of a drag lands on: snapped when the mode snaps.
    using Snap = std::function<QPointF(const QPointF& point)>;

    MarkupToolController(PlanViewerParts parts, PlanMarkupController& markups, Snap snap)
        : PlanToolController(parts), m_markups(markups), m_snap(std::move(snap))
    {
    }
    bool press(const PlanPress& press) override;
    bool move(const QPointF& document) override;
    bool release() override;

private:
    // The second press, or the release of a drag, at point of a markup begun at start.
    void secondPoint(PlanMarkupKind kind, const QPointF& start, const QPointF& point);

    PlanMarkupController& m_markups;
    Snap m_snap;
};
