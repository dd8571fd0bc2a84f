/*
 * Checks the fee arithmetic and the JSON form of phases, parameters and methods without producing
 * a document. The sums run from a list of phases, a progress per phase code and the parameters to
 * one net amount held as a decimal, with halves of a cent going away from zero. The JSON tests fix
 * both directions: what missing, null or wrongly typed values become on reading, and the exact key
 * order and number form on writing. The tests share no state, so their order does not matter.
 */
#include "core/fees/fee_calculator.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

namespace {

// Name, share and hours stay empty or 0, because the sums below are told apart by code, selection
// and amount.
FeePhase phase(const char* code, double amount, bool selected = true)
{
    return {QString::fromLatin1(code), QString(), 0, selected, 0, amount};
}

TEST(FeeCalculatorTest, EarnedSumsSelectedPhasesByProgressThenDiscountAndExpenses)
{
    // Phase 33 is unselected, so a progress given for it must not reach the sum.
    const QList<FeePhase> phases{phase("31", 9000), phase("32", 21000), phase("33", 5000, false)};
    // Second case: 9000 + 10500 = 19500, less 10 % is 17550, plus 5 % is 18427.50. The expenses
    // are taken on the discounted amount; on the full sum the result would be 18525. Last case:
    // 4.50 + 10.50 = 15.00, and 0.01 % on top gives 15.0015, which rounds to 15.00.
    struct Case {
        const char* what;
        FeeProgress progress;
        double discount;
        double expenses;
        double expected;
    } cases[] = {
        {"31 full, 32 half", {{"31", 100}, {"32", 50}}, 0, 0, 19500.00},
        {"with discount and expenses", {{"31", 100}, {"32", 50}}, 10, 5, 18427.50},
        {"above 100 counts 100, below 0 counts 0", {{"31", 120}, {"32", -5}}, 0, 0, 9000.00},
        {"a missing phase is 0, an unselected one and unknown codes add nothing",
         {{"32", 10}, {"33", 100}, {"99", 100}},
         0,
         0,
         2100.00},
        {"rounded once at the end, halves away from zero", {{"31", 0.05}, {"32", 0.05}}, 0, 0.01, 15.00},
    };
    for (const Case& c : cases) {
        FeeParameters parameters;
        parameters.discountPercent = c.discount;
        parameters.expensesPercent = c.expenses;
        EXPECT_EQ(FeeCalculator::earned(phases, c.progress, parameters), ZarnDecimal(c.expected)) << c.what;
    }
    // Without a selected phase the result is zero even at 100 % progress. The empty last argument
    // means default parameters, so no discount and no expenses.
    EXPECT_TRUE(FeeCalculator::earned({phase("31", 9000, false)}, {{"31", 100}}, {}).isZero());
    EXPECT_TRUE(FeeCalculator::earned({}, {}, {}).isZero());
}

TEST(FeeCentsTest, HalvesGoAwayFromZeroOnTheDecimalValue)
{
    EXPECT_EQ(feeCents(81.004), 81.00);
    // Multiplied as decimals this is 1.005, a true half, so it goes up to 1.01.
    EXPECT_EQ(feeCents(ZarnDecimal(0.5) * ZarnDecimal(2.01)), ZarnDecimal(1.01));
    EXPECT_EQ(feeCents(-1.005), -1.01);
    EXPECT_EQ(feeCents(1.005), 1.01); // 1.005 as a double lies below; its shortest digits do not
    // Hours to tenths the same way.
    EXPECT_EQ(feeTenths(562.13), 562.1);
    EXPECT_EQ(feeTenths(0.25), 0.3);
    EXPECT_EQ(feeTenths(-0.25), -0.3);
    EXPECT_EQ(feeTenths(486.62), 486.6);
}

TEST(FeePhaseTest, ReadsCodesAsTextAndSelectedUnlessFalse)
{
    // A numeric code becomes text and a null selection counts as selected; absent fields fall back
    // to empty text and 0.
    const FeePhase read = FeePhase::fromJson(ZarnJson::parse(QStringLiteral(R"({"code":52,"selected":null})")));
    EXPECT_EQ(read.code, "52");
    EXPECT_EQ(read.name, "");
    EXPECT_TRUE(read.selected);
    EXPECT_EQ(read.share, 0);
    EXPECT_EQ(read.hours, 0);
    EXPECT_EQ(read.amount, 0);
    EXPECT_FALSE(FeePhase::fromJson(ZarnJson::parse(QStringLiteral(R"({"selected":false})"))).selected);
    // A 0 is not a JSON false, so the phase stays selected.
    EXPECT_TRUE(FeePhase::fromJson(ZarnJson::parse(QStringLiteral(R"({"selected":0})"))).selected);
    // Comparing the written text pins the key order and the form of whole numbers: 9 becomes 9.0.
    EXPECT_EQ(ZarnJson::write(FeePhase{QStringLiteral("31"), QStringLiteral("Vorprojekt"), 9, true, 0, 100}.toJson()),
              R"({"code":"31","name":"Vorprojekt","share":9.0,"selected":true,"hours":0.0,"amount":100.0})");
    // Text where a number belongs is an error and is not converted to 9; the wording of the
    // message is left open.
    EXPECT_NE(errorOf([] { FeePhase::fromJson(ZarnJson::parse(QStringLiteral(R"({"share":"9"})"))); }), "<no error>");
    EXPECT_NE(errorOf([] { FeePhase::listFromJson(ZarnJson::parse(QStringLiteral(R"({})"))); }), "<no error>");
}

TEST(FeeParametersTest, DefaultsFifteenKeysInOrderAndWrongKindsFail)
{
    const FeeParameters read = FeeParameters::fromJson(ordered_json::object());
    EXPECT_EQ(read.z1, 0.062);
    EXPECT_EQ(read.z2, 10.58);
    EXPECT_FALSE(read.p);
    for (const double factor : {read.n, read.r, read.i, read.s, read.u})
        EXPECT_EQ(factor, 1);
    for (const double zero : {read.costBase, read.hourlyRate, read.percent, read.lumpSum, read.expensesPercent,
                              read.kmRate, read.discountPercent})
        EXPECT_EQ(zero, 0);
    // An unset p is written as null and so stays distinct from a given zero.
    EXPECT_EQ(ZarnJson::write(read.toJson()),
              R"({"costBase":0.0,"z1":0.062,"z2":10.58,"p":null,"n":1.0,"r":1.0,"i":1.0,"s":1.0,"u":1.0,)"
              R"("hourlyRate":0.0,"percent":0.0,"lumpSum":0.0,"expensesPercent":0.0,"kmRate":0.0,)"
              R"("discountPercent":0.0})");
    // An unknown key is passed over, even with a text value.
    EXPECT_EQ(FeeParameters::fromJson(ZarnJson::parse(QStringLiteral(R"({"p":2.5,"other":"x"})"))).p, 2.5);
    EXPECT_NE(errorOf([] { FeeParameters::fromJson(ZarnJson::parse(QStringLiteral(R"({"hourlyRate":"120"})"))); }),
              "<no error>");
    EXPECT_NE(errorOf([] { FeeParameters::fromJson(ordered_json::array()); }), "<no error>");
}

TEST(FeeMethodTest, ParsesExactNamesOnly)
{
    EXPECT_EQ(FeeMethodLabel::parse(QStringLiteral("lump")), FeeMethod::lump);
    EXPECT_EQ(FeeMethodLabel::parse(QStringLiteral("costSia")), FeeMethod::costSia);
    // Case matters, and an unmatched text falls back to time. "Time" gets there by that fallback;
    // "LUMP" proves it, as a loose match would give lump.
    EXPECT_EQ(FeeMethodLabel::parse(QStringLiteral("Time")), FeeMethod::time);
    EXPECT_EQ(FeeMethodLabel::parse(QStringLiteral("LUMP")), FeeMethod::time);
    EXPECT_EQ(FeeMethodLabel::label(FeeMethod::costPercent), "Nach Baukosten (% der Baukosten)");
}

} // namespace
