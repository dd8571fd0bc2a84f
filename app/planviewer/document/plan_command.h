#pragma once

#include "planviewer/document/plan_changes.h"

#include <functional>

// One undoable change of the plan document: what redoes and undoes it, and what the edit, its undo
// and its redo tell the views. Both actions look their records up by list and id when they run and
// change only the records and the selection; the views hear of it from the history.
struct PlanCommand {
    std::function<void()> undo;
    std::function<void()> redo;
    // Everything, as long as an undo may touch more than its records (the selection, what the
    // side panels list).
    PlanChanges changes = PlanChange::all;
};
