/*
 * Checks the figures and texts of the cost controlling page without any user interface: summary
 * cards, table rows with their total row, side lists, charts and status marks. Each test builds
 * cost rows in memory and hands them to the functions under test together with a reader, which
 * decides what number a key of a row yields, so net and gross go through the same code. Totals are
 * computed from the rows first, and cards, total cells and chart stages are then derived from
 * those totals. The currency is shared state that outlives a single call, so the fixture sets it
 * around each test.
 */
#include "core/ava/controlling_totals.h"

#include "core/ava/controlling_settings.h"
#include "core/data/zarn_executor.h"
#include "core/format/zarn_format.h"
#include "support/controlling_row_fixture.h"

#include <gtest/gtest.h>

namespace T = ControllingTotals;

namespace {

// The page's reading of a figure: the stored number, 0 when missing, money keys of a cost row
// times the gross factor.
T::Num pageNum(bool gross = false, double vatPct = 20)
{
    // Captures by value, so the reader can be stored and called after this function has returned.
    return [gross, vatPct](const ControllingRow& row, const QString& key) {
        const QVariant value = row.value(key);
        if (!isSqlNumber(value))
            return 0.0;
        // The display code key is what tells a cost row here, so a row without it stays net even
        // for a money key. A key outside the money keys, such as the position count, never gets
        // the factor. With 20 percent a budget of 1000 reads as 1000 * 1.2 = 1200.
        const bool money = ControllingSettings::moneyKeys().contains(key) && row.has(ControllingRow::displayCodeKey);
        return value.toDouble() * (gross && money ? 1 + vatPct / 100 : 1.0);
    };
}

// Only the listed figures are set; the others stay absent and read as 0 through pageNum. This lets
// a test tell a row without a budget from one that stores a budget of 0.
ControllingRow costRow(const QString& code, std::initializer_list<std::pair<const char*, double>> figures)
{
    ControllingRow row;
    row.zarnId = "id-" + code;
    row.displayCode = code;
    row.displayTitle = "Titel " + code;
    for (const auto& [key, value] : figures)
        ControllingRowFixture::set(row, QString::fromLatin1(key), value);
    return row;
}

// Drops colour and weight, so a whole line of cells can be compared in one expectation that also
// covers the column order.
QStringList texts(const std::vector<T::Cell>& cells)
{
    QStringList result;
    for (const T::Cell& cell : cells)
        result << cell.text;
    return result;
}

// Reduces rows to their display codes, which makes both the selection and the order of a result
// visible in one comparison.
QStringList codes(const ControllingRows& rows)
{
    QStringList result;
    for (const ControllingRow& row : rows)
        result << row.displayCode;
    return result;
}

class ControllingTotalsTest : public ::testing::Test {
protected:
    // The expected texts contain the euro sign, so each test starts from EUR whatever ran before
    // it. The reset in TearDown keeps the switch to CHF in the chart label test from reaching
    // later tests.
    void SetUp() override { ZarnFormat::useCurrency("EUR"); }
    void TearDown() override { ZarnFormat::useCurrency("EUR"); }
};

} // namespace

// No rows at all and one row without figures must look the same on the cards and in the total row.
TEST_F(ControllingTotalsTest, NoFiguresGiveGreyZeroCardsDashesAndEmptyLists)
{
    for (const ControllingRows& rows : {ControllingRows{}, ControllingRows{costRow("100", {})}}) {
        const T::Totals totals = T::totals(rows, pageNum());
        const std::vector<KpiFigure> cards = T::cards(totals, false);
        ASSERT_EQ(cards.size(), 12u);
        for (const KpiFigure& card : cards) {
            // The variance card is the exception among the twelve: without a budget there is
            // nothing to compare with, so it shows a dash and a subtitle instead of a zero amount,
            // and has no progress value.
            if (card.title == "Abweichung zum Budget") {
                EXPECT_EQ(card.value, "–");
                EXPECT_EQ(card.subtitle, "kein Budget");
                EXPECT_EQ(card.accent, 0xFF71808Fu);
                EXPECT_EQ(card.progress, std::nullopt);
                continue;
            }
            EXPECT_EQ(card.value, "0,00 €") << card.title.toStdString();
            EXPECT_EQ(card.accent, KpiFigure::zeroGrey) << card.title.toStdString();
            // Only some cards carry a progress value. Where there is one, it has to be an explicit
            // 0 together with a zero percentage, not an empty optional.
            if (card.progress) {
                EXPECT_EQ(card.subtitle, "0,0 %");
                EXPECT_EQ(*card.progress, 0.0);
            }
        }
        EXPECT_EQ(cards[2].subtitle, "0 Positionen");
        // A row without changes is no candidate for the side lists, unlike in the main table,
        // which falls back to showing such rows.
        EXPECT_TRUE(T::sideRows(rows, T::openChanges(), pageNum()).isEmpty());
        EXPECT_TRUE(T::sideRows(rows, T::approvedChanges(), pageNum()).isEmpty());
        const std::vector<T::Cell> total = T::totalCells(totals);
        ASSERT_EQ(total.size(), 12u);
        EXPECT_EQ(total.front().text, "Gesamt");
        EXPECT_EQ(total.back().text, "–");
        // The amount columns start at index 2. They are all grey when nothing is booked, including
        // the dash of the variance in the last column.
        for (size_t i = 2; i < total.size(); ++i) {
            EXPECT_EQ(total[i].color, T::dashGrey) << i;
            EXPECT_TRUE(total[i].bold);
        }
        // The total row writes a zero as an amount, whereas an ordinary row shows a dash for it.
        EXPECT_EQ(total[2].text, "0,00 €");
    }
    EXPECT_TRUE(T::tableRows({}, pageNum()).isEmpty());
    // Rows without any figure are all listed, with the grey no-figure mark.
    const ControllingRows empty{costRow("100", {}), costRow("200", {})};
    EXPECT_EQ(codes(T::tableRows(empty, pageNum())), QStringList({"100", "200"}));
    EXPECT_EQ(T::statusMark(empty[0], pageNum(), 0), T::StatusMark::noFigures);
}

// A total budget of 0 must not lead to a division. The second row stores a budget of 0, which has
// to count the same as a missing one.
TEST_F(ControllingTotalsTest, WithoutBudgetSharesAreZeroAndRowsShowDashAndInformationMark)
{
    const ControllingRows rows{costRow("100", {{"contract_amount", 5000}, {"forecast", 5000}}),
                               costRow("200", {{"budget", 0}})};
    const T::Totals totals = T::totals(rows, pageNum());
    const std::vector<KpiFigure> cards = T::cards(totals, false);
    // These three cards show a share of the budget. The forecast of 5000 has no base to be
    // measured against, so share and progress are 0 while the amount itself is still shown.
    for (int i : {3, 4, 5}) {
        EXPECT_EQ(cards[size_t(i)].subtitle, "0,0 %") << i;
        EXPECT_EQ(cards[size_t(i)].progress, 0.0) << i;
    }
    EXPECT_EQ(cards[4].value, "5.000,00 €");
    EXPECT_EQ(cards[4].accent, 0xFF1769AAu);
    // The subtraction would give 5000 - 0 = 5000, but a variance against no budget says nothing,
    // so the cell shows the grey dash.
    EXPECT_EQ(T::rowCells(rows[0], pageNum(), totals.budget, false).back().text, "–");
    EXPECT_EQ(T::rowCells(rows[0], pageNum(), totals.budget, false).back().color, T::dashGrey);
    EXPECT_EQ(T::statusMark(rows[0], pageNum(), totals.budget), T::StatusMark::noBudget);
    EXPECT_EQ(T::markColor(T::StatusMark::noBudget), 0xFF1769AAu);
    // Missing figures take precedence over the missing budget: this row is marked as having no
    // figures although the total budget is 0 as well.
    EXPECT_EQ(T::statusMark(rows[1], pageNum(), totals.budget), T::StatusMark::noFigures);
    // Only the contract row has one of the ten figures.
    EXPECT_EQ(codes(T::tableRows(rows, pageNum())), QStringList({"100"}));
}

// The share is forecast divided by budget, limited to the range 0 to 9.99, while the variance and
// its percentage stay unlimited. A forecast of 10500 on 1000 is 10.5, shown as 999,0 %, but its
// variance is still 9500 or +950,0 %. A forecast of -200 would be -20 percent and is raised to 0,
// with a variance of -1200.
TEST_F(ControllingTotalsTest, SharesVarianceAndMarks)
{
    struct Case {
        double budget;
        double forecast;
        const char* share;
        double progress;
        const char* variance;
        const char* subtitle;
        quint32 accent;
    };
    const Case cases[] = {
        {1000, 10500, "999,0 %", 9.99, "9.500,00 €", "+950,0 %", T::red},
        {1000, -200, "0,0 %", 0.0, "-1.200,00 €", "-120,0 %", T::green},
        {1000, 1000, "100,0 %", 1.0, "0,00 €", "+0,0 %", KpiFigure::zeroGrey},
        {1000, 1045, "104,5 %", 1.045, "45,00 €", "+4,5 %", T::red},
        {1000, 970, "97,0 %", 0.97, "-30,00 €", "-3,0 %", T::green},
    };
    // Each case is a single row, so the totals equal its own budget and forecast.
    for (const Case& c : cases) {
        const ControllingRows rows{costRow("100", {{"budget", c.budget}, {"forecast", c.forecast}})};
        const std::vector<KpiFigure> cards = T::cards(T::totals(rows, pageNum()), false);
        EXPECT_EQ(cards[5].subtitle, c.share) << c.forecast;
        EXPECT_DOUBLE_EQ(*cards[5].progress, c.progress) << c.forecast;
        EXPECT_EQ(cards[6].value, c.variance) << c.forecast;
        EXPECT_EQ(cards[6].subtitle, c.subtitle) << c.forecast;
        // On the card an exact hit is neither good nor bad and turns grey; only a real difference
        // is red or green.
        EXPECT_EQ(cards[6].accent, c.accent) << c.forecast;
    }
    // The guard against a zero budget sits in the share function itself, so callers need not test
    // for it.
    EXPECT_EQ(T::budgetShare(50, 0), 0.0);

    // The three rows cover a forecast above the budget, one equal to it and none at all. Equality
    // still counts as within the budget. The third argument of the mark is the total budget, here
    // 300, not that of the row.
    const ControllingRows rows{costRow("1", {{"budget", 100}, {"forecast", 150}}),
                               costRow("2", {{"budget", 100}, {"forecast", 100}}), costRow("3", {{"budget", 100}})};
    EXPECT_EQ(T::statusMark(rows[0], pageNum(), 300), T::StatusMark::over);
    EXPECT_EQ(T::statusMark(rows[1], pageNum(), 300), T::StatusMark::within);
    // A budget alone is no figure of the mark, but one of the table's.
    EXPECT_EQ(T::statusMark(rows[2], pageNum(), 300), T::StatusMark::noFigures);
    EXPECT_EQ(T::tableRows(rows, pageNum()).size(), 3);
    // The last argument sets the first two cells in bold and leaves the amounts in normal weight.
    const std::vector<T::Cell> cells = T::rowCells(rows[1], pageNum(), 300, true);
    EXPECT_EQ(cells.back().text, "0,00 €");
    // In a table row a variance of exactly 0 is green, unlike the card, which shows grey for it.
    EXPECT_EQ(cells.back().color, T::green);
    EXPECT_TRUE(cells[0].bold);
    EXPECT_TRUE(cells[1].bold);
    EXPECT_FALSE(cells[2].bold);
    EXPECT_EQ(T::rowCells(rows[0], pageNum(), 300, false).back().color, T::red);
}

TEST_F(ControllingTotalsTest, GrossMultipliesEveryAmountButNotTheCount)
{
    // The count of 7.9 is deliberately not whole: it shows that the sum is cut off, not rounded.
    ControllingRow row = costRow("100", {{"budget", 1000},
                                         {"lv_amount", 800},
                                         {"contract_amount", 900},
                                         {"approved_changes", 50},
                                         {"open_changes", 25},
                                         {"paid", 100},
                                         {"forecast", 975},
                                         {"lv_position_count", 7.9}});
    // 7.9 + 1234 = 1241.9, which becomes 1241 positions; rounding would give 1242. The same count
    // in net and gross proves that the tax factor does not touch it.
    const ControllingRows rows{row, costRow("200", {{"lv_position_count", 1234}})};
    const T::Totals net = T::totals(rows, pageNum());
    const T::Totals gross = T::totals(rows, pageNum(true, 20));
    EXPECT_DOUBLE_EQ(gross.budget, 1200);
    EXPECT_DOUBLE_EQ(gross.contract, 1080);
    // The variance is taken from gross amounts on both sides: 975 * 1.2 - 1000 * 1.2 = 1170 - 1200
    // = -30.
    EXPECT_DOUBLE_EQ(gross.variance, -30);
    EXPECT_EQ(net.positions, 1241);
    EXPECT_EQ(gross.positions, 1241);
    // The flag only chooses the wording of the subtitle. The amounts come from the reader used for
    // the totals, so the two have to be passed consistently.
    const std::vector<KpiFigure> grossCards = T::cards(gross, true);
    EXPECT_EQ(grossCards[0].value, "1.200,00 €");
    EXPECT_EQ(grossCards[2].subtitle, "1241 Positionen");
    EXPECT_EQ(grossCards[11].value, "120,00 €");
    EXPECT_EQ(grossCards[11].subtitle, "Kostenstand brutto (hochgerechnet)");
    EXPECT_EQ(T::cards(net, false)[11].subtitle, "Kostenstand ohne Umsatzsteuer");
    // Skips the first two cells and compares the ten amounts. Figures the row lacks appear as
    // dashes here and as 0,00 € in the total row below.
    EXPECT_EQ(
        texts(T::rowCells(row, pageNum(true, 20), gross.budget, false)).mid(2),
        QStringList({"–", "960,00 €", "–", "1.080,00 €", "60,00 €", "–", "–", "120,00 €", "1.170,00 €", "-30,00 €"}));
    EXPECT_EQ(texts(T::totalCells(gross)).mid(2),
              QStringList({"0,00 €", "960,00 €", "0,00 €", "1.080,00 €", "60,00 €", "0,00 €", "0,00 €", "120,00 €",
                           "1.170,00 €", "-30,00 €"}));
    // The stage chart's changes add approved and open ones.
    EXPECT_DOUBLE_EQ(T::stages(gross)[5].second, 90);
}

// The limits of the lists must never reach the sums, otherwise a project with many rows would show
// too small a total.
TEST_F(ControllingTotalsTest, ListsAreCutButTotalsCoverEveryRow)
{
    ControllingRows rows;
    // All thirteen rows have a budget, but only the first six have open changes; the others store
    // a 0, which does not qualify them for the side list.
    for (int i = 1; i <= 13; ++i)
        rows.push_back(costRow(QString::number(i), {{"budget", 0.1}, {"open_changes", i <= 6 ? 1.0 : 0.0}}));
    rows.push_back(costRow("both", {{"open_changes", 2}, {"approved_changes", 3}}));
    const T::Totals totals = T::totals(rows, pageNum());
    // Thirteen times 0.1, so the row beyond the table's limit is included.
    EXPECT_DOUBLE_EQ(totals.budget, 1.3);
    EXPECT_EQ(T::totalCells(totals)[6].text, "3,00 €");
    // Fourteen rows have a figure and twelve are listed.
    EXPECT_EQ(T::tableRows(rows, pageNum()).size(), 12);
    // Seven rows have open changes; the list stops after the first five in loaded order.
    EXPECT_EQ(codes(T::sideRows(rows, T::openChanges(), pageNum())), QStringList({"1", "2", "3", "4", "5"}));
    const ControllingRows both{rows.back()};
    // The two side lists are filtered independently, so a row with both kinds of change appears in
    // each.
    EXPECT_EQ(codes(T::sideRows(both, T::openChanges(), pageNum())), QStringList({"both"}));
    EXPECT_EQ(codes(T::sideRows(both, T::approvedChanges(), pageNum())), QStringList({"both"}));
    // The argument is a zero-based index, while the printed number starts at 1 and is padded to
    // two digits.
    EXPECT_EQ(T::runningNumber(0), "01");
    EXPECT_EQ(T::runningNumber(4), "05");
    EXPECT_EQ(T::tableTitle("OENORM"), "Kosten nach ÖNORM");
    EXPECT_EQ(T::tableTitle("DIN"), "Kosten nach DIN 276");
    EXPECT_EQ(T::tableTitle("BKP"), "Kosten nach BKP");
}

TEST_F(ControllingTotalsTest, DecimalSumsDoNotDrift)
{
    ControllingRows rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(costRow(QString::number(i), {{"budget", 0.1}, {"forecast", 0.1}}));
    const T::Totals totals = T::totals(rows, pageNum());
    // Compared exactly on purpose. Adding 0.1 ten times in binary floating point gives
    // 0.9999999999999999, which a tolerant comparison would let pass.
    EXPECT_EQ(totals.budget, 1.0);
    EXPECT_EQ(totals.variance, 0.0);
    // Amounts finer than cents and gross amounts add up exactly as decimals too.
    const ControllingRows fine{costRow("1", {{"budget", 0.333}, {"paid", 1e-9}}), costRow("2", {{"budget", 0.333}}),
                               costRow("3", {{"budget", 0.334}, {"paid", -1e-9}})};
    const T::Totals fineTotals = T::totals(fine, pageNum());
    EXPECT_EQ(fineTotals.budget, 1.0);
    EXPECT_EQ(fineTotals.paid, 0.0);
    // The overview's one pass per row gives what the single reads give.
    const T::Num gross = pageNum(true, 19);
    // Fills one slot per key in the order of the keys, so the caller has to provide room for all
    // of them. It holds the gross reader by reference and must not outlive it.
    const T::ReadMany many = [&gross](qsizetype, const ControllingRow& row, const QStringList& keys, double* out) {
        for (qsizetype i = 0; i < keys.size(); ++i)
            out[i] = gross(row, keys[i]);
    };
    const T::Totals once = T::overview(rows, gross, true, many).totals;
    const T::Totals single = T::totals(rows, gross);
    // Exact equality again, since both ways of reading have to end in the same decimal sum and not
    // merely a close one.
    EXPECT_EQ(once.budget, single.budget);
    EXPECT_EQ(once.forecast, single.forecast);
    EXPECT_EQ(once.positions, single.positions);
}

// The unit is chosen from the unrounded value and the rounding follows. So 9999 keeps its decimal
// and becomes 10,0 T€, while 10000 is written as 10 T€, and 999999 stays in thousands as 1.000 T€
// instead of moving up to 1,0 Mio. A small negative such as -0.2 rounds to 0 without a minus sign.
TEST_F(ControllingTotalsTest, ChartLabels)
{
    const std::pair<double, const char*> compact[] = {
        {0, "0 €"},         {850, "850 €"},          {999, "999 €"},       {1000, "1,0 T€"},      {4300, "4,3 T€"},
        {9999, "10,0 T€"},  {10000, "10 T€"},        {999999, "1.000 T€"}, {1000000, "1,0 Mio."}, {2500000, "2,5 Mio."},
        {-4300, "-4,3 T€"}, {-2500000, "-2,5 Mio."}, {0.28, "0 €"},        {-0.2, "0 €"},
    };
    for (const auto& [value, text] : compact)
        EXPECT_EQ(T::compactMoney(value), QString::fromUtf8(text)) << value;
    // The shorter form has no decimal for thousands, so 1500 becomes 2 T€. Negative amounts are
    // not abbreviated at all, as -5000 shows.
    const std::pair<double, const char*> shorter[] = {
        {999, "999 €"},      {1500, "2 T€"},
        {13000, "13 T€"},    {1000000, "1,0 Mio."},
        {-5000, "-5.000 €"}, {-2500000, "-2.500.000 €"},
        {0, "0 €"},
    };
    for (const auto& [value, text] : shorter)
        EXPECT_EQ(T::shortMoney(value), QString::fromUtf8(text)) << value;
    // The thousands letter is joined to whichever currency is set, giving TCHF. TearDown restores
    // EUR.
    ZarnFormat::useCurrency("CHF");
    EXPECT_EQ(T::compactMoney(12000), "12 TCHF");
    EXPECT_EQ(T::compactMoney(500), "500 CHF");
    EXPECT_EQ(T::shortMoney(13000), "13 TCHF");
}

// A row's size is the largest absolute value among the figures that count, not their sum. Row c
// has 400 from -400 and leads. Row d has 100 and 50 and ties with a at 100; a sum of 150 would put
// it first. Row g, with a size of 1, falls off the list of six.
TEST_F(ControllingTotalsTest, TopRowsBySizeWithTiesInLoadedOrder)
{
    const ControllingRows rows{
        costRow("award-only", {{"award_amount", 9e9}}),   // a figure, but award gives no size
        costRow("changes-only", {{"open_changes", 5e9}}), // no figure of the six
        costRow("a", {{"budget", 100}}),
        costRow("b", {{"contract_amount", 300}, {"award_amount", 1e6}}),
        costRow("c", {{"invoices_checked", -400}}),
        costRow("d", {{"budget", 100}, {"paid", 50}}),
        costRow("e", {{"lv_amount", 200}}),
        costRow("f", {{"cost_calculation", 100}}),
        costRow("g", {{"budget", 1}}),
    };
    EXPECT_EQ(codes(T::topRows(rows, pageNum())), QStringList({"c", "b", "e", "a", "d", "f"}));
    // Gross keeps the order.
    EXPECT_EQ(codes(T::topRows(rows, pageNum(true, 20))), codes(T::topRows(rows, pageNum())));
    // Reads the number as stored, without a reader and thus without tax, and gives 0 for a missing
    // key.
    EXPECT_EQ(T::stored(rows[3], "contract_amount"), 300);
    EXPECT_EQ(T::stored(rows[3], "budget"), 0);
}

TEST_F(ControllingTotalsTest, StagesInOrderWithTheirColours)
{
    // Empty totals still yield every stage, so the chart keeps its axis when there are no amounts.
    const std::vector<std::pair<QString, double>> stages = T::stages(T::Totals{});
    QStringList labels;
    for (const auto& [label, amount] : stages)
        labels << label;
    EXPECT_EQ(labels, QStringList({"Budget", "Kalk.", "LV", "Vergabe", "Auftrag", "Nachträge", "Regie", "Prognose",
                                   "Rechnung", "Bezahlt"}));
    // The colour is looked up by the label text, so renaming a stage would silently turn it into
    // the fallback grey that the last expectation checks.
    EXPECT_EQ(T::stageColor("Kalk."), 0xFF7B8791u);
    EXPECT_EQ(T::stageColor("Nachträge"), 0xFFF09A28u);
    EXPECT_EQ(T::stageColor("Bezahlt"), 0xFF3E9A53u);
    EXPECT_EQ(T::stageColor("anders"), 0xFF71808Fu);
}
