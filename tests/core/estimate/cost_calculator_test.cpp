/*
 * Checks the cost calculation and the row mapping of its records. calculate multiplies quantity,
 * price and factors per line, sums the lines into groups by top code and derives net, risk, VAT,
 * gross and building costs from them. Results are compared with EXPECT_EQ, without tolerance, so
 * the arithmetic has to give the exact decimal value. fromRow and toRow are checked for defaults
 * and for keeping missing values apart from 0.
 */
#include "core/estimate/cost_calculator.h"

#include <gtest/gtest.h>

namespace {

// Takes quantity and price as optionals, so a test can pass {} for a line that is not filled in
// yet.
CostLine line(const QString& id, const QString& code, std::optional<double> quantity, std::optional<double> price)
{
    return {id, code, {}, quantity, QStringLiteral("m²"), price, {}};
}

TEST(CostCalculatorTest, GroupsByTopCodeSortedByText)
{
    CostEstimate estimate;
    const CostResult result =
        CostCalculator::calculate(estimate, {line("a", "352", 10, 100), line("b", "12", 1, 5), line("c", "331", 2, 50),
                                             line("d", "", 1, 1), line("e", "331.1", {}, 80), line("f", "1A5", 1, 7)});
    // "1A5" falls under 100 despite its letter, while "12" is too short and forms its own group
    // with its code as title. Text order puts "100" before "12"; numeric order would reverse them.
    ASSERT_EQ(result.groups.size(), 4);
    EXPECT_EQ(result.groups[0].code, "");
    EXPECT_EQ(result.groups[0].title, "");
    EXPECT_EQ(result.groups[1].code, "100");
    EXPECT_EQ(result.groups[1].title, QString::fromUtf8("Grundstück"));
    EXPECT_EQ(result.groups[2].code, "12");
    EXPECT_EQ(result.groups[2].title, "12");
    const CostGroupTotal& building = result.groups[3];
    EXPECT_EQ(building.code, "300");
    EXPECT_EQ(building.title, QString::fromUtf8("Bauwerk \u2013 Baukonstruktionen"));
    // 10 * 100 + 2 * 50 + 0 = 1100. The other groups add 1 + 7 + 5, which gives the net of 1113.
    EXPECT_EQ(building.total, 1100);
    ASSERT_EQ(building.lines.size(), 3);
    EXPECT_EQ(building.lines[0].code, "331");
    EXPECT_EQ(building.lines[1].code, "331.1");
    EXPECT_EQ(building.lines[2].code, "352");
    // The fallback -1 tells a line without an entry apart from one whose total is 0.
    EXPECT_EQ(result.lineTotals.value("e", -1), 0); // no quantity: 0, still in its group
    EXPECT_EQ(result.net(), 1113);
    EXPECT_EQ(result.building(), 1100);
}

TEST(CostCalculatorTest, FactorsAndPercentagesStayExact)
{
    CostEstimate estimate;
    estimate.regionFactor = 1.1;
    estimate.indexFactor = 1.05;
    // 100 * 2000 * 1.1 * 1.05 = 231000.
    const CostResult factored = CostCalculator::calculate(estimate, {line("a", "331", 100, 2000)});
    EXPECT_EQ(factored.lineTotals.value("a"), 231000.0); // binary doubles would give 231000.00000000003
    EXPECT_EQ(factored.net(), 231000.0);

    CostEstimate reserved;
    reserved.riskPct = 10;
    reserved.vatPct = 19;
    reserved.basis.bgf = 10;
    // The risk of 10 % is added before VAT: 1000 + 100 = 1100, 19 % of that is 209, and the gross
    // is 1309.
    const CostResult result = CostCalculator::calculate(reserved, {line("a", "331", 1, 1000)});
    EXPECT_EQ(result.net(), 1000);
    EXPECT_EQ(result.risk(), 100);
    EXPECT_EQ(result.netWithRisk(), 1100);
    EXPECT_EQ(result.vat(), 209);
    EXPECT_EQ(result.gross(), 1309);
    EXPECT_EQ(result.buildingPerBgf(), 100); // the reserve is not in the building costs

    CostEstimate cents;
    cents.vatPct = 19;
    // 3 * 0.1 + 0.2 must be exactly 0.5, although 3 * 0.1 in doubles is slightly above 0.3. With
    // 19 % VAT this makes 0.595.
    const CostResult small = CostCalculator::calculate(cents, {line("a", "331", 3, 0.1), line("b", "410", 1, 0.2)});
    EXPECT_EQ(small.net(), 0.5);
    EXPECT_EQ(small.gross(), 0.595);
}

TEST(CostCalculatorTest, EmptyEstimateAndBuildingGroupsPerSystem)
{
    CostEstimate estimate;
    estimate.basis.bgf = 500;
    const CostResult empty = CostCalculator::calculate(estimate, {});
    EXPECT_TRUE(empty.groups.isEmpty());
    EXPECT_EQ(empty.net(), 0);
    EXPECT_EQ(empty.gross(), 0);
    // No costs over a known area give 0, but a missing area or an area of 0 gives no value, so
    // there is no division by 0.
    EXPECT_EQ(empty.buildingPerBgf(), 0.0);
    estimate.basis.bgf.reset();
    EXPECT_EQ(CostCalculator::calculate(estimate, {}).buildingPerBgf(), std::nullopt);
    estimate.basis.bgf = 0;
    EXPECT_EQ(CostCalculator::calculate(estimate, {}).buildingPerBgf(), std::nullopt);

    CostEstimate ebkp;
    ebkp.system = CostSystem::ebkpH;
    const CostResult swiss = CostCalculator::calculate(
        ebkp, {line("a", "C2.1", 1, 100), line("b", "G1", 1, 50), line("c", "V", 1, 30), line("d", "A", 1, 5)});
    // In this system the C and G lines count as building costs, 100 + 50, while V and A only enter
    // the net of 185.
    EXPECT_EQ(swiss.building(), 150);
    EXPECT_EQ(swiss.net(), 185);
    EXPECT_EQ(swiss.groups.first().code, "A");

    // Text order is UTF-16 code-unit order: a surrogate pair sorts before U+FFFF.
    const CostResult units = CostCalculator::calculate(
        ebkp, {line("a", QString::fromUtf16(u"\uFFFF"), 1, 1), line("b", QString::fromUtf16(u"\U00010000"), 1, 1)});
    ASSERT_EQ(units.groups.size(), 2);
    // U+10000 begins with the unit 0xD800, which is below 0xFFFF, although its code point is
    // higher.
    EXPECT_EQ(units.groups[0].lines.first().id, "b");
}

TEST(CostCalculatorTest, RowsReadWithDefaults)
{
    const CostEstimate empty = CostEstimate::fromRow({{"id", 7}, {"bgf", QVariant()}, {"system", "EBKP_H"}});
    // A numeric id from the database is read as text.
    EXPECT_EQ(empty.id, "7");
    EXPECT_EQ(empty.system, CostSystem::ebkpH);
    EXPECT_EQ(empty.stage, QString::fromUtf8("Kostenschätzung"));
    EXPECT_EQ(empty.currency, "EUR");
    EXPECT_EQ(empty.vatPct, 19);
    EXPECT_EQ(empty.regionFactor, 1);
    EXPECT_TRUE(empty.basis.isEmpty());

    CostEstimate estimate;
    estimate.id = "ke_1";
    estimate.basis.bri = 3000;
    estimate.riskPct = 5;
    const QVariantMap row = estimate.toRow();
    // value() also returns a null for an absent key, so the count of 15 is what shows that unset
    // columns are still written.
    EXPECT_EQ(row.size(), 15);
    EXPECT_TRUE(row.value("bgf").isNull());
    EXPECT_EQ(row.value("system"), "DIN276");
    const CostEstimate back = CostEstimate::fromRow(row);
    EXPECT_EQ(back.basis.bri, 3000);
    EXPECT_EQ(back.basis.bgf, std::nullopt);
    EXPECT_EQ(back.riskPct, 5);

    const CostLine read = CostLine::fromRow({{"id", "kz_1"}, {"quantity", 2}, {"unit_price", QVariant()}});
    EXPECT_EQ(read.quantity, 2);
    EXPECT_EQ(read.unitPrice, std::nullopt);
    EXPECT_EQ(read.code, "");

    const CostBenchmark benchmark = CostBenchmark::fromRow({{"id", "bk_1"}, {"mid", 10}, {"currency", QVariant()}});
    // A null currency gets the same default as a missing one.
    EXPECT_EQ(benchmark.currency, "EUR");
    EXPECT_EQ(benchmark.low, std::nullopt);
    EXPECT_EQ(benchmark.mid, 10);
    // A missing VAT rate means 0 for a benchmark, but 19 for an estimate.
    EXPECT_EQ(benchmark.vatIncludedPct, 0);
}

} // namespace
