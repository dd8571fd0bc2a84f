/*
 * Runs the preview workspace against a real database and real files, following a record from the
 * dialog to its pin, the saved JSON and the mirrored project issue. The fixture replaces the
 * dialog with queued answers, and settle() waits for the background work before a test looks at
 * files or issues. The cases cover creating, cancelling, version labels, deleting, edits made
 * elsewhere and a save that fails. Store, state and repository share the project "p1", and the
 * record id links all three.
 */
#include "core/data/issues/document_workspace_files.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/documents/document_issue_sync.h"
#include "core/documents/document_workspace_store.h"
#include "core/documents/preview_workspace_state.h"
#include "support/database_fixture.h"
#include "support/worker_settle.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Builds revisions 1 up to the given version, with ids such as "B-r1" to "B-r3". The last one
// appended is the current one, so the document shows the given version.
ManagedDocument documentWith(const QString& id, qint64 version)
{
    ManagedDocument document(id, QStringLiteral("p1"), QStringLiteral("f"), id, {});
    for (qint64 v = 1; v <= version; ++v)
        document.revisions.append(DocumentRevision{
            id + QStringLiteral("-r") + QString::number(v), v, id + QStringLiteral(".png"), {}, 0, {}});
    return document;
}

// A workspace over two pictures (A in V1, B in V3) on the shared files of the test's data folder;
// the record dialog answers what the test put in `answers`, in turn.
class DocumentWorkspaceRecordsTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the store needs the data directory of its service.
        ZarnDatabaseFixture::SetUp();
        store = std::make_unique<DocumentWorkspaceStore>(service().dataDirectory());
        // The state receives the store as a plain pointer, so the store has to outlive it.
        state = std::make_unique<PreviewWorkspaceState>(documents[0], QStringLiteral("P1"), documents, nullptr,
                                                        store.get());
        // An empty queue answers with nullopt, which counts as a cancelled dialog. A test
        // therefore queues one answer for each record it wants, before the call that asks.
        state->setRecordAsker(
            [this](const QString& type, std::function<void(std::optional<DocumentRecordDraft>)> answer) {
                asked << type;
                answer(answers.isEmpty() ? std::nullopt : answers.takeFirst());
            });
        // Pin positions are stored as fractions of this size, so it must be known before a pin is
        // placed.
        state->previewSize = QSizeF(400, 200);
        state->start();
        settle();
    }

    void TearDown() override
    {
        // Work still running could use the state or the database, so it ends first, then the state
        // goes, then the base fixture cleans up.
        settle();
        state.reset();
        ZarnDatabaseFixture::TearDown();
    }

    void settle()
    {
        // Queued tasks come first, because the issue sync can be started by one of them; checking
        // the sync alone could find it idle too early.
        ZarnTask::waitForIdle();
        ZarnSettle::until([this] { return !store->issueSync().running(); });
        // The pin's markups save starts its sync after the records' one ended.
        ZarnSettle::until([this] { return !store->issueSync().running(); }, 200);
    }

    static DocumentRecordDraft draft(const QString& title, const QString& status = QStringLiteral("Offen"))
    {
        DocumentRecordDraft d;
        d.title = title;
        d.status = status;
        return d;
    }

    // Reads from disk and not from the store, so a test sees what was really saved.
    QList<ordered_json> fileOf(const QString& file) const { return DocumentWorkspaceFiles::read(file).entries; }

    QList<ManagedDocument> documents{documentWith(QStringLiteral("A"), 1), documentWith(QStringLiteral("B"), 3)};
    std::unique_ptr<DocumentWorkspaceStore> store;
    std::unique_ptr<PreviewWorkspaceState> state;
    QList<std::optional<DocumentRecordDraft>> answers;
    QStringList asked;
};

} // namespace

TEST_F(DocumentWorkspaceRecordsTest, ADefectPinOnAPictureBecomesRecordPinAndIssue)
{
    // The spaces around title and company are there to be trimmed, and the due date uses the
    // German day.month.year form.
    DocumentRecordDraft typed = draft(QStringLiteral("  Riss Sockel  "));
    typed.company = QStringLiteral(" Bau GmbH ");
    typed.dueDate = QStringLiteral("1.5.2024");
    answers << typed;
    state->activateMarkupTool(QStringLiteral("defect"), QStringLiteral("Mängel"));
    // The point is in preview pixels: 100 of 400 gives x 0.25 and 150 of 200 gives y 0.75, the
    // values expected in the markup and the issue location below.
    state->placeLinkedPin(QStringLiteral("defect"), QPointF(100, 150));
    settle();
    EXPECT_EQ(asked, QStringList{"Mangel"});
    EXPECT_TRUE(state->showProjectDock());
    EXPECT_EQ(state->dockSection, "Mängel");

    const QList<ordered_json> records = fileOf(store->recordsFile());
    ASSERT_EQ(records.size(), 1);
    const ordered_json& stored = records[0];
    EXPECT_EQ(stored.size(), 18u);
    EXPECT_EQ(stored.begin().key(), "id");
    EXPECT_EQ(stored["type"], "Mangel");
    EXPECT_EQ(stored["status"], "Offen");
    EXPECT_EQ(stored["title"], "Riss Sockel");
    EXPECT_EQ(stored["company"], "Bau GmbH");
    EXPECT_EQ(stored["revisionId"], "A-r1");
    // The number is handed out when the issue is created, so the test only asks for a positive one
    // and compares the other places with it.
    EXPECT_GE(stored["projectNumber"].get<qint64>(), 1);
    const QString issueId = QString::fromStdString(stored["coreIssueId"].get<std::string>());
    const QString recordId = QString::fromStdString(stored["id"].get<std::string>());
    EXPECT_TRUE(recordId.startsWith("workspace-"));

    const QList<ordered_json> markups = fileOf(store->markupsFile());
    ASSERT_EQ(markups.size(), 1);
    EXPECT_EQ(markups[0]["type"], "defect");
    // This is 0xFFD94A4A in decimal, the colour of the type "Mangel".
    EXPECT_EQ(markups[0]["colorValue"], 4292430410u);
    // The pin points to its record by id and carries the project number as its label, so both must
    // be updated together with the record.
    EXPECT_EQ(markups[0]["recordId"], recordId.toStdString());
    EXPECT_EQ(markups[0]["label"], std::to_string(stored["projectNumber"].get<qint64>()));
    EXPECT_EQ(markups[0]["points"][0]["x"], 0.25);
    EXPECT_EQ(markups[0]["points"][0]["y"], 0.75);

    const std::optional<ProjectIssue> issue = ProjectIssueRepository().get("p1", issueId);
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->kind, ProjectIssueKind::defect);
    // Source and legacy id together lead from the issue back to the workspace record.
    EXPECT_EQ(issue->legacySource, "document");
    EXPECT_EQ(issue->legacyId, recordId);
    // "1.5.2024" is read as the first of May at local midnight, not as the fifth of January.
    EXPECT_EQ(issue->dueAt, ZarnDateTime::local(2024, 5, 1));
    ASSERT_EQ(issue->locations.size(), 1);
    const ProjectIssueLocation& location = issue->locations[0];
    // The location id is built from the markup id, which ties each location to one pin.
    EXPECT_EQ(location.id,
              QStringLiteral("location-document-") + QString::fromStdString(markups[0]["id"].get<std::string>()));
    EXPECT_EQ(location.pageNumber, 1);
    EXPECT_EQ(location.x, 0.25);
    EXPECT_EQ(location.y, 0.75);
    // The label comes from the document's revision, here version 1 of A.
    EXPECT_EQ(location.label, "V1");
    EXPECT_EQ(state->describe(1300)["records"][0]["number"],
              "M" + std::to_string(stored["projectNumber"].get<qint64>()));
}

TEST_F(DocumentWorkspaceRecordsTest, CancelledOrBlankCreatesNothingAndOnlyErledigtIsStamped)
{
    // The first answer is a cancelled dialog for the task, the second a title of spaces for the
    // RFI; trimmed, that title is empty and counts as no record.
    answers << std::nullopt << draft(QStringLiteral("   "));
    state->placeLinkedPdfPin(QStringLiteral("task"), 2, QPointF(0.5, 0.5));
    state->placeLinkedPdfPin(QStringLiteral("rfi"), 2, QPointF(0.5, 0.5));
    settle();
    EXPECT_EQ(asked, (QStringList{"Aufgabe", "RFI"}));
    EXPECT_EQ(state->dockSection, "RFI"); // the dock stays on the section
    EXPECT_TRUE(state->workspaceRecords().isEmpty());
    EXPECT_TRUE(store->markups().isEmpty());

    // Answers are taken in order, so the first call gets the finished draft and the second the
    // open one, whose title happens to be "Offen" as well.
    answers << draft(QStringLiteral("Fertig"), QStringLiteral("Erledigt")) << draft(QStringLiteral("Offen"));
    std::optional<DocumentWorkspaceRecord> done;
    std::optional<DocumentWorkspaceRecord> open;
    state->createWorkspaceRecord(QStringLiteral("Aufgabe"), [&done](auto r) { done = r; });
    state->createWorkspaceRecord(QStringLiteral("Aufgabe"), [&open](auto r) { open = r; });
    settle();
    // Both callbacks must have delivered a record before the optionals are read below.
    ASSERT_TRUE(done && open);
    EXPECT_NE(done->id, open->id); // created within the same microsecond or not
    // The status "Erledigt" sets both times at creation; any other outcome would leave a finished
    // record without a completion time.
    EXPECT_FALSE(done->resolvedAt.isEmpty());
    EXPECT_FALSE(done->completedAt.isEmpty());
    EXPECT_TRUE(DocumentStamp::parse(done->resolvedAt));
    EXPECT_TRUE(open->resolvedAt.isEmpty());
    EXPECT_TRUE(open->completedAt.isEmpty());
    EXPECT_GE(done->projectNumber, 1); // the number of the sync
    EXPECT_EQ(ProjectIssueRepository().list("p1").size(), 2);

    // A comment: the dock on "Kommentare", no pin, no issue.
    answers << draft(QStringLiteral("Notiz dazu"));
    state->createAndShowWorkspaceRecord();
    settle();
    EXPECT_EQ(state->dockSection, "Kommentare");
    // Two tasks and the comment make three records, while the issue count stays at two because a
    // comment is not mirrored.
    EXPECT_EQ(state->workspaceRecords().size(), 3);
    EXPECT_EQ(state->workspaceRecords().last().type, "Kommentar");
    EXPECT_EQ(ProjectIssueRepository().list("p1").size(), 2);
}

TEST_F(DocumentWorkspaceRecordsTest, APinOnTheOtherOpenDocumentIsLabelledWithItsOwnVersion)
{
    // The pin goes on A while A is the selected document, so it belongs to version 1.
    answers << draft(QStringLiteral("Auf A"));
    state->placeLinkedPin(QStringLiteral("defect"), QPointF(10, 10));
    settle();
    state->addDocument(documents[1]); // B (V3) selected now
    ASSERT_EQ(state->selectedId(), "B");
    bool done = false;
    // This sync runs with B selected. Taking the version from the selection would turn the label
    // into "V3".
    state->syncWorkspaceRecordsToCore([&done] { done = true; });
    ASSERT_TRUE(ZarnSettle::until([&done] { return done; }));
    const QList<ProjectIssue> issues = ProjectIssueRepository().list("p1");
    ASSERT_EQ(issues.size(), 1);
    const ProjectIssue issue = *ProjectIssueRepository().get("p1", issues[0].id);
    ASSERT_EQ(issue.locations.size(), 1);
    EXPECT_EQ(issue.locations[0].label, "V1");
}

TEST_F(DocumentWorkspaceRecordsTest, DeletingRemovesTheIssueAndPinsOrCallsTheLegacyDeleteForANeverMirroredOne)
{
    answers << draft(QStringLiteral("Gespiegelt"));
    state->placeLinkedPin(QStringLiteral("defect"), QPointF(10, 10));
    settle();
    // A copy is taken because the list is about to change and the record is needed again for its
    // own deletion and the last check.
    const DocumentWorkspaceRecord mirrored = state->workspaceRecords().first();
    ASSERT_FALSE(mirrored.coreIssueId.isEmpty());

    // Never mirrored: the legacy delete finds nothing and the other issue stays.
    DocumentWorkspaceRecord loose;
    // coreIssueId stays empty, which marks a record without an issue of its own.
    loose.id = QStringLiteral("workspace-1");
    loose.projectId = QStringLiteral("p1");
    loose.type = QStringLiteral("Kommentar");
    store->addRecord(loose);
    store->saveRecords();
    bool deleted = false;
    state->deleteWorkspaceRecord(loose, [&deleted] { deleted = true; });
    ASSERT_TRUE(ZarnSettle::until([&deleted] { return deleted; }));
    EXPECT_EQ(ProjectIssueRepository().list("p1").size(), 1);
    EXPECT_EQ(fileOf(store->recordsFile()).size(), 1);

    // The flag is reset, as the wait below would otherwise end at once on the earlier true.
    deleted = false;
    state->deleteWorkspaceRecord(mirrored, [&deleted] { deleted = true; });
    ASSERT_TRUE(ZarnSettle::until([&deleted] { return deleted; }));
    settle();
    EXPECT_TRUE(ProjectIssueRepository().list("p1").isEmpty());
    EXPECT_TRUE(fileOf(store->recordsFile()).isEmpty());
    EXPECT_TRUE(fileOf(store->markupsFile()).isEmpty());
    // The deleted record's id stays listed under the source "document" after the issue itself is
    // gone.
    EXPECT_TRUE(ProjectIssueRepository().deletedLegacyIds("p1", "document").contains(mirrored.id));
}

TEST_F(DocumentWorkspaceRecordsTest, ASaveKeepsTheIssueCentresEditAndAFailedSaveIsShown)
{
    answers << draft(QStringLiteral("Alt"));
    state->createWorkspaceRecord(QStringLiteral("Mangel"));
    settle();
    const DocumentWorkspaceRecord first = state->workspaceRecords().first();

    // The issue centre renames the issue; before the workspace reloads, it saves another record.
    ProjectIssueRepository repository;
    ProjectIssue issue = *repository.get("p1", first.coreIssueId);
    issue.title = QStringLiteral("Neu aus der Zentrale");
    // This save goes past the workspace, whose list in memory still holds the title "Alt".
    repository.save(issue, QStringLiteral("Geändert"));
    answers << draft(QStringLiteral("Zweiter"));
    state->createWorkspaceRecord(QStringLiteral("Mangel"));
    settle();
    // Had the second save written the workspace's own copy of the first record, "Alt" would have
    // come back in the database and in the file.
    EXPECT_EQ(repository.get("p1", first.coreIssueId)->title, "Neu aus der Zentrale");
    EXPECT_EQ(fileOf(store->recordsFile())[0]["title"], "Neu aus der Zentrale");

    // The folder cannot be written: the failure reaches the user and the record waits in memory.
    QSignalSpy failed(state.get(), &PreviewWorkspaceState::saveFailed);
    QFile::remove(store->recordsFile());
    ASSERT_TRUE(QDir().mkpath(store->recordsFile())); // a folder where the file belongs
    answers << draft(QStringLiteral("Dritter"));
    state->createWorkspaceRecord(QStringLiteral("Mangel"));
    settle();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0][0].toString().startsWith("Speichern fehlgeschlagen: "));
    EXPECT_TRUE(store->hasPendingRecords());
    // "Alt", "Zweiter" and "Dritter" are all in the list, although the last one never reached the
    // disk.
    EXPECT_EQ(state->workspaceRecords().size(), 3);
}
