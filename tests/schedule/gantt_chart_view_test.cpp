/*
 * Tests the Gantt chart: a table and a timeline side by side that show one snapshot of tasks,
 * dependencies and settings. The view never applies a user's choice itself in these tests; it
 * sends a signal and changes when the next snapshot arrives. Painting is checked by drawing the
 * timeline's painters into an image and reading single pixels, at places worked out with the same
 * geometry functions as the bars. The last group tests the painters without a view: when they ask
 * for a repaint, how arrows are found by row, and how their lines are stroked.
 */
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_table_view.h"
#include "schedule/gantt/gantt_chart_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <random>

namespace {

// A Saturday, which the weekend check relies on.
const QDate march1(2025, 3, 1);

// Progress is in percent, so 100.0 means done. Every task gets the same trade, which leaves one
// trade entry for the legend.
ScheduleTask task(const QString& id, const QDate& start, const QDate& end, double progress = 0.0,
                  bool milestone = false)
{
    ScheduleTask t;
    t.id = id;
    t.code = id;
    t.title = QStringLiteral("Vorgang ") + id;
    t.trade = QStringLiteral("Rohbau");
    t.startDate = start;
    t.endDate = end;
    t.progress = progress;
    t.isMilestone = milestone;
    return t;
}

ScheduleDependency dependency(const QString& from, const QString& to)
{
    ScheduleDependency d;
    // Built from both ends, so two dependencies differ in id as long as they join different tasks.
    d.id = from + QLatin1Char('>') + to;
    d.predecessorId = from;
    d.successorId = to;
    return d;
}

GanttSnapshot snapshotOf(const QList<ScheduleTask>& tasks, const QDate& statusDate,
                         const QList<ScheduleDependency>& dependencies = {})
{
    GanttSnapshot snapshot;
    // Shown and all tasks start out equal; a test that wants a filter replaces shownTasks
    // afterwards.
    snapshot.shownTasks = tasks;
    snapshot.allTasks = tasks;
    snapshot.dependencies = dependencies;
    snapshot.statusDate = statusDate;
    return snapshot;
}

// Many short tasks one after the other, each following the one before.
GanttSnapshot longSchedule(int count)
{
    QList<ScheduleTask> tasks;
    QList<ScheduleDependency> dependencies;
    for (int i = 0; i < count; ++i) {
        // The start days repeat after 40 tasks, so the schedule never covers more than 43 days,
        // from day 0 to day 39 + 3, however many rows it has.
        tasks.append(task(QStringLiteral("t%1").arg(i), march1.addDays(i % 40), march1.addDays(i % 40 + 3)));
        // The first task has no predecessor, so count tasks give count - 1 dependencies, and the
        // dependency at index k joins rows k and k + 1.
        if (i > 0)
            dependencies.append(dependency(QStringLiteral("t%1").arg(i - 1), QStringLiteral("t%1").arg(i)));
    }
    return snapshotOf(tasks, march1.addDays(10), dependencies);
}

class GanttChartViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0);
        view.resize(1600, 900);
    }
    // The theme context is shared by the whole process, so it is cleared for the next test. The
    // view is destroyed only after this.
    void TearDown() override { ZarnThemeContext::instance().clear(); }

    void showWith(GanttSnapshot snapshot)
    {
        view.setSnapshot(std::move(snapshot));
        view.show();
        // A failed ASSERT leaves only this helper, not the test that called it. The wait makes
        // sure that the layout and the scroll ranges are settled before a test reads them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
    }

    // The body of the timeline as painted, without scrolling.
    QImage body() const
    {
        const GanttTimeline* timeline = view.timeline();
        QImage image(timeline->bodySize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The whole body is given as the area to paint, in body coordinates, so the rectangles
        // from ScheduleDisplay can be used as pixel positions directly. Grid, bars and overlay
        // follow in this order because each paints over the one before.
        const QRectF all(QPointF(0, 0), QSizeF(image.size()));
        timeline->grid().paint(painter, all);
        timeline->bars().paint(painter, all);
        timeline->overlay().paint(painter, all);
        return image;
    }

    QPoint bodyPoint(double x, double y) const
    {
        // Mouse events need viewport coordinates, so the scrolled distance is taken off the body
        // position.
        return QPoint(qRound(x) - view.timeline()->horizontalScrollBar()->value(),
                      qRound(y) - view.timeline()->verticalScrollBar()->value());
    }

    GanttChartView view;
};

TEST_F(GanttChartViewTest, TableAndTimelineScrollTogether)
{
    showWith(longSchedule(200));
    QScrollBar* table = view.table()->verticalScrollBar();
    QScrollBar* chart = view.timeline()->verticalScrollBar();
    // Rows are 44 pixels high. The range has to reach past 6600 so that none of the positions set
    // below, at most 44 * 120 + 5 = 5285, is clamped.
    ASSERT_GT(table->maximum(), 44 * 150);
    table->setValue(44 * 37);
    EXPECT_EQ(chart->value(), 44 * 37);
    // The 5 extra pixels lie between two rows, so the table has to follow by pixels and not row by
    // row.
    chart->setValue(44 * 120 + 5);
    EXPECT_EQ(table->value(), 44 * 120 + 5);
    table->setValue(0);
    EXPECT_EQ(chart->value(), 0);
    // The end of the table lies a scroll bar's height short of the timeline's, which is clamped.
    chart->setValue(chart->maximum());
    EXPECT_EQ(table->value(), std::min(chart->maximum(), table->maximum()));
}

TEST_F(GanttChartViewTest, AFilterKeepsTheScaleOfTheWholeProject)
{
    GanttSnapshot snapshot =
        snapshotOf({task("a", march1, march1.addDays(3)), task("b", march1, march1.addDays(200))}, march1);
    // Only the short task a stays visible, while b with its 200 days remains in allTasks.
    snapshot.shownTasks = {snapshot.allTasks.first()};
    showWith(snapshot);
    EXPECT_EQ(view.scale(), GanttScale::week);
    EXPECT_EQ(view.rows()->rowCount(), 1);
    // The scale follows all tasks, but the range follows the shown ones: it ends in March,
    // although b runs until 17 September.
    EXPECT_EQ(view.range().last, QDate(2025, 3, 17));
}

TEST_F(GanttChartViewTest, PaintsWeekendsStatusLineAndLateBorders)
{
    // Saturday 1 March starts the range at 27 February; status date 5 March.
    const QDate status(2025, 3, 5);
    // All three cases are relative to 5 March: "late" ended on the 3rd at 30 percent, "done" ended
    // the same day at 100, and "open" starts only on the 6th. They fill rows 0, 1 and 2.
    showWith(snapshotOf({task("late", march1, QDate(2025, 3, 3), 30.0), task("done", march1, QDate(2025, 3, 3), 100.0),
                         task("open", QDate(2025, 3, 6), QDate(2025, 3, 10))},
                        status));
    const GanttRange& range = view.range();
    ASSERT_EQ(view.scale(), GanttScale::day);
    const QImage image = body();
    const double w = range.dayWidth;
    // Gives the left edge of a day; half a day's width is added where its middle is wanted.
    const auto xOf = [&](const QDate& day) { return ScheduleDisplay::dayX(range.first, day, w); };

    // The status line in the middle of its day, over the row of an open task: the reddest column
    // near there is that middle.
    const double middle = xOf(status) + w / 2.0;
    int reddest = -1;
    int best = -1;
    for (int x = qRound(middle) - 3; x <= qRound(middle) + 3; ++x) {
        // Red minus green tells the red line from white and grey, where the two channels are about
        // equal. The pixel lies 3 below the top of the third row.
        const QColor c = image.pixelColor(x, 44 * 2 + 3);
        if (c.red() - c.green() > best) {
            best = c.red() - c.green();
            reddest = x;
        }
    }
    // Pixel x covers the space from x to x + 1, so its centre is x + 0.5. One pixel of difference
    // is allowed for smoothing.
    EXPECT_LE(std::abs(reddest + 0.5 - middle), 1.0);
    EXPECT_GT(best, 100);
    // Weekend shading: the Saturday column in an empty part of the last row.
    const QColor weekend = image.pixelColor(qRound(xOf(march1) + w / 2.0), 44 * 2 + 40);
    EXPECT_EQ(weekend, zarn().background.toQColor());
    // 4 March is a Tuesday. Without this check a grid that painted every day like a weekend would
    // pass.
    EXPECT_NE(image.pixelColor(qRound(xOf(QDate(2025, 3, 4)) + w / 2.0), 44 * 2 + 40), weekend);

    // The late bar has the red border; the task completed past its end has none.
    const QRectF late = ScheduleDisplay::barRect(view.snapshot().shownTasks[0], 0, range.first, w);
    const QRectF done = ScheduleDisplay::barRect(view.snapshot().shownTasks[1], 1, range.first, w);
    const auto redness = [&](const QRectF& bar) {
        // 0.8 pixels inside the right edge falls on the border, at half the bar's height and so
        // away from its corners.
        const QColor c = image.pixelColor(qRound(bar.right() - 0.8), qRound(bar.center().y()));
        return c.red() - c.green();
    };
    EXPECT_GT(redness(late), 80);
    EXPECT_LT(redness(done), 20);
    EXPECT_EQ(ScheduleDisplay::statusLabel(view.snapshot().shownTasks[1], status), QStringLiteral("Erledigt"));
}

TEST_F(GanttChartViewTest, TapsOpenTasksButNotMilestones)
{
    // The milestone starts and ends on the same day and sits in row 1, below the task's bar.
    showWith(snapshotOf(
        {task("a", QDate(2025, 3, 3), QDate(2025, 3, 7)), task("m", QDate(2025, 3, 10), QDate(2025, 3, 10), 0.0, true)},
        march1));
    QSignalSpy edits(&view, &GanttChartView::editRequested);
    const GanttRange& range = view.range();
    const QRectF bar = ScheduleDisplay::barRect(view.snapshot().shownTasks[0], 0, range.first, range.dayWidth);
    // A scroll area receives mouse events through its viewport, so the clicks go there and not to
    // the timeline itself.
    QWidget* body = view.timeline()->viewport();
    QTest::mouseClick(body, Qt::LeftButton, {}, bodyPoint(bar.center().x(), bar.center().y()));
    ASSERT_EQ(edits.size(), 1);
    // takeFirst also empties the spy, so the zero after the next click speaks for the milestone
    // alone.
    EXPECT_EQ(edits.takeFirst().at(0).toString(), QStringLiteral("a"));

    const QRectF diamond =
        ScheduleDisplay::milestoneRect(view.snapshot().shownTasks[1], 1, range.first, range.dayWidth);
    QTest::mouseClick(body, Qt::LeftButton, {}, bodyPoint(diamond.center().x(), diamond.center().y()));
    EXPECT_EQ(edits.size(), 0);
    // The diamond is found at the clicked spot, so the missing signal comes from its being a
    // milestone and not from a click that went astray.
    const std::optional<GanttHit> hit = view.timeline()->bars().hitTest(diamond.center());
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->milestone);
    EXPECT_EQ(view.timeline()->bars().tooltipAt(diamond.center()), QStringLiteral("Vorgang m\n10.03.2025"));
    // Row 1 at the dates of task a is empty, since the milestone lies on 10 March: a hit needs the
    // right row as well as the right day.
    EXPECT_FALSE(view.timeline()->bars().hitTest(QPointF(bar.center().x(), 44.0 + 3.0)));

    // A tap on a table row outside its menu opens the task too.
    QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {}, QPoint(150, 44 + 20));
    // y = 64 lies in the second row, which runs from 44 to 88. In the table a milestone does open,
    // unlike its diamond in the timeline.
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits.takeFirst().at(0).toString(), QStringLiteral("m"));
}

TEST_F(GanttChartViewTest, ChoicesGoOutAndComeBackInTheSnapshot)
{
    showWith(snapshotOf({task("a", march1, march1.addDays(3))}, march1));
    QSignalSpy scales(&view, &GanttChartView::scaleChosen);
    QSignalSpy colours(&view, &GanttChartView::colorByTradeChosen);
    // The number at the end of the name is the position of the choice: scale.0 is the day, scale.2
    // the month.
    auto* month = view.findChild<QAbstractButton*>(QStringLiteral("schedule.scale.2"));
    auto* byTrade = view.findChild<QAbstractButton*>(QStringLiteral("schedule.colorBy.1"));
    ASSERT_TRUE(month && byTrade);
    EXPECT_TRUE(view.findChild<QAbstractButton*>(QStringLiteral("schedule.scale.0"))->isChecked());
    month->click();
    byTrade->click();
    ASSERT_EQ(scales.size(), 1);
    EXPECT_EQ(scales.first().at(0).value<GanttScale>(), GanttScale::month);
    ASSERT_EQ(colours.size(), 1);
    EXPECT_TRUE(colours.first().at(0).toBool());
    // Nothing changed until the next snapshot says so.
    EXPECT_FALSE(month->isChecked());
    EXPECT_EQ(view.scale(), GanttScale::day);
    // A copy of the current snapshot with both choices entered, as the owner of the view would
    // send it back.
    GanttSnapshot next = view.snapshot();
    next.scale = GanttScale::month;
    next.colorByTrade = true;
    view.setSnapshot(next);
    EXPECT_TRUE(month->isChecked());
    EXPECT_TRUE(byTrade->isChecked());
    // Coloured by trade, the legend starts with the trades and ends with the milestone, even
    // though this schedule has none.
    EXPECT_EQ(view.legend().first().label, QStringLiteral("Rohbau"));
    EXPECT_EQ(view.legend().last().label, QStringLiteral("Meilenstein"));
}

TEST(GanttPainters, RepaintRules)
{
    GanttGridPainter grid;
    grid.start = march1;
    grid.dayCount = 30;
    grid.dayWidth = 22.0;
    grid.rowCount = 5;
    grid.lineColor = Qt::gray;
    grid.weekendColor = Qt::lightGray;
    GanttGridPainter same = grid;
    same.weekendColor = Qt::white; // not one of the fields that count
    // The new painter is asked and the one painted before is the argument.
    EXPECT_FALSE(same.shouldRepaint(grid));
    GanttGridPainter wider = grid;
    wider.dayWidth = 23.0;
    EXPECT_TRUE(wider.shouldRepaint(grid));
    GanttGridPainter moreRows = grid;
    moreRows.rowCount = 6;
    EXPECT_TRUE(moreRows.shouldRepaint(grid));

    // The overlay painter holds its lists through shared pointers and compares the pointers, not
    // the tasks. Equal pointers therefore mean no repaint, which spares a comparison of long
    // lists.
    auto tasks = std::make_shared<const QList<ScheduleTask>>(QList<ScheduleTask>{task("a", march1, march1)});
    auto dependencies = std::make_shared<const QList<ScheduleDependency>>();
    const GanttOverlayPainter overlay(tasks, dependencies, march1, 22.0, 30, march1, Qt::gray);
    EXPECT_FALSE(GanttOverlayPainter(tasks, dependencies, march1, 22.0, 30, march1, Qt::gray).shouldRepaint(overlay));
    // Another list object with the same tasks still counts as new.
    auto copy = std::make_shared<const QList<ScheduleTask>>(*tasks);
    EXPECT_TRUE(GanttOverlayPainter(copy, dependencies, march1, 22.0, 30, march1, Qt::gray).shouldRepaint(overlay));
    EXPECT_TRUE(
        GanttOverlayPainter(tasks, dependencies, march1, 22.0, 30, march1.addDays(1), Qt::gray).shouldRepaint(overlay));
}

TEST(GanttPainters, ArrowIndexFindsArrowsByTheRowsTheySpan)
{
    const GanttSnapshot schedule = longSchedule(100);
    QList<ScheduleDependency> dependencies = schedule.dependencies;
    // Appended last, so it gets index 99 after the 99 dependencies of the 100 tasks, 0 to 98.
    dependencies.append(dependency(QStringLiteral("t2"), QStringLiteral("t90"))); // spans almost all
    auto tasks = std::make_shared<const QList<ScheduleTask>>(schedule.shownTasks);
    const GanttOverlayPainter overlay(tasks, std::make_shared<const QList<ScheduleDependency>>(dependencies), march1,
                                      22.0, 60, march1, Qt::gray);
    ASSERT_EQ(overlay.arrows().size(), 100u);
    // Both row numbers are included. Arrow 49 counts because it ends in row 50, and arrow 99
    // because it passes through on its way from row 2 to row 90.
    const std::vector<int> middle = overlay.arrowsInRows(50, 52);
    // Dependency k runs from row k to row k + 1: t49→t50 to t52→t53, and the long one, each once.
    EXPECT_EQ(middle, (std::vector<int>{49, 50, 51, 52, 99}));
    // The long arrow ends at row 90 and is left out here. Arrow 94 reaches row 95 with its end,
    // and 98 is the last one there is.
    EXPECT_EQ(overlay.arrowsInRows(95, 99), (std::vector<int>{94, 95, 96, 97, 98}));
}

// The arrows' lines stroked through a layer land on the same pixels, in the same colour, as a
// straight stroke: overlapping and crossing lines at fractional places, over a picture, under a
// scroll offset and a clip.
TEST(GanttPainters, LinesThroughALayerAreTheStraightStroke)
{
    // A fixed seed draws the same lines on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // The ranges go beyond the 640 × 480 image on every side, so some lines are cut by its edge
    // and by the clip.
    std::uniform_real_distribution<double> x(-40.0, 700.0);
    std::uniform_real_distribution<double> y(-40.0, 500.0);
    QPainterPath lines;
    for (int i = 0; i < 300; ++i) {
        // Each line runs level to a corner and then straight up or down. All 300 share one path,
        // so they cross and overlap within a single stroke.
        const QPointF from(x(random), y(random));
        const QPointF corner(x(random), from.y());
        lines.moveTo(from);
        lines.lineTo(corner);
        lines.lineTo(corner.x(), y(random));
    }
    QImage background(640, 480, QImage::Format_ARGB32_Premultiplied);
    // Neighbouring pixels differ in colour, so a line that is shifted or blended differently shows
    // up in the comparison.
    for (int row = 0; row < background.height(); ++row)
        for (int column = 0; column < background.width(); ++column)
            background.setPixel(column, row, qRgba(column % 256, row % 256, (column * row) % 256, 255));
    QColor stroke(90, 90, 110);
    // Half-transparent on purpose: one stroke of a whole path blends each pixel once, so a layer
    // that darkened the crossings would be found out.
    stroke.setAlphaF(0.8f);
    const QPen pen(stroke, 1.1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    for (const QPointF& offset : {QPointF(0, 0), QPointF(37, 12)}) {
        // The clip moves with the offset and the painter moves back by it, so both rounds clip the
        // same part of the image, from (20, 15) on, but show different lines in it.
        const QRectF clip = QRectF(20, 15, 560, 400).translated(offset);
        const auto draw = [&](bool layered) {
            QImage image = background.copy();
            QPainter painter(&image);
            // The shift has to come before the clip, because setClipRect reads its rectangle in
            // the coordinates valid at that moment.
            painter.translate(-offset);
            painter.setClipRect(clip);
            if (layered)
                GanttOverlayPainter::strokeInLayer(painter, lines, pen, clip);
            else
                painter.strokePath(lines, pen);
            return image;
        };
        // Comparing two images checks every pixel exactly, with no tolerance for rounding.
        EXPECT_TRUE(draw(true) == draw(false)) << offset.x();
    }
}

} // namespace
