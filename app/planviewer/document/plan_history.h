#pragma once

#include "planviewer/document/plan_command.h"

#include <functional>
#include <vector>

// The undo and redo of the viewer's commands, newest last; not saved with the state. Running a
// command moves it to the other side; a new command ends what could be redone. Each run is told
// with the command's changes; saving is the caller's.
class PlanHistory {
public:
    static constexpr int limit = 100;

    // Where the changes of every run go (the views).
    void setNotify(std::function<void(PlanChanges)> notify) { m_notify = std::move(notify); }
    // Runs the command's redo as the edit, keeps it and tells its changes.
    void perform(PlanCommand command);
    // Keeps an edit already made in place (a drag moved its record as the pointer went) and tells
    // its changes. Drops the oldest commands beyond the limit.
    void push(PlanCommand command);
    // Runs the newest command's undo and tells its changes; false when there is none.
    bool undo();
    bool redo();
    void clear();

    const std::vector<PlanCommand>& undoEntries() const { return m_undo; }
    const std::vector<PlanCommand>& redoEntries() const { return m_redo; }
    // Every action of every command runs after afterwards, on both sides.
    void followEveryAction(const std::function<void()>& after);

private:
    void tell(PlanChanges changes) const;

    std::vector<PlanCommand> m_undo;
    std::vector<PlanCommand> m_redo;
    std::function<void(PlanChanges)> m_notify;
};
