/*
 * Covers the editing of one schedule task in three layers: a form value that holds the input, a
 * service that stores the task with its scope and predecessor, and a guard that blocks changes in
 * a locked project. The form tests need no database: they fill a form with forNew or forTask,
 * change it through setters or fields and read the outcome from its getters or from apply. The
 * service tests run on a fixture with the tasks a, b and c in project p1 and compare the stored
 * rows, mostly after a save that must be written as a whole or not at all.
 */
#include "core/data/site_records/project_schedule_repository.h"
#include "core/schedule/schedule_edit_guard.h"
#include "core/schedule/schedule_task_form.h"
#include "core/schedule/schedule_task_service.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/fake_cloud.h"

#include <gtest/gtest.h>

namespace {

// The default dates run from Monday, 3 March 2025, to Friday of the same week, so a caller that
// gives no dates gets one full working week.
ScheduleTask task(const QString& id, const QString& code, const QDate& start = QDate(2025, 3, 3),
                  const QDate& end = QDate(2025, 3, 7))
{
    ScheduleTask t;
    t.id = id;
    t.projectId = "p1";
    t.code = code;
    t.title = "Vorgang " + code;
    t.startDate = start;
    t.endDate = end;
    t.createdAt = ZarnClock::nowUtc();
    // Copied instead of reading the clock again, so both stamps are equal.
    t.updatedAt = t.createdAt;
    return t;
}

// The codes start with X-, so these tasks raise the count that proposedCode starts from without
// taking one of the T- numbers it could propose.
QList<ScheduleTask> numbered(int count)
{
    QList<ScheduleTask> tasks;
    for (int i = 0; i < count; ++i)
        tasks.append(task(QString::number(i), QStringLiteral("X-%1").arg(i)));
    return tasks;
}

TEST(ScheduleTaskForm, ProposedCodeAndNewTaskDays)
{
    // The proposal is the number of tasks plus one, padded to at least three digits: 9 tasks give
    // T-010, and 1200 give T-1201, so the width grows when it has to.
    EXPECT_EQ(ScheduleTaskForm::proposedCode({}), QStringLiteral("T-001"));
    EXPECT_EQ(ScheduleTaskForm::proposedCode(numbered(9)), QStringLiteral("T-010"));
    EXPECT_EQ(ScheduleTaskForm::proposedCode(numbered(1200)), QStringLiteral("T-1201"));
    // A deleted task left the proposal taken: the next free number.
    QList<ScheduleTask> gap = numbered(9);
    // There are still nine tasks, so the search starts at T-010. That one and T-011 are taken,
    // which leaves T-012.
    gap[3].code = QStringLiteral("T-010");
    gap[4].code = QStringLiteral("T-011");
    EXPECT_EQ(ScheduleTaskForm::proposedCode(gap), QStringLiteral("T-012"));

    // Opened on a Saturday: Monday to Friday.
    const ScheduleTaskForm form = ScheduleTaskForm::forNew(numbered(2), QDate(2025, 3, 8));
    EXPECT_EQ(form.code, QStringLiteral("T-003"));
    EXPECT_EQ(form.start, QDate(2025, 3, 10));
    EXPECT_EQ(form.end, QDate(2025, 3, 14));
    EXPECT_TRUE(form.isNew());
    // The proposed code and the dates are not enough to save; the title is still missing.
    EXPECT_FALSE(form.canSave());
}

TEST(ScheduleTaskForm, DatesFollowStartAndTheMilestoneSwitch)
{
    ScheduleTaskForm form = ScheduleTaskForm::forNew({}, QDate(2025, 3, 3));
    // The steps below build on this end date, so the test stops here if it differs.
    ASSERT_EQ(form.end, QDate(2025, 3, 7));
    form.setStart(QDate(2025, 3, 1)); // earlier: the end stays
    EXPECT_EQ(form.end, QDate(2025, 3, 7));
    form.setStart(QDate(2025, 3, 9)); // past the end, a Sunday: the end follows, nothing moves to a workday
    EXPECT_EQ(form.start, QDate(2025, 3, 9));
    EXPECT_EQ(form.end, QDate(2025, 3, 9));
    // The end picker begins at the start date, so it offers no end before the start.
    EXPECT_EQ(form.endPicker().first, QDate(2025, 3, 9));

    form.setEnd(QDate(2025, 3, 20));
    form.setMilestone(true);
    EXPECT_EQ(form.end, form.start);
    // The form keeps 25 March as its own end while the switch is on; apply writes the start, 9
    // March, as the end instead. That is why the date is back once the switch is off.
    form.setEnd(QDate(2025, 3, 25)); // changed after the switch: saved as the start all the same
    form.code = QStringLiteral("M-1");
    form.title = QStringLiteral("Richtfest");
    const ScheduleTask saved = form.apply("p1", 4, ZarnClock::nowUtc(), QStringLiteral("new-id"));
    EXPECT_EQ(saved.endDate, saved.startDate);
    EXPECT_TRUE(saved.isMilestone);
    form.setMilestone(false);
    EXPECT_EQ(form.end, QDate(2025, 3, 25));

    // The actual end's picker opens even when the planned end lies before the actual start.
    form.setActualStart(QDate(2025, 4, 2));
    // The planned end, 28 March, now lies before the actual start, 2 April. Were the picker to
    // show the planned end, the shown day would lie outside its own range.
    form.setEnd(QDate(2025, 3, 28));
    EXPECT_EQ(form.actualEndPicker().first, QDate(2025, 4, 2));
    EXPECT_EQ(form.actualEndPicker().shown, QDate(2025, 4, 2));
    EXPECT_EQ(form.actualStartPicker().shown, QDate(2025, 4, 2));
    EXPECT_EQ(form.startPicker().first, QDate(2000, 1, 1));
    EXPECT_EQ(form.startPicker().last, QDate(2100, 1, 1));
}

TEST(ScheduleTaskForm, ApplyTrimsAndWritesTheStatusFromTheProgress)
{
    ScheduleTask stored = task("a", "A");
    stored.status = QStringLiteral("completed");
    stored.progress = 100.0;
    stored.building = QStringLiteral("Haus A");
    stored.sortOrder = 70;
    // Fields that the test doesn't touch in the form, such as building and sort order, must
    // survive the way from the stored task through apply.
    ScheduleTaskForm form = ScheduleTaskForm::forTask(stored, {}, {});
    const struct {
        double progress;
        const char* status;
    } cases[] = {{100.0, "completed"}, {5.0, "in_progress"}, {0.0, "planned"}};
    // The same form is applied three times, so the status has to follow the current progress each
    // time and not stick to the stored "completed".
    for (const auto& c : cases) {
        form.setProgress(c.progress);
        EXPECT_EQ(form.apply("p1", 9, ZarnClock::nowUtc(), "x").status, QString::fromUtf8(c.status));
    }
    form.title = QStringLiteral("  Estrich EG  ");
    form.trade = QStringLiteral(" Estrich ");
    const ZarnDateTime now = ZarnDateTime::utc(2025, 3, 4, 9);
    // For a stored task the passed id "x" and the number 9 have no effect: the id stays "a" and
    // the sort order stays 70. Only updatedAt takes the passed time.
    const ScheduleTask saved = form.apply("p1", 9, now, "x");
    EXPECT_EQ(saved.id, QStringLiteral("a"));
    EXPECT_EQ(saved.title, QStringLiteral("Estrich EG"));
    EXPECT_EQ(saved.trade, QStringLiteral("Estrich"));
    EXPECT_EQ(saved.building, QStringLiteral("Haus A"));
    EXPECT_EQ(saved.sortOrder, 70);
    EXPECT_EQ(saved.updatedAt, now);

    ScheduleTaskForm fresh = ScheduleTaskForm::forNew(numbered(3), QDate(2025, 3, 3));
    // Spaces alone count as empty, for the title here and for the code below.
    fresh.title = QStringLiteral("   ");
    EXPECT_FALSE(fresh.canSave());
    fresh.title = QStringLiteral("Dach");
    EXPECT_TRUE(fresh.canSave());
    fresh.code = QStringLiteral("  ");
    EXPECT_FALSE(fresh.canSave());
    fresh.code = QStringLiteral("T-004");
    // A new task takes its id, project and creation time from the arguments, and the passed 3
    // becomes the sort order 30.
    const ScheduleTask created = fresh.apply("p1", 3, now, "schedule-task-1");
    EXPECT_EQ(created.id, QStringLiteral("schedule-task-1"));
    EXPECT_EQ(created.projectId, QStringLiteral("p1"));
    EXPECT_EQ(created.sortOrder, 30);
    EXPECT_EQ(created.createdAt, now);
}

TEST(ScheduleTaskForm, PredecessorRelationAndLagChoices)
{
    const QList<ScheduleTask> tasks = {task("a", "A"), task("b", "B"), task("c", "C")};
    // Two dependencies end at c, but the form holds one. It takes d1, which is both the first in
    // the list and the one created first.
    ScheduleDependency older{"d1", "p1", "a", "c", ScheduleRelation::startStart, 22, ZarnDateTime::utc(2025, 1, 1)};
    ScheduleDependency newer{"d2", "p1", "b", "c", ScheduleRelation::finishFinish, 1, ZarnDateTime::utc(2025, 2, 1)};
    ScheduleTaskForm form = ScheduleTaskForm::forTask(tasks[2], {older, newer}, {});
    EXPECT_EQ(form.predecessorId, std::optional<QString>("a"));
    EXPECT_EQ(form.relation, ScheduleRelation::startStart);
    EXPECT_EQ(form.lag, 22);
    // The stored lag outside −5 … 15 is one more choice and stays unless another is picked.
    QList<qint64> choices = form.lagChoices();
    // −5 to 15 makes 21 choices, and the stored 22 is added at the end as number 22.
    EXPECT_EQ(choices.size(), 22);
    EXPECT_EQ(choices.last(), 22);
    EXPECT_EQ(choices.first(), -5);
    // No selection means a lag of 0. As 22 is then no longer the current lag, its extra choice
    // goes away and 21 remain.
    form.setLag(std::nullopt);
    EXPECT_EQ(form.lag, 0);
    EXPECT_EQ(form.lagChoices().size(), 21);
    form.setRelation(std::nullopt);
    EXPECT_EQ(form.relation, ScheduleRelation::finishStart);

    const QList<ScheduleTaskForm::Choice> predecessors = form.predecessorChoices(tasks);
    // "Kein Vorgänger" comes first, then a and b. The edited task c is left out, since it can't be
    // its own predecessor.
    ASSERT_EQ(predecessors.size(), 3);
    EXPECT_EQ(predecessors[0].label, QStringLiteral("Kein Vorgänger"));
    EXPECT_EQ(predecessors[1].label, QStringLiteral("A · Vorgang A"));
    EXPECT_EQ(predecessors[2].id, QStringLiteral("b"));
    // A null id has to end as nullopt, not as an empty id that would look like a chosen task.
    form.setPredecessor(QString());
    EXPECT_EQ(form.predecessorId, std::nullopt);

    QStringList labels;
    // Labels are collected in the order of relations(), so the comparison fixes the order of the
    // choices as well as their wording.
    for (ScheduleRelation relation : ScheduleTaskForm::relations())
        labels.append(ScheduleTaskForm::relationLabel(relation));
    EXPECT_EQ(labels, QStringList({"Ende – Anfang", "Anfang – Anfang", "Ende – Ende", "Anfang – Ende"}));
}

// Stores p1 with the tasks a, b and c, coded A, B and C. The tests fetch c with
// listTasks("p1").at(2) and so rely on the tasks being listed in this order.
class ScheduleTaskServiceTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The order matters: the base fixture first, then the project, then the tasks that carry
        // its id.
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        for (const char* id : {"a", "b", "c"})
            repository.saveTask(task(id, QString(id).toUpper()));
    }

    static int count(const QString& sql) { return scalar(sql).toInt(); }
    static int scopeLinks()
    {
        // Links marked as deleted are left out, so the count shows the scope now in force.
        return count("SELECT COUNT(*) FROM zarn_entity_links WHERE source_id = 'c' AND deleted_at IS NULL");
    }
    // Gives one text per dependency, such as "a>c FS 0". Sorting by predecessor keeps the
    // comparison free of the order in which rows were inserted.
    static QStringList links()
    {
        QStringList result;
        for (const ZarnRow& row : db().rawQuery("SELECT predecessor_id, successor_id, relation_type, lag_workdays FROM "
                                                "schedule_dependencies ORDER BY predecessor_id"))
            result.append(row.text("predecessor_id") + ">" + row.text("successor_id") + " " +
                          row.text("relation_type") + " " + row.text("lag_workdays"));
        return result;
    }

    // Adds a single room as scope, so scopeLinks() gives 1 after a completed save of c and 0 if
    // nothing was stored.
    ScheduleTaskSave saveOf(ScheduleTask t) const
    {
        ScheduleTaskSave save;
        save.task = std::move(t);
        save.scope = {{ScheduleScopeKind::room, "r1", {}, {}}};
        return save;
    }

    // Members are built with the fixture object, before SetUp runs, so service() has to be usable
    // by then.
    ProjectScheduleRepository repository{service()};
    ScheduleTaskService tasks{service()};
};

TEST_F(ScheduleTaskServiceTest, SaveKeepsOnlyTheChosenPredecessor)
{
    repository.replaceDependencyForSuccessor(QStringLiteral("a"), "p1", "c");
    // Written with plain SQL because the repository call replaces the dependency of a successor
    // and so would not leave two of them at c.
    db().execute("INSERT INTO schedule_dependencies (id, project_id, predecessor_id, successor_id, relation_type, "
                 "lag_workdays, created_at) VALUES ('rough', 'p1', 'b', 'c', 'FS', 10, '2025-01-01T00:00:00.000Z')");
    ScheduleTaskSave save = saveOf(repository.listTasks("p1").at(2));
    save.predecessorId = QStringLiteral("b");
    save.relation = ScheduleRelation::finishFinish;
    save.lagWorkdays = 2;
    tasks.save(save);
    // Both earlier rows are gone, also the one that already linked b to c with FS and 10 days.
    EXPECT_EQ(links(), QStringList({"b>c FF 2"}));
    EXPECT_EQ(scopeLinks(), 1);
    // "Kein Vorgänger" removes every dependency ending at the task.
    save.predecessorId.reset();
    tasks.save(save);
    EXPECT_EQ(links(), QStringList());
}

TEST_F(ScheduleTaskServiceTest, AFailedSaveStoresNothing)
{
    // This dependency has to outlast all three failed saves below.
    repository.replaceDependencyForSuccessor(QStringLiteral("a"), "p1", "c");
    const QString before = repository.listTasks("p1").at(2).title;

    // A stored end before the start, as a sync may bring it.
    ScheduleTask broken = repository.listTasks("p1").at(2);
    broken.title = "Geändert";
    broken.endDate = broken.startDate.addDays(-1);
    ScheduleTaskSave save = saveOf(broken);
    // The attempts name a predecessor other than a, so a save that got through in part would show
    // up in links().
    save.predecessorId = QStringLiteral("b");
    EXPECT_EQ(errorOf([&] { tasks.save(save); }), "Das Enddatum darf nicht vor dem Startdatum liegen.");

    // A code another task has.
    ScheduleTask duplicate = repository.listTasks("p1").at(2);
    duplicate.code = "A";
    duplicate.title = "Geändert";
    save = saveOf(duplicate);
    save.predecessorId = QStringLiteral("b");
    EXPECT_EQ(errorOf([&] { tasks.save(save); }), "Die Vorgangsnummer A ist in diesem Projekt schon vergeben.");

    // The last step fails (a predecessor that is gone): the task and its scope stay as they were.
    ScheduleTask changed = repository.listTasks("p1").at(2);
    changed.title = "Geändert";
    save = saveOf(changed);
    save.predecessorId = QStringLiteral("gone");
    // Only the failure counts here, not its text.
    EXPECT_NE(errorOf([&] { tasks.save(save); }), "<no error>");

    // Checked once for all three attempts: title, scope and dependency must be as they were before
    // the first.
    EXPECT_EQ(repository.listTasks("p1").at(2).title, before);
    EXPECT_EQ(scopeLinks(), 0);
    EXPECT_EQ(links(), QStringList({"a>c FS 0"}));
}

TEST_F(ScheduleTaskServiceTest, RemoveRefusesABaselinedTask)
{
    repository.replaceDependencyForSuccessor(QStringLiteral("a"), "p1", "b");
    // Only a goes into the baseline, so b can still be removed, and its dependency on a goes with
    // it.
    repository.createBaseline("Anna", "p1", {repository.listTasks("p1").first()}, "Basisplan");
    EXPECT_EQ(errorOf([&] { tasks.remove("a"); }),
              "Der Vorgang gehört zu einem freigegebenen Basisplan und kann nicht gelöscht werden.");
    EXPECT_EQ(repository.listTasks("p1").size(), 3);
    tasks.remove("b");
    EXPECT_EQ(repository.listTasks("p1").size(), 2);
    EXPECT_EQ(links(), QStringList());
}

TEST(ScheduleEditGuard, ShowsTheLockTextAndSaysNo)
{
    QStringList shown;
    const ScheduleEditGuard guard([&shown](const QString& text) { shown.append(text); });
    // Nobody signed in: nothing is locked.
    EXPECT_FALSE(guard.blocked("p1"));
    // The fake is never handed to the guard; creating it is enough for the guard to see its locks.
    // The check without a sign-in therefore has to come before this line.
    FakeCloud cloud;
    const QString readOnly = QStringLiteral("Du hast in diesem Projekt nur Leserechte.");
    const QString ledByOthers =
        QStringLiteral("Terminplanung wird von Bau AG (Petra Keller) geführt – du siehst alles, "
                       "ändern kann nur die zuständige Firma oder die Projektleitung.");
    cloud.editLocks.insert("p1", readOnly);
    cloud.editLocks.insert("p2", ledByOthers);
    EXPECT_TRUE(guard.blocked("p1"));
    EXPECT_TRUE(guard.blocked("p2"));
    EXPECT_FALSE(guard.blocked("p3"));
    // Each blocked call showed its text once, in call order, and the free p3 showed nothing.
    EXPECT_EQ(shown, QStringList({readOnly, ledByOthers}));
    // lock is static and returns the text itself, so it needs neither a guard nor a callback.
    EXPECT_EQ(ScheduleEditGuard::lock("p2"), std::optional<QString>(ledByOthers));
}

} // namespace
