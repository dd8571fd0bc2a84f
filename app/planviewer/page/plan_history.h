#pragma once

#include <functional>
#include <vector>

// One undoable edit: both actions look their records up by list and id when they run.
struct PlanHistoryEntry {
    std::function<void()> undo;
    std::function<void()> redo;
};

// The undo and redo of the viewer's edits, newest last; not saved with the state. Running an entry
// moves it to the other side; a new entry ends what could be redone.
class PlanHistory {
public:
    static constexpr int limit = 100;

    // Drops the oldest entries beyond the limit.
    void push(PlanHistoryEntry entry);
    // Runs the newest entry's undo; false when there is none.
    bool undo();
    bool redo();
    void clear();

    const std::vector<PlanHistoryEntry>& undoEntries() const { return m_undo; }
    const std::vector<PlanHistoryEntry>& redoEntries() const { return m_redo; }
    // Every action of every entry runs after afterwards, on both sides.
    void followEveryAction(const std::function<void()>& after);

private:
    std::vector<PlanHistoryEntry> m_undo;
    std::vector<PlanHistoryEntry> m_redo;
};
