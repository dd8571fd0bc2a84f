/*
 * Keeps two stacks of edits, the newest at the back, and passes entries between them as they are
 * undone and redone.
 */
#include "planviewer/page/plan_history.h"

void PlanHistory::push(PlanHistoryEntry entry)
{
    m_undo.push_back(std::move(entry));
    // The 101st push erases the first entry.
    while (m_undo.size() > size_t(limit))
        m_undo.erase(m_undo.begin());
    m_redo.clear();
}

bool PlanHistory::undo()
{
    if (m_undo.empty())
        return false;
    // Taken off its stack before the action runs, so an action that pushes or clears cannot
    // destroy the function being executed.
    PlanHistoryEntry entry = std::move(m_undo.back());
    m_undo.pop_back();
    if (entry.undo)
        entry.undo();
    m_redo.push_back(std::move(entry));
    return true;
}

bool PlanHistory::redo()
{
    if (m_redo.empty())
        return false;
    PlanHistoryEntry entry = std::move(m_redo.back());
    m_redo.pop_back();
    if (entry.redo)
        entry.redo();
    m_undo.push_back(std::move(entry));
    return true;
}

void PlanHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
}

void PlanHistory::followEveryAction(const std::function<void()>& after)
{
    // Empty actions stay empty, and entries pushed later are not wrapped.
    for (std::vector<PlanHistoryEntry>* side : {&m_undo, &m_redo})
        for (PlanHistoryEntry& entry : *side)
            for (std::function<void()>* action : {&entry.undo, &entry.redo})
                if (*action)
                    *action = [inner = std::move(*action), after] {
                        inner();
                        after();
                    };
}
