/*
 * Checks that saving a workspace step by step leaves the same table rows as rewriting every
 * project, and that a save writes only the projects that changed. A chain of edits turns one base
 * workspace into a series of states. The first test sends that series through a full rewrite and
 * then, on a fresh database, through the repository's save, and compares text dumps of the tables.
 * The other tests log writes with triggers, make a save fail on a duplicate project number, and
 * purge a project that the workspace still lists.
 */
#include "core/data/workspace/project_purge.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/workspace/workspace_tables.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"
#include "support/qt_printers.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Both the dumps and the write-logging triggers run over this list, so a table left out here is
// neither compared nor logged. Its order is also the order of the tables in a dump.
const char* const normalizedTables[] = {"projects", "buildings",      "levels",           "rooms",
                                        "plans",    "plan_revisions", "document_folders", "documents"};

// Every row of the workspace tables, ordered by table and id: the content without `updated_at`,
// and that stamp apart.
struct TableDump {
    // A row starts with its "table|id" key and a further bar, so a test can filter for one stored
    // id, such as "plans|p4::x1|".
    QStringList rows;
    QHash<QString, QString> stamps; // "table|id" -> updated_at, where the table has one
    QHash<QString, QString> lines;  // "table|id" -> the row with its stamp
};

// Reads each table with SELECT *, so a column added later is compared without a change here.
TableDump dumpTables(ZarnConnection& db)
{
    TableDump dump;
    for (const char* table : normalizedTables) {
        const QString name = QLatin1String(table);
        for (const ZarnRow& row : db.rawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(name))) {
            const QString key = name + QLatin1Char('|') + row.value(QStringLiteral("id")).toString();
            QString content = key;
            for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
                // A full rewrite stamps rows that an incremental save leaves alone, so the content
                // has to match without this column.
                if (it.key() == QLatin1String("updated_at"))
                    continue;
                // NULL is spelled out, since a null value would otherwise read the same as an
                // empty string.
                content += QLatin1Char('|') + it.key() + QLatin1Char('=') +
                           (it.value().isNull() ? QStringLiteral("NULL") : it.value().toString());
            }
            dump.rows.append(content);
            // Rows of a table without the column count in the content comparison but take no part
            // in the stamp check.
            if (!row.contains(QStringLiteral("updated_at")))
                continue;
            const QString stamp = row.value(QStringLiteral("updated_at")).toString();
            dump.stamps.insert(key, stamp);
            dump.lines.insert(key, content + QStringLiteral("|updated_at=") + stamp);
        }
    }
    return dump;
}

// "table|id" -> owning project, for the rows stored now.
QHash<QString, QString> rowOwners(ZarnConnection& db)
{
    // Levels and plan revisions are traced to their project through the building or plan above
    // them. The inner join drops a row whose parent is missing, which then has no owner.
    const std::pair<const char*, const char*> sources[] = {
        {"projects", "SELECT id, id AS project_id FROM projects"},
        {"buildings", "SELECT id, project_id FROM buildings"},
        {"levels", "SELECT l.id AS id, b.project_id AS project_id FROM levels l JOIN buildings b ON b.id = "
                   "l.building_id"},
        {"rooms", "SELECT id, project_id FROM rooms"},
        {"plans", "SELECT id, project_id FROM plans"},
        {"plan_revisions", "SELECT r.id AS id, p.project_id AS project_id FROM plan_revisions r JOIN plans p ON "
                           "p.id = r.plan_id"},
        {"document_folders", "SELECT id, project_id FROM document_folders"},
        {"documents", "SELECT id, project_id FROM documents"},
    };
    QHash<QString, QString> owners;
    for (const auto& [table, sql] : sources) {
        for (const ZarnRow& row : db.rawQuery(QLatin1String(sql)))
            owners.insert(QLatin1String(table) + QLatin1Char('|') + row.value("id").toString(),
                          row.value("project_id").toString());
    }
    return owners;
}

// Entries of one project; `tag` makes its ids ("" gives b1, l1, x1, … for several projects at once).
void addProject(ordered_json& ws, const std::string& id, const std::string& number, const std::string& tag,
                bool front = false)
{
    // With front set, entries of one call end up in reverse within a list: plan x2 stands before
    // x1, and folder f2 before its parent f1.
    const auto put = [&](const char* list, ordered_json entry) {
        ordered_json& array = ws[list];
        if (front)
            array.insert(array.begin(), std::move(entry));
        else
            array.push_back(std::move(entry));
    };
    // The tag goes between base and number: "b" with tag "c" gives bc1, with tag "n" bn1, and with
    // an empty tag b1.
    const auto n = [&](const char* base, int i) { return base + tag + std::to_string(i); };
    put("projects", {{"id", id}, {"number", number}, {"name", "Projekt " + id}, {"status", "Aktiv"}});
    put("projectStructures",
        {{"projectId", id},
         {"buildings",
          ordered_json::array(
              {{{"id", n("b", 1)},
                {"code", "A"},
                {"name", "Haus A"},
                {"levels", ordered_json::array(
                               {{{"id", n("l", 1)},
                                 {"name", "EG"},
                                 {"rooms", ordered_json::array({{{"id", n("r", 1)}, {"name", "Küche"}},
                                                                {{"id", n("r", 2)}, {"name", "Bad"}}})}},
                                {{"id", n("l", 2)},
                                 {"name", "OG"},
                                 {"rooms", ordered_json::array({{{"id", n("r", 3)}, {"name", "Zimmer"}}})}}})}}})}});
    // This plan names both building and level, while the next one has a level but no building and
    // a revision without a letter, so the optional fields are saved both set and missing.
    put("plans", {{"projectId", id},
                  {"planId", n("x", 1)},
                  {"number", "A-100"},
                  {"buildingId", n("b", 1)},
                  {"levelId", n("l", 1)},
                  {"revisions", ordered_json::array({{{"id", n("rev", 1)}, {"revision", "A"}},
                                                     {{"id", n("rev", 2)}, {"revision", "B"}, {"isCurrent", true}}})}});
    put("plans", {{"projectId", id},
                  {"planId", n("x", 2)},
                  {"number", "A-101"},
                  {"levelId", n("l", 2)},
                  {"sortOrder", 1},
                  {"revisions", ordered_json::array({{{"id", n("rev", 3)}, {"isCurrent", true}}})}});
    put("documentFolders", {{"id", n("f", 1)}, {"projectId", id}, {"name", "Pläne"}});
    put("documentFolders", {{"id", n("f", 2)}, {"projectId", id}, {"parentId", n("f", 1)}, {"name", "Eingang"}});
    // The document points at a plan and a room of the same project, so these references have to
    // follow when an id shared with another project is stored under a different one.
    put("documents",
        {{"id", n("d", 1)}, {"projectId", id}, {"title", "Bericht"}, {"planId", n("x", 1)}, {"roomId", n("r", 1)}});
}

ordered_json baseWorkspace()
{
    ordered_json ws = {{"activeProjectId", "p1"},
                       {"projects", ordered_json::array()},
                       {"plans", ordered_json::array()},
                       {"projectStructures", ordered_json::array()},
                       {"documentFolders", ordered_json::array()},
                       {"documents", ordered_json::array()}};
    addProject(ws, "p1", "N-1", "");
    addProject(ws, "p2", "N-2", ""); // the same ids as p1
    addProject(ws, "p3", "N-3", "c");
    return ws;
}

// Gives the first match as a reference into ws, so edits through it change the workspace; adding
// to or removing from that list can invalidate it. Without idKey the project alone decides. A
// missing entry throws, so an edit cannot silently do nothing.
ordered_json& entryOf(ordered_json& ws, const char* list, const std::string& projectId, const char* idKey = nullptr,
                      const std::string& id = {})
{
    for (ordered_json& entry : ws[list]) {
        const bool project = entry.value(std::string(list) == "projects" ? "id" : "projectId", "") == projectId;
        if (project && (!idKey || entry.value(idKey, "") == id))
            return entry;
    }
    throw std::logic_error("no such entry");
}

// Buildings, levels, rooms and revisions are nested in the entries dropped here and go with them.
// The remaining entries keep their order.
void removeProject(ordered_json& ws, const std::string& projectId)
{
    for (const char* list : {"projects", "plans", "projectStructures", "documentFolders", "documents"}) {
        ordered_json kept = ordered_json::array();
        for (const ordered_json& entry : ws[list]) {
            if (entry.value(std::string(list) == "projects" ? "id" : "projectId", "") != projectId)
                kept.push_back(entry);
        }
        ws[list] = kept;
    }
}

using Edit = std::pair<const char*, std::function<void(ordered_json&)>>;

// Each edit applies to the workspace the one before left.
std::vector<Edit> edits()
{
    // The text of each pair names the step in failure messages.
    return {
        {"a project's field and a document",
         [](ordered_json& ws) {
             entryOf(ws, "projects", "p1")["name"] = "Umbenannt";
             entryOf(ws, "documents", "p1")["title"] = "Neuer Bericht";
         }},
        {"plans and revisions added and removed",
         [](ordered_json& ws) {
             ws["plans"].push_back({{"projectId", "p3"},
                                    {"planId", "xn"},
                                    {"number", "B-200"},
                                    {"revisions", ordered_json::array({{{"id", "revn"}, {"isCurrent", true}}})}});
             ordered_json& plans = ws["plans"];
             // Both ids are compared because p2 has a plan x2 too. The loop ends right after the
             // erase, which invalidates the iterator.
             for (auto it = plans.begin(); it != plans.end(); ++it) {
                 if ((*it)["projectId"] == "p1" && (*it)["planId"] == "x2") {
                     plans.erase(it);
                     break;
                 }
             }
             // Revisions rev1, rev2 become rev2, rev9, so one save removes, keeps and adds rows
             // under the same plan.
             ordered_json& revisions = entryOf(ws, "plans", "p2", "planId", "x1")["revisions"];
             revisions.erase(revisions.begin());
             revisions.push_back({{"id", "rev9"}, {"revision", "C"}});
         }},
        {"a room moves to another level",
         [](ordered_json& ws) {
             ordered_json& levels = entryOf(ws, "projectStructures", "p2")["buildings"][0]["levels"];
             // Copied before the erase destroys it. Level l1 is left with r2, and l2 then holds r3
             // and r1, while p2's document still refers to r1.
             ordered_json room = levels[0]["rooms"][0];
             levels[0]["rooms"].erase(0);
             levels[1]["rooms"].push_back(room);
         }},
        {"a building renamed",
         [](ordered_json& ws) { entryOf(ws, "projectStructures", "p3")["buildings"][0]["name"] = "Haus Nord"; }},
        {"new projects with ids of others",
         [](ordered_json& ws) {
             // p4 comes first in every list with the ids p1 and p2 hold, p5 last; both bring bn1.
             addProject(ws, "p4", "N-4", "", true);
             addProject(ws, "p5", "N-5", "n");
             entryOf(ws, "projectStructures", "p4")["buildings"].push_back({{"id", "bn1"}, {"name", "Halle"}});
         }},
        {"two numbers swapped",
         [](ordered_json& ws) {
             // Two projects cannot share a number, as the failed-save test shows. Writing p1 as
             // N-3 while p3 still holds N-3 would clash, and starting with p3 would clash on N-1.
             entryOf(ws, "projects", "p1")["number"] = "N-3";
             entryOf(ws, "projects", "p3")["number"] = "N-1";
         }},
        {"a number moves to another project",
         [](ordered_json& ws) {
             // p4 stands before p2 in the list, so writing in list order would give p4 the number
             // N-2 while p2 still has it. The step after this one needs the opposite: p4 has to
             // let go first.
             entryOf(ws, "projects", "p2")["number"] = "N-9";
             entryOf(ws, "projects", "p4")["number"] = "N-2";
         }},
        {"and back",
         [](ordered_json& ws) {
             entryOf(ws, "projects", "p4")["number"] = "N-4";
             entryOf(ws, "projects", "p2")["number"] = "N-2";
         }},
        {"nothing of the tables", [](ordered_json& ws) { ws["activeProjectId"] = "p3"; }},
        {"a project deleted", [](ordered_json& ws) { removeProject(ws, "p2"); }},
        {"and added back", [](ordered_json& ws) { addProject(ws, "p2", "N-2", ""); }},
        {"a project gone and a new one with its ids",
         [](ordered_json& ws) {
             // p6 takes over bc1, xc1 and the other tagged ids in the same save that drops p3, so
             // the old rows must not block or rename the new ones.
             removeProject(ws, "p3");
             addProject(ws, "p6", "N-6", "c");
         }},
    };
}

// Offers the two ways of writing that the tests compare: save goes through the repository,
// fullReplace straight to the table code in one transaction with one stamp.
class WorkspaceIncrementalSaveTest : public ZarnDatabaseFixture {
protected:
    // The repository object is made anew for each call, so it carries no knowledge from one save
    // to the next itself.
    static void save(const ordered_json& ws) { WorkspaceRepository(service()).saveWorkspace(ws); }
    static void fullReplace(const ordered_json& ws)
    {
        const QString now = ZarnClock::nowUtc().toIso8601();
        db().transaction([&](ZarnExecutor& tx) { WorkspaceTables::replaceNormalizedWorkspace(tx, ws, now); });
    }
};

// The same edits saved one by one give the rows that rewriting every project at each save gives;
// the rows a save leaves untouched keep the stamp of the save that wrote them.
TEST_F(WorkspaceIncrementalSaveTest, SavesGiveTheRowsOfAFullRewrite)
{
    const std::vector<Edit> steps = edits();
    std::vector<ordered_json> workspaces = {baseWorkspace()};
    for (const Edit& edit : steps) {
        // The edit works on a copy, so workspaces[i] stays the state after steps[i - 1], with the
        // base at index 0.
        ordered_json next = workspaces.back();
        edit.second(next);
        workspaces.push_back(next);
    }
    qint64 micros = ZarnDateTime::utc(2024, 3, 1, 8).microsSinceEpoch();
    // The clock reads micros by reference, so raising the variable moves the time for all code
    // that asks ZarnClock.
    const ZarnClock::Override clock([&micros] { return micros; });

    std::vector<QStringList> expected;
    for (size_t i = 0; i < workspaces.size(); ++i) {
        // One second per save gives every save a stamp of its own.
        micros += 1000000;
        fullReplace(workspaces[i]);
        expected.push_back(dumpTables(db()).rows);
    }

    // The second run starts on an empty database with the clock set back, so save i happens at the
    // same time in both runs.
    ZarnTestDatabase::fresh();
    micros = ZarnDateTime::utc(2024, 3, 1, 8).microsSinceEpoch();
    TableDump before;
    for (size_t i = 0; i < workspaces.size(); ++i) {
        const char* name = i == 0 ? "first save" : steps[i - 1].first;
        micros += 1000000;
        save(workspaces[i]);
        const TableDump after = dumpTables(db());
        EXPECT_EQ(after.rows, expected[i]) << name;
        const QString now = ZarnClock::nowUtc().toIso8601();
        for (auto it = after.stamps.constBegin(); it != after.stamps.constEnd(); ++it) {
            // A stamp other than now means this save did not write the row, so the whole line must
            // equal the one before. A row unknown before yields an empty string there and fails,
            // and so does any older stamp at the first save.
            if (it.value() != now) {
                EXPECT_EQ(after.lines.value(it.key()), before.lines.value(it.key())) << name;
            }
        }
        before = after;
    }
    // Makes sure the edits really led to clashing ids: p4 and p5 both bring bn1, and p4 brings x1,
    // which p1 already holds.
    EXPECT_GT(before.rows.filter(QStringLiteral("buildings|p5::bn1|")).size(), 0);
    EXPECT_GT(before.rows.filter(QStringLiteral("plans|p4::x1|")).size(), 0);
}

// Which projects' rows each save wrote, from a log filled by triggers on the tables.
TEST_F(WorkspaceIncrementalSaveTest, OnlyRowsOfChangedProjectsAreWritten)
{
    // Temporary tables and triggers belong to one connection, so the log sees the writes made
    // through that connection.
    db().execute(QStringLiteral("CREATE TEMP TABLE written (tbl TEXT NOT NULL, id TEXT NOT NULL)"));
    // A deleted row exists only as OLD; the other two events log the id from NEW.
    const std::pair<const char*, const char*> events[] = {{"INSERT", "NEW"}, {"UPDATE", "NEW"}, {"DELETE", "OLD"}};
    for (const char* table : normalizedTables) {
        for (const auto& [event, image] : events) {
            db().execute(QStringLiteral("CREATE TEMP TRIGGER log_%1_%2 AFTER %2 ON main.%1 BEGIN "
                                        "INSERT INTO written VALUES ('%1', %3.id); END")
                             .arg(QLatin1String(table), QLatin1String(event), QLatin1String(image)));
        }
    }
    // The projects whose rows the save wrote, as the tables stood before and after it.
    const auto writtenBy = [&](const ordered_json& ws) {
        db().execute(QStringLiteral("DELETE FROM written"));
        // Owners are read before and after the save because deleted rows can be found only before
        // it and inserted ones only after it. Where both have a key, the later owner wins.
        QHash<QString, QString> owners = rowOwners(db());
        save(ws);
        owners.insert(rowOwners(db()));
        // A logged row with no known owner adds "?", which makes the comparison with the expected
        // projects fail.
        QSet<QString> projects;
        for (const ZarnRow& row : db().rawQuery(QStringLiteral("SELECT tbl, id FROM written")))
            projects.insert(owners.value(row.value("tbl").toString() + QLatin1Char('|') + row.value("id").toString(),
                                         QStringLiteral("?")));
        return projects;
    };

    ordered_json ws = baseWorkspace();
    EXPECT_EQ(writtenBy(ws), QSet<QString>({"p1", "p2", "p3"}));

    entryOf(ws, "projects", "p2")["status"] = "Archiviert";
    EXPECT_EQ(writtenBy(ws), QSet<QString>({"p2"}));
    // The status is a field of the project alone, yet p2's plans are written as well: a changed
    // project is rewritten as a whole.
    EXPECT_GT(scalar("SELECT COUNT(*) FROM written WHERE tbl = 'plans'").toInt(), 0);

    // The active project is not stored in the logged tables, so changing it must write no row
    // there.
    ws["activeProjectId"] = "p2";
    EXPECT_TRUE(writtenBy(ws).isEmpty());

    // p4 shares its ids with p1 and p2 but is added at the end, and their rows must stay
    // untouched.
    addProject(ws, "p4", "N-4", "");
    EXPECT_EQ(writtenBy(ws), QSet<QString>({"p4"}));

    removeProject(ws, "p3");
    EXPECT_EQ(writtenBy(ws), QSet<QString>({"p3"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM buildings WHERE project_id = 'p3'").toInt(), 0);
}

TEST_F(WorkspaceIncrementalSaveTest, AFailedSaveLeavesTheNextOneToRewriteWhatItMust)
{
    save(baseWorkspace());
    const QString snapshot = scalar("SELECT state_json FROM workspace_snapshots").toString();
    const TableDump stored = dumpTables(db());

    ordered_json renamed = baseWorkspace();
    entryOf(renamed, "projects", "p3")["name"] = "Neu";
    entryOf(renamed, "projectStructures", "p3")["buildings"][0]["name"] = "Haus Süd";
    ordered_json clash = renamed;
    // p1 already has N-1, so this save fails while it also carries the changes to p3.
    entryOf(clash, "projects", "p2")["number"] = "N-1";
    EXPECT_THROW(save(clash), ZarnError);
    // Snapshot and rows must both be as before, so that the next save compares against what is
    // really stored.
    EXPECT_EQ(scalar("SELECT state_json FROM workspace_snapshots").toString(), snapshot);
    EXPECT_EQ(dumpTables(db()).rows, stored.rows);

    // The failed save's projects are not taken for stored.
    save(renamed);
    EXPECT_EQ(scalar("SELECT name FROM projects WHERE id = 'p3'").toString(), "Neu");
    EXPECT_EQ(scalar("SELECT name FROM buildings WHERE project_id = 'p3'").toString(), "Haus Süd");
    const QStringList rows = dumpTables(db()).rows;
    fullReplace(renamed);
    EXPECT_EQ(dumpTables(db()).rows, rows);
}

TEST_F(WorkspaceIncrementalSaveTest, APurgedProjectStillListedIsWrittenAgain)
{
    const ZarnClock::Override clock(ZarnDateTime::utc(2024, 3, 1, 8));
    ordered_json ws = baseWorkspace();
    save(ws);
    const QStringList rows = dumpTables(db()).rows;
    // Removes p2 from the tables while ws still lists it. Its entries in ws do not change
    // afterwards, so comparing workspaces alone would not show that its rows are gone.
    ProjectPurge(service()).purge({QStringLiteral("p2")}, QStringLiteral("test"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM plans WHERE project_id = 'p2'").toInt(), 0);

    entryOf(ws, "projects", "p1")["name"] = "Umbenannt";
    save(ws);
    // Undoing the rename makes ws equal to the first saved state again, so the rows can be
    // compared with the dump taken before the purge.
    entryOf(ws, "projects", "p1")["name"] = "Projekt p1";
    save(ws);
    EXPECT_EQ(dumpTables(db()).rows, rows);
}

} // namespace
