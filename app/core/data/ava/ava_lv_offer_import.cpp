// A bidder's priced offer stored on the tender, and the rows of another LV as drafts.
#include "core/ava/lv_tree.h"
#include "core/ava/offer_files.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

// An offer item joined to its LV row: the id is the item's own, number and quantity come from
// ava_lv_nodes, so totals are made with the quantity the LV holds now.
struct OfferItem {
    QString id;
    QString positionNo;
    std::optional<double> quantity;
};

// Read in rowid order; the inner join leaves out an item without an LV row. The import calls it
// twice: first to see which positions have an item, then again to price them together with the
// ones just added.
std::vector<OfferItem> offerItems(ZarnExecutor& tx, const QString& offerId)
{
    std::vector<OfferItem> items;
    tx.forEach(QStringLiteral("SELECT i.id, n.position_no, n.quantity FROM ava_offer_items i "
                              "JOIN ava_lv_nodes n ON n.id = i.lv_node_id WHERE i.offer_id = ? ORDER BY i.rowid"),
               {offerId}, [&](const ZarnRowView& row) {
                   items.push_back({row.text(0), row.text(1), row.optReal(2)});
               });
    return items;
}

} // namespace

// Takes the bidder's offer on the tender, or has `makeOffer` create one, adds the items it lacks
// and prices them from `prices`, in two separate transactions. In the result, `matched` and
// `missing` count offer items, while `unknown` counts prices that no item took.
LvOfferImport AvaLvStructureRepository::importOfferPricesWith(const QString& bidderName,
                                                              std::optional<double> discountPercent,
                                                              const QString& note, const OfferPrices& prices,
                                                              const QString& tenderId,
                                                              const std::function<QString(const QString&)>& makeOffer)
{
    ZarnExecutor& db = m_database.database();
    // The trimmed name serves both the lookup and `makeOffer`, so blanks typed around a name do
    // not lead to a second offer.
    const QString name = bidderName.trimmed();
    LvOfferImport result;
    // zarn_lower on both sides, as the bidder search does: LOWER folds A to Z only.
    const ZarnRows found = db.rawQuery(QStringLiteral("SELECT o.id FROM ava_offers o JOIN ava_bidders b ON b.id = "
                                                      "o.bidder_id WHERE o.tender_id = ? AND zarn_lower(b.name) = "
                                                      "zarn_lower(?) ORDER BY o.rowid LIMIT 1"),
                                       {tenderId, name});
    // An offer found is priced again in place; of several, the one with the lowest rowid is taken.
    // `makeOffer` has to return the id of a stored offer, as both transactions below work on that
    // id.
    result.offerId = found.isEmpty() ? makeOffer(name) : found.front().text(QStringLiteral("id"));

    // Positions added to the LV since the offer was made get their items, without a price.
    db.transaction([&](ZarnExecutor& tx) {
        const std::vector<OfferItem> items = offerItems(tx, result.offerId);
        // A position counts as covered when an item carries its number, whichever row that item
        // points to.
        QSet<QString> numbers;
        for (const OfferItem& item : items)
            numbers.insert(item.positionNo);
        struct Position {
            QString id;
            QString positionNo;
            QVariant zarnId;
        };
        // Collected first and inserted after the read has ended, so no statement is being stepped
        // through while the items are written.
        std::vector<Position> fresh;
        tx.forEach(QStringLiteral("SELECT id, position_no, zarn_id FROM ava_lv_nodes WHERE tender_id = ? AND "
                                  "node_type = 'position' ORDER BY sort_order, id"),
                   {tenderId}, [&](const ZarnRowView& row) {
                       if (!numbers.contains(row.text(1)))
                           fresh.push_back({row.text(0), row.text(1), row.value(2)});
                   });
        // Counting goes on from the items already there: with 12 of them the first new id holds
        // "-x13-".
        qsizetype n = qsizetype(items.size());
        for (const Position& position : fresh) {
            tx.execute(QStringLiteral("INSERT INTO ava_offer_items (id, offer_id, lv_node_id, zarn_id, unit_price, "
                                      "total_price) VALUES (?, ?, ?, ?, NULL, 0)"),
                       {QStringLiteral("%1-x%2-%3").arg(result.offerId).arg(++n).arg(ZarnIdFactory::uniqueMicros()),
                        result.offerId, position.id, position.zarnId});
        }
    });

    // The items are read afresh, so those inserted above are priced in the same pass.
    db.transaction([&](ZarnExecutor& tx) {
        QSet<QString> priced;
        for (const OfferItem& item : offerItems(tx, result.offerId)) {
            // The price map is looked up by this key, not by the raw number, and `priced` keeps
            // the same key so the count at the end compares like with like.
            const QString key = OfferPrices::key(item.positionNo);
            const auto price = prices.unitPrices.constFind(key);
            if (price == prices.unitPrices.cend()) {
                // A position the file does not price loses the price of an earlier import, so no
                // old price stays beside the new ones.
                tx.execute(QStringLiteral("UPDATE ava_offer_items SET unit_price = NULL, total_price = 0 WHERE id = ?"),
                           {item.id});
                ++result.missing;
                continue;
            }
            // Multiplied as decimals, not as doubles. A position without a quantity counts as 0:
            // it keeps its unit price and gets a total of 0.
            const double total =
                (ZarnDecimal::fromDouble(item.quantity.value_or(0.0)) * ZarnDecimal::fromDouble(*price)).toDouble();
            tx.execute(QStringLiteral("UPDATE ava_offer_items SET unit_price = ?, total_price = ? WHERE id = ?"),
                       {*price, total, item.id});
            ++result.matched;
            // Items sharing a key each count as matched, but the key is held once.
            priced.insert(key);
        }
        QStringList parts;
        if (!prices.fileName.isEmpty())
            parts << QStringLiteral("Eingelesen aus ") + prices.fileName;
        if (!note.isEmpty())
            parts << note;
        const QString now = ZarnClock::nowUtcIso();
        // Without a discount the column stays out of the statement and keeps its stored value; a
        // discount of 0 is a value and is written.
        if (discountPercent)
            tx.execute(QStringLiteral("UPDATE ava_offers SET status = 'submitted', note = ?, discount_pct = ?, "
                                      "updated_at = ? WHERE id = ?"),
                       {parts.join(QStringLiteral(" · ")), *discountPercent, now, result.offerId});
        else
            tx.execute(
                QStringLiteral("UPDATE ava_offers SET status = 'submitted', note = ?, updated_at = ? WHERE id = ?"),
                {parts.join(QStringLiteral(" · ")), now, result.offerId});
        // With 10 prices in the file of which 8 found an item, `unknown` becomes 2.
        for (auto it = prices.unitPrices.cbegin(); it != prices.unitPrices.cend(); ++it)
            if (!priced.contains(it.key()))
                ++result.unknown;
    });
    return result;
}

namespace {

// The draft of one row, placed on `level`.
LvDraft rowDraft(const ZarnRow& row, bool heading, int level, bool prices)
{
    LvDraft draft;
    draft.heading = heading;
    draft.hierarchyLevel = level;
    draft.positionNo = row.text(QStringLiteral("position_no"));
    draft.shortText = row.text(QStringLiteral("short_text"));
    draft.longText = row.text(QStringLiteral("long_text"));
    draft.unit = row.text(QStringLiteral("unit"));
    // Read as an optional, so a row without a quantity stays different from one with quantity 0.
    draft.quantity = row.optReal(QStringLiteral("quantity"));
    if (prices)
        draft.calculationUnitPrice = row.optReal(QStringLiteral("calculation_unit_price"));
    return draft;
}

} // namespace

// Works in two steps: the rows are appended in LV order with their stored levels, then the walk at
// the end replaces these by the levels that fit the tree.
QList<LvDraft> AvaLvStructureRepository::draftsFromTender(const QString& tenderId, bool positions, bool prices)
{
    // Straight from the statement into the drafts, a draft holding the row's own heading level
    // until the walk below places it. A row holding a cell of another kind than its column's (text
    // in a number column) is read as a row map, as draftsOf reads it.
    QList<LvDraft> drafts;
    // Carries the last unit from row to row, so equal units share one text.
    QString unit;
    m_database.database().forEach(
        QStringLiteral("SELECT node_type, hierarchy_level, position_no, short_text, long_text, unit, quantity, "
                       "calculation_unit_price FROM ava_lv_nodes WHERE tender_id = ? ORDER BY sort_order, id"),
        {tenderId}, [&](const ZarnRowView& row) {
            // SQLite fixes the kind of value per cell, not per column, so each cell is checked
            // before the typed getters read it.
            const auto is = [&](int column, int kind) { return row.storageClass(column) == kind; };
            const auto isReal = [&](int column) { return is(column, SQLITE_FLOAT) || is(column, SQLITE_NULL); };
            if (!is(0, SQLITE_TEXT) || !is(1, SQLITE_INTEGER) || !is(2, SQLITE_TEXT) || !is(3, SQLITE_TEXT) ||
                !is(4, SQLITE_TEXT) || !is(5, SQLITE_TEXT) || !isReal(6) || !isReal(7)) {
                const ZarnRow map = row.toRow();
                const bool heading = LvStructure::isHeading(map);
                if (heading || positions)
                    drafts.append(rowDraft(map, heading, heading ? LvStructure::headingLevel(map) : 0, prices));
                return;
            }
            // Any node type other than "position" makes a heading.
            const bool heading = row.utf8(0) != "position";
            if (!heading && !positions)
                return;
            LvDraft& draft = drafts.emplace_back();
            draft.heading = heading;
            // Clamped while still 64 bits wide, then narrowed to int: a stored 7 becomes 3, a -1
            // becomes 0. Positions start with 0.
            draft.hierarchyLevel = heading ? int(std::clamp<qint64>(row.int64(1), 0, 3)) : 0;
            draft.positionNo = row.text(2);
            draft.shortText = row.text(3);
            draft.longText = row.text(4);
            draft.unit = row.repeatedText(5, unit);
            draft.quantity = row.optReal(6);
            if (prices)
                draft.calculationUnitPrice = row.optReal(7);
        });
    // Positions open no level: leaving them out changes no heading's place.
    lvTreeWalkBy(
        int(drafts.size()), 4, [&](int i) { return drafts[i].heading; },
        [&](int i) { return drafts[i].hierarchyLevel; },
        [&](int i, const LvTreeNode& place) {
            // The level from the walk replaces the stored one, for positions as well, which
            // carried 0 until here.
            drafts[i].hierarchyLevel = place.level;
            return true;
        });
    return drafts;
}

// For rows already in memory. The placements are made from all rows before positions are left out,
// so `placements[i]` belongs to `rows[i]`; filtering first would shift the two against each other.
QList<LvDraft> AvaLvStructureRepository::draftsOf(const ZarnRows& rows, bool positions, bool prices)
{
    const QList<LvPlacement> placements = LvStructure::normalize(rows);
    QList<LvDraft> drafts;
    drafts.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ZarnRow& row = rows[i];
        const bool heading = LvStructure::isHeading(row);
        if (!heading && !positions)
            continue;
        // A row without a placement gets level 0 instead of a read past the end of the list.
        drafts.append(rowDraft(row, heading, i < placements.size() ? placements[i].hierarchyLevel : 0, prices));
    }
    return drafts;
}
