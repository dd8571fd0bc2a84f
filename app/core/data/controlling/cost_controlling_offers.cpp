// Offers, awards and contracts: a bidder's offer made from the tender's LV, its prices and
// discount, the comparison, the award with the discount applied, and the contract it becomes.
#include "core/ava/lv_position_kind.h"
#include "core/ava/offer_check.h"
#include "core/ava/price_comparison.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/site_records/company_directory_schema.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_money.h"

#include <QRegularExpression>
#include <algorithm>

// Decides from the position kind whether an item is left out of totals. avaOffersForTender names
// the left-out kinds in its SQL instead of calling this, so a change to the rule has to be made in
// both places or the offer list and the award will disagree.
bool isOutsideLvTotal(const QVariant& positionKind)
{
    return !LvPositionKind::of(positionKind).counts();
}

namespace {

// Prices and quantities are stored as doubles, but products and sums of money are worked out in
// ZarnDecimal and turned back to double only for the result. This keeps binary rounding errors
// from piling up over many items.
ZarnDecimal decimal(const QVariant& value)
{
    return ZarnDecimal::fromDouble(ZarnValue::real(value));
}

// 1 − percent / 100 (a missing percent 0).
ZarnDecimal discountFactor(const QVariant& percent)
{
    // Example: a discount of 3 is shifted to 0.03 and gives the factor 0.97; a discount of 0 gives
    // 1 and leaves amounts as they are.
    return ZarnDecimal::fromInt(1) - decimal(percent).scaledByPowerOfTen(-2);
}

QString numbered(const char* prefix, qint64 number)
{
    // The number is padded to at least three digits, never cut: 7 with "VG" gives "VG-007", 1000
    // gives "VG-1000".
    return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(number, 3, 10, QLatin1Char('0'));
}

} // namespace

// Finds or creates the bidder, adds the offer and gives it one item for each position of the
// tender's LV. All of it happens in one transaction, so a failure leaves neither a bidder without
// an offer nor an offer with half its items. Returns the new offer's id.
QString CostControllingRepository::createAvaOfferFromLv(const QString& bidderName, const QString& projectId,
                                                        const QString& tenderId, bool prefillCalculation)
{
    const QString now = ZarnClock::nowUtcIso();
    // One stamp serves both the bidder id and the offer id; the prefixes and the project or tender
    // id keep them apart.
    const qint64 stamp = ZarnIdFactory::uniqueMicros();
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        const QString name = bidderName.trimmed();
        // zarn_lower on both sides: SQLite's LOWER folds A to Z only, so "MÜLLER BAU" would be a new bidder.
        const ZarnRows found =
            tx.rawQuery(QStringLiteral("SELECT id FROM ava_bidders WHERE project_id = ? AND zarn_lower(name) = "
                                       "zarn_lower(?) ORDER BY rowid LIMIT 1"),
                        {projectId, name});
        // A bidder is reused within the project only. If several have the same name, the one with
        // the lowest rowid is taken, so repeated offers go to the same bidder.
        QString bidderId;
        if (!found.isEmpty()) {
            bidderId = found.front().text(QStringLiteral("id"));
        } else {
            bidderId = QStringLiteral("bidder-%1-%2").arg(projectId).arg(stamp);
            tx.execute(QStringLiteral("INSERT INTO ava_bidders (id, project_id, name, created_at) VALUES (?, ?, ?, ?)"),
                       {bidderId, projectId, name, now});
        }
        // Runs on the transaction's executor and after the bidder is stored, so the link is undone
        // together with the bidder if a later step fails.
        CompanyDirectorySchema::linkBidder(tx, bidderId, tenderId);
        const QString offerId = QStringLiteral("offer-%1-%2").arg(tenderId).arg(stamp);
        tx.execute(QStringLiteral("INSERT INTO ava_offers (id, tender_id, bidder_id, status, submitted_at, "
                                  "discount_pct, created_at, updated_at) VALUES (?, ?, ?, 'submitted', ?, 0, ?, ?)"),
                   {offerId, tenderId, bidderId, now, now, now});
        struct Position {
            QString id;
            QVariant zarnId;
            std::optional<double> quantity;
            std::optional<double> price;
        };
        // The positions are collected completely before the first item is inserted, so no write
        // runs while the LV is still being read. Titles and subtitles are filtered out and get no
        // item.
        std::vector<Position> positions;
        tx.forEach(QStringLiteral("SELECT id, zarn_id, quantity, calculation_unit_price FROM ava_lv_nodes "
                                  "WHERE tender_id = ? AND node_type = 'position' ORDER BY sort_order, id"),
                   {tenderId}, [&](const ZarnRowView& row) {
                       positions.push_back({row.text(0), row.value(1), row.optReal(2), row.optReal(3)});
                   });
        int place = 0;
        for (const Position& position : positions) {
            // With prefill, the LV's calculated price becomes the offer price: quantity 12.5 at
            // 8.40 gives 105, and a missing price or quantity counts as 0. Without prefill, the
            // unit price is stored as NULL, meaning not yet priced, and the total is 0.
            const double price = position.price.value_or(0.0);
            const double total =
                prefillCalculation
                    ? (ZarnDecimal::fromDouble(position.quantity.value_or(0.0)) * ZarnDecimal::fromDouble(price))
                          .toDouble()
                    : 0.0;
            tx.execute(QStringLiteral("INSERT INTO ava_offer_items (id, offer_id, lv_node_id, zarn_id, unit_price, "
                                      "total_price) VALUES (?, ?, ?, ?, ?, ?)"),
                       {QStringLiteral("%1-%2").arg(offerId).arg(++place), offerId, position.id, position.zarnId,
                        prefillCalculation ? QVariant(price) : QVariant(), total});
        }
        return offerId;
    });
}

// Items in LV order, with the id deciding between equal sort orders. The inner join leaves out an
// item whose LV row no longer exists. Positions outside the total are included, and position_kind
// comes along so the caller can tell them apart.
ZarnRows CostControllingRepository::avaOfferItems(const QString& offerId)
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT i.*, n.position_no, n.short_text, n.quantity, n.unit, n.calculation_unit_price, "
                       "n.calculation_total, n.position_kind FROM ava_offer_items i "
                       "JOIN ava_lv_nodes n ON n.id = i.lv_node_id WHERE i.offer_id = ? ORDER BY n.sort_order, n.id"),
        {offerId});
}

// Reads the same items in the same order as avaOfferItems, but into typed values. The columns are
// taken by index, so the SELECT list, the indexes and the field order of OfferCheckItem must
// change together.
QList<OfferCheckItem> CostControllingRepository::avaOfferCheckItems(const QString& offerId)
{
    QList<OfferCheckItem> items;
    m_database.database().forEach(
        QStringLiteral("SELECT i.lv_node_id, n.position_no, n.short_text, n.quantity, i.unit_price, i.total_price, "
                       "n.calculation_unit_price, n.position_kind FROM ava_offer_items i "
                       "JOIN ava_lv_nodes n ON n.id = i.lv_node_id WHERE i.offer_id = ? ORDER BY n.sort_order, n.id"),
        {offerId}, [&](const ZarnRowView& row) {
            // Both unit prices stay optional, so a missing price can be told from a price of 0.
            // The last value is true for a position that counts in the total, hence the negation.
            items.append({row.text(0), row.text(1), row.text(2), row.real(3), row.optReal(4), row.real(5),
                          row.optReal(6), !isOutsideLvTotal(row.value(7))});
        });
    return items;
}

// Sets the price and recalculates the item's total from the LV quantity, so the two stay in step.
// The discount is not part of it; that is applied to the offer when it is read or awarded.
void CostControllingRepository::updateAvaOfferItemPrice(const QString& itemId, double unitPrice)
{
    ZarnMoney::require(unitPrice, QStringLiteral("Einheitspreis"));
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // The left join still finds an item whose LV row is gone; its quantity is then null and
        // the total becomes 0. An unknown item id ends the method without a change.
        const ZarnRows rows = tx.rawQuery(QStringLiteral("SELECT n.quantity FROM ava_offer_items i LEFT JOIN "
                                                         "ava_lv_nodes n ON n.id = i.lv_node_id WHERE i.id = ?"),
                                          {itemId});
        if (rows.isEmpty())
            return;
        // Example: quantity 3 at a unit price of 19.90 gives a total of 59.70.
        const double total =
            (decimal(rows.front().value(QStringLiteral("quantity"))) * ZarnDecimal::fromDouble(unitPrice)).toDouble();
        tx.execute(QStringLiteral("UPDATE ava_offer_items SET unit_price = ?, total_price = ? WHERE id = ?"),
                   {unitPrice, total, itemId});
    });
}

// Only the percent is stored; no item is rewritten. avaOffersForTender works out the reduced total
// on each reading. An award already made keeps its amounts, because awardAvaOffer has written them
// out with the discount of that moment.
void CostControllingRepository::updateAvaOfferDiscount(const QString& offerId, double percent)
{
    ZarnMoney::require(percent, QStringLiteral("Nachlass"));
    m_database.database().execute(QStringLiteral("UPDATE ava_offers SET discount_pct = ?, updated_at = ? WHERE id = ?"),
                                  {percent, ZarnClock::nowUtcIso(), offerId});
}

// Lists the tender's offers from cheapest to dearest. gross_total is the sum before discount, 0
// for an offer without items. An offer whose bidder is missing stays in the list with a null name.
// The tender id is bound twice: for the positions left out and for the offers themselves.
ZarnRows CostControllingRepository::avaOffersForTender(const QString& tenderId)
{
    // The positions that count 0 are few: they are looked up once, not joined for every item.
    ZarnRows offers = m_database.database().rawQuery(
        QStringLiteral("SELECT o.*, b.name AS bidder_name, COALESCE((SELECT zarn_dsum(i.total_price) FROM "
                       "ava_offer_items i WHERE i.offer_id = o.id AND i.lv_node_id NOT IN (SELECT n.id FROM "
                       "ava_lv_nodes n WHERE n.tender_id = ? AND n.position_kind IN ('eventual', 'alternative'))), "
                       "0.0) AS gross_total FROM ava_offers o LEFT JOIN ava_bidders b ON b.id = o.bidder_id "
                       "WHERE o.tender_id = ?"),
        {tenderId, tenderId});
    for (ZarnRow& offer : offers) {
        // Example: a gross total of 10000 with a discount of 3 gives an offer_total of 9700.
        offer.insert(QStringLiteral("offer_total"), (decimal(offer.value(QStringLiteral("gross_total"))) *
                                                     discountFactor(offer.value(QStringLiteral("discount_pct"))))
                                                        .toDouble());
    }
    // Sorted here and not in SQL because offer_total exists only after the step above. Equal
    // totals are ordered by bidder name, and offers equal in both keep the order in which they
    // were read.
    std::stable_sort(offers.begin(), offers.end(), [](const ZarnRow& a, const ZarnRow& b) {
        const double ta = a.real(QStringLiteral("offer_total"));
        const double tb = b.real(QStringLiteral("offer_total"));
        if (ta != tb)
            return ta < tb;
        return a.text(QStringLiteral("bidder_name")) < b.text(QStringLiteral("bidder_name"));
    });
    return offers;
}

// Keeps the price order of avaOffersForTender and hangs the items of each offer under "items",
// with one more query per offer. Item totals are those before discount, while offer_total has it
// applied.
ZarnRows CostControllingRepository::avaPriceComparison(const QString& tenderId)
{
    ZarnRows offers = avaOffersForTender(tenderId);
    for (ZarnRow& offer : offers) {
        QVariantList items;
        for (const ZarnRow& item : avaOfferItems(offer.text(QStringLiteral("id"))))
            items.append(QVariantMap(item));
        offer.insert(QStringLiteral("items"), items);
    }
    return offers;
}

QList<AvaComparisonOffer> CostControllingRepository::avaPriceComparisonOffers(const QString& tenderId)
{
    // The LV rows are read once for all offers, not joined to every item: an item's row is looked
    // up by id (a row of another tender on its own, as the join would find it), and the items are
    // put in the join's LV order, sort order then id.
    struct Node {
        // A template shared by all offers: the position's own data is filled in, while the offer's
        // total and unit price hold placeholders until an item is copied from it.
        AvaComparisonItem shown;
        std::optional<qint64> sortOrder;
    };
    ZarnConnection& db = m_database.database();
    const QString nodeColumns = QStringLiteral(
        "SELECT id, position_no, short_text, calculation_total, sort_order, quantity FROM ava_lv_nodes WHERE ");
    // This list can still grow while offers are being worked through, which is why places in it
    // are kept as indexes; a pointer or reference could become invalid when the vector moves its
    // content.
    std::vector<Node> nodes;
    // Node id -> its place in `nodes`, -1 for an id that is no row.
    QHash<QString, int> placeOf;
    // The place is noted before the row is added, so the current size is exactly the index the new
    // row will get.
    const auto take = [&](const ZarnRowView& row) {
        placeOf.insert(row.text(0), int(nodes.size()));
        nodes.push_back(
            {{row.text(0), row.text(1), row.text(2), row.real(3), 0, std::nullopt, row.optReal(5)}, row.optInt64(4)});
    };
    db.forEach(nodeColumns + QStringLiteral("tender_id = ?"), {tenderId}, take);
    // Returns the place of a row, reading it on demand if it belongs to another tender. If that
    // query finds nothing, -1 is remembered, so the same unknown id is not queried again for the
    // next offer.
    const auto nodeOf = [&](const QString& id) {
        if (const auto found = placeOf.constFind(id); found != placeOf.cend())
            return *found;
        db.forEach(nodeColumns + QStringLiteral("id = ?"), {id}, take);
        return *placeOf.insert(id, placeOf.value(id, -1));
    };

    QList<AvaComparisonOffer> offers;
    for (const ZarnRow& row : avaOffersForTender(tenderId)) {
        // The total is the discounted offer_total, whereas the item totals filled in below are
        // before discount; the items therefore need not add up to it.
        AvaComparisonOffer offer{row.text(QStringLiteral("id")),
                                 row.text(QStringLiteral("bidder_name")),
                                 row.real(QStringLiteral("offer_total")),
                                 {}};
        struct Read {
            QString node;
            double total;
            std::optional<double> unitPrice;
        };
        // The items are read to the end first, because nodeOf may start a query of its own for
        // each of them.
        std::vector<Read> read;
        db.forEach(QStringLiteral("SELECT lv_node_id, total_price, unit_price FROM ava_offer_items WHERE offer_id = ?"),
                   {offer.id}, [&](const ZarnRowView& item) {
                       read.push_back({item.text(0), item.real(1), item.optReal(2)});
                   });
        // Each entry pairs a place in `nodes` with a pointer into `read`. The pointers hold
        // because `read` is complete by now and does not change again.
        std::vector<std::pair<int, const Read*>> items;
        items.reserve(read.size());
        // An item with no LV row is dropped here, as an inner join would do.
        for (const Read& one : read)
            if (const int place = nodeOf(one.node); place >= 0)
                items.emplace_back(place, &one);
        std::sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
            const Node& x = nodes[size_t(a.first)];
            const Node& y = nodes[size_t(b.first)];
            // An empty optional is less than any value, so rows without a sort order come first,
            // as NULL does in SQLite's ascending order.
            if (x.sortOrder != y.sortOrder)
                return x.sortOrder < y.sortOrder;
            return x.shown.lvNodeId < y.shown.lvNodeId;
        });
        offer.items.reserve(qsizetype(items.size()));
        for (const auto& [place, one] : items) {
            // A copy, so the template in `nodes` stays unchanged for the next offer that has the
            // same position.
            AvaComparisonItem item = nodes[size_t(place)].shown;
            item.total = one->total;
            item.unitPrice = one->unitPrice;
            offer.items.append(std::move(item));
        }
        offers.append(std::move(offer));
    }
    return offers;
}

// Makes the offer the tender's award, replacing an earlier award as long as no contract was made
// from it. The discount is worked into the stored amounts, so later steps must not apply it again.
// All changes are one transaction: if an error is thrown, the earlier award is still there.
QString CostControllingRepository::awardAvaOffer(const QString& offerId)
{
    const QString now = ZarnClock::nowUtcIso();
    const qint64 stamp = ZarnIdFactory::uniqueMicros();
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        // The inner joins require both the bidder and the tender; an offer lacking either is
        // reported as not found.
        const ZarnRows offers = tx.rawQuery(
            QStringLiteral("SELECT o.*, b.name AS bidder_name, t.project_id AS project_id FROM ava_offers o "
                           "JOIN ava_bidders b ON b.id = o.bidder_id JOIN ava_tenders t ON t.id = o.tender_id "
                           "WHERE o.id = ?"),
            {offerId});
        if (offers.isEmpty())
            throw ZarnError(QStringLiteral("Angebot nicht gefunden."));
        const ZarnRow& offer = offers.front();
        const QString tenderId = offer.text(QStringLiteral("tender_id"));
        // This check has to stand before the delete, since a contract refers to its award by id
        // and takes its items from it.
        if (!tx.rawQuery(QStringLiteral("SELECT 1 FROM ava_contracts c JOIN ava_awards a ON a.id = c.award_id "
                                        "WHERE a.tender_id = ? LIMIT 1"),
                         {tenderId})
                 .isEmpty())
            throw ZarnError(QStringLiteral("Die Vergabe hat bereits einen Auftrag und kann nicht ersetzt werden."));
        // Happens before the code number is chosen, so the replaced award no longer counts. If the
        // project has VG-001 and VG-002 and the second is replaced, the new award is VG-002 again.
        tx.execute(QStringLiteral("DELETE FROM ava_awards WHERE tender_id = ?"), {tenderId});

        struct Item {
            QVariant nodeId;
            QVariant zarnId;
            std::optional<double> unitPrice;
            ZarnDecimal total;
            bool counts;
        };
        std::vector<Item> items;
        ZarnDecimal sum;
        // The left join keeps an item whose LV row is missing, so it is still carried over to the
        // award. Reading by rowid keeps the order in which the items were created.
        tx.forEach(QStringLiteral("SELECT i.lv_node_id, i.zarn_id, i.unit_price, i.total_price, n.position_kind FROM "
                                  "ava_offer_items i LEFT JOIN ava_lv_nodes n ON n.id = i.lv_node_id "
                                  "WHERE i.offer_id = ? ORDER BY i.rowid"),
                   {offerId}, [&](const ZarnRowView& row) {
                       Item item{row.value(0), row.value(1), row.optReal(2), ZarnDecimal::fromDouble(row.real(3)),
                                 !isOutsideLvTotal(row.value(4))};
                       // The item is kept in any case, but only a position that counts enters the
                       // sum. The sum is still before discount.
                       if (item.counts)
                           sum += item.total;
                       items.push_back(std::move(item));
                   });
        const ZarnDecimal factor = discountFactor(offer.value(QStringLiteral("discount_pct")));

        // Codes are numbered through the project, over all its tenders. The highest number at the
        // end of a code decides: VG-009 and VG-012 lead to VG-013, and the gap between them is not
        // filled. A code without digits at its end is ignored.
        static const QRegularExpression trailingDigits(QStringLiteral("([0-9]+)$"));
        qint64 highest = 0;
        tx.forEach(QStringLiteral("SELECT a.award_code FROM ava_awards a JOIN ava_tenders t ON t.id = a.tender_id "
                                  "WHERE t.project_id = ?"),
                   {offer.value(QStringLiteral("project_id"))}, [&](const ZarnRowView& row) {
                       const QRegularExpressionMatch match = trailingDigits.match(row.text(0));
                       if (match.hasMatch())
                           highest = std::max(highest, match.captured(1).toLongLong());
                   });
        const QString awardId = QStringLiteral("award-%1-%2").arg(tenderId).arg(stamp);
        // The factor is applied once to the whole sum, not gathered from the reduced item totals.
        tx.execute(QStringLiteral("INSERT INTO ava_awards (id, tender_id, offer_id, bidder_id, award_code, status, "
                                  "awarded_at, total_amount) VALUES (?, ?, ?, ?, ?, 'awarded', ?, ?)"),
                   {awardId, tenderId, offerId, offer.value(QStringLiteral("bidder_id")),
                    numbered("VG", std::max<qint64>(highest + 1, 1)), now, (sum * factor).toDouble()});
        int place = 0;
        // With a discount of 3, a unit price of 100 becomes 97 and a total of 500 becomes 485. A
        // missing price stays NULL. A position outside the total keeps its reduced unit price, but
        // its total is set to 0, so the award's items do not add up to more than the award amount
        // covers.
        for (const Item& item : items) {
            const QVariant price = item.unitPrice.has_value()
                                       ? QVariant((ZarnDecimal::fromDouble(*item.unitPrice) * factor).toDouble())
                                       : QVariant();
            tx.execute(QStringLiteral("INSERT INTO ava_award_items (id, award_id, lv_node_id, zarn_id, unit_price, "
                                      "total_price) VALUES (?, ?, ?, ?, ?, ?)"),
                       {QStringLiteral("%1-%2").arg(awardId).arg(++place), awardId, item.nodeId, item.zarnId, price,
                        item.counts ? (item.total * factor).toDouble() : 0.0});
        }
        tx.execute(QStringLiteral("UPDATE ava_offers SET status = 'awarded', updated_at = ? WHERE id = ?"),
                   {now, offerId});
        tx.execute(QStringLiteral("UPDATE ava_tenders SET status = 'awarded' WHERE id = ?"), {tenderId});
        return awardId;
    });
}

// awardAvaOffer removes the tender's earlier award before adding a new one, so one row is enough
// here. The left join still returns an award whose bidder is missing, with a null name; a tender
// without an award gives no value.
std::optional<ZarnRow> CostControllingRepository::avaAwardForTender(const QString& tenderId)
{
    const ZarnRows rows = m_database.database().rawQuery(
        QStringLiteral("SELECT a.*, b.name AS bidder_name FROM ava_awards a LEFT JOIN ava_bidders b "
                       "ON b.id = a.bidder_id WHERE a.tender_id = ? LIMIT 1"),
        {tenderId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

// Turns an award into a contract by copying its amounts and items. Calling it again for the same
// award is harmless: it returns the id of the contract already there and writes nothing.
QString CostControllingRepository::createContractFromAward(const QString& awardId)
{
    const QString now = ZarnClock::nowUtcIso();
    const qint64 stamp = ZarnIdFactory::uniqueMicros();
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        const ZarnRows awards = tx.rawQuery(
            QStringLiteral("SELECT a.*, t.project_id, t.tender_code, t.title AS tender_title, b.name AS bidder_name "
                           "FROM ava_awards a JOIN ava_tenders t ON t.id = a.tender_id "
                           "LEFT JOIN ava_bidders b ON b.id = a.bidder_id WHERE a.id = ?"),
            {awardId});
        if (awards.isEmpty())
            throw ZarnError(QStringLiteral("Vergabe nicht gefunden."));
        const ZarnRow& award = awards.front();
        const ZarnRows existing =
            tx.rawQuery(QStringLiteral("SELECT id FROM ava_contracts WHERE award_id = ? LIMIT 1"), {awardId});
        if (!existing.isEmpty())
            return existing.front().text(QStringLiteral("id"));
        const QString projectId = award.text(QStringLiteral("project_id"));
        // Counted before the insert, so the new contract is not included: with four contracts in
        // the project it gets AU-005.
        const qint64 count =
            tx.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM ava_contracts WHERE project_id = ?"), {projectId})
                .front()
                .int64(QStringLiteral("n"));
        const QString contractId = QStringLiteral("contract-%1-%2").arg(projectId).arg(stamp);
        const QString bidderId = award.text(QStringLiteral("bidder_id"));
        // total_amount is taken over as it stands, because the award already has the discount in
        // it. Contract date, created_at and updated_at all start with the same time.
        tx.execute(QStringLiteral("INSERT INTO ava_contracts (id, project_id, tender_id, award_id, bidder_id, "
                                  "contract_code, title, status, contract_date, total_amount, created_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, 'active', ?, ?, ?, ?)"),
                   {contractId, projectId, award.value(QStringLiteral("tender_id")), awardId, bidderId,
                    numbered("AU", count + 1), award.text(QStringLiteral("tender_title")), now,
                    award.real(QStringLiteral("total_amount")), now, now});
        // Called without a tender here, unlike in createAvaOfferFromLv.
        CompanyDirectorySchema::linkBidder(tx, bidderId);
        struct Item {
            QVariant id;
            QVariant nodeId;
            QVariant zarnId;
            // Kept as a variant so that a price missing in the award reaches the contract as NULL
            // and does not turn into 0.
            QVariant unitPrice;
            double total;
        };
        std::vector<Item> items;
        tx.forEach(QStringLiteral("SELECT id, lv_node_id, zarn_id, unit_price, total_price FROM ava_award_items "
                                  "WHERE award_id = ? ORDER BY rowid"),
                   {awardId}, [&](const ZarnRowView& row) {
                       items.push_back({row.value(0), row.value(1), row.value(2), row.value(3), row.real(4)});
                   });
        int place = 0;
        // Each contract item keeps the id of the award item it came from, next to the LV row, so
        // it can be traced back to the award. The number at the end of its id follows the order of
        // the award's items.
        for (const Item& item : items) {
            tx.execute(QStringLiteral("INSERT INTO ava_contract_items (id, contract_id, award_item_id, lv_node_id, "
                                      "zarn_id, unit_price, total_price) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {QStringLiteral("%1-%2").arg(contractId).arg(++place), contractId, item.id, item.nodeId,
                        item.zarnId, item.unitPrice, item.total});
        }
        // Part of the same transaction, so the status and the contract appear together.
        // awardAvaOffer does not rely on this status; it looks for the contract row itself.
        tx.execute(QStringLiteral("UPDATE ava_awards SET status = 'contracted' WHERE id = ?"), {awardId});
        return contractId;
    });
}

// The left joins keep a contract in the list even if its bidder, award or tender is missing; the
// fields from there are then null. The newest contract date comes first, and created_at decides
// between equal dates.
ZarnRows CostControllingRepository::avaContracts(const QString& projectId)
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT c.*, b.name AS bidder_name, a.award_code, t.tender_code, t.title AS tender_title "
                       "FROM ava_contracts c LEFT JOIN ava_bidders b ON b.id = c.bidder_id "
                       "LEFT JOIN ava_awards a ON a.id = c.award_id LEFT JOIN ava_tenders t ON t.id = c.tender_id "
                       "WHERE c.project_id = ? ORDER BY c.contract_date DESC, c.created_at DESC"),
        {projectId});
}
