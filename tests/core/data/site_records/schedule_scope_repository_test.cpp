/*
 * Checks the links between schedule tasks and what they cover: positions of a bill of quantities,
 * levels and rooms. setScope() brings the stored links of a task in line with a given list, and
 * scopeOf(), summaries() and contextFor() read on from there. Issues are reached in steps, from a
 * level to its rooms, from a room to its plan rooms and from there to the issues located in them;
 * quantities come from the positions. Links are marked as deleted and not removed, so many checks
 * look at deleted_at in zarn_entity_links.
 */
#include "core/data/site_records/schedule_scope_repository.h"
#include "support/database_fixture.h"

#include <QSet>
#include <QStringList>

namespace {

using ZarnTestDatabase::insertRow;

// Label and subtitle stay empty. Kind and id alone identify an item, so this is enough wherever a
// scope is passed in.
ScheduleScopeItem item(ScheduleScopeKind kind, const QString& id)
{
    return {kind, id, {}, {}};
}

ScheduleScopeItem lv(const QString& id)
{
    return item(ScheduleScopeKind::lvNode, id);
}
ScheduleScopeItem room(const QString& id)
{
    return item(ScheduleScopeKind::room, id);
}
ScheduleScopeItem level(const QString& id)
{
    return item(ScheduleScopeKind::level, id);
}

// Two houses of project p1: EG and OG in Haus A, EG in Haus B; rooms 001 Büro and Flur (no
// number) on A-EG, 101 Küche on A-OG; plan rooms for each, one of Flur's deleted.
class ScheduleScopeTest : public ZarnDatabaseFixture {
protected:
    // Buildings, levels and rooms go in against their proper order, Haus B before Haus A and OG
    // before EG, so a listing in order of insertion would fail the ordering test. Building bx and
    // level lx belong to p2 and must not turn up for p1.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        ZarnTestDatabase::insertProject("p2");
        insertRow(db(), "buildings", {{"id", "b2"}, {"project_id", "p1"}, {"name", "Haus B"}, {"sort_order", 1}});
        insertRow(db(), "buildings", {{"id", "b1"}, {"project_id", "p1"}, {"name", "Haus A"}, {"sort_order", 0}});
        insertRow(db(), "buildings", {{"id", "bx"}, {"project_id", "p2"}, {"name", "Fremd"}});
        insertRow(db(), "levels", {{"id", "l3"}, {"building_id", "b2"}, {"name", "EG"}});
        insertRow(db(), "levels", {{"id", "l2"}, {"building_id", "b1"}, {"name", "OG"}, {"sort_order", 1}});
        insertRow(db(), "levels", {{"id", "l1"}, {"building_id", "b1"}, {"name", "EG"}});
        insertRow(db(), "levels", {{"id", "lx"}, {"building_id", "bx"}, {"name", "EG"}});
        insertRoom("r3", "l2", "101", "Küche", 0);
        insertRoom("r2", "l1", "", "Flur", 1);
        insertRoom("r1", "l1", "001", "Büro", 0);
        insertPlanRoom("pr1", "r1");
        insertPlanRoom("pr2", "r2");
        insertPlanRoom("pr3", "r2", true);
        insertPlanRoom("pr4", "r3");
    }

    // The building is always b1, so level l3 in Haus B stays without rooms.
    static void insertRoom(const QString& id, const QString& levelId, const QString& number, const QString& name,
                           int sortOrder)
    {
        insertRow(db(), "rooms",
                  {{"id", id},
                   {"project_id", "p1"},
                   {"building_id", "b1"},
                   {"level_id", levelId},
                   {"number", number},
                   {"name", name},
                   {"sort_order", sortOrder}});
    }

    static void insertPlanRoom(const QString& id, const QString& roomId, bool deleted = false)
    {
        insertRow(db(), "plan_rooms",
                  {{"id", id},
                   {"project_id", "p1"},
                   {"room_id", roomId},
                   {"deleted_at", deleted ? QVariant("2025-01-01T00:00:00Z") : QVariant()}});
    }

    // Each tender gets a snapshot of its own to refer to, inserted before it.
    static void insertTender(const QString& id, const QString& projectId, const QString& code, const QString& title)
    {
        // The counter lives as long as the test process, so the numbers differ from one another
        // but do not start at 1 in each test.
        static int revision = 0;
        insertRow(
            db(), "calculation_snapshots",
            {{"id", "snap-" + id}, {"project_id", projectId}, {"revision_code", id}, {"revision_no", ++revision}});
        insertRow(db(), "ava_tenders",
                  {{"id", id},
                   {"project_id", projectId},
                   {"source_snapshot_id", "snap-" + id},
                   {"tender_code", code},
                   {"title", title}});
    }

    // The unit is always m2. Without a quantity the column is null, which is not the same as a
    // tendered quantity of 0.
    static void insertNode(const QString& id, const QString& tenderId, const QString& number, const QString& shortText,
                           const QVariant& quantity = {}, const QString& type = "position")
    {
        insertRow(db(), "ava_lv_nodes",
                  {{"id", id},
                   {"tender_id", tenderId},
                   {"node_type", type},
                   {"position_no", number},
                   {"short_text", shortText},
                   {"quantity", quantity},
                   {"unit", "m2"}});
    }

    // Adds an issue with one location for each plan room. The room_id of a location holds a plan
    // room id such as pr1, not a room id such as r1.
    static void insertIssue(const QString& id, const QString& kind, int number, const QString& status,
                            const QStringList& planRooms, const QVariant& deletedAt = {},
                            const QVariant& companyId = {})
    {
        insertRow(db(), "project_issues",
                  {{"id", id},
                   {"project_id", "p1"},
                   {"kind", kind},
                   {"sequence_number", number},
                   {"title", "Titel " + id},
                   {"status", status},
                   {"deleted_at", deletedAt},
                   {"company_id", companyId}});
        for (const QString& planRoom : planRooms)
            insertRow(db(), "project_issue_locations",
                      {{"id", id + "@" + planRoom}, {"issue_id", id}, {"source_type", "plan"}, {"room_id", planRoom}});
    }

    // The column name is put into the SQL text because a name cannot be bound as a parameter. It
    // suits targets with a single link, as only one value comes back.
    static QString link(const QString& targetId, const QString& column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM zarn_entity_links WHERE target_id = ?").arg(column), {targetId})
            .toString();
    }

    static int count(const QString& sql, const QVariantList& args = {}) { return scalar(sql, args).toInt(); }

    // Turns each item into kind:id|label|subtitle, so that content and order can be compared in
    // one go.
    static QStringList labels(const QList<ScheduleScopeItem>& items)
    {
        QStringList result;
        for (const ScheduleScopeItem& i : items)
            result.append(code(i.kind) + ":" + i.id + "|" + i.label + "|" + i.subtitle);
        return result;
    }

    ScheduleScopeRepository repository{service()};
};

TEST_F(ScheduleScopeTest, ItemsAreEqualByKindAndId)
{
    ScheduleScopeItem labelled = room("r1");
    labelled.label = "001 Büro";
    EXPECT_EQ(labelled, room("r1"));
    EXPECT_FALSE(room("r1") == level("r1"));
    // Equal items must hash alike, so the hash has to leave out the label too. In the set below,
    // the labelled and the plain r1 become one entry beside the level of the same id.
    EXPECT_EQ(qHash(labelled), qHash(room("r1")));
    EXPECT_EQ(QSet<ScheduleScopeItem>({labelled, room("r1"), level("r1")}).size(), 2);
    EXPECT_EQ(parseScheduleScopeKind("lv_node"), ScheduleScopeKind::lvNode);
    EXPECT_EQ(parseScheduleScopeKind("document"), std::nullopt);
}

TEST_F(ScheduleScopeTest, SetScopeRevivesRemovedLinksAndLeavesLiveOnesAlone)
{
    {
        const ZarnClock::Override at(ZarnDateTime::utc(2025, 3, 1, 8));
        repository.setScope("p1", "task-1", {lv("nA"), room("r1")});
    }
    const QString aId = link("nA", "id");
    EXPECT_TRUE(aId.startsWith("link_"));
    EXPECT_EQ(link("nA", "created_at"), "2025-03-01T08:00:00.000Z");
    {
        const ZarnClock::Override at(ZarnDateTime::utc(2025, 3, 2, 8));
        // Leaving nA out marks its link as deleted on 2 March; r1 is given again and must not be
        // touched.
        repository.setScope("p1", "task-1", {room("r1")});
    }
    EXPECT_EQ(link("nA", "deleted_at"), "2025-03-02T08:00:00.000Z");
    EXPECT_EQ(link("nA", "updated_at"), "2025-03-02T08:00:00.000Z");
    {
        const ZarnClock::Override at(ZarnDateTime::utc(2025, 3, 3, 8));
        // Naming nA again has to revive the old row with its old id. A second row would make the
        // count 3.
        repository.setScope("p1", "task-1", {lv("nA"), room("r1")});
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM zarn_entity_links"), 2);
    EXPECT_EQ(link("nA", "id"), aId);
    EXPECT_TRUE(scalar("SELECT deleted_at FROM zarn_entity_links WHERE target_id = 'nA'").isNull());
    EXPECT_EQ(link("nA", "updated_at"), "2025-03-03T08:00:00.000Z");
    // The link to r1 was live throughout, so it still shows the time of the first call: unchanged
    // links are not written.
    EXPECT_EQ(link("r1", "updated_at"), "2025-03-01T08:00:00.000Z");
    EXPECT_EQ(count("SELECT COUNT(*) FROM zarn_entity_links WHERE source_type = 'schedule_task' AND relation_type = "
                    "'schedule_scope' AND target_type = 'lv_node' AND zarn_id IS NULL AND metadata_json = '{}'"),
              1);
}

TEST_F(ScheduleScopeTest, AnItemGivenTwiceIsOneLinkAndAnEmptyScopeRemovesAll)
{
    // Three items, but two links: the repeated room is taken once.
    repository.setScope("p1", "task-1", {room("r1"), room("r1"), level("l1")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM zarn_entity_links"), 2);
    repository.setScope("p1", "task-1", {});
    // Both rows are still there, only marked as deleted, and a task without live links drops out
    // of the summaries altogether.
    EXPECT_EQ(count("SELECT COUNT(*) FROM zarn_entity_links WHERE deleted_at IS NOT NULL"), 2);
    EXPECT_TRUE(repository.scopeOf("p1", "task-1").isEmpty());
    EXPECT_TRUE(repository.summaries("p1").isEmpty());
}

TEST_F(ScheduleScopeTest, OptionsAreLabelledAndOrdered)
{
    insertTender("t2", "p1", "T-02", "Rohbau");
    insertTender("t1", "p1", "T-01", "");
    insertTender("tx", "p2", "T-00", "Fremd");
    insertNode("n1", "t2", "01.001", "Mauerwerk", 12.5);
    insertNode("n2", "t1", "1", "");
    // This group and the position of the other project's tender must both be missing from the
    // options.
    insertNode("ng", "t2", "01", "Gruppe", {}, "group");
    insertNode("nx", "tx", "9", "Fremd");

    // Positions follow the tender code, so T-01 comes before T-02 although it was inserted later.
    // A missing short text or title drops out together with its separator, which leaves Pos. 1 and
    // T-01.
    EXPECT_EQ(labels(repository.lvOptions("p1")),
              QStringList({"lv_node:n2|Pos. 1|T-01", "lv_node:n1|Pos. 01.001 · Mauerwerk|T-02 · Rohbau"}));
    // All levels come before the rooms, and both follow the order of building and level. Room r2
    // has no number, so its label is the bare name.
    EXPECT_EQ(labels(repository.placeOptions("p1")), QStringList({
                                                         "level:l1|Geschoss EG|Haus A",
                                                         "level:l2|Geschoss OG|Haus A",
                                                         "level:l3|Geschoss EG|Haus B",
                                                         "room:r1|001 Büro|Haus A · EG",
                                                         "room:r2|Flur|Haus A · EG",
                                                         "room:r3|101 Küche|Haus A · OG",
                                                     }));

    // Linked in another order, with a vanished position and a target type of another kind.
    repository.setScope("p1", "task-1", {room("r3"), level("l2"), lv("gone"), lv("n1"), room("r1"), lv("n2")});
    // Inserted by hand because setScope() takes only the known kinds. The link has the same source
    // and relation, but its target type document is no kind of scope, so scopeOf() must pass over
    // it.
    insertRow(db(), "zarn_entity_links",
              {{"id", "foreign"},
               {"project_id", "p1"},
               {"source_type", "schedule_task"},
               {"source_id", "task-1"},
               {"target_type", "document"},
               {"target_id", "d1"},
               {"relation_type", "schedule_scope"}});
    QStringList ids;
    for (const ScheduleScopeItem& i : repository.scopeOf("p1", "task-1"))
        ids.append(i.id);
    // The result follows the order of the options, positions, levels, rooms, and not the order in
    // which the links were given. The vanished position has no option and is left out.
    EXPECT_EQ(ids, QStringList({"n2", "n1", "l2", "r1", "r3"}));
    // Reading does not tidy up: the link to the vanished position stays live in the table.
    EXPECT_EQ(count("SELECT COUNT(*) FROM zarn_entity_links WHERE target_id = 'gone' AND deleted_at IS NULL"), 1);
}

TEST_F(ScheduleScopeTest, SummariesCountLinksAndOpenIssuesPerTask)
{
    // Plan room pr1 belongs to room r1, and pr4 to r3 on level l2. The third issue is done and so
    // must not count as open.
    insertIssue("i1", "defect", 1, "open", {"pr1"});
    insertIssue("i2", "task", 2, "inProgress", {"pr4"});
    insertIssue("i3", "defect", 3, "done", {"pr1"});
    // Room r1 leads to i1, and level l2 leads through r3 and pr4 to i2, which gives two open
    // issues. No node n1 exists here, yet it adds to lvCount, so the summary counts links.
    repository.setScope("p1", "task-1", {lv("n1"), room("r1"), level("l2")});
    repository.setScope("p1", "task-2", {lv("n1")});
    repository.setScope("p1", "task-3", {room("r1")});
    // The scope of task-3 is emptied again, and task-4 below has only a link of a foreign kind, so
    // neither may appear.
    repository.setScope("p1", "task-3", {});
    insertRow(db(), "zarn_entity_links",
              {{"id", "foreign"},
               {"project_id", "p1"},
               {"source_type", "schedule_task"},
               {"source_id", "task-4"},
               {"target_type", "document"},
               {"target_id", "d1"},
               {"relation_type", "schedule_scope"}});

    const QHash<QString, ScheduleScopeSummary> summaries = repository.summaries("p1");
    EXPECT_EQ(QSet<QString>(summaries.keyBegin(), summaries.keyEnd()), QSet<QString>({"task-1", "task-2"}));
    const ScheduleScopeSummary first = summaries.value("task-1");
    EXPECT_EQ(first.lvCount, 1);
    EXPECT_EQ(first.placeCount, 2);
    EXPECT_EQ(first.openIssueCount, 2);
    const ScheduleScopeSummary second = summaries.value("task-2");
    EXPECT_EQ(second.lvCount, 1);
    EXPECT_EQ(second.placeCount, 0);
    EXPECT_EQ(second.openIssueCount, 0);
    EXPECT_TRUE(repository.summaries("p2").isEmpty());
}

TEST_F(ScheduleScopeTest, ContextListsOpenIssuesOfTheScopedLevelsPlanRoomsOnce)
{
    // Issue 7 refers to this company, whose name must appear in the issue's context entry; the
    // other issues leave the company empty.
    insertRow(db(), "companies", {{"id", "c1"}, {"name", "Muster Bau AG"}});
    insertIssue("defect7", "defect", 7, "open", {"pr1"}, {}, "c1");
    insertIssue("rfi12", "rfi", 12, "waiting", {"pr2"});
    // Both plan rooms lie on level l1, so this issue is reached by two ways and must still be
    // listed once.
    insertIssue("task3", "task", 3, "review", {"pr1", "pr2"});
    insertIssue("done", "defect", 8, "done", {"pr1"});
    insertIssue("closed", "rfi", 9, "closed", {"pr2"});
    insertIssue("deleted", "defect", 10, "open", {"pr1"}, "2025-01-01T00:00:00Z");
    insertIssue("offPlan", "defect", 11, "open", {"pr3"}); // only in the deleted plan room
    // Plan room pr4 is on level l2 and therefore outside the scope of l1.
    insertIssue("upstairs", "defect", 12, "open", {"pr4"});

    const ScheduleScopeContext context = repository.contextFor("p1", {level("l1")});
    QStringList issues;
    for (const ScheduleScopeIssue& i : context.issues)
        issues.append(i.number + "|" + i.title + "|" + i.company);
    // The kind decides the prefix and the number is padded to four digits: defect 7 gives M-0007,
    // rfi 12 gives RFI-0012, task 3 gives A-0003. As A-0003 comes last, the list is not in order
    // of the bare numbers.
    EXPECT_EQ(issues,
              QStringList({"M-0007|Titel defect7|Muster Bau AG", "RFI-0012|Titel rfi12|", "A-0003|Titel task3|"}));
    EXPECT_TRUE(context.quantities.isEmpty());
    EXPECT_TRUE(repository.contextFor("p1", {level("l3")}).issues.isEmpty()); // a level without rooms
}

TEST_F(ScheduleScopeTest, ContextGivesTenderedAndMeasuredQuantities)
{
    insertTender("t1", "p1", "T-01", "Rohbau");
    insertNode("n1", "t1", "01.001", "Mauerwerk", 12.5);
    insertNode("n2", "t1", "01.002", "Putz");
    // The live values 3.5 and 4.0 add up to 7.5. q3 has no value: it adds nothing to the total but
    // still counts as a measurement, which makes three. q4 is deleted and enters neither figure.
    for (const auto& [id, value, deleted] : {std::tuple{"q1", QVariant(3.5), false},
                                             {"q2", QVariant(4.0), false},
                                             {"q3", QVariant(), false},
                                             {"q4", QVariant(100.0), true}})
        insertRow(db(), "quantity_items",
                  {{"id", id},
                   {"project_id", "p1"},
                   {"lv_node_id", "n1"},
                   {"source_type", "plan"},
                   {"source_id", id},
                   {"value", value},
                   {"deleted_at", deleted ? QVariant("2025-01-01T00:00:00Z") : QVariant()}});

    ScheduleScopeItem measured = lv("n1");
    // The label set on the item is the one the quantity must show.
    measured.label = "Pos. 01.001 · Mauerwerk";
    const ScheduleScopeContext context = repository.contextFor("p1", {room("r9"), measured, lv("n2"), lv("gone")});
    // The three positions give one entry each, in the order passed in; the unknown room r9 adds
    // neither a quantity nor an issue.
    ASSERT_EQ(context.quantities.size(), 3);
    const ScheduleScopeQuantity& first = context.quantities.at(0);
    EXPECT_EQ(first.label, "Pos. 01.001 · Mauerwerk");
    EXPECT_EQ(first.unit, "m2");
    EXPECT_EQ(first.lvQuantity, 12.5);
    EXPECT_EQ(first.measuredTotal, 7.5);
    EXPECT_EQ(first.measurementCount, 3);
    // Position n2 exists but was tendered without a quantity, so the value is absent and not 0.
    // The measured total is 0.0, as nothing was measured.
    EXPECT_EQ(context.quantities.at(1).lvQuantity, std::nullopt);
    EXPECT_EQ(context.quantities.at(1).measuredTotal, 0.0);
    EXPECT_EQ(context.quantities.at(1).measurementCount, 0);
    // Even a position that no longer exists keeps its entry, with an empty unit and no quantity,
    // so the entries still match the positions asked for.
    EXPECT_EQ(context.quantities.at(2).unit, "");
    EXPECT_EQ(context.quantities.at(2).lvQuantity, std::nullopt);
    EXPECT_TRUE(context.issues.isEmpty());
}

} // namespace
