/*
 * Carries out one edit command on a tender's rows and reads the tender back afterwards. run stores
 * the rows on screen in members, apply takes an undo snapshot where the command needs one and
 * calls the structure repository, and then a full load or a one-row re-read fills the result.
 * Those members are shared state between the steps, so run sets them before apply and a snapshot
 * is taken before its change is written. An exception from either half ends up in the result
 * instead of leaving run.
 */
#include "core/data/lv_editor/lv_editor_commands.h"

#include "core/ava/lv_editor_rules.h"
#include "core/ava/lv_norm.h"
#include "core/ava/lv_takeoff.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"

namespace {

using LvEditorRules::indexOfId;

const QString idKey = QStringLiteral("id");
const QString numberKey = QStringLiteral("position_no");

// A negative index from indexOfId becomes an empty optional, so the placement functions get "no
// reference row" and not -1 as a position.
std::optional<int> indexOrNone(const ZarnRows& rows, const std::optional<QString>& id)
{
    const int index = indexOfId(rows, id);
    return index < 0 ? std::nullopt : std::optional(index);
}

// A command that writes columns of one row and keeps every row in its place.
bool rowKept(const LvEditCommand& command)
{
    // The kinds named here must fill m_snapshotNodes in apply and may write only the row
    // selectedId, because loadAfterCellUpdate reads back that one row and takes the others from
    // the snapshot.
    return command.kind == LvEditCommand::Kind::updateCell || command.kind == LvEditCommand::Kind::updateRow;
}

} // namespace

LvEditorLoad LvEditorCommands::load(const QString& tenderId)
{
    // Comes before the reads, since rows it creates for a tender without any must be there when
    // ordered runs.
    CostControllingRepository(m_database).ensureAvaLvEditorNodes(tenderId);
    AvaLvStructureRepository structure(m_database);
    LvEditorLoad load;
    load.nodes = structure.ordered(tenderId);
    load.rows = AvaLvNode::toRows(load.nodes, m_shownNodes, m_shown);
    load.mask = structure.mask(tenderId);
    load.status = structure.tenderStatus(tenderId);
    load.quantityLineCounts = structure.quantityLineCounts(tenderId);
    return load;
}

// Saves reading the structure again: rows and records of the snapshot are taken over and only the
// written row is replaced in both lists, so a change at index 7 replaces rows[7] and nodes[7].
// Mask, status and line counts are still read fresh.
LvEditorLoad LvEditorCommands::loadAfterCellUpdate(const QString& tenderId, const ZarnRows& before,
                                                   const QString& nodeId)
{
    AvaLvStructureRepository structure(m_database);
    LvEditorLoad load;
    load.rows = before;
    load.nodes = m_snapshotNodes;
    const int index = indexOfId(load.rows, nodeId);
    const std::optional<AvaLvNode> changed = structure.node(nodeId);
    // When the row is not in the list or can't be read back, the snapshot's rows stay as they are.
    if (index >= 0 && changed) {
        load.rows[index] = changed->toRow();
        if (index < load.nodes.size())
            load.nodes[index] = *changed;
    }
    load.mask = structure.mask(tenderId);
    load.status = structure.tenderStatus(tenderId);
    load.quantityLineCounts = structure.quantityLineCounts(tenderId);
    return load;
}

LvUndoSnapshot LvEditorCommands::snapshot(const QString& tenderId)
{
    AvaLvNodes nodes;
    return snapshot(tenderId, nodes);
}

LvUndoSnapshot LvEditorCommands::snapshot(const QString& tenderId, AvaLvNodes& nodes)
{
    AvaLvStructureRepository structure(m_database);
    // Rows as the screen shows them are taken from there, not made again.
    nodes = structure.ordered(tenderId);
    ZarnRows rows = AvaLvNode::toRows(nodes, m_shownNodes, m_shown);
    // The quantity lines are part of the step because Kind::restore hands both lists back to the
    // repository.
    return {std::move(rows), structure.tenderQuantityLines(tenderId)};
}

LvEditResult LvEditorCommands::run(const QString& tenderId, const LvEditCommand& command)
{
    LvEditResult result;
    // Set before apply, because both snapshot and load compare against these rows and records.
    m_shown = command.shown;
    m_shownNodes = command.shownNodes;
    try {
        // The result is filled by reference, so a snapshot or new ids set before an exception are
        // still there for the caller.
        apply(tenderId, command, result);
    } catch (...) {
        result.error = std::current_exception();
    }
    // The screen shows what the database holds, also after a failure.
    try {
        // A reload takes the shown rows where equal already.
        if (rowKept(command) && !result.error && result.snapshot) {
            // A failed write, or an updateRow that found no row and so took no snapshot, goes to
            // the full load instead.
            result.load = loadAfterCellUpdate(tenderId, result.snapshot->rows, command.selectedId.value_or(QString()));
            LvUndoHistory::share(result.load->rows, m_shown);
        } else {
            result.load = load(tenderId);
        }
    } catch (...) {
        // The command's own error wins over a later one from the reload; if the reload throws,
        // result.load stays empty.
        if (!result.error)
            result.error = std::current_exception();
    }
    m_snapshotNodes.clear();
    return result;
}

void LvEditorCommands::apply(const QString& tenderId, const LvEditCommand& command, LvEditResult& result)
{
    AvaLvStructureRepository structure(m_database);
    using Kind = LvEditCommand::Kind;
    switch (command.kind) {
    case Kind::reload:
        result.select = command.selectedId;
        return;
    case Kind::newRow:
        newRow(tenderId, command, result);
        return;
    case Kind::insertDrafts:
        insertDrafts(tenderId, command, result);
        return;
    case Kind::deleteBlock:
        result.snapshot = snapshot(tenderId);
        structure.deleteBlock(tenderId, command.selectedId.value_or(QString()));
        result.clearSelection = true;
        result.select = command.selectAfter;
        return;
    case Kind::move:
        result.snapshot = snapshot(tenderId);
        // The snapshot is in the result even when the move was not possible; the caller tells by
        // changed whether to keep it.
        result.changed = structure.moveBlock(tenderId, command.selectedId.value_or(QString()), command.delta);
        return;
    case Kind::shift:
        result.snapshot = snapshot(tenderId);
        result.changed = structure.shift(tenderId, command.selectedId.value_or(QString()), command.delta, command.mask);
        return;
    case Kind::renumber:
        result.snapshot = snapshot(tenderId);
        result.count = structure.renumber(tenderId, command.mask);
        return;
    case Kind::restore:
        // Takes no snapshot of its own: the state to write back comes with the command.
        structure.restore(tenderId, command.snapshot.rows, command.snapshot.quantityLines);
        return;
    case Kind::unlock:
        structure.setTenderStatus(tenderId, QStringLiteral("draft"));
        return;
    case Kind::updateCell:
        result.snapshot = snapshot(tenderId, m_snapshotNodes);
        // Without a value an empty QVariant is written, which clears the cell and is not the same
        // as writing 0.
        structure.update(command.selectedId.value_or(QString()),
                         {{command.column, command.value ? QVariant(*command.value) : QVariant()}});
        return;
    case Kind::saveQuantities:
        // An undo step of its own: Ctrl+Z takes back exactly the take-off, lines and quantity.
        result.snapshot = snapshot(tenderId);
        result.quantity = structure.saveQuantityLines(command.selectedId.value_or(QString()), command.quantityLines,
                                                      LvTakeoff::rounding(LvNorm::of(command.profileCode)));
        result.select = command.selectedId;
        return;
    case Kind::updateRow:
        updateRow(tenderId, command, result);
        return;
    case Kind::setMask:
        structure.setMask(tenderId, command.mask);
        result.select = command.selectedId;
        return;
    case Kind::adaptToNorm:
        result.snapshot = snapshot(tenderId);
        structure.updateRows(command.rowChanges);
        result.select = command.selectedId;
        return;
    case Kind::takeLibrary:
        takeLibrary(tenderId, command, result);
        return;
    }
}

void LvEditorCommands::updateRow(const QString& tenderId, const LvEditCommand& command, LvEditResult& result)
{
    const QString id = command.selectedId.value_or(QString());
    // Asks for id and tender together, so a row of another tender counts as gone too. This happens
    // before the snapshot, so that no undo step arises for a write that doesn't take place.
    if (m_database.database()
            .rawQuery(QStringLiteral("SELECT id FROM ava_lv_nodes WHERE id = ? AND tender_id = ?"), {id, tenderId})
            .isEmpty()) {
        result.changed = false;
        return;
    }
    result.snapshot = snapshot(tenderId, m_snapshotNodes);
    AvaLvStructureRepository(m_database).update(id, command.changes);
}

void LvEditorCommands::takeLibrary(const QString& tenderId, const LvEditCommand& command, LvEditResult& result)
{
    // The step stays also when nothing was made: the take was asked for.
    result.snapshot = snapshot(tenderId);
    AvaLvStructureRepository structure(m_database);
    result.newIds =
        structure.insertLibraryWithStructure(tenderId, command.libraryId, command.libraryRows, command.tickedIds);
    if (result.newIds.isEmpty())
        return;
    // Reached only with at least one new id, which back() below needs.
    result.clearSelection = true;
    result.select = result.newIds.back();
}

void LvEditorCommands::newRow(const QString& tenderId, const LvEditCommand& command, LvEditResult& result)
{
    result.snapshot = snapshot(tenderId);
    const ZarnRows& before = result.snapshot->rows;
    const int index = LvStructure::insertIndex(before, indexOrNone(before, command.selectedId), command.headingLevel);
    LvDraft draft;
    draft.heading = command.headingLevel.has_value();
    draft.hierarchyLevel = command.headingLevel.value_or(0);
    draft.shortText = command.shortText;
    AvaLvStructureRepository structure(m_database);
    const QString id = structure.insert(tenderId, index, {draft}, 0, QStringLiteral("manual")).value(0);
    // Read again after the insert, because the number is suggested from the new row's place among
    // its neighbours and the snapshot doesn't contain that row.
    const ZarnRows after = structure.structureRows(tenderId);
    const int at = indexOfId(after, id);
    const QString suggestion = LvStructure::suggestOz(after, at, command.mask);
    if (!suggestion.isEmpty())
        structure.update(id, {{numberKey, suggestion}});
    result.newIds << id;
    result.expand << id;
    for (int i : LvStructure::headingChain(after, at))
        result.expand << after[i].value(idKey).toString();
    result.clearSelection = true;
    result.select = id;
}

void LvEditorCommands::insertDrafts(const QString& tenderId, const LvEditCommand& command, LvEditResult& result)
{
    // front() below needs at least one draft, and an empty command should leave no undo step.
    if (command.drafts.isEmpty())
        return;
    result.snapshot = snapshot(tenderId);
    // With replace, level and index are worked out as for an empty tender, while the snapshot
    // still holds the old rows for undo.
    const ZarnRows before = command.replace ? ZarnRows() : result.snapshot->rows;
    const QList<LvPlacement> placements = LvStructure::normalize(before);
    const std::optional<int> reference = command.replace ? std::nullopt : indexOrNone(before, command.selectedId);
    const bool firstIsHeading = command.drafts.front().heading;
    // A negative baseLevel, the default, means the level is derived from the surroundings; 0 is a
    // real level and is taken as given.
    const int base = command.baseLevel >= 0
                         ? command.baseLevel
                         : LvEditorRules::draftBaseLevel(before, placements, reference, firstIsHeading, command.mask);
    // An explicit atIndex wins. Otherwise the level counts only for a heading: with base 2, a
    // leading heading is placed as level 2 and a leading position without a level.
    const int index = command.atIndex ? *command.atIndex
                                      : LvStructure::insertIndex(before, reference,
                                                                 firstIsHeading ? std::optional(base) : std::nullopt);
    QList<LvDraft> copies = command.drafts;
    if (!command.keepNumbers) {
        for (LvDraft& draft : copies)
            draft.positionNo.clear();
    }
    // The first draft decides the source for the whole batch.
    const QString source = command.drafts.front().extra.contains(QStringLiteral("source_library_id"))
                               ? QStringLiteral("library")
                               : QStringLiteral("manual");
    AvaLvStructureRepository structure(m_database);
    result.newIds = structure.insert(tenderId, index, copies, base, source, command.replace);
    // Renumbering takes precedence and covers the whole tender. Otherwise only drafts whose
    // numbers were cleared above get suggestions, and with keepNumbers the given numbers stay.
    if (command.renumberAfter)
        structure.renumber(tenderId, command.mask);
    else if (!command.keepNumbers)
        suggestNumbers(tenderId, result.newIds, command.mask);
    if (!result.newIds.isEmpty())
        result.select = result.newIds.front();
}

void LvEditorCommands::suggestNumbers(const QString& tenderId, const QStringList& ids, const OzMask& mask)
{
    AvaLvStructureRepository structure(m_database);
    // Read once for all ids; the insert at the end of the loop keeps this copy in step with the
    // database, so the second id's suggestion already sees the first id's number.
    ZarnRows rows = structure.structureRows(tenderId);
    for (const QString& id : ids) {
        const int index = indexOfId(rows, id);
        const QString suggestion = LvStructure::suggestOz(rows, index, mask);
        // A row that is not found or gets no suggestion keeps its number empty, and the loop goes
        // on with the next.
        if (index < 0 || suggestion.isEmpty())
            continue;
        structure.update(id, {{numberKey, suggestion}});
        rows[index].insert(numberKey, suggestion);
    }
}
