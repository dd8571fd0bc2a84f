// The price memory, fixed calculation snapshots, tenders made from them and the estimate prices
// derived from a project's LV calculation.
#include "core/data/controlling/cost_controlling_repository.h"

#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"

namespace {

// An absent text becomes a null QVariant instead of an empty string, so a price without a project
// stays distinct from one whose project id is ''.
QVariant optionalText(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

// The difference between null and 0 matters later: fixCalculationSnapshot works out a total_price
// that is null, but takes a stored 0 as the amount.
QVariant optionalReal(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// Null counts as zero, so a product with a missing quantity or unit price comes to 0 instead of
// failing.
ZarnDecimal decimalOf(const QVariant& value)
{
    return value.isNull() ? ZarnDecimal() : ZarnDecimal::fromDouble(value.toDouble());
}

} // namespace

// savePrice stores price_date as ISO 8601 text in UTC, so sorting the text in descending order
// puts the newest price first. The limit applies after sorting and drops the oldest entries beyond
// 100.
ZarnRows CostControllingRepository::pricesFor(const QString& zarnId)
{
    return m_database.database().rawQuery(QStringLiteral("SELECT * FROM historical_cost_prices WHERE zarn_id = ? "
                                                         "ORDER BY price_date DESC LIMIT 100"),
                                          {zarnId});
}

// Works from the whole history of the item, not from the 100 rows pricesFor returns. An empty
// result means that no price is stored, which callers must tell apart from prices of 0.
std::optional<CostPriceStats> CostControllingRepository::statsFor(const QString& zarnId)
{
    ZarnConnection& db = m_database.database();
    const ZarnRows figures = db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n, MIN(unit_price) AS low, MAX(unit_price) "
                                                        "AS high, zarn_dsum(unit_price) AS total "
                                                        "FROM historical_cost_prices WHERE zarn_id = ?"),
                                         {zarnId});
    // An aggregate without GROUP BY returns one row even when nothing matches, so first() has a
    // row here and the count tells whether there were prices.
    const qint64 count = figures.first().int64(QStringLiteral("n"));
    // Without prices the minimum and maximum would be null, and the average below would divide by
    // zero.
    if (count == 0)
        return std::nullopt;
    CostPriceStats stats;
    stats.count = count;
    stats.minimum = figures.first().real(QStringLiteral("low"));
    stats.maximum = figures.first().real(QStringLiteral("high"));
    // The sum is divided as a decimal and turned into a double only at the end: prices of 10.10
    // and 10.20 give 20.30 / 2 = 10.15.
    stats.average =
        (ZarnDecimal::fromDouble(figures.first().real(QStringLiteral("total"))) / ZarnDecimal::fromInt(count))
            .toDouble();
    // Latest goes by price date, not by the time of entry: a price entered today but dated last
    // year does not displace one dated last month.
    stats.latest = db.scalar(QStringLiteral("SELECT unit_price FROM historical_cost_prices WHERE zarn_id = ? "
                                            "ORDER BY price_date DESC LIMIT 1"),
                             {zarnId})
                       .toDouble();
    return stats;
}

// The inner join leaves out prices whose item is not in zarn_cost_items. fixCalculationSnapshot
// uses a left join instead and keeps such entries.
ZarnRows CostControllingRepository::allPrices()
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT p.*, i.name AS item_name FROM historical_cost_prices p "
                       "JOIN zarn_cost_items i ON i.zarn_id = p.zarn_id ORDER BY p.price_date DESC LIMIT 1000"));
}

// Saving under an existing id replaces the whole row, so created_at also moves to the present.
// That can change which estimate fixCalculationSnapshot takes, because it settles equal price
// dates by creation time. The values are bound by place and must stay in the order of the column
// list.
void CostControllingRepository::savePrice(const HistoricalCostPrice& price)
{
    m_database.database().execute(
        QStringLiteral("INSERT OR REPLACE INTO historical_cost_prices (id, zarn_id, project_id, project_number, "
                       "project_name, project_type, country_code, region, supplier, price_type, quantity, unit, "
                       "unit_price, total_price, currency, price_date, source_system, source_code, note, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {price.id,
         price.zarnId,
         optionalText(price.projectId),
         price.projectNumber,
         price.projectName,
         price.projectType,
         price.countryCode,
         price.region,
         price.supplier,
         price.priceType,
         optionalReal(price.quantity),
         price.unit,
         price.unitPrice,
         optionalReal(price.totalPrice),
         price.currency,
         price.priceDate.toUtc().toIso8601(),
         price.sourceSystem,
         price.sourceCode,
         price.note,
         ZarnClock::nowUtc().toIso8601()});
}

// The first row is the highest fixed revision, the same one readFigures takes a project's
// calculation from.
ZarnRows CostControllingRepository::calculationSnapshots(const QString& projectId)
{
    return m_database.database().rawQuery(QStringLiteral("SELECT * FROM calculation_snapshots WHERE project_id = ? "
                                                         "AND status = 'fixed' ORDER BY revision_no DESC"),
                                          {projectId});
}

// Freezes the project's current estimates into a new revision: it picks one entry per item, works
// out the amounts, then writes the header with their sum and finally the items. A project without
// estimates still gets a revision, with a total of 0 and no items.
ZarnRow CostControllingRepository::fixCalculationSnapshot(const QString& note, const QString& projectId,
                                                          const QString& title)
{
    // The revision number is read and used in the same transaction, and the header is written
    // together with its items, since its total describes exactly those items.
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        // COALESCE makes the first revision 1; after fixed revisions 1 and 2 the next is 3.
        // Snapshots of another status do not take part in this count.
        const qint64 number = tx.rawQuery(QStringLiteral("SELECT COALESCE(MAX(revision_no), 0) + 1 AS next FROM "
                                                         "calculation_snapshots WHERE project_id = ? "
                                                         "AND status = 'fixed'"),
                                          {projectId})
                                  .first()
                                  .int64(QStringLiteral("next"));
        const QString id = QStringLiteral("calc-%1-%2").arg(projectId).arg(number);
        // The width of 2 is a minimum: 3 gives K03, 12 gives K12 and 120 gives K120.
        const QString code = QStringLiteral("K%1").arg(number, 2, 10, QLatin1Char('0'));
        // One entry per item: the newest by price date, then creation time, then the greatest id,
        // so that two entries of one moment cannot both be taken.
        const ZarnRows entries = tx.rawQuery(
            QStringLiteral("SELECT e.zarn_id, e.source_system, e.source_code, i.name, e.quantity, e.unit, "
                           "e.unit_price, e.total_price FROM (SELECT p.*, ROW_NUMBER() OVER (PARTITION BY p.zarn_id "
                           "ORDER BY p.price_date || p.created_at DESC, p.id DESC) AS pick "
                           "FROM historical_cost_prices p WHERE p.project_id = ? AND p.price_type = 'estimate') e "
                           "LEFT JOIN zarn_cost_items i ON i.zarn_id = e.zarn_id WHERE e.pick = 1 ORDER BY e.zarn_id"),
            {projectId});
        // Runs parallel to entries, so that the item rows written below carry the very amounts the
        // total was added up from.
        QList<ZarnDecimal> amounts;
        ZarnDecimal total;
        for (const ZarnRow& entry : entries) {
            // A stored total wins even if it differs from quantity times unit price. Only a null
            // one is calculated: 12.5 at 8.40 gives 105.
            const QVariant given = entry.value(QStringLiteral("total_price"));
            const ZarnDecimal amount = given.isNull() ? decimalOf(entry.value(QStringLiteral("quantity"))) *
                                                            decimalOf(entry.value(QStringLiteral("unit_price")))
                                                      : decimalOf(given);
            amounts.append(amount);
            total += amount;
        }
        // The header goes in before the items because they refer to its id. The total is added up
        // as a decimal and becomes a double only for storing.
        tx.execute(
            QStringLiteral("INSERT INTO calculation_snapshots (id, project_id, revision_no, revision_code, "
                           "title, status, total_amount, fixed_at, note) VALUES (?, ?, ?, ?, ?, 'fixed', ?, ?, ?)"),
            {id, projectId, number, code, title, total.toDouble(), ZarnClock::nowUtc().toIso8601(), note});
        for (qsizetype k = 0; k < entries.size(); ++k) {
            const ZarnRow& entry = entries[k];
            const QString zarnId = entry.text(QStringLiteral("zarn_id"));
            // The item's id is the snapshot's id plus the cost item's id; it is unique in the
            // snapshot because the query left one entry per item. Quantity and unit price are
            // copied as stored, so a null stays null, while the total is always filled in from
            // amounts.
            tx.execute(
                QStringLiteral("INSERT INTO calculation_snapshot_items (id, snapshot_id, zarn_id, source_system, "
                               "source_code, title, quantity, unit, unit_price, total_price) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {id + QLatin1Char('-') + zarnId, id, zarnId,
                 entry.optText(QStringLiteral("source_system")).value_or(QStringLiteral("ZARNOVA")),
                 entry.text(QStringLiteral("source_code")), entry.text(QStringLiteral("name")),
                 entry.value(QStringLiteral("quantity")), entry.text(QStringLiteral("unit")),
                 entry.value(QStringLiteral("unit_price")), amounts[k].toDouble()});
        }
        ZarnRow result;
        result.insert(QStringLiteral("id"), id);
        result.insert(QStringLiteral("revision_code"), code);
        result.insert(QStringLiteral("total_amount"), total.toDouble());
        result.insert(QStringLiteral("item_count"), qint64(entries.size()));
        return result;
    });
}

// Copies a snapshot's items into a new draft tender. The tender keeps the snapshot's id and each
// position the id of the snapshot item it came from, so the calculated prices can be traced back.
ZarnRow CostControllingRepository::createAvaFromSnapshot(const QString& projectId, const QString& snapshotId)
{
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        // Both ids must match, so a snapshot of another project counts as not found.
        const ZarnRows snapshots = tx.rawQuery(
            QStringLiteral("SELECT id, revision_code FROM calculation_snapshots WHERE id = ? AND project_id = ?"),
            {snapshotId, projectId});
        // Thrown before the first insert, so nothing has been written when the snapshot is
        // missing.
        if (snapshots.isEmpty())
            throw ZarnError(QStringLiteral("Der Kalkulationsstand wurde nicht gefunden."));
        const QString revision = snapshots.first().text(QStringLiteral("revision_code"));
        // The next number after every LV and MAN-LV number the project has, and never below its
        // number of tenders + 1, so a tender made by hand or deleted leaves no collision behind.
        const qint64 n =
            tx.rawQuery(
                  QStringLiteral(
                      "SELECT MAX((SELECT COUNT(*) FROM ava_tenders WHERE project_id = ?1), "
                      "COALESCE((SELECT MAX(CAST(SUBSTR(tender_code, 3) AS INTEGER)) FROM ava_tenders "
                      "WHERE project_id = ?1 AND tender_code GLOB 'LV[0-9]*'), 0), "
                      "COALESCE((SELECT MAX(CAST(SUBSTR(revision_code, 7) AS INTEGER)) FROM calculation_snapshots "
                      "WHERE project_id = ?1 AND revision_code GLOB 'MAN-LV[0-9]*'), 0)) + 1 AS next"),
                  {projectId})
                .first()
                .int64(QStringLiteral("next"));
        // Example for the number: two tenders LV01 and LV05 and a revision MAN-LV07 give max(2, 5,
        // 7) + 1 = 8, thus LV08. SUBSTR starts after the prefix, at 3 for LV and at 7 for MAN-LV.
        const QString tenderId = QStringLiteral("ava-%1-%2").arg(projectId).arg(n);
        const QString tenderCode = QStringLiteral("LV%1").arg(n, 2, 10, QLatin1Char('0'));
        tx.execute(QStringLiteral("INSERT INTO ava_tenders (id, project_id, source_snapshot_id, tender_code, title, "
                                  "status, created_at) VALUES (?, ?, ?, ?, ?, 'draft', ?)"),
                   {tenderId, projectId, snapshotId, tenderCode, QStringLiteral("Ausschreibung aus ") + revision,
                    ZarnClock::nowUtc().toIso8601()});
        // The sorting fixes the position numbers: the same snapshot gives its items the same
        // numbers in every tender made from it.
        const ZarnRows items =
            tx.rawQuery(QStringLiteral("SELECT id, zarn_id, title, quantity, unit, unit_price, total_price "
                                       "FROM calculation_snapshot_items WHERE snapshot_id = ? ORDER BY zarn_id"),
                        {snapshotId});
        qint64 k = 0;
        for (const ZarnRow& item : items) {
            // Raised before use, so positions run from 0001, and after the loop k is the number of
            // items returned as item_count.
            ++k;
            // The snapshot's prices go into the calculation columns, and the total is copied, not
            // multiplied again, so a total that was given by hand survives.
            tx.execute(QStringLiteral("INSERT INTO ava_tender_items (id, tender_id, snapshot_item_id, zarn_id, "
                                      "position_no, title, quantity, unit, calculation_unit_price, calculation_total) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {QStringLiteral("%1-%2").arg(tenderId).arg(k), tenderId, item.text(QStringLiteral("id")),
                        item.text(QStringLiteral("zarn_id")), QStringLiteral("%1").arg(k, 4, 10, QLatin1Char('0')),
                        item.text(QStringLiteral("title")), item.value(QStringLiteral("quantity")),
                        item.text(QStringLiteral("unit")), item.value(QStringLiteral("unit_price")),
                        item.value(QStringLiteral("total_price"))});
        }
        ZarnRow result;
        result.insert(QStringLiteral("id"), tenderId);
        result.insert(QStringLiteral("tender_code"), tenderCode);
        result.insert(QStringLiteral("item_count"), k);
        result.insert(QStringLiteral("source_revision"), revision);
        return result;
    });
}

// Rebuilds the project's estimates that come from its LVs: it deletes the earlier ones, adds up
// the positions per cost item and writes one price for each. The rows are of type 'estimate', so
// the next fixCalculationSnapshot can pick them up. Deleting and writing share a transaction, as
// the estimates would otherwise be missing in between.
void CostControllingRepository::syncLvCalculationsToProject(const QString& projectId)
{
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // Estimates from other source systems stay. The delete is needed although the insert below
        // replaces equal ids: a cost item no longer used in any LV would otherwise keep its old
        // estimate.
        tx.execute(QStringLiteral("DELETE FROM historical_cost_prices WHERE project_id = ? "
                                  "AND price_type = 'estimate' AND source_system = 'AVA_LV'"),
                   {projectId});
        // The members are filled by place from the row below, so their order matters. unitPrice
        // first holds the highest unit price of the positions and is replaced where an average can
        // be worked out.
        struct Group {
            QString zarnId, unit, sourceCode;
            ZarnDecimal quantity, total, unitPrice;
        };
        // The groups are collected first, and the prices are written once the reading statement
        // has finished.
        QList<Group> groups;
        // Every position kind counts here, eventual and alternative ones too.
        tx.forEach(QStringLiteral("SELECT n.zarn_id, MAX(COALESCE(n.unit, '')), zarn_dsum(COALESCE(n.quantity, 0)), "
                                  "zarn_dsum(COALESCE(n.calculation_total, 0)), "
                                  "MAX(COALESCE(n.calculation_unit_price, 0)), GROUP_CONCAT(DISTINCT t.tender_code) "
                                  "FROM ava_lv_nodes n JOIN ava_tenders t ON t.id = n.tender_id "
                                  "WHERE t.project_id = ? AND n.node_type = 'position' AND n.zarn_id IS NOT NULL "
                                  "AND TRIM(n.zarn_id) <> '' AND (COALESCE(n.calculation_total, 0) <> 0 "
                                  "OR COALESCE(n.calculation_unit_price, 0) <> 0) GROUP BY n.zarn_id"),
                   {projectId}, [&](const ZarnRowView& row) {
                       // The sixth column, the list of tender codes, comes third here because the
                       // values follow the members' order and not that of the SELECT.
                       Group group{row.text(0),
                                   row.text(1),
                                   row.text(5),
                                   ZarnDecimal::fromDouble(row.real(2)),
                                   ZarnDecimal::fromDouble(row.real(3)),
                                   ZarnDecimal::fromDouble(row.real(4))};
                       // The unit price is the average weighted by quantity: 10 at 5 and 30 at 7
                       // give 260 / 40 = 6.50. Without a positive quantity the highest unit price
                       // stays, and nothing is divided by zero.
                       if (group.quantity > ZarnDecimal())
                           group.unitPrice = group.total / group.quantity;
                       groups.append(group);
                   });
        // One moment for the whole run, so its prices share the same price date and creation time.
        const QString now = ZarnClock::nowUtc().toIso8601();
        for (const Group& group : groups) {
            // The id is built from project and cost item, and the grouping gives one row per item,
            // so a repeated run writes the same ids again.
            tx.execute(QStringLiteral("INSERT OR REPLACE INTO historical_cost_prices (id, zarn_id, project_id, "
                                      "price_type, quantity, unit, unit_price, total_price, currency, price_date, "
                                      "source_system, source_code, note, created_at) "
                                      "VALUES (?, ?, ?, 'estimate', ?, ?, ?, ?, 'EUR', ?, 'AVA_LV', ?, ?, ?)"),
                       {QStringLiteral("ava-lv-est-%1-%2").arg(projectId, group.zarnId), group.zarnId, projectId,
                        group.quantity.toDouble(), group.unit, group.unitPrice.toDouble(), group.total.toDouble(), now,
                        group.sourceCode,
                        QStringLiteral("Automatisch aus Kalk.-EP/Kalk.-GP der Projekt-LVs synchronisiert"), now});
        }
    });
}
