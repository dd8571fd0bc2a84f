#include "core/schedule/schedule_display.h"

#include <gtest/gtest.h>

namespace {

namespace D = ScheduleDisplay;

ScheduleTask task(const QString& id, const QDate& start, const QDate& end, const QString& trade = {},
                  double progress = 0.0, bool milestone = false)
{
    ScheduleTask t;
    t.id = id;
    t.code = id;
    t.title = QStringLiteral("Vorgang ") + id;
    t.trade = trade;
    t.startDate = start;
    t.endDate = end;
    t.progress = progress;
    t.isMilestone = milestone;
    return t;
}

ScheduleTask milestone(const QString& id, const QDate& day)
{
    return task(id, day, day, {}, 0.0, true);
}

ScheduleDependency dependency(const QString& from, const QString& to,
                              ScheduleRelation relation = ScheduleRelation::finishStart)
{
    ScheduleDependency d;
    d.id = from + QLatin1Char('>') + to;
    d.predecessorId = from;
    d.successorId = to;
    d.relation = relation;
    return d;
}

const QDate march1(2025, 3, 1);

TEST(ScheduleDisplayScale, AutomaticScaleFollowsTheSpanOfAllTasks)
{
    EXPECT_EQ(D::effectiveScale(std::nullopt, {}), GanttScale::day);
    const struct {
        int span;
        GanttScale scale;
    } cases[] = {{90, GanttScale::day}, {91, GanttScale::week}, {400, GanttScale::week}, {401, GanttScale::month}};
    for (const auto& c : cases) {
        // The span runs from the earliest start to the latest end, whichever tasks carry them.
        const QList<ScheduleTask> tasks = {task("a", march1.addDays(10), march1.addDays(c.span)),
                                           task("b", march1, march1.addDays(3))};
        EXPECT_EQ(D::effectiveScale(std::nullopt, tasks), c.scale) << c.span;
    }
    const QList<ScheduleTask> year = {task("a", march1, march1.addDays(500))};
    EXPECT_EQ(D::effectiveScale(GanttScale::day, year), GanttScale::day);
}

TEST(ScheduleDisplayRange, EachScaleFramesTheShownTasks)
{
    // Day: two days before to three days after; 20 days on 1,000 px are 50 px each.
    const GanttRange day = D::shownRange({task("a", march1, march1.addDays(14))}, GanttScale::day, 1000.0);
    EXPECT_EQ(day.first, QDate(2025, 2, 27));
    EXPECT_EQ(day.last, QDate(2025, 3, 18));
    EXPECT_EQ(day.dayCount, 20);
    EXPECT_DOUBLE_EQ(day.dayWidth, 50.0);
    // A narrow panel keeps the base width; none given too.
    EXPECT_DOUBLE_EQ(D::shownRange({task("a", march1, march1.addDays(14))}, GanttScale::day, 300.0).dayWidth, 22.0);
    EXPECT_DOUBLE_EQ(D::shownRange({task("a", march1, march1.addDays(14))}, GanttScale::day, 0.0).dayWidth, 22.0);

    // Week: the Monday of the week before the first task's week to the Monday after the week that
    // follows the last task's week (last on Wednesday the 10th gives Monday the 22nd).
    const GanttRange week = D::shownRange(
        {task("a", QDate(2025, 9, 3), QDate(2025, 9, 4)), task("b", QDate(2025, 9, 5), QDate(2025, 9, 10))},
        GanttScale::week, 0.0);
    EXPECT_EQ(week.first, QDate(2025, 8, 25));
    EXPECT_EQ(week.last, QDate(2025, 9, 22));
    EXPECT_EQ(week.last.dayOfWeek(), 1);
    EXPECT_DOUBLE_EQ(week.dayWidth, 6.0);

    // Month: the month before to the month after, across the year's end.
    const GanttRange month = D::shownRange({task("a", QDate(2025, 1, 15), QDate(2025, 12, 2))}, GanttScale::month, 0.0);
    EXPECT_EQ(month.first, QDate(2024, 12, 1));
    EXPECT_EQ(month.last, QDate(2026, 1, 31));
    EXPECT_DOUBLE_EQ(month.dayWidth, 1.8);
}

TEST(ScheduleDisplayDays, DateTextsAreTheCalendarsDayMonthYear)
{
    // Every day of a few decades, leap days and the turns of centuries among them.
    for (QDate day(1899, 12, 1); day <= QDate(2101, 1, 31); day = day.addDays(1))
        ASSERT_EQ(D::dateText(day), day.toString(QStringLiteral("dd.MM.yyyy"))) << day.toJulianDay();
    EXPECT_EQ(D::dateText(QDate(2025, 3, 5)), QStringLiteral("05.03.2025"));
    // Outside four-digit years, and no date at all.
    for (const QDate& day : {QDate(999, 12, 31), QDate(10000, 1, 1), QDate(-44, 3, 15), QDate()})
        EXPECT_EQ(D::dateText(day), day.toString(QStringLiteral("dd.MM.yyyy"))) << day.toJulianDay();
    EXPECT_EQ(D::dateText(QDate()), QString());
}

TEST(ScheduleDisplayDays, CalendarArithmeticIgnoresClockChanges)
{
    EXPECT_EQ(D::ganttDays(QDate(2025, 3, 29), QDate(2025, 3, 31)), 2); // over the spring change
    EXPECT_EQ(D::ganttDays(QDate(2025, 10, 27), QDate(2025, 10, 25)), -2);
    const struct {
        QDate day;
        int week;
        int key;
    } cases[] = {{QDate(2021, 1, 3), 53, 20201228},   {QDate(2021, 1, 4), 1, 20210104},
                 {QDate(2024, 12, 30), 1, 20241230},  {QDate(2025, 1, 1), 1, 20241230},
                 {QDate(2026, 12, 31), 53, 20261228}, {QDate(2025, 3, 12), 11, 20250310}};
    for (const auto& c : cases) {
        EXPECT_EQ(D::isoWeek(c.day), c.week) << c.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(D::isoWeek(c.day), c.day.weekNumber());
        EXPECT_EQ(D::isoWeekKey(c.day), c.key) << c.day.toString(Qt::ISODate).toStdString();
    }
}

TEST(ScheduleDisplayStatus, FirstMatchingLabelWins)
{
    const QDate status(2025, 3, 12);
    ScheduleTask completedLate = task("a", march1, QDate(2025, 3, 5), {}, 100.0);
    ScheduleTask statusCompleted = task("b", march1, QDate(2025, 3, 5));
    statusCompleted.status = QStringLiteral("completed");
    const struct {
        ScheduleTask task;
        const char* label;
        bool late;
    } cases[] = {
        {completedLate, "Erledigt", false},
        {statusCompleted, "Erledigt", false},
        {task("c", march1, QDate(2025, 3, 11), {}, 50.0), "Überfällig", true},
        {task("d", march1, status, {}, 50.0), "In Ausführung", false},
        {task("e", march1, status), "Geplant", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(D::statusLabel(c.task, status), QString::fromUtf8(c.label)) << c.task.id.toStdString();
        EXPECT_EQ(D::isLate(c.task, status), c.late) << c.task.id.toStdString();
    }
    EXPECT_EQ(D::statusColor(completedLate, status), QColor(0x2F, 0x9B, 0x62));
    EXPECT_EQ(D::statusColor(cases[2].task, status), QColor(0xD9, 0x4A, 0x4A));
}

TEST(ScheduleDisplayTrades, ColoursFollowTheSortedTradesOfAllTasks)
{
    const QList<ScheduleTask> tasks = {task("a", march1, march1, QStringLiteral("Zimmerei")),
                                       task("b", march1, march1, QStringLiteral("maler")),
                                       task("c", march1, march1, QStringLiteral("Abbruch")),
                                       task("d", march1, march1, QStringLiteral("Maler")),
                                       task("e", march1, march1, QString()),
                                       task("f", march1, march1, QStringLiteral("Abbruch"))};
    EXPECT_EQ(D::trades(tasks),
              (QStringList{QStringLiteral("Alle Gewerke"), QStringLiteral("Zimmerei"), QStringLiteral("maler"),
                           QStringLiteral("Abbruch"), QStringLiteral("Maler")}));
    // Sorted by character codes: Abbruch, Maler, Zimmerei, maler.
    EXPECT_EQ(D::tradeColor(tasks, QStringLiteral("Abbruch")), QColor(0x14, 0x78, 0xD4));
    EXPECT_EQ(D::tradeColor(tasks, QStringLiteral("Maler")), QColor(0x2F, 0x9B, 0x62));
    EXPECT_EQ(D::tradeColor(tasks, QStringLiteral("Zimmerei")), QColor(0xE5, 0x9A, 0x19));
    EXPECT_EQ(D::tradeColor(tasks, QStringLiteral("maler")), QColor(0x8A, 0x5B, 0xD1));
    EXPECT_EQ(D::tradeColor(tasks, QString()), QColor(0x7A, 0x8C, 0xA0));
    // A trade of no task takes a stable colour of its name, the same each time.
    const GanttTradePalette palette(tasks);
    EXPECT_EQ(palette.color(QStringLiteral("Dach")), GanttTradePalette().color(QStringLiteral("Dach")));
    // The eleventh trade wraps round to the first colour.
    QList<ScheduleTask> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.append(task(QString::number(i), march1, march1, QStringLiteral("G%1").arg(i, 2, 10, QLatin1Char('0'))));
    EXPECT_EQ(D::tradeColor(eleven, QStringLiteral("G10")), D::tradeColor(eleven, QStringLiteral("G00")));
    // A filter does not change a colour: the palette is built from all tasks.
    EXPECT_EQ(D::barColor(tasks[1], true, march1, palette), QColor(0x8A, 0x5B, 0xD1));
    EXPECT_EQ(D::barColor(tasks[1], false, march1, palette), QColor(0x5B, 0x7F, 0xA6));
}

TEST(ScheduleDisplayLegend, TradesSortedAtMostEightThenMilestone)
{
    QList<ScheduleTask> tasks;
    for (const char* trade :
         {"Maler", "maler", "Dach", "Estrich", "Fenster", "Gerüst", "Heizung", "Innenputz", "Abbruch", "Zimmerei"})
        tasks.append(task(QString::fromUtf8(trade), march1, march1, QString::fromUtf8(trade)));
    const GanttTradePalette palette(tasks);
    QStringList labels;
    for (const GanttLegendEntry& entry : D::legend(tasks, true, palette))
        labels.append(entry.label);
    EXPECT_EQ(labels, (QStringList{"Abbruch", "Dach", "Estrich", "Fenster", "Gerüst", "Heizung", "Innenputz", "Maler",
                                   "Meilenstein"}));
    labels.clear();
    for (const GanttLegendEntry& entry : D::legend(tasks, false, palette))
        labels.append(entry.label);
    EXPECT_EQ(labels, (QStringList{"Geplant", "In Ausführung", "Überfällig", "Erledigt", "Meilenstein"}));
}

TEST(ScheduleDisplayTexts, RowDetailAndScopeText)
{
    const struct {
        std::optional<ScheduleScopeSummary> summary;
        const char* text;
    } cases[] = {
        {ScheduleScopeSummary{2, 1, 3}, " · 2 LV · 1 Ort · 3 offen"},
        {ScheduleScopeSummary{0, 2, 0}, " · 2 Orte"},
        {ScheduleScopeSummary{1, 0, 0}, " · 1 LV"},
        {ScheduleScopeSummary{0, 0, 5}, ""}, // open issues alone count for nothing
        {std::nullopt, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(D::scopeText(c.summary), QString::fromUtf8(c.text));

    EXPECT_EQ(
        D::rowDetail(task("a", march1, march1, QStringLiteral("Trockenbau"), 40.0), ScheduleScopeSummary{2, 1, 3}),
        QStringLiteral("Trockenbau · 40 % · 2 LV · 1 Ort · 3 offen"));
    EXPECT_EQ(D::rowDetail(milestone("m", march1), std::nullopt), QStringLiteral("Meilenstein"));
    EXPECT_EQ(D::rowDetail(task("b", march1, march1, {}, 12.6), std::nullopt), QStringLiteral("Ohne Gewerk · 13 %"));

    ScheduleTask withCompany = task("c", QDate(2025, 2, 3), QDate(2025, 2, 7), {}, 40.0);
    withCompany.title = QStringLiteral("Estrich");
    EXPECT_EQ(D::barTooltip(withCompany), QStringLiteral("Estrich\n03.02.2025 – 07.02.2025 · 40 %"));
    withCompany.company = QStringLiteral("Muster GmbH");
    EXPECT_EQ(D::barTooltip(withCompany), QStringLiteral("Estrich\n03.02.2025 – 07.02.2025 · 40 %\nMuster GmbH"));
    EXPECT_EQ(D::milestoneTooltip(milestone("m", QDate(2025, 2, 3))), QStringLiteral("Vorgang m\n03.02.2025"));
}

TEST(ScheduleDisplayGeometry, BarsAndMilestones)
{
    // A one-day task in month scale would be 1.8 px and is drawn 6 px wide.
    const QRectF narrow = D::barRect(task("a", QDate(2025, 3, 5), QDate(2025, 3, 5)), 2, march1, 1.8);
    EXPECT_DOUBLE_EQ(narrow.width(), 6.0);
    EXPECT_DOUBLE_EQ(narrow.left(), 4 * 1.8);
    EXPECT_DOUBLE_EQ(narrow.top(), 2 * 44.0 + 10.0);
    EXPECT_DOUBLE_EQ(narrow.height(), 24.0);
    EXPECT_DOUBLE_EQ(D::barRect(task("b", march1, QDate(2025, 3, 3)), 0, march1, 22.0).width(), 66.0);
    // The diamond is centred on its start day and its row.
    const QRectF diamond = D::milestoneRect(milestone("m", QDate(2025, 3, 3)), 1, march1, 22.0);
    EXPECT_EQ(diamond.center(), QPointF(2 * 22.0 + 11.0, 44.0 + 22.0));
    EXPECT_EQ(diamond.size(), QSizeF(14.0, 14.0));
}

TEST(ScheduleDisplayGeometry, StatusLineOnlyInsideTheRange)
{
    const GanttRange range{march1, QDate(2025, 3, 10), 10, 20.0};
    EXPECT_EQ(D::statusLineX(range, QDate(2025, 3, 4)), std::optional<double>(70.0));
    EXPECT_EQ(D::statusLineX(range, march1), std::optional<double>(10.0));
    EXPECT_EQ(D::statusLineX(range, QDate(2025, 2, 28)), std::nullopt);
    EXPECT_EQ(D::statusLineX(range, QDate(2025, 3, 11)), std::nullopt);
}

TEST(ScheduleDisplayHeader, BandsGroupDaysAndTintTheStatusDate)
{
    // Week scale: the last column is a single Monday with an empty cell; a status date up to six
    // days after it still tints it.
    const GanttRange week = D::shownRange({task("a", QDate(2025, 9, 3), QDate(2025, 9, 10))}, GanttScale::week, 0.0);
    const QList<GanttHeaderCell> weeks = D::headerBottom(week, GanttScale::week, QDate(2025, 9, 28));
    ASSERT_FALSE(weeks.isEmpty());
    EXPECT_EQ(weeks.first().label, QStringLiteral("KW 35"));
    EXPECT_EQ(weeks.last().dayCount, 1);
    EXPECT_EQ(weeks.last().label, QString());
    EXPECT_EQ(weeks.last().fill, GanttHeaderCell::Fill::status);
    EXPECT_EQ(D::headerBottom(week, GanttScale::week, QDate(2025, 9, 29)).last().fill, GanttHeaderCell::Fill::soft);
    int tinted = 0;
    for (const GanttHeaderCell& cell : D::headerBottom(week, GanttScale::week, QDate(2025, 9, 10)))
        tinted += cell.fill == GanttHeaderCell::Fill::status ? 1 : 0;
    EXPECT_EQ(tinted, 1);

    // Day scale: weekday letter above the number, the status day tinted, weekends on the page colour.
    const GanttRange days{QDate(2025, 2, 27), QDate(2025, 3, 5), 7, 22.0};
    const QList<GanttHeaderCell> cells = D::headerBottom(days, GanttScale::day, QDate(2025, 3, 3));
    ASSERT_EQ(cells.size(), 7);
    EXPECT_EQ(cells[0].weekday, QStringLiteral("D"));
    EXPECT_EQ(cells[0].label, QStringLiteral("27"));
    EXPECT_EQ(cells[2].fill, GanttHeaderCell::Fill::page); // Saturday 1 March
    EXPECT_EQ(cells[4].fill, GanttHeaderCell::Fill::status);
    EXPECT_TRUE(cells[4].statusDay);
    EXPECT_EQ(cells[5].fill, GanttHeaderCell::Fill::soft);
    const QList<GanttHeaderCell> top = D::headerTop(days, GanttScale::day);
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0].label, QStringLiteral("Feb")); // 44 px: the short name
    EXPECT_EQ(top[1].label, QStringLiteral("März 2025"));
    EXPECT_DOUBLE_EQ(top[1].x, 44.0);
    EXPECT_TRUE(top[1].strong);

    // Month scale: years on top (labelled from 30 px), months below, the status month tinted.
    const GanttRange months = D::shownRange({task("a", QDate(2025, 11, 3), QDate(2026, 2, 2))}, GanttScale::month, 0.0);
    const QList<GanttHeaderCell> years = D::headerTop(months, GanttScale::month);
    ASSERT_EQ(years.size(), 2);
    EXPECT_EQ(years[0].label, QStringLiteral("2025"));
    const QList<GanttHeaderCell> monthCells = D::headerBottom(months, GanttScale::month, QDate(2026, 1, 20));
    ASSERT_EQ(monthCells.size(), 6);
    EXPECT_EQ(monthCells[0].label, QStringLiteral("Okt"));
    EXPECT_EQ(monthCells[3].fill, GanttHeaderCell::Fill::status);
    EXPECT_EQ(monthCells[2].fill, GanttHeaderCell::Fill::soft);
}

TEST(ScheduleDisplayArrows, EndsFollowTheRelationAndMilestones)
{
    const double w = 20.0;
    const ScheduleTask a = task("a", QDate(2025, 3, 2), QDate(2025, 3, 4));   // x 20 … 80
    const ScheduleTask b = task("b", QDate(2025, 3, 10), QDate(2025, 3, 12)); // x 180 … 240
    const struct {
        ScheduleRelation relation;
        double from;
        double to;
    } cases[] = {{ScheduleRelation::finishStart, 80.0, 180.0},
                 {ScheduleRelation::startStart, 20.0, 180.0},
                 {ScheduleRelation::finishFinish, 80.0, 240.0},
                 {ScheduleRelation::startFinish, 20.0, 240.0}};
    for (const auto& c : cases) {
        const GanttArrow arrow = D::arrow(a, 0, b, 1, c.relation, march1, w);
        EXPECT_EQ(arrow.points.first(), QPointF(c.from, 22.0)) << code(c.relation).toStdString();
        EXPECT_EQ(arrow.points.last(), QPointF(c.to, 66.0)) << code(c.relation).toStdString();
        // The head always points to the right.
        EXPECT_EQ(arrow.head.first(), QPointF(c.to, 66.0));
        EXPECT_LT(arrow.head[1].x(), arrow.head[0].x());
        EXPECT_LT(arrow.head[2].x(), arrow.head[0].x());
    }
    // A straight FS arrow: stub 6 px right, down, then across.
    EXPECT_EQ(D::arrow(a, 0, b, 1, ScheduleRelation::finishStart, march1, w).points,
              (QList<QPointF>{{80, 22}, {86, 22}, {86, 66}, {180, 66}}));

    // Milestones: leave 7 px right of the centre, enter 7 px left of it.
    const ScheduleTask m = milestone("m", QDate(2025, 3, 6)); // centre x 110
    EXPECT_EQ(D::arrow(m, 0, b, 1, ScheduleRelation::finishStart, march1, w).points.first(), QPointF(117.0, 22.0));
    EXPECT_EQ(D::arrow(a, 0, m, 1, ScheduleRelation::finishStart, march1, w).points.last(), QPointF(103.0, 66.0));
}

TEST(ScheduleDisplayArrows, DetourAlongTheSuccessorsRowEdge)
{
    const double w = 20.0;
    const ScheduleTask early = task("a", QDate(2025, 3, 2), QDate(2025, 3, 4)); // x 20 … 80
    const ScheduleTask late = task("b", QDate(2025, 3, 6), QDate(2025, 3, 9));  // x 100 … 180
    // To an earlier row whose target lies left of the stub: along the successor's lower edge.
    EXPECT_EQ(D::arrow(late, 3, early, 1, ScheduleRelation::finishStart, march1, w).points,
              (QList<QPointF>{{180, 154}, {186, 154}, {186, 88}, {12, 88}, {12, 66}, {20, 66}}));
    // To a later row: along its upper edge.
    EXPECT_EQ(D::arrow(late, 0, early, 2, ScheduleRelation::finishStart, march1, w).points,
              (QList<QPointF>{{180, 22}, {186, 22}, {186, 88}, {12, 88}, {12, 110}, {20, 110}}));
    // Only dependencies between shown tasks are drawn, in their order.
    const std::vector<GanttArrow> shown =
        D::arrows({early, late}, {dependency("a", "b"), dependency("a", "gone"), dependency("gone", "b")}, march1, w);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].fromRow, 0);
    EXPECT_EQ(shown[0].toRow, 1);
}

} // namespace
