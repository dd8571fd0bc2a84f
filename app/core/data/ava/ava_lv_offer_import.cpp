// A bidder's priced offer stored on the tender, and the rows of another LV as drafts.
#include "core/ava/lv_tree.h"
#include "core/ava/offer_files.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"

#include <algorithm>
#include <vector>

namespace {

struct OfferItem {
    QString id;
    QString positionNo;
    std::optional<double> quantity;
};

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

LvOfferImport AvaLvStructureRepository::importOfferPricesWith(const QString& bidderName,
                                                              std::optional<double> discountPercent,
                                                              const QString& note, const OfferPrices& prices,
                                                              const QString& tenderId,
                                                              const std::function<QString(const QString&)>& makeOffer)
{
    ZarnExecutor& db = m_database.database();
    const QString name = bidderName.trimmed();
    LvOfferImport result;
    // zarn_lower on both sides, as the bidder search does: LOWER folds A to Z only.
    const ZarnRows found = db.rawQuery(QStringLiteral("SELECT o.id FROM ava_offers o JOIN ava_bidders b ON b.id = "
                                                      "o.bidder_id WHERE o.tender_id = ? AND zarn_lower(b.name) = "
                                                      "zarn_lower(?) ORDER BY o.rowid LIMIT 1"),
                                       {tenderId, name});
    result.offerId = found.isEmpty() ? makeOffer(name) : found.front().text(QStringLiteral("id"));

    // Positions added to the LV since the offer was made get their items, without a price.
    db.transaction([&](ZarnExecutor& tx) {
        const std::vector<OfferItem> items = offerItems(tx, result.offerId);
        QSet<QString> numbers;
        for (const OfferItem& item : items)
            numbers.insert(item.positionNo);
        struct Position {
            QString id;
            QString positionNo;
            QVariant zarnId;
        };
        std::vector<Position> fresh;
        tx.forEach(QStringLiteral("SELECT id, position_no, zarn_id FROM ava_lv_nodes WHERE tender_id = ? AND "
                                  "node_type = 'position' ORDER BY sort_order, id"),
                   {tenderId}, [&](const ZarnRowView& row) {
                       if (!numbers.contains(row.text(1)))
                           fresh.push_back({row.text(0), row.text(1), row.value(2)});
                   });
        qsizetype n = qsizetype(items.size());
        for (const Position& position : fresh) {
            tx.execute(QStringLiteral("INSERT INTO ava_offer_items (id, offer_id, lv_node_id, zarn_id, unit_price, "
                                      "total_price) VALUES (?, ?, ?, ?, NULL, 0)"),
                       {QStringLiteral("%1-x%2-%3").arg(result.offerId).arg(++n).arg(ZarnIdFactory::uniqueMicros()),
                        result.offerId, position.id, position.zarnId});
        }
    });

    db.transaction([&](ZarnExecutor& tx) {
        QSet<QString> priced;
        for (const OfferItem& item : offerItems(tx, result.offerId)) {
            const QString key = OfferPrices::key(item.positionNo);
            const auto price = prices.unitPrices.constFind(key);
            if (price == prices.unitPrices.cend()) {
                tx.execute(QStringLiteral("UPDATE ava_offer_items SET unit_price = NULL, total_price = 0 WHERE id = ?"),
                           {item.id});
                ++result.missing;
                continue;
            }
            const double total =
                (ZarnDecimal::fromDouble(item.quantity.value_or(0.0)) * ZarnDecimal::fromDouble(*price)).toDouble();
            tx.execute(QStringLiteral("UPDATE ava_offer_items SET unit_price = ?, total_price = ? WHERE id = ?"),
                       {*price, total, item.id});
            ++result.matched;
            priced.insert(key);
        }
        QStringList parts;
        if (!prices.fileName.isEmpty())
            parts << QStringLiteral("Eingelesen aus ") + prices.fileName;
        if (!note.isEmpty())
            parts << note;
        const QString now = ZarnClock::nowUtcIso();
        if (discountPercent)
            tx.execute(QStringLiteral("UPDATE ava_offers SET status = 'submitted', note = ?, discount_pct = ?, "
                                      "updated_at = ? WHERE id = ?"),
                       {parts.join(QStringLiteral(" · ")), *discountPercent, now, result.offerId});
        else
            tx.execute(
                QStringLiteral("UPDATE ava_offers SET status = 'submitted', note = ?, updated_at = ? WHERE id = ?"),
                {parts.join(QStringLiteral(" · ")), now, result.offerId});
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
    draft.quantity = row.optReal(QStringLiteral("quantity"));
    if (prices)
        draft.calculationUnitPrice = row.optReal(QStringLiteral("calculation_unit_price"));
    return draft;
}

} // namespace

QList<LvDraft> AvaLvStructureRepository::draftsFromTender(const QString& tenderId, bool positions, bool prices)
{
    // Only the columns a draft takes, as records; a row holding a cell of another kind than its
    // column's (text in a number column) is read as a row map, as draftsOf reads it.
    const AvaLvNodes nodes =
        AvaLvNode::read(m_database.database(),
                        QStringLiteral("SELECT node_type, hierarchy_level, position_no, short_text, long_text, unit, "
                                       "quantity, calculation_unit_price FROM ava_lv_nodes WHERE tender_id = ? "
                                       "ORDER BY sort_order, id"),
                        {tenderId});
    const auto headingLevel = [&](int i) -> std::optional<int> {
        const AvaLvNode& node = nodes[i];
        if (!node.other.isEmpty()) {
            const ZarnRow row = node.toRow();
            return LvStructure::isHeading(row) ? std::optional<int>(LvStructure::headingLevel(row)) : std::nullopt;
        }
        if (node.nodeType == u"position")
            return std::nullopt;
        return int(std::clamp<qint64>(node.hierarchyLevel, 0, 3));
    };
    QList<LvDraft> drafts;
    drafts.reserve(nodes.size());
    lvTreeWalkBy(
        int(nodes.size()), 4, [&](int i) { return headingLevel(i).has_value(); },
        [&](int i) { return *headingLevel(i); },
        [&](int i, const LvTreeNode& place) {
            if (!place.heading && !positions)
                return true;
            const AvaLvNode& node = nodes[i];
            if (!node.other.isEmpty()) {
                drafts.append(rowDraft(node.toRow(), place.heading, place.level, prices));
                return true;
            }
            LvDraft& draft = drafts.emplace_back();
            draft.heading = place.heading;
            draft.hierarchyLevel = place.level;
            draft.positionNo = node.positionNo;
            draft.shortText = node.shortText;
            draft.longText = node.longText;
            draft.unit = node.unit;
            draft.quantity = node.quantity;
            if (prices)
                draft.calculationUnitPrice = node.calculationUnitPrice;
            return true;
        });
    return drafts;
}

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
        drafts.append(rowDraft(row, heading, i < placements.size() ? placements[i].hierarchyLevel : 0, prices));
    }
    return drafts;
}
