/*
 * Tests the rules behind a construction schedule shown on a 3D model. Each rule is a function of
 * an Ifc3d4dState, which holds the tasks, the links from elements to tasks, the chosen day, the
 * search text and the paint switch. The tests set up such a state and check what is derived from
 * it: the slider's range and day, the task rows, and the JSON command that colours elements by
 * their state on that day.
 */
#include "core/bim/ifc_3d_4d_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

namespace R = Ifc3d4dRules;

// The hour defaults to midnight, so dates made from a day alone compare equal to the days the
// rules return.
ZarnDateTime june(int day, int hour = 0)
{
    return ZarnDateTime::local(2024, 6, day, hour);
}

BimTask rulesTask(const QString& id, const QString& code, const QString& title, int start, int end,
                  const QString& trade = {}, double progress = 0)
{
    BimTask task;
    task.id = id;
    task.code = code;
    task.title = title;
    task.trade = trade;
    task.startDate = june(start);
    task.endDate = june(end);
    task.progress = progress;
    return task;
}

// QJsonObject keeps its keys sorted, so the compact text is stable and can be compared with a
// literal, whatever order the keys were inserted in.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

TEST(Ifc3d4dRules, DatesAndTheDayRangeCountCalendarDays)
{
    EXPECT_EQ(R::date(ZarnDateTime::local(2024, 3, 5, 13, 30)), "05.03.2024");
    // Day and month are padded to two digits, but the year is written as it is.
    EXPECT_EQ(R::date(ZarnDateTime::local(987, 11, 20)), "20.11.987");

    Ifc3d4dState s;
    // Without tasks the range is still 1, not 0, so a slider built on it keeps a length.
    EXPECT_EQ(R::span(s.tasks), 1);
    EXPECT_FALSE(R::shownDay(s).has_value());
    s.tasks = {rulesTask("a", "A", "Eins", 3, 3), rulesTask("b", "B", "Zwei", 3, 3)};
    EXPECT_EQ(R::span(s.tasks), 1) << "all on one day";
    // Both ends of the one step land on the same day once kept in the range.
    EXPECT_EQ(R::date(R::clamped(s.tasks, R::dayOfSlider(s, 0))), "03.06.2024");
    EXPECT_EQ(R::date(R::clamped(s.tasks, R::dayOfSlider(s, 1))), "03.06.2024");

    s.tasks = {rulesTask("a", "A", "Eins", 3, 10), rulesTask("b", "B", "Zwei", 1, 21)};
    // The range runs from the earliest start to the latest end and counts the steps between them:
    // 1 to 21 June makes 20, not 21.
    EXPECT_EQ(R::span(s.tasks), 20);
    EXPECT_EQ(R::shownDay(s), june(1)) << "the earliest start while no day is chosen";
    EXPECT_EQ(R::sliderValue(s), 0);
    s.day = june(5, 14);
    // The time of day does not count here: 5 June, 14:00 is four days after 1 June.
    EXPECT_EQ(R::sliderValue(s), 4);
    // A position between two steps goes to the nearer one: 6.4 becomes 6 and gives 7 June, 6.6
    // becomes 7 and gives 8 June.
    EXPECT_EQ(R::dayOfSlider(s, 6.4), june(7));
    EXPECT_EQ(R::dayOfSlider(s, 6.6), june(8));

    // A week back four days after the start gives the start; a day after the end gives the end.
    EXPECT_EQ(R::clamped(s.tasks, R::plusDays(june(5), -7)), june(1));
    EXPECT_EQ(R::clamped(s.tasks, ZarnDateTime::local(2024, 7, 30, 9)), june(21));
    // A moment inside the range passes unchanged, with its hour.
    EXPECT_EQ(R::clamped(s.tasks, june(12, 9)), june(12, 9));

    // Over the spring clock change a day is a day, and its time of day stays.
    const QList<BimTask> spring{rulesTask("s", "S", "Frühling", 1, 1)};
    Ifc3d4dState across;
    across.tasks = spring;
    across.tasks[0].startDate = ZarnDateTime::local(2024, 3, 30);
    across.tasks[0].endDate = ZarnDateTime::local(2024, 4, 1);
    EXPECT_EQ(R::span(across.tasks), 2);
    // Where clocks go forward on 31 March 2024, noon to noon is only 23 hours. Adding 24 hours
    // would land on 13:00, so the step has to be made on the calendar.
    EXPECT_EQ(R::plusDays(ZarnDateTime::local(2024, 3, 30, 12), 1), ZarnDateTime::local(2024, 3, 31, 12));
}

TEST(Ifc3d4dRules, TaskRowsCountTheirElementsAndMatchTheSearch)
{
    Ifc3d4dState s;
    // The progress of 39.6 is there to show rounding; the row prints 40 %.
    s.tasks = {rulesTask("t1", "R-010", "Rohbau Keller", 3, 21, "Erdbau", 39.6),
               rulesTask("t2", "M-001", "Mauerwerk EG", 10, 28, "ROHBAU"), rulesTask("t3", "E-001", "Elektro", 10, 28),
               rulesTask("t4", "", "Estrich", 12, 14, "Boden")};
    for (const char* guid : {"A", "B", "C"})
        s.links.append({guid, "t1", true});
    // False marks an element that belongs to the task through its scope and was not linked
    // directly. It counts in the total of 5 but not in the "3 direkt".
    s.links.append({"D", "t1", false});
    s.links.append({"E", "t1", false});
    s.links.append({"A", "t2", true});
    s.links.append({"F", "t4", false});
    s.day = june(12);

    QList<Ifc3d4dRow> rows = R::rows(s, {});
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].count, "5 Bauteile");
    EXPECT_EQ(rows[0].subline, "03.06.2024 – 21.06.2024 · 40 % · Erdbau · 3 direkt");
    // On 12 June this task is running, so it has the same blue that the paint command uses for
    // active elements.
    EXPECT_EQ(rows[0].color, "#1E7FD8");
    EXPECT_EQ(rows[1].count, "1 Bauteile");
    EXPECT_EQ(rows[1].subline, "10.06.2024 – 28.06.2024 · 0 % · ROHBAU") << "all direct: no direct count";
    EXPECT_EQ(rows[2].count, "–");
    EXPECT_EQ(rows[2].subline, "10.06.2024 – 28.06.2024 · 0 %");
    EXPECT_EQ(rows[3].label, "Estrich");
    EXPECT_EQ(R::guidsOfTask(s, "t1"), (QStringList{"A", "B", "C", "D", "E"}));

    // Without a selection nothing can be linked; a task of its scope alone has nothing to unlink.
    EXPECT_EQ(rows[0].linkText, "Auswahl zuordnen (0)");
    EXPECT_FALSE(rows[0].canLink);
    EXPECT_FALSE(rows[0].canUnlink);
    rows = R::rows(s, {"A", "X"});
    // The number is the size of the selection, so "X" counts although no task is linked to it.
    EXPECT_EQ(rows[0].linkText, "Auswahl zuordnen (2)");
    EXPECT_TRUE(rows[0].canLink && rows[0].canUnlink);
    EXPECT_TRUE(rows[3].canLink);
    EXPECT_FALSE(rows[3].canUnlink);

    // The search ignores case and looks at code, title and trade; "R-0" below finds its one task
    // by code.
    s.search = "rohbau";
    rows = R::rows(s, {});
    ASSERT_EQ(rows.size(), 2) << "the title of one, the trade of the other";
    EXPECT_EQ(rows[0].code, "R-010");
    EXPECT_EQ(rows[1].code, "M-001");
    s.search = "R-0";
    EXPECT_EQ(R::rows(s, {}).size(), 1);

    EXPECT_EQ(R::linkMessage(3, "R-010 · Rohbau Keller", false), "3 Bauteile mit R-010 · Rohbau Keller verbunden.");
    EXPECT_EQ(R::linkMessage(2, "Estrich", true), "2 Bauteile von Estrich gelöst.");
}

TEST(Ifc3d4dRules, ThePaintCommandGroupsTheStatesInLegendOrder)
{
    Ifc3d4dState s;
    EXPECT_EQ(compact(R::paintCommand(s)), R"({"cmd":"paint","groups":[]})");
    s.paint = true;
    EXPECT_EQ(compact(R::paintCommand(s)), R"({"cmd":"paint","ghost":true,"groups":[]})") << "no day, no states";

    // On 8 June both tasks have ended. The one at 100 % is done, and the one at 0 % is late.
    BimTask done = rulesTask("done", "D", "Fertig", 1, 3, {}, 100);
    BimTask late = rulesTask("late", "L", "Spät", 1, 5);
    s.tasks = {done, late, rulesTask("active", "A", "Läuft", 1, 20), rulesTask("later", "P", "Später", 15, 20)};
    // G-late hangs on a late and a done task. Late wins, so the element is painted red and appears
    // in one group only.
    s.links = {{"G-late", "late", true},     {"G-late", "done", true},   {"G-done", "done", true},
               {"G-active", "active", true}, {"G-plan", "later", false}, {"G-plan2", "later", true}};
    s.day = june(8);
    EXPECT_EQ(compact(R::paintCommand(s)),
              R"({"cmd":"paint","ghost":true,"groups":[{"color":"#9AA4AE","guids":["G-plan","G-plan2"]},)"
              R"({"color":"#1E7FD8","guids":["G-active"]},{"color":"#2E9E5B","guids":["G-done"]},)"
              R"({"color":"#D94A4A","guids":["G-late"]}]})");
    const Bim4dStates states = R::states(s);
    // The order is planned, active, done, late, as in the groups above. The sum of 5 is the number
    // that countLine shows.
    EXPECT_EQ(R::counts(states), (std::array<int, 4>{2, 1, 1, 1})) << "the element of a late and a done task once";
    EXPECT_EQ(R::legendText(Bim4dState::late, 1), "Verspätet 1");
    EXPECT_EQ(R::countLine(states), "5 Bauteile mit Terminen – direkt zugeordnet oder über die LV-Positionen im "
                                    "Leistungsumfang des Vorgangs.");
    // With painting off the command still exists, but has no groups and no "ghost", even though
    // tasks and a day are set.
    s.paint = false;
    EXPECT_EQ(compact(R::paintCommand(s)), R"({"cmd":"paint","groups":[]})");
}
