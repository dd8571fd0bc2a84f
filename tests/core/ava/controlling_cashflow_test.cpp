/*
 * Checks how invoice rows become due, paid and open amounts, monthly cash flow and the texts shown
 * for them. Most tests send rows through Figures::evaluate with a fixed day and an amount from
 * which the net invoiced sum is taken to give the rest. The result holds one entry per invoice,
 * the months and the totals, and the tests compare these levels with each other. Amounts are
 * compared as ZarnDecimal, so a sum has to match exactly and not just nearly.
 */
#include "core/ava/controlling_cashflow.h"

#include <gtest/gtest.h>
#include <initializer_list>

namespace {

using namespace ControllingCashflow;

// Fixed, so that overdue checks do not change with the clock. It also gives the month for invoices
// that have no readable date at all.
const QDate today(2026, 3, 5);

// Only the named columns exist in the row, so each test decides which values are absent. That
// matters for the fallbacks, which treat an absent column and a stored zero alike.
ZarnRow invoice(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    ZarnRow row;
    for (const auto& [key, value] : values)
        row.insert(QString::fromUtf8(key), value);
    return row;
}

// Writes each month as "name=due/paid" in list order, for example "Mär 2025=100/0". One comparison
// then covers the order, the number of months and both amounts.
QStringList monthTexts(const Figures& figures)
{
    QStringList texts;
    for (const Month& month : figures.months)
        texts << monthText(month.first) + QLatin1Char('=') + QString::number(month.due.toDouble()) + QLatin1Char('/') +
                     QString::number(month.paid.toDouble());
    return texts;
}

TEST(ControllingCashflowTest, CreditNotesLowerDueAndPaid)
{
    struct Case {
        double storedPaid;
        double due;
        double paid;
        double open;
    };
    // The gross credit lowers both sides: due is 1190 - 119 = 1071, and 500 paid becomes 500 - 119
    // = 381, leaving 690 open. With 100 paid the result would be -19, so paid is held at 0 and the
    // whole 1071 stays open.
    const Case cases[] = {{1190, 1071, 1071, 0}, {500, 1071, 381, 690}, {100, 1071, 0, 1071}};
    for (const Case& c : cases) {
        const Figures figures = Figures::evaluate({invoice({{"payable_gross", 1190.0},
                                                            {"amount", 1000.0},
                                                            {"paid_amount", c.storedPaid},
                                                            {"credit_gross", 119.0},
                                                            {"credit_net", 100.0},
                                                            {"due_date", "2026-04-01"}})},
                                                  today, 0);
        ASSERT_EQ(figures.invoices.size(), 1u);
        const Invoice& one = figures.invoices.front();
        EXPECT_EQ(one.due, ZarnDecimal(c.due)) << c.storedPaid;
        EXPECT_EQ(one.paid, ZarnDecimal(c.paid)) << c.storedPaid;
        EXPECT_EQ(one.open, ZarnDecimal(c.open)) << c.storedPaid;
        // The net sum uses the net credit, 1000 - 100 = 900, and does not depend on what was paid.
        EXPECT_EQ(one.netInvoiced, ZarnDecimal(900.0));
        EXPECT_EQ(figures.dueTotal, ZarnDecimal(c.due));
    }
}

TEST(ControllingCashflowTest, PayableFallsBackToGrossThenNet)
{
    // The first row has zeros before the net amount, the second lacks the payable column, the
    // third has it and ignores the gross. Due in total: 800 + 595 + 119 = 1514.
    const Figures figures =
        Figures::evaluate({invoice({{"payable_gross", 0.0}, {"gross_amount", 0.0}, {"amount", 800.0}}),
                           invoice({{"gross_amount", 595.0}, {"amount", 500.0}}),
                           invoice({{"payable_gross", 119.0}, {"gross_amount", 595.0}})},
                          today, 0);
    EXPECT_EQ(figures.invoices[0].payable, ZarnDecimal(800.0));
    EXPECT_EQ(figures.invoices[1].payable, ZarnDecimal(595.0));
    EXPECT_EQ(figures.invoices[2].payable, ZarnDecimal(119.0));
    EXPECT_EQ(figures.dueTotal, ZarnDecimal(1514.0));
}

TEST(ControllingCashflowTest, OverdueNeedsAPastDayAndMoreThanHalfACentOpen)
{
    // The total and the mark on the row are expected separately. Only the calendar day counts:
    // 23:30 yesterday is overdue, midnight today is not. An open amount of 0.004 is below half a
    // cent and raises neither of them.
    struct Case {
        const char* due;
        double paid;
        double overdue;
        bool rowOverdue;
    };
    // Payable 100 each; yesterday is 2026-03-04.
    const Case cases[] = {
        {"2026-03-04", 99.996, 0, false}, // open 0.004
        {"2026-03-04", 90, 10, true},     {"2026-03-05", 0, 0, false},           {"2026-03-05T00:00:00", 0, 0, false},
        {"2026-02-01", 100, 0, false},    {"2026-03-04T23:30:00", 0, 100, true},
    };
    for (const Case& c : cases) {
        const Figures figures = Figures::evaluate(
            {invoice({{"payable_gross", 100.0}, {"paid_amount", c.paid}, {"due_date", c.due}})}, today, 0);
        EXPECT_EQ(figures.overdueTotal, ZarnDecimal(c.overdue)) << c.due << " " << c.paid;
        EXPECT_EQ(figures.invoices.front().overdue, c.rowOverdue) << c.due << " " << c.paid;
    }
    // The row rule reads the stored amounts: a credit note over the whole invoice leaves the row red.
    const Figures credited = Figures::evaluate(
        {invoice(
            {{"payable_gross", 1190.0}, {"paid_amount", 0.0}, {"credit_gross", 1190.0}, {"due_date", "2026-01-10"}})},
        today, 0);
    EXPECT_TRUE(credited.invoices.front().overdue);
    // The total does subtract the credit: 1190 - 1190 leaves nothing due, so the total is zero
    // while the row stays marked.
    EXPECT_TRUE(credited.overdueTotal.isZero());
}

TEST(ControllingCashflowTest, BookingMonthAndTheNotice)
{
    // Without a due date the amount is booked in the month of the invoice date, and the notice
    // counts the invoice in the singular form.
    const Figures one = Figures::evaluate({invoice({{"amount", 100.0}, {"invoice_date", "2025-03-15"}})}, today, 0);
    EXPECT_EQ(monthTexts(one), QStringList{QStringLiteral("Mär 2025=100/0")});
    EXPECT_EQ(one.notice(), QStringLiteral("1 Rechnung ohne Fälligkeitsdatum. Diese werden im Cashflow vorläufig dem "
                                           "Rechnungsmonat zugeordnet."));

    // Unreadable due and payment dates count as missing; without any date today's month.
    const Figures three = Figures::evaluate(
        {invoice({{"amount", 100.0}, {"due_date", "bald"}, {"invoice_date", "2025-03-15"}}),
         invoice({{"amount", 50.0}, {"due_date", "  "}}), invoice({{"amount", 25.0}, {"due_date", QVariant()}})},
        today, 0);
    // "bald" is unreadable, so that invoice uses its invoice date in March 2025. The other two
    // have no date at all and meet in today's month: 50 + 25 = 75. The extra parentheses keep the
    // macro from splitting the list at its commas.
    EXPECT_EQ(monthTexts(three), (QStringList{QStringLiteral("Mär 2025=100/0"), QStringLiteral("Mär 2026=75/0")}));
    ASSERT_TRUE(three.notice());
    EXPECT_TRUE(three.notice()->startsWith(QStringLiteral("3 Rechnungen ohne Fälligkeitsdatum. ")));

    // A payment books in its own month, listed even with nothing due in it; else in the booking month.
    const Figures paid = Figures::evaluate(
        {invoice(
             {{"amount", 1000.0}, {"paid_amount", 400.0}, {"due_date", "2025-03-20"}, {"payment_date", "2025-04-02"}}),
         invoice(
             {{"amount", 300.0}, {"paid_amount", 300.0}, {"due_date", "2025-01-31"}, {"payment_date", "irgendwann"}}),
         invoice({{"amount", 0.0}, {"due_date", "2025-02-10"}})},
        today, 0);
    // The first invoice is due in March but its 400 appear in April, where nothing is due. The
    // unreadable payment date sends the 300 to January, the booking month. An invoice of 0 still
    // creates its month, so February is listed with 0/0.
    EXPECT_EQ(monthTexts(paid), (QStringList{QStringLiteral("Jan 2025=300/300"), QStringLiteral("Feb 2025=0/0"),
                                             QStringLiteral("Mär 2025=1000/0"), QStringLiteral("Apr 2025=0/400")}));
    // The notice depends on due dates alone, so the unreadable payment date does not cause one.
    EXPECT_FALSE(paid.notice());
}

TEST(ControllingCashflowTest, BarsScalePerMonth)
{
    struct Case {
        double due;
        double paid;
        double dueShare;
        double paidShare;
    };
    // Both bars are measured against the larger amount of the same month, but at least against 1:
    // 250 of 1000 gives 0.25, while 0.5 gives 0.5 and not a full bar. This lower limit also avoids
    // dividing by zero in an empty month.
    const Case cases[] = {{1000, 250, 1.0, 0.25}, {0, 500, 0.0, 1.0}, {0.5, 0, 0.5, 0.0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        const Month month{QDate(2025, 3, 1), ZarnDecimal(c.due), ZarnDecimal(c.paid)};
        EXPECT_DOUBLE_EQ(month.dueShare(), c.dueShare) << c.due << "/" << c.paid;
        EXPECT_DOUBLE_EQ(month.paidShare(), c.paidShare) << c.due << "/" << c.paid;
    }
}

TEST(ControllingCashflowTest, TotalsRestAndEmptyList)
{
    // With no invoices there is nothing to measure progress against, so it is absent and not 0,
    // and the rest is the whole 2500.
    const Figures none = Figures::evaluate(ZarnRows{}, today, 2500);
    EXPECT_TRUE(none.invoices.empty());
    EXPECT_TRUE(none.months.empty());
    EXPECT_FALSE(none.notice());
    EXPECT_FALSE(none.paidProgress());
    EXPECT_EQ(none.rest, ZarnDecimal(2500.0));

    // More is paid than is due, 1500 of 1200, and the progress stops at 1.0. The rest is taken
    // from the net amount of 1000 and not from the gross: 800 - 1000 is held at 0, and 1000.5 -
    // 1000 leaves 0.5.
    const ZarnRows rows{
        invoice({{"payable_gross", 1200.0}, {"amount", 1000.0}, {"paid_amount", 1500.0}, {"due_date", "2026-03-01"}})};
    const Figures over = Figures::evaluate(rows, today, 800);
    EXPECT_TRUE(over.rest.isZero());
    EXPECT_EQ(over.paidProgress(), 1.0);
    EXPECT_EQ(Figures::evaluate(rows, today, 1000.5).rest, ZarnDecimal(0.5));
}

TEST(ControllingCashflowTest, TextsOfDatesMoneyAndStatus)
{
    // Qualified: a batch-mate brings in AvaTenderingRules::dateText(QString) with its using-directive.
    EXPECT_EQ(ControllingCashflow::dateText(QStringLiteral("2025-03-05")), QStringLiteral("05.03.2025"));
    // Blanks around the text are trimmed and the time is dropped.
    EXPECT_EQ(ControllingCashflow::dateText(QStringLiteral(" 2025-12-31T10:00:00 ")), QStringLiteral("31.12.2025"));
    // Only the stored form is read: a date already written the German way gives the dash, as does
    // an empty value.
    EXPECT_EQ(ControllingCashflow::dateText(QStringLiteral("05.03.2025")), QStringLiteral("–"));
    EXPECT_EQ(ControllingCashflow::dateText(QVariant()), QStringLiteral("–"));
    EXPECT_EQ(ControllingCashflow::dateText(QVariant::fromValue(ZarnDateTime::local(2024, 2, 29))),
              QStringLiteral("29.02.2024"));
    EXPECT_EQ(monthText(QDate(2025, 12, 1)), QStringLiteral("Dez 2025"));
    // The quick path for plain local forms agrees with the full reader; other forms go through it.
    for (const char* text : {"2025-03-15", "2025-03-15T10:20", "2025-03-15 10:20:30", "2025-03-15T23:59:59.123456",
                             "2025-03-15T10:20:30Z", "2025-03-15T01:00:00+02:00", "20250315"})
        EXPECT_EQ(localDay(QString::fromLatin1(text)), parseDate(QString::fromLatin1(text))->date()) << text;
    EXPECT_FALSE(localDay(QStringLiteral("2025-13-15")));
    EXPECT_FALSE(localDay(QStringLiteral("15.03.2025")));
    // A valid day does not rescue an unreadable time; the whole text is refused.
    EXPECT_FALSE(localDay(QStringLiteral("2025-03-15Tmorgen")));
    EXPECT_EQ(moneyOrDash(std::nullopt), QStringLiteral("–"));
    // Amounts below half a cent in either direction would round to zero and show the dash; 0.005
    // is the first that counts as money.
    EXPECT_EQ(moneyOrDash(0.004), QStringLiteral("–"));
    EXPECT_EQ(moneyOrDash(-0.004), QStringLiteral("–"));
    EXPECT_NE(moneyOrDash(0.005), QStringLiteral("–"));
    EXPECT_EQ(invoiceStatusLabel(QStringLiteral("partially_paid")), QStringLiteral("Teilbezahlt"));
    EXPECT_EQ(invoiceStatusColor(QStringLiteral("received")), 0xFFF09A28u);
    // An unknown status keeps its own text and gets a fixed fallback colour, so both calls return
    // something to display for it.
    EXPECT_EQ(invoiceStatusLabel(QStringLiteral("gesperrt")), QStringLiteral("gesperrt"));
    EXPECT_EQ(invoiceStatusColor(QStringLiteral("gesperrt")), 0xFF607080u);
    // An invoice number of blanks counts as absent, so the code takes its place before the title.
    EXPECT_EQ((Invoice{invoice({{"invoice_no", "  "}, {"code", "RE-02"}, {"title", "Rohbau"}})}).label(),
              QStringLiteral("RE-02 · Rohbau"));
}

} // namespace
