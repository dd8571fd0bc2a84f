/*
 * Exercises how pins in a stored plan viewer state and records in a document workspace file become
 * project issues, and how central edits travel back to both. The mirror tests write a state row,
 * run syncFromPlanviewer and compare its return value, the number of issues the run touched, with
 * the stored rows and their history. Steps within a test build on each other: replacing the state
 * row and running again shows what the mirror does with issues left by the run before. The two
 * listLegacy methods are checked separately, since they build issues from the source data without
 * a mirror run.
 */
#include "core/data/issues/issue_test_db.h"
#include "core/data/issues/project_issue_repository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using IssueTestFiles::dataFile;
using IssueTestFiles::readJson;
using IssueTestFiles::writeFile;

using IssueMirror = IssueStoreTest;

// The helpers below are free functions and have no fixture to ask for db(), so they reach the
// database through the singleton. Do not keep the reference across a repeated SetUp(); fetching it
// on each call avoids that question.
ZarnConnection& conn()
{
    return ZarnDatabase::instance().database();
}

// Serves both as the path of the plan record and as the default key in the pin map. That match is
// what gives a mirrored location its plan id, revision id, number and title.
const char* planA = "C:\\Plaene\\EG.pdf";

// Builds a pin with every key present, so a test overrides just the fields it is about. The
// project number starts at 0, which leaves the choice of number to the store: a first task pin
// built this way is stored as task 1.
ordered_json pin(const QString& id, const char* type, const QString& title, double x = 10, double y = 20)
{
    ordered_json p = ordered_json::object();
    p["id"] = ZarnJson::str(id);
    p["type"] = type;
    p["projectNumber"] = 0;
    p["planPath"] = planA;
    p["planRevision"] = "Index B";
    p["position"] = {{"dx", x}, {"dy", y}};
    p["title"] = ZarnJson::str(title);
    p["description"] = "";
    p["status"] = "open";
    p["priority"] = "normal";
    p["responsible"] = "";
    p["company"] = "";
    p["trade"] = "";
    p["dueDate"] = nullptr;
    p["resolvedAt"] = nullptr;
    p["completedAt"] = nullptr;
    p["lvPositionId"] = nullptr;
    return p;
}

// The plan record is written for planA whatever path is passed. Passing another path therefore
// gives pins whose map key has no record, although their own planPath still names planA.
ordered_json stateWith(const QList<ordered_json>& pinList, const char* path = planA)
{
    ordered_json pins = ordered_json::array();
    for (const ordered_json& p : pinList)
        pins.push_back(p);
    ordered_json state = ordered_json::object();
    state["version"] = 16;
    state["planRecords"] = ordered_json::array({{{"id", "rec-1"},
                                                 {"path", planA},
                                                 {"planId", "plan-eg"},
                                                 {"revisionId", "rev-b"},
                                                 {"planNumber", "EG-01"},
                                                 {"title", "Grundriss EG"}}});
    state["projectObjectsByPlan"] = ordered_json::object();
    // The pin map is keyed by plan path and holds one array of pins for each plan.
    state["projectObjectsByPlan"][path] = pins;
    return state;
}

// Takes raw text so that a test can also store a state that does not parse. The updated_at value
// is the same on each call, so a mirror run has to notice a change from the content of the state
// and not from its time stamp.
void putState(const QString& projectId, const QString& stateText)
{
    // Replace on conflict lets a test call this repeatedly for one project; the later state takes
    // the place of the earlier one.
    conn().insert(QStringLiteral("planviewer_states"),
                  {{"project_id", projectId}, {"state_json", stateText}, {"updated_at", "2024-01-01T00:00:00.000Z"}},
                  ZarnConflict::replace);
}

void putState(const QString& projectId, const ordered_json& state)
{
    putState(projectId, ZarnJson::writeString(state));
}

ordered_json storedState(const QString& projectId)
{
    return ZarnJson::parse(
        conn().scalar("SELECT state_json FROM planviewer_states WHERE project_id = ?", {projectId}).toString());
}

// Looks the id up in the table directly, without a filter on deleted_at or on the legacy source.
// Legacy ids therefore have to be unique within a project in these tests. An unknown id gives
// nullopt, so callers that dereference the result at once rely on a sync having run before.
std::optional<ProjectIssue> byLegacyId(ProjectIssueRepository& repo, const QString& projectId, const QString& legacyId)
{
    const QString id =
        conn()
            .scalar("SELECT id FROM project_issues WHERE project_id = ? AND legacy_id = ?", {projectId, legacyId})
            .toString();
    return id.isEmpty() ? std::nullopt : repo.get(projectId, id);
}

// Keeps the order of listHistory, which is newest first; the tests read the latest entry with
// first().
QStringList history(ProjectIssueRepository& repo, const QString& issueId)
{
    QStringList lines;
    for (const ProjectIssueHistoryEntry& e : repo.listHistory(issueId))
        lines << e.actor + ": " + e.action;
    return lines;
}

} // namespace

// Two of the three pins in the state become issues. Together with the central defect created
// first, the table ends up with three rows.
TEST_F(IssueMirror, TwoPinsBecomeIssuesAndAnUnchangedRunOpensNoTransaction)
{
    insertProject("p1");
    ProjectIssueRepository repo;
    repo.create(draft("p1", ProjectIssueKind::defect, "Zentral")); // defect 1 is taken

    ordered_json first = pin("101", "defect", "Riss im Putz", 12.345, 67.891);
    // The pin asks for defect 1, which the central issue holds. Counter and highest number are
    // both 1, so the pin becomes defect 2, while the RFI keeps its wanted 5 because no RFI has
    // that number.
    first["projectNumber"] = 1;
    first["company"] = "Muster Bau";
    first["dueDate"] = "2024-03-05T00:00:00.000";
    ordered_json second = pin("102", "rfi", "Anschluss klären");
    second["projectNumber"] = 5;
    ordered_json state = stateWith({first, second});
    // A second plan with one pin that has no usable id. Without an id there is nothing to
    // recognise the pin by in a later run, so it is left out of the count of 2.
    state["projectObjectsByPlan"]["D:/Fremd/OG.pdf"] = ordered_json::array();
    state["projectObjectsByPlan"]["D:/Fremd/OG.pdf"].push_back(pin("", "task", "ohne Id"));
    putState("p1", state);

    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 2);

    const std::optional<ProjectIssue> defect = byLegacyId(repo, "p1", "101");
    ASSERT_TRUE(defect);
    EXPECT_EQ(defect->kind, ProjectIssueKind::defect);
    EXPECT_EQ(defect->number, 2) << "wanted 1 is taken: one above counter and highest number";
    EXPECT_EQ(defect->createdBy, "Planviewer");
    EXPECT_EQ(defect->updatedBy, "Planviewer");
    EXPECT_EQ(defect->legacySource, "planviewer");
    EXPECT_EQ(defect->company(), "Muster Bau");
    ASSERT_TRUE(defect->dueAt);
    EXPECT_EQ(defect->dueAt->day(), 5);
    EXPECT_EQ(history(repo, defect->id), QStringList{"Planviewer: Im Plan erstellt"});
    ASSERT_EQ(defect->locations.size(), 1);
    const ProjectIssueLocation& at = defect->locations.first();
    // The location id is derived from the pin id, so the same pin leads to the same location id in
    // each run.
    EXPECT_EQ(at.id, "location-plan-101");
    EXPECT_EQ(at.planPath, planA);
    // The plan and revision ids, and the plan number and title below, are not in the pin. They
    // come from the plan record whose path matches the map key. The label is the pin's own
    // planRevision.
    EXPECT_EQ(at.planId, "plan-eg");
    EXPECT_EQ(at.planRevisionId, "rev-b");
    EXPECT_EQ(at.label, "Index B");
    EXPECT_DOUBLE_EQ(*at.x, 12.345);
    EXPECT_EQ(at.payload["planNumber"], "EG-01");
    EXPECT_EQ(at.payload["planTitle"], "Grundriss EG");

    const std::optional<ProjectIssue> rfi = byLegacyId(repo, "p1", "102");
    ASSERT_TRUE(rfi);
    EXPECT_EQ(rfi->number, 5);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_issues").toInt(), 3);

    // Another connection holds the write lock: a run that began a transaction would time out and throw.
    ZarnConnection other(ZarnDatabase::instance().databaseFile(), ZarnConnection::Mode::readWrite);
    other.execute("BEGIN IMMEDIATE");
    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 0);
    other.execute("ROLLBACK");
    // The unchanged run also adds no second history line.
    EXPECT_EQ(history(repo, defect->id).size(), 1);
}

// Reads the pins without a mirror run, so the fallbacks for unknown words show directly: the kind
// falls back to task, the status to open and the priority to normal.
TEST_F(IssueMirror, PinWithoutPlanRecordAndKindAndStatusWords)
{
    insertProject("p1");
    ordered_json odd = pin("7", "whatever", "Unbekannt");
    odd["status"] = "review";
    odd["priority"] = "urgent";
    ordered_json critical = pin("8", "task", "Wichtig");
    critical["status"] = "waiting";
    critical["priority"] = "critical";
    // The pins still carry planA as their planPath, and a record for planA exists, yet no plan id
    // is found below. The lookup goes by the map key, not by the path inside the pin.
    ordered_json state = stateWith({odd, critical}, "X:/ohne/Record.pdf");
    putState("p1", state);

    ProjectIssueRepository repo;
    const QList<ProjectIssue> legacy = repo.listLegacyPlanIssues("p1");
    ASSERT_EQ(legacy.size(), 2);
    EXPECT_EQ(legacy[0].id, "legacy-plan-7");
    EXPECT_EQ(legacy[0].kind, ProjectIssueKind::task);
    EXPECT_EQ(legacy[0].status, ProjectIssueStatus::open);
    EXPECT_EQ(legacy[0].priority, ProjectIssuePriority::normal);
    EXPECT_EQ(legacy[1].status, ProjectIssueStatus::waiting);
    EXPECT_EQ(legacy[1].priority, ProjectIssuePriority::critical);
    EXPECT_FALSE(legacy[0].locations[0].planId);
    EXPECT_FALSE(legacy[0].locations[0].planRevisionId);
    // A missing record leaves the optional ids unset, but the payload key is still there with an
    // empty text.
    EXPECT_EQ(legacy[0].locations[0].payload["planNumber"], "");
    // The payload is the pin as it was drawn, including the words that fell back above, so nothing
    // of the source is lost by the mapping.
    EXPECT_EQ(legacy[0].payload, odd);
}

// A pin missing from a readable state marks its issue as deleted but keeps the row, which is what
// allows the restore further down.
TEST_F(IssueMirror, RemovedPinIsSoftDeletedAndDrawnBackIsRestored)
{
    insertProject("p1");
    ProjectIssueRepository repo;
    const ordered_json kept = pin("1", "task", "Bleibt");
    const ordered_json gone = pin("2", "defect", "Geht");
    putState("p1", stateWith({kept, gone}));
    ASSERT_EQ(repo.syncFromPlanviewer("p1"), 2);
    // Remembered before the pin goes, so that the end of the test can prove the restored issue is
    // the old row and not a new one.
    const QString goneId = byLegacyId(repo, "p1", "2")->id;

    // One pin of two is left: the run counts 1 for the deletion, and the unchanged pin adds
    // nothing.
    putState("p1", stateWith({kept}));
    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 1);
    EXPECT_FALSE(scalar("SELECT deleted_at FROM project_issues WHERE id = ?", {goneId}).isNull());
    EXPECT_EQ(history(repo, goneId).first(), "Planviewer: Im Plan gelöscht");
    EXPECT_EQ(repo.list("p1").size(), 1);
    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 0) << "a deleted row is deleted once";

    // The same pin with the same content is enough to restore the issue. The run has to look at
    // deleted rows as well as live ones, or it would create a second issue for legacy id 2.
    putState("p1", stateWith({kept, gone}));
    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 1);
    EXPECT_TRUE(scalar("SELECT deleted_at FROM project_issues WHERE id = ?", {goneId}).isNull());
    EXPECT_EQ(history(repo, goneId).first(), "Planviewer: Im Plan wiederhergestellt");
    EXPECT_EQ(byLegacyId(repo, "p1", "2")->id, goneId);
}

// A tombstone is a row in app_metadata whose key joins project, source and legacy id. It blocks a
// pin even when no issue row exists for it.
TEST_F(IssueMirror, TombstonedPinNeverComesBack)
{
    insertProject("p1");
    db().insert("app_metadata", {{"key", "deleted_issue_p1_planviewer_9"}, {"value", "2024-01-01T00:00:00.000Z"}});
    // Tombstones of other projects and sources, and a project id that a LIKE pattern would match.
    db().insert("app_metadata", {{"key", "deleted_issue_p1_document_1"}, {"value", "x"}});
    db().insert("app_metadata", {{"key", "deleted_issue_pX_planviewer_1"}, {"value", "x"}});
    ProjectIssueRepository repo;
    EXPECT_EQ(repo.deletedLegacyIds("p1", "planviewer"), QSet<QString>{"9"});
    // In a LIKE pattern the underscore stands for any one character, so p_ would also find the
    // keys of p1 and pX. The project id has to be compared literally, which gives an empty set
    // here.
    EXPECT_EQ(repo.deletedLegacyIds("p_", "planviewer"), QSet<QString>{});
    EXPECT_TRUE(repo.deletedLegacyIds("p2", "planviewer").isEmpty());

    putState("p1", stateWith({pin("9", "defect", "Gelöscht")}));
    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 0);
    // A new title changes the content of the pin but not its id, and the tombstone goes by the id.
    // Both runs return 0 and the table stays empty.
    ordered_json changed = pin("9", "defect", "Neu beschriftet");
    putState("p1", stateWith({changed}));
    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_issues").toInt(), 0);
}

// The store knows the status review but the pin has no word for it, so the two sides differ on
// purpose. The mirror must not take the pin's open as an edit and reset the central status.
TEST_F(IssueMirror, CentralStatusThePinCannotSaySurvivesMirrorRuns)
{
    insertProject("p1");
    ProjectIssueRepository repo;
    putState("p1", stateWith({pin("1", "defect", "Riss")}));
    ASSERT_EQ(repo.syncFromPlanviewer("p1"), 1);
    ProjectIssue issue = *byLegacyId(repo, "p1", "1");

    ProjectIssueChanges review;
    review.status = ProjectIssueStatus::review;
    review.priority = ProjectIssuePriority::high;
    ordered_json payload = issue.payload;
    payload["followUpDueAt"] = "2024-06-01T00:00:00.000Z";
    review.payload = payload;
    // Saving an issue that came from a pin also writes into the stored state. That is why the
    // state is read back next.
    repo.save(issue.copyWith(review), "Bearbeitet");

    ordered_json written = storedState("p1")["projectObjectsByPlan"][planA][0];
    // Review is written as open, the nearest the pin gets, while high is a word the pin knows. The
    // number 1 given by the store replaces the 0 the pin started with.
    EXPECT_EQ(written["status"], "open");
    EXPECT_EQ(written["priority"], "high");
    EXPECT_EQ(written["projectNumber"], 1);

    // The write-back has just changed the state, and still the run finds nothing to do. Without
    // this the store's own save would come back as a change made in the plan.
    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 0);
    EXPECT_EQ(byLegacyId(repo, "p1", "1")->status, ProjectIssueStatus::review);

    // Another field changes in the plan: the review stays, and so does the store's own payload key.
    written["title"] = "Riss, breiter";
    putState("p1", stateWith({written}));
    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 1);
    issue = *byLegacyId(repo, "p1", "1");
    EXPECT_EQ(issue.title, "Riss, breiter");
    EXPECT_EQ(issue.status, ProjectIssueStatus::review);
    // The pin has no followUpDueAt, so this value survives only if the run merges the pin into the
    // existing payload instead of replacing it.
    EXPECT_EQ(ZarnJson::readText(issue.payload, "followUpDueAt"), "2024-06-01T00:00:00.000Z");
    EXPECT_EQ(history(repo, issue.id).first(), "Planviewer: Im Plan geändert");

    // A word the pin can say wins.
    written["status"] = "done";
    putState("p1", stateWith({written}));
    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 1);
    EXPECT_EQ(byLegacyId(repo, "p1", "1")->status, ProjectIssueStatus::done);
}

// A pin missing from a damaged state says nothing about whether it was removed. Each case starts
// with pin 1 mirrored, then stores a state without a usable pin list, and the issue has to stay.
TEST_F(IssueMirror, UnreadablePinListsDeleteNothing)
{
    const QList<std::pair<const char*, QString>> cases{
        {"a pin that is not an object",
         ZarnJson::writeString(stateWith({pin("2", "task", "Neu"), ordered_json("kaputt")}))},
        {"a pin list that is not a list", R"({"projectObjectsByPlan":{"a.pdf":{"id":"1"}}})"},
        {"no pin map", R"({"version":16})"},
        {"a state that is no object", "[]"},
        {"text that is not JSON", "{kaputt"},
    };
    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        // Called by hand to begin each case with a fresh store. If pin 1 were still mirrored from
        // the case before, the first sync would return 0 instead of 1. The repository is created
        // after it for the same reason.
        SetUp();
        insertProject("p1");
        ProjectIssueRepository repo;
        putState("p1", stateWith({pin("1", "task", "Bleibt")}));
        ASSERT_EQ(repo.syncFromPlanviewer("p1"), 1);
        putState("p1", text);
        EXPECT_EQ(repo.syncFromPlanviewer("p1"), 0);
        EXPECT_EQ(repo.list("p1").size(), 1);
        EXPECT_TRUE(repo.listLegacyPlanIssues("p1").isEmpty());
    }
    // A fresh store once more, this time with neither a project nor a state row. The run returns 0
    // and does not throw.
    SetUp();
    ProjectIssueRepository repo;
    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 0) << "no state row";
}

// While the setting for the project records a failed load, the state may lack pins that still
// exist. Edits are mirrored, but absence is not read as deletion.
TEST_F(IssueMirror, FailedViewerLoadSettingStopsSoftDeletion)
{
    insertProject("p1");
    ProjectIssueRepository repo;
    putState("p1", stateWith({pin("1", "task", "Eins"), pin("2", "task", "Zwei")}));
    ASSERT_EQ(repo.syncFromPlanviewer("p1"), 2);

    ZarnDatabase::instance().writeAppSetting("planviewer_load_failed_p1", "2024-05-01T08:00:00.000Z");
    // Pin 1 has a new title and pin 2 is gone. The run counts 1 for the title alone, and both
    // issues remain listed.
    putState("p1", stateWith({pin("1", "task", "Eins geändert")}));
    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 1) << "changes are still mirrored";
    EXPECT_EQ(repo.list("p1").size(), 2);

    ZarnDatabase::instance().writeAppSetting("planviewer_load_failed_p1", "");
    // The state row is the same as before; just the setting was rewritten. The deletion of pin 2
    // held back earlier is made up for now, so the run returns 1 again.
    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 1);
    EXPECT_EQ(repo.list("p1").size(), 1);
}

// Numbers run separately for each kind, so a number that was free among tasks can be taken among
// defects.
TEST_F(IssueMirror, PinChangingToAKindWhoseNumberIsTakenGetsAFreeOne)
{
    insertProject("p1");
    ProjectIssueRepository repo;
    repo.create(draft("p1", ProjectIssueKind::defect, "Zentral")); // defect 1
    putState("p1", stateWith({pin("1", "task", "Erst Aufgabe")}));
    ASSERT_EQ(repo.syncFromPlanviewer("p1"), 1);
    ASSERT_EQ(byLegacyId(repo, "p1", "1")->number, 1);

    // The issue is task 1, and defect 1 belongs to the central issue. Keeping the number would
    // clash, so the changed issue moves to defect 2.
    putState("p1", stateWith({pin("1", "defect", "Jetzt Mangel")}));
    EXPECT_EQ(repo.syncFromPlanviewer("p1"), 1);
    const ProjectIssue changed = *byLegacyId(repo, "p1", "1");
    EXPECT_EQ(changed.kind, ProjectIssueKind::defect);
    EXPECT_EQ(changed.number, 2);
}

// The signature is what tells a changed issue from an unchanged one, so its exact text matters.
// Fields are joined with a bar, the parts of a location with a tilde. Dates count by day without
// leading zeros, 2024-03-05 10:00 becoming 2024-3-5.
TEST_F(IssueMirror, ContentSignatureCarriesOnlyWhatTheMirrorCarries)
{
    ProjectIssue base;
    base.kind = ProjectIssueKind::defect;
    base.title = "Riss";
    base.dueAt = ZarnDateTime::utc(2024, 3, 5, 10);
    base.payload = {{"company", "Bau"}, {"resolvedAt", "2024-04-01T00:00:00.000Z"}, {"lvPositionId", "lv-1"}};
    ProjectIssueLocation at;
    at.sourceType = "plan";
    // The leading blank, the backslashes and the capital letters all disappear in the signature,
    // which reads c:/plaene/eg.pdf.
    at.planPath = " C:\\Plaene\\EG.PDF";
    at.x = 1.004;
    at.y = 2.0;
    base.locations = {at};
    EXPECT_EQ(ProjectIssueRepository::contentSignature(base),
              "defect|Riss||open|normal|||Bau|2024-3-5|2024-4-1||lv-1|plan~c:/plaene/eg.pdf~~~1.00~2.00");
    // Passing false leaves out the priority: normal is missing between open and the empty fields,
    // and everything else is the same.
    EXPECT_EQ(ProjectIssueRepository::contentSignature(base, false),
              "defect|Riss||open|||Bau|2024-3-5|2024-4-1||lv-1|plan~c:/plaene/eg.pdf~~~1.00~2.00");

    // Changes fields that must not count as a change in the plan: id, number, author, attachment
    // paths, plan id and label. The position moves from 1.004 to 1.001, and both are written as
    // 1.00.
    ProjectIssue same = base;
    same.id = "other";
    same.number = 9;
    same.createdBy = "X";
    same.payload["attachmentPaths"] = ordered_json::array({"a.jpg"});
    same.locations[0].planId = "plan-1";
    same.locations[0].label = "Index C";
    same.locations[0].x = 1.001;
    same.locations[0].planPath = "c:/plaene/eg.pdf";
    EXPECT_EQ(ProjectIssueRepository::contentSignature(same), ProjectIssueRepository::contentSignature(base));

    ProjectIssue moved = base;
    // 2.00 becomes 2.01, a step that shows in two decimals, so the signature differs.
    moved.locations[0].y = 2.01;
    EXPECT_NE(ProjectIssueRepository::contentSignature(moved), ProjectIssueRepository::contentSignature(base));
}

// Eight records give five issues. The note, the record without an id and the record of p2 are left
// out. The rest show the fallbacks for number, status, due date and creation time.
TEST_F(IssueMirror, DocumentRecordsReadAsIssues)
{
    writeFile(dataFile("document_workspace_records.json"), R"([
      {"id":"r1","projectId":"p1","type":"Mangel","title":"Fliese","status":"Zur Prüfung","note":"lose",
       "dueDate":"5.3.2024","createdAt":"2024-02-01T10:00:00.000Z","projectNumber":4},
      {"id":"r2","projectId":"p1","type":"Mangel","title":"Ohne Nummer mit Markup","status":"Irgendwas"},
      {"id":"r3","projectId":"p1","type":"Mangel","title":"Ohne alles","dueDate":"3.2024"},
      {"id":"r4","projectId":"p1","type":"RFI","title":"Frage","dueDate":"2024-03-05"},
      {"id":"r5","projectId":"p1","type":"Mangel","title":"Noch einer","dueDate":"a.b.c"},
      {"id":"n1","projectId":"p1","type":"Notiz","title":"Nur Notiz"},
      {"projectId":"p1","type":"Mangel","title":"Ohne Id"},
      {"id":"x1","projectId":"p2","type":"Mangel","title":"Anderes Projekt"}
    ])");
    // Markups attach to records by recordId. Both m1 and m2 become locations of r2, while m3 names
    // no record and turns up nowhere.
    writeFile(dataFile("document_workspace_markups.json"), R"([
      {"id":"m1","recordId":"r2","documentId":"doc-1","revisionId":"rev-1","pageNumber":3,"label":"12",
       "points":[{"x":1.5,"y":2.5},{"x":9,"y":9}]},
      {"id":"m2","recordId":"r2","documentId":"doc-1","pageNumber":4,"label":"x"},
      {"id":"m3","recordId":null,"label":"7"}
    ])");
    ProjectIssueRepository repo;
    const QList<ProjectIssue> issues = repo.listLegacyDocumentIssues("p1");
    ASSERT_EQ(issues.size(), 5);
    EXPECT_EQ(issues[0].id, "legacy-document-r1");
    EXPECT_EQ(issues[0].number, 4);
    EXPECT_EQ(issues[0].status, ProjectIssueStatus::review);
    EXPECT_EQ(issues[0].description, "lose");
    ASSERT_TRUE(issues[0].dueAt);
    EXPECT_EQ(issues[0].dueAt->date(), QDate(2024, 3, 5));
    EXPECT_EQ(issues[0].createdAt, *ZarnDateTime::parse("2024-02-01T10:00:00.000Z"));
    // The record has no update time, so the creation time stands in for it.
    EXPECT_EQ(issues[0].updatedAt, issues[0].createdAt);
    EXPECT_EQ(issues[0].priority, ProjectIssuePriority::normal);

    // The record carries no number of its own, so the numeric label 12 of its markup is used. The
    // other label, x, is no number.
    EXPECT_EQ(issues[1].number, 12);
    EXPECT_EQ(issues[1].status, ProjectIssueStatus::open);
    // Without a createdAt the epoch is used rather than the current time, so repeated reads give
    // the same value.
    EXPECT_EQ(issues[1].createdAt, ZarnDateTime::utc(1970, 1, 1));
    ASSERT_EQ(issues[1].locations.size(), 2);
    const ProjectIssueLocation& first = issues[1].locations[0];
    EXPECT_EQ(first.id, "location-document-m1");
    EXPECT_EQ(first.sourceType, "document");
    EXPECT_EQ(first.documentId, "doc-1");
    EXPECT_EQ(first.documentRevisionId, "rev-1");
    EXPECT_EQ(first.pageNumber, 3);
    // The position is the first point of the markup; the second point, 9 and 9, is not used. A
    // markup without points gets no position at all.
    EXPECT_EQ(first.x, 1.5);
    EXPECT_EQ(first.y, 2.5);
    EXPECT_EQ(first.label, "12");
    EXPECT_EQ(first.payload["markupId"], "m1");
    EXPECT_FALSE(issues[1].locations[1].x);

    // Running numbers per kind, blind to the numbers records already carry.
    EXPECT_EQ(issues[2].number, 1);
    // A date of two parts, like 3.2024, or with letters, like a.b.c, gives no due date.
    // Day.month.year and ISO dates are both read.
    EXPECT_FALSE(issues[2].dueAt);
    EXPECT_EQ(issues[3].kind, ProjectIssueKind::rfi);
    EXPECT_EQ(issues[3].number, 1);
    EXPECT_EQ(issues[3].dueAt->date(), QDate(2024, 3, 5));
    EXPECT_EQ(issues[4].number, 2);
    EXPECT_FALSE(issues[4].dueAt);
}

// One set of changes is saved first to an issue that came from a pin and then to one from a
// document record. The two targets use different words and date forms for the same values.
TEST_F(IssueMirror, CentralSavesAreWrittenBackIntoPinsAndRecords)
{
    insertProject("p1");
    ProjectIssueRepository repo;
    ordered_json other = pin("2", "task", "Unberührt");
    putState("p1", stateWith({pin("1", "defect", "Riss"), other}));
    ASSERT_EQ(repo.syncFromPlanviewer("p1"), 2);
    const ProjectIssue plan = *byLegacyId(repo, "p1", "1");

    ProjectIssueChanges edit;
    edit.title = "Riss breit";
    edit.status = ProjectIssueStatus::waiting;
    edit.dueAt = ZarnDateTime::utc(2024, 3, 5);
    ordered_json payload = plan.payload;
    payload["company"] = "Muster Bau";
    // A text that is no date is written to the pin as null, while the valid completedAt next to it
    // is passed on unchanged.
    payload["resolvedAt"] = "kein Datum";
    payload["completedAt"] = "2024-04-02T12:00:00.000Z";
    edit.payload = payload;
    repo.save(plan.copyWith(edit), "Bearbeitet");

    const ordered_json pins = storedState("p1")["projectObjectsByPlan"][planA];
    EXPECT_EQ(pins[0]["title"], "Riss breit");
    EXPECT_EQ(pins[0]["status"], "waiting");
    EXPECT_EQ(pins[0]["dueDate"], "2024-03-05T00:00:00.000Z");
    EXPECT_EQ(pins[0]["company"], "Muster Bau");
    EXPECT_TRUE(pins[0]["resolvedAt"].is_null());
    EXPECT_EQ(pins[0]["completedAt"], "2024-04-02T12:00:00.000Z");
    EXPECT_EQ(pins[0]["planRevision"], "Index B") << "keys the store does not write stay";
    // The whole state is rewritten by the save, so the neighbouring pin is compared as a whole to
    // show that it came through untouched.
    EXPECT_EQ(pins[1], other);

    // Documents: a missing records file is not created.
    ProjectIssue record = plan;
    record.id = "issue-doc";
    // The pin's issue already is defect 1 in this project, and a second defect with the same
    // number would be refused.
    record.number = 3;
    record.legacySource = "document";
    record.legacyId = "r1";
    record.locations.clear();
    record = record.copyWith(edit);
    repo.save(record, "Erstellt");
    EXPECT_FALSE(QFileInfo::exists(dataFile("document_workspace_records.json")));

    writeFile(dataFile("document_workspace_records.json"),
              R"([{"id":"r1","projectId":"p1","type":"Mangel","title":"alt","extra":true},{"id":"r2","title":"x"}])");
    // The same issue is saved again, now that the file exists. The record is found by the legacy
    // id r1.
    repo.save(record, "Bearbeitet");
    const ordered_json records = readJson(dataFile("document_workspace_records.json"));
    EXPECT_EQ(records[0]["title"], "Riss breit");
    EXPECT_EQ(records[0]["status"], "Offen") << "waiting has no record word";
    // A record stores the due date as a plain day, where the pin got a full UTC time stamp.
    EXPECT_EQ(records[0]["dueDate"], "2024-03-05");
    EXPECT_EQ(records[0]["projectNumber"], 3);
    EXPECT_EQ(records[0]["coreIssueId"], "issue-doc");
    EXPECT_EQ(records[0]["type"], "Mangel");
    EXPECT_EQ(records[0]["extra"], true);
    // The second record has no projectId, and it has to survive the rewrite of the file as it was.
    EXPECT_EQ(records[1]["title"], "x");
    EXPECT_FALSE(QFileInfo::exists(dataFile("document_workspace_records.json") + ".reset.tmp"));
}
