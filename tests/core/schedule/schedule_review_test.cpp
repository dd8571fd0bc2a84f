/*
 * Builds small task lists in memory and checks the display rows that ScheduleReview makes of them:
 * deviation from the baseline, milestones, lookahead and check findings. Every test passes tasks
 * from the task() helper straight into one of these functions and compares the strings, colours
 * and flags of the returned rows. Nothing is stored and the dates are fixed, so neither a database
 * nor the clock plays a part.
 */
#include "core/schedule/schedule_review.h"

#include <gtest/gtest.h>

namespace {

// Code and title are derived from the id, so "t2" gives "T2 · Vorgang t2" and a test can predict
// the texts from the id alone. Trade, company, responsible and the milestone flag keep their
// defaults until a test sets them.
ScheduleTask task(const QString& id, const QDate& start, const QDate& end)
{
    ScheduleTask t;
    t.id = id;
    t.projectId = "p1";
    t.code = id.toUpper();
    t.title = "Vorgang " + id;
    t.startDate = start;
    t.endDate = end;
    return t;
}

TEST(ScheduleReview, ComparisonComparesTheEndsOnly)
{
    // Baseline: every task Monday 3 to Friday 7 March 2025.
    ScheduleBaseline baseline;
    // "new" gets no baseline item, which gives the comparison a task it cannot measure.
    for (const char* id : {"late", "early", "same", "moved"})
        baseline.items.insert(id, {QDate(2025, 3, 3), QDate(2025, 3, 7)});
    const QList<ScheduleTask> tasks = {
        task("late", QDate(2025, 3, 3), QDate(2025, 3, 10)), task("early", QDate(2025, 3, 3), QDate(2025, 3, 5)),
        task("same", QDate(2025, 3, 3), QDate(2025, 3, 7)), task("moved", QDate(2025, 3, 5), QDate(2025, 3, 7)),
        task("new", QDate(2025, 3, 3), QDate(2025, 3, 7))};
    const QList<ScheduleReviewRow> rows = ScheduleReview::comparison(tasks, baseline);
    ASSERT_EQ(rows.size(), 5);
    struct Case {
        const char* chip;
        QColor text;
        QColor fill;
    };
    // Listed in task order, as the loop pairs both by index. "late" ends on the 10th instead of
    // the 7th, 10 - 7 = +3, so the weekend counts. "moved" starts two days later but ends on the
    // same day and stays "Im Soll". Without a baseline item the chip is a dash and its fill an
    // invalid colour.
    const Case cases[] = {{"+3 Tage", ScheduleReview::lateText, ScheduleReview::lateFill},
                          {"-2 Tage", ScheduleReview::onTimeText, ScheduleReview::onTimeFill},
                          {"Im Soll", ScheduleReview::onTimeText, ScheduleReview::onTimeFill},
                          {"Im Soll", ScheduleReview::onTimeText, ScheduleReview::onTimeFill},
                          {"–", ScheduleReview::onTimeText, QColor()}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].taskId.toStdString());
        EXPECT_EQ(rows[i].chip, QString::fromUtf8(cases[i].chip));
        EXPECT_EQ(rows[i].chipText, cases[i].text);
        EXPECT_EQ(rows[i].chipFill, cases[i].fill);
    }
    EXPECT_EQ(rows[0].detail, QStringLiteral("Basis 03.03.2025 – 07.03.2025"));
    EXPECT_EQ(rows[0].trailing, QStringLiteral("Aktuell 03.03.2025 – 10.03.2025"));
    EXPECT_EQ(rows[4].detail, QStringLiteral("Nicht im Basisplan"));
    // The unit stays plural even for a single day.
    EXPECT_EQ(ScheduleReview::deviationText(1), QStringLiteral("+1 Tage"));
}

TEST(ScheduleReview, MilestonesByDayWithTheTimeLineBetweenFirstAndLast)
{
    QList<ScheduleTask> tasks = {
        task("b", QDate(2025, 5, 2), QDate(2025, 5, 2)), task("x", QDate(2025, 1, 1), QDate(2025, 1, 9)),
        task("a", QDate(2025, 4, 1), QDate(2025, 4, 1)), task("c", QDate(2025, 5, 2), QDate(2025, 5, 2))};
    // "x" has the earliest date, so it would head the list if ordinary tasks were not left out.
    for (ScheduleTask& t : tasks)
        t.isMilestone = t.id != "x";
    tasks[0].responsible = "Anna";
    const QList<ScheduleReviewRow> rows = ScheduleReview::milestones(tasks);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].taskId, "a");
    EXPECT_EQ(rows[1].taskId, "b"); // the same day keeps task order
    EXPECT_EQ(rows[2].taskId, "c");
    EXPECT_EQ(rows[0].leadText, "01.04.2025");
    EXPECT_EQ(rows[1].subtitle, "B · Anna");
    EXPECT_EQ(rows[2].subtitle, "C · Verantwortung offen");
    // Pairs of above and below for each row: the first row has no line above, the last none below.
    EXPECT_EQ((std::vector<bool>{rows[0].lineAbove, rows[0].lineBelow, rows[1].lineAbove, rows[1].lineBelow,
                                 rows[2].lineAbove, rows[2].lineBelow}),
              (std::vector<bool>{false, true, true, true, true, false}));

    // A single milestone is first and last at once, so both lines are missing.
    const QList<ScheduleReviewRow> single = ScheduleReview::milestones({tasks[2]});
    ASSERT_EQ(single.size(), 1);
    EXPECT_FALSE(single[0].lineAbove);
    EXPECT_FALSE(single[0].lineBelow);
}

TEST(ScheduleReview, LookaheadAndFindingTexts)
{
    ScheduleTask bare = task("t1", QDate(2025, 2, 3), QDate(2025, 2, 5));
    ScheduleTask full = task("t2", QDate(2025, 2, 4), QDate(2025, 2, 14));
    full.trade = "Rohbau";
    full.company = "Bau AG";
    full.responsible = "Max";
    const QList<ScheduleReviewRow> rows = ScheduleReview::lookahead({bare, full}, QDate(2025, 2, 3));
    ASSERT_EQ(rows.size(), 2);
    // Missing trade and responsible are replaced by a placeholder, while a missing company is
    // dropped together with its separator.
    EXPECT_EQ(rows[0].subtitle, QStringLiteral("Ohne Gewerk · Verantwortung offen"));
    EXPECT_EQ(rows[1].subtitle, QStringLiteral("Rohbau · Bau AG · Max"));
    EXPECT_EQ(rows[0].leadText, "3.2.");
    EXPECT_EQ(rows[0].title, QStringLiteral("T1 · Vorgang t1"));
    EXPECT_EQ(rows[0].trailing, QStringLiteral("03.02.2025 – 05.02.2025"));

    // Three cases: no task id, the id of a given task, and an id that is not in the list.
    const QList<ScheduleReviewRow> findings = ScheduleReview::findings(
        {{QString(), "Zyklus", "critical"}, {"t2", "Kein Verantwortlicher", "warning"}, {"gone", "Alt", "info"}},
        {bare, full});
    ASSERT_EQ(findings.size(), 3);
    EXPECT_EQ(findings[0].subtitle, "Terminplan");
    EXPECT_TRUE(findings[0].taskId.isEmpty());
    EXPECT_EQ(findings[0].color, ScheduleReview::criticalColor);
    EXPECT_EQ(findings[1].subtitle, QStringLiteral("T2 · Vorgang t2"));
    EXPECT_EQ(findings[1].taskId, "t2");
    EXPECT_EQ(findings[1].color, ScheduleReview::warningColor);
    // A finding naming no loaded task opens nothing.
    EXPECT_EQ(findings[2].subtitle, "Terminplan");
    EXPECT_TRUE(findings[2].taskId.isEmpty());
    EXPECT_EQ(findings[2].color, ScheduleReview::infoColor);
}

} // namespace
