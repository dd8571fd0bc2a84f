/*
 * Checks ScheduleCalculation from the bottom up: first its workday calendar, then the ordering of
 * tasks by dependencies, the recalculation built on both, the conflict findings and the lookahead
 * window. Each test builds its small schedule with the helper functions, mostly in March 2025.
 * Calendar results are held against fixed dates and against a slow walk that steps one day at a
 * time, so a shortcut in the calculation cannot confirm itself. Lists are reduced to ids or joined
 * texts, which lets one comparison cover both content and order. Refusals are mostly compared by
 * their German message, obtained through errorOf.
 */
#include "core/data/site_records/local_zone.h"
#include "core/schedule/schedule_calculation.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

namespace {

using Calc = ScheduleCalculation;

QDate day(int year, int month, int d)
{
    return QDate(year, month, d);
}

// March 2025 begins on a Saturday, so the 3rd, 10th and 17th are Mondays and the 8th and 9th a
// weekend. The expected dates in the tests rest on this.
QDate march(int d)
{
    return QDate(2025, 3, d);
}

ScheduleTask task(const QString& id, const QDate& start, const QDate& end, bool milestone = false)
{
    ScheduleTask t;
    t.id = id;
    t.projectId = QStringLiteral("p1");
    t.code = id;
    t.title = QStringLiteral("Vorgang ") + id;
    // Filled in for each task, so the finding about a missing responsible person appears only
    // where a test blanks the field.
    t.responsible = QStringLiteral("Bauleitung");
    t.startDate = start;
    t.endDate = end;
    t.isMilestone = milestone;
    return t;
}

// The defaults give the plain case: the successor may start on the first workday after the
// predecessor's end. The id is built from the pair, so two dependencies between the same tasks
// also share their id.
ScheduleDependency dependency(const QString& predecessor, const QString& successor,
                              ScheduleRelation relation = ScheduleRelation::finishStart, qint64 lag = 0)
{
    ScheduleDependency d;
    d.id = predecessor + QLatin1Char('>') + successor;
    d.projectId = QStringLiteral("p1");
    d.predecessorId = predecessor;
    d.successorId = successor;
    d.relation = relation;
    d.lagWorkdays = lag;
    return d;
}

// The calendar as the plain day-by-day walk defines it.
QDate steppedWorkdays(QDate date, qint64 count)
{
    // Zero steps cannot be walked, so this case leans on normalizeWorkday, which has fixed
    // expectations of its own in the first test.
    if (count == 0)
        return Calc::normalizeWorkday(date);
    const int direction = count > 0 ? 1 : -1;
    // The date moves before it is counted, so the start day never uses up a step. Friday the 7th
    // plus 1 passes the 8th and 9th uncounted and stops on Monday the 10th.
    for (qint64 used = 0; used < std::abs(count);) {
        date = date.addDays(direction);
        // Qt numbers the days from Monday as 1 to Sunday as 7. Public holidays are not known here:
        // 1 January 2026, a Thursday, counts as a workday.
        if (date.dayOfWeek() <= 5)
            ++used;
    }
    return date;
}

// Both ends are included, and an end before the start gives 0 because the loop is not entered. The
// start is taken by value since it serves as the moving day.
qint64 steppedDuration(QDate start, const QDate& end)
{
    qint64 count = 0;
    for (; start <= end; start = start.addDays(1))
        count += start.dayOfWeek() <= 5 ? 1 : 0;
    return count;
}

QStringList idsOf(const QList<ScheduleTask>& tasks)
{
    QStringList ids;
    for (const ScheduleTask& t : tasks)
        ids.append(t.id);
    return ids;
}

ScheduleTask byId(const QList<ScheduleTask>& tasks, const QString& id)
{
    for (const ScheduleTask& t : tasks) {
        if (t.id == id)
            return t;
    }
    // Reported without stopping the test, because GoogleTest's fatal failures can only be used in
    // functions that return void. The caller goes on with a default task.
    ADD_FAILURE() << "no task " << id.toStdString();
    return {};
}

// The date-time cases take their day in local time, so the zone decides the result. Read as UTC,
// the last one would stay on Tuesday the 4th, already a workday, and the expectation would fail.
TEST(ScheduleCalendarTest, NormalizesToTheLocalWorkday)
{
    const LocalZone berlin;
    EXPECT_EQ(Calc::normalizeWorkday(march(8)), march(10)); // Saturday
    EXPECT_EQ(Calc::normalizeWorkday(march(9)), march(10)); // Sunday
    EXPECT_EQ(Calc::normalizeWorkday(march(5)), march(5));  // Wednesday
    EXPECT_EQ(Calc::normalizeWorkday(ZarnDateTime::local(2025, 3, 5, 15, 30)), march(5));
    // 23:30 UTC on Tuesday is already Wednesday in Berlin.
    EXPECT_EQ(Calc::normalizeWorkday(ZarnDateTime::utc(2025, 3, 4, 23, 30)), march(5));
}

// The rows around the clock changes need a zone that has them. Counting in hours would go wrong
// there: 72 hours after midnight on Friday 23 October 2026 is 23:00 on Sunday the 25th, not
// Monday.
TEST(ScheduleCalendarTest, AddsWorkdaysByCalendarDays)
{
    const LocalZone berlin;
    // A start day counts as the first workday of a task, so a length of 40 workdays means adding
    // 39. From Monday 3 March that is seven full weeks to Monday 21 April and four more days to
    // Friday the 25th.
    const struct {
        QDate from;
        qint64 count;
        QDate expected;
    } cases[] = {
        {march(7), 1, march(10)},                  // Friday + 1 → Monday
        {march(6), 3, march(11)},                  // Thursday + 3 → Tuesday
        {march(10), -1, march(7)},                 // Monday − 1 → Friday
        {march(8), 0, march(10)},                  // Saturday + 0 → Monday
        {march(8), -1, march(7)},                  // Saturday − 1 → Friday
        {march(8), 1, march(10)},                  // Saturday + 1 → Monday
        {march(9), 1, march(10)},                  // Sunday + 1 → Monday
        {march(5), 0, march(5)},                   // a workday + 0 stays
        {day(2025, 2, 28), 1, march(3)},           // over the end of a month
        {day(2025, 12, 31), 1, day(2026, 1, 1)},   // over the end of a year
        {day(2026, 3, 27), 1, day(2026, 3, 30)},   // over the spring change of the clocks
        {day(2026, 3, 27), 5, day(2026, 4, 3)},    //
        {day(2026, 10, 23), 1, day(2026, 10, 26)}, // over the autumn change
        {day(2026, 10, 26), -1, day(2026, 10, 23)},
        {march(3), 39, day(2025, 4, 25)},          // 40 workdays from a Monday end on the Friday of week 8
        {day(9999, 12, 30), 1, day(9999, 12, 31)}, // the last storable day
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Calc::addWorkdays(c.from, c.count), c.expected)
            << c.from.toString(Qt::ISODate).toStdString() << " + " << c.count;
    }
}

TEST(ScheduleCalendarTest, WeekJumpsGiveTheDayByDayResults)
{
    // Two weeks of start days (every weekday twice) against counts across several weeks.
    for (int offset = 0; offset < 14; ++offset) {
        const QDate from = march(1).addDays(offset);
        // The counts reach eight weeks in both directions, so each remainder within a week meets
        // each weekday as start. The assertion is fatal, which ends the test at the first mismatch
        // instead of reporting up to 1134 of them.
        for (qint64 count = -40; count <= 40; ++count)
            ASSERT_EQ(Calc::addWorkdays(from, count), steppedWorkdays(from, count))
                << from.toString(Qt::ISODate).toStdString() << " + " << count;
        // The length is the distance between the two dates, so 0 is a range of one day and the
        // negative values put the end before the start.
        for (int length = -2; length < 40; ++length)
            ASSERT_EQ(Calc::workdayDuration(from, from.addDays(length)),
                      length < 0 ? 0 : steppedDuration(from, from.addDays(length)))
                << from.toString(Qt::ISODate).toStdString() << " length " << length;
    }
    // 5000 workdays are exactly 1000 weeks with nothing left over; the next case starts on a
    // weekend, goes backwards and leaves a remainder of three.
    EXPECT_EQ(Calc::addWorkdays(march(3), 5000), steppedWorkdays(march(3), 5000));
    EXPECT_EQ(Calc::addWorkdays(march(8), -5003), steppedWorkdays(march(8), -5003));
}

TEST(ScheduleCalendarTest, CountsWorkdaysInTheClosedRange)
{
    EXPECT_EQ(Calc::workdayDuration(march(3), march(10)), 6); // Monday to the next Monday
    EXPECT_EQ(Calc::workdayDuration(march(3), march(7)), 5);
    EXPECT_EQ(Calc::workdayDuration(march(8), march(9)), 0); // Saturday to Sunday
    EXPECT_EQ(Calc::workdayDuration(march(8), march(8)), 0);
    EXPECT_EQ(Calc::workdayDuration(march(5), march(4)), 0); // end before start
    EXPECT_EQ(Calc::workdayDuration(day(2026, 3, 27), day(2026, 3, 30)), 2);
}

// The calendar runs from 01.01.0001 to 31.12.9999. A result beyond either end has to raise an
// error with the message for that side, rather than return an invalid or wrapped date.
TEST(ScheduleCalendarTest, ResultsOutsideTheStorableDaysAreRefusedAtOnce)
{
    const QString after = QStringLiteral("Ein berechneter Termin liegt nach dem 31.12.9999.");
    EXPECT_EQ(errorOf([] { Calc::addWorkdays(march(3), 2000000000); }), after);
    // Workdays cover about 7/5 as many calendar days, so this count does not fit into qint64 once
    // converted. The range has to be checked before such arithmetic.
    EXPECT_EQ(errorOf([] { Calc::addWorkdays(march(3), std::numeric_limits<qint64>::max()); }), after);
    // 31.12.9999 is a Friday, so the second workday after the 30th would already fall in the year
    // 10000.
    EXPECT_EQ(errorOf([] { Calc::addWorkdays(day(9999, 12, 30), 2); }), after);
    EXPECT_EQ(Calc::addWorkdays(day(9999, 12, 25), 0), day(9999, 12, 27)); // the last Saturday still has a Monday
    EXPECT_EQ(errorOf([] { Calc::addWorkdays(march(3), -2000000000); }),
              QStringLiteral("Ein berechneter Termin liegt vor dem 01.01.0001."));
    // The smallest qint64 has no positive counterpart, so simply negating the count to go
    // backwards would overflow.
    EXPECT_EQ(errorOf([] { Calc::addWorkdays(march(3), std::numeric_limits<qint64>::min()); }),
              QStringLiteral("Ein berechneter Termin liegt vor dem 01.01.0001."));
    // Covers the whole calendar in one range; the walk used for comparison takes about 3.65
    // million steps.
    EXPECT_EQ(Calc::workdayDuration(day(1, 1, 1), day(9999, 12, 31)), steppedDuration(day(1, 1, 1), day(9999, 12, 31)));
}

TEST(ScheduleOrderTest, OrdersByDependenciesWithTiesInTaskOrder)
{
    // All dates are equal, so only the dependencies and the position in the list can decide the
    // order.
    const QList<ScheduleTask> tasks = {task("A", march(3), march(3)), task("B", march(3), march(3)),
                                       task("C", march(3), march(3))};
    QList<ScheduleDependency> dependencies = {dependency("C", "A"), dependency("A", "B")};
    EXPECT_EQ(Calc::topologicalOrder(tasks, dependencies), QStringList({"C", "A", "B"}));

    // An unknown task on either side is skipped; a duplicated dependency counts twice on both sides.
    QList<ScheduleDependency> withStrangers = dependencies;
    // If X counted as a predecessor, A would wait for a task that never comes and the plan would
    // look like a cycle. The repeated A to B has to be released as often as it was counted, or B
    // would stay blocked.
    withStrangers.append({dependency("X", "A"), dependency("B", "Y"), dependency("A", "B")});
    EXPECT_EQ(Calc::topologicalOrder(tasks, withStrangers), QStringList({"C", "A", "B"}));

    // A repeated task id is one id.
    QList<ScheduleTask> repeated = tasks;
    repeated.append(task("A", march(3), march(3)));
    EXPECT_EQ(Calc::topologicalOrder(repeated, {}), QStringList({"A", "B", "C"}));

    // Successors released by one task keep the dependency order.
    EXPECT_EQ(Calc::topologicalOrder(tasks, {dependency("A", "C"), dependency("A", "B")}),
              QStringList({"A", "C", "B"}));
}

TEST(ScheduleOrderTest, ACycleOrASelfDependencyIsRefused)
{
    const QList<ScheduleTask> tasks = {task("A", march(3), march(3)), task("B", march(3), march(3)),
                                       task("C", march(3), march(3))};
    const QString cycle = QStringLiteral("Der Terminplan enthält einen Abhängigkeitszyklus.");
    EXPECT_EQ(errorOf([&] {
                  Calc::topologicalOrder(tasks, {dependency("C", "A"), dependency("A", "B"), dependency("B", "C")});
              }),
              cycle);
    // A and C are free here and could be ordered, but a partial order is not returned: one task
    // that cannot be placed refuses the whole plan.
    EXPECT_EQ(errorOf([&] { Calc::topologicalOrder(tasks, {dependency("B", "B")}); }), cycle);
    // Recalculation passes the refusal on as its own exception type, whereas conflicts() reports a
    // cycle as a finding.
    EXPECT_THROW(Calc::recalculate(tasks, {dependency("A", "B"), dependency("B", "A")}), ScheduleCycleError);
}

// A relation sets an earliest start (FS, SS) or an earliest end (FF, SF), and the successor moves
// as a whole, keeping its length in workdays. In the FF row the end must reach the 14th, so three
// workdays become the 12th to the 14th. The limit only pushes later: a successor that already lies
// behind it is not pulled forward.
TEST(ScheduleRecalculationTest, RelationsMoveTheSuccessorAsTheirTableSays)
{
    const struct {
        const char* what;
        ScheduleTask predecessor;
        ScheduleTask successor;
        ScheduleRelation relation;
        // For FS the distance from the predecessor's end is lag + 1 in a single step. With lag −1
        // after Saturday the 8th that is 0 workdays, giving Monday the 10th; one forward and one
        // back would give Friday the 7th.
        qint64 lag;
        QDate start;
        QDate end;
    } cases[] = {
        {"FS lag 0 after Mon–Wed", task("P", march(3), march(5)), task("S", march(3), march(5)),
         ScheduleRelation::finishStart, 0, march(6), march(10)},
        {"SS lag 2 after a Thursday start", task("P", march(6), march(7)), task("S", march(3), march(4)),
         ScheduleRelation::startStart, 2, march(10), march(11)},
        {"FF pushes the whole task", task("P", march(3), march(14)), task("S", march(3), march(5)),
         ScheduleRelation::finishFinish, 0, march(12), march(14)},
        {"SF pushes the end", task("P", march(12), march(14)), task("S", march(3), march(5)),
         ScheduleRelation::startFinish, 0, march(10), march(12)},
        {"a later successor keeps its days", task("P", march(3), march(5)), task("S", march(17), march(19)),
         ScheduleRelation::finishStart, 0, march(17), march(19)},
        {"FS to a milestone after a Friday", task("P", march(3), march(7)), task("S", march(3), march(3), true),
         ScheduleRelation::finishStart, 0, march(10), march(10)},
        {"FF does not move a milestone", task("P", march(3), march(14)), task("S", march(5), march(5), true),
         ScheduleRelation::finishFinish, 0, march(5), march(5)},
        {"lag −1 starts on the last day", task("P", march(3), march(5)), task("S", march(3), march(4)),
         ScheduleRelation::finishStart, -1, march(5), march(6)},
        {"lag −1 after a Saturday end", task("P", march(3), march(8)), task("S", march(3), march(4)),
         ScheduleRelation::finishStart, -1, march(10), march(11)},
        {"an inverted task counts one day", task("P", march(3), march(5)), task("S", march(4), march(3)),
         ScheduleRelation::finishStart, 0, march(6), march(6)},
        {"a lag far back is no constraint", task("P", march(3), march(5)), task("S", march(3), march(4)),
         ScheduleRelation::finishStart, -2000000000, march(3), march(4)},
    };
    for (const auto& c : cases) {
        // The successor is listed first, so a calculation that simply followed the list would
        // reach it before its predecessor.
        const QList<ScheduleTask> result =
            Calc::recalculate({c.successor, c.predecessor}, {dependency("P", "S", c.relation, c.lag)});
        const ScheduleTask moved = byId(result, "S");
        EXPECT_EQ(moved.startDate, c.start) << c.what;
        EXPECT_EQ(moved.endDate, c.end) << c.what;
        // The predecessor has no dependency of its own and must not be moved by the one it takes
        // part in.
        EXPECT_EQ(byId(result, "P").startDate, Calc::normalizeWorkday(c.predecessor.startDate)) << c.what;
    }
}

TEST(ScheduleRecalculationTest, ChainsUseTheRecalculatedPredecessorsAndKeepEveryOtherField)
{
    ScheduleTask weekend = task("W", march(8), march(11)); // Saturday to Tuesday, no predecessor
    // These fields play no part in the new dates and have to come through unchanged.
    weekend.progress = 40.0;
    weekend.status = QStringLiteral("in_progress");
    weekend.actualStart = march(10);
    weekend.notes = QStringLiteral("Notiz");
    weekend.sortOrder = 7;
    const QList<ScheduleTask> tasks = {task("C", march(3), march(3)), weekend, task("B", march(3), march(4)),
                                       task("X", march(3), march(3))};
    // W → B → C, with a dependency on a task that is not in the list.
    const QList<ScheduleTask> result =
        Calc::recalculate(tasks, {dependency("B", "C"), dependency("W", "B"), dependency("gone", "X")});

    EXPECT_EQ(idsOf(result), QStringList({"C", "W", "B", "X"})); // first occurrence, not dependency order
    const ScheduleTask w = byId(result, "W");
    EXPECT_EQ(w.startDate, march(10)); // moved off the weekend, two workdays kept
    EXPECT_EQ(w.endDate, march(11));
    EXPECT_EQ(w.progress, 40.0);
    EXPECT_EQ(w.status, "in_progress");
    EXPECT_EQ(w.actualStart, march(10));
    EXPECT_EQ(w.notes, "Notiz");
    EXPECT_EQ(w.sortOrder, 7);
    // W ends on the 11th, so B takes the 12th and 13th and C the 14th. Had C used B's planned end,
    // the 4th, it would start on the 5th.
    EXPECT_EQ(byId(result, "B").startDate, march(12));
    EXPECT_EQ(byId(result, "B").endDate, march(13));
    EXPECT_EQ(byId(result, "C").startDate, march(14));
    EXPECT_EQ(byId(result, "X").startDate, march(3));

    // A repeated id counts once, with its last task, at its first place.
    QList<ScheduleTask> repeated = {task("A", march(3), march(3)), task("B", march(3), march(3)),
                                    task("A", march(17), march(18))};
    const QList<ScheduleTask> once = Calc::recalculate(repeated, {});
    EXPECT_EQ(idsOf(once), QStringList({"A", "B"}));
    EXPECT_EQ(once.first().startDate, march(17));
}

TEST(ScheduleRecalculationTest, AHugeLagIsRefusedWithTheCalendarMessage)
{
    const QList<ScheduleTask> tasks = {task("P", march(3), march(5)), task("S", march(3), march(5))};
    // Each relation is tried because each derives its limit from different dates. With the largest
    // qint64, even the lag + 1 of FS would overflow, so that case must end in the same message.
    for (const ScheduleRelation relation : {ScheduleRelation::finishStart, ScheduleRelation::startStart,
                                            ScheduleRelation::finishFinish, ScheduleRelation::startFinish}) {
        EXPECT_EQ(errorOf([&] { Calc::recalculate(tasks, {dependency("P", "S", relation, 2000000000)}); }),
                  "Ein berechneter Termin liegt nach dem 31.12.9999.");
        EXPECT_EQ(errorOf([&] {
                      Calc::recalculate(tasks, {dependency("P", "S", relation, std::numeric_limits<qint64>::max())});
                  }),
                  "Ein berechneter Termin liegt nach dem 31.12.9999.");
    }
    // A task at the end of the calendar pushed by one day has no room left.
    EXPECT_EQ(errorOf([] {
                  Calc::recalculate({task("P", day(9999, 12, 31), day(9999, 12, 31)),
                                     task("S", day(9999, 12, 30), day(9999, 12, 31))},
                                    {dependency("P", "S")});
              }),
              "Ein berechneter Termin liegt nach dem 31.12.9999.");
}

// Joins task id, message and severity. The cycle belongs to no single task, so its text begins
// with the separator.
QStringList findingTexts(const QList<ScheduleConflict>& findings)
{
    QStringList texts;
    for (const ScheduleConflict& f : findings)
        texts.append(f.taskId + QLatin1Char('|') + f.message + QLatin1Char('|') + f.severity);
    return texts;
}

TEST(ScheduleConflictsTest, FindingsInRuleOrderWithTheCycleFirst)
{
    ScheduleTask a = task("A", march(3), march(5));
    // A name made only of spaces counts as missing.
    a.responsible = QStringLiteral("  ");
    a.progress = 20.0; // no actual start, and overdue on the 10th
    // Starts one day after the other two and has no predecessor, which is what brings up the info
    // finding. A and C are spared it, since the cycle gives each of them a predecessor.
    ScheduleTask b = task("B", march(4), march(20));
    ScheduleTask c = task("C", march(3), march(20));
    const QList<ScheduleConflict> findings =
        Calc::conflicts({a, b, c}, {dependency("A", "C"), dependency("C", "A")}, march(10));
    // The cycle does not stop the remaining rules. Within A the critical finding stands between
    // two warnings, so the list is not sorted by severity.
    EXPECT_EQ(findingTexts(findings),
              QStringList({"|Der Terminplan enthält einen Abhängigkeitszyklus.|critical",
                           "A|Verantwortliche Person fehlt.|warning", "A|Vorgang ist überfällig.|critical",
                           "A|Fortschritt ohne tatsächlichen Beginn.|warning",
                           "B|Keine Vorgängerbeziehung hinterlegt.|info"}));
}

TEST(ScheduleConflictsTest, MissingPredecessorOnlyWhereItSaysSomething)
{
    // Lies before all the tasks, so no overdue finding can get into the lists that are expected to
    // be empty.
    const QDate past = march(1);
    // One task alone, or two starting together, need no predecessor.
    EXPECT_TRUE(Calc::conflicts({task("A", march(10), march(11))}, {}, past).isEmpty());
    EXPECT_TRUE(
        Calc::conflicts({task("A", march(10), march(11)), task("B", march(10), march(12))}, {}, past).isEmpty());
    // A later milestone needs none; a dependency from a task not in the list counts.
    EXPECT_TRUE(Calc::conflicts({task("A", march(10), march(11)), task("M", march(20), march(20), true),
                                 task("B", march(12), march(13))},
                                {dependency("gone", "B")}, past)
                    .isEmpty());
}

TEST(ScheduleConflictsTest, FinishedWorkIsNotOverdue)
{
    ScheduleTask done = task("A", march(3), march(5));
    done.progress = 100.0;
    done.actualStart = march(3);
    ScheduleTask closed = task("B", march(3), march(5));
    closed.status = QStringLiteral("completed");
    // Ends on the status date itself; a task becomes overdue only on the day after its end.
    ScheduleTask endsToday = task("C", march(3), march(10));
    ScheduleTask late = task("D", march(3), march(7));
    // Shown as a whole number this could read as 100, but only full progress or the completed
    // status counts as finished. The actual start is set to keep the finding about progress
    // without a start out of the result.
    late.progress = 99.5;
    late.actualStart = march(3);
    EXPECT_EQ(findingTexts(Calc::conflicts({done, closed, endsToday, late}, {}, march(10))),
              QStringList({"D|Vorgang ist überfällig.|critical"}));
}

// The window holds the given day and the 14 after it, here 3 to 17 March. A task belongs to it if
// it overlaps the window, so one ending on the 3rd or starting on the 17th is in, while an end on
// 28 February or a start on the 18th is out.
TEST(ScheduleLookaheadTest, FifteenDaysOfOpenTasksByStart)
{
    const QDate monday = march(3);
    ScheduleTask endsThatDay = task("ends", day(2025, 2, 24), monday);
    ScheduleTask twoWeeksOn = task("later", march(17), march(20));
    ScheduleTask dayAfter = task("out", march(18), march(20));
    ScheduleTask ended = task("past", day(2025, 2, 24), day(2025, 2, 28));
    ScheduleTask completed = task("done", march(4), march(5));
    completed.status = QStringLiteral("completed");
    ScheduleTask full = task("full", march(4), march(5));
    full.progress = 100.0;
    ScheduleTask tieB = task("B", march(5), march(6));
    tieB.sortOrder = 20;
    ScheduleTask tieA = task("A", march(5), march(6));
    tieA.sortOrder = 20;
    // Three tasks share the start on the 5th. The lower sortOrder puts Z first despite its letter;
    // A and B tie on that too and fall back to their id or code, which are the same here.
    ScheduleTask tieFirst = task("Z", march(5), march(6));
    tieFirst.sortOrder = 10;
    // Passed in mixed order, with B before A and the earliest task last, so the expected order can
    // only come from sorting.
    const QList<ScheduleTask> window =
        Calc::lookahead({twoWeeksOn, dayAfter, ended, completed, full, tieB, tieA, tieFirst, endsThatDay}, monday);
    EXPECT_EQ(idsOf(window), QStringList({"ends", "Z", "A", "B", "later"}));
}

} // namespace
