#pragma once

#include "core/ava/lv_structure.h"
#include "core/ava/lv_undo_history.h"
#include "core/ava/oz_mask.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/zarn_row.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <exception>
#include <optional>
#include <utility>

class ZarnDatabase;

// What one reload of the LV editor reads of a tender: its rows in LV order (a tender without rows
// gets its flat LV from its tender items first), mask, status and quantity line counts.
struct LvEditorLoad {
    ZarnRows rows;
    // The records the rows are the maps of, one per row.
    AvaLvNodes nodes;
    OzMask mask;
    QString status;
    QHash<QString, int> quantityLineCounts;
};

// One structure command of the LV editor as a value, for the database worker.
struct LvEditCommand {
    enum class Kind {
        reload,
        newRow,
        insertDrafts,
        deleteBlock,
        move,
        shift,
        renumber,
        restore,
        unlock,
        updateCell,
        saveQuantities,
        updateRow,
        // The mask in `mask` stored on the tender, no undo step.
        setMask,
        // A profile change's unit and quantity changes (`rowChanges`), as one undo step.
        adaptToNorm,
        takeLibrary
    };
    Kind kind = Kind::reload;
    // The row selected when the command started (new rows, prepared rows, delete, move, shift).
    std::optional<QString> selectedId;
    // newRow: the new heading's level, nothing for a position.
    std::optional<int> headingLevel;
    QString shortText;
    // insertDrafts
    QList<LvDraft> drafts;
    bool keepNumbers = false;
    bool renumberAfter = false;
    std::optional<int> atIndex;
    int baseLevel = -1;
    bool replace = false;
    // move: direction; shift: delta.
    int delta = 0;
    // deleteBlock: the row to select afterwards.
    std::optional<QString> selectAfter;
    OzMask mask;
    // updateCell: the selected row's column and its new value.
    QString column;
    std::optional<double> value;
    // saveQuantities: the selected row's take-off lines, rounded by the profile.
    QList<LvQuantityLine> quantityLines;
    QString profileCode;
    // updateRow: the columns the detail editor writes on the row `selectedId`; nothing when the
    // row is no longer there.
    QVariantMap changes;
    // restore
    LvUndoSnapshot snapshot;
    // adaptToNorm: row id and its columns, written in one transaction.
    QList<std::pair<QString, QVariantMap>> rowChanges;
    // takeLibrary: the library, all its rows and the ticked ones, filed under the LV's headings.
    QString libraryId;
    ZarnRows libraryRows;
    QSet<QString> tickedIds;
    // The rows on screen when the command started: rows read back unchanged share their data,
    // so the screen takes them over (and lets its own go) without copying or freeing.
    ZarnRows shown;
    // The records of the rows on screen, one per row (none: the rows are compared as maps).
    AvaLvNodes shownNodes;
};

// What a command did and the tender as read back after it.
struct LvEditResult {
    // The undo step taken before the change; `changed` false when nothing happened (a move or
    // shift that is not possible), so the step is not needed.
    std::optional<LvUndoSnapshot> snapshot;
    bool changed = true;
    std::optional<QString> select;
    bool clearSelection = false;
    QStringList newIds;
    // Headings to expand (a new row's own and its enclosing ones).
    QStringList expand;
    // renumber: rows whose number changed.
    int count = 0;
    // saveQuantities: the new quantity; none when no line has a result.
    std::optional<double> quantity;
    std::exception_ptr error;
    std::optional<LvEditorLoad> load;
};

// Runs the LV editor's structure commands on one tender: the undo step, the repository calls and
// the reload, one after the other on the caller's thread (the database worker). Holds nothing but
// the database service.
class LvEditorCommands {
public:
    explicit LvEditorCommands(ZarnDatabase& database) : m_database(database) {}

    LvEditorLoad load(const QString& tenderId);
    // The undo step of the LV as it is now: its rows and its quantity lines.
    LvUndoSnapshot snapshot(const QString& tenderId);
    // Never throws: a failure ends the command where it happened and comes back in `error`, with
    // the step taken before it and the tender read back.
    LvEditResult run(const QString& tenderId, const LvEditCommand& command);

private:
    // As snapshot, with the records of its rows in `nodes`.
    LvUndoSnapshot snapshot(const QString& tenderId, AvaLvNodes& nodes);
    // After one row's cell was written in the same job: the rows read just before with that row
    // read back (a cell changes no order), and the rest of a reload.
    LvEditorLoad loadAfterCellUpdate(const QString& tenderId, const ZarnRows& before, const QString& nodeId);
    void apply(const QString& tenderId, const LvEditCommand& command, LvEditResult& result);
    void newRow(const QString& tenderId, const LvEditCommand& command, LvEditResult& result);
    void insertDrafts(const QString& tenderId, const LvEditCommand& command, LvEditResult& result);
    void updateRow(const QString& tenderId, const LvEditCommand& command, LvEditResult& result);
    // Files library rows under the LV's headings; selects the last new row.
    void takeLibrary(const QString& tenderId, const LvEditCommand& command, LvEditResult& result);
    // Gives each new row a free number in order, so each next suggestion sees the ones before.
    void suggestNumbers(const QString& tenderId, const QStringList& ids, const OzMask& mask);

    ZarnDatabase& m_database;
    ZarnRows m_shown;
    AvaLvNodes m_shownNodes;
    // The records of the undo step's rows while a command that keeps every row in its place runs.
    AvaLvNodes m_snapshotNodes;
};
