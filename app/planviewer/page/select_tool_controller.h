#pragma once

#include "planviewer/interaction/plan_tool_controller.h"

class PlanInputRouter;
class PlanMarkupController;
class PlanRoomController;

// Hand and select: picking what lies under the pointer and dragging it; also the frame and
// handles of a selected markup, which answer whatever the tool.
class SelectToolController : public PlanToolController {
public:
    // It picks and drags the records of several features: the rooms' and the markups' through
    // their controllers, the rest through the input router's hit tests.
    SelectToolController(PlanViewerParts parts, PlanRoomController& rooms, PlanMarkupController& markups,
                         PlanInputRouter& input)
        : PlanToolController(parts), m_rooms(rooms), m_markups(markups), m_input(input)
    {
    }
    bool press(const PlanPress& press) override;
    bool pressSelectedMarkup(const PlanPress& press);
    bool move(const QPointF& document) override;
    bool release() override;

private:
    bool releaseObject();
    bool releaseStamp();
    bool releaseMarkup();
    bool releaseOpening();

    PlanRoomController& m_rooms;
    PlanMarkupController& m_markups;
    PlanInputRouter& m_input;
};
