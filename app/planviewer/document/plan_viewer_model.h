#pragma once

#include "planviewer/document/plan_changes.h"
#include "planviewer/document/plan_document.h"

#include <QObject>
#include <optional>

struct PlanSelection;
struct PlanViewerPageState;

// What the viewer tells its widgets: every change with what it touched, each completed save, the
// end of the load and the text search's news. The session sends them.
class PlanViewerEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // After every change, with what it touched.
    void changed(PlanChanges changes);
    // After every completed storage save, with its outcome in the page state's lastSave.
    void stateSaved();
    // The load finished (also after a failure or without a stored document).
    void loadFinished();
    // The text searcher found, moved to or dropped matches.
    void textSearchChanged();
};

// What a widget of the viewer reads and follows: the records, the page state and the selection,
// which it changes only through its feature's controller, and the events that say what changed.
// The events object lives as long as the viewer: widgets guard their deferred calls with it.
struct PlanViewerModel {
    PlanDocument& document;
    const PlanViewerPageState& state;
    const PlanSelection& selection;
    PlanViewerEvents& events;

    // The selected records of the active plan.
    PlanMeasurementPtr selectedMeasurement() const;
    std::optional<ZarnRoom> selectedRoom() const;
    std::optional<PlanProjectObject> selectedProjectObject() const;
};
