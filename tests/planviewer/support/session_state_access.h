#pragma once

#include "planviewer/page/plan_viewer_session.h"

// Tests and benchmarks arrange a session's state directly, where the program goes through the
// session's operations; nothing is told or saved.
struct PlanViewerSessionTestAccess {
    static PlanStateDocument& document(PlanViewerSession& session) { return session.m_document.edit(); }
    static PlanViewerPageState& state(PlanViewerSession& session) { return session.m_state; }
    static PlanSelection& selection(PlanViewerSession& session) { return session.m_selection; }
};

inline PlanStateDocument& arrangeDocument(PlanViewerSession& session)
{
    return PlanViewerSessionTestAccess::document(session);
}

inline PlanViewerPageState& arrangeState(PlanViewerSession& session)
{
    return PlanViewerSessionTestAccess::state(session);
}

inline PlanSelection& arrangeSelection(PlanViewerSession& session)
{
    return PlanViewerSessionTestAccess::selection(session);
}
