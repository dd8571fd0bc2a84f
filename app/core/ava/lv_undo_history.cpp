/*
 * Keeps undo steps in a list with the newest at the back: push appends there, pop and dropNewest
 * take from there, and the limit removes from the front. Before a step is stored, share compares
 * it with the step before it and replaces equal rows by implicitly shared copies, so unchanged
 * rows hold their data once.
 */
#include "core/ava/lv_undo_history.h"

#include <QHash>

void LvUndoHistory::share(ZarnRows& rows, const ZarnRows& previous)
{
    if (previous.isEmpty())
        return;
    const QString idKey = QStringLiteral("id");
    // Mostly the same rows in the same places: a row of another place is looked up by id.
    QHash<QString, qsizetype> byId;
    const auto find = [&](qsizetype index, const ZarnRow& row) -> const ZarnRow* {
        if (index < previous.size() && row.isSharedWith(previous[index]))
            return nullptr;
        const QString id = row.value(idKey).toString();
        if (index < previous.size() && previous[index].value(idKey).toString() == id)
            return &previous[index];
        // Built only when a row is not found at its own index, so an LV whose rows kept their
        // places never pays for it.
        if (byId.isEmpty()) {
            byId.reserve(previous.size());
            for (qsizetype i = 0; i < previous.size(); ++i)
                byId.insert(previous[i].value(idKey).toString(), i);
        }
        const auto it = byId.constFind(id);
        return it == byId.cend() ? nullptr : &previous[*it];
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ZarnRow& row = rows[i];
        const ZarnRow* before = find(i, row);
        // The full comparison is needed because a row with the same id may have been edited; only
        // an equal one may give up its own data.
        if (before && !row.isSharedWith(*before) && row == *before)
            row = *before;
    }
}

void LvUndoHistory::push(LvUndoSnapshot snapshot)
{
    if (!m_steps.isEmpty()) {
        share(snapshot.rows, m_steps.back().rows);
        share(snapshot.quantityLines, m_steps.back().quantityLines);
    }
    m_steps.append(std::move(snapshot));
    while (m_steps.size() > capacity)
        m_steps.removeFirst();
}

std::optional<LvUndoSnapshot> LvUndoHistory::pop()
{
    if (m_steps.isEmpty())
        return std::nullopt;
    return m_steps.takeLast();
}

void LvUndoHistory::dropNewest()
{
    if (!m_steps.isEmpty())
        m_steps.removeLast();
}
