/*
 * Checks the price comparison grid and the small text rules of the page around it. Offers are
 * built as nested rows, an offer holding its items as a list of maps, and handed to the
 * comparison, which orders them, takes its rows from the first one and adds a total row. Columns 0
 * to 2 hold number, text and calculation, and the offers follow from column 3. The grid tests
 * share a fixture that sets the currency; the page rules are called directly and need none of
 * this.
 */
#include "core/ava/ava_page_rules.h"
#include "core/ava/price_comparison.h"
#include "core/format/zarn_format.h"

#include <gtest/gtest.h>

namespace {

// The quantity is 1, so the unit price can equal the total and the item counts as priced.
ZarnRow item(const QString& node, const QString& no, double calculation, double total)
{
    return ZarnRow{{QStringLiteral("lv_node_id"), node},
                   {QStringLiteral("position_no"), no},
                   {QStringLiteral("short_text"), QStringLiteral("Text ") + no},
                   {QStringLiteral("calculation_total"), calculation},
                   {QStringLiteral("total_price"), total},
                   {QStringLiteral("quantity"), 1.0},
                   {QStringLiteral("unit_price"), total}};
}

// An item without unit price, its total 0 as the store keeps it.
ZarnRow unpriced(const QString& node, const QString& no, double quantity)
{
    ZarnRow row = item(node, no, 10, 0);
    // The invalid QVariant is what marks the price as absent. The total of 0 alone could not tell
    // a missing price from a real price of zero.
    row.insert(QStringLiteral("unit_price"), QVariant());
    row.insert(QStringLiteral("quantity"), quantity);
    return row;
}

// The total is passed in and not summed from the items, which lets a test give an offer a total
// that differs from its items.
ZarnRow offer(const QString& id, const QString& bidder, double total, const ZarnRows& items)
{
    QVariantList list;
    for (const ZarnRow& each : items)
        list.append(QVariantMap(each));
    return ZarnRow{{QStringLiteral("id"), id},
                   {QStringLiteral("bidder_name"), bidder},
                   {QStringLiteral("offer_total"), total},
                   {QStringLiteral("items"), list}};
}

class AvaPriceComparisonTest : public ::testing::Test {
protected:
    // The expected cells end in "€", so the currency is set before each test instead of being
    // taken from whatever was active.
    void SetUp() override { ZarnFormat::useCurrency(QStringLiteral("EUR")); }
};

} // namespace

TEST_F(AvaPriceComparisonTest, NoOffersGiveNoTable)
{
    const AvaPriceComparison comparison(ZarnRows{});
    EXPECT_TRUE(comparison.isEmpty());
    EXPECT_EQ(comparison.rowCount(), 0);
    // The three fixed columns take 540, and the other tests show 180 more per offer: 720 with one,
    // 900 with two.
    EXPECT_EQ(comparison.width(), 540);
}

TEST_F(AvaPriceComparisonTest, OneOfferIs720WideWithItsRowsAndTheTotalRow)
{
    // The items add up to 1000 while the offer states 900, so the total row reveals which of the
    // two it shows.
    const AvaPriceComparison comparison(
        {offer("o1", "Muster Bau AG", 900, {item("n1", "01.01", 500, 450), item("n2", "01.02", 600, 550)})});
    EXPECT_EQ(comparison.width(), 720);
    EXPECT_EQ(comparison.columnCount(), 4);
    // Two items plus the total row.
    ASSERT_EQ(comparison.rowCount(), 3);
    const QStringList head{comparison.headText(0), comparison.headText(1), comparison.headText(2),
                           comparison.headText(3)};
    EXPECT_EQ(head, QStringList({"OZ", "Position", "Kalk.-GP", "Muster Bau AG"}));
    EXPECT_EQ(comparison.cellText(0, 0), "01.01");
    EXPECT_EQ(comparison.cellText(0, 1), "Text 01.01");
    EXPECT_EQ(comparison.cellText(0, 2), "500,00 €");
    EXPECT_EQ(comparison.cellText(0, 3), "450,00 €");
    // The total row: "Gesamt", an empty position and calculation cell, the net total (not the column's sum).
    EXPECT_TRUE(comparison.isTotalRow(2));
    EXPECT_EQ(comparison.cellText(2, 0), "Gesamt");
    EXPECT_EQ(comparison.cellText(2, 1), "");
    EXPECT_EQ(comparison.cellText(2, 2), "");
    EXPECT_EQ(comparison.cellText(2, 3), "900,00 €");
}

TEST_F(AvaPriceComparisonTest, RowsComeFromTheFirstOfferAndMissingCellsShowADash)
{
    const AvaPriceComparison comparison({
        offer("o1", "A", 100, {item("n1", "01", 10, 40), item("n2", "02", 20, 60)}),
        // Lacks n2, has n3 which the first offer lacks, lists its items in another order.
        offer("o2", "B", 200, {item("n3", "03", 30, 70), item("n1", "01", 10, 130)}),
    });
    ASSERT_EQ(comparison.rows().size(), 2);
    EXPECT_EQ(comparison.rows()[1].positionNo, "02");
    // Items are matched by identity, not by their place in the list: n1 comes second in offer B,
    // yet its 130 lands in row 0.
    EXPECT_EQ(comparison.cellText(0, 4), "130,00 €");
    EXPECT_EQ(comparison.cellText(1, 4), "–");
    EXPECT_TRUE(comparison.isMissing(1, 4));
    EXPECT_FALSE(comparison.isMissing(0, 4));
    // Row 2 is the total row, which does not count as missing although it belongs to no item.
    EXPECT_FALSE(comparison.isMissing(2, 4));
    // Each lacks a position the other has: both incomplete, so the list's order stays.
    EXPECT_TRUE(comparison.offers()[0].incomplete);
    EXPECT_TRUE(comparison.offers()[1].incomplete);
    // The arguments of price are offer index, then row, the reverse of cellText with its row and
    // column. Offer 1 is therefore column 4, and price(1, 1) is the cell shown as a dash above.
    EXPECT_EQ(comparison.price(1, 1), std::nullopt);
    EXPECT_EQ(comparison.price(1, 0), 130.0);
    EXPECT_EQ(comparison.price(0, 1), 60.0);
    // There is no third offer, and an index past the end gives no value.
    EXPECT_EQ(comparison.price(2, 0), std::nullopt);
    EXPECT_EQ(comparison.width(), 900);
    EXPECT_EQ(comparison.cellText(2, 3), "100,00 €");
    EXPECT_EQ(comparison.cellText(2, 4), "200,00 €");
    // Outside the table: nothing.
    EXPECT_EQ(comparison.cellText(3, 0), "");
    EXPECT_EQ(comparison.cellText(0, 5), "");
}

TEST(AvaOfferRules, StatusLabelsAndTheEntryLine)
{
    // An empty status reads as a draft, and an unknown one such as "on_hold" is shown unchanged.
    const QList<std::pair<QString, QString>> cases{
        {"draft", "Entwurf"},    {"", "Entwurf"},           {"submitted", "Eingegangen"},   {"checked", "Geprüft"},
        {"awarded", "Vergeben"}, {"rejected", "Abgelehnt"}, {"withdrawn", "Zurückgezogen"}, {"on_hold", "on_hold"},
    };
    for (const auto& [status, label] : cases)
        EXPECT_EQ(AvaPageRules::offerStatusLabel(status), label) << status.toStdString();
    // Fields absent from the row fall back to a discount of 0 and the draft label.
    EXPECT_EQ(AvaPageRules::offerLine(ZarnRow{{QStringLiteral("status"), QStringLiteral("submitted")}}),
              "Nachlass 0,00 % · Eingegangen");
    EXPECT_EQ(AvaPageRules::offerLine(ZarnRow{{QStringLiteral("discount_pct"), 3.5}}), "Nachlass 3,50 % · Entwurf");
}

TEST(AvaOfferRules, StartTextsAndPlainQuantities)
{
    EXPECT_EQ(AvaPageRules::offerNumberText(1234.5), "1234,50");
    EXPECT_EQ(AvaPageRules::offerNumberText(std::nullopt), "0,00");
    // The double nearest to -2.005 lies slightly closer to zero than that, so two decimals give
    // -2,00 and not -2,01.
    EXPECT_EQ(AvaPageRules::offerNumberText(-2.005), "-2,00");
    // Unlike the offer number, this form uses a decimal point and adds no trailing zeros: 60 stays
    // "60".
    EXPECT_EQ(AvaPageRules::plainQuantity(1234.25), "1234.25");
    EXPECT_EQ(AvaPageRules::plainQuantity(std::nullopt), "0");
    EXPECT_EQ(AvaPageRules::plainQuantity(60), "60");
}

TEST(AvaOfferRules, FocusIsTheSelectedOfferElseTheCheapest)
{
    const ZarnRows offers{ZarnRow{{QStringLiteral("id"), QStringLiteral("a")}},
                          ZarnRow{{QStringLiteral("id"), QStringLiteral("b")}}};
    // No selection, whether null or empty, means the first offer; this is the cheapest one only
    // because the list comes sorted by net total.
    EXPECT_EQ(AvaPageRules::focusedOffer(offers, std::nullopt), 0);
    EXPECT_EQ(AvaPageRules::focusedOffer(offers, QString()), 0);
    EXPECT_EQ(AvaPageRules::focusedOffer(offers, QStringLiteral("b")), 1);
    // A selected id that is not in the list gives -1 and does not fall back to the first offer.
    EXPECT_EQ(AvaPageRules::focusedOffer(offers, QStringLiteral("gone")), -1);
    EXPECT_EQ(AvaPageRules::focusedOffer({}, std::nullopt), -1);
}

TEST_F(AvaPriceComparisonTest, OffersMissingAPriceStandAfterEveryCompleteOffer)
{
    // In the store's order (net total ascending): the two cheapest lack prices.
    const AvaPriceComparison comparison({
        offer("o1", "Lücke", 50, {item("n1", "01", 10, 50), unpriced("n2", "02", 3)}),
        offer("o2", "Kurz", 60, {item("n1", "01", 10, 60)}),
        offer("o3", "Mitte", 150, {item("n1", "01", 10, 90), item("n2", "02", 20, 60)}),
        // No unit price on a position without quantity lacks nothing.
        offer("o4", "Null", 160, {item("n1", "01", 10, 160), unpriced("n2", "02", 0)}),
        offer("o5", "Teuer", 300, {item("n1", "01", 10, 200), item("n2", "02", 20, 100)}),
    });
    QStringList order;
    QList<bool> incomplete;
    for (const AvaPriceComparison::Offer& each : comparison.offers()) {
        order << each.bidder;
        incomplete << each.incomplete;
    }
    // Complete offers move to the front, and within both groups the incoming order stays: Lücke at
    // 50 is still ahead of Kurz at 60, but both stand behind Teuer at 300.
    EXPECT_EQ(order, QStringList({"Mitte", "Null", "Teuer", "Lücke", "Kurz"}));
    EXPECT_EQ(incomplete, QList<bool>({false, false, false, true, true}));
    EXPECT_EQ(comparison.headText(3), "Mitte");
    // The rows come from the first complete offer; a missing price is "–", never money of 0.
    ASSERT_EQ(comparison.rows().size(), 2);
    const QStringList second{comparison.cellText(1, 3), comparison.cellText(1, 4), comparison.cellText(1, 5),
                             comparison.cellText(1, 6), comparison.cellText(1, 7)};
    EXPECT_EQ(second, QStringList({"60,00 €", "0,00 €", "100,00 €", "–", "–"}));
    // Indexes follow the sorted order, so offer 3 is Lücke, which was passed in first.
    EXPECT_EQ(comparison.price(3, 1), std::nullopt);
    EXPECT_TRUE(comparison.isMissing(1, 6));
    // Column 4 is Null, whose unpriced item has quantity 0; it shows 0,00 € and is not missing.
    EXPECT_FALSE(comparison.isMissing(1, 4));
    // The totals stay each offer's own.
    EXPECT_EQ(comparison.cellText(2, 6), "50,00 €");
}
