/*
 * Tests the task editor without a database: each editor is built from a form, the project's tasks
 * and lists of suggestions. Values are set by field name as text, as if entered, and the outcome
 * is read from the form, the save button or a thrown ZarnError. The theme is set before each test
 * and cleared after it.
 */
#include "core/theme/zarn_theme_context.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "schedule/schedule_task_editor.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

ScheduleTask task(const QString& id, const QString& code)
{
    ScheduleTask t;
    t.id = id;
    t.code = code;
    t.title = QStringLiteral("Vorgang ") + code;
    t.startDate = QDate(2025, 3, 3);
    t.endDate = QDate(2025, 3, 7);
    return t;
}

class ScheduleTaskEditorTest : public ::testing::Test {
protected:
    void SetUp() override { ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0); }
    void TearDown() override { ZarnThemeContext::instance().clear(); }
    const QList<ScheduleTask> tasks = {task("a", "A"), task("b", "B")};
};

TEST_F(ScheduleTaskEditorTest, SaveFollowsCodeAndTitle)
{
    ScheduleTaskEditor editor("p1", ScheduleTaskForm::forNew(tasks, QDate(2025, 3, 8)), tasks, {}, {});
    auto* save = editor.findChild<QPushButton*>(QStringLiteral("schedule.task.save"));
    ASSERT_TRUE(save);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Neuen Vorgang anlegen"));
    // Two tasks exist, so the proposed code is the third. Saving still waits for a title, which a
    // new form lacks.
    EXPECT_EQ(editor.form().code, QStringLiteral("T-003"));
    EXPECT_FALSE(save->isEnabled());
    editor.setValue("title", "Dach");
    EXPECT_TRUE(save->isEnabled());
    // A code of spaces alone counts as empty.
    editor.setValue("code", "   ");
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(ScheduleTaskEditorTest, ValuesGoThroughTheFormsRules)
{
    ScheduleTaskEditor editor("p1", ScheduleTaskForm::forTask(tasks[1], {}, {}), tasks, {"Dach"}, {"Bau AG"});
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Vorgang bearbeiten"));
    editor.setValue("start", "2025-03-10"); // past the end: the end follows
    EXPECT_EQ(editor.form().end, QDate(2025, 3, 10));
    editor.setValue("milestone", "true");
    editor.setValue("end", "2025-03-20");
    // The form accepts 20 March, but applying it as a milestone puts the end back on the start, 10
    // March.
    EXPECT_EQ(editor.form().apply("p1", 2, ZarnClock::nowUtc(), "x").endDate, QDate(2025, 3, 10));
    editor.setValue("progress", "35");
    EXPECT_DOUBLE_EQ(editor.form().progress, 35.0);
    // The predecessor is entered by its code "A" and kept by its id "a".
    editor.setValue("predecessor", "A");
    editor.setValue("relation", "FF");
    editor.setValue("lag", "-3");
    EXPECT_EQ(editor.form().predecessorId, std::optional<QString>("a"));
    EXPECT_EQ(editor.form().relation, ScheduleRelation::finishFinish);
    EXPECT_EQ(editor.form().lag, -3);
    // The edited task is B itself.
    EXPECT_THROW(editor.setValue("predecessor", "B"), ZarnError);  // not its own predecessor
    EXPECT_THROW(editor.setValue("end", "2025-03-01"), ZarnError); // before the start
    // 40 is neither an offered lag nor the stored one; the next test shows a stored 30 being
    // accepted.
    EXPECT_THROW(editor.setValue("lag", "40"), ZarnError);

    // The end's picker starts at the start.
    editor.openPicker("end");
    auto* picker = editor.findChild<QCalendarWidget*>(QStringLiteral("schedule.datePicker"));
    ASSERT_TRUE(picker);
    // The start was moved to 10 March above, and the rejected values have not changed it.
    EXPECT_EQ(picker->minimumDate(), QDate(2025, 3, 10));
    EXPECT_EQ(picker->maximumDate(), QDate(2100, 1, 1));
    picker->close();
}

TEST_F(ScheduleTaskEditorTest, AStoredLagOutsideTheChoicesStays)
{
    // The dependency leads from a to b, and b is the task being edited, so its lag of 30 fills the
    // form.
    ScheduleDependency rough{"d", "p1", "a", "b", ScheduleRelation::finishStart, 30, ZarnClock::nowUtc()};
    ScheduleTaskEditor editor("p1", ScheduleTaskForm::forTask(tasks[1], {rough}, {}), tasks, {}, {});
    EXPECT_EQ(editor.form().lag, 30);
    editor.setValue("lag", "30");
    EXPECT_EQ(editor.form().lag, 30);
    editor.setValue("lag", "5");
    EXPECT_EQ(editor.form().lag, 5);
    EXPECT_EQ(scheduleDeleteQuestion(tasks[0]),
              QStringLiteral("A · Vorgang A\n\nZugehörige Abhängigkeiten werden ebenfalls entfernt."));
}

} // namespace
