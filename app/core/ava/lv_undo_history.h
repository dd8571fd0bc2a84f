#pragma once

#include "core/data/zarn_row.h"

#include <QList>
#include <optional>

// One state of a tender's LV to go back to: every row of `AvaLvStructureRepository::ordered` and
// every quantity line of the tender, as read before a change.
struct LvUndoSnapshot {
    ZarnRows rows;
    ZarnRows quantityLines;
};

// The LV editor's undo steps, oldest first, at most `capacity`; taking one more drops the
// oldest. A row (or quantity line) equal to the newest step's row of the same id is kept as that
// row's shared copy, so steps that differ in a few rows cost little more than one.
class LvUndoHistory {
public:
    static constexpr int capacity = 30;

    // Rows of `rows` equal to a row of `previous` with the same id become that row's copy,
    // sharing its data (the freshly read copy goes where this runs).
    static void share(ZarnRows& rows, const ZarnRows& previous);

    void push(LvUndoSnapshot snapshot);
    // The newest step, taken off the list.
    std::optional<LvUndoSnapshot> pop();
    // Drops the newest step (a change that did not happen).
    void dropNewest();
    bool isEmpty() const { return m_steps.isEmpty(); }
    int size() const { return int(m_steps.size()); }
    const LvUndoSnapshot& at(int index) const { return m_steps[index]; }

private:
    QList<LvUndoSnapshot> m_steps;
};
