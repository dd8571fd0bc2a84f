/*
 * Keeps quantities taken from model elements as rows of quantity_items, each tied to a tender
 * position in ava_lv_nodes. A row's id is derived from position, model and GUID, so assigning an
 * element again replaces its row, and removal finds it without a search. Removed rows stay in the
 * table with deleted_at set, and the reads and sums skip them. Assigning, removing and moving do
 * not touch the position's own quantity: `applyToLv` has to follow to carry the new sum and total
 * into it.
 */
#include "core/data/bim/bim_quantity_repository.h"

#include "core/data/zarn_database.h"
#include "core/data/zarn_insert_batch.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"

namespace {

const QString bimSource = QStringLiteral("bim");

// Model "m1" and GUID "abc" give "m1:abc". The readers cut the GUID out after the length of
// "<model>:", so a change of this format would make stored rows unreadable to them.
QString takeOffSource(const QString& modelId, const QString& guid)
{
    return modelId + QLatin1Char(':') + guid;
}

// The model's rows by their source id: LIKE with the wildcards of the id escaped and, as LIKE
// ignores the case of ASCII letters, the exact prefix checked again by the caller.
QString modelPattern(const QString& modelId)
{
    return sqlPrefixPattern(modelId + QLatin1Char(':'));
}

// Only NULL throws, an empty text passes. The exception reports a row without its key columns
// instead of leaving it out of a list silently.
QString requiredTakeOffText(const ZarnRowView& row, int column, const char* what)
{
    if (row.isNull(column))
        throw ZarnError(QStringLiteral("Eine Mengenzeile ohne %1 kann nicht gelesen werden.").arg(QLatin1String(what)));
    return row.text(column);
}

// The one place that lays out a row, for new and moved quantities alike. The value is rounded
// here, `kind` holds the rule in the form that `itemsOfModel` parses back, and plan_path carries
// the model's name. As deleted_at is written as NULL, replacing a removed row brings it back to
// life; created_at then starts anew.
QVariantMap takeOffRow(const QString& id, const QString& projectId, const QString& lvNodeId, const QString& modelId,
                       const QString& guid, const BimQuantitySpec& rule, const QString& name, double value,
                       const QString& modelName, const QString& positionNo, const QString& comment, const QString& now)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("project_id"), projectId},
            {QStringLiteral("lv_node_id"), lvNodeId},
            {QStringLiteral("source_type"), bimSource},
            {QStringLiteral("source_id"), takeOffSource(modelId, guid)},
            {QStringLiteral("kind"), rule.dbName()},
            {QStringLiteral("name"), name},
            {QStringLiteral("value"), BimQuantityRounding::value(value)},
            {QStringLiteral("unit"), BimQuantityKindText::unit(rule.kind)},
            {QStringLiteral("plan_path"), modelName},
            {QStringLiteral("lv_position_no"), positionNo},
            {QStringLiteral("comment"), comment},
            {QStringLiteral("created_at"), now},
            {QStringLiteral("updated_at"), now},
            {QStringLiteral("deleted_at"), QVariant()}};
}

// Marks one live row removed; 1 when it was live.
int markRemoved(ZarnExecutor& tx, const QString& id, const QString& now)
{
    // The test for a live row keeps the time of the first removal and makes a second one count 0.
    return tx.update(QStringLiteral("quantity_items"),
                     {{QStringLiteral("deleted_at"), now}, {QStringLiteral("updated_at"), now}},
                     QStringLiteral("id = ? AND deleted_at IS NULL"), {id});
}

} // namespace

BimQuantityRepository::BimQuantityRepository() : m_database(&ZarnDatabase::instance()) {}

BimQuantityRepository::BimQuantityRepository(ZarnDatabase& database) : m_database(&database) {}

// Position "p1", model "m1" and GUID "abc" give "bimq:p1:m1:abc". An element can thus count at
// several positions but only once at each: the kind of quantity is not part of the id, so
// assigning it with another kind replaces the former row.
QString BimQuantityRepository::rowId(const QString& lvNodeId, const QString& modelId, const QString& guid)
{
    return QStringLiteral("bimq:") + lvNodeId + QLatin1Char(':') + modelId + QLatin1Char(':') + guid;
}

// `positions` reads the columns by index, so their order must not change alone. The first sum and
// the count take model rows only, of whichever model; the last sum takes live rows of every
// source. COALESCE turns the NULL that SUM gives without rows into 0.
QString BimQuantityRepository::positionsStatement()
{
    // From the tender's index in LV order, each sum an index-only look-up on idx_quantity_items_lv:
    // a GROUP BY over the join read every node through its primary key and every take-off row.
    return QStringLiteral(
        "SELECT n.id, n.tender_id, t.title, t.tender_code, n.position_no, n.short_text, n.unit, n.quantity, "
        "(SELECT COALESCE(SUM(q.value), 0) FROM quantity_items q "
        " WHERE q.lv_node_id = n.id AND q.deleted_at IS NULL AND q.source_type = 'bim'), "
        "(SELECT COUNT(*) FROM quantity_items q "
        " WHERE q.lv_node_id = n.id AND q.deleted_at IS NULL AND q.source_type = 'bim'), "
        "(SELECT COALESCE(SUM(q.value), 0) FROM quantity_items q WHERE q.lv_node_id = n.id AND q.deleted_at IS NULL) "
        "FROM ava_tenders t JOIN ava_lv_nodes n ON n.tender_id = t.id "
        "WHERE t.project_id = ? AND n.node_type = 'position' "
        "ORDER BY t.created_at, t.id, n.sort_order, n.id");
}

QList<BimLvPosition> BimQuantityRepository::positions(const QString& projectId)
{
    QList<BimLvPosition> list;
    m_database->database().forEach(positionsStatement(), {projectId}, [&](const ZarnRowView& r) {
        BimLvPosition p;
        p.id = requiredTakeOffText(r, 0, "LV-Position");
        p.tenderId = requiredTakeOffText(r, 1, "Leistungsverzeichnis");
        p.tenderTitle = r.text(2);
        // A tender without a title is shown by its code.
        if (p.tenderTitle.isEmpty())
            p.tenderTitle = r.text(3);
        p.positionNo = r.text(4);
        p.shortText = r.text(5);
        p.unit = r.text(6);
        // Stays empty when the position has no quantity, which differs from a quantity of 0.
        p.quantity = r.optReal(7);
        p.modelQty = r.real(8);
        p.modelCount = r.int64(9);
        p.allQty = r.real(10);
        list.append(std::move(p));
    });
    return list;
}

// The inner join leaves out rows whose position no longer exists. The items carry project,
// position, rule and texts along, so that `moveToModel` can write their successors without reading
// again.
QList<BimModelItem> BimQuantityRepository::itemsOfModel(const QString& modelId)
{
    const QString prefix = modelId + QLatin1Char(':');
    QList<BimModelItem> items;
    m_database->database().forEach(
        QStringLiteral("SELECT q.id, q.project_id, q.lv_node_id, q.source_id, q.kind, q.value, q.name, q.comment, "
                       "n.position_no, n.short_text, n.unit, n.calculation_unit_price "
                       "FROM quantity_items q JOIN ava_lv_nodes n ON n.id = q.lv_node_id "
                       "WHERE q.source_type = 'bim' AND q.deleted_at IS NULL AND q.source_id LIKE ? ESCAPE '\\' "
                       "ORDER BY n.sort_order, n.id, q.id"),
        {modelPattern(modelId)}, [&](const ZarnRowView& r) {
            const QString source = requiredTakeOffText(r, 3, "Quelle");
            if (!source.startsWith(prefix))
                return;
            BimModelItem item;
            item.id = requiredTakeOffText(r, 0, "Kennung");
            item.projectId = requiredTakeOffText(r, 1, "Projekt");
            item.lvNodeId = requiredTakeOffText(r, 2, "LV-Position");
            item.guid = source.mid(prefix.size());
            item.spec = BimQuantitySpec::parse(r.optText(4));
            item.value = r.real(5);
            item.name = r.text(6);
            item.comment = r.text(7);
            item.positionNo = r.text(8);
            item.shortText = r.text(9);
            item.unit = r.text(10);
            item.unitPrice = r.real(11);
            items.append(std::move(item));
        });
    return items;
}

qint64 BimQuantityRepository::assign(const QList<BimQuantityInput>& inputs, BimQuantityKind kind,
                                     const QString& modelId, const QString& modelName, const BimLvPosition& position,
                                     const QString& projectId, std::optional<double> deductOver,
                                     std::optional<double> volumeOver)
{
    const BimQuantitySpec rule{kind, deductOver, volumeOver};
    const QString now = ZarnClock::nowUtcIso();
    m_database->database().transaction([&](ZarnExecutor& tx) {
        // Replacing lets the same element be assigned repeatedly: the row with its id gets the new
        // value, and a removed one becomes live again.
        ZarnInsertBatch batch(tx, QStringLiteral("quantity_items"), ZarnConflict::replace);
        for (const BimQuantityInput& input : inputs)
            batch.add(takeOffRow(rowId(position.id, modelId, input.guid), projectId, position.id, modelId, input.guid,
                                 rule, input.name, input.value, modelName, position.positionNo, input.storey, now));
        // Writes what the batch still holds and must therefore happen before the transaction ends.
        batch.flush();
    });
    // Counts the inputs, whether their rows were new or replaced.
    return inputs.size();
}

// Counts only rows that were live: of three GUIDs, one already removed and two live, the answer is
// 2. A GUID without a row adds nothing.
qint64 BimQuantityRepository::remove(const QString& lvNodeId, const QString& modelId, const QSet<QString>& guids)
{
    const QString now = ZarnClock::nowUtcIso();
    return m_database->database().transaction([&](ZarnExecutor& tx) {
        qint64 removed = 0;
        for (const QString& guid : guids)
            removed += markRemoved(tx, rowId(lvNodeId, modelId, guid), now);
        return removed;
    });
}

// Reads the rows and writes the position in one transaction, so the quantity matches the rows it
// was summed from. All live rows count, not just those of a model. Without any the sum is 0 and is
// written too, which clears a position after its last row was removed.
std::optional<double> BimQuantityRepository::applyToLv(const QString& lvNodeId)
{
    const QString now = ZarnClock::nowUtcIso();
    return m_database->database().transaction([&](ZarnExecutor& tx) -> std::optional<double> {
        ZarnDecimal sum;
        tx.forEach(QStringLiteral("SELECT value FROM quantity_items WHERE lv_node_id = ? AND deleted_at IS NULL"),
                   {lvNodeId}, [&](const ZarnRowView& r) {
                       // Adding in decimals keeps binary remainders, as in 0.1 + 0.2, out of the
                       // sum.
                       if (!r.isNull(0))
                           sum += ZarnDecimal::fromDouble(r.real(0));
                   });
        // Rounded once, after the sum: three rows of 0.0004 give 0.0012 and so 0.001, while
        // rounding each row first would give 0.
        const ZarnDecimal quantity = sum.roundTo(3);
        // Kept apart from the price, because a position without a price also leaves `unitPrice`
        // empty but must still be written.
        bool found = false;
        std::optional<double> unitPrice;
        tx.forEach(QStringLiteral("SELECT calculation_unit_price FROM ava_lv_nodes WHERE id = ? LIMIT 1"), {lvNodeId},
                   [&](const ZarnRowView& r) {
                       found = true;
                       unitPrice = r.optReal(0);
                   });
        // A node that is gone gets nothing, and the caller hears so rather than a figure never written.
        if (!found)
            return std::nullopt;
        // Uses the rounded quantity, so the stored total is the stored quantity times the price:
        // 3.534 at 10 gives 35.34. A missing price counts as 0.
        const ZarnDecimal total = ZarnDecimal::fromDouble(unitPrice.value_or(0)) * quantity;
        tx.update(QStringLiteral("ava_lv_nodes"),
                  {{QStringLiteral("quantity"), quantity.toDouble()},
                   {QStringLiteral("calculation_total"), total.toDouble()},
                   {QStringLiteral("updated_at"), now}},
                  QStringLiteral("id = ?"), {lvNodeId});
        return quantity.toDouble();
    });
}

// `match` names the GUID and value in the new model that take over from an item. Position, rule,
// name and comment are carried over from the item. An item without a successor is dropped, and
// without a `match` function that is each of them.
BimMoveResult BimQuantityRepository::moveToModel(const QList<BimModelItem>& items, const QString& newModelId,
                                                 const QString& newModelName, const Match& match)
{
    const QString now = ZarnClock::nowUtcIso();
    return m_database->database().transaction([&](ZarnExecutor& tx) {
        BimMoveResult result;
        for (const BimModelItem& item : items) {
            // Must come before the insert: if the successor has the same id, as with the same
            // model and GUID, the insert replaces the row and makes it live again. The other way
            // round, the row just written would be removed.
            markRemoved(tx, item.id, now);
            const std::optional<std::pair<QString, double>> successor = match ? match(item) : std::nullopt;
            if (!successor) {
                ++result.dropped;
                continue;
            }
            const auto& [guid, value] = *successor;
            tx.insert(QStringLiteral("quantity_items"),
                      takeOffRow(rowId(item.lvNodeId, newModelId, guid), item.projectId, item.lvNodeId, newModelId,
                                 guid, item.spec, item.name, value, newModelName, item.positionNo, item.comment, now),
                      ZarnConflict::replace);
            ++result.moved;
        }
        return result;
    });
}

// Without `lvNodeId` the rows of all positions count. The set holds an element once even if
// several positions use it.
QSet<QString> BimQuantityRepository::guidsWhere(const QString& modelId, const std::optional<QString>& lvNodeId)
{
    const QString prefix = modelId + QLatin1Char(':');
    QString sql =
        QStringLiteral("SELECT source_id FROM quantity_items WHERE source_type = 'bim' AND deleted_at IS NULL "
                       "AND source_id LIKE ? ESCAPE '\\'");
    QVariantList args{modelPattern(modelId)};
    if (lvNodeId) {
        // The value is appended after the pattern, in the order of the placeholders.
        sql += QStringLiteral(" AND lv_node_id = ?");
        args.append(*lvNodeId);
    }
    QSet<QString> guids;
    m_database->database().forEach(sql, args, [&](const ZarnRowView& r) {
        const QString source = r.text(0);
        // LIKE also lets "M1:abc" through for the model "m1"; this exact comparison drops it.
        if (source.startsWith(prefix))
            guids.insert(source.mid(prefix.size()));
    });
    return guids;
}

QSet<QString> BimQuantityRepository::assignedGuids(const QString& lvNodeId, const QString& modelId)
{
    return guidsWhere(modelId, lvNodeId);
}

QSet<QString> BimQuantityRepository::allAssignedGuids(const QString& modelId)
{
    return guidsWhere(modelId, std::nullopt);
}

// The callback runs only if the project has a row, so an empty optional means an unknown project,
// as distinct from one whose profile is an empty text.
std::optional<QString> BimQuantityRepository::countryOf(const QString& projectId)
{
    std::optional<QString> country;
    m_database->database().forEach(QStringLiteral("SELECT country_profile FROM projects WHERE id = ? LIMIT 1"),
                                   {projectId}, [&](const ZarnRowView& r) { country = r.text(0); });
    return country;
}
