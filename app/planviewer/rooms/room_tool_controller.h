#pragma once

#include "planviewer/interaction/plan_tool_controller.h"

class PlanRoomController;

// Room modes: placing an opening, moving a stamp, editing a boundary, tracing, recognising.
class RoomToolController : public PlanToolController {
public:
    RoomToolController(PlanViewerParts parts, PlanRoomController& rooms) : PlanToolController(parts), m_rooms(rooms) {}
    bool press(const PlanPress& press) override;
    bool move(const QPointF& document) override;
    bool release() override;
    bool doubleTap() override;
    bool key(QKeyEvent* event) override;

private:
    PlanRoomController& m_rooms;
};
