/*
 * The const accessors hand tools the page state and selection in m_parts by mutable reference.
 */
#include "planviewer/interaction/plan_tool_controller.h"

#include "planviewer/document/plan_viewer_state.h"

PlanViewerPageState& PlanToolController::state() const
{
    return m_parts.state;
}

PlanSelection& PlanToolController::selection() const
{
    return m_parts.selection;
}
