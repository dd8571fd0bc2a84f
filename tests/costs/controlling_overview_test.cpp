/*
 * Checks the controlling charts and the overview tab that shows them. The chart tests call
 * layout() on a painter for exact geometry and label texts, then render it into an image and count
 * pixels of a colour to see that paint() agrees. The overview tests store amounts through the
 * repository, open a page on the test database, change its state or click its widgets, and read
 * the result from the widgets. Page work finishes asynchronously and replaced widgets are deleted
 * later, so most checks come after settle().
 */
#include "costs/controlling/controlling_charts.h"
#include "costs/controlling/controlling_overview.h"
#include "costs/controlling/controlling_page.h"

#include "core/ava/controlling_totals.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/format/zarn_format.h"
#include "costs/controlling/controlling_widget_host.h"
#include "costs/controlling/kpi_card.h"
#include "costs/controlling_test_support.h"
#include "support/controlling_row_fixture.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"
#include "support/worker_settle.h"

#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

namespace T = ControllingTotals;

QStringList texts(const std::vector<ChartText>& list)
{
    QStringList result;
    for (const ChartText& t : list)
        result << t.text;
    return result;
}

// Renders off screen on white with one image pixel per layout unit, so pixel tests can use the
// same sizes as layout(). ARGB32 is not premultiplied, which lets an opaque colour be read back
// exactly as it was drawn.
template <class Painter> QImage painted(const Painter& painter, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    return image;
}

// Pixels of exactly this colour.
int count(const QImage& image, QRgb color)
{
    // A pixel blended with the background at an edge does not match and is not counted. Chart
    // tests therefore ask for zero or for more than a bound, not for the full area of a shape.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == color;
    return n;
}

// Depends on the white fill in painted(): one pixel of another colour is enough to fail, while
// something drawn in pure white would not be noticed.
bool blank(const QImage& image)
{
    return count(image, qRgb(255, 255, 255)) == image.width() * image.height();
}

ControllingRow chartRow(const QString& code, double budget, double contract, double invoices)
{
    return ControllingRowFixture::row({{"display_code", code},
                                       {"display_title", "Titel " + code},
                                       {"budget", budget},
                                       {"contract_amount", contract},
                                       {"invoices_checked", invoices}});
}

class ControllingChartsTest : public ::testing::Test {
protected:
    // The expected labels contain "€", and the painters are not given a currency, so it has to be
    // set before they lay out their texts.
    void SetUp() override { ZarnFormat::useCurrency("EUR"); }
};

} // namespace

TEST_F(ControllingChartsTest, StageChartWithAllTotalsZeroDrawsTheAxisAndLabelsButNoBars)
{
    const CostStageBarsPainter painter{T::stages(T::Totals{})};
    const CostStageBarsPainter::Layout layout = painter.layout({800, 300});
    // The axis keeps a positive range although the totals are zero, which avoids a scale of
    // nothing. Its labels are rounded to whole euros, so neighbouring ones may read the same.
    EXPECT_EQ(texts(layout.axisLabels), QStringList({"1 €", "1 €", "1 €", "0 €", "0 €"}));
    EXPECT_TRUE(layout.bars.empty());
    EXPECT_TRUE(layout.valueLabels.empty());
    EXPECT_EQ(layout.stageLabels.size(), 10u);
    const QImage image = painted(painter, {800, 300});
    for (const auto& [label, amount] : painter.stages)
        EXPECT_EQ(count(image, T::stageColor(label)), 0) << label.toStdString();
}

TEST_F(ControllingChartsTest, StageChartBarsScaleAndNegativeTotalsRise)
{
    const CostStageBarsPainter painter{{{"Budget", 10000}, {"Regie", -4300}, {"LV", 0}}};
    const CostStageBarsPainter::Layout layout = painter.layout({252, 146});
    // A = 200, D = 100, M = 11,200.
    ASSERT_EQ(layout.bars.size(), 2u);
    // The tallest value leaves headroom: 10,000 × 1.12 = 11,200 is the top of the scale, so the
    // budget bar is 100 × 10,000 / 11,200 = 89.3 pixels high.
    EXPECT_NEAR(layout.bars[0].first.height(), 100 / 1.12, 1e-9);
    // The height comes from the magnitude, so −4,300 gives 38.4 pixels upwards from the same base
    // line at 112. Only the label keeps the sign. "LV" with 0 gets neither bar nor label, but
    // still takes up a third of the width.
    EXPECT_NEAR(layout.bars[1].first.height(), 100 * 4300 / 11200.0, 1e-9);
    EXPECT_DOUBLE_EQ(layout.bars[1].first.bottom(), 112);
    EXPECT_EQ(layout.bars[1].second, QColor::fromRgba(0xFF8A6FD1));
    EXPECT_EQ(texts(layout.valueLabels), QStringList({"10 T€", "-4,3 T€"}));
    // Bar widths: 0.58 × 66.7 = 38.7 within 12 … 54.
    EXPECT_NEAR(layout.bars[0].first.width(), 0.58 * 200 / 3, 1e-9);
    EXPECT_GT(count(painted(painter, {252, 146}), T::stageColor("Regie")), 0);
}

TEST_F(ControllingChartsTest, TooSmallAreasDrawNothing)
{
    const CostStageBarsPainter stages{T::stages(T::Totals{.budget = 1000})};
    // The stage chart uses up 52 pixels of width and 46 of height outside the plot. At exactly
    // these sizes nothing is left to draw in, and 53 × 47 below is the smallest area with one
    // pixel each way.
    for (QSize size : {QSize(52, 300), QSize(800, 46), QSize(40, 40)}) {
        EXPECT_TRUE(stages.layout(QSizeF(size)).empty()) << size.width() << "x" << size.height();
        EXPECT_TRUE(blank(painted(stages, size)));
    }
    EXPECT_FALSE(stages.layout({53, 47}).empty());
    EXPECT_TRUE(CostStageBarsPainter{}.layout({800, 300}).empty());

    // The budget is 0 here, so the contract of 500 has to supply the scale. An empty layout at 184
    // pixels is thus due to the width and not to missing amounts.
    const BudgetBarsPainter bars{std::make_shared<const ControllingRows>(ControllingRows{chartRow("1", 0, 500, 200)})};
    // Label column 120 (the lower clamp) + 64 fill 184 pixels.
    EXPECT_TRUE(bars.layout({184, 200}).empty());
    EXPECT_TRUE(blank(painted(bars, {184, 200})));
    EXPECT_FALSE(bars.layout({185, 200}).empty());
    EXPECT_TRUE(BudgetBarsPainter{std::make_shared<const ControllingRows>()}.layout({800, 300}).empty());
}

TEST_F(ControllingChartsTest, PositionBarsUseStoredAmountsAndDashesWithoutAmounts)
{
    const auto rows = std::make_shared<const ControllingRows>(
        ControllingRows{chartRow(" 21 ", 20000, 13000, 1500), chartRow("22", 40000, 0, 0)});
    const BudgetBarsPainter painter{rows};
    const BudgetBarsPainter::Layout layout = painter.layout({1000, 200});
    // A label column of 230 and the fixed 64 leave 1000 − 230 − 64 = 706 pixels for the bars.
    EXPECT_DOUBLE_EQ(layout.labelColumn, 230);
    // There are two entries per row, contract before invoices, even when an amount is 0. Row i
    // therefore owns bars 2i and 2i + 1, and the second row is found at 2 and 3.
    ASSERT_EQ(layout.bars.size(), 4u);
    // The scale is the largest budget: 40,000 over P = 706 pixels.
    EXPECT_NEAR(layout.bars[0].rect.width(), 706 * 13000 / 40000.0, 1e-9);
    EXPECT_EQ(layout.bars[0].label.text, "13 T€");
    // This chart labels in whole thousands, so 1,500 becomes "2 T€", while the stage chart above
    // keeps a decimal for −4,300.
    EXPECT_EQ(layout.bars[1].label.text, "2 T€");
    // A row with only a budget: no bars, both labels "–".
    EXPECT_TRUE(layout.bars[2].rect.isEmpty());
    EXPECT_TRUE(layout.bars[3].rect.isEmpty());
    EXPECT_EQ(layout.bars[2].label.text, "–");
    EXPECT_EQ(layout.bars[3].label.text, "–");
    // The stored code is " 21 "; the label shows it trimmed.
    EXPECT_EQ(layout.rowLabels[0].code, "21");
    // Thickness 0.24 × 100 clamped to 14; the contract bar above the centre line, the invoice below.
    EXPECT_DOUBLE_EQ(layout.bars[0].rect.height(), 14);
    // Two rows share 200 pixels, so the first centre line is at 50. The contract bar spans 34 to
    // 48 and the invoice bar starts at 52, which leaves 2 pixels on either side of the line.
    EXPECT_DOUBLE_EQ(layout.bars[0].rect.top(), 50 - 14 - 2);
    EXPECT_DOUBLE_EQ(layout.bars[1].rect.top(), 52);

    const QImage image = painted(painter, {1000, 200});
    EXPECT_GT(count(image, 0xFF1769AA), 0);
    EXPECT_GT(count(image, 0xFF3E9A53), 0);

    // Another list object repaints; the same one does not.
    EXPECT_FALSE(BudgetBarsPainter{rows}.shouldRepaint(painter));
    // The copy has equal rows but another address. Rows are compared by pointer, so changed data
    // must arrive in a new list object to be repainted.
    EXPECT_TRUE(BudgetBarsPainter{std::make_shared<const ControllingRows>(*rows)}.shouldRepaint(painter));
    using Stages = std::vector<std::pair<QString, double>>;
    // Stages are compared by value instead: a different amount, label or number of stages is
    // enough to repaint.
    const auto repaints = [](Stages next, Stages previous) {
        return CostStageBarsPainter{std::move(next)}.shouldRepaint(CostStageBarsPainter{std::move(previous)});
    };
    EXPECT_FALSE(repaints({{"Budget", 1}}, {{"Budget", 1}}));
    EXPECT_TRUE(repaints({{"Budget", 2}}, {{"Budget", 1}}));
    EXPECT_TRUE(repaints({{"Kalk.", 1}}, {{"Budget", 1}}));
    EXPECT_TRUE(repaints({{"Budget", 1}, {"LV", 0}}, {{"Budget", 1}}));
}

TEST_F(ControllingChartsTest, FrameAndLegendDot)
{
    const LegendDot dot{QColor::fromRgba(0xFF1769AA), QStringLiteral("Vergabe")};
    const QImage image = painted(dot, {80, 20});
    EXPECT_GT(count(image, 0xFF1769AA), 30);
    EXPECT_GT(dot.width(), 12);
    const ChartCardFrame frame{QStringLiteral("Kostenstände")};
    EXPECT_FALSE(ChartCardFrame{QStringLiteral("Kostenstände")}.shouldRepaint(frame));
    const ChartCardFrame withLegend{QStringLiteral("Kostenstände"), {dot}};
    EXPECT_TRUE(withLegend.shouldRepaint(frame));
    // The margins are 12 at the left, right and bottom and 55 at the top: 400 − 24 = 376 wide and
    // 300 − 55 − 12 = 233 high.
    EXPECT_EQ(ChartCardFrame::body({400, 300}), QRectF(12, 55, 376, 233));
}

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;

// Drives a whole ControllingPage on a test database with two cost items and one project. Tests
// store their amounts before open(), so that the first load already finds them.
class ControllingOverviewTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{item, "Baugrube"}, {QStringLiteral("ZRNV-000002"), "Verbau"}});
        fixture.project();
    }
    void TearDown() override
    {
        // The page has to go before the base fixture tears down. Left to the unique_ptr, it would
        // live until the fixture object itself is destroyed, which is later.
        page.reset();
        ZarnDatabaseFixture::TearDown();
    }
    void open()
    {
        page = ControllingPageTesting::open(project, {1400, 900}, [](const QString&, int) {});
        // A failed ASSERT leaves only this helper, not the calling test, so tests still check
        // overview() or a child of it before going on.
        ASSERT_TRUE(ZarnSettle::until([this] { return page->state().started() && !page->state().loading(); }));
        page->state().setSystem(QStringLiteral("ZARNOVA"));
        settle();
    }
    void settle()
    {
        ControllingPageTesting::settle(*page);
        // The overview's earlier content is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Null while another tab is shown. Switching tabs replaces the view, so fetch it again after
    // coming back.
    ControllingOverview* overview() const
    {
        return page->tabView() ? qobject_cast<ControllingOverview*>(page->tabView()) : nullptr;
    }

    CostFixture fixture{service(), project};
    std::unique_ptr<ControllingPage> page;
};

} // namespace

TEST_F(ControllingOverviewTest, FirstTabShowsTheFiguresAndFollowsTheAmountBasis)
{
    CostControllingRepository(service()).saveProjectCostControl(
        item, project, {{QStringLiteral("budget"), 1000.0}, {QStringLiteral("paid"), 100.0}});
    open();
    ControllingOverview* view = overview();
    ASSERT_TRUE(view);
    const QList<KpiCard*> cards = view->findChildren<KpiCard*>();
    ASSERT_EQ(cards.size(), 12);
    EXPECT_EQ(cards[0]->figure().value, ZarnFormat::money(1000.0));
    EXPECT_EQ(cards[11]->figure().subtitle, "Kostenstand ohne Umsatzsteuer");
    EXPECT_EQ(view->findChildren<ControllingChartCard*>().size(), 2);
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("controlling.lifecycle")));

    page->state().setGross(true);
    settle();
    // The view object survives the change of basis, but its content is rebuilt. The pointers in
    // `cards` must not be used after settle(), hence the second lookup.
    ASSERT_EQ(overview(), view);
    const QList<KpiCard*> gross = view->findChildren<KpiCard*>();
    ASSERT_EQ(gross.size(), 12);
    EXPECT_EQ(gross[0]->figure().value, ZarnFormat::money(1000.0 * (1 + page->state().vatPct() / 100)));
    EXPECT_EQ(gross[11]->figure().subtitle, "Kostenstand brutto (hochgerechnet)");
}

TEST_F(ControllingOverviewTest, LinkAndStripOpenTabsAndADoubleClickTheRowEditor)
{
    CostControllingRepository(service()).saveProjectCostControl(item, project, {{QStringLiteral("budget"), 500.0}});
    open();
    auto* table = overview()->findChild<ControllingOverviewTable*>();
    ASSERT_TRUE(table);
    // Two items were imported, but only the one with a stored budget is listed.
    ASSERT_EQ(table->rows().size(), 1u);
    EXPECT_EQ(table->rows()[0].zarnId, item);
    EXPECT_EQ(table->rows()[0].mark, T::StatusMark::noFigures);
    QTest::mouseDClick(table, Qt::LeftButton, {},
                       QPoint(200, ControllingOverviewTable::headHeight + ControllingOverviewTable::rowHeight / 2));
    QDialog* editor = nullptr;
    for (QDialog* d : page->findChildren<QDialog*>(QStringLiteral("controlling.rowEditor")))
        if (d->isVisible())
            editor = d;
    ASSERT_TRUE(editor);
    editor->reject();

    overview()->findChild<QPushButton*>(QStringLiteral("controlling.overview.details"))->click();
    EXPECT_EQ(page->state().tab(), "Kosten");
    page->state().setTab(ControllingPageState::tabs.first());
    settle();
    auto* strip = overview()->findChild<QWidget*>(QStringLiteral("controlling.lifecycle"));
    ASSERT_TRUE(strip);
    // The second step ("Budget") opens "Budget & Reserve".
    const double step = (strip->width() - 12.0) / 8;
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(int(6 + step * 1.5), strip->height() / 2));
    EXPECT_EQ(page->state().tab(), "Budget & Reserve");
}

TEST_F(ControllingOverviewTest, ALeftOverviewStopsFollowingThePageBeforeItsDeferredDelete)
{
    CostControllingRepository(service()).saveProjectCostControl(item, project, {{QStringLiteral("budget"), 1000.0}});
    open();
    // The QPointer turns null when the view is deleted, which lets the test tell "left but still
    // alive" from "gone".
    const QPointer<ControllingOverview> left = overview();
    ASSERT_TRUE(left);
    page->state().setTab(QStringLiteral("Kosten"));
    // A change before the event loop runs again: the left view neither shows nor rebuilds.
    page->state().setGross(true);
    ASSERT_TRUE(left);
    EXPECT_FALSE(left->isVisible());
    // Still the net figure: a view that kept following the page would have been rebuilt with the
    // gross amount.
    EXPECT_EQ(left->figures().cards[0].value, ZarnFormat::money(1000.0));
    settle();
    EXPECT_FALSE(left);
}
