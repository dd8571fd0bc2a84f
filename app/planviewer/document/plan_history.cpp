/*
 * Keeps two stacks with the newest command at the back. Undo and redo take a command from one, run
 * its action and put it on the other, then tell its changes last, so listeners find records and
 * stacks already updated.
 */
#include "planviewer/document/plan_history.h"

void PlanHistory::perform(PlanCommand command)
{
    if (command.redo)
        command.redo();
    push(std::move(command));
}

void PlanHistory::push(PlanCommand command)
{
    // Read before the move, which leaves command without reliable contents.
    const PlanChanges changes = command.changes;
    m_undo.push_back(std::move(command));
    // With 100 commands kept, one more drops the oldest at the front.
    while (m_undo.size() > size_t(limit))
        m_undo.erase(m_undo.begin());
    m_redo.clear();
    tell(changes);
}

bool PlanHistory::undo()
{
    if (m_undo.empty())
        return false;
    PlanCommand command = std::move(m_undo.back());
    m_undo.pop_back();
    if (command.undo)
        command.undo();
    const PlanChanges changes = command.changes;
    m_redo.push_back(std::move(command));
    tell(changes);
    return true;
}

bool PlanHistory::redo()
{
    if (m_redo.empty())
        return false;
    PlanCommand command = std::move(m_redo.back());
    m_redo.pop_back();
    if (command.redo)
        command.redo();
    const PlanChanges changes = command.changes;
    m_undo.push_back(std::move(command));
    tell(changes);
    return true;
}

void PlanHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
}

// Wraps only the commands held now; later ones run without after. Empty actions stay empty, so the
// checks before running them still work.
void PlanHistory::followEveryAction(const std::function<void()>& after)
{
    for (std::vector<PlanCommand>* side : {&m_undo, &m_redo})
        for (PlanCommand& command : *side)
            for (std::function<void()>* action : {&command.undo, &command.redo})
                if (*action)
                    *action = [inner = std::move(*action), after] {
                        inner();
                        after();
                    };
}

void PlanHistory::tell(PlanChanges changes) const
{
    if (m_notify)
        m_notify(changes);
}
