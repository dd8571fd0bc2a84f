/*
 * Checks how a stored issue is tied to other records of its project: plan locations to rooms by
 * testing the point against polygons, company and trade names to directory rows, and a position on
 * the plan to an LV node. Most issues go in through the repository, and the tests then read the
 * link columns straight from the database. Links are derived data, worked out again on saving or
 * relinking, so they can be cleared as well as set. A missing or ambiguous room or node leaves the
 * link empty, whereas an unknown trade gets a new directory row.
 */
#include "core/data/issues/issue_linker.h"
#include "core/data/issues/issue_test_db.h"
#include "core/data/site_records/company_directory_schema.h"
#include "core/plan/plan_room_sync.h"

#include <random>

namespace {

using IssueLinking = IssueStoreTest;

// The column name becomes part of the SQL text because identifiers cannot be bound, so callers
// pass fixed names. The issue id is bound as a parameter.
QVariant issueColumn(const QString& issueId, const char* column)
{
    return ZarnDatabase::instance().database().scalar(
        QStringLiteral("SELECT %1 FROM project_issues WHERE id = ?").arg(QLatin1String(column)), {issueId});
}

QVariant roomOf(const QString& locationId)
{
    return ZarnDatabase::instance().database().scalar("SELECT room_id FROM project_issue_locations WHERE id = ?",
                                                      {locationId});
}

} // namespace

TEST(IssueLinkerGeometry, EvenOddSquareAndPathKeys)
{
    const QList<QPointF> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(PlanRoomSync::insidePolygon(square, 5, 5));
    EXPECT_FALSE(PlanRoomSync::insidePolygon(square, 15, 5));
    EXPECT_FALSE(PlanRoomSync::insidePolygon(square, 5, -1));
    // The left edge belongs to the square, the right edge does not. Where two rooms share an edge,
    // a point on it thus falls into just one of them.
    EXPECT_TRUE(PlanRoomSync::insidePolygon(square, 0, 5));
    EXPECT_FALSE(PlanRoomSync::insidePolygon(square, 10, 5));
    // Two corners enclose no area, so even a point on the line between them is outside.
    EXPECT_FALSE(PlanRoomSync::insidePolygon({{0, 0}, {10, 10}}, 5, 5));
    // The key is trimmed, in lower case and uses forward slashes, so different spellings of one
    // Windows path meet in the same key.
    EXPECT_EQ(PlanRoomSync::pathKey("  C:\\Plaene\\OG1.PDF "), "c:/plaene/og1.pdf");
}

TEST_F(IssueLinking, PlanLocationsGetTheRoomOfTheirPlanWhateverThePathSpelling)
{
    ProjectIssueRepository repo;
    repo.nextNumber("p1", ProjectIssueKind::defect); // makes the project row
    insertPlanRoom("room-big", "p1", "c:/plaene/og1.pdf", square(0, 0, 100));
    // Covers 10 to 20 in both directions, inside the big room, so the point 15, 15 lies in both.
    insertPlanRoom("room-small", "p1", "c:/plaene/og1.pdf", square(10, 10, 10));
    // A polygon that cannot be parsed must not stop the other rooms of the plan from being
    // matched.
    insertPlanRoom("room-broken", "p1", "c:/plaene/og1.pdf", "kein json");
    // Has the same outline as the big room. Only the path key keeps points of the first plan out
    // of it.
    insertPlanRoom("room-other-plan", "p1", "c:/plaene/og2.pdf", square(0, 0, 100));

    NewProjectIssue d = draft("p1", ProjectIssueKind::defect, "Riss");
    // Uses the same point as loc-in, so only the missing path can be the reason that it gets no
    // room.
    ProjectIssueLocation noPath = planLocation("loc-nopath", "", 15, 15);
    ProjectIssueLocation noPoint = planLocation("loc-nopoint", "C:\\Plaene\\OG1.PDF", 0, 0);
    // Without an x there is no point to test. Such a location keeps the room it came with instead
    // of losing it.
    noPoint.x.reset();
    noPoint.roomId = "kept";
    d.locations = {planLocation("loc-in", "C:\\Plaene\\OG1.PDF", 15, 15),
                   planLocation("loc-out", "C:\\Plaene\\OG1.PDF", 500, 5), noPath, noPoint};
    repo.create(d);

    // Overlapping rooms: the first one the database lists.
    EXPECT_EQ(roomOf("loc-in").toString(), "room-big");
    EXPECT_TRUE(roomOf("loc-out").isNull());
    EXPECT_TRUE(roomOf("loc-nopath").isNull());
    EXPECT_EQ(roomOf("loc-nopoint").toString(), "kept");

    EXPECT_EQ(PlanRoomSync::planRoomAt(db(), "p1", "c:\\plaene\\og2.pdf", 50, 50), "room-other-plan");
    EXPECT_FALSE(PlanRoomSync::planRoomAt(db(), "p1", "c:/plaene/og3.pdf", 50, 50));

    // The big room is deleted: only the changed plan's locations are looked at, once.
    db().execute("UPDATE plan_rooms SET deleted_at = 'x' WHERE id = 'room-big'");
    // An empty set of plans means nothing to do; it does not stand for all plans.
    EXPECT_EQ(PlanRoomSync::relinkPlanRooms(db(), "p1", {}), 0);
    // The result counts locations whose room really changed. Only loc-in moves, as loc-out still
    // lies in no room, and the repeat below finds nothing left to change.
    EXPECT_EQ(PlanRoomSync::relinkPlanRooms(db(), "p1", {"c:/plaene/og1.pdf"}), 1);
    EXPECT_EQ(roomOf("loc-in").toString(), "room-small");
    EXPECT_EQ(PlanRoomSync::relinkPlanRooms(db(), "p1", {"c:/plaene/og1.pdf"}), 0);
}

TEST_F(IssueLinking, PlanLocationsGetTheFirstListedRoomHoldingThemAsTryingEveryRoomWould)
{
    ProjectIssueRepository repo;
    repo.nextNumber("p1", ProjectIssueKind::defect);
    // Keeps each room in memory as well, so the expected answer can be found by simply trying them
    // all.
    struct Room {
        QString id;
        QString key;
        QList<QPointF> points;
    };
    // Filled in the order of insertion, which is also the order the database is expected to list
    // the rooms in. The first hit wins, so this order must be kept.
    QList<Room> live;
    // The fixed seed repeats the same rooms and points on every run with the same standard
    // library, so a failure can be reproduced.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> cellOf(0, 19);
    std::uniform_int_distribution<int> sizeOf(1, 4);
    const QStringList plans{"c:/plaene/og1.pdf", "c:/plaene/og2.pdf"};
    for (int i = 0; i < 150; ++i) {
        // Squares on a 10-unit raster: many overlaps and shared edges.
        const double x = cellOf(random) * 10, y = cellOf(random) * 10, side = sizeOf(random) * 10;
        const QString id = QStringLiteral("room-%1").arg(i);
        const QString plan = plans[i % 2];
        insertPlanRoom(id, "p1", plan, square(x, y, side));
        // Marks nine rooms, 0, 17 and so on up to 136, as deleted. They stay in the table but not
        // in the in-memory list, so a location linked to one of them fails the test.
        if (i % 17 == 0)
            db().execute("UPDATE plan_rooms SET deleted_at = 'x' WHERE id = ?", {id});
        else
            live.append({id, plan, {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}});
    }

    NewProjectIssue d = draft("p1", ProjectIssueKind::defect, "Viele Punkte");
    // Points run from −20 to 240, while rooms start at 0 and end at 190 + 40 = 230 at the latest,
    // so points can miss on every side.
    std::uniform_int_distribution<int> coordinate(-4, 48); // steps of 5: corners, edges and outside
    QHash<QString, std::pair<QString, QPointF>> asked;
    for (int i = 0; i < 400; ++i) {
        const QPointF point(coordinate(random) * 5, coordinate(random) * 5);
        // Plan og1 is asked for in Windows spelling and og2 in key form. Plan og3 has no rooms, so
        // about a third of the locations must stay without one.
        const QString spelling = i % 3 == 0   ? "C:\\Plaene\\OG1.PDF"
                                 : i % 3 == 1 ? "c:/plaene/og2.pdf"
                                              : "c:/plaene/og3.pdf";
        const QString id = QStringLiteral("loc-%1").arg(i);
        d.locations.append(planLocation(id, spelling, point.x(), point.y()));
        asked.insert(id, {PlanRoomSync::pathKey(spelling), point});
    }
    repo.create(d);

    int inRooms = 0;
    for (auto it = asked.constBegin(); it != asked.constEnd(); ++it) {
        std::optional<QString> expected;
        for (const Room& room : std::as_const(live)) {
            // The polygon test is shared with the code under test and has its own test above. What
            // is checked here is which room gets picked.
            if (room.key == it->first && PlanRoomSync::insidePolygon(room.points, it->second.x(), it->second.y())) {
                expected = room.id;
                break;
            }
        }
        inRooms += expected ? 1 : 0;
        const QVariant stored = roomOf(it.key());
        // Both sides become optionals, so a missing room has to match as strictly as a found one.
        EXPECT_EQ(stored.isNull() ? std::nullopt : std::optional<QString>(stored.toString()), expected)
            << it.key().toStdString() << " at " << it->second.x() << ", " << it->second.y();
    }
    EXPECT_GT(inRooms, 50); // the points do land in rooms, not only beside them
}

TEST_F(IssueLinking, CompanyAndTradeLinkToTheDirectoryByNameKey)
{
    ProjectIssueRepository repo;
    db().insert("companies", {{"id", "company-muster"},
                              {"name", "Muster Bau AG"},
                              {"created_at", "2024-01-01"},
                              {"updated_at", "2024-01-01"}});
    db().insert("trades", {{"id", "trade-el"},
                           {"code", "elektro"},
                           {"name", "Elektroinstallationen"},
                           {"created_at", "2024-01-01"},
                           {"updated_at", "2024-01-01"}});

    NewProjectIssue d = draft("p1", ProjectIssueKind::defect, "Kabel");
    // Differs from the stored name in case, in outer blanks and in a doubled inner blank, and must
    // still find the same company.
    d.payload = {{"company", "  muster  Bau AG "}};
    // Equals the stored code apart from case, while the stored name is longer.
    d.trade = "Elektro";
    const ProjectIssue issue = repo.create(d);
    EXPECT_EQ(issueColumn(issue.id, "company_id").toString(), "company-muster");
    EXPECT_EQ(issueColumn(issue.id, "trade_id").toString(), "trade-el");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM companies").toInt(), 1);
    // Storing the issue also enters the company as a participant of the project, with the issue's
    // trade.
    const ZarnRows participants = db().rawQuery("SELECT role, trade_id FROM project_companies WHERE project_id = 'p1'");
    ASSERT_EQ(participants.size(), 1);
    EXPECT_EQ(participants[0]["role"].toString(), "contractor");
    EXPECT_EQ(participants[0]["trade_id"].toString(), "trade-el");

    // A blank company clears the link and makes no participant; an unknown trade is created.
    repo.save(issue.copyWith({.trade = "Sondergewerk X", .payload = ordered_json{{"company", "  "}}}), "Bearbeitet");
    EXPECT_TRUE(issueColumn(issue.id, "company_id").isNull());
    // Reads the trade through the issue's own link, so one query proves both that the row was
    // created and that the issue points to it.
    const ZarnRows trade = db().rawQuery("SELECT t.name, t.group_name, t.sort_order, t.is_custom FROM trades t JOIN "
                                         "project_issues i ON i.trade_id = t.id WHERE i.id = ?",
                                         {issue.id});
    ASSERT_EQ(trade.size(), 1);
    EXPECT_EQ(trade[0]["name"].toString(), "Sondergewerk X");
    EXPECT_EQ(trade[0]["group_name"].toString(), "Eigene Gewerke");
    EXPECT_EQ(trade[0]["sort_order"].toInt(), 9000);
    EXPECT_EQ(trade[0]["is_custom"].toInt(), 1);
    // The participant from the first save stays, although the issue no longer names the company.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_companies").toInt(), 1);
}

TEST_F(IssueLinking, ProjectCompanyTakesTheTradeOfARowWithout)
{
    insertProject("p1");
    const QString company = *CompanyDirectorySchema::findOrCreateCompany(db(), "Bau AG");
    // A name made only of white space gives no id and creates no company.
    EXPECT_FALSE(CompanyDirectorySchema::findOrCreateCompany(db(), " \t "));
    const QString first = CompanyDirectorySchema::ensureProjectCompany(db(), company, "p1");
    const QString trade = *CompanyDirectorySchema::findOrCreateTrade(db(), "Maler");
    // The company's existing row has no trade yet, so it takes this one and its id comes back. No
    // second row is added.
    EXPECT_EQ(CompanyDirectorySchema::ensureProjectCompany(db(), company, "p1", ProjectCompanyRole::planner, trade),
              first);
    EXPECT_EQ(scalar("SELECT trade_id FROM project_companies WHERE id = ?", {first}).toString(), trade);
    const QString other = *CompanyDirectorySchema::findOrCreateTrade(db(), "Gerüstbau");
    const QString second =
        CompanyDirectorySchema::ensureProjectCompany(db(), company, "p1", ProjectCompanyRole::planner, other);
    // The first row now holds another trade, so a different trade needs a row of its own, which
    // gets the role passed in.
    EXPECT_NE(second, first);
    EXPECT_EQ(scalar("SELECT role FROM project_companies WHERE id = ?", {second}).toString(), "planner");
    // Asking without a trade is satisfied by the row that exists, even though that row has a trade
    // by now.
    EXPECT_EQ(CompanyDirectorySchema::ensureProjectCompany(db(), company, "p1"), first);
}

TEST_F(IssueLinking, LvPositionOfThePlanLinksToTheOneMatchingNode)
{
    ProjectIssueRepository repo;
    insertProject("p1");
    insertProject("p2");
    db().execute("PRAGMA foreign_keys = OFF");
    const auto tender = [&](const QString& id, const QString& project) {
        db().execute("INSERT INTO ava_tenders (id, project_id, source_snapshot_id, tender_code, created_at) "
                     "VALUES (?, ?, 's', ?, 'x')",
                     {id, project, id});
    };
    const auto node = [&](const QString& id, const QString& tenderId, const QString& number, const QString& unit) {
        db().execute("INSERT INTO ava_lv_nodes (id, tender_id, node_type, position_no, unit, created_at, updated_at) "
                     "VALUES (?, ?, 'position', ?, ?, 'x', 'x')",
                     {id, tenderId, number, unit});
    };
    tender("t1", "p1");
    tender("t2", "p1");
    tender("t-other", "p2");
    // Differs on purpose from the plan's "1.2.3 " and "m2": blanks around the number must not
    // matter, and qm, m2 and m² count as the same unit.
    node("n1", "t1", " 1.2.3", "qm");
    node("n-foreign", "t-other", "9.9", "m");
    db().execute("PRAGMA foreign_keys = ON");
    // The issue carries only the id pos-1. Number and unit, by which the node is found, come from
    // this saved plan state.
    db().insert("planviewer_states",
                {{"project_id", "p1"},
                 {"state_json", R"({"lvPositions":[{"id":"pos-1","number":"1.2.3 ","unit":"m2"}]})"},
                 {"updated_at", "x"}});

    NewProjectIssue d = draft("p1", ProjectIssueKind::defect, "LV");
    d.payload = {{"lvPositionId", "pos-1"}};
    const ProjectIssue viaPosition = repo.create(d);
    EXPECT_EQ(issueColumn(viaPosition.id, "lv_node_id").toString(), "n1");

    // This is the id of a real node, but one in a tender of project p2. An issue of p1 must not
    // link across projects.
    d.payload = {{"lvPositionId", "n-foreign"}};
    EXPECT_TRUE(issueColumn(repo.create(d).id, "lv_node_id").isNull());

    // The same number and unit in a second tender of the project: ambiguous, nothing links.
    db().execute("PRAGMA foreign_keys = OFF");
    node("n2", "t2", "1.2.3", "m²");
    db().execute("PRAGMA foreign_keys = ON");
    // Linking again has to take back the link to n1 set earlier, not merely refrain from setting a
    // new one.
    IssueLinker::link(db(), viaPosition.id);
    EXPECT_TRUE(issueColumn(viaPosition.id, "lv_node_id").isNull());
}

TEST_F(IssueLinking, UpgradeSchemaIsHarmlessTwiceAndWithoutTheTable)
{
    IssueLinker::upgradeSchema(db());
    IssueLinker::upgradeSchema(db());
    // Each of the four columns exists exactly once after the repeated runs.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pragma_table_info('project_issues') WHERE name IN ('company_id', "
                     "'trade_id', 'lv_node_id', 'deleted_at')")
                  .toInt(),
              4);
    // A new database without any tables. The upgrade must pass over the missing issue table
    // without an error and without creating anything.
    ZarnConnection bare(ZarnTestEnv::freshDir() + "/bare.db");
    IssueLinker::upgradeSchema(bare);
    EXPECT_EQ(bare.scalar("SELECT COUNT(*) FROM sqlite_master").toInt(), 0);
}
