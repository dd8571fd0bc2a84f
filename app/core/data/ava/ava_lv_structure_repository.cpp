/*
 * Stores a tender's LV rows in ava_lv_nodes and keeps their order, levels, parents, numbers and
 * totals consistent. Inserting, deleting, moving, shifting and renumbering share one path: inside
 * a transaction they read the rows with `readStructure`, work out the change and hand the list to
 * `applyOrder`, which normalizes it and has `writeOrder` store only what differs. Edits of column
 * values go through `writeIn`, which remakes the line total when a factor changes. `restore` takes
 * neither path and writes a snapshot back as it is. `upgradeSchema` has to run first, as the mask
 * and the quantity lines live in what it adds.
 */
#include "core/data/ava/ava_lv_structure_repository.h"

#include "core/ava/lv_norm.h"
#include "core/data/zarn_database.h"
#include "core/data/zarn_schema_builders.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"

#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>

namespace {

// These names serve as keys of the row maps and as column names in the SQL built below, so they
// have to match the table exactly.
const QString nodesTable = QStringLiteral("ava_lv_nodes");
const QString idKey = QStringLiteral("id");
const QString parentKey = QStringLiteral("parent_id");
const QString levelKey = QStringLiteral("hierarchy_level");
const QString typeKey = QStringLiteral("node_type");
const QString sortKey = QStringLiteral("sort_order");
const QString numberKey = QStringLiteral("position_no");
const QString quantityKey = QStringLiteral("quantity");
const QString priceKey = QStringLiteral("calculation_unit_price");
const QString totalKey = QStringLiteral("calculation_total");
const QString updatedKey = QStringLiteral("updated_at");

// The tender's rows in LV order with only what the structure reads and applyOrder compares: id,
// parent, node type, level, sort order and number (no texts, quantities or prices to carry).
ZarnRows readStructure(ZarnExecutor& tx, const QString& tenderId)
{
    // The id settles equal sort orders, so the same rows come in the same order at every read and
    // an index into them is well defined.
    return tx.rawQuery(QStringLiteral("SELECT id, parent_id, node_type, hierarchy_level, sort_order, position_no "
                                      "FROM ava_lv_nodes WHERE tender_id = ? ORDER BY sort_order, id"),
                       {tenderId});
}

// Returns -1 for an id that is not among the rows, such as one of another tender; the callers then
// change nothing.
int indexOfNode(const ZarnRows& rows, const QString& nodeId)
{
    for (int i = 0; i < int(rows.size()); ++i) {
        if (rows[i].value(idKey).toString() == nodeId)
            return i;
    }
    return -1;
}

} // namespace

// Can run at every start: each step checks for its column first or uses IF NOT EXISTS. An empty
// column set means the table is not there, and altering it would fail, so the upgrade ends at that
// point.
void AvaLvStructureRepository::upgradeSchema(ZarnExecutor& tx)
{
    const QSet<QString> tenderColumns = ZarnSchema::tableColumns(tx, QStringLiteral("ava_tenders"));
    if (tenderColumns.isEmpty())
        return;
    // The empty default is what `mask` reads as "none chosen", and it then takes the one of the
    // tender's profile.
    if (!tenderColumns.contains(QStringLiteral("oz_mask")))
        tx.execute(QStringLiteral("ALTER TABLE ava_tenders ADD COLUMN oz_mask TEXT NOT NULL DEFAULT ''"));

    const QSet<QString> nodeColumns = ZarnSchema::tableColumns(tx, QStringLiteral("ava_lv_nodes"));
    if (nodeColumns.isEmpty())
        return;
    if (!nodeColumns.contains(QStringLiteral("position_kind")))
        tx.execute(QStringLiteral("ALTER TABLE ava_lv_nodes ADD COLUMN position_kind TEXT NOT NULL DEFAULT 'normal'"));
    // The cascade takes a row's quantity lines along when the row is deleted, so the deletes in
    // this file name ava_lv_nodes only. SQLite does this only on a connection with foreign keys
    // switched on.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_lv_quantity_lines (
        id TEXT PRIMARY KEY,
        node_id TEXT NOT NULL REFERENCES ava_lv_nodes(id) ON DELETE CASCADE,
        sort_order INTEGER NOT NULL DEFAULT 0,
        label TEXT NOT NULL DEFAULT '',
        formula TEXT NOT NULL DEFAULT '',
        result REAL,
        created_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_lv_quantity_lines_node ON ava_lv_quantity_lines(node_id, sort_order)"));
    // Deleting a row looks up the rows whose parent it is (the cascade); without an index on the
    // parent alone that is a scan of the whole table for every row of a deleted block.
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ava_lv_nodes_parent_link ON ava_lv_nodes(parent_id)"));
}

// A missing factor counts as 0, so a row without a price has the total 0 and not NULL. The product
// is made in decimals because doubles drift: 3 × 1.15 gives 3.4499999999999997 there.
double AvaLvStructureRepository::lineTotal(const std::optional<double>& quantity,
                                           const std::optional<double>& unitPrice)
{
    return (ZarnDecimal::fromDouble(quantity.value_or(0.0)) * ZarnDecimal::fromDouble(unitPrice.value_or(0.0)))
        .toDouble();
}

// Column names cannot be bound as parameters and end up in the SQL text itself, so only names the
// table really has are let through. It throws before anything is written with them.
void AvaLvStructureRepository::requireNodeColumns(ZarnExecutor& tx, const QStringList& names)
{
    if (names.isEmpty())
        return;
    const QSet<QString> columns = ZarnSchema::tableColumns(tx, nodesTable);
    for (const QString& name : names) {
        if (!columns.contains(name))
            throw ZarnError(QStringLiteral("Die Spalte „%1“ gibt es in den LV-Zeilen nicht.").arg(name));
    }
}

AvaLvNodes AvaLvStructureRepository::ordered(const QString& tenderId)
{
    ZarnConnection& db = m_database.database();
    // Counted along the tender index first: a list grown row by row copies its megabytes of rows
    // to a new block at every doubling, each time onto pages the system has to hand out anew.
    const qsizetype count =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM ava_lv_nodes WHERE tender_id = ?"), {tenderId}).toLongLong();
    // The count only sizes the list, so a row added or removed between the two statements does no
    // harm.
    return AvaLvNode::read(db, QStringLiteral("SELECT * FROM ava_lv_nodes WHERE tender_id = ? ORDER BY sort_order, id"),
                           {tenderId}, count);
}

ZarnRows AvaLvStructureRepository::structureRows(const QString& tenderId)
{
    return readStructure(m_database.database(), tenderId);
}

std::optional<AvaLvNode> AvaLvStructureRepository::node(const QString& nodeId)
{
    AvaLvNodes nodes =
        AvaLvNode::read(m_database.database(), QStringLiteral("SELECT * FROM ava_lv_nodes WHERE id = ?"), {nodeId});
    if (nodes.isEmpty())
        return std::nullopt;
    return std::move(nodes.front());
}

void AvaLvStructureRepository::update(const QString& nodeId, const QVariantMap& changes)
{
    // Read and write in one step, so the total is made of the price that is written over.
    m_database.database().transaction([&](ZarnExecutor& tx) { updateIn(tx, nodeId, changes); });
}

// All rows change in one transaction, and a name that is no column, in whichever change, throws
// before the first write. The factors for the totals are read once ahead of the writes, so they
// show the rows as they stood before the batch.
void AvaLvStructureRepository::updateRows(const QList<std::pair<QString, QVariantMap>>& changes)
{
    if (changes.isEmpty())
        return;
    QSet<QString> names;
    for (const auto& change : changes)
        for (auto it = change.second.cbegin(); it != change.second.cend(); ++it)
            names.insert(it.key());
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // The columns are looked up once for all rows.
        requireNodeColumns(tx, names.values());
        // One time of change for all of them; the factors of the totals read in a few queries.
        const QString now = ZarnClock::nowUtcIso();
        // Only a changed quantity or price alters the total, so only these rows need their stored
        // factors.
        QStringList priced;
        for (const auto& [nodeId, columns] : changes)
            if (columns.contains(quantityKey) || columns.contains(priceKey))
                priced << nodeId;
        QHash<QString, ZarnRow> factors;
        // SQLite limits the parameters of one statement, so the ids go in groups: 1,200 of them
        // take three queries with 500, 500 and 200.
        constexpr qsizetype chunk = 500;
        for (qsizetype at = 0; at < priced.size(); at += chunk) {
            const QStringList ids = priced.mid(at, chunk);
            QVariantList args(ids.cbegin(), ids.cend());
            // One mark for each id, "?,?,?" for three.
            const QString marks = QStringList(ids.size(), QStringLiteral("?")).join(QLatin1Char(','));
            for (ZarnRow& row : tx.rawQuery(QStringLiteral("SELECT id, quantity, calculation_unit_price FROM "
                                                           "ava_lv_nodes WHERE id IN (%1)")
                                                .arg(marks),
                                            args))
                factors.insert(row.text(QStringLiteral("id")), std::move(row));
        }
        for (const auto& [nodeId, columns] : changes) {
            const auto found = factors.constFind(nodeId);
            // Without factors `writeIn` reads them itself if it needs them, which happens here
            // only for a priced id the queries did not find.
            writeIn(tx, nodeId, columns, now, found == factors.cend() ? nullptr : &*found);
        }
    });
}

// For callers that already hold a transaction, such as `saveQuantityLines`: checks the names, then
// writes with a time of its own.
void AvaLvStructureRepository::updateIn(ZarnExecutor& tx, const QString& nodeId, const QVariantMap& changes)
{
    requireNodeColumns(tx, changes.keys());
    writeIn(tx, nodeId, changes, ZarnClock::nowUtcIso());
}

// Expects the column names to be checked already. `factors`, when given, has to hold the stored
// quantity and unit price of this very row and saves the query for them. The total is made of the
// new value where there is one and the stored value otherwise: a new price of 4 on a row with
// quantity 10 stores 40.
void AvaLvStructureRepository::writeIn(ZarnExecutor& tx, const QString& nodeId, const QVariantMap& changes,
                                       const QString& now, const ZarnRow* factors)
{
    QVariantMap values = changes;
    if (values.contains(quantityKey) || values.contains(priceKey)) {
        const ZarnRows stored =
            factors
                ? ZarnRows{*factors}
                : tx.rawQuery(QStringLiteral("SELECT quantity, calculation_unit_price FROM ava_lv_nodes WHERE id = ?"),
                              {nodeId});
        // An unknown id has no stored row: no total is made, and the update below then matches
        // nothing.
        if (!stored.isEmpty()) {
            // The key decides, not its value: a quantity changed to NULL counts as 0 in the total
            // instead of falling back on the stored one.
            const auto factor = [&](const QString& key) {
                return values.contains(key) ? ZarnValue::optReal(values.value(key)) : stored.front().optReal(key);
            };
            // Replaces a total the caller may have put into `changes`, so it cannot disagree with
            // its factors.
            values.insert(totalKey, lineTotal(factor(quantityKey), factor(priceKey)));
        }
    }
    values.insert(updatedKey, now);
    tx.update(nodesTable, values, QStringLiteral("id = ?"), {nodeId});
}

// Puts the drafts as one run before the row at `index` and returns their new ids in the order of
// the drafts. With `replace` the tender's rows are deleted first in the same transaction, and the
// run then starts at 0 whatever index was given.
QStringList AvaLvStructureRepository::insert(const QString& tenderId, int index, const QList<LvDraft>& drafts,
                                             int baseLevel, const QString& sourceKind, bool replace)
{
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        if (replace)
            tx.execute(QStringLiteral("DELETE FROM ava_lv_nodes WHERE tender_id = ?"), {tenderId});
        // Read before the drafts are stored: they get sort order 0 at first and would otherwise
        // turn up among the existing rows.
        ZarnRows rows = readStructure(tx, tenderId);
        // An index beyond the end appends: 99 with 10 rows becomes 10.
        const int at = std::clamp(index, 0, int(rows.size()));
        const QString now = ZarnClock::nowUtcIso();
        QStringList ids;
        ZarnRows added;
        for (const LvDraft& draft : drafts) {
            requireNodeColumns(tx, draft.extra.keys());
            ZarnRow node = insertDraftIn(tx, tenderId, draft, baseLevel, sourceKind, now);
            ids << node.text(idKey);
            added << std::move(node);
        }
        for (int i = 0; i < int(added.size()); ++i)
            rows.insert(at + i, added[i]);
        // Gives the new rows their place and moves the rows behind them along. It compares with
        // the values in the list, which is why `insertDraftIn` returns each row just as it was
        // inserted.
        applyOrder(tx, rows);
        return ids;
    });
}

// Stores one draft with a provisional place; the caller has to run `applyOrder` afterwards.
// `draft.extra` is expected to hold checked column names.
ZarnRow AvaLvStructureRepository::insertDraftIn(ZarnExecutor& tx, const QString& tenderId, const LvDraft& draft,
                                                int baseLevel, const QString& sourceKind, const QString& now)
{
    ZarnRow node = draft.toNode();
    const QString id = QStringLiteral("lvnode-%1-%2").arg(tenderId).arg(ZarnIdFactory::uniqueMicros());
    // A heading moves down by the base level but stays within 0 to 3: level 2 on base 2 becomes 3.
    // Positions are stored with 0 until the order is applied.
    const int level = draft.heading ? std::clamp(draft.hierarchyLevel + baseLevel, 0, 3) : 0;
    node.insert(idKey, id);
    node.insert(QStringLiteral("tender_id"), tenderId);
    node.insert(typeKey, !draft.heading ? QStringLiteral("position")
                         : level == 0   ? QStringLiteral("title")
                                        : QStringLiteral("subtitle"));
    node.insert(levelKey, qint64(level));
    // Made from the node's own factors, so the new row starts with a total that fits them.
    node.insert(totalKey, lineTotal(node.optReal(quantityKey), node.optReal(priceKey)));
    node.insert(QStringLiteral("tender_total"), 0.0);
    node.insert(QStringLiteral("source_kind"), sourceKind);
    // A placeholder, replaced when the caller applies the order.
    node.insert(sortKey, qint64(0));
    node.insert(QStringLiteral("created_at"), now);
    node.insert(updatedKey, now);
    tx.insert(nodesTable, node);
    return node;
}

// Deletes the row together with the block `LvStructure::blockEnd` finds for it and returns the
// number of rows in it, 0 when the tender has no such row.
int AvaLvStructureRepository::deleteBlock(const QString& tenderId, const QString& nodeId)
{
    // The rows are read inside the transaction, so no other writer makes this delete a stale block.
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        const ZarnRows rows = readStructure(tx, tenderId);
        const int start = indexOfNode(rows, nodeId);
        if (start < 0)
            return 0;
        // The end is exclusive: start 3 and end 7 mean rows 3 to 6, four rows.
        const int end = LvStructure::blockEnd(rows, start);
        QSet<QString> block;
        for (int i = start; i < end; ++i)
            block.insert(rows[i].value(idKey).toString());
        // A row outside the block whose stored parent lies inside it (an importer's stale link)
        // would go with the block by the cascade: it lets go first and gets its parent from the order.
        ZarnRows remaining;
        remaining.reserve(rows.size() - (end - start));
        for (int i = 0; i < int(rows.size()); ++i) {
            if (i >= start && i < end)
                continue;
            ZarnRow row = rows[i];
            if (block.contains(row.text(parentKey))) {
                tx.execute(QStringLiteral("UPDATE ava_lv_nodes SET parent_id = NULL WHERE id = ?"), {row.value(idKey)});
                // The row in memory has to follow the table: `writeOrder` compares with it, and
                // with the old parent left in place it could take the link for unchanged and leave
                // NULL in the table.
                row.insert(parentKey, QVariant());
            }
            remaining << row;
        }
        // From the last row up, so rows further down the block go before the headings above them
        // and the cascade finds little left to do.
        for (int i = end - 1; i >= start; --i)
            tx.execute(QStringLiteral("DELETE FROM ava_lv_nodes WHERE id = ?"), {rows[i].value(idKey)});
        // Closes the gap in the sort order and gives the rows that lost their parent a new one.
        applyOrder(tx, remaining);
        return end - start;
    });
}

// Returns false, with nothing written, when the row is not in the tender or
// `LvStructure::moveBlock` has no move to offer.
bool AvaLvStructureRepository::moveBlock(const QString& tenderId, const QString& nodeId, int direction)
{
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        const ZarnRows rows = readStructure(tx, tenderId);
        const int index = indexOfNode(rows, nodeId);
        if (index < 0)
            return false;
        const std::optional<ZarnRows> moved = LvStructure::moveBlock(rows, index, direction);
        if (!moved)
            return false;
        applyOrder(tx, *moved);
        return true;
    });
}

// The sequence of `rows` is the new order. Their structure columns have to hold what the table
// holds, because a value already changed in the map looks stored and is not written; new levels
// belong in `levels`.
void AvaLvStructureRepository::saveOrder(const ZarnRows& rows, const QHash<QString, int>& levels)
{
    m_database.database().transaction([&](ZarnExecutor& tx) { applyOrder(tx, rows, levels); });
}

bool AvaLvStructureRepository::shift(const QString& tenderId, const QString& nodeId, int delta, const OzMask& mask)
{
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        const ZarnRows rows = readStructure(tx, tenderId);
        const int index = indexOfNode(rows, nodeId);
        if (index < 0)
            return false;
        // The mask decides how many heading levels there are to shift within.
        const std::optional<QHash<QString, int>> levels =
            LvStructure::shiftLevel(rows, index, delta, mask.headingLevels());
        if (!levels)
            return false;
        // The rows go in unchanged with the new levels beside them, so the old levels can still be
        // told from the new.
        applyOrder(tx, rows, *levels);
        return true;
    });
}

// Returns how many rows get another number. A row without an entry in `numbers` keeps its own and
// is not counted.
int AvaLvStructureRepository::renumber(const QString& tenderId, const OzMask& mask)
{
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        const ZarnRows rows = readStructure(tx, tenderId);
        const QHash<QString, QString> numbers = LvStructure::renumber(rows, mask);
        int changed = 0;
        for (const ZarnRow& row : rows) {
            const auto it = numbers.constFind(row.value(idKey).toString());
            if (it != numbers.cend() && *it != row.text(numberKey))
                ++changed;
        }
        // Writes the numbers and normalizes the structure in the same go, so parents, levels or
        // sort orders may change too without showing in the count.
        applyOrder(tx, rows, {}, numbers);
        return changed;
    });
}

void AvaLvStructureRepository::applyOrder(ZarnExecutor& tx, const ZarnRows& rows, const QHash<QString, int>& levels,
                                          const QHash<QString, QString>& oz)
{
    // The wanted levels go into a copy that only `normalize` sees, while `writeOrder` gets the
    // untouched rows to compare with. Given the copy, it would find a row shifted from level 1 to
    // 2 already at 2 and skip it.
    ZarnRows working = rows;
    if (!levels.isEmpty()) {
        for (ZarnRow& row : working) {
            const auto it = levels.constFind(row.value(idKey).toString());
            if (it != levels.cend())
                row.insert(levelKey, qint64(*it));
        }
    }
    writeOrder(tx, rows, LvStructure::normalize(working), oz);
}

// Needs one placement for each row in the same sequence, and rows holding the stored values, since
// what to write is found by comparing the two.
void AvaLvStructureRepository::writeOrder(ZarnExecutor& tx, const ZarnRows& rows, const QList<LvPlacement>& placements,
                                          const QHash<QString, QString>& oz)
{
    // One statement for all rows whose same columns change, over a JSON array of [id, value, …]:
    // texts, whole numbers and NULL keep their kind through JSON. A row writes only the columns
    // that differ, and with them its time of change.
    const std::array<const QString*, 5> columns{&parentKey, &levelKey, &typeKey, &sortKey, &numberKey};
    const auto text = [](const QString& value) {
        // A null text is bound as NULL.
        return value.isNull() ? nlohmann::json() : nlohmann::json(value.toStdString());
    };
    // Keyed by the bits of the changed columns. A row with a new level and a new sort order has 2
    // + 8 = 10 and adds [id, level, sort order] to that group.
    std::map<unsigned, nlohmann::json> groups;
    for (int i = 0; i < int(rows.size()); ++i) {
        const ZarnRow& row = rows[i];
        const LvPlacement& place = placements[i];
        nlohmann::json item = nlohmann::json::array({text(place.id)});
        unsigned changed = 0;
        if (row.optText(parentKey) != place.parentId) {
            changed |= 1u;
            item.push_back(place.parentId ? text(*place.parentId) : nlohmann::json());
        }
        // Compared as optionals, so a stored NULL differs from level 0 and is written.
        if (row.optInt64(levelKey) != std::optional<qint64>(place.hierarchyLevel)) {
            changed |= 2u;
            item.push_back(qint64(place.hierarchyLevel));
        }
        if (row.text(typeKey) != place.nodeType) {
            changed |= 4u;
            item.push_back(text(place.nodeType));
        }
        if (row.int64(sortKey) != place.sortOrder) {
            changed |= 8u;
            item.push_back(qint64(place.sortOrder));
        }
        // Numbers change only for ids listed in `oz`; with an empty map they all stay.
        const auto number = oz.constFind(place.id);
        if (number != oz.cend() && *number != row.text(numberKey)) {
            changed |= 16u;
            item.push_back(text(*number));
        }
        if (changed)
            groups[changed].push_back(std::move(item));
    }
    if (groups.empty())
        return;
    const QString now = ZarnClock::nowUtcIso();
    for (const auto& [changed, items] : groups) {
        QStringList sets;
        for (size_t c = 0; c < columns.size(); ++c) {
            // Index 0 of an item is the id, so the first changed column reads index 1. Group 10
            // gives "hierarchy_level = j.value ->> 1, sort_order = j.value ->> 2".
            if (changed & (1u << c))
                sets << QStringLiteral("%1 = j.value ->> %2").arg(*columns[c]).arg(sets.size() + 1);
        }
        sets << updatedKey + QStringLiteral(" = ?1");
        // A JSON null comes out of ->> as SQL NULL, which is how a row loses its parent here.
        tx.execute(QStringLiteral("UPDATE ava_lv_nodes AS n SET %1 FROM json_each(?2) AS j WHERE n.id = j.value ->> 0")
                       .arg(sets.join(QStringLiteral(", "))),
                   {now, QString::fromStdString(items.dump())});
    }
}

// Makes the tender's rows those of the snapshot: rows it lacks are deleted, rows gone since are
// inserted again, the others overwritten. Without `quantityLines` the lines of the rows that stay
// are not touched; an empty list removes them.
void AvaLvStructureRepository::restore(const QString& tenderId, const ZarnRows& snapshot,
                                       const std::optional<ZarnRows>& quantityLines)
{
    m_database.database().transaction([&](ZarnExecutor& tx) {
        QSet<QString> current;
        tx.forEach(QStringLiteral("SELECT id FROM ava_lv_nodes WHERE tender_id = ?"), {tenderId},
                   [&](const ZarnRowView& row) { current.insert(row.text(0)); });
        QSet<QString> kept;
        QSet<QString> names;
        for (const ZarnRow& row : snapshot) {
            kept.insert(row.value(idKey).toString());
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                names.insert(it.key());
        }
        // Checked over all rows before the first write, as the snapshot's keys become column
        // names.
        requireNodeColumns(tx, QStringList(names.cbegin(), names.cend()));

        // With every link cut first, deleting a row cannot take along by the cascade a row that
        // the snapshot keeps.
        tx.execute(
            QStringLiteral("UPDATE ava_lv_nodes SET parent_id = NULL WHERE tender_id = ? AND parent_id IS NOT NULL"),
            {tenderId});
        for (const QString& id : std::as_const(current)) {
            if (!kept.contains(id))
                tx.execute(QStringLiteral("DELETE FROM ava_lv_nodes WHERE id = ?"), {id});
        }
        for (const ZarnRow& row : snapshot) {
            QVariantMap values = row;
            // The parent is held back until all rows exist: the snapshot may name a child before
            // its parent, and the reference would then point at nothing.
            values.insert(parentKey, QVariant());
            const QString id = row.value(idKey).toString();
            if (!current.contains(id)) {
                tx.insert(nodesTable, values);
            } else {
                values.remove(idKey);
                tx.update(nodesTable, values, QStringLiteral("id = ?"), {id});
            }
        }
        // The second pass sets the links, now that each row of the snapshot is in the table.
        for (const ZarnRow& row : snapshot) {
            const QVariant parent = row.value(parentKey);
            if (!parent.isNull())
                tx.execute(QStringLiteral("UPDATE ava_lv_nodes SET parent_id = ? WHERE id = ?"),
                           {parent, row.value(idKey)});
        }
        if (!quantityLines)
            return;
        // Runs after the rows are restored, so the subquery covers the rows as they are now.
        tx.execute(QStringLiteral("DELETE FROM ava_lv_quantity_lines WHERE node_id IN "
                                  "(SELECT id FROM ava_lv_nodes WHERE tender_id = ?)"),
                   {tenderId});
        QSet<QString> lineNames;
        for (const ZarnRow& line : *quantityLines)
            for (auto it = line.cbegin(); it != line.cend(); ++it)
                lineNames.insert(it.key());
        // The same check as `requireNodeColumns`, made for the table of the lines.
        const QSet<QString> lineColumns = ZarnSchema::tableColumns(tx, QStringLiteral("ava_lv_quantity_lines"));
        for (const QString& name : std::as_const(lineNames)) {
            if (!lineColumns.contains(name))
                throw ZarnError(QStringLiteral("Die Spalte „%1“ gibt es in den Mengenzeilen nicht.").arg(name));
        }
        for (const ZarnRow& line : *quantityLines) {
            // A line whose row is not part of the snapshot has nothing to belong to.
            if (kept.contains(line.text(QStringLiteral("node_id"))))
                tx.insert(QStringLiteral("ava_lv_quantity_lines"), line);
        }
    });
}

// A row without lines has no entry, so a missing id means 0.
QHash<QString, int> AvaLvStructureRepository::quantityLineCounts(const QString& tenderId)
{
    QHash<QString, int> counts;
    m_database.database().forEach(
        QStringLiteral("SELECT q.node_id, COUNT(*) AS n FROM ava_lv_quantity_lines q JOIN ava_lv_nodes n "
                       "ON n.id = q.node_id WHERE n.tender_id = ? GROUP BY q.node_id"),
        {tenderId}, [&](const ZarnRowView& row) { counts.insert(row.text(0), int(row.int64(1))); });
    return counts;
}

// All columns of the line table and no others, so the result fits `restore` as its
// `quantityLines`.
ZarnRows AvaLvStructureRepository::tenderQuantityLines(const QString& tenderId)
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT q.* FROM ava_lv_quantity_lines q JOIN ava_lv_nodes n ON n.id = q.node_id "
                       "WHERE n.tender_id = ? ORDER BY q.node_id, q.sort_order, q.id"),
        {tenderId});
}

ZarnRows AvaLvStructureRepository::quantityLines(const QString& nodeId)
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT * FROM ava_lv_quantity_lines WHERE node_id = ? ORDER BY sort_order, id"), {nodeId});
}

// Replaces the row's lines and makes its quantity the sum of their results, passed through `round`
// if one is given. Returns the new quantity, or nothing when no line has a result; the stored
// quantity then stays although the lines were replaced.
std::optional<double> AvaLvStructureRepository::saveQuantityLines(const QString& nodeId,
                                                                  const QList<LvQuantityLine>& lines,
                                                                  const std::function<double(double)>& round)
{
    return m_database.database().transaction([&](ZarnExecutor& tx) -> std::optional<double> {
        tx.execute(QStringLiteral("DELETE FROM ava_lv_quantity_lines WHERE node_id = ?"), {nodeId});
        const QString now = ZarnClock::nowUtcIso();
        int order = 0;
        // Optional, to tell "no result at all" from a sum of 0: results 5 and -5 do store the
        // quantity 0.
        std::optional<ZarnDecimal> total;
        for (const LvQuantityLine& line : lines) {
            const QString label = line.label.trimmed();
            const QString formula = line.formula.trimmed();
            // A line with neither label nor formula is dropped, even if it carries a result.
            if (label.isEmpty() && formula.isEmpty())
                continue;
            // Only lines that are kept count, so they are numbered 10, 20, 30 without a gap for a
            // dropped one.
            order += 10;
            tx.insert(QStringLiteral("ava_lv_quantity_lines"),
                      {{idKey, QStringLiteral("qty-%1-%2").arg(nodeId).arg(ZarnIdFactory::uniqueMicros())},
                       {QStringLiteral("node_id"), nodeId},
                       {QStringLiteral("sort_order"), order},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("formula"), formula},
                       {QStringLiteral("result"), line.result ? QVariant(*line.result) : QVariant()},
                       {QStringLiteral("created_at"), now}});
            if (line.result)
                total = total.value_or(ZarnDecimal()) + ZarnDecimal::fromDouble(*line.result);
        }
        if (!total)
            return std::nullopt;
        // The quantity in the same transaction as its lines, so a failure leaves neither apart.
        const double value = round ? round(total->toDouble()) : total->toDouble();
        // Through `updateIn`, so the row's total follows its new quantity.
        updateIn(tx, nodeId, {{quantityKey, value}});
        return value;
    });
}

// The tender's own mask comes first, then the default of its profile; an unknown tender gets the
// general default.
OzMask AvaLvStructureRepository::mask(const QString& tenderId)
{
    const ZarnRows rows = m_database.database().rawQuery(
        QStringLiteral("SELECT oz_mask, standard_profile FROM ava_tenders WHERE id = ? LIMIT 1"), {tenderId});
    if (rows.isEmpty())
        return OzMask::defaultMask();
    QString text = rows.front().text(QStringLiteral("oz_mask"));
    if (text.isEmpty())
        text = defaultMaskFor(rows.front().text(QStringLiteral("standard_profile")));
    return OzMask::parse(text);
}

// A mask with an empty text would be read back by `mask` as the default of the profile.
void AvaLvStructureRepository::setMask(const QString& tenderId, const OzMask& mask)
{
    m_database.database().execute(QStringLiteral("UPDATE ava_tenders SET oz_mask = ? WHERE id = ?"),
                                  {mask.text(), tenderId});
}

// Returned as text, so `mask` parses it the same way as a stored one.
QString AvaLvStructureRepository::defaultMaskFor(const QString& profileCode)
{
    return LvNorm::of(profileCode).defaultMask().text();
}

// A missing status reads as "draft", which `isLockedStatus` treats as open.
QString AvaLvStructureRepository::tenderStatus(const QString& tenderId)
{
    const QVariant status =
        m_database.database().scalar(QStringLiteral("SELECT status FROM ava_tenders WHERE id = ? LIMIT 1"), {tenderId});
    return status.isNull() ? QStringLiteral("draft") : ZarnValue::text(status);
}

void AvaLvStructureRepository::setTenderStatus(const QString& tenderId, const QString& status)
{
    m_database.database().execute(QStringLiteral("UPDATE ava_tenders SET status = ? WHERE id = ?"), {status, tenderId});
}

// Every status other than "draft" locks, so a newly introduced one locks without a change here; an
// empty one counts as open.
bool AvaLvStructureRepository::isLockedStatus(const QString& status)
{
    return !status.isEmpty() && status != u"draft";
}
