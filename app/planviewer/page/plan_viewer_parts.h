#pragma once

class PlanDocument;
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
};
