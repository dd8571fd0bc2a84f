#include "core/ava/lv_undo_history.h"

#include <QHash>

void LvUndoHistory::share(ZarnRows& rows, const ZarnRows& previous)
{
    if (previous.isEmpty())
        return;
    const QString idKey = QStringLiteral("id");
    QHash<QString, qsizetype> byId;
    byId.reserve(previous.size());
    for (qsizetype i = 0; i < previous.size(); ++i)
        byId.insert(previous[i].value(idKey).toString(), i);
    for (ZarnRow& row : rows) {
        const auto it = byId.constFind(row.value(idKey).toString());
        if (it == byId.cend())
            continue;
        const ZarnRow& before = previous[*it];
        if (!row.isSharedWith(before) && row == before)
            row = before;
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
