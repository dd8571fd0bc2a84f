/*
 * Saves plan viewer states as JSON documents and checks the database rows derived from them: plan
 * rooms, quantity items and the rooms of issue locations. Most tests follow one path: take the
 * base document, change a part, save it through the store, then read single rows back by id. Later
 * saves in a test build on the rows of earlier ones, so the order of saves matters wherever links,
 * deletions or time stamps are compared. The rules without a database, such as outline lookup,
 * path keys and unit keys, are called directly at the end. Two randomised tests compare the
 * outline lookup with a plain scan over all outlines.
 */
#include "core/data/issues/issue_test_db.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/plan_geometry.h"
#include "core/plan/plan_room_sync.h"
#include "core/plan/planviewer_state_store.h"
#include "core/plan/quantity_item_sync.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "support/test_env.h"

#include <random>

namespace {

// A project p1 with one building, level, two workspace rooms, and a plan with one
// revision whose file is "C:\Plaene\EG.pdf".
class PlanviewerStateTest : public IssueStoreTest {
protected:
    // Parents go in before their children, because each row names its parent's id and enforced
    // foreign keys would refuse the reverse order.
    void SetUp() override
    {
        IssueStoreTest::SetUp();
        insertProject("p1");
        db().execute("INSERT INTO buildings (id, project_id, name) VALUES ('b1', 'p1', 'Haus')");
        db().execute("INSERT INTO levels (id, building_id, name) VALUES ('l1', 'b1', 'EG')");
        insertRoom("wr1", "p1", "E.01");
        insertRoom("wr2", "p1", "E.02");
        db().execute("INSERT INTO plans (id, project_id, number, title, created_at, updated_at) "
                     "VALUES ('x1', 'p1', 'A-100', 'Grundriss', 'x', 'x')");
        // The doubled backslashes belong to C++; SQL keeps a single one, so the stored path is
        // C:\Plaene\EG.pdf. Rooms in the state spell the same file in lower case with forward
        // slashes and still have to find this revision.
        db().execute("INSERT INTO plan_revisions (id, plan_id, revision, local_path, created_at) "
                     "VALUES ('rev1', 'x1', 'A', 'C:\\Plaene\\EG.pdf', 'x')");
    }

    // The number is stored exactly as passed, with spaces and case, so that tests can set up
    // numbers that are equal only after normalising. Building and level are fixed to the ones from
    // SetUp.
    static void insertRoom(const QString& id, const QString& projectId, const QString& number)
    {
        db().execute("INSERT INTO rooms (id, project_id, building_id, level_id, number, name) "
                     "VALUES (?, ?, 'b1', 'l1', ?, 'Raum')",
                     {id, projectId, number});
    }

    // Goes through the store, so one call both writes the state row and derives the rooms and
    // quantities from it.
    static void save(const ordered_json& state, const QString& projectId = "p1")
    {
        PlanviewerStateStore(ZarnDatabase::instance()).save(projectId, state);
    }

    // Lists the corners in order around the square and leaves the closing edge implicit. box(200,
    // 0, 100) covers x from 200 to 300 and y from 0 to 100.
    static ordered_json box(double x0, double y0, double size)
    {
        return ordered_json::array({{{"dx", x0}, {"dy", y0}},
                                    {{"dx", x0 + size}, {"dy", y0}},
                                    {{"dx", x0 + size}, {"dy", y0 + size}},
                                    {{"dx", x0}, {"dy", y0 + size}}});
    }

    // The default path differs from the list key "C:\Plaene\EG.pdf" in case and slashes, so every
    // test using it also depends on paths being compared by their normalised key.
    static ordered_json room(const char* id, const char* number, const ordered_json& boundary,
                             const char* planPath = "c:/plaene/eg.pdf")
    {
        return {{"id", id},
                {"planPath", planPath},
                {"planRevision", "A"},
                {"number", number},
                {"name", std::string("Raum ") + id},
                {"areaSquareMeters", 20},
                {"perimeterMeters", 18.5},
                {"heightMeters", nullptr},
                {"boundary", boundary},
                {"captureSource", "manual"},
                {"reviewStatus", "open"},
                {"createdAt", "2024-05-01T08:00:00.000"}};
    }

    // Carries no plan revision on purpose of the derivation check: the revision in the quantity
    // row has to come from the plan record. The position is explicit, so no centre needs to be
    // computed.
    static ordered_json count(const char* id, double x, double y)
    {
        return {{"id", id},
                {"kind", "count"},
                {"planPath", "c:/plaene/eg.pdf"},
                {"quantityName", "Steckdosen"},
                {"count", 3},
                {"position", {{"dx", x}, {"dy", y}}},
                {"lvPositionId", nullptr},
                {"createdAt", "2024-05-02T09:00:00.000"}};
    }

    // Two rooms, a floor-area assignment and three measurements on the plan.
    static ordered_json baseState()
    {
        // Built anew on each call, so a test can change its copy freely. r1 covers x 0 to 100 and
        // r2 x 200 to 300, with a gap between them. m2 and m3 have no "planPath" and take their
        // plan from the key of their list. Three measurements and one assignment make four
        // quantity rows.
        return {
            {"planRecords",
             ordered_json::array({{{"path", "C:\\Plaene\\EG.pdf"}, {"revisionId", ""}, {"revision", "A"}}})},
            {"roomsByPlan",
             {{"C:\\Plaene\\EG.pdf",
               ordered_json::array({room("r1", " e.01 ", box(0, 0, 100)), room("r2", "E.02", box(200, 0, 100))})}}},
            {"measurementsByPlan",
             {{"C:\\Plaene\\EG.pdf", ordered_json::array({count("m1", 50, 50),
                                                          {{"id", "m2"},
                                                           {"kind", "length"},
                                                           {"quantityName", "Sockel"},
                                                           {"start", {{"dx", 190}, {"dy", 10}}},
                                                           {"end", {{"dx", 230}, {"dy", 10}}},
                                                           {"lengthMeters", 4.25}},
                                                          {{"id", "m3"},
                                                           {"kind", "area"},
                                                           {"quantityName", "Belag"},
                                                           {"points", ordered_json::array({{{"dx", 0}, {"dy", 0}},
                                                                                           {{"dx", 30}, {"dy", 0}},
                                                                                           {{"dx", 0}, {"dy", 30}}})},
                                                           {"areaSquareMeters", 12.5}}})}}},
            {"roomLvAssignments",
             ordered_json::array(
                 {{{"roomId", "r1"}, {"metric", "floorArea"}, {"lvPositionId", "lv1"}, {"createdAt", "c"}}})},
            {"lvPositions", ordered_json::array({{{"id", "lv1"}, {"number", " 01.001 "}, {"unit", "m2"}}})},
        };
    }

    // An id that is not stored gives an empty row instead of failing. The table name is put into
    // the text because SQL cannot bind it as a parameter; the id is bound.
    static ZarnRow row(const QString& table, const QString& id)
    {
        const ZarnRows rows = db().rawQuery(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id});
        return rows.isEmpty() ? ZarnRow() : rows.first();
    }
    // Sorting by id over both tables lets two snapshots be compared entry by entry as long as no
    // row was added. Soft-deleted rows are included, since nothing filters them out.
    static QStringList updatedStamps()
    {
        QStringList out;
        for (const ZarnRow& r : db().rawQuery("SELECT id, updated_at FROM plan_rooms UNION ALL "
                                              "SELECT id, updated_at FROM quantity_items ORDER BY 1"))
            out.append(r["id"].toString() + "=" + r["updated_at"].toString());
        return out;
    }
};

TEST_F(PlanviewerStateTest, StoresAndLoadsTheDocument)
{
    PlanviewerStateStore store(ZarnDatabase::instance());
    // A project without a stored state loads as null, not as an empty object.
    EXPECT_TRUE(store.load("p1").is_null());

    const ordered_json state = {{"openPlans", ordered_json::array({"a.pdf"})}, {"zoom", 1.5}};
    store.save("p1", state);
    // Comparing the written text also checks the order of the keys, which the ordered document has
    // to keep through the database.
    EXPECT_EQ(ZarnJson::write(store.load("p1")), ZarnJson::write(state));
    EXPECT_EQ(scalar("SELECT state_json FROM planviewer_states WHERE project_id = 'p1'").toString(),
              R"({"openPlans":["a.pdf"],"zoom":1.5})");
    EXPECT_TRUE(scalar("SELECT updated_at FROM planviewer_states WHERE project_id = 'p1'").toString().endsWith("Z"));

    // A second save for the same project replaces the content of its row; the count would be 2 if
    // it added another.
    store.save("p1", {{"zoom", 2}});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM planviewer_states").toInt(), 1);
    EXPECT_EQ(store.load("p1")["zoom"], 2);
}

TEST_F(PlanviewerStateTest, LoadGivesNullForANonObjectAndThrowsOnBrokenText)
{
    // Inserted past the store to get text into the column that the store itself was not given as a
    // document. Valid JSON that is no object counts as no state, whereas text that cannot be
    // parsed is an error the caller must see.
    db().insert("planviewer_states", {{"project_id", "p1"}, {"state_json", "[1,2]"}, {"updated_at", "x"}});
    EXPECT_TRUE(PlanviewerStateStore(ZarnDatabase::instance()).load("p1").is_null());
    db().execute("UPDATE planviewer_states SET state_json = '{broken'");
    EXPECT_THROW(PlanviewerStateStore(ZarnDatabase::instance()).load("p1"), ZarnError);
}

TEST_F(PlanviewerStateTest, SavingForAnUnknownProjectRaisesTheRowErrorAndDerivesNothing)
{
    // The project id has no row in projects, so the state row itself cannot be stored. Unlike a
    // failed derivation, this error reaches the caller, and neither table keeps anything.
    EXPECT_ANY_THROW(save(baseState(), "nope"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM planviewer_states").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM plan_rooms").toInt(), 0);
}

TEST_F(PlanviewerStateTest, SaveDerivesRoomsAndQuantitiesAndASecondSaveWritesNothing)
{
    save(baseState());

    const ZarnRow r1 = row("plan_rooms", "r1");
    EXPECT_EQ(r1["plan_id"].toString(), "x1");
    // The plan record's "revisionId" is empty, so the revision has to be found from what is left,
    // the path and the revision name.
    EXPECT_EQ(r1["revision_id"].toString(), "rev1");
    EXPECT_EQ(r1["room_id"].toString(), "wr1"); // " e.01 " matches "E.01"
    EXPECT_EQ(r1["number"].toString(), "e.01");
    EXPECT_EQ(r1["area_m2"].toDouble(), 20.0);
    EXPECT_TRUE(r1["height_m"].isNull());
    // The contour is kept as the writer's text of the same points, so exact string equality is
    // expected here.
    EXPECT_EQ(r1["boundary_json"].toString(), ZarnJson::writeString(box(0, 0, 100)));
    EXPECT_EQ(r1["created_at"].toString(), "2024-05-01T08:00:00.000");
    EXPECT_EQ(row("plan_rooms", "r2")["room_id"].toString(), "wr2");

    const ZarnRows items = db().rawQuery("SELECT * FROM quantity_items ORDER BY id");
    // Three measurements plus one room assignment. The id prefix tells the source: "m:" for a
    // measurement, "r:" with room, metric and LV position for an assignment, and "a:" for an
    // adjustment.
    ASSERT_EQ(items.size(), 4);
    const ZarnRow m1 = row("quantity_items", "m:m1");
    EXPECT_EQ(m1["source_type"].toString(), "measurement");
    EXPECT_EQ(m1["unit"].toString(), "Stk");
    EXPECT_EQ(m1["value"].toDouble(), 3.0);
    EXPECT_EQ(m1["plan_room_id"].toString(), "r1");
    EXPECT_EQ(m1["room_id"].toString(), "wr1");
    EXPECT_EQ(m1["plan_id"].toString(), "x1");
    EXPECT_EQ(m1["plan_revision"].toString(), "A"); // looked up from the plan record
    // A null "lvPositionId" becomes an empty reference, while the missing tender node stays a real
    // NULL.
    EXPECT_EQ(m1["lv_position_ref"].toString(), "");
    EXPECT_TRUE(m1["lv_node_id"].isNull());
    // Midpoint (210, 10) lies in r2; the mean of the triangle's vertices (10, 10) in r1.
    EXPECT_EQ(row("quantity_items", "m:m2")["plan_room_id"].toString(), "r2");
    EXPECT_EQ(row("quantity_items", "m:m2")["unit"].toString(), "m");
    EXPECT_EQ(row("quantity_items", "m:m3")["plan_room_id"].toString(), "r1");
    EXPECT_EQ(row("quantity_items", "m:m3")["unit"].toString(), "m²");

    // The value of an assignment is read from the room: "floorArea" takes the 20 of its
    // "areaSquareMeters". The position number " 01.001 " is trimmed on the way.
    const ZarnRow metric = row("quantity_items", "r:r1:floorArea:lv1");
    EXPECT_EQ(metric["source_type"].toString(), "room");
    EXPECT_EQ(metric["source_id"].toString(), "r1|floorArea");
    EXPECT_EQ(metric["name"].toString(), "Bodenfläche");
    EXPECT_EQ(metric["unit"].toString(), "m²");
    EXPECT_EQ(metric["value"].toDouble(), 20.0);
    EXPECT_EQ(metric["plan_room_id"].toString(), "r1");
    EXPECT_EQ(metric["lv_position_ref"].toString(), "lv1");
    EXPECT_EQ(metric["lv_position_no"].toString(), "01.001");

    // Taken before the repeated save; equal lists afterwards show that no row was written again,
    // because any write would bring a new stamp.
    const QStringList before = updatedStamps();
    {
        // A rewrite would stamp the rows a second later.
        const ZarnClock::Override later(ZarnClock::nowUtc().addMicros(1'000'000));
        save(baseState());
    }
    EXPECT_EQ(updatedStamps(), before);

    // One changed room touches that room's row only.
    ordered_json changed = baseState();
    changed["roomsByPlan"]["C:\\Plaene\\EG.pdf"][1]["name"] = "Bad";
    save(changed);
    const QStringList after = updatedStamps();
    // The set of ids is unchanged, so the same index means the same row in both lists. m2 lies in
    // r2, yet its quantity row stays as it was because it does not depend on the room's name.
    int differing = 0;
    for (int i = 0; i < after.size(); ++i)
        differing += after[i] != before[i] ? 1 : 0;
    EXPECT_EQ(differing, 1);
    EXPECT_EQ(row("plan_rooms", "r2")["name"].toString(), "Bad");
}

TEST_F(PlanviewerStateTest, UpsertComparesNumbersByValueAndNullOnlyWithNull)
{
    save(baseState());
    // A marker no clock could produce, so any write by the helper shows at once in the stamp.
    db().execute("UPDATE plan_rooms SET updated_at = 'kept' WHERE id = 'r1'");
    // Lays the changes over a row that always brings a new stamp and returns the stored one.
    // "kept" means the helper found nothing to write, so a differing "updated_at" alone is no
    // reason for an update.
    const auto upsert = [](const QVariantMap& changes) {
        QVariantMap r{{"id", "r1"}, {"updated_at", "new"}};
        r.insert(changes);
        PlanRoomSync::upsertIfChanged(db(), "plan_rooms", r, {"name"});
        return row("plan_rooms", "r1")["updated_at"].toString();
    };
    // The integer 20 equals the stored real 20.0, a null height equals the stored NULL, and the
    // number is unchanged.
    EXPECT_EQ(upsert({{"area_m2", qint64(20)}, {"height_m", QVariant()}, {"number", "e.01"}}), "kept");
    // "name" is in the list handed over as the last argument: a difference there neither triggers
    // a write nor reaches the row.
    EXPECT_EQ(upsert({{"name", "ignored"}}), "kept");
    EXPECT_EQ(row("plan_rooms", "r1")["name"].toString(), "Raum r1");
    // Zero is a value and NULL is none, so this counts as a change. Treating them as equal would
    // lose a height that was entered as 0.
    EXPECT_EQ(upsert({{"height_m", 0.0}}), "new");
    EXPECT_EQ(row("plan_rooms", "r1")["height_m"].toDouble(), 0.0);
    // The table is refused with an error, even though the row exists and its name differs.
    EXPECT_THROW(PlanRoomSync::upsertIfChanged(db(), "projects", {{"id", "p1"}, {"name", "x"}}, {}), ZarnError);
}

TEST_F(PlanviewerStateTest, RoomsGoneFromAListedPlanAreSoftDeletedAndComeBack)
{
    ordered_json state = baseState();
    // A second plan with one room. What matters later is that the next state does not mention this
    // plan at all.
    state["roomsByPlan"]["c:/plaene/og.pdf"] = ordered_json::array({room("r9", "", box(0, 0, 10), "c:/plaene/og.pdf")});
    save(state);

    // r2 leaves a plan still in the state; the OG plan is dropped from the state entirely.
    ordered_json next = baseState();
    // Index 1 is r2. The plan keeps its list with r1 in it, and that is what makes the missing
    // room count as deleted; r9, whose plan is gone from the state, is left alone.
    next["roomsByPlan"]["C:\\Plaene\\EG.pdf"].erase(1);
    save(next);
    const QString deletedAt = row("plan_rooms", "r2")["deleted_at"].toString();
    EXPECT_FALSE(deletedAt.isEmpty());
    EXPECT_TRUE(row("plan_rooms", "r9")["deleted_at"].isNull());
    EXPECT_TRUE(row("plan_rooms", "r1")["deleted_at"].isNull());
    // The length measured in r2 now lies in no live room.
    EXPECT_TRUE(row("quantity_items", "m:m2")["plan_room_id"].isNull());

    {
        // With the clock a second ahead, deleting r2 again would leave a different time than the
        // one remembered above.
        const ZarnClock::Override later(ZarnClock::nowUtc().addMicros(1'000'000));
        save(next);
    }
    EXPECT_EQ(row("plan_rooms", "r2")["deleted_at"].toString(), deletedAt); // first deletion time stays

    // The room returns under its old id, so its row is revived by clearing the deletion time.
    save(baseState());
    EXPECT_TRUE(row("plan_rooms", "r2")["deleted_at"].isNull());
}

TEST_F(PlanviewerStateTest, RoomLinksFollowUniqueNumbersAndAreNeverReplaced)
{
    // "E.03" and " e.03" are the same number once trimmed and compared without case. With two
    // candidates the link stays empty instead of picking one.
    insertRoom("wr3", "p1", "E.03");
    insertRoom("wr3b", "p1", " e.03");
    ordered_json state = baseState();
    state["roomsByPlan"]["C:\\Plaene\\EG.pdf"].push_back(room("r3", "E.03", box(400, 0, 10)));
    save(state);
    EXPECT_TRUE(row("plan_rooms", "r3")["room_id"].isNull()); // two workspace rooms carry the number

    // r1 gets the number of wr2: its stored link to wr1 stays.
    state["roomsByPlan"]["C:\\Plaene\\EG.pdf"][0]["number"] = "E.02";
    save(state);
    EXPECT_EQ(row("plan_rooms", "r1")["room_id"].toString(), "wr1");
    EXPECT_EQ(row("plan_rooms", "r1")["number"].toString(), "E.02");
}

TEST_F(PlanviewerStateTest, ManyNewRowsAmongStoredOnesKeepTheStatesOrderAndLinks)
{
    insertRoom("wr3", "p1", "E.03");
    insertRoom("wr3b", "p1", "E.03");
    insertRoom("wr4", "p1", "E.04");
    ordered_json state = baseState();
    // These are references into the document, so the later insertions change the state that is
    // saved, not a copy.
    ordered_json& rooms = state["roomsByPlan"]["C:\\Plaene\\EG.pdf"];
    ordered_json& measurements = state["measurementsByPlan"]["C:\\Plaene\\EG.pdf"];
    rooms.push_back(room("r3", "E.03", box(400, 0, 10)));
    save(state);
    EXPECT_TRUE(row("plan_rooms", "r3")["room_id"].isNull()); // two workspace rooms carry the number

    // More new rooms and measurements than one statement holds, between stored rows, one changed.
    db().execute("DELETE FROM rooms WHERE id = 'wr3b'");
    rooms[0]["name"] = "Flur";
    // Expected order of the table rows: those stored by the first save, then the new ones in the
    // order of the document. The new entries stand between r1 and r2 in the state, but that must
    // not move the stored rows.
    QStringList roomOrder{"r1", "r2", "r3"};
    QStringList itemOrder{"m:m1", "m:m2", "m:m3", "r:r1:floorArea:lv1"};
    ordered_json newRooms = ordered_json::array();
    for (int i = 0; i < 120; ++i) {
        const std::string id = "n" + std::to_string(i);
        // Room i starts at x = 1000 + 20 * i and is 10 wide, so n5 covers 1100 to 1110. It alone
        // gets a number; an empty number links to nothing.
        newRooms.push_back(room(id.c_str(), i == 5 ? "E.04" : "", box(1000 + 20 * i, 0, 10)));
        roomOrder.append(QString::fromStdString(id));
    }
    rooms.insert(rooms.begin() + 1, newRooms.begin(), newRooms.end());
    ordered_json newCounts = ordered_json::array();
    for (int i = 0; i < 130; ++i) {
        const std::string id = "c" + std::to_string(i);
        // Puts each count into the middle of a new room and starts over after 120: c125 gives 125
        // % 120 = 5, so x = 1105, which lies in n5.
        newCounts.push_back(count(id.c_str(), 1005 + 20 * (i % 120), 5));
        itemOrder.append(QStringLiteral("m:") + QString::fromStdString(id));
    }
    measurements.insert(measurements.begin() + 1, newCounts.begin(), newCounts.end());
    save(state);

    // The rowid shows the order of insertion. Stored rows have to be updated in place, because
    // deleting and inserting them again would give them new rowids at the end.
    const auto ids = [](const char* table) {
        QStringList out;
        db().forEach(QStringLiteral("SELECT id FROM %1 ORDER BY rowid").arg(QLatin1String(table)), {},
                     [&](const ZarnRowView& r) { out.append(r.text(0)); });
        return out;
    };
    EXPECT_EQ(ids("plan_rooms"), roomOrder);
    EXPECT_EQ(ids("quantity_items"), itemOrder);
    EXPECT_EQ(row("plan_rooms", "r1")["name"].toString(), "Flur");
    EXPECT_EQ(row("plan_rooms", "r3")["room_id"].toString(), "wr3"); // a stored row gets its link later
    EXPECT_EQ(row("plan_rooms", "n5")["room_id"].toString(), "wr4");
    EXPECT_EQ(row("quantity_items", "m:c125")["plan_room_id"].toString(), "n5");
    // The workspace room of a quantity comes through its plan room: c125 lies in n5, and n5 is
    // linked to wr4.
    EXPECT_EQ(row("quantity_items", "m:c125")["room_id"].toString(), "wr4");
    // The last of the new rooms, at x = 3380. Its contour would be wrong if values slipped between
    // rows or statements.
    EXPECT_EQ(row("plan_rooms", "n119")["boundary_json"].toString(),
              ZarnJson::writeString(box(1000 + 20 * 119, 0, 10)));
}

TEST_F(PlanviewerStateTest, IdsOfAnotherProjectArePrefixedAndPathsFallBack)
{
    insertProject("p2");
    // Takes the id r1 for another project before the save, so the room of p1 has to use a
    // different primary key.
    insertPlanRoom("r1", "p2", "c:/other.pdf", "[]");
    ordered_json state = baseState();
    // Without "planPath" the room takes its list's key; that key resolves through the plan record.
    ordered_json loose = room("r5", "", box(0, 0, 10));
    loose.erase("planPath");
    state["roomsByPlan"]["D:/scan.pdf"] = ordered_json::array({loose});
    // Differs from the list key "D:/scan.pdf" in case, slash and a trailing space, and both
    // normalise to "d:/scan.pdf". The record names its revision outright, and the plan x1 follows
    // from that revision.
    state["planRecords"].push_back({{"path", "d:\\SCAN.pdf "}, {"revisionId", "rev1"}});
    // No plan record and no revision carry this path, so the room is stored without plan and
    // revision.
    state["roomsByPlan"]["E:/lost.pdf"] = ordered_json::array({room("r6", "", box(0, 0, 10), "E:/lost.pdf")});
    save(state);

    EXPECT_EQ(row("plan_rooms", "p1::r1")["project_id"].toString(), "p1");
    // The room of the other project keeps its id and its owner.
    EXPECT_EQ(row("plan_rooms", "r1")["project_id"].toString(), "p2");
    // The path is stored as the key spells it; the normalised form serves for comparing.
    EXPECT_EQ(row("plan_rooms", "r5")["plan_path"].toString(), "D:/scan.pdf");
    EXPECT_EQ(row("plan_rooms", "r5")["revision_id"].toString(), "rev1");
    EXPECT_EQ(row("plan_rooms", "r5")["plan_id"].toString(), "x1");
    EXPECT_TRUE(row("plan_rooms", "r6")["plan_id"].isNull());
    EXPECT_TRUE(row("plan_rooms", "r6")["revision_id"].isNull());
    // The room metric of r1 points at the prefixed plan room.
    EXPECT_EQ(row("quantity_items", "r:r1:floorArea:lv1")["plan_room_id"].toString(), "p1::r1");
}

TEST_F(PlanviewerStateTest, AFailedDerivationKeepsTheStateRowAndReportsInTheErrorLog)
{
    save(baseState());
    ordered_json broken = baseState();
    broken["roomsByPlan"]["C:\\Plaene\\EG.pdf"][0]["name"] = "Neu";
    // A text where a list belongs makes the derivation fail. The changed room name in the same
    // state shows whether the rooms are rolled back along with the quantities.
    broken["lvPositions"] = "keine Liste";
    // Started in a fresh directory just before the broken save, so the lines read back belong to
    // this save.
    ErrorLog* log = ErrorLog::init(ZarnTestEnv::freshDir(QStringLiteral("data")));
    // The error is logged, not thrown: the user's state must not be lost because the tables
    // derived from it could not be built. The next checks find the new state stored next to the
    // old room name.
    EXPECT_NO_THROW(save(broken));
    const QString err = log->tail().join(QLatin1Char('\n'));
    EXPECT_TRUE(err.contains(QStringLiteral("[INFO] ZARNOVA plan room sync failed for p1: "))) << err.toStdString();
    EXPECT_EQ(PlanviewerStateStore(ZarnDatabase::instance()).load("p1")["lvPositions"], "keine Liste");
    EXPECT_EQ(row("plan_rooms", "r1")["name"].toString(), "Raum r1"); // rolled back
}

TEST_F(PlanviewerStateTest, IssueLocationsFollowMovedOutlines)
{
    db().execute("INSERT INTO project_issues (id, project_id, kind, sequence_number, title, created_at, updated_at) "
                 "VALUES ('i1', 'p1', 'defect', 1, 'Riss', 'x', 'x')");
    db().execute("INSERT INTO project_issue_locations (id, issue_id, source_type, plan_path, x, y) "
                 "VALUES ('loc1', 'i1', 'plan', 'c:\\plaene\\EG.PDF', 250, 50)");
    save(baseState());
    // The link holds the id of the plan room, r2, not of the workspace room wr2. The point (250,
    // 50) lies in r2, and the location's path matches although its case and slashes differ.
    EXPECT_EQ(scalar("SELECT room_id FROM project_issue_locations WHERE id = 'loc1'").toString(), "r2");

    ordered_json moved = baseState();
    // The outline now covers x 500 to 600 and leaves the point in no room, so the old link has to
    // be cleared, not just kept.
    moved["roomsByPlan"]["C:\\Plaene\\EG.pdf"][1]["boundary"] = box(500, 0, 100);
    save(moved);
    EXPECT_TRUE(scalar("SELECT room_id FROM project_issue_locations WHERE id = 'loc1'").isNull());
}

TEST_F(PlanviewerStateTest, QuantitiesFollowTheirPlacementAndLvRules)
{
    db().execute("PRAGMA foreign_keys = OFF");
    insertProject("p2");
    db().execute("INSERT INTO ava_tenders (id, project_id, source_snapshot_id, tender_code, created_at) VALUES "
                 "('t1', 'p1', 's', 't1', 'x'), ('t2', 'p2', 's', 't2', 'x')");
    // n1 is the single match for 01.001. n2 and n3 share a number and, once normalised, a unit,
    // which makes 02.001 ambiguous. n-foreign belongs to the tender of p2.
    db().execute(
        "INSERT INTO ava_lv_nodes (id, tender_id, node_type, position_no, unit, created_at, updated_at) VALUES "
        "('n1', 't1', 'position', '01.001', 'm²', 'x', 'x'), "
        "('n2', 't1', 'position', '02.001', 'Stk', 'x', 'x'), "
        "('n3', 't1', 'position', '02.001', 'st', 'x', 'x'), "
        "('n-foreign', 't2', 'position', '9', 'm', 'x', 'x')");
    db().execute("PRAGMA foreign_keys = ON");

    ordered_json state = baseState();
    state["lvPositions"] =
        ordered_json::array({{{"id", "lv1"}, {"number", " 01.001 "}, {"unit", " QM"}, {"avaNodeId", "n-foreign"}},
                             {{"id", "lv2"}, {"number", "02.001"}, {"unit", "Stk"}}});
    auto& measurements = state["measurementsByPlan"]["C:\\Plaene\\EG.pdf"];
    measurements[0]["lvPositionId"] = "lv1";
    // At (1000, 1000) the count lies outside both rooms, which must not keep it from being stored.
    measurements.push_back(count("m4", 1000, 1000));
    measurements.back()["lvPositionId"] = "lv2";
    measurements.push_back({{"id", "m5"}, {"kind", "volume"}, {"points", "bad"}, {"position", {{"dx", 5}, {"dy", 5}}}});
    // Neither entry is a usable point: one is a number, the other has a text for "dx" and no "dy".
    // Both are skipped, no centre remains, and the row is stored without a room.
    measurements.push_back({{"id", "m6"}, {"kind", "area"}, {"points", ordered_json::array({1, {{"dx", "x"}}})}});
    // No link gives a value for this metric and the room carries none, so its row ends up with a
    // name but without value and unit.
    state["roomLvAssignments"].push_back({{"roomId", "r2"}, {"metric", "ceilingArea"}, {"lvPositionId", "lv2"}});
    state["roomLvAssignments"].push_back({{"roomId", "r2"}, {"metric", "grossSkirting"}, {"lvPositionId", "lv2"}});
    // An assignment to a room that is not in the state produces no row.
    state["roomLvAssignments"].push_back({{"roomId", "ghost"}, {"metric", "floorArea"}, {"lvPositionId", "lv2"}});
    // Three links for the same room metric and LV position. The first and the third share the
    // newest date, so the third with 8 "lm" has to win over 7 and over the older 9.
    state["quantitySourceLinks"] = ordered_json::array({
        {{"sourceId", "r2|grossSkirting"},
         {"lvPositionId", "lv2"},
         {"value", 7},
         {"unit", "m"},
         {"createdAt", "2024-02"}},
        {{"sourceId", "r2|grossSkirting"},
         {"lvPositionId", "lv2"},
         {"value", 9},
         {"unit", "lfm"},
         {"createdAt", "2024-01"}},
        {{"sourceId", "r2|grossSkirting"},
         {"lvPositionId", "lv2"},
         {"value", 8},
         {"unit", "lm"},
         {"createdAt", "2024-02"}},
    });
    state["adjustmentsByPlan"] = {{"C:\\Plaene\\EG.pdf", ordered_json::array({{{"id", "a1"},
                                                                               {"name", "Zuschlag"},
                                                                               {"value", 2.5},
                                                                               {"unit", "m²"},
                                                                               {"reason", "Verschnitt"},
                                                                               {"lvPositionId", "lv1"}}})}};
    save(state);

    // The foreign avaNodeId is passed over; " QM" matches "m²" by number and unit.
    EXPECT_EQ(row("quantity_items", "m:m1")["lv_node_id"].toString(), "n1");
    EXPECT_EQ(row("quantity_items", "m:m1")["lv_position_no"].toString(), "01.001");
    // "Stk" and "st" are the same unit: two tender positions match, so no node.
    const ZarnRow m4 = row("quantity_items", "m:m4");
    EXPECT_TRUE(m4["lv_node_id"].isNull());
    EXPECT_EQ(m4["lv_position_ref"].toString(), "lv2");
    EXPECT_EQ(m4["lv_position_no"].toString(), "02.001");
    EXPECT_TRUE(m4["plan_room_id"].isNull());
    EXPECT_TRUE(m4["room_id"].isNull());
    // An unknown kind is kept without value and unit; "points" is not read when "position" places it.
    EXPECT_TRUE(row("quantity_items", "m:m5")["value"].isNull());
    EXPECT_EQ(row("quantity_items", "m:m5")["unit"].toString(), "");
    EXPECT_EQ(row("quantity_items", "m:m5")["plan_room_id"].toString(), "r1");
    EXPECT_TRUE(row("quantity_items", "m:m6")["plan_room_id"].isNull());

    const ZarnRow ceiling = row("quantity_items", "r:r2:ceilingArea:lv2");
    EXPECT_EQ(ceiling["name"].toString(), "Deckenfläche");
    EXPECT_TRUE(ceiling["value"].isNull());
    EXPECT_EQ(ceiling["unit"].toString(), "");
    // The newest link wins; of two equally new ones the later in the list.
    EXPECT_EQ(row("quantity_items", "r:r2:grossSkirting:lv2")["value"].toDouble(), 8.0);
    EXPECT_EQ(row("quantity_items", "r:r2:grossSkirting:lv2")["unit"].toString(), "lm");
    EXPECT_TRUE(row("quantity_items", "r:ghost:floorArea:lv2").isEmpty());

    // An adjustment has a plan but no place on it, hence no room. Its tender node is found like
    // that of a measurement, through the number and unit of lv1.
    const ZarnRow adjustment = row("quantity_items", "a:a1");
    EXPECT_EQ(adjustment["kind"].toString(), "adjustment");
    EXPECT_EQ(adjustment["comment"].toString(), "Verschnitt");
    EXPECT_EQ(adjustment["lv_node_id"].toString(), "n1");
    EXPECT_TRUE(adjustment["plan_room_id"].isNull());

    // Moving the assignment to another LV position makes a new row and retires the old one.
    state["roomLvAssignments"][0]["lvPositionId"] = "lv2";
    // m2 is still at index 1, because the other measurements were appended behind it. Its row
    // stays in the table and is marked as deleted.
    measurements.erase(1);
    save(state);
    EXPECT_FALSE(row("quantity_items", "r:r1:floorArea:lv1")["deleted_at"].isNull());
    EXPECT_TRUE(row("quantity_items", "r:r1:floorArea:lv2")["deleted_at"].isNull());
    EXPECT_FALSE(row("quantity_items", "m:m2")["deleted_at"].isNull());
}

TEST_F(PlanviewerStateTest, RowsOutsideTheStatesPlansAndOtherProjectsStayUntouched)
{
    insertProject("p2");
    // Writes a quantity with a source type the state does not produce, to see which stored rows a
    // save retires.
    const auto bimRow = [](const QString& id, const QString& project, const QString& planPath) {
        db().insert("quantity_items", {{"id", id},
                                       {"project_id", project},
                                       {"source_type", "bim"},
                                       {"source_id", "model:guid"},
                                       {"plan_path", planPath},
                                       {"created_at", "x"},
                                       {"updated_at", "x"}});
    };
    bimRow("bim-1", "p1", "");
    bimRow("bim-2", "p1", "c:/plaene/eg.pdf");
    // Uses the id that the count m1 would get, but for p2. The save therefore stores its own row
    // as "p1::m:m1" and leaves this one alone.
    bimRow("m:m1", "p2", "c:/plaene/eg.pdf");
    save(baseState());
    EXPECT_TRUE(row("quantity_items", "bim-1")["deleted_at"].isNull());
    EXPECT_FALSE(row("quantity_items", "bim-2")["deleted_at"].isNull()); // its plan is a plan of the state
    EXPECT_TRUE(row("quantity_items", "m:m1")["deleted_at"].isNull());
    EXPECT_EQ(row("quantity_items", "p1::m:m1")["project_id"].toString(), "p1");
}

TEST_F(PlanviewerStateTest, OverlappingOutlinesAndThinRoomsPlaceByReadOrder)
{
    ordered_json state = baseState();
    auto& rooms = state["roomsByPlan"]["C:\\Plaene\\EG.pdf"];
    // Two points enclose no area, so this room can hold nothing although its line runs through
    // (50, 50).
    rooms.push_back(room("thin", "", ordered_json::array({{{"dx", 40}, {"dy", 40}}, {{"dx", 60}, {"dy", 60}}})));
    rooms.push_back(room("inner", "", box(40, 40, 20)));
    save(state);
    // m1 at (50, 50) lies in r1 and in "inner": r1 was read first.
    EXPECT_EQ(row("quantity_items", "m:m1")["plan_room_id"].toString(), "r1");
}

// The rule the derivation keeps: the first outline of the point's plan, in read order, whose
// contour holds the point.
std::optional<QString> firstHolding(const QList<std::pair<QString, QList<QPointF>>>& outlines, const QPointF& point)
{
    // A plain scan in list order, slow but easy to follow; the randomised tests use it as the
    // reference. Returning at the first hit is what makes the earlier outline win where outlines
    // overlap.
    for (const auto& [id, points] : outlines) {
        if (PlanGeometry::pointInPolygon(point, points))
            return id;
    }
    return std::nullopt;
}

// Turns a contour from the document into the points the reference scan works on, keeping the
// corner order. Each corner has to carry numeric "dx" and "dy".
QList<QPointF> lattice(const ordered_json& boundary)
{
    QList<QPointF> points;
    for (const ordered_json& p : boundary)
        points.append(QPointF(p["dx"].get<double>(), p["dy"].get<double>()));
    return points;
}

// Rooms on four plans at small integer corners, so outlines overlap, share edges and meet at
// corners, with L-shapes, triangles and a few spanning the whole plan; the points sit on the
// same lattice (on edges and corners), between it, and outside every room.
TEST_F(PlanviewerStateTest, PointsFindTheFirstHoldingOutlineOfTheirPlan)
{
    // A fixed seed keeps failures repeatable. Taking the remainder gives whole numbers from 0 to n
    // - 1, which puts corners and points on the same lattice and makes hits on edges and corners
    // common.
    std::mt19937 random(11);
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    const QStringList plans{"C:\\Plaene\\EG.pdf", "c:/plaene/og1.pdf", "C:/Plaene/OG2.PDF", "d:\\dach.pdf"};
    ordered_json state = {{"roomsByPlan", ordered_json::object()}, {"measurementsByPlan", ordered_json::object()}};
    QHash<QString, QList<std::pair<QString, QList<QPointF>>>> expectedRooms; // by plan key, in state order
    int roomNumber = 0;
    for (const QString& plan : plans) {
        ordered_json rooms = ordered_json::array();
        // 90 rooms on each of four plans. The numbers run on across the plans, so the 360 ids are
        // unique.
        for (int i = 0; i < 90; ++i) {
            const double x = below(40), y = below(40);
            const double w = 1 + below(8), h = 1 + below(8);
            ordered_json boundary;
            switch (i % 6) {
            case 0: // a triangle
                boundary = ordered_json::array(
                    {{{"dx", x}, {"dy", y}}, {{"dx", x + w}, {"dy", y}}, {{"dx", x}, {"dy", y + h}}});
                break;
            // Twice as wide and as high as w and h, with one quarter missing; a point in that
            // quarter is inside the bounds but outside the room.
            case 1: // an L
                boundary = ordered_json::array({{{"dx", x}, {"dy", y}},
                                                {{"dx", x + 2 * w}, {"dy", y}},
                                                {{"dx", x + 2 * w}, {"dy", y + h}},
                                                {{"dx", x + w}, {"dy", y + h}},
                                                {{"dx", x + w}, {"dy", y + 2 * h}},
                                                {{"dx", x}, {"dy", y + 2 * h}}});
                break;
            default:
                // Happens for i = 28, 57 and 86, all of which reach this branch. The square from
                // -5 to 55 covers the whole lattice, and as it comes late, smaller rooms read
                // before it still win.
                boundary = i % 29 == 28 ? box(-5, -5, 60) : box(x, y, w);
            }
            const std::string id = "q" + std::to_string(roomNumber++);
            rooms.push_back(room(id.c_str(), "", boundary, plan.toUtf8().constData()));
            // The reference is grouped by the normalised path, because rooms, measurements and
            // locations each spell the plan in their own way.
            expectedRooms[PlanRoomSync::pathKey(plan)].append({QString::fromStdString(id), lattice(boundary)});
        }
        state["roomsByPlan"][plan.toStdString()] = rooms;
    }

    struct Probe {
        QString id;
        QString planKey;
        QPointF point;
    };
    QList<Probe> probes;
    for (int i = 0; i < 1200; ++i) {
        const QString plan = plans[i % plans.size()];
        QPointF point(below(50) - 2, below(50) - 2);
        // The probes take turns: a lattice point from -2 to 47, the same moved by up to 0.99 in
        // both directions, and a point far to the left of every room. Three forms over four plans
        // bring each form to each plan.
        if (i % 3 == 1)
            point += QPointF(below(100) / 100.0, below(100) / 100.0);
        else if (i % 3 == 2)
            point = QPointF(-40 - below(10), 300 + below(10));
        const std::string id = "c" + std::to_string(i);
        ordered_json m = count(id.c_str(), point.x(), point.y());
        m["planPath"] = plan.toLower().toStdString();
        // The first access to a plan's key creates a null entry, which push_back turns into a
        // list.
        state["measurementsByPlan"][plan.toStdString()].push_back(m);
        probes.append({QString::fromStdString(id), PlanRoomSync::pathKey(plan), point});
        // Every fourth probe also becomes an issue location at the same point. As there are four
        // plans, these all belong to the first one, written here in capitals.
        if (i % 4 == 0) {
            const QString issue = QStringLiteral("i%1").arg(i);
            db().execute("INSERT INTO project_issues (id, project_id, kind, sequence_number, title, created_at, "
                         "updated_at) VALUES (?, 'p1', 'defect', ?, 'Riss', 'x', 'x')",
                         {issue, i + 1});
            db().execute("INSERT INTO project_issue_locations (id, issue_id, source_type, plan_path, x, y) "
                         "VALUES (?, ?, 'plan', ?, ?, ?)",
                         {"loc-" + issue, issue, plan.toUpper(), point.x(), point.y()});
        }
    }
    save(state);

    // The square over the whole lattice catches the 800 probes near the rooms and the other 400
    // lie far away, so both limits below are met with room to spare.
    int inRoom = 0;
    for (const Probe& probe : probes) {
        const std::optional<QString> expected = firstHolding(expectedRooms.value(probe.planKey), probe.point);
        inRoom += expected ? 1 : 0;
        const QVariant placed = row("quantity_items", "m:" + probe.id)["plan_room_id"];
        // NULL is mapped to an empty optional, so a row without a room cannot pass for one with an
        // empty id.
        ASSERT_EQ(placed.isNull() ? std::nullopt : std::optional<QString>(placed.toString()), expected)
            << probe.id.toStdString() << " at " << probe.point.x() << ", " << probe.point.y();
        // The id is "c" and the probe's number, so dropping the first letter gives back the number
        // that decided whether a location was inserted.
        if (probe.id.mid(1).toInt() % 4 == 0) {
            const QVariant linked =
                scalar("SELECT room_id FROM project_issue_locations WHERE id = ?", {"loc-i" + probe.id.mid(1)});
            ASSERT_EQ(linked.isNull() ? std::nullopt : std::optional<QString>(linked.toString()), expected)
                << "location of " << probe.id.toStdString();
        }
    }
    // Both kinds of point are there in numbers.
    EXPECT_GT(inRoom, 300);
    EXPECT_GT(probes.size() - inRoom, 300);
}

TEST_F(PlanviewerStateTest, BackfillDerivesEveryStoredStateAndSkipsBrokenOnes)
{
    insertProject("p2");
    // Inserted directly into the table, so nothing has been derived yet and the backfill has to do
    // all the work.
    db().insert("planviewer_states",
                {{"project_id", "p1"}, {"state_json", ZarnJson::writeString(baseState())}, {"updated_at", "x"}});
    db().insert("planviewer_states", {{"project_id", "p2"}, {"state_json", "{kaputt"}, {"updated_at", "x"}});
    ErrorLog* log = ErrorLog::init(ZarnTestEnv::freshDir(QStringLiteral("data")));
    // One transaction covers all projects. The unreadable state of p2 must be skipped and logged;
    // an error leaving the callback would end the run for p1 as well.
    db().transaction([](ZarnExecutor& tx) { PlanRoomSync::backfillPlanRooms(tx); });
    const QString err = log->tail().join(QLatin1Char('\n'));
    EXPECT_TRUE(err.contains(QStringLiteral("[INFO] ZARNOVA plan room backfill skipped p2: "))) << err.toStdString();
    // The same two rooms and four quantities as after an ordinary save of this state.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM plan_rooms WHERE project_id = 'p1'").toInt(), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM quantity_items WHERE project_id = 'p1'").toInt(), 4);
}

TEST(PlanStateRules, RoomOutlinesTieEdgeAndOutsideRules)
{
    PlanRoomOutlines outlines;
    const QList<QPointF> big{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const QList<QPointF> inner{{40, 40}, {60, 40}, {60, 60}, {40, 60}};
    outlines.add("a", "big", big);
    outlines.add("a", "inner", inner);
    outlines.add("a", "line", QList<QPointF>{{0, 0}, {200, 200}}); // too few points: left out
    outlines.add("a", "right", QList<QPointF>{{100, 0}, {200, 0}, {200, 100}, {100, 100}});
    outlines.add("b", "inner first", inner);
    outlines.add("b", "big", big);
    // Contours can also be added as stored JSON text. The second point has a text for "dx" and is
    // left out, and the remaining four form the square from 0 to 10.
    outlines.add("c", "stored",
                 std::optional<QString>(R"([{"dx":0,"dy":0},{"dx":"1","dy":0},{"dx":10,"dy":0},)"
                                        R"({"dx":10,"dy":10},{"dx":0,"dy":10}])"));
    // A missing contour and unreadable text are both accepted without an error and add no room.
    outlines.add("c", "none", std::optional<QString>());
    outlines.add("c", "broken", std::optional<QString>("[{"));
    // Every comparison with NaN is false, so a lookup that turns coordinates into a position must
    // deal with it before use.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* plan;
        QPointF point;
        std::optional<QString> room;
    } cases[] = {
        {"a", {50, 50}, "big"},         // overlap: the first added
        {"b", {50, 50}, "inner first"}, // the same overlap added the other way round
        {"b", {20, 20}, "big"},         // only the second holds it
        {"a", {0, 50}, "big"},          // left edge inside, as the crossing test counts it
        {"a", {100, 50}, "right"},      // a shared edge belongs to the room on its right
        {"a", {200, 50}, std::nullopt}, // right edge of the last room
        {"a", {50, 100}, std::nullopt}, // lower edge
        {"a", {-1, 50}, std::nullopt},  // outside every room
        {"a", {nan, 50}, std::nullopt}, // no point at all
        {"x", {50, 50}, std::nullopt},  // a plan without rooms
        {"c", {5, 5}, "stored"},        // a point that is no {dx, dy} pair of numbers is skipped
        {"c", {50, 50}, std::nullopt},  // null and broken contours are no rooms
    };
    for (const auto& c : cases)
        EXPECT_EQ(outlines.roomAt(c.plan, c.point), c.room) << c.plan << " " << c.point.x() << ", " << c.point.y();
}

TEST(PlanStateRules, RoomOutlinesAgreeWithTryingEveryOutline)
{
    // The values of the distributions may differ between standard libraries. That does no harm,
    // because the outlines and the reference are filled from the same numbers.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> across(-50, 1050);
    std::uniform_real_distribution<double> size(0, 60);
    PlanRoomOutlines outlines;
    QHash<QString, QList<std::pair<QString, QList<QPointF>>>> reference;
    for (int i = 0; i < 4000; ++i) {
        const QString plan = QStringLiteral("plan-%1").arg(i % 7);
        const QPointF at(across(random), across(random));
        // Every 211th outline is 1000 wide and crosses most of the area, and every 13th has no
        // height and so encloses nothing. Both are hard cases for a lookup that sorts outlines by
        // their bounds.
        const double w = i % 211 == 0 ? 1000 : size(random), h = i % 13 == 0 ? 0 : size(random);
        // A skewed quadrilateral or a triangle: bounds are not the outline.
        QList<QPointF> points{at, at + QPointF(w, h / 3), at + QPointF(w / 2, h)};
        // The extra corner lies to the left of the starting point, so the first point is not the
        // left end of the bounds.
        if (i % 2)
            points.append(at + QPointF(-w / 4, h / 2));
        const QString id = QStringLiteral("r%1").arg(i);
        outlines.add(plan, id, points);
        reference[plan].append({id, points});
    }
    // A huge far-off outline lands outside the cells and is still found.
    const QList<QPointF> far{{-1e12, -1e12}, {1e12, -1e12}, {0, 1e12}};
    // It encloses the whole probed area but is added last, so it is the answer just for points on
    // plan-0 that no earlier outline holds.
    outlines.add("plan-0", "far", far);
    reference["plan-0"].append({"far", far});
    // Outlines were added to plan-0 to plan-6. The remainder by 8 also asks for plan-7, where both
    // sides must find nothing.
    for (int q = 0; q < 5000; ++q) {
        const QString plan = QStringLiteral("plan-%1").arg(q % 8);
        const QPointF point(across(random), across(random));
        ASSERT_EQ(outlines.roomAt(plan, point), firstHolding(reference.value(plan), point))
            << plan.toStdString() << " " << point.x() << ", " << point.y();
    }
}

TEST(PlanStateRules, PlanKeysUnitKeysAndCentres)
{
    const ordered_json state = {
        {"planRecords", ordered_json::array({{{"path", " C:\\A\\Plan.PDF"}}, {{"path", ""}}, 5})},
        {"markupsByPlan", {{"c:/a/plan.pdf ", ordered_json::array()}, {"D:\\B.pdf", 1}}},
        {"scaleByPlan", ordered_json::array({"x"})},
        {"notes", {{"E:/ignored.pdf", 1}}}};
    // The first record and the markup key differ in spelling and fall together into one key. A
    // plan counts even if its list is empty or its value is no list. The empty path, the entry 5,
    // the array under "scaleByPlan" and the unrelated "notes" add nothing.
    EXPECT_EQ(PlanRoomSync::statePlanKeys(state), (QSet<QString>{"c:/a/plan.pdf", "d:/b.pdf"}));
    // A bad entry in the list is skipped, but a list that is no list at all is an error.
    EXPECT_THROW(PlanRoomSync::statePlanKeys({{"planRecords", "x"}}), ZarnError);

    // Case and spaces, including the one within "m 3", do not matter, and the different words for
    // pieces and metres each end in one key. An unlisted unit such as "Psch" is just put in lower
    // case.
    const std::pair<const char*, const char*> units[] = {{" M2 ", "m²"},   {"qm", "m²"},   {"m 3", "m³"}, {"St", "stk"},
                                                         {"Stück", "stk"}, {"PCE", "stk"}, {"lfm", "m"},  {"LM", "m"},
                                                         {"Psch", "psch"}, {"", ""}};
    for (const auto& [unit, key] : units)
        EXPECT_EQ(QuantityItemSync::unitKey(QString::fromUtf8(unit)), QString::fromUtf8(key)) << unit;

    // The middle of start and end: (0 + 4) / 2 = 2 and (0 + 2) / 2 = 1. With one end missing there
    // is no centre, which is no error.
    EXPECT_EQ(QuantityItemSync::centroid({{"start", {{"dx", 0}, {"dy", 0}}}, {"end", {{"dx", 4}, {"dy", 2}}}}),
              QPointF(2, 1));
    EXPECT_EQ(QuantityItemSync::centroid({{"start", {{"dx", 0}, {"dy", 0}}}}), std::nullopt);
    // Without a position "points" has to be read, and a number there is an error. The measurement
    // m5 above gets by with bad points because its position is used first.
    EXPECT_THROW(QuantityItemSync::centroid({{"points", 3}}), ZarnError);
    EXPECT_EQ(PlanRoomSync::toDouble(ordered_json(2)), 2.0);
    // Text is not converted, even if it looks like a number.
    EXPECT_EQ(PlanRoomSync::toDouble(ordered_json("2")), std::nullopt);
}

} // namespace
