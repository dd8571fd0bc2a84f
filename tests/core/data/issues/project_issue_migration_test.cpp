/*
 * Exercises how plan pins from planviewer_states and entries from the two document JSON files
 * become rows in project_issues, and how deleting such an issue reaches back into those sources.
 * Most tests insert a project, lay down pins or files, run a repository call, then check tables,
 * files and backups directly. Keys in app_metadata carry state between runs: one marks the
 * finished migration, one the first reconciliation of a project, and others are tombstones for
 * deleted issues. The last tests cover a viewer state whose file is newer than its database row.
 */
#include "core/data/issues/issue_test_db.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/planviewer_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using IssueTestFiles::dataFile;
using IssueTestFiles::readJson;
using IssueTestFiles::writeFile;

using IssueMigration = IssueStoreTest;

// Looked up on each call, because every test works on a newly created database.
ZarnConnection& conn()
{
    return ZarnDatabase::instance().database();
}

// The JSON library turns a braced list of pairs that each start with a string into an object,
// which is why position becomes an object too. The priority is "high" rather than the normal
// default, so a test can see that it was carried over.
ordered_json pin(const QString& id, const char* type, const QString& title, int number = 0)
{
    return {{"id", ZarnJson::str(id)},
            {"type", type},
            {"projectNumber", number},
            {"position", {{"dx", 5.0}, {"dy", 6.0}}},
            {"title", ZarnJson::str(title)},
            {"status", "open"},
            {"priority", "high"}};
}

using Plans = QList<std::pair<const char*, QList<ordered_json>>>;

// Every listed plan gets its array before any pin is added, so a plan without pins still appears
// as an empty list.
ordered_json stateOf(const Plans& plans)
{
    ordered_json byPlan = ordered_json::object();
    for (const auto& [path, pins] : plans) {
        byPlan[path] = ordered_json::array();
        for (const ordered_json& p : pins)
            byPlan[path].push_back(p);
    }
    return {{"version", 16}, {"projectObjectsByPlan", byPlan}};
}

// Replacing on conflict lets a test call this again for the same project, as if the viewer had
// saved a newer state.
void putState(const QString& projectId, const Plans& plans)
{
    const ordered_json state = stateOf(plans);
    conn().insert("planviewer_states",
                  {{"project_id", projectId},
                   {"state_json", ZarnJson::writeString(state)},
                   {"updated_at", "2024-01-01T00:00:00.000Z"}},
                  ZarnConflict::replace);
}

// Reads the row afresh, so the result shows what the repository wrote back and not what the test
// put in. It returns the lists keyed by plan path, without the surrounding state.
ordered_json storedPins(const QString& projectId)
{
    return ZarnJson::parse(conn()
                               .scalar("SELECT state_json FROM planviewer_states WHERE project_id = ?", {projectId})
                               .toString())["projectObjectsByPlan"];
}

// r1 brings its own number 5 and r2 brings none, which leads to the two numbering cases in the
// first test. The other three entries fail on type, on a missing id and on an unknown project.
const char* records = R"([
  {"id":"r1","projectId":"p1","type":"Mangel","title":"Fliese lose","status":"Offen","projectNumber":5},
  {"id":"r2","projectId":"p2","type":"RFI","title":"Frage","status":"Zur Prüfung"},
  {"id":"n1","projectId":"p1","type":"Notiz","title":"Notiz"},
  {"projectId":"p1","type":"Mangel","title":"ohne Id"},
  {"id":"r9","projectId":"gibt-es-nicht","type":"Mangel","title":"fremd"}
])";
// The order is crossed on purpose of the lookup by recordId: m1 belongs to r2 and m2 to r1. Label
// "3" becomes the number of r2, while label "8" is not used for r1, which has a number of its own.
const char* markups = R"([
  {"id":"m1","recordId":"r2","documentId":"d1","pageNumber":2,"label":"3","points":[{"x":1,"y":2}]},
  {"id":"m2","recordId":"r1","documentId":"d1","pageNumber":1,"label":"8"}
])";

// Sorted by name, so two listings can be compared as a whole. QDir gives an empty list when the
// folder does not exist.
QStringList backups()
{
    return QDir(ZarnDatabase::instance().dataDirectory() + "/backups").entryList(QDir::Files, QDir::Name);
}

// Issue ids are created by the store, so the row is found through the id the pin or record had.
// The source is not part of the query; ids must therefore be unique among the pins and records of
// one project.
QList<ProjectIssueHistoryEntry> historyOf(ProjectIssueRepository& repo, const QString& projectId,
                                          const QString& legacyId)
{
    const QString id =
        conn()
            .scalar("SELECT id FROM project_issues WHERE project_id = ? AND legacy_id = ?", {projectId, legacyId})
            .toString();
    return repo.listHistory(id);
}

} // namespace

TEST_F(IssueMigration, FirstStartMovesPinsAndRecordsOnceWithBackupsAndMarker)
{
    insertProject("p1");
    insertProject("p2");
    ProjectIssueRepository repo;
    for (int i = 0; i < 5; ++i)
        repo.create(draft("p1", ProjectIssueKind::defect, "Zentral")); // defects 1 to 5 exist
    // Pin 1 asks for task number 2 and pin 2 keeps the helper's 0. The pins are spread over two
    // plans and two projects, so the migration has to walk through all of them.
    putState("p1", {{"a.pdf", {pin("1", "task", "Pin eins", 2)}}, {"b.pdf", {pin("2", "rfi", "Pin zwei")}}});
    putState("p2", {{"c.pdf", {pin("3", "task", "Pin drei", 4)}}});
    writeFile(dataFile("document_workspace_records.json"), records);
    writeFile(dataFile("document_workspace_markups.json"), markups);

    repo.migrateLegacyData();

    EXPECT_TRUE(conn().scalar("SELECT value FROM app_metadata WHERE key = 'project_core_v19_migrated'").isValid());
    const QStringList taken = backups();
    // Two backups, one for each JSON file. Asserting the size first stops the test before the
    // later comparisons lose their meaning.
    ASSERT_EQ(taken.size(), 2) << taken.join(", ").toStdString();
    EXPECT_TRUE(taken.filter("_before_project_core_v19_document_workspace_records.json").size() == 1);
    EXPECT_TRUE(taken.filter("_before_project_core_v19_document_workspace_markups.json").size() == 1);

    // Three pins and two records of known projects; the note, the record without id and the stranger stay out.
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM project_issues WHERE legacy_source <> ''").toInt(), 5);
    // Exactly one history entry per migrated pin, whose details name the source: "planviewer"
    // here, "document" for a record.
    const QList<ProjectIssueHistoryEntry> pinHistory = historyOf(repo, "p1", "1");
    ASSERT_EQ(pinHistory.size(), 1);
    EXPECT_EQ(pinHistory[0].actor, "Migration V19");
    EXPECT_EQ(pinHistory[0].action, "Migriert");
    EXPECT_EQ(pinHistory[0].details, "planviewer");
    EXPECT_EQ(historyOf(repo, "p1", "r1")[0].details, "document");
    EXPECT_EQ(conn().scalar("SELECT priority FROM project_issues WHERE legacy_id = '1'").toString(), "high");

    // Defect 5 is taken: the record gets the next number, and its record carries it and the issue id.
    const ordered_json recordsAfter = readJson(dataFile("document_workspace_records.json"));
    // r1 wanted 5, but the loop above used up defects 1 to 5 in p1, so it becomes 6. The number is
    // written back to the file so that document and store agree.
    EXPECT_EQ(recordsAfter[0]["projectNumber"], 6);
    EXPECT_EQ(ZarnJson::toQString(recordsAfter[0]["coreIssueId"]),
              conn().scalar("SELECT id FROM project_issues WHERE legacy_id = 'r1'").toString());
    EXPECT_EQ(recordsAfter[1]["projectNumber"], 3) << "the RFI took its first markup's label";
    // The location comes from markup m1, joined to r2 through its recordId, with document d1 and
    // page 2.
    EXPECT_EQ(conn()
                  .scalar("SELECT COUNT(*) FROM project_issue_locations l JOIN project_issues i ON i.id = "
                          "l.issue_id WHERE i.legacy_id = 'r2' AND l.document_id = 'd1' AND l.page_number = 2")
                  .toInt(),
              1);
    // Defect 2 already exists in p1, yet task 2 is still free: numbers are counted separately for
    // each kind.
    EXPECT_EQ(storedPins("p1")["a.pdf"][0]["projectNumber"], 2) << "the pin's free number was kept";

    // The second start only mirrors pins: no backups, no new rows, no new history.
    const int historyRows = conn().scalar("SELECT COUNT(*) FROM project_issue_history").toInt();
    // The marker from the first run is now present, so the documents are not migrated again.
    repo.migrateLegacyData();
    EXPECT_EQ(backups(), taken);
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM project_issues WHERE legacy_source <> ''").toInt(), 5);
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM project_issue_history").toInt(), historyRows);
}

// The one issue expected is the pin's. The marker is set despite the unreadable file, so a damaged
// document store does not keep the migration open.
TEST_F(IssueMigration, BrokenRecordsFileSkipsDocumentsButNotPinsOrTheMarker)
{
    insertProject("p1");
    putState("p1", {{"a.pdf", {pin("1", "defect", "Pin")}}});
    writeFile(dataFile("document_workspace_records.json"), "{nicht json");
    ProjectIssueRepository repo;
    repo.migrateLegacyData();
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM project_issues").toInt(), 1);
    EXPECT_TRUE(conn().scalar("SELECT value FROM app_metadata WHERE key = 'project_core_v19_migrated'").isValid());
}

// Reconciles one record three times: new, unchanged, and with a new title. Values edited in the
// store in between must outlive the last pass.
TEST_F(IssueMigration, ReconcileBacksUpOnceAndUpdatesOnlyChangedRecords)
{
    insertProject("p1");
    writeFile(dataFile("document_workspace_records.json"),
              R"([{"id":"r1","projectId":"p1","type":"Mangel","title":"Fliese","status":"Offen"}])");
    ProjectIssueRepository repo;

    // Works without a previous migrateLegacyData call: the first reconciliation creates the issue,
    // takes the backup and sets a marker for this project alone.
    const QList<ProjectIssue> first = repo.reconcileProject("p1");
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].createdBy, "ZARNOVA Migration");
    EXPECT_EQ(backups().size(), 1) << "the markups file does not exist";
    EXPECT_TRUE(conn().scalar("SELECT value FROM app_metadata WHERE key = 'central_issue_reconcile_v2_p1'").isValid());

    // The store's own priority and a waiting status the record cannot say.
    ProjectIssueChanges edit;
    edit.priority = ProjectIssuePriority::critical;
    edit.status = ProjectIssueStatus::waiting;
    repo.save(first[0].copyWith(edit), "Bearbeitet");
    // Counted after the save, so the edit's own history does not blur the comparison below.
    const int historyRows = conn().scalar("SELECT COUNT(*) FROM project_issue_history").toInt();

    repo.reconcileProject("p1");
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM project_issue_history").toInt(), historyRows)
        << "an unchanged record writes nothing";

    // Changes the title alone. Status stays "Offen", which is also the record word for waiting, so
    // it must not pull the issue back to open.
    ordered_json changed = readJson(dataFile("document_workspace_records.json"));
    changed[0]["title"] = "Fliese gebrochen";
    writeFile(dataFile("document_workspace_records.json"), ZarnJson::writeUtf8(changed));
    const QList<ProjectIssue> after = repo.reconcileProject("p1");
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].title, "Fliese gebrochen");
    EXPECT_EQ(after[0].priority, ProjectIssuePriority::critical);
    EXPECT_EQ(after[0].status, ProjectIssueStatus::waiting);
    const QList<ProjectIssueHistoryEntry> history = repo.listHistory(after[0].id);
    // Index 0 is the change just made, as the history lists the newest entry first.
    EXPECT_EQ(history[0].actor, "Dokumente");
    EXPECT_EQ(history[0].action, "Im Dokument geändert");
    EXPECT_TRUE(history[0].details.contains("Titel"));
    EXPECT_EQ(backups().size(), 1) << "later reconciliations take no backup";
}

// Deleting an issue that came from a pin has to clean the stored state and also leave a tombstone,
// because the pin can come back from outside.
TEST_F(IssueMigration, DeletedPlanIssueLosesItsPinAndStaysDeleted)
{
    insertProject("p1");
    ordered_json other = pin("2", "task", "Bleibt");
    putState("p1", {{"a.pdf", {pin("1", "defect", "Weg"), other}}, {"b.pdf", {pin("1", "defect", "Weg")}}});
    ProjectIssueRepository repo;
    // Three pins but two issues: id "1" sits on both plans and counts once.
    ASSERT_EQ(repo.syncFromPlanviewer("p1"), 2);
    const ProjectIssue issue =
        *repo.get("p1", conn().scalar("SELECT id FROM project_issues WHERE legacy_id = '1'").toString());
    // Entries that are not objects stay where they are.
    putState("p1", {{"a.pdf", {pin("1", "defect", "Weg"), other, ordered_json("kein Objekt")}},
                    {"b.pdf", {pin("1", "defect", "Weg")}}});

    repo.deleteIssue(issue);
    const ordered_json pins = storedPins("p1");
    // Pin 1 is gone from both plans, and the rest of a.pdf keeps its content and order. b.pdf
    // remains as a key with an empty list.
    ASSERT_EQ(pins["a.pdf"].size(), 2u);
    EXPECT_EQ(pins["a.pdf"][0], other);
    EXPECT_EQ(pins["a.pdf"][1], "kein Objekt");
    EXPECT_EQ(pins["b.pdf"], ordered_json::array());
    // The key is built from project, source and legacy id, here p1, planviewer and 1.
    EXPECT_TRUE(conn().scalar("SELECT value FROM app_metadata WHERE key = 'deleted_issue_p1_planviewer_1'").isValid());
    EXPECT_FALSE(repo.get("p1", issue.id));

    // An open viewer still holds the pin and saves it back.
    putState("p1", {{"a.pdf", {pin("1", "defect", "Weg"), other}}});
    // The tombstone stops pin 1 from becoming an issue again, and pin 2 already has its issue, so
    // the count is 0.
    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 0);
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM project_issues WHERE legacy_id = '1'").toInt(), 0);
}

// The document counterpart of the pin test: both JSON files are cleaned, and the tombstone must
// hold against a later reconciliation.
TEST_F(IssueMigration, DeletedDocumentIssueLosesRecordAndMarkups)
{
    insertProject("p1");
    writeFile(dataFile("document_workspace_records.json"), records);
    writeFile(dataFile("document_workspace_markups.json"), markups);
    ProjectIssueRepository repo;
    repo.reconcileProject("p1");
    const ProjectIssue issue =
        *repo.get("p1", conn().scalar("SELECT id FROM project_issues WHERE legacy_id = 'r1'").toString());

    repo.deleteIssue(issue);
    const ordered_json recordsAfter = readJson(dataFile("document_workspace_records.json"));
    // Five entries minus r1 leaves four; notes, incomplete entries and records of other projects
    // are kept.
    ASSERT_EQ(recordsAfter.size(), 4u);
    for (const ordered_json& record : recordsAfter)
        EXPECT_NE(record.value("id", ""), "r1");
    const ordered_json markupsAfter = readJson(dataFile("document_workspace_markups.json"));
    ASSERT_EQ(markupsAfter.size(), 1u);
    // m1 stays because its recordId is r2; m2 pointed at r1 and went with it.
    EXPECT_EQ(markupsAfter[0]["id"], "m1");
    EXPECT_TRUE(conn().scalar("SELECT value FROM app_metadata WHERE key = 'deleted_issue_p1_document_r1'").isValid());
    EXPECT_TRUE(repo.reconcileProject("p1").isEmpty());

    // A central issue touches no file and leaves no tombstone.
    const QByteArray before = ZarnJson::writeUtf8(recordsAfter, ZarnJson::Style::indented);
    const ProjectIssue central = repo.create(draft("p1", ProjectIssueKind::task, "Zentral"));
    // Counted after create, so the comparison covers the deletion alone.
    const int metadataRows = conn().scalar("SELECT COUNT(*) FROM app_metadata").toInt();
    repo.deleteIssue(central);
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM app_metadata").toInt(), metadataRows);
    QFile f(dataFile("document_workspace_records.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// A records file that cannot be parsed may still hold a user's data, so deletion must not
// overwrite it, yet the issue itself still goes.
TEST_F(IssueMigration, UnreadableRecordsFileIsLeftAloneOnDelete)
{
    insertProject("p1");
    writeFile(dataFile("document_workspace_records.json"), "{kaputt");
    ProjectIssueRepository repo;
    ProjectIssue issue = repo.create(draft("p1", ProjectIssueKind::defect, "Aus Dokument"));
    // The broken file cannot supply an issue, so a central one is given the legacy fields of
    // record r1. That sends deleteIssue down the document path.
    issue.legacySource = "document";
    issue.legacyId = "r1";
    repo.save(issue, {});
    repo.deleteIssue(issue);
    QFile f(dataFile("document_workspace_records.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{kaputt");
    EXPECT_EQ(readJson(dataFile("document_workspace_markups.json")), ordered_json::array())
        << "a missing markups file is written as an empty list";
    EXPECT_FALSE(repo.get("p1", issue.id));
}

// Deletion removes attachment rows and the copies made by addAttachment, but a file elsewhere on
// disk survives even when a row names it.
TEST_F(IssueMigration, DeleteRemovesOnlyTheStoresOwnAttachmentCopies)
{
    insertProject("p1");
    ProjectIssueRepository repo;
    const ProjectIssue issue = repo.create(draft("p1", ProjectIssueKind::defect, "Mit Anhängen"));
    const QString source = ZarnTestEnv::freshDir("src") + "/foto.jpg";
    writeFile(source, "jpg");
    const ProjectIssueAttachment a = repo.addAttachment(issue, source, "Anna");
    const ProjectIssueAttachment b = repo.addAttachment(issue, source, "Anna");
    const ProjectIssueAttachment gone = repo.addAttachment(issue, source, "Anna");
    // Deletion will meet a row whose file is already missing and must still finish the rest.
    ASSERT_TRUE(QFile::remove(gone.localPath));
    // A row that points at a user's own file outside the attachment folder.
    conn().insert("project_issue_attachments", {{"id", "attachment-fremd"},
                                                {"issue_id", issue.id},
                                                {"file_name", "foto.jpg"},
                                                {"local_path", source},
                                                {"created_at", "2024-01-01T00:00:00.000Z"}});

    repo.deleteIssue(issue);
    EXPECT_FALSE(QFileInfo::exists(a.localPath));
    EXPECT_FALSE(QFileInfo::exists(b.localPath));
    EXPECT_TRUE(QFileInfo::exists(source));
    // All four rows go, including the one whose file had to stay.
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM project_issue_attachments").toInt(), 0);
}

// deleteLegacy works on the table alone, unlike deleteIssue: the records file keeps its five
// entries and no tombstone is written.
TEST_F(IssueMigration, DeleteLegacyRemovesOnlyThatDocumentRow)
{
    insertProject("p1");
    writeFile(dataFile("document_workspace_records.json"), records);
    ProjectIssueRepository repo;
    repo.reconcileProject("p1");
    // An id without a row changes nothing; the single issue made from r1 is still there
    // afterwards.
    repo.deleteLegacy("p1", "nicht-da");
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM project_issues").toInt(), 1);
    repo.deleteLegacy("p1", "r1");
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM project_issues").toInt(), 0);
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM app_metadata WHERE key LIKE 'deleted_issue_%'").toInt(), 0);
    EXPECT_TRUE(readJson(dataFile("document_workspace_records.json")).size() == 5u);
}

// Follows one state from a refused database write, through the time when just the file has it, to
// a save that reaches both.
TEST_F(IssueMigration, PinsOfAStateOnlyTheFileHoldsWaitThereForTheirProject)
{
    // Sets up the log that ErrorLog::current() is read from further down.
    ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    PlanviewerStorage storage("detached");
    const ordered_json state = stateOf({{"a.pdf", {pin("1", "defect", "Riss")}}});

    // No project row: the database refuses the state, the file keeps it, and the failure is told.
    const std::optional<QString> failed = storage.save(state);
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, "Der Planviewer-Zustand ist nur in der Datei gespeichert, nicht in der Datenbank: Das "
                       "Projekt „detached“ ist in der Datenbank nicht angelegt.");
    EXPECT_TRUE(ErrorLog::current()->tail().join('\n').contains("[FEHLER] Planviewer: " + *failed));
    // The storage offers the file's state for as long as the database has not caught up.
    EXPECT_EQ(storage.stateAheadOfDatabase(), state);
    ProjectIssueRepository repo;
    EXPECT_EQ(repo.syncFromPlanviewer("detached"), 0);
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM projects").toInt(), 0) << "no project is made up for the pins";

    // Once the project exists the mirror takes the pins from the file, which is ahead of the database.
    insertProject("detached");
    EXPECT_EQ(repo.listLegacyPlanIssues("detached").size(), 1);
    EXPECT_EQ(repo.syncFromPlanviewer("detached"), 1);
    EXPECT_EQ(repo.list("detached").value(0).title, "Riss");

    // With the project row in place the same save succeeds, which is reported as an empty
    // optional, and the file no longer counts as ahead.
    EXPECT_EQ(storage.save(state), std::nullopt);
    EXPECT_EQ(storage.stateAheadOfDatabase(), std::nullopt);
}

// Runs the start-up twice, without and with the migration marker, because both ways must prefer
// the newer file over the row.
TEST_F(IssueMigration, StartUpTakesThePinsOfAFileAheadOfTheDatabase)
{
    for (const bool migratedBefore : {false, true}) {
        SCOPED_TRACE(migratedBefore ? "later start" : "first start");
        // Gives each pass its own empty database and folder, so the second does not find the
        // issues of the first.
        SetUp();
        insertProject("p1");
        insertProject("p2");
        if (migratedBefore)
            conn().insert("app_metadata", {{"key", "project_core_v19_migrated"}, {"value", "2024-01-01T00:00:00Z"}});
        // p1: an older row and a newer file; p2: only a file, its database writes having failed.
        putState("p1", {{"a.pdf", {pin("1", "task", "Alt")}}});
        for (const auto& [project, pins] :
             {std::pair{"p1", Plans{{"a.pdf", {pin("1", "task", "Neu"), pin("2", "rfi", "Frage")}}}},
              std::pair{"p2", Plans{{"b.pdf", {pin("3", "defect", "Nur in der Datei")}}}}}) {
            // Created here to learn the two file paths; save is not called, since it would also
            // try the database.
            PlanviewerStorage storage(project);
            writeFile(storage.stateFile(), ZarnJson::writeUtf8(stateOf(pins)));
            // The marker's content is empty; together with the state file it marks the file as
            // ahead of the database.
            writeFile(storage.pendingMarkerFile(), {});
        }

        ProjectIssueRepository().migrateLegacyData();
        QStringList titles;
        for (const ZarnRow& row : conn().rawQuery("SELECT title FROM project_issues ORDER BY title"))
            titles << row.value("title").toString();
        // "Alt" must be missing: pin 1 takes its title from the file, not from the older row. The
        // query spans both projects and sorts by title, which fixes the order of the list.
        EXPECT_EQ(titles, QStringList({"Frage", "Neu", "Nur in der Datei"}));
    }
}
