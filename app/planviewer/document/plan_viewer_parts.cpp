/*
 * Builds the undoable additions of markups and measurements and looks up the selected records of
 * the active plan. An addition becomes a command whose redo does the first insert when the history
 * performs it, so adding and redoing share one path. The selection getters of the parts go through
 * a model built on the spot, so controllers and widgets get the same answer.
 */
#include "planviewer/document/plan_viewer_parts.h"

#include "planviewer/document/input_support.h"
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/session_internal.h"

#include <memory>

using PlanInput::findById;
using SessionOps::removeById;

namespace {

// Adds a record to a list as a command. Undo keeps the record as it was when it went, so redo brings
// back any in-place changes made after the add; a redo while the record is there adds no copy.
template <class T> PlanCommand additionCommand(const PlanList<T>& list, T record, std::optional<QString>& selection)
{
    // The id is taken before the record is moved away on the next line.
    const QString id = PlanLists::idOf(record);
    // Both actions share this one copy: what undo stores in it is what redo puts back.
    auto kept = std::make_shared<T>(std::move(record));
    // A plain pointer, so the selection must outlive the commands in the history.
    std::optional<QString>* selected = &selection;
    PlanCommand command;
    // The captured list handle ties the command to the plan it was made on, even when another plan
    // is active at the undo.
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

void PlanViewerParts::addMarkupUndoable(const PlanMarkup& markup) const
{
    // Without an active plan the list would belong to no plan, and the history would gain a
    // command without visible effect.
    if (document.activePlanPath())
        history.perform(additionCommand(document.activeMarkups(), markup, selection.selectedMarkupId));
}

void PlanViewerParts::addMeasurementUndoable(const PlanMeasurementPtr& measurement) const
{
    if (measurement && document.activePlanPath())
        history.perform(additionCommand(document.activeMeasurements(), measurement, selection.selectedMeasurementId));
}

PlanMeasurementPtr PlanViewerModel::selectedMeasurement() const
{
    if (!selection.selectedMeasurementId)
        return nullptr;
    // Skips null entries and returns the list's own pointer, so changes through it reach the
    // record, unlike the copies that selectedRoom and selectedProjectObject return.
    for (const PlanMeasurementPtr& m : *document.activeMeasurements())
        if (m && m->id == *selection.selectedMeasurementId)
            return m;
    return nullptr;
}

std::optional<ZarnRoom> PlanViewerModel::selectedRoom() const
{
    const ZarnRoom* room = findById(document.activeRooms(), selection.selectedRoomId);
    return room ? std::optional(*room) : std::nullopt;
}

std::optional<PlanProjectObject> PlanViewerModel::selectedProjectObject() const
{
    const PlanProjectObject* object = findById(document.activeProjectObjects(), selection.selectedObjectId);
    return object ? std::optional(*object) : std::nullopt;
}

PlanViewerModel PlanViewerParts::model() const
{
    return {document, state, selection, viewer.events()};
}

PlanMeasurementPtr PlanViewerParts::selectedMeasurement() const
{
    return model().selectedMeasurement();
}

std::optional<ZarnRoom> PlanViewerParts::selectedRoom() const
{
    return model().selectedRoom();
}

std::optional<PlanProjectObject> PlanViewerParts::selectedProjectObject() const
{
    return model().selectedProjectObject();
}
