#pragma once

#include "planviewer/interaction/plan_tool_controller.h"

class PlanViewerSession;

// Hand and select: picking what lies under the pointer and dragging it; also the frame and
// handles of a selected markup, which answer whatever the tool.
class SelectToolController : public PlanToolController {
public:
    SelectToolController(PlanViewerSession& session, PlanViewerParts parts)
        : PlanToolController(parts), m_session(session)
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

    // It picks and drags the records of several features.
    PlanViewerSession& m_session;
};
