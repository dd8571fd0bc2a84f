/*
 * Saves whole workspaces as JSON through WorkspaceRepository and then reads the tables with plain
 * SQL, to pin down how one document is spread over projects, buildings, levels, rooms, plans,
 * revisions and folders. Most cases save a two-project workspace, alter a copy and save again;
 * what counts is which rows the second save rewrites, keeps, renames or deletes. Both projects use
 * the same child ids, so every save has to keep them apart. Each save builds a new
 * WorkspaceRepository, so whatever is remembered from one save to the next lives outside that
 * object.
 */
#include "core/data/workspace/workspace_repository.h"
#include "core/data/workspace/workspace_tables.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace {

class WorkspaceTablesTest : public ZarnDatabaseFixture {
protected:
    static QVariant scalar(const QString& sql) { return service().database().scalar(sql); }
    // The table name is pasted into the SQL because a name cannot be bound as a value, so pass
    // literals only.
    static QStringList ids(const QString& table)
    {
        QStringList out;
        for (const ZarnRow& row :
             service().database().rawQuery(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(table)))
            out.append(row.value("id").toString());
        return out;
    }

    // The name is derived from the id, "p1" giving "Projekt p1"; the duplicate number test relies
    // on that text.
    static ordered_json project(const char* id, const char* number)
    {
        return {{"id", id}, {"number", number}, {"name", std::string("Projekt ") + id}};
    }
    // Level "l1" and room "r1" are fixed, so two projects built with this helper collide on them
    // whatever building ids are passed.
    static ordered_json structure(const char* projectId, const char* buildingId)
    {
        // Both placeholders are filled in one call, so text put in for the first is not searched
        // for the second. The parser expects UTF-8, which toStdString delivers for the umlaut in
        // the room name.
        return ordered_json::parse(
            QStringLiteral(R"({"projectId":"%1","buildings":[{"id":"%2","code":"A","name":"Haus",)"
                           R"("levels":[{"id":"l1","name":"EG","rooms":[{"id":"r1","name":"Küche"}]}]}]})")
                .arg(QLatin1String(projectId), QLatin1String(buildingId))
                .toStdString());
    }
    // The plan names its building by the bare id "b1", as the JSON does; the save has to translate
    // that reference when the building row gets a scoped id.
    static ordered_json plan(const char* projectId, const char* planId)
    {
        return {{"projectId", projectId}, {"planId", planId},
                {"number", "A-100"},      {"buildingId", "b1"},
                {"building", "Haus"},     {"revisions", ordered_json::array({{{"id", "rev1"}, {"isCurrent", true}}})}};
    }
    static ordered_json workspace()
    {
        // ordered_json keeps keys in the order written here, which matters where the text of a
        // loaded workspace is compared with the text of this one.
        return {{"activeProjectId", "p1"},
                {"projects", ordered_json::array({project("p1", "24-001"), project("p2", "24-002")})},
                {"plans", ordered_json::array({plan("p1", "x1"), plan("p2", "x1")})},
                {"projectStructures", ordered_json::array({structure("p1", "b1"), structure("p2", "b1")})},
                {"documentFolders", ordered_json::array()},
                {"documents", ordered_json::array()}};
    }
};

// Three marks tell a skipped table write from a rewrite: the snapshot stamp moves, the project
// stamp stays, and a name edited by hand in the table survives.
TEST_F(WorkspaceTablesTest, SecondIdenticalSaveOnlyTouchesTheSnapshot)
{
    const ordered_json ws = workspace();
    WorkspaceRepository(service()).saveWorkspace(ws);
    // Compared as written text, so a changed key order fails as well as a changed value.
    EXPECT_EQ(ZarnJson::write(WorkspaceRepository(service()).loadWorkspace()), ZarnJson::write(ws));
    const QString snapshotBefore = scalar("SELECT updated_at FROM workspace_snapshots WHERE id = 1").toString();
    const QString projectBefore = scalar("SELECT updated_at FROM projects WHERE id = 'p1'").toString();
    // A hand change that a rewrite would undo shows whether the tables were rewritten.
    service().database().execute("UPDATE buildings SET name = 'hand' WHERE id = 'b1'");

    ordered_json again = ws;
    again["activeProjectId"] = "p2"; // not part of the normalised content
    {
        // A second later, so every rewritten stamp differs.
        const ZarnClock::Override later(ZarnClock::nowUtc().addMicros(1'000'000));
        // The moved clock lives only in this block and covers just this save.
        WorkspaceRepository(service()).saveWorkspace(again);
    }
    EXPECT_NE(scalar("SELECT updated_at FROM workspace_snapshots WHERE id = 1").toString(), snapshotBefore);
    EXPECT_EQ(scalar("SELECT updated_at FROM projects WHERE id = 'p1'").toString(), projectBefore);
    EXPECT_EQ(scalar("SELECT name FROM buildings WHERE id = 'b1'").toString(), "hand");
    // The project row kept its stamp, yet the load returns the new active project, so that value
    // has to travel with the snapshot.
    EXPECT_EQ(WorkspaceRepository(service()).loadWorkspace()["activeProjectId"], "p2");
}

// The first project to use an id keeps it bare; the next one gets its project id and "::" in
// front, so the second "b1" becomes "p2::b1".
TEST_F(WorkspaceTablesTest, IdsSharedBetweenProjectsAreScopedAndStay)
{
    WorkspaceRepository(service()).saveWorkspace(workspace());
    const QStringList expectedBuildings = {"b1", "p2::b1"};
    EXPECT_EQ(ids("buildings"), expectedBuildings);
    EXPECT_EQ(ids("levels"), QStringList({"l1", "p2::l1"}));
    // Ids sort as text, so "p2::r1" comes before "r1", while "b1" above comes before "p2::b1".
    EXPECT_EQ(ids("rooms"), QStringList({"p2::r1", "r1"}));
    EXPECT_EQ(ids("plans"), QStringList({"p2::x1", "x1"}));
    EXPECT_EQ(ids("plan_revisions"), QStringList({"p2::rev1", "rev1"}));
    // The JSON says only "b1" here. Stored unchanged, the plan of p2 would point at the building
    // of p1.
    EXPECT_EQ(scalar("SELECT building_id FROM plans WHERE id = 'p2::x1'").toString(), "p2::b1");
    EXPECT_EQ(scalar("SELECT project_id FROM buildings WHERE id = 'p2::b1'").toString(), "p2");

    // A new process (empty signature) with the projects listed the other way round keeps the ids.
    service().resetForTests();
    ordered_json ws = workspace();
    std::swap(ws["projects"][0], ws["projects"][1]);
    std::swap(ws["projectStructures"][0], ws["projectStructures"][1]);
    std::swap(ws["plans"][0], ws["plans"][1]);
    WorkspaceRepository(service()).saveWorkspace(ws);
    // Going by list order alone, p2 would now take "b1" and p1 would end up with "p1::b1". The
    // owners already in the tables have to win.
    EXPECT_EQ(ids("buildings"), expectedBuildings);
    EXPECT_EQ(scalar("SELECT project_id FROM buildings WHERE id = 'b1'").toString(), "p1");
    EXPECT_EQ(scalar("SELECT project_id FROM plans WHERE id = 'p2::x1'").toString(), "p2");
}

TEST_F(WorkspaceTablesTest, DuplicateProjectNumberFailsAndChangesNothing)
{
    WorkspaceRepository(service()).saveWorkspace(workspace());
    const QString snapshot = scalar("SELECT state_json FROM workspace_snapshots").toString();
    ordered_json ws = workspace();
    ws["projects"][1]["number"] = "24-001";
    // A valid change beside the bad one: if the failed save were partly applied, p1 would be
    // called "Neu" afterwards.
    ws["projects"][0]["name"] = "Neu";
    try {
        WorkspaceRepository(service()).saveWorkspace(ws);
        // FAIL returns from the test, so the checks below run only after the expected error.
        FAIL() << "no error";
    } catch (const ZarnError& e) {
        EXPECT_EQ(e.message(), "Doppelte Projektnummer in der Migration: 24-001");
    }
    EXPECT_EQ(scalar("SELECT state_json FROM workspace_snapshots").toString(), snapshot);
    EXPECT_EQ(scalar("SELECT name FROM projects WHERE id = 'p1'").toString(), "Projekt p1");
    EXPECT_EQ(scalar("SELECT number FROM projects WHERE id = 'p2'").toString(), "24-002");

    // Numbers swapped between two projects in one save are fine.
    ws = workspace();
    // Updated row by row, p1 would take 24-002 while the row of p2 still holds it. Uniqueness
    // therefore has to be judged on the incoming list, not on the half-updated table.
    ws["projects"][0]["number"] = "24-002";
    ws["projects"][1]["number"] = "24-001";
    WorkspaceRepository(service()).saveWorkspace(ws);
    EXPECT_EQ(scalar("SELECT number FROM projects WHERE id = 'p1'").toString(), "24-002");
}

TEST_F(WorkspaceTablesTest, RemovedProjectGoesWithItsRowsAndStaleRowsAreDeleted)
{
    WorkspaceRepository(service()).saveWorkspace(workspace());
    const QString created = scalar("SELECT created_at FROM plans WHERE id = 'x1'").toString();
    ordered_json ws = workspace();
    // Only the project entry goes; the structure and plan of p2 stay in the JSON. Their rows must
    // vanish all the same, because the project list decides what is stored.
    ws["projects"].erase(1);
    // Index 0 is the structure of p1, so its room goes stale while its building and level stay.
    ws["projectStructures"][0]["buildings"][0]["levels"][0]["rooms"] = ordered_json::array();
    WorkspaceRepository(service()).saveWorkspace(ws);
    EXPECT_EQ(ids("projects"), QStringList({"p1"}));
    EXPECT_EQ(ids("buildings"), QStringList({"b1"}));
    EXPECT_EQ(ids("plans"), QStringList({"x1"}));
    EXPECT_EQ(ids("plan_revisions"), QStringList({"rev1"}));
    EXPECT_TRUE(ids("rooms").isEmpty());
    // The surviving plan keeps its creation time, so a save must not replace a row with one
    // stamped anew.
    EXPECT_EQ(scalar("SELECT created_at FROM plans WHERE id = 'x1'").toString(), created);

    ws["projects"] = ordered_json::array();
    WorkspaceRepository(service()).saveWorkspace(ws);
    // Counts cannot be negative, so a sum of zero proves each table empty.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM projects").toInt() + scalar("SELECT COUNT(*) FROM plans").toInt() +
                  scalar("SELECT COUNT(*) FROM levels").toInt(),
              0);
}

// Without a country profile p1 gets the LI defaults. The lower-case "de" of p2 is stored as
// written and still selects the German formats.
TEST_F(WorkspaceTablesTest, ProjectColumnsTakeCountryDefaults)
{
    ordered_json ws = workspace();
    ws["projects"][1]["countryProfile"] = "de";
    // The child f2 comes before its parent f1, f1 occurs twice, and f3 names a parent that is not
    // in the list. The checks below expect the link of f2 to hold, the first f1 to win and the
    // unknown parent to be kept as given.
    ws["documentFolders"] = ordered_json::parse(
        R"([{"id":"f2","projectId":"p1","parentId":"f1","name":"Kind"},{"id":"f1","projectId":"p1","parentId":null,"name":"Wurzel"},)"
        R"({"id":"f1","projectId":"p1","name":"Doppelt"},{"id":"f3","projectId":"p1","parentId":"fehlt","name":"Lose"}])");
    WorkspaceRepository(service()).saveWorkspace(ws);
    const ZarnRows p1 = service().database().rawQuery("SELECT * FROM projects WHERE id = 'p1'");
    // The value is above the signed 32-bit range, so it has to be read as a 64-bit number.
    EXPECT_EQ(p1[0]["color_value"].toLongLong(), 4279662546LL);
    EXPECT_EQ(p1[0]["country_profile"].toString(), "LI");
    EXPECT_EQ(p1[0]["currency"].toString(), "CHF");
    EXPECT_EQ(p1[0]["classification_system"].toString(), "BKP");
    const ZarnRows p2 = service().database().rawQuery("SELECT * FROM projects WHERE id = 'p2'");
    EXPECT_EQ(p2[0]["country_profile"].toString(), "de");
    EXPECT_EQ(p2[0]["exchange_format"].toString(), "GAEB_DA_XML_3_3");
    EXPECT_EQ(p2[0]["library_system"].toString(), "STLB_BAU");
    EXPECT_EQ(scalar("SELECT parent_id FROM document_folders WHERE id = 'f2'").toString(), "f1");
    EXPECT_EQ(scalar("SELECT name FROM document_folders WHERE id = 'f1'").toString(), "Wurzel");
    EXPECT_EQ(scalar("SELECT parent_id FROM document_folders WHERE id = 'f3'").toString(), "fehlt");
    EXPECT_TRUE(scalar("SELECT parent_id FROM document_folders WHERE id = 'f1'").isNull());
}

TEST_F(WorkspaceTablesTest, StaleRowsBeyondOneBatchAreAllDeleted)
{
    ordered_json ws = workspace();
    // A reference into ws, so filling or clearing it edits the document that is saved.
    ordered_json& rooms = ws["projectStructures"][0]["buildings"][0]["levels"][0]["rooms"];
    for (int i = 0; i < 1201; ++i)
        rooms.push_back({{"id", "room" + std::to_string(i)}});
    WorkspaceRepository(service()).saveWorkspace(ws);
    // 1201 added rooms plus the "r1" that was already there.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rooms WHERE project_id = 'p1'").toInt(), 1202);
    rooms = ordered_json::array();
    WorkspaceRepository(service()).saveWorkspace(ws);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rooms WHERE project_id = 'p1'").toInt(), 0);
    // The room of p2 has to survive the clean-up of p1.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rooms WHERE project_id = 'p2'").toInt(), 1);
}

TEST(WorkspaceTablesIds, StableScopedId)
{
    WorkspaceTables::OwnerMap owners = {{"a", "p1"}, {"p2::a", "p2"}};
    WorkspaceTables::IdSet used;
    // "a" belongs to p1 in the owner map, so p2 gets the scoped form, while p1 below gets it bare.
    EXPECT_EQ(WorkspaceTables::stableScopedId("a", "p2", owners, used), "p2::a");
    EXPECT_EQ(WorkspaceTables::stableScopedId("a", "p1", owners, used), "a");
    EXPECT_EQ(WorkspaceTables::stableScopedId("n", "p1", owners, used), "n");
    // The call before has put "n" into the used set, so the same request now gives the scoped id.
    // The order of these calls matters.
    EXPECT_EQ(WorkspaceTables::stableScopedId("n", "p1", owners, used), "p1::n");
}

} // namespace
