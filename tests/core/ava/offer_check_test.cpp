/*
 * Runs OfferCheck::run on small hand-made offers and compares its findings and totals with fixed
 * values. Each OfferItem literal becomes a ZarnRow through offerRow, the rows form one offer, and
 * run returns a list pairing each offer name with its OfferCheckResult. Unit prices are judged
 * against the median of the other offers, or against the calculation when a single offer is
 * passed, so the number of offers decides which path a test reaches.
 */
#include "core/ava/offer_check.h"

#include <gtest/gtest.h>

namespace {

// Filled by position, so the member order is part of the literals below: {"n1", 3} sets node and
// quantity and leaves the prices absent.
struct OfferItem {
    const char* node = "n1";
    double quantity = 10;
    std::optional<double> unitPrice = std::nullopt;
    std::optional<double> totalPrice = std::nullopt;
    std::optional<double> calculation = std::nullopt;
    const char* kind = nullptr;
};

// An absent price becomes an invalid QVariant, which keeps it distinct from a quoted price of 0.
QVariant offerValue(std::optional<double> value)
{
    return value ? QVariant(*value) : QVariant();
}

ZarnRow offerRow(const OfferItem& item)
{
    ZarnRow row;
    row.insert(QStringLiteral("lv_node_id"), QString::fromUtf8(item.node));
    // All rows share this number, so tests with several items tell their findings apart by kind.
    row.insert(QStringLiteral("position_no"), QStringLiteral("01.01.0010"));
    row.insert(QStringLiteral("short_text"), QVariant());
    row.insert(QStringLiteral("quantity"), item.quantity);
    row.insert(QStringLiteral("unit_price"), offerValue(item.unitPrice));
    row.insert(QStringLiteral("total_price"), offerValue(item.totalPrice));
    row.insert(QStringLiteral("calculation_unit_price"), offerValue(item.calculation));
    row.insert(QStringLiteral("position_kind"), item.kind ? QVariant(QString::fromUtf8(item.kind)) : QVariant());
    return row;
}

// With one offer there is nothing to pool, so a unit price is compared with the calculation, if
// one is set. value(0) yields a default result instead of asserting when run returns no entry.
OfferCheckResult checkOne(std::initializer_list<OfferItem> items)
{
    ZarnRows rows;
    for (const OfferItem& item : items)
        rows.append(offerRow(item));
    return OfferCheck::run({{QStringLiteral("o1"), rows}}).value(0).second;
}

QStringList offerMessages(const OfferCheckResult& result)
{
    QStringList messages;
    for (const OfferFinding& finding : result.findings)
        messages.append(finding.message);
    return messages;
}

} // namespace

TEST(OfferCheckTest, ArithmeticComparesWholeCents)
{
    // 10 × 12.50 is 125.00, so the quoted 125.05 is five cents off. offeredTotal keeps the quoted
    // sum, recomputedTotal the product.
    const OfferCheckResult wrong = checkOne({{"n1", 10, 12.5, 125.05}});
    ASSERT_EQ(wrong.findings.size(), 1);
    EXPECT_EQ(wrong.findings[0],
              (OfferFinding{"01.01.0010", "", OfferFindingKind::arithmetic, "GP 125,05 statt 125,00 (Menge × EP)."}));
    EXPECT_EQ(wrong.count(OfferFindingKind::arithmetic), 1);
    EXPECT_EQ(wrong.offeredTotal, 125.05);
    EXPECT_EQ(wrong.recomputedTotal, 125.0);

    // One cent either way is tolerated whatever its binary difference; two cents are not.
    struct Case {
        double quantity, price, total;
        bool finding;
    };
    // A unit price of 0 still takes part: 3 × 0 against a quoted 1.00 is an arithmetic finding.
    const Case cases[] = {{10, 12.5, 125.0, false},  {10, 12.5, 125.01, false}, {1, 2.0, 2.01, false},
                          {10, 12.5, 124.99, false}, {10, 12.5, 125.02, true},  {1, 2.0, 2.02, true},
                          {3, 0.0, 0.0, false},      {3, 0.0, 1.0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(checkOne({{"n1", c.quantity, c.price, c.total}}).count(OfferFindingKind::arithmetic), int(c.finding))
            << c.quantity << " × " << c.price << " vs " << c.total;
    // Negative quantities keep their sign: -2 × 1.50 is -3.00, fifty cents from the quoted -2.50.
    EXPECT_EQ(offerMessages(checkOne({{"n1", -2, 1.5, -2.5}})), QStringList{"GP -2,50 statt -3,00 (Menge × EP)."});
}

TEST(OfferCheckTest, MissingUnitPrices)
{
    EXPECT_EQ(offerMessages(checkOne({{"n1", 3}})), QStringList{"Kein Einheitspreis angeboten."});
    EXPECT_EQ(checkOne({{"n1", 3}}).count(OfferFindingKind::missing), 1);
    // With quantity 0 a missing price changes no amount and raises no finding.
    EXPECT_TRUE(checkOne({{"n1", 0}}).findings.isEmpty());
}

TEST(OfferCheckTest, UnitPricesAreComparedWithTheOtherOffers)
{
    // Quantity 1 with the total equal to the price keeps the arithmetic check quiet, so the
    // messages expected below come from the price comparison.
    const auto offer = [](std::optional<double> price) { return ZarnRows{offerRow({"n1", 1, price, price})}; };
    const QList<std::pair<QString, OfferCheckResult>> results =
        OfferCheck::run({{QStringLiteral("c"), offer(10)},
                         {QStringLiteral("a"), offer(10)},
                         {QStringLiteral("b"), offer(20)},
                         {QStringLiteral("d"), offer(0.0)},
                         {QStringLiteral("e"), offer(std::nullopt)}});
    ASSERT_EQ(results.size(), 5);
    EXPECT_EQ(results[0].first, "c");
    EXPECT_EQ(results[2].first, "b");
    // An offer is left out of its own reference: b sees 10 and 10, median 10, and 20 lies 100 %
    // above.
    EXPECT_EQ(offerMessages(results[2].second),
              QStringList{"EP 20,00 liegt 100 % neben dem Mittel der anderen Angebote (10,00)."});
    EXPECT_EQ(results[2].second.count(OfferFindingKind::high), 1);
    // c and a each see 10 and 20, median 15, and (10 - 15) / 15 is -33 %. Pooling the 0 from d
    // would give a median of 10 and no finding.
    for (const int i : {0, 1}) {
        EXPECT_EQ(offerMessages(results[i].second),
                  QStringList{"EP 10,00 liegt -33 % neben dem Mittel der anderen Angebote (15,00)."});
        EXPECT_EQ(results[i].second.count(OfferFindingKind::low), 1);
    }
    // A price of 0 is neither pooled nor judged; it does not shift the others' median.
    EXPECT_TRUE(results[3].second.findings.isEmpty());

    struct Case {
        double price;
        double reference;
        int findings;
    };
    // The limit is 30 % and inclusive: 13 and 7 are flagged against 10, while 12.9 and 7.1 are 29
    // % off and pass.
    for (const Case c : {Case{13, 10, 1}, Case{7, 10, 1}, Case{12.9, 10, 0}, Case{7.1, 10, 0}})
        EXPECT_EQ(OfferCheck::run({{QStringLiteral("x"), offer(c.price)}, {QStringLiteral("y"), offer(c.reference)}})
                      .value(0)
                      .second.findings.size(),
                  c.findings)
            << c.price;
}

TEST(OfferCheckTest, ASingleOfferIsComparedWithTheCalculation)
{
    EXPECT_EQ(offerMessages(checkOne({{"n1", 1, 14, 14, 10}})),
              QStringList{"EP 14,00 liegt 40 % neben der Kalkulation (10,00)."});
    EXPECT_TRUE(checkOne({{"n1", 1, 14, 14}}).findings.isEmpty());
    // A calculation of 0 counts as no reference, since a percentage of it would divide by zero.
    EXPECT_TRUE(checkOne({{"n1", 1, 14, 14, 0.0}}).findings.isEmpty());
}

TEST(OfferCheckTest, EventualAndAlternativePositionsStayOutOfTheTotals)
{
    // The totals hold n1 and the lump position n4, 20 + 3 = 23. The positions left out are still
    // checked: n2 gives the arithmetic finding (7 against 5) and n3 the high one (100 against 10).
    // n5 gives the missing one.
    const OfferCheckResult result = checkOne({{"n1", 2, 10, 20},
                                              {"n2", 1, 5, 7, 5, "eventual"},
                                              {"n3", 1, 100, 100, 10, "alternative"},
                                              {"n4", 1, 3, 3, 3, "lump"},
                                              {"n5", 4}});
    EXPECT_EQ(result.offeredTotal, 23.0);
    EXPECT_EQ(result.recomputedTotal, 23.0);
    EXPECT_EQ(result.count(OfferFindingKind::arithmetic), 1);
    EXPECT_EQ(result.count(OfferFindingKind::high), 1);
    EXPECT_EQ(result.count(OfferFindingKind::missing), 1);
}

TEST(OfferCheckTest, Median)
{
    EXPECT_EQ(OfferCheck::_median({3}), 3.0);
    // An even count averages the two middle values, (10 + 20) / 2 = 15; the input need not be
    // sorted.
    EXPECT_EQ(OfferCheck::_median({20, 10}), 15.0);
    EXPECT_EQ(OfferCheck::_median({5, 1, 3}), 3.0);
}
