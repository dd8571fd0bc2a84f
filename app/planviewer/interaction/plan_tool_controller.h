#pragma once

#include "core/plan/plan_enums.h"
#include "planviewer/document/plan_viewer_parts.h"

#include <QPointF>

class QKeyEvent;

// A press on the plan: the document point, the point after snapping and the view point.
struct PlanPress {
    QPointF document;
    QPointF point;
    QPointF local;
};

// The pointer input of one tool or mode. A press returns whether the controller took it; a move
// or release whether a drag of the controller's own was going on.
class PlanToolController {
public:
    explicit PlanToolController(PlanViewerParts parts) : m_parts(parts) {}
    virtual ~PlanToolController() = default;
    PlanToolController(const PlanToolController&) = delete;
    PlanToolController& operator=(const PlanToolController&) = delete;

    virtual bool press(const PlanPress& press) = 0;
    virtual bool move(const QPointF& document) { return false; }
    virtual bool release() { return false; }
    virtual bool doubleTap() { return false; }
    // A key press of the tool's own; whether it was taken.
    virtual bool key(QKeyEvent* event) { return false; }

protected:
    // The page state and the selection, which the tools change as the controllers do.
    PlanViewerPageState& state() const;
    PlanSelection& selection() const;

    PlanViewerParts m_parts;
};
