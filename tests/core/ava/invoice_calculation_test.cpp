/*
 * Pins the invoice arithmetic, the recorded VAT and the reading of stored texts to fixed figures.
 * Small builders make adjustments and deduction lines, the calculator turns a filled input into a
 * result, and the doubles are compared exactly, with no tolerance. The amounts form a chain from
 * discount through deductions, approved cumulative, current net, VAT and gross to skonto and
 * payable, so a change to an early step shows up in the later figures too.
 */
#include "core/ava/invoice_calculation.h"

#include <gtest/gtest.h>

namespace {

InvoiceAdjustment percent(double value)
{
    return {InvoiceValueType::percent, value};
}

InvoiceAdjustment fixed(double value)
{
    return {InvoiceValueType::fixed, value};
}

// Key and label are the same for every line built here, so the tests tell deductions apart by
// position and amount. customBase has an effect only together with the custom basis.
InvoiceDeductionInput deduction(InvoiceAdjustment rate,
                                InvoiceDeductionBasis basis = InvoiceDeductionBasis::afterDiscount,
                                double customBase = 0)
{
    return {QStringLiteral("sonstige_umlage"), QStringLiteral("Abzug"), rate, basis, customBase};
}

TEST(InvoiceCalculationTest, WorkedFigures)
{
    InvoiceCalculationInput input;
    // 2 % of 100000 leaves 98000. The 5 % deduction uses that discounted base and gives 4900; with
    // the fixed 300 the total is 5200, so 98000 - 5200 = 92800 is approved.
    input.performanceNet = 100000;
    input.discount = percent(2);
    input.previousNet = 50000;
    input.vatPct = 20;
    input.skonto = percent(3);
    input.skontoApplied = true;
    input.deductions = {deduction(percent(5)), deduction(fixed(300))};

    const InvoiceCalculationResult r = InvoiceCalculator::calculate(input);
    EXPECT_EQ(r.discountAmount, 2000);
    // Must stop the test on a wrong size, because the next lines index into the list.
    ASSERT_EQ(r.deductions.size(), 2);
    EXPECT_EQ(r.deductions[0].amount, 4900);
    EXPECT_EQ(r.deductions[1].amount, 300);
    EXPECT_EQ(r.deductions[1].input.adjustment.type, InvoiceValueType::fixed);
    EXPECT_EQ(r.deductionsTotal, 5200);
    EXPECT_EQ(r.approvedCumulative, 92800);
    // Only the part beyond the earlier net is billed: 92800 - 50000 = 42800. VAT of 20 % on that
    // is 8560, which makes 51360 gross; 3 % skonto on the gross is 1540.80.
    EXPECT_EQ(r.currentNet, 42800);
    EXPECT_EQ(r.vatAmount, 8560);
    EXPECT_EQ(r.grossAmount, 51360);
    // Exactly the decimal figures, not the binary products' neighbours.
    EXPECT_EQ(r.skontoAmount, 1540.8);
    EXPECT_EQ(r.payableGross, 49819.2);
}

// Each case: an input and the figures it must give (discount, deductions total, approved, current
// net, VAT, gross, skonto, payable).
struct EdgeCase {
    // Printed with the index of the figure when a comparison fails, as all cases share one loop.
    const char* name;
    InvoiceCalculationInput input;
    double figures[8];
};

TEST(InvoiceCalculationTest, EdgeCases)
{
    // Starts from a net of 1000 at 20 % VAT and applies the change last, so a case states only
    // what differs and may override both defaults.
    const auto with = [](auto change) {
        InvoiceCalculationInput input;
        input.performanceNet = 1000;
        input.vatPct = 20;
        change(input);
        return input;
    };
    const EdgeCase cases[] = {
        {"negative performance counts as 0, fixed deductions still listed",
         with([](auto& in) {
             // With the base raised to 0, both percentages yield 0 while the fixed 40 still counts
             // in the total. Approved stops at 0 instead of falling to -40.
             in.performanceNet = -500;
             in.discount = percent(10);
             in.deductions = {deduction(fixed(40)), deduction(percent(5))};
         }),
         {0, 40, 0, 0, 0, 0, 0, 0}},
        {"fixed discount above performance is cut",
         with([](auto& in) { in.discount = fixed(1500); }),
         {1000, 0, 0, 0, 0, 0, 0, 0}},
        {"discount above 100 % is cut",
         with([](auto& in) { in.discount = percent(150); }),
         {1000, 0, 0, 0, 0, 0, 0, 0}},
        {"negative rates act as their magnitude",
         with([](auto& in) {
             // 10 % of 1000 leaves 900, 5 % of that is 45, so 855 is approved. VAT 171 gives 1026
             // gross, less 12 skonto is 1014.
             in.discount = percent(-10);
             in.skonto = fixed(-12);
             in.skontoApplied = true;
             in.deductions = {deduction(percent(-5))};
         }),
         {100, 45, 855, 855, 171, 1026, 12, 1014}},
        {"deductions above the net leave approved at 0",
         with([](auto& in) {
             // 600 + 500 = 1100 is reported uncut although it exceeds the net of 1000; the floor
             // of 0 applies to the approved sum, not to the deductions.
             in.deductions = {deduction(percent(60)), deduction(fixed(500))};
         }),
         {0, 1100, 0, 0, 0, 0, 0, 0}},
        {"custom base: negative is 0, ignored for other bases",
         with([](auto& in) {
             // The three lines give 0, 20 and 100: the last takes 10 % of the performance of 1000
             // and disregards its 99999.
             in.deductions = {deduction(percent(10), InvoiceDeductionBasis::custom, -300),
                              deduction(percent(10), InvoiceDeductionBasis::custom, 200),
                              deduction(percent(10), InvoiceDeductionBasis::performanceNet, 99999)};
         }),
         {0, 120, 880, 880, 176, 1056, 0, 1056}},
        {"deductions do not see each other, performance base ignores the discount",
         with([](auto& in) {
             // 10 % of 1000 is 100 and 10 % of the discounted 900 is 90. Were the second line
             // reduced by the first, it would give 80 and the total would be 180.
             in.discount = percent(10);
             in.deductions = {deduction(percent(10), InvoiceDeductionBasis::performanceNet),
                              deduction(percent(10), InvoiceDeductionBasis::afterDiscount)};
         }),
         {100, 190, 710, 710, 142, 852, 0, 852}},
        {"earlier net above approved gives 0",
         with([](auto& in) { in.previousNet = 1200; }),
         {0, 0, 1000, 0, 0, 0, 0, 0}},
        {"negative earlier net counts as 0",
         with([](auto& in) { in.previousNet = -300; }),
         {0, 0, 1000, 1000, 200, 1200, 0, 1200}},
        {"VAT above 100 counts as 100",
         with([](auto& in) { in.vatPct = 150; }),
         {0, 0, 1000, 1000, 1000, 2000, 0, 2000}},
        {"negative VAT counts as 0", with([](auto& in) { in.vatPct = -19; }), {0, 0, 1000, 1000, 0, 1000, 0, 1000}},
        {"fixed skonto above gross is cut",
         with([](auto& in) {
             // The cut to the gross of 1200 keeps the payable sum at 0 instead of -3800.
             in.skonto = fixed(5000);
             in.skontoApplied = true;
         }),
         {0, 0, 1000, 1000, 200, 1200, 1200, 0}},
        {"skonto reported but not taken",
         with([](auto& in) { in.skonto = percent(3); }),
         {0, 0, 1000, 1000, 200, 1200, 36, 1200}},
        {"skonto in whole cents before it reduces the payment",
         with([](auto& in) {
             // 3 % of 1641.01 is 49.2303. It becomes 49.23 before the subtraction, so the payable
             // sum is 1591.78 and not 1591.7797.
             in.performanceNet = 1641.01;
             in.vatPct = 0;
             in.skonto = percent(3);
             in.skontoApplied = true;
         }),
         {0, 0, 1641.01, 1641.01, 0, 1641.01, 49.23, 1591.78}},
        {"a skonto of half a cent goes away from zero",
         with([](auto& in) {
             // 0.5 % of 101 is 0.505, which goes up to 0.51.
             in.performanceNet = 101;
             in.vatPct = 0;
             in.skonto = percent(0.5);
             in.skontoApplied = true;
         }),
         {0, 0, 101, 101, 0, 101, 0.51, 100.49}},
        {"no other figure rounded to cents",
         with([](auto& in) { in.performanceNet = 333.33; }),
         {0, 0, 333.33, 333.33, 66.666, 399.996, 0, 399.996}},
    };
    for (const EdgeCase& c : cases) {
        const InvoiceCalculationResult r = InvoiceCalculator::calculate(c.input);
        // Same order as the figures of EdgeCase, since the comparison goes by index alone.
        const double got[8] = {r.discountAmount, r.deductionsTotal, r.approvedCumulative, r.currentNet,
                               r.vatAmount,      r.grossAmount,     r.skontoAmount,       r.payableGross};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], c.figures[i]) << c.name << ", figure " << i;
        EXPECT_EQ(r.deductions.size(), c.input.deductions.size()) << c.name;
    }
    const InvoiceCalculationResult empty = InvoiceCalculator::calculate(with([](auto&) {}));
    EXPECT_TRUE(empty.deductions.isEmpty());
    EXPECT_EQ(empty.deductionsTotal, 0);
}

TEST(InvoiceCalculationTest, RecordedVatIsRoundedToCentsHalfAwayFromZero)
{
    struct Case {
        double net, pct, vat;
    };
    // 5.025 at 20 % is 1.005, a value whose nearest double lies just below it, so naive rounding
    // could give 1.00. The negative case mirrors it to -1.01.
    const Case cases[] = {{1000, 8.1, 81},     {333.33, 20, 66.67}, {5.025, 20, 1.01},
                          {-5.025, 20, -1.01}, {0.125, 20, 0.03},   {100, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(InvoiceCalculator::roundedVat(c.net, c.pct), c.vat) << c.net << " at " << c.pct;
}

TEST(InvoiceCalculationTest, StoredTextsReadBackLeniently)
{
    EXPECT_EQ(parseInvoiceValueType(QStringLiteral("fixed")), InvoiceValueType::fixed);
    // Matching is case-sensitive, and unknown or empty text falls back to percent instead of
    // failing.
    for (const QString& text : {QStringLiteral("percent"), QStringLiteral("FIXED"), QString()})
        EXPECT_EQ(parseInvoiceValueType(text), InvoiceValueType::percent) << text.toStdString();
    EXPECT_EQ(parseInvoiceDeductionBasis(QStringLiteral("performance_net")), InvoiceDeductionBasis::performanceNet);
    EXPECT_EQ(parseInvoiceDeductionBasis(QStringLiteral("custom")), InvoiceDeductionBasis::custom);
    for (const QString& text : {QStringLiteral("after_discount"), QStringLiteral("netto"), QString()})
        EXPECT_EQ(parseInvoiceDeductionBasis(text), InvoiceDeductionBasis::afterDiscount) << text.toStdString();
    // Guards the round trip: the text that name() gives for a basis must parse back to the same
    // basis.
    for (InvoiceDeductionBasis basis :
         {InvoiceDeductionBasis::performanceNet, InvoiceDeductionBasis::afterDiscount, InvoiceDeductionBasis::custom})
        EXPECT_EQ(parseInvoiceDeductionBasis(name(basis)), basis);
    EXPECT_EQ(name(InvoiceValueType::fixed), "fixed");
    // A fixed adjustment gives its magnitude whatever the base; a percentage takes its magnitude
    // of the base, here 2.5 % of 1000.
    EXPECT_EQ(fixed(-25).amount(1000), 25);
    EXPECT_EQ(percent(-2.5).amount(1000), 25);
}

} // namespace
