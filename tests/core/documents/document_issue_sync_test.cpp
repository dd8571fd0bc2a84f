/*
 * Checks how records of the document workspace are mirrored as project issues. The mapping tests
 * call the pure functions that turn a record and its pins into an upsert, with no database. The
 * fixture tests save records and pins through a DocumentWorkspaceStore, request a sync, wait for
 * its callback and then compare three places: the issue in the repository, the record in memory
 * and the record file. The issue owns the number, and number and issue id flow back into the
 * record.
 */
#include "core/data/issues/document_workspace_files.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/documents/document_issue_sync.h"
#include "core/documents/document_workspace_store.h"
#include "support/database_fixture.h"
#include "support/worker_settle.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// The defaults give a defect in project p1 on revision r1, the one revision that labels() knows.
// An empty project id is passed in to make a sync fail.
DocumentWorkspaceRecord record(const QString& id, const QString& type = QStringLiteral("Mangel"),
                               const QString& projectId = QStringLiteral("p1"))
{
    DocumentWorkspaceRecord r;
    r.id = id;
    r.projectId = projectId;
    r.documentId = QStringLiteral("d1");
    r.revisionId = QStringLiteral("r1");
    r.type = type;
    r.title = QStringLiteral("Titel ") + id;
    return r;
}

// A pin belongs to the record named in recordId, not to a record on the same page. An empty point
// list is allowed and leads to a location without coordinates.
DocumentMarkup pin(const QString& id, const QString& recordId, const QString& revisionId = QStringLiteral("r1"),
                   QList<QPointF> points = {QPointF(0.25, 0.75)})
{
    DocumentMarkup markup;
    markup.id = id;
    markup.projectId = QStringLiteral("p1");
    markup.documentId = QStringLiteral("d1");
    markup.revisionId = revisionId;
    markup.type = QStringLiteral("defect");
    markup.pageNumber = 2;
    markup.points = std::move(points);
    markup.recordId = recordId;
    return markup;
}

// Only r1 has a version of its own here. The selected version is the fallback for other revisions,
// and nullopt stands for no selected document.
DocumentIssueSync::Labels labels(std::optional<qint64> selected = 1)
{
    DocumentIssueSync::Labels l;
    l.versions.insert(QStringLiteral("r1"), 1);
    l.selectedVersion = selected;
    return l;
}

// The shared files in the database's data folder, where the issue store writes back.
class DocumentIssueSyncTest : public ZarnDatabaseFixture {
protected:
    // The base fixture has to be set up first, because the store is opened in the data folder of
    // its service.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        store = std::make_unique<DocumentWorkspaceStore>(service().dataDirectory());
    }

    // Adds or replaces by id and then saves, records before the pins that refer to them. The data
    // must be on disk because the issue store writes number and id back into the record file.
    void put(const QList<DocumentWorkspaceRecord>& records, const QList<DocumentMarkup>& markups = {})
    {
        for (const DocumentWorkspaceRecord& r : records)
            store->addRecord(r);
        store->saveRecords();
        for (const DocumentMarkup& m : markups)
            store->addMarkup(m);
        store->save();
    }

    // The request ends later through the callback, so this waits until done is set, and only then
    // are the outcomes complete. EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a
    // function that returns a value.
    QList<DocumentIssueSync::Outcome> sync(DocumentWorkspaceStore& on, DocumentIssueSync::Labels l = labels())
    {
        bool done = false;
        on.issueSync().request(std::move(l), [&done] { done = true; });
        EXPECT_TRUE(ZarnSettle::until([&done] { return done; }));
        return on.issueSync().lastOutcomes();
    }
    QList<DocumentIssueSync::Outcome> sync() { return sync(*store); }

    // Reads through a new repository each time, so the tests see what was stored and not an object
    // they still hold.
    static QList<ProjectIssue> issues(const QString& projectId = QStringLiteral("p1"))
    {
        return ProjectIssueRepository().list(projectId);
    }

    std::unique_ptr<DocumentWorkspaceStore> store;
};

} // namespace

TEST(DocumentIssueSyncMapping, TypesStatusesAndDueDatesAsTheStoreTakesThem)
{
    // A comment is not an issue, and neither is a record whose JSON has no type. Both give an
    // empty optional, so the result must be checked before it is dereferenced.
    EXPECT_FALSE(DocumentIssueSync::upsertFor(record("k", "Kommentar"), {}, labels()));
    EXPECT_FALSE(
        DocumentIssueSync::upsertFor(DocumentWorkspaceRecord::fromJson(ordered_json{{"id", "n"}}), {}, labels()));
    EXPECT_EQ(DocumentIssueSync::upsertFor(record("a", "Aufgabe"), {}, labels())->kind, ProjectIssueKind::task);
    EXPECT_EQ(DocumentIssueSync::upsertFor(record("r", "RFI"), {}, labels())->kind, ProjectIssueKind::rfi);

    struct StatusCase {
        const char* label;
        ProjectIssueStatus status;
    };
    // An unknown label such as Wartet falls back to open, so a record with an unfamiliar status is
    // still mirrored.
    for (const StatusCase& c :
         {StatusCase{"Offen", ProjectIssueStatus::open}, StatusCase{"In Bearbeitung", ProjectIssueStatus::inProgress},
          StatusCase{"Zur Prüfung", ProjectIssueStatus::review}, StatusCase{"Erledigt", ProjectIssueStatus::done},
          StatusCase{"Geschlossen", ProjectIssueStatus::closed}, StatusCase{"Wartet", ProjectIssueStatus::open}})
        EXPECT_EQ(DocumentIssueSync::statusOf(QString::fromUtf8(c.label)), c.status) << c.label;

    const ZarnDateTime mayFirst = ZarnDateTime::local(2024, 5, 1);
    // All three spellings must give the same local day, with or without leading zeros.
    for (const char* text : {"01.05.2024", "1.5.2024", "2024-05-01"})
        EXPECT_EQ(DocumentIssueSync::coreDueDate(QString::fromUtf8(text)), mayFirst) << text;
    // A two-digit year and impossible dates give no due date. In particular 31.2.2024 must not
    // roll over into March.
    for (const char* text : {"", "Mai 2024", "1.5.24", "31.2.2024", "1.13.2024"})
        EXPECT_FALSE(DocumentIssueSync::coreDueDate(QString::fromUtf8(text))) << text;

    DocumentWorkspaceRecord full = record("m");
    full.dueDate = QStringLiteral("1.5.2024");
    full.note = QStringLiteral("Beschreibung");
    full.projectNumber = 7;
    const LegacyIssueUpsert upsert = *DocumentIssueSync::upsertFor(full, {}, labels());
    EXPECT_EQ(upsert.source, "document");
    EXPECT_EQ(upsert.legacyId, "m");
    EXPECT_EQ(upsert.actor, "ZARNOVA Dokumente");
    EXPECT_EQ(upsert.description, "Beschreibung");
    EXPECT_EQ(upsert.dueAt, mayFirst);
    EXPECT_EQ(upsert.number, 7);
    // The payload is the complete record as JSON, so any change to a field of the record also
    // changes the upsert.
    EXPECT_EQ(upsert.payload, full.toJson());
    // The workspace has no say in the priority. Leaving it unset lets the sync keep whatever the
    // issue already has.
    EXPECT_FALSE(upsert.priority);
    EXPECT_TRUE(upsert.locations.isEmpty());
}

TEST(DocumentIssueSyncMapping, OneLocationPerPinLabelledWithItsOwnRevision)
{
    // The middle pin belongs to record y and must be left out, so three markups give two
    // locations, in the order of the list.
    const QList<DocumentMarkup> markups{pin("m1", "x"), pin("other", "y"), pin("m2", "x", "r-unknown", {})};
    // Version 3 is selected on purpose, so that V1 can only come from the pin's own revision and
    // V3 only from the fallback.
    const QList<ProjectIssueLocation> locations = DocumentIssueSync::locationsFor(record("x"), markups, labels(3));
    ASSERT_EQ(locations.size(), 2);
    EXPECT_EQ(locations[0].id, "location-document-m1");
    EXPECT_EQ(locations[0].sourceType, "document");
    EXPECT_EQ(locations[0].documentId, "d1");
    EXPECT_EQ(locations[0].documentRevisionId, "r1");
    EXPECT_EQ(locations[0].pageNumber, 2);
    EXPECT_EQ(locations[0].x, 0.25);
    EXPECT_EQ(locations[0].y, 0.75);
    EXPECT_EQ(locations[0].label, "V1"); // its own revision, not the selected document's V3
    EXPECT_EQ(locations[0].payload, (ordered_json{{"markupId", "m1"}}));
    EXPECT_TRUE(locations[0].planPath.isEmpty());
    EXPECT_FALSE(locations[0].planId);
    // A pin without points and on a revision the workspace does not know: the selected version.
    EXPECT_FALSE(locations[1].x);
    EXPECT_FALSE(locations[1].y);
    EXPECT_EQ(locations[1].label, "V3");
    // Without a selected document such a pin cannot be labelled.
    EXPECT_THROW(DocumentIssueSync::locationsFor(record("x"), markups, labels(std::nullopt)), ZarnError);
}

TEST_F(DocumentIssueSyncTest, MirrorsEachIssueRecordAndAPinLaterAddsItsLocation)
{
    put({record("w1"), record("c1", "Kommentar"), record("a1", "Aufgabe")});
    const QList<DocumentIssueSync::Outcome> first = sync();
    // Three records but two outcomes, because the comment is passed over and not reported as a
    // failure.
    ASSERT_EQ(first.size(), 2);
    QList<ProjectIssue> stored = issues();
    ASSERT_EQ(stored.size(), 2);
    // Points into stored, so that list must stay unchanged for the rest of the test. The search
    // goes by legacyId, which avoids relying on the order of the list.
    const ProjectIssue* defect = nullptr;
    for (const ProjectIssue& issue : stored)
        if (issue.legacyId == "w1")
            defect = &issue;
    ASSERT_TRUE(defect);
    EXPECT_EQ(defect->kind, ProjectIssueKind::defect);
    EXPECT_EQ(defect->legacySource, "document");
    EXPECT_TRUE(defect->locations.isEmpty());
    // The record in the open store is updated too, without an explicit reload here.
    EXPECT_EQ(store->record("w1")->projectNumber, defect->number);
    EXPECT_EQ(store->record("w1")->coreIssueId, defect->id);
    EXPECT_EQ(store->record("c1")->projectNumber, 0);

    // The issue store wrote number and id into the file during the sync.
    const QList<ordered_json> onDisk = DocumentWorkspaceFiles::read(store->recordsFile()).entries;
    // Entry 0 is w1, because it was added first.
    EXPECT_EQ(onDisk[0]["coreIssueId"], defect->id.toStdString());
    EXPECT_EQ(onDisk[0]["projectNumber"], defect->number);

    store->addMarkup(pin("m1", "w1"));
    store->save();
    // The second sync must find the existing issue again and only add the location: same number,
    // and still two issues.
    sync();
    const std::optional<ProjectIssue> again = ProjectIssueRepository().get("p1", defect->id);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->locations.size(), 1);
    EXPECT_EQ(again->locations[0].id, "location-document-m1");
    EXPECT_EQ(again->number, defect->number);
    EXPECT_EQ(issues().size(), 2);
}

TEST_F(DocumentIssueSyncTest, NumbersFollowTheIssueAndAWantedNumberOnlyWhenFree)
{
    // Another defect holds 5; the record wants 5 and 9.
    NewProjectIssue other;
    other.projectId = QStringLiteral("p1");
    // The same kind that record() leads to. nextNumber is asked per project and kind, so an issue
    // of another kind might not compete for the number.
    other.kind = ProjectIssueKind::defect;
    other.title = QStringLiteral("Fremd");
    other.actor = QStringLiteral("Test");
    ProjectIssue taken = ProjectIssueRepository().create(other);
    // Creates issues until one holds number 5; the assertion afterwards makes sure that the
    // numbers did not skip past it.
    while (taken.number < 5)
        taken = ProjectIssueRepository().create(other);
    ASSERT_EQ(taken.number, 5);

    DocumentWorkspaceRecord wantsTaken = record("w5");
    wantsTaken.projectNumber = 5;
    DocumentWorkspaceRecord wantsFree = record("w9");
    wantsFree.projectNumber = 9;
    put({wantsTaken, wantsFree});
    sync();
    EXPECT_EQ(store->record("w5")->projectNumber, 6); // the next free number
    EXPECT_EQ(store->record("w9")->projectNumber, 9);

    // An existing issue keeps its number: the record that says otherwise takes it over.
    store->setRecordIssue(QStringLiteral("w9"), 42, store->record("w9")->coreIssueId);
    store->saveRecords();
    // The record still carries its issue id, so the sync finds issue 9 and overwrites the local
    // 42, instead of renumbering the issue or creating another.
    sync();
    EXPECT_EQ(store->record("w9")->projectNumber, 9);
}

TEST_F(DocumentIssueSyncTest, ThePriorityOfTheIssueCentreStaysThroughASync)
{
    put({record("w1")}, {pin("m1", "w1")});
    sync();
    ProjectIssueRepository repository;
    ProjectIssue issue = *repository.get("p1", store->record("w1")->coreIssueId);
    issue.priority = ProjectIssuePriority::high;
    repository.save(issue, QStringLiteral("Geändert"));

    // The new pin makes the upsert differ from what is stored, so the sync really writes the
    // issue. Without a change it would be left alone, and the priority check would prove nothing.
    store->addMarkup(pin("m2", "w1"));
    store->save();
    sync();
    const ProjectIssue after = *repository.get("p1", issue.id);
    EXPECT_EQ(after.priority, ProjectIssuePriority::high);
    EXPECT_EQ(after.locations.size(), 2);
}

TEST_F(DocumentIssueSyncTest, SyncsStartedTogetherMakeOneIssueForANewRecord)
{
    put({record("w1")});
    // Two workspaces of the process over the same files, and a second request while the first runs.
    DocumentWorkspaceStore second(service().dataDirectory());
    // The second store must have read w1 from the shared files before it can sync it.
    ASSERT_TRUE(second.reloadNow());
    int ended = 0;
    {
        // Holds the worker back until the end of this block, so that all three requests are made
        // before any run can finish. The wait has to come after the block, otherwise nothing would
        // ever complete.
        ZarnTestDatabase::HeldWorker held;
        store->issueSync().request(labels(), [&ended] { ++ended; });
        store->issueSync().request(labels(), [&ended] { ++ended; });
        second.issueSync().request(labels(), [&ended] { ++ended; });
    }
    // Every request gets its callback, even when it shares a run with another one.
    ASSERT_TRUE(ZarnSettle::until([&ended] { return ended == 3; }));
    EXPECT_EQ(store->issueSync().runsStarted(), 2); // the second request ran once more, after the first
    EXPECT_EQ(issues().size(), 1);
    // The store that came second must take over the issue made by the first, not just avoid a
    // duplicate.
    EXPECT_EQ(store->record("w1")->coreIssueId, second.record("w1")->coreIssueId);
}

TEST_F(DocumentIssueSyncTest, UpsertsFromManyThreadsMakeOneIssue)
{
    LegacyIssueUpsert upsert = *DocumentIssueSync::upsertFor(record("w1"), {}, labels());
    // Called for its side effect and not for the number: the project exists before the threads
    // start, so they compete only over the issue itself.
    ProjectIssueRepository().nextNumber(QStringLiteral("p1"), ProjectIssueKind::task); // the project row
    std::vector<std::thread> threads;
    // Each thread has its own copy of the upsert and its own repository, so the only thing they
    // share is the database. The issue is recognised by its source and legacy id, which are the
    // same in all six.
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([upsert] { ProjectIssueRepository().upsertLegacy(upsert); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(issues().size(), 1);
}

TEST_F(DocumentIssueSyncTest, AFailedRecordIsLoggedAndSkipped)
{
    // The empty project id makes the upsert fail. It is put first to show that the records after
    // it are still processed, and the number 3 is set to show that a failure leaves the record as
    // it was.
    DocumentWorkspaceRecord broken = record("w0", "Mangel", QString());
    broken.projectNumber = 3;
    put({broken, record("w1")});
    const QList<DocumentIssueSync::Outcome> outcomes = sync();
    // A failed record still has an outcome, with the error text filled in. An empty error means
    // success.
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes[0].id, "w0");
    EXPECT_FALSE(outcomes[0].error.isEmpty());
    EXPECT_TRUE(outcomes[1].error.isEmpty());
    EXPECT_EQ(store->record("w0")->projectNumber, 3);
    EXPECT_TRUE(store->record("w0")->coreIssueId.isEmpty());
    EXPECT_EQ(issues().size(), 1);
    EXPECT_EQ(DocumentIssueSync::failureLine("w0", "kaputt"),
              "ZARNOVA Dokumentvorgang w0 konnte nicht zentral synchronisiert werden: kaputt");
}

TEST_F(DocumentIssueSyncTest, AnUnchangedRecordLeavesItsIssueAloneAndAChangeIsWritten)
{
    put({record("w1")}, {pin("m1", "w1")});
    // The first sync writes number and issue id into the record, which changes its JSON and with
    // it the payload. Two runs are therefore needed before record and issue agree, and only the
    // third can find nothing to do.
    sync();
    sync(); // the payload now carries the record's number and issue id
    ProjectIssueRepository repository;
    const ProjectIssue first = *repository.get("p1", store->record("w1")->coreIssueId);
    sync();
    // An equal time stamp shows that the issue was not written at all, not merely written with the
    // same values.
    EXPECT_EQ(repository.get("p1", first.id)->updatedAt, first.updatedAt);

    // A copy that keeps the id, number and issue id, so adding it replaces w1 and the sync updates
    // the same issue.
    DocumentWorkspaceRecord renamed = *store->record("w1");
    renamed.title = QStringLiteral("Neuer Titel");
    store->addRecord(renamed);
    store->saveRecords();
    sync();
    const ProjectIssue after = *repository.get("p1", first.id);
    EXPECT_EQ(after.title, "Neuer Titel");
    EXPECT_NE(after.updatedAt, first.updatedAt);
    EXPECT_EQ(after.number, first.number);
}
