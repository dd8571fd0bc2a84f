/*
 * Runs the schedule repository against a fixture database with one project and checks tasks,
 * predecessor links, baselines and the replacement of the rough plan. Tasks are built in memory,
 * stored through the repository and then checked through its own lists or through raw SQL.
 * Refusals are tested together with the tables they leave behind, because a failed call must not
 * leave half of its work. Baselines affect the other operations: a task held by one can no longer
 * be deleted, which stops both deleteTask() and replaceRoughPlan().
 */
#include "core/data/site_records/project_schedule_repository.h"
#include "support/database_fixture.h"
#include "support/error_of.h"

#include <QStringList>

namespace {

class ProjectScheduleTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
    }

    static int count(const QString& sql, const QVariantList& args = {}) { return scalar(sql, args).toInt(); }

    // Builds a task in memory only; nothing is stored until the test saves it. Tasks made with the
    // default dates share one start day, so their listing order falls to the code. Company and
    // trade stay unset unless a test fills them.
    static ScheduleTask task(const QString& id, const QString& code, const QDate& start = QDate(2025, 3, 3),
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
        t.updatedAt = t.createdAt;
        return t;
    }

    // A ready-made link for replaceRoughPlan(), which takes whole records.
    // replaceDependencyForSuccessor() makes its own ids and does not need this.
    static ScheduleDependency dependency(const QString& from, const QString& to)
    {
        return {"dep-" + from + "-" + to, "p1", from, to, ScheduleRelation::finishStart, 0, ZarnClock::nowUtc()};
    }

    // Every dependency as "predecessor>successor", sorted.
    static QStringList links()
    {
        QStringList result;
        for (const ZarnRow& row : db().rawQuery("SELECT predecessor_id, successor_id FROM schedule_dependencies"))
            result.append(row.text("predecessor_id") + ">" + row.text("successor_id"));
        // The query has no ORDER BY, so sorting here is what makes the comparison with a fixed
        // list reliable. Expected lists must be written in sorted order.
        result.sort();
        return result;
    }

    static QStringList taskIds()
    {
        QStringList result;
        for (const ZarnRow& row : db().rawQuery("SELECT id FROM schedule_tasks ORDER BY id"))
            result.append(row.text("id"));
        return result;
    }

    ProjectScheduleRepository repository{service()};
};

TEST_F(ProjectScheduleTest, SaveRefusesAnEndBeforeTheStartAndAllowsEqualDays)
{
    // The end lies one day before the start. The message is compared in full, so a change of
    // wording breaks this test.
    EXPECT_EQ(errorOf([&] { repository.saveTask(task("t1", "A", QDate(2025, 3, 7), QDate(2025, 3, 6))); }),
              "Das Enddatum darf nicht vor dem Startdatum liegen.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM schedule_tasks"), 0);

    // Start and end on the same day make a valid task; the check is for an end strictly before the
    // start.
    repository.saveTask(task("t1", "A", QDate(2025, 3, 7), QDate(2025, 3, 7)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM schedule_tasks WHERE start_date = '2025-03-07' AND end_date = "
                    "'2025-03-07'"),
              1);
}

TEST_F(ProjectScheduleTest, SecondSaveUpdatesTheRowAndKeepsItsCreationTime)
{
    // Built before the override, so its own times come from the running clock. That updated_at
    // later reads 08:00 shows that saving stamps the time itself instead of copying it from the
    // record.
    ScheduleTask first = task("t1", "A");
    {
        const ZarnClock::Override at(ZarnDateTime::utc(2025, 3, 1, 8));
        repository.saveTask(first);
    }
    // Kept as read from the table, to be compared after the second save; a literal would not do,
    // because the record was built under the running clock.
    const QString created = scalar("SELECT created_at FROM schedule_tasks").toString();
    EXPECT_EQ(scalar("SELECT updated_at FROM schedule_tasks").toString(), "2025-03-01T08:00:00.000Z");

    ScheduleTask edited = first.copyWith({.title = QStringLiteral("Estrich"), .progress = 50.0});
    edited.createdAt = ZarnDateTime::utc(2030, 1, 1); // a record that lost its creation time
    {
        const ZarnClock::Override at(ZarnDateTime::utc(2025, 3, 2, 9));
        repository.saveTask(edited);
    }
    const QList<ScheduleTask> tasks = repository.listTasks("p1");
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks.first().title, "Estrich");
    EXPECT_EQ(tasks.first().progress, 50.0);
    // The year 2030 in the edited record must be ignored: on an update the stored creation time
    // wins, while title, progress and updatedAt change.
    EXPECT_EQ(tasks.first().createdAt.toIso8601(), created);
    EXPECT_EQ(tasks.first().updatedAt, ZarnDateTime::utc(2025, 3, 2, 9));
}

TEST_F(ProjectScheduleTest, SaveLinksCompanyAndTradeAndSurvivesAFailingLink)
{
    ScheduleTask drywall = task("t1", "A");
    drywall.company = "Muster Bau AG";
    drywall.trade = "Trockenbau";
    // Saving also resolves the two free texts: the trade name becomes the id trade_drywall, the
    // company name an id in companies, and both are entered for the project in project_companies.
    repository.saveTask(drywall);
    EXPECT_EQ(scalar("SELECT trade_id FROM schedule_tasks WHERE id = 't1'").toString(), "trade_drywall");
    const QString companyId = scalar("SELECT company_id FROM schedule_tasks WHERE id = 't1'").toString();
    EXPECT_EQ(scalar("SELECT name FROM companies WHERE id = ?", {companyId}).toString(), "Muster Bau AG");
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_companies WHERE project_id = 'p1' AND company_id = ? AND trade_id "
                    "= 'trade_drywall'",
                    {companyId}),
              1);

    // Makes the linking step fail on purpose. The trigger fires only on an UPDATE that sets
    // trade_id, so inserting the task row itself still works.
    db().execute("CREATE TRIGGER fail_link BEFORE UPDATE OF trade_id ON schedule_tasks "
                 "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    ScheduleTask painter = task("t2", "B");
    painter.company = "Farbe GmbH";
    painter.trade = "Maler";
    // No error may reach the caller here: the task counts for more than its links.
    repository.saveTask(painter);
    EXPECT_EQ(count("SELECT COUNT(*) FROM schedule_tasks WHERE id = 't2' AND company_id IS NULL"), 1);
    // The company that linking would have added must be gone too, so the failed step is undone as
    // a whole and leaves no company without a use.
    EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE name = 'Farbe GmbH'"), 0);
}

TEST_F(ProjectScheduleTest, ListsTasksBySortOrderStartAndCode)
{
    ScheduleTask late = task("t1", "A", QDate(2025, 4, 1), QDate(2025, 4, 2));
    ScheduleTask early = task("t2", "C");
    ScheduleTask sameDay = task("t3", "B");
    ScheduleTask first = task("t4", "Z", QDate(2025, 5, 1), QDate(2025, 5, 1));
    // Sort order comes before the dates: Z is listed first although it starts last, in May. B and
    // C both start on 3 March and are ordered by code, and A follows in April.
    first.sortOrder = -1;
    for (const ScheduleTask& t : {late, early, sameDay, first})
        repository.saveTask(t);
    QStringList order;
    for (const ScheduleTask& t : repository.listTasks("p1"))
        order.append(t.code);
    EXPECT_EQ(order, QStringList({"Z", "B", "C", "A"}));
}

TEST_F(ProjectScheduleTest, ReplacingThePredecessorKeepsAtMostOne)
{
    for (const char* id : {"a", "b", "c"})
        repository.saveTask(task(id, QString(id).toUpper()));
    // The successor c is the fixed side. Each call swaps whatever predecessor it had for the one
    // named first, so three calls never add up to three links.
    repository.replaceDependencyForSuccessor(QStringLiteral("a"), "p1", "c", ScheduleRelation::startStart, 2);
    const QList<ScheduleDependency> stored = repository.listDependencies("p1");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().relation, ScheduleRelation::startStart);
    EXPECT_EQ(stored.first().lagWorkdays, 2);
    EXPECT_TRUE(stored.first().id.startsWith("schedule-dependency_"));

    repository.replaceDependencyForSuccessor(QStringLiteral("b"), "p1", "c");
    EXPECT_EQ(links(), QStringList({"b>c"}));
    // A null string and nullopt both mean that c has no predecessor. The link to a is put back in
    // between so that the nullopt call has something to remove.
    repository.replaceDependencyForSuccessor(QString(), "p1", "c");
    EXPECT_EQ(links(), QStringList());
    repository.replaceDependencyForSuccessor(QStringLiteral("a"), "p1", "c");
    repository.replaceDependencyForSuccessor(std::nullopt, "p1", "c");
    EXPECT_EQ(links(), QStringList());

    // A dependency on itself is the database's to refuse; the old one stays.
    repository.replaceDependencyForSuccessor(QStringLiteral("a"), "p1", "c");
    EXPECT_NE(errorOf([&] { repository.replaceDependencyForSuccessor(QStringLiteral("c"), "p1", "c"); }), "<no error>");
    // That a>c still stands means removing the old link and inserting the new one succeed or fail
    // together. Without that, the refused link would leave c with no predecessor.
    EXPECT_EQ(links(), QStringList({"a>c"}));
}

TEST_F(ProjectScheduleTest, BaselinesAreNumberedAndWriteOnce)
{
    repository.saveTask(task("t1", "A", QDate(2025, 3, 3), QDate(2025, 3, 5)));
    repository.saveTask(task("t2", "B", QDate(2025, 3, 6), QDate(2025, 3, 9)));
    const QList<ScheduleTask> tasks = repository.listTasks("p1");
    // Before the first baseline the result is an empty optional, not a baseline without items.
    EXPECT_FALSE(repository.latestBaseline("p1").has_value());

    ScheduleBaseline first;
    {
        // Late evening in UTC: the cut-off is the UTC day, not the local one.
        const ZarnClock::Override at(ZarnDateTime::utc(2025, 3, 7, 23, 30));
        // In a zone ahead of UTC, such as Berlin, this is already 00:30 on 8 March, yet
        // cutoff_date must read 2025-03-07.
        first = repository.createBaseline("Anna Muster", "p1", tasks, "Basisplan 07.03.2025");
    }
    EXPECT_EQ(first.title, "Basisplan 07.03.2025");
    EXPECT_EQ(first.createdAt, ZarnDateTime::utc(2025, 3, 7, 23, 30));
    ASSERT_EQ(first.items.size(), 2);
    // Items are keyed by task id and carry their own copy of the dates.
    EXPECT_EQ(first.items.value("t2").startDate, QDate(2025, 3, 6));
    EXPECT_EQ(first.items.value("t2").endDate, QDate(2025, 3, 9));
    EXPECT_EQ(count("SELECT COUNT(*) FROM schedule_baselines WHERE baseline_no = 1 AND cutoff_date = '2025-03-07' "
                    "AND created_by = 'Anna Muster'"),
              1);
    // In LIKE an underscore matches any character, so both are escaped: the ids must really
    // contain two underscores after the prefix. Two rows match, one for each task.
    EXPECT_EQ(count("SELECT COUNT(*) FROM schedule_baseline_items WHERE id LIKE 'schedule-baseline-item\\_%\\_%' "
                    "ESCAPE '\\'"),
              2);

    // Only one of the two tasks goes in, so a baseline covers the tasks it is given and not the
    // whole project. Its number follows the highest one in the project, here 2 after 1, and
    // latestBaseline() now returns it.
    const ScheduleBaseline second = repository.createBaseline("Anna Muster", "p1", {tasks.first()}, "Zweiter");
    EXPECT_EQ(second.title, "Zweiter");
    EXPECT_EQ(second.items.keys(), QStringList({"t1"}));
    EXPECT_EQ(count("SELECT MAX(baseline_no) FROM schedule_baselines WHERE project_id = 'p1'"), 2);
    EXPECT_EQ(repository.latestBaseline("p1")->title, "Zweiter");

    // These statements go past the repository, so it is the database that has to refuse them.
    // Changes and deletions are tried on both tables, the baselines and their items.
    for (const char* sql : {"UPDATE schedule_baselines SET title = 'x'", "DELETE FROM schedule_baselines",
                            "UPDATE schedule_baseline_items SET progress = 5", "DELETE FROM schedule_baseline_items"})
        EXPECT_TRUE(errorOf([&] { db().execute(sql); }).contains("Basispläne sind unveränderbar")) << sql;
    // Two items from the first baseline and one from the second, all still there.
    EXPECT_EQ(count("SELECT COUNT(*) FROM schedule_baseline_items"), 3);
}

TEST_F(ProjectScheduleTest, BaselineRefusalsWriteNothing)
{
    EXPECT_EQ(errorOf([&] { repository.createBaseline("Anna", "p1", {}, "Leer"); }),
              "Ein Basisplan benötigt mindestens einen Vorgang.");
    repository.saveTask(task("t1", "A"));
    const ScheduleTask t1 = repository.listTasks("p1").first();
    // The same task twice cannot be stored in one baseline. The counts below make sure that
    // neither the baseline row nor the first of the two items stays behind.
    EXPECT_NE(errorOf([&] { repository.createBaseline("Anna", "p1", {t1, t1}, "Doppelt"); }), "<no error>");
    EXPECT_EQ(count("SELECT COUNT(*) FROM schedule_baselines"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM schedule_baseline_items"), 0);
    EXPECT_FALSE(repository.latestBaseline("p1").has_value());
}

TEST_F(ProjectScheduleTest, DeletingABaselinedTaskFailsAndAnotherTakesItsDependencies)
{
    for (const char* id : {"a", "b", "c"})
        repository.saveTask(task(id, QString(id).toUpper()));
    repository.replaceDependencyForSuccessor(QStringLiteral("a"), "p1", "b");
    repository.replaceDependencyForSuccessor(QStringLiteral("b"), "p1", "c");
    // All three tasks share their dates, so the code decides and the first in the list is task a.
    repository.createBaseline("Anna", "p1", {repository.listTasks("p1").first()}, "Basisplan");

    // Task a is held by the baseline, so deleting it must fail and leave all three tasks in place.
    EXPECT_NE(errorOf([&] { repository.deleteTask("a"); }), "<no error>");
    EXPECT_EQ(taskIds(), QStringList({"a", "b", "c"}));
    // Task b is the successor in a>b and the predecessor in b>c. Both links have to go with it,
    // which leaves none.
    repository.deleteTask("b");
    EXPECT_EQ(taskIds(), QStringList({"a", "c"}));
    EXPECT_EQ(links(), QStringList());
}

TEST_F(ProjectScheduleTest, RoughPlanReplacementKeepsManualTasks)
{
    // The replacement goes by the code: tasks with a G- code are rough plan and get removed, those
    // with M- are manual and stay. The lower-case g-002 must be caught as well.
    for (const auto& [id, code] : {std::pair{"m1", "M-1"}, {"m2", "M-2"}, {"g1", "G-001"}, {"g2", "g-002"}})
        repository.saveTask(task(id, code));
    // Three kinds of link: m1>m2 joins two manual tasks and survives, while m1>g1 and g1>g2 each
    // touch a removed task and disappear.
    repository.replaceDependencyForSuccessor(QStringLiteral("m1"), "p1", "m2");
    repository.replaceDependencyForSuccessor(QStringLiteral("m1"), "p1", "g1");
    repository.replaceDependencyForSuccessor(QStringLiteral("g1"), "p1", "g2");

    ScheduleTask newFirst = task("g10", "G-010");
    newFirst.company = "Muster Bau AG";
    newFirst.trade = "Trockenbau";
    const ScheduleTask newSecond = task("g11", "G-011");
    // A new link may start at a manual task that is already stored: m2 is not among the tasks
    // passed in. The new tasks are linked to company and trade as in saveTask(), and g11, which
    // names neither, keeps a null company_id.
    repository.replaceRoughPlan("p1", {newFirst, newSecond}, {dependency("g10", "g11"), dependency("m2", "g10")});

    EXPECT_EQ(taskIds(), QStringList({"g10", "g11", "m1", "m2"}));
    EXPECT_EQ(links(), QStringList({"g10>g11", "m1>m2", "m2>g10"}));
    EXPECT_EQ(scalar("SELECT trade_id FROM schedule_tasks WHERE id = 'g10'").toString(), "trade_drywall");
    EXPECT_TRUE(scalar("SELECT company_id FROM schedule_tasks WHERE id = 'g11'").isNull());
}

TEST_F(ProjectScheduleTest, ABaselinedRoughPlanTaskStopsTheWholeReplacement)
{
    repository.saveTask(task("m1", "M-1"));
    repository.saveTask(task("g1", "G-001"));
    repository.saveTask(task("g2", "G-002"));
    repository.replaceDependencyForSuccessor(QStringLiteral("g1"), "p1", "m1");
    const QList<ScheduleTask> tasks = repository.listTasks("p1");
    // With equal dates the list is ordered by code, G-001, G-002, M-1, so index 1 is g2.
    repository.createBaseline("Anna", "p1", {tasks.at(1)}, "Basisplan"); // G-002, removed after G-001

    EXPECT_NE(errorOf([&] { repository.replaceRoughPlan("p1", {task("g10", "G-010")}, {}); }), "<no error>");
    // Removing g1 would have been allowed, but the failure at g2 must bring it back together with
    // its link to m1, and g10 must not appear. The replacement is all or nothing.
    EXPECT_EQ(taskIds(), QStringList({"g1", "g2", "m1"}));
    EXPECT_EQ(links(), QStringList({"g1>m1"}));
}

TEST_F(ProjectScheduleTest, CalculatedTasksUpdateExistingRowsOnly)
{
    repository.saveTask(task("t1", "A"));
    ScheduleTask moved =
        repository.listTasks("p1").first().copyWith({.startDate = QDate(2025, 4, 7), .endDate = QDate(2025, 4, 9)});
    {
        const ZarnClock::Override at(ZarnDateTime::utc(2025, 4, 1, 12));
        // The task ghost was never stored. It must be passed over without an error and without a
        // new row, while t1 takes its new dates and the time of the clock.
        repository.saveCalculatedTasks({moved, task("ghost", "X")});
    }
    const QList<ScheduleTask> tasks = repository.listTasks("p1");
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks.first().startDate, QDate(2025, 4, 7));
    EXPECT_EQ(tasks.first().endDate, QDate(2025, 4, 9));
    EXPECT_EQ(tasks.first().updatedAt, ZarnDateTime::utc(2025, 4, 1, 12));
}

} // namespace
