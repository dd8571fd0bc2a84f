/*
 * Exercises linking model elements to schedule tasks, reading those links back and reading the
 * tasks themselves. Every test starts with project p1 and tasks t1 and t2, changes rows through
 * the repository, the fixtures or plain SQL, and then checks the repository's answer or the stored
 * rows. An element reaches a task by two paths: a stored "builds" row, or a take-off on a position
 * in the task's scope. Links and tasks are read separately and only meet in statesOn.
 */
#include "core/data/bim/bim_schedule_repository.h"
#include "core/data/zarn_connection.h"
#include "support/database_fixture.h"
#include "support/schedule_4d_fixture.h"

#include <gtest/gtest.h>

namespace {

class BimScheduleLinks : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The base prepares the database, so it has to run before the inserts below.
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        Schedule4dFixture::task("t1", "R-010", "Rohbau Keller", "2024-06-03", "2024-06-21");
        Schedule4dFixture::task("t2", "R-020", "Decke", "2024-06-10", "2024-06-28");
    }

    // Id and deleted_at of each "builds" row of task t1, by element.
    static QMap<QString, std::pair<QString, bool>> rowsOfT1()
    {
        // Id and updated_at are joined as "id@updated_at", so one comparison notices both a
        // replaced row and a rewritten one. The bool is true for a removed row. Two rows for the
        // same element would collapse into one entry here, which is why the total is also counted
        // in SQL.
        QMap<QString, std::pair<QString, bool>> rows;
        for (const ZarnRow& r : db().rawQuery("SELECT id, target_id, deleted_at, updated_at FROM zarn_entity_links "
                                              "WHERE source_id = 't1' AND relation_type = 'builds'"))
            rows.insert(r.text("target_id"),
                        {r.text("id") + "@" + r.text("updated_at"), !r.value("deleted_at").isNull()});
        return rows;
    }

    // Keeps the order the repository returned, so a test can compare positions as well as content.
    // An entry reads like "t1/D1/direct".
    static QStringList listed(const QList<BimTaskLink>& links)
    {
        QStringList out;
        for (const BimTaskLink& link : links)
            out << link.taskId + "/" + link.guid + (link.direct ? "/direct" : "/scope");
        return out;
    }

    BimScheduleRepository repo;
};

} // namespace

TEST_F(BimScheduleLinks, LinkingCountsOnlyNewAndRevivedRowsAndLeavesLiveOnesAlone)
{
    qint64 now = ZarnDateTime::utc(2024, 6, 1, 8).microsSinceEpoch();
    // The lambda holds now by reference, so raising now later moves the clock without a new
    // override.
    const ZarnClock::Override clock([&now] { return now; });
    EXPECT_EQ(repo.link({"G1"}, "m1", "p1", "t1"), 1);
    const auto before = rowsOfT1();
    // One minute in microseconds. Without this step a rewritten G1 row could carry the same
    // updated_at and pass as untouched.
    now += 60'000'000;
    // G1 is live already, so of the three elements only G2 and G3 count.
    EXPECT_EQ(repo.link({"G1", "G2", "G3"}, "m1", "p1", "t1"), 2);
    auto after = rowsOfT1();
    EXPECT_EQ(after.value("m1:G1"), before.value("m1:G1")) << "the live row is untouched";
    EXPECT_EQ(after.size(), 3);

    // G9 was never linked and adds nothing to the count. G2 keeps its row and is only stamped as
    // removed.
    EXPECT_EQ(repo.unlink({"G2", "G9"}, "m1", "p1", "t1"), 1);
    EXPECT_TRUE(rowsOfT1().value("m1:G2").second);
    // Only the part before '@' is kept, so a different updated_at after the revival does not
    // matter.
    const QString removedId = rowsOfT1().value("m1:G2").first.section('@', 0, 0);
    now += 60'000'000;
    EXPECT_EQ(repo.link({"G2"}, "m1", "p1", "t1"), 1) << "a removed link counts when revived";
    after = rowsOfT1();
    EXPECT_EQ(after.value("m1:G2").first.section('@', 0, 0), removedId) << "the same row comes back";
    EXPECT_FALSE(after.value("m1:G2").second);
    // There is no filter on deleted_at, so a second row for G2 would show up as a count of 4.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM zarn_entity_links WHERE relation_type = 'builds'").toInt(), 3);
    const ZarnRow row = db().rawQuery("SELECT * FROM zarn_entity_links WHERE target_id = 'm1:G3'").value(0);
    EXPECT_EQ(row.text("source_type"), "schedule_task");
    EXPECT_EQ(row.text("target_type"), "bim_element");
    EXPECT_EQ(row.text("metadata_json"), "{}");
    EXPECT_TRUE(row.text("id").startsWith("link_"));
}

TEST_F(BimScheduleLinks, DirectLinksComeFirstAndTheScopeAddsTheTakeOffsOfItsPositions)
{
    Schedule4dFixture::positions({"n1", "n2"});
    Schedule4dFixture::scope("t1", {"n1"});
    Schedule4dFixture::scope("t2", {"n2"});
    Schedule4dFixture::takeOff("n1", "m1", "S1");
    Schedule4dFixture::takeOff("n1", "m1", "D1");
    Schedule4dFixture::takeOff("n1", "m1", "X1", true);
    // The id m10 begins with m1, so matching model ids by bare prefix would let its rows in.
    Schedule4dFixture::takeOff("n1", "m10", "S1");
    Schedule4dFixture::takeOff("n2", "m1", "S1");
    repo.link({"D1", "D2"}, "m1", "p1", "t1");
    repo.link({"O1"}, "m10", "p1", "t1");

    const QStringList links = listed(repo.links("p1", "m1"));
    // D1 both ways is listed once, as direct; the removed take-off and model m10 stay out.
    ASSERT_EQ(links.size(), 4) << links.join(", ").toStdString();
    EXPECT_EQ(links.mid(0, 2), (QStringList{"t1/D1/direct", "t1/D2/direct"}));
    // Compared as a set because the order among scope links is left open; the size check above
    // already excludes duplicates.
    EXPECT_EQ(QSet<QString>(links.cbegin() + 2, links.cend()), (QSet<QString>{"t1/S1/scope", "t2/S1/scope"}));

    EXPECT_EQ(repo.unlink({"S1"}, "m1", "p1", "t1"), 0) << "scope elements are no direct links";
    EXPECT_TRUE(listed(repo.links("p1", "m1")).contains("t1/S1/scope"));

    // A scope link marked removed takes its elements with it.
    Schedule4dFixture::scope("t1", {});
    EXPECT_FALSE(listed(repo.links("p1", "m1")).contains("t1/S1/scope"));
}

TEST_F(BimScheduleLinks, TasksAreReadInPlanOrderWithoutRowsLackingUsableDates)
{
    // Same start as t1, earlier in the sort order.
    Schedule4dFixture::task("t0", "A-001", "Baustelle", "2024-06-03", "2024-06-04T16:30:00",
                            {{"sort_order", -1},
                             {"trade", "Rohbau"},
                             {"progress", 40},
                             {"status", "in_progress"},
                             {"actual_start", "2024-06-04T07:00"},
                             {"actual_end", "kein Datum"}});
    // An empty end and an unreadable start each keep a task out of the list.
    Schedule4dFixture::task("tx", "X-001", "Ohne Ende", "2024-06-01", "");
    Schedule4dFixture::task("ty", "X-002", "Kaputt", "irgendwann", "2024-06-30");
    const QList<BimTask> tasks = repo.tasks("p1");
    QStringList ids;
    for (const BimTask& task : tasks)
        ids << task.id;
    EXPECT_EQ(ids, (QStringList{"t0", "t1", "t2"}));
    const BimTask& first = tasks.first();
    EXPECT_EQ(first.label(), "A-001 · Baustelle");
    EXPECT_EQ(first.trade, "Rohbau");
    EXPECT_EQ(first.endDate, ZarnDateTime::local(2024, 6, 4, 16, 30));
    EXPECT_EQ(first.actualStart, ZarnDateTime::local(2024, 6, 4, 7));
    // An unreadable actual date only leaves that field empty; unlike a bad planned date it does
    // not drop the task.
    EXPECT_FALSE(first.actualEnd.has_value());
    EXPECT_DOUBLE_EQ(first.progress, 40);
    EXPECT_EQ(first.status, "in_progress");

    // The task without an end is no task here, so its links give no state.
    repo.link({"G1"}, "m1", "p1", "tx");
    // On 5 June t1 is running, but the only link belongs to tx, which is not in tasks, so no
    // element gets a state.
    EXPECT_TRUE(
        BimScheduleRepository::statesOn(ZarnDateTime::local(2024, 6, 5), tasks, repo.links("p1", "m1")).isEmpty());
}

TEST_F(BimScheduleLinks, ATaskTableWithRemovalStampsHidesRemovedTasks)
{
    // The table of this version has no deleted_at: every row counts (the tests above).
    db().execute("ALTER TABLE schedule_tasks ADD COLUMN deleted_at TEXT");
    db().execute("UPDATE schedule_tasks SET deleted_at = '2024-06-05T00:00:00Z' WHERE id = 't2'");
    // The repository was constructed before the column was added, so it has to notice the column
    // when reading. The row of t1 has NULL there and stays visible.
    const QList<BimTask> tasks = repo.tasks("p1");
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks.first().id, "t1");
}
