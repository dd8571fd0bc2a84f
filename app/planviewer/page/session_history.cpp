#include "planviewer/page/plan_viewer_session.h"

#include "core/plan/plan_geometry.h"
#include "planviewer/interaction/input_support.h"
#include "planviewer/interaction/session_internal.h"

#include <algorithm>

using PlanInput::findById;
using SessionOps::removeById;

namespace {

// Adds a record to a list as a command. Undo keeps the record as it was when it went, so redo brings
// back any in-place changes made after the add; a redo while the record is there adds no copy.
template <class T> PlanCommand additionCommand(const PlanList<T>& list, T record, std::optional<QString>& selection)
{
    const QString id = PlanLists::idOf(record);
    auto kept = std::make_shared<T>(std::move(record));
    std::optional<QString>* selected = &selection;
    PlanCommand command;
    command.undo = [list, id, kept, selected] {
        if (std::optional<T> removed = removeById(*list, id))
            *kept = std::move(*removed);
        if (*selected == id)
            selected->reset();
    };
    command.redo = [list, id, kept] {
        if (!findById(list, id))
            list->push_back(*kept);
    };
    return command;
}

} // namespace

// ---- History ----

void PlanViewerSession::clearHistory()
{
    m_history.clear();
}

void PlanViewerSession::undo()
{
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
    if (!m_document.activePlanPath())
        return;
    m_history.perform(additionCommand(m_document.activeMarkups(), markup, m_selection.selectedMarkupId));
}

void PlanViewerSession::addMeasurementUndoable(const PlanMeasurementPtr& measurement)
{
    if (!measurement || !m_document.activePlanPath())
        return;
    m_history.perform(additionCommand(m_document.activeMeasurements(), measurement, m_selection.selectedMeasurementId));
}

// ---- Tools ----

void PlanViewerSession::setTool(PlanTool tool)
{
    m_state.tool = tool;
    m_selection.markupKind.reset();
    m_selection.pendingObjectType.reset();
    endDrawingInProgress();
    refresh();
    if (m_host)
        m_host->focusPlanArea();
}

void PlanViewerSession::activateQuantityTool(const QuantityTool& tool)
{
    m_selection.activeQuantityTool = tool;
    m_state.tool = tool.tool;
    m_state.colorValue = tool.colorValue;
    m_state.fillColorValue = tool.fillColorValue;
    m_state.fillPattern = tool.fillPattern;
    m_selection.markupKind.reset();
    endDrawingInProgress();
    refresh();
}

void PlanViewerSession::endDrawingInProgress()
{
    m_state.roomTracing = false;
    m_state.roomAutoDetect = false;
    m_state.tracePoints.clear();
    m_state.retraceRoomId.reset();
    m_state.markupStart.reset();
    m_state.markupEnd.reset();
    m_state.endOpeningPlacement();
    clearInProgressMeasurement();
}
