#include "planviewer/page/plan_viewer_session.h"

#include "core/plan/plan_geometry.h"
#include "planviewer/interaction/input_support.h"
#include "planviewer/interaction/session_internal.h"

#include <algorithm>

using PlanInput::findById;
using SessionOps::removeById;

namespace {

// Adds a record to a list undoably. Undo keeps the record as it was when it went, so redo brings
// back any in-place changes made after the add.
template <class T> PlanHistoryEntry additionEntry(const PlanList<T>& list, T record, std::optional<QString>& selection)
{
    const QString id = PlanLists::idOf(record);
    auto kept = std::make_shared<T>(std::move(record));
    std::optional<QString>* selected = &selection;
    PlanHistoryEntry entry;
    entry.undo = [list, id, kept, selected] {
        if (std::optional<T> removed = removeById(*list, id))
            *kept = std::move(*removed);
        if (*selected == id)
            selected->reset();
    };
    entry.redo = [list, id, kept] {
        if (!findById(list, id))
            list->push_back(*kept);
    };
    return entry;
}

} // namespace

// ---- History ----

void PlanViewerSession::pushHistory(std::function<void()> undo, std::function<void()> redo)
{
    m_history.push({std::move(undo), std::move(redo)});
}

void PlanViewerSession::clearHistory()
{
    m_history.clear();
}

void PlanViewerSession::undo()
{
    if (!m_history.undo())
        return;
    refresh();
    scheduleSave();
}

void PlanViewerSession::redo()
{
    if (!m_history.redo())
        return;
    refresh();
    scheduleSave();
}

// ---- Undoable edits ----

void PlanViewerSession::addMarkupUndoable(const PlanMarkup& markup)
{
    if (!m_document.activePlanPath())
        return;
    const MarkupList list = m_document.activeMarkups();
    list->push_back(markup);
    PlanHistoryEntry entry = additionEntry(list, markup, m_selection.selectedMarkupId);
    pushHistory(std::move(entry.undo), std::move(entry.redo));
}

void PlanViewerSession::addMeasurementUndoable(const PlanMeasurementPtr& measurement)
{
    if (!measurement || !m_document.activePlanPath())
        return;
    const MeasurementList list = m_document.activeMeasurements();
    list->push_back(measurement);
    PlanHistoryEntry entry = additionEntry(list, measurement, m_selection.selectedMeasurementId);
    pushHistory(std::move(entry.undo), std::move(entry.redo));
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
