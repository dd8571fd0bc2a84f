/*
 * Passes undo, redo and undoable additions on to the history and the shared parts, and arms the
 * drawing tools. Arming a tool ends the drawing in progress, so nothing half drawn carries over to
 * the next tool.
 */
#include "planviewer/page/plan_viewer_session.h"

#include "core/plan/plan_geometry.h"
#include "planviewer/document/input_support.h"
#include "planviewer/document/session_internal.h"

#include <algorithm>

// ---- History ----

void PlanViewerSession::clearHistory()
{
    m_history.clear();
}

void PlanViewerSession::undo()
{
    // A save is scheduled only if the history reports that a step was taken.
    if (m_history.undo())
        scheduleSave();
}

void PlanViewerSession::redo()
{
    if (m_history.redo())
        scheduleSave();
}

// ---- Undoable edits ----

void PlanViewerSession::addMarkupUndoable(const PlanMarkup& markup)
{
    parts().addMarkupUndoable(markup);
}

void PlanViewerSession::addMeasurementUndoable(const PlanMeasurementPtr& measurement)
{
    parts().addMeasurementUndoable(measurement);
}

// ---- Tools ----

void PlanViewerSession::setTool(PlanTool tool)
{
    m_state.tool = tool;
    // A markup kind or object type left armed would compete with the new tool.
    m_selection.markupKind.reset();
    m_selection.pendingObjectType.reset();
    m_state.endDrawingInProgress();
    refresh();
    if (m_host)
        m_host->focusPlanArea();
}

void PlanViewerSession::activateQuantityTool(const QuantityTool& tool)
{
    // The preset brings its colours and fill pattern along, replacing the ones set on the page.
    m_selection.activeQuantityTool = tool;
    m_state.tool = tool.tool;
    m_state.colorValue = tool.colorValue;
    m_state.fillColorValue = tool.fillColorValue;
    m_state.fillPattern = tool.fillPattern;
    m_selection.markupKind.reset();
    m_state.endDrawingInProgress();
    refresh();
}
