/*
 * Checks how a task's planned and actual dates, progress and status text give one of four states
 * on a given day, and how those states reach building elements. The tests first settle the state
 * of a single task, then the merging of several states, then the whole way from tasks and links to
 * one state per linked element. Dates are fixed in May 2024 and the day asked for is passed in, so
 * no result depends on the clock.
 */
#include "core/bim/bim_4d.h"

#include <gtest/gtest.h>

namespace {

ZarnDateTime may(int day, int hour = 0)
{
    return ZarnDateTime::local(2024, 5, day, hour);
}

// The plan runs from 07:00 on the first day to 16:00 on the last, so questions at hour 0 or 23
// show whether the time of day matters. Actual dates stay unset until a test fills them in.
BimTask task4d(const QString& id, int start, int end, double progress = 0, const QString& status = "planned")
{
    BimTask task;
    task.id = id;
    task.startDate = may(start, 7);
    task.endDate = may(end, 16);
    task.progress = progress;
    task.status = status;
    return task;
}

// The enumerator's value is the index, so the names must keep the order of Bim4dState and cover
// it; a fifth enumerator would read past the array.
const char* stateName(Bim4dState state)
{
    static const char* const names[] = {"planned", "active", "done", "late"};
    return names[int(state)];
}

} // namespace

TEST(Bim4d, TheStateOfATaskFollowsCalendarDays)
{
    BimTask finishedEarly = task4d("t", 1, 10, 100);
    BimTask lateThenDone = task4d("t", 1, 5, 60);
    // The actual end on the 10th replaces neither the planned end nor the delay: the task is
    // active on the 5th, late from the 6th to the 9th and done from the 10th.
    lateThenDone.actualEnd = may(10, 18);
    BimTask startsLate = task4d("t", 1, 20, 10);
    startsLate.actualStart = may(6);
    const BimTask open = task4d("t", 1, 5, 60, "planned");
    const struct {
        const char* what;
        BimTask task;
        int day;
        int hour;
        Bim4dState state;
    } cases[] = {
        {"progress 100 without actual end: active before the planned end", finishedEarly, 9, 23, Bim4dState::active},
        {"… done on the planned end's day, whatever its time", finishedEarly, 10, 0, Bim4dState::done},
        {"… and later", finishedEarly, 25, 12, Bim4dState::done},
        {"the start's day before its hour", finishedEarly, 1, 0, Bim4dState::active},
        {"actual end after the planned end: late the day after", lateThenDone, 6, 0, Bim4dState::late},
        {"… still late the day before the actual end", lateThenDone, 9, 23, Bim4dState::late},
        {"… done on the actual end's day", lateThenDone, 10, 0, Bim4dState::done},
        {"… active on the planned end's day", lateThenDone, 5, 22, Bim4dState::active},
        {"an actual start after the planned start: planned until then", startsLate, 5, 12, Bim4dState::planned},
        {"… active from it", startsLate, 6, 0, Bim4dState::active},
        {"60 % with the status planned is not finished", open, 8, 0, Bim4dState::late},
        {"before the planned start", task4d("t", 3, 5), 2, 23, Bim4dState::planned},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(stateName(c.task.stateOn(may(c.day, c.hour))), stateName(c.state)) << c.what;
}

TEST(Bim4d, FinishedStatusesInAnyCaseAndProgressWithoutANumber)
{
    // Progress is 0 here, so the status text alone finishes the task. The last entry shows that
    // the word may stand inside a longer text.
    for (const char* status : {"completed", "Finished", "DONE", "Abschluss completed"}) {
        const BimTask task = task4d("t", 1, 5, 0, status);
        EXPECT_TRUE(task.finished()) << status;
        EXPECT_EQ(task.stateOn(may(5)), Bim4dState::done) << status;
    }
    EXPECT_FALSE(task4d("t", 1, 5, 99.9).finished());
    EXPECT_FALSE(task4d("t", 1, 5, std::nan("")).finished());
    EXPECT_FALSE(task4d("t", 1, 5, 60, "in_progress").finished());
}

TEST(Bim4d, LabelsOfTasksAndStates)
{
    BimTask task;
    task.code = "R-010";
    task.title = "Rohbau Keller";
    EXPECT_EQ(task.label(), "R-010 · Rohbau Keller");
    task.code = "  ";
    EXPECT_EQ(task.label(), "Rohbau Keller");
    task.title = "";
    task.code = "R-011";
    EXPECT_EQ(task.label(), "R-011");
    EXPECT_EQ(Bim4dStateText::label(Bim4dState::planned), "Noch nicht begonnen");
    EXPECT_EQ(Bim4dStateText::label(Bim4dState::late), "Verspätet");
    EXPECT_EQ(Bim4dStateText::hex(Bim4dState::active), "#1E7FD8");
    EXPECT_EQ(Bim4dStateText::hex(Bim4dState::done), "#2E9E5B");
}

TEST(Bim4d, CombiningTheStatesOfOneElement)
{
    using S = Bim4dState;
    // Late wins from either place in the list. Done beside planned gives active, since part of the
    // work is over and part has not begun.
    const struct {
        QList<S> states;
        S combined;
    } cases[] = {
        {{S::late, S::done}, S::late},
        {{S::done, S::planned}, S::active},
        {{S::done, S::done}, S::done},
        {{S::planned, S::active}, S::active},
        {{S::planned, S::planned}, S::planned},
        {{S::active, S::late}, S::late},
        {{S::done}, S::done},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(stateName(Bim4dStateText::combine(c.states)), stateName(c.combined));
}

TEST(Bim4d, StatesOfTheElementsIgnoreLinksToTasksNotRead)
{
    // On 8 May these are late (ended on the 5th at 0 %), done (100 %, ended on the 3rd) and
    // planned (starts on the 20th).
    const QList<BimTask> tasks{task4d("late", 1, 5), task4d("done", 1, 3, 100), task4d("later", 20, 25)};
    // G3 is linked only to an id without a task and gets no entry. The flag does not exclude a
    // link: G2 becomes active only because its second link, with false, counts too.
    const QList<BimTaskLink> links{{"G2", "later", true},
                                   {"G1", "late", true},
                                   {"G1", "done", false},
                                   {"G3", "gone", true},
                                   {"G2", "done", false}};
    const Bim4dStates states = bim4dStatesOn(may(8), tasks, links);
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states[0], std::make_pair(QString("G2"), Bim4dState::active)) << "planned beside done, first linked";
    EXPECT_EQ(states[1], std::make_pair(QString("G1"), Bim4dState::late));
    EXPECT_TRUE(bim4dStatesOn(may(8), {}, links).isEmpty());
    EXPECT_TRUE(bim4dStatesOn(may(8), tasks, {}).isEmpty());
}
