/*
 * Checks how FeeCalculator turns a method, parameters and a list of phases into a FeeResult with
 * amounts and hours per phase, fee, discount, expenses and net. The expected figures are worked by
 * hand, so they also fix where rounding happens: amounts to two decimals, total hours to one.
 * Other tests cover the VAT rate by country, the independence of the preset phase lists and the
 * text forms of the enumerations. Nothing is stored; each test passes its input directly and looks
 * at the returned value.
 */
#include "core/fees/fee_calculator.h"
#include "core/fees/fee_repository.h"

#include <gtest/gtest.h>

namespace {

// Builds a phase with an amount of 0, since amounts are an output of the calculation. Hours matter
// only to the time method, so they default to 0.
FeePhase phase(const char* code, double share, bool selected = true, double hours = 0)
{
    return {QString::fromLatin1(code), QStringLiteral("Phase ") + QString::fromLatin1(code), share, selected, hours, 0};
}

// Both phases are selected and their shares add up to 33.5, not 100. The lump and percent cases
// below depend on that difference.
const QList<FeePhase> siteManagement{phase("52", 29), phase("53", 4.5)};

TEST(FeeCalculatorTest, WorkedSiaExampleGivesPhaseHoursFeeDiscountExpensesAndNet)
{
    const FeeParameters parameters = FeeParameters().copyWith(
        {.costBase = 1'000'000, .hourlyRate = 140, .expensesPercent = 3, .discountPercent = 5});
    const QList<FeePhase> input = FeeCalculator::siaSiteManagement();
    const FeeResult result = FeeCalculator::calculate(FeeMethod::costSia, parameters, input);

    // p = 0.062 + 10.58 / ∛1,000,000 = 0.062 + 0.1058. The tolerance absorbs the floating point
    // error of the cube root.
    EXPECT_NEAR(result.p, 0.1678, 1e-12);
    ASSERT_EQ(result.phases.size(), 7);
    for (qsizetype k = 0; k < input.size(); ++k) {
        EXPECT_EQ(result.phases[k].code, input[k].code);
        EXPECT_EQ(result.phases[k].selected, input[k].selected);
    }
    // Phases that are not selected stay in the result at their position, with zero hours and
    // amount, so the indexes still match the input.
    EXPECT_EQ(result.phases[0].hours, 0);
    EXPECT_EQ(result.phases[0].amount, 0);
    EXPECT_EQ(result.phases[5].hours, 486.6);
    // The amount comes from the unrounded hours: 1,000,000 × 0.1678 / 100 × 0.29 = 486.62 h, times
    // 140 = 68,126.80. The displayed 486.6 h would give 68,124.00.
    EXPECT_EQ(result.phases[5].amount, 68'126.80);
    EXPECT_EQ(result.phases[6].hours, 75.5);
    EXPECT_EQ(result.phases[6].amount, 10'571.40);
    EXPECT_EQ(result.fee, 78'698.20);
    // From the unrounded phase hours: 486.62 + 75.51.
    EXPECT_EQ(result.hours, 562.1);
    // The discount is taken first, 5 % of 78,698.20. The 3 % expenses then apply to the remaining
    // 74,763.29, which gives 2,242.90, and net is the sum of the two.
    EXPECT_EQ(result.discount, 3'934.91);
    EXPECT_EQ(result.expenses, 2'242.90);
    EXPECT_EQ(result.net(), 77'006.19);
    // The input is left as it was.
    EXPECT_EQ(input[5].amount, 0);
}

TEST(FeeCalculatorTest, SpreadsLumpAndPercentOverTheSelectedShares)
{
    struct Case {
        const char* what;
        FeeMethod method;
        FeeParameters parameters;
        QList<FeePhase> phases;
        QList<double> amounts;
        double fee;
    };
    const FeeParameters lump = FeeParameters().copyWith({.lumpSum = 10'000});
    const FeeParameters percent = FeeParameters().copyWith({.costBase = 1'000'000, .percent = 12});
    // A lump sum is divided in proportion to the selected shares: 10,000 × 29 / 33.5 = 8,656.72.
    // The percent method does not scale to the selection: 12 % of 1,000,000 is 120,000, and 29 %
    // of that is 34,800. With nothing selected the lump sum stays as the fee without being spread,
    // but selected phases whose shares are all 0 bring the fee down to 0.
    const QList<Case> cases{
        {"lump over 52 and 53", FeeMethod::lump, lump, siteManagement, {8'656.72, 1'343.28}, 10'000.00},
        {"lump without a selected phase",
         FeeMethod::lump,
         lump,
         {phase("52", 29, false), phase("53", 4.5, false)},
         {0, 0},
         10'000},
        {"lump without phases", FeeMethod::lump, lump, {}, {}, 10'000},
        {"lump over shares of 0", FeeMethod::lump, lump, {phase("52", 0), phase("53", 0)}, {0, 0}, 0},
        {"lump beside an unselected phase",
         FeeMethod::lump,
         lump,
         {phase("51", 16, false), phase("52", 29)},
         {0, 10'000},
         10'000},
        {"percent over 52 and 53", FeeMethod::costPercent, percent, siteManagement, {34'800.00, 5'400.00}, 40'200.00},
        {"percent over shares of 0", FeeMethod::costPercent, percent, {phase("52", 0)}, {0}, 0},
    };
    for (const Case& c : cases) {
        // Hours entered for the time method do not survive a switch to these methods.
        QList<FeePhase> withHours;
        for (const FeePhase& p : c.phases)
            withHours.append(p.copyWith({.hours = 12}));
        const FeeResult result = FeeCalculator::calculate(c.method, c.parameters, withHours);
        // Stops before the loop below could index past a shorter phase list.
        ASSERT_EQ(result.phases.size(), c.amounts.size()) << c.what;
        for (qsizetype k = 0; k < c.amounts.size(); ++k) {
            EXPECT_EQ(result.phases[k].amount, c.amounts[k]) << c.what;
            EXPECT_EQ(result.phases[k].hours, 0) << c.what;
        }
        EXPECT_EQ(result.fee, c.fee) << c.what;
        EXPECT_EQ(result.hours, 0) << c.what;
        EXPECT_EQ(result.p, 0) << c.what;
    }
}

TEST(FeeCalculatorTest, SiaBasicFactorByFormulaOrGiven)
{
    const FeeParameters base = FeeParameters().copyWith({.hourlyRate = 140});
    // Without a positive cost base the formula has no usable cube root, so p and everything
    // derived from it is 0 instead of infinite or negative.
    for (const double cost : {0.0, -5'000.0}) {
        const FeeResult result =
            FeeCalculator::calculate(FeeMethod::costSia, base.copyWith({.costBase = cost}), siteManagement);
        EXPECT_EQ(result.p, 0) << cost;
        EXPECT_EQ(result.fee, 0) << cost;
        EXPECT_EQ(result.hours, 0) << cost;
        EXPECT_EQ(result.phases[0].amount, 0) << cost;
        EXPECT_EQ(result.phases[0].hours, 0) << cost;
    }
    // With a cost base of 1 the cube root is 1, so p is simply the sum of the two default
    // coefficients.
    EXPECT_EQ(FeeCalculator::calculate(FeeMethod::costSia, base.copyWith({.costBase = 1}), siteManagement).p,
              0.062 + 10.58);

    // A given p wins over the formula and survives every copy.
    FeeParameters given = base.copyWith({.costBase = 1'000'000});
    given.p = 0.2;
    // Setting the cost base to 0 would make the formula return 0, so the 0.2 found below can only
    // be the given p.
    const FeeParameters copied = given.copyWith({.costBase = 0, .z1 = 5});
    EXPECT_EQ(copied.p, 0.2);
    EXPECT_EQ(copied.z1, 5);
    EXPECT_EQ(copied.hourlyRate, 140);
    EXPECT_EQ(FeeCalculator::calculate(FeeMethod::costSia, copied, siteManagement).p, 0.2);
    const FeeResult result =
        FeeCalculator::calculate(FeeMethod::costSia, given.copyWith({.n = 2, .r = 0.5}), siteManagement);
    EXPECT_EQ(result.p, 0.2);
    // 0.29 × 1,000,000 × 0.2 / 100 × 2 × 0.5 = 580 h.
    EXPECT_EQ(result.phases[0].hours, 580);
    // 580 h × 140.
    EXPECT_EQ(result.phases[0].amount, 81'200);
    // Every other method reports p 0.
    EXPECT_EQ(FeeCalculator::calculate(FeeMethod::time, given, siteManagement).p, 0);
}

TEST(FeeCalculatorTest, TimeMethodBillsTheSelectedHoursAndKeepsTheOthers)
{
    const FeeParameters parameters = FeeParameters().copyWith({.hourlyRate = 120.5});
    // The unselected phase 52 has hours of its own, to show that they are kept but not billed.
    const FeeResult result = FeeCalculator::calculate(
        FeeMethod::time, parameters,
        {phase("51", 16, true, 10.25), phase("52", 29, false, 40), phase("53", 4.5, true, 2.26)});
    EXPECT_EQ(result.phases[0].hours, 10.25);
    // 10.25 × 120.5 = 1,235.125, which rounds up to 1,235.13.
    EXPECT_EQ(result.phases[0].amount, 1'235.13);
    EXPECT_EQ(result.phases[1].hours, 40);
    EXPECT_EQ(result.phases[1].amount, 0);
    EXPECT_EQ(result.phases[2].amount, 272.33);
    EXPECT_EQ(result.fee, 1'507.46);
    // 10.25 + 2.26 = 12.51, rounded to one decimal. The 40 hours of the unselected phase are left
    // out.
    EXPECT_EQ(result.hours, 12.5);
}

TEST(FeeCalculatorTest, VatByTheClientsCountry)
{
    // Surrounding spaces and letter case are ignored, and both codes and German names are known.
    // The whole text must match, so "Deutschland AG" is not taken for Germany. Unknown or empty
    // countries get 8.1.
    const QList<std::pair<const char*, double>> cases{
        {" ch ", 8.1},       {"LI", 8.1}, {"Liechtenstein", 8.1}, {"Schweiz", 8.1}, {"AT", 20}, {"Österreich", 20},
        {"OESTERREICH", 20}, {"de", 19},  {"DEUTSCHLAND", 19},    {"FR", 8.1},      {"", 8.1},  {"Deutschland AG", 8.1},
    };
    // The umlaut in "Österreich" is outside ASCII, so the text is decoded as UTF-8.
    for (const auto& [country, rate] : cases)
        EXPECT_EQ(FeeCalculator::vatFor(QString::fromUtf8(country)), rate) << country;
}

TEST(FeeCalculatorTest, SiaPresetsAreListsOfTheirOwn)
{
    const QList<FeePhase>& table = FeeCalculator::siaPhases();
    ASSERT_EQ(table.size(), 7);
    double shares = 0;
    for (const FeePhase& p : table) {
        EXPECT_TRUE(p.selected) << p.code.toStdString();
        shares += p.share;
    }
    // Exact comparison works because halves such as 2.5 and 4.5 have exact binary forms.
    EXPECT_EQ(shares, 100);
    EXPECT_EQ(table[3].name, "Ausschreibung, Offertvergleich, Vergabeantrag");

    QList<FeePhase> first = FeeCalculator::siaSiteManagement();
    const QList<FeePhase> second = FeeCalculator::siaSiteManagement();
    QStringList selected;
    for (const FeePhase& p : first)
        if (p.selected)
            selected << p.code;
    EXPECT_EQ(selected, QStringList({"52", "53"}));
    // Changes one list only; the second list and the shared table must keep share 9 for the same
    // phase.
    first[0] = first[0].copyWith({.share = 50, .selected = true});
    EXPECT_EQ(second[0].share, 9);
    EXPECT_FALSE(second[0].selected);
    EXPECT_EQ(table[0].share, 9);
    EXPECT_EQ(first[0].code, "31");
    EXPECT_EQ(first[0].name, "Vorprojekt");
}

TEST(FeeCalculatorTest, EnumerationsTextForms)
{
    // These forms join type and enumerator with a dot, so renaming either one breaks the
    // expectation.
    EXPECT_EQ(FeeMethodLabel::text(FeeMethod::costSia), "FeeMethod.costSia");
    EXPECT_EQ(FeeAgreementStatusLabel::text(FeeAgreementStatus::offered), "FeeAgreementStatus.offered");
    EXPECT_EQ(FeeInvoiceKindLabel::text(FeeInvoiceKind::finalInvoice), "FeeInvoiceKind.finalInvoice");
}

} // namespace
