#pragma once

#include "planviewer/document/plan_document.h"
#include "planviewer/document/plan_viewer_model.h"

#include <optional>

class PlanHistory;
class PlanViewerServices;
struct PlanSelection;
struct PlanViewerPageState;

// What a controller or pointer tool of the viewer works with, handed to each when the session makes
// it: the plan document, the page state, the selection, the history its undoable edits go into
// and the viewer's services (telling the views, saving, messages, the host).
struct PlanViewerParts {
    PlanDocument& document;
    PlanViewerPageState& state;
    PlanSelection& selection;
    PlanHistory& history;
    PlanViewerServices& viewer;

    // Adds the record to the active plan as a command (which tells the views); callers save.
    void addMarkupUndoable(const PlanMarkup& markup) const;
    void addMeasurementUndoable(const PlanMeasurementPtr& measurement) const;

    // What the widgets of a feature read and follow.
    PlanViewerModel model() const;
    // The selected records of the active plan.
    PlanMeasurementPtr selectedMeasurement() const;
    std::optional<ZarnRoom> selectedRoom() const;
    std::optional<PlanProjectObject> selectedProjectObject() const;
};
