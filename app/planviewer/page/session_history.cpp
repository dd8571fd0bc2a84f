#include "planviewer/page/plan_viewer_session.h"

#include "core/domain/id_factory.h"
#include "core/plan/measurement_service.h"
#include "core/plan/project_object_service.h"
#include "core/util/zarn_error.h"

#include <algorithm>

namespace {

// Removes every record with the id and hands back the first one removed.
template <class T> std::optional<T> removeById(std::vector<T>& list, const QString& id)
{
    std::optional<T> removed;
    for (auto it = list.begin(); it != list.end();) {
        if (PlanLists::idOf(*it) == id) {
            if (!removed)
                removed = std::move(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

template <class T> bool holdsId(const std::vector<T>& list, const QString& id)
{
    return std::any_of(list.begin(), list.end(), [&id](const T& item) { return PlanLists::idOf(item) == id; });
}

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
        if (!holdsId(*list, id))
            list->push_back(*kept);
    };
    return entry;
}

} // namespace

// ---- History ----

void PlanViewerSession::pushHistory(std::function<void()> undo, std::function<void()> redo)
{
    m_state.undoStack.push_back({std::move(undo), std::move(redo)});
    while (m_state.undoStack.size() > size_t(historyLimit))
        m_state.undoStack.erase(m_state.undoStack.begin());
    m_state.redoStack.clear();
}

void PlanViewerSession::undo()
{
    if (m_state.undoStack.empty())
        return;
    PlanHistoryEntry entry = std::move(m_state.undoStack.back());
    m_state.undoStack.pop_back();
    if (entry.undo)
        entry.undo();
    m_state.redoStack.push_back(std::move(entry));
    refresh();
    scheduleSave();
}

void PlanViewerSession::redo()
{
    if (m_state.redoStack.empty())
        return;
    PlanHistoryEntry entry = std::move(m_state.redoStack.back());
    m_state.redoStack.pop_back();
    if (entry.redo)
        entry.redo();
    m_state.undoStack.push_back(std::move(entry));
    refresh();
    scheduleSave();
}

// ---- Undoable edits ----

void PlanViewerSession::addMarkupUndoable(const PlanMarkup& markup)
{
    if (!activePlanPath())
        return;
    const MarkupList list = activeMarkups();
    list->push_back(markup);
    PlanHistoryEntry entry = additionEntry(list, markup, m_state.selectedMarkupId);
    pushHistory(std::move(entry.undo), std::move(entry.redo));
}

void PlanViewerSession::addMeasurementUndoable(const PlanMeasurementPtr& measurement)
{
    if (!measurement || !activePlanPath())
        return;
    const MeasurementList list = activeMeasurements();
    list->push_back(measurement);
    PlanHistoryEntry entry = additionEntry(list, measurement, m_state.selectedMeasurementId);
    pushHistory(std::move(entry.undo), std::move(entry.redo));
}

void PlanViewerSession::deleteSelectedMeasurement()
{
    if (!m_state.selectedMeasurementId || !activePlanPath())
        return;
    const QString id = *m_state.selectedMeasurementId;
    const MeasurementList list = activeMeasurements();
    const auto found = std::find_if(list->begin(), list->end(),
                                    [&id](const PlanMeasurementPtr& m) { return PlanLists::idOf(m) == id; });
    if (found == list->end())
        return;
    const auto index = std::distance(list->begin(), found);
    auto removed = std::make_shared<PlanMeasurementPtr>(*found);
    list->erase(found);
    m_state.selectedMeasurementId.reset();
    refresh();

    PlanViewerPageState* state = &m_state;
    pushHistory(
        [list, removed, index, state] {
            const auto at = std::clamp<std::ptrdiff_t>(index, 0, std::ptrdiff_t(list->size()));
            list->insert(list->begin() + at, *removed);
            state->selectedMeasurementId = PlanLists::idOf(*removed);
        },
        [list, removed, state] {
            if (std::optional<PlanMeasurementPtr> gone = removeById(*list, PlanLists::idOf(*removed)))
                *removed = std::move(*gone);
            state->selectedMeasurementId.reset();
        });
    scheduleSave();
}

void PlanViewerSession::duplicateSelectedMeasurement()
{
    const PlanMeasurementPtr selected = selectedMeasurement();
    if (!selected)
        return;
    PlanMeasurementPtr copy;
    try {
        copy = cloneTranslatedMeasurement(*selected);
    } catch (const ZarnError& error) {
        showSnack(error.message());
        return;
    }
    const QString sourceId = selected->id;
    const QString copyId = copy->id;
    const MeasurementList list = activeMeasurements();
    list->push_back(copy);
    m_state.selectedMeasurementId = copyId;
    refresh();

    PlanViewerPageState* state = &m_state;
    auto kept = std::make_shared<PlanMeasurementPtr>(copy);
    pushHistory(
        [list, kept, copyId, sourceId, state] {
            if (std::optional<PlanMeasurementPtr> gone = removeById(*list, copyId))
                *kept = std::move(*gone);
            state->selectedMeasurementId = sourceId;
        },
        [list, kept, copyId, state] {
            if (!holdsId(*list, copyId))
                list->push_back(*kept);
            state->selectedMeasurementId = copyId;
        });
    scheduleSave();
}

PlanMeasurementPtr PlanViewerSession::cloneTranslatedMeasurement(const PlanMeasurement& measurement) const
{
    return MeasurementService::cloneTranslated(measurement, ZarnDateTime::nowLocal(),
                                               QString::number(ZarnIdFactory::uniqueMicros()));
}

// ---- Tools ----

void PlanViewerSession::setTool(PlanTool tool)
{
    m_state.tool = tool;
    m_state.roomTracing = false;
    m_state.roomAutoDetect = false;
    m_state.tracePoints.clear();
    m_state.retraceRoomId.reset();
    m_state.markupKind.reset();
    m_state.pendingObjectType.reset();
    m_state.markupStart.reset();
    m_state.markupEnd.reset();
    clearInProgressMeasurement();
    refresh();
    if (m_host)
        m_host->focusPlanArea();
}

void PlanViewerSession::activateQuantityTool(const QuantityTool& tool)
{
    m_state.activeQuantityTool = tool;
    m_state.tool = tool.tool;
    m_state.colorValue = tool.colorValue;
    m_state.fillColorValue = tool.fillColorValue;
    m_state.fillPattern = tool.fillPattern;
    m_state.roomTracing = false;
    m_state.roomAutoDetect = false;
    m_state.tracePoints.clear();
    m_state.retraceRoomId.reset();
    m_state.markupKind.reset();
    m_state.markupStart.reset();
    m_state.markupEnd.reset();
    clearInProgressMeasurement();
    refresh();
}

QStringList PlanViewerSession::quantityToolGroups() const
{
    QStringList groups;
    for (const QuantityTool& tool : m_state.document.quantityTools)
        if (!groups.contains(tool.group))
            groups.append(tool.group);
    // QString's operator< compares UTF-16 code units, which is character-code order.
    std::sort(groups.begin(), groups.end());
    return groups;
}

// ---- Project objects ----

void PlanViewerSession::selectProjectObject(const PlanProjectObject& object)
{
    const int index = int(m_state.document.openPdfPaths.indexOf(object.planPath));
    captureActiveViewState();
    if (index >= 0)
        m_state.document.activePdfIndex = index;
    m_state.selectedObjectId = object.id;
    m_state.selectedMeasurementId.reset();
    m_state.pendingObjectType.reset();
    m_state.markupKind.reset();
    holdViewForRestore();
    restoreActiveViewState();
    if (m_host)
        m_host->focusPlanArea();
}

int PlanViewerSession::nextProjectObjectNumber(ProjectObjectType type) const
{
    return ProjectObjectService::nextNumber(type, allProjectObjects());
}

// ---- Scale ----

double PlanViewerSession::scaleFactorAt(const QPointF& point) const
{
    const auto path = activePlanPath();
    const LocalScaleRegionList* regions = path ? m_state.document.localScaleRegionsByPlan.find(*path) : nullptr;
    if (regions && *regions) {
        for (auto it = (*regions)->rbegin(); it != (*regions)->rend(); ++it) {
            if (it->left <= point.x() && point.x() < it->right && it->top <= point.y() && point.y() < it->bottom)
                return it->scaleFactor;
        }
    }
    return scaleFactor();
}

double PlanViewerSession::scaleFactorForPoints(const QList<QPointF>& points) const
{
    if (points.isEmpty())
        return scaleFactor();
    double x = 0;
    double y = 0;
    for (const QPointF& point : points) {
        x += point.x();
        y += point.y();
    }
    const double n = double(points.size());
    return scaleFactorAt(QPointF(x / n, y / n));
}

QString PlanViewerSession::lvLabel(const std::optional<QString>& lvPositionId) const
{
    if (!lvPositionId)
        return QStringLiteral("—");
    for (const LvPosition& position : m_state.document.lvPositions)
        if (position.id == *lvPositionId)
            return (position.number + QLatin1Char(' ') + position.title).trimmed();
    return QStringLiteral("—");
}
