#pragma once

class PlanHistory;
struct PlanSelection;
struct PlanViewerPageState;

// What the session's controllers and pointer tools change besides the plan document, handed to
// each when the session makes it: the page state, the selection and the history their undoable
// edits go into. Everything else they ask of the session's public interface.
struct PlanViewerParts {
    PlanViewerPageState& state;
    PlanSelection& selection;
    PlanHistory& history;
};
