#pragma once

#include "planviewer/tools/plan_tool_controller.h"

class PlanViewerSession;
class QKeyEvent;
class QMouseEvent;

// Hands the pointer to the controller of the active mode or tool. Modes that capture the clicks
// (room work, object placement, a selected markup's frame, calibration picks) come before the
// tool, in that order; moves and releases go to the controller whose drag is going on.
class PlanInputRouter {
public:
    explicit PlanInputRouter(PlanViewerSession& session);

    void press(QMouseEvent* event);
    void move(QMouseEvent* event);
    void release();
    void doubleTap();
    // The keys that belong to a tool; whether one took it.
    bool key(QKeyEvent* event);

private:
    PlanViewerSession& m_session;
    RoomToolController m_room;
    ObjectToolController m_object;
    SelectToolController m_select;
    CalibrationToolController m_calibration;
    MeasureToolController m_measure;
    MarkupToolController m_markup;
};
