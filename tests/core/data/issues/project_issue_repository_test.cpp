/*
 * Tests the central issue store against a real database and real files: numbering, history,
 * locations, attachments, change stamps and bulk edits. An issue usually begins with create(),
 * which gives it id and number, and is then changed through copyWith() and save(), which compares
 * it with the stored row to describe the change. Issues that name a legacy source also write back
 * to the plan viewer state or the document records file, so some tests read those places too.
 * Counters, history and locations belong to the same step as the issue row, and several tests
 * check that a refused call leaves none of them behind.
 */
#include "core/data/issues/document_workspace_files.h"
#include "core/data/issues/issue_test_db.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

// Gives the tests short names for reading and writing a JSON list file and for the MIME lookup.
// readJsonList passes on just the entries of the read result, so an unreadable file and an empty
// list look the same here.
struct ProjectIssueRepositoryTestAccess {
    static QList<ordered_json> readJsonList(const QString& file) { return DocumentWorkspaceFiles::read(file).entries; }
    static void writeJsonList(const QString& file, const QList<ordered_json>& list)
    {
        DocumentWorkspaceFiles::write(file, list);
    }
    static QString mimeTypeFor(const QString& name) { return ProjectIssueRepository::mimeTypeFor(name); }
};

namespace {

using ProjectIssueStore = IssueStoreTest;

// Keeps the order of listHistory, newest first, and drops everything but the action.
QStringList historyActions(ProjectIssueRepository& repo, const QString& issueId)
{
    QStringList actions;
    for (const ProjectIssueHistoryEntry& e : repo.listHistory(issueId))
        actions << e.action;
    return actions;
}

// Asks the database for its data directory on each call, so the path follows the store the fixture
// has set up for the running test.
QString recordsFile()
{
    return ZarnDatabase::instance().dataDirectory() + "/document_workspace_records.json";
}

// Creates missing parent folders and overwrites an existing file. The return type has to stay
// void, because ASSERT_TRUE returns from the function it stands in. A failed open therefore ends
// this helper but not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Creating an issue for an unknown project also inserts a placeholder row into projects. The
// number, the counter and the first history line are checked along with it.
TEST_F(ProjectIssueStore, CreatingTheFirstDefectNumbersItAndMakesThePlaceholderProject)
{
    ProjectIssueRepository repo;
    const ProjectIssue defect = repo.create(draft("p1", ProjectIssueKind::defect, "Riss"));
    EXPECT_EQ(defect.displayId(), "M-0001");
    EXPECT_TRUE(defect.id.startsWith("issue-"));

    const ZarnRows project = db().rawQuery("SELECT * FROM projects WHERE id = 'p1'");
    ASSERT_EQ(project.size(), 1);
    EXPECT_EQ(project[0]["number"].toString(), "LEGACY-cDE");
    EXPECT_EQ(project[0]["name"].toString(), "Projekt");
    EXPECT_EQ(project[0]["status"].toString(), "Aktiv");
    EXPECT_EQ(project[0]["color_value"].toLongLong(), 4279662546LL);

    const ZarnRows history = db().rawQuery("SELECT actor, action, details FROM project_issue_history");
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0]["action"].toString(), "Erstellt");
    EXPECT_EQ(history[0]["details"].toString(), "");
    EXPECT_EQ(history[0]["actor"].toString(), "Anna");
    // The counter holds the last number given out, not the next one: 1 after the first defect, and
    // the second defect below gets 2.
    EXPECT_EQ(scalar("SELECT last_number FROM project_issue_counters WHERE project_id = 'p1' AND kind = 'defect'")
                  .toLongLong(),
              1);

    // Numbers run per kind.
    EXPECT_EQ(repo.create(draft("p1", ProjectIssueKind::task, "Aufgabe")).number, 1);
    EXPECT_EQ(repo.create(draft("p1", ProjectIssueKind::defect, "Zweiter")).number, 2);

    const std::optional<ProjectIssue> stored = repo.get("p1", defect.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, "Riss");
    // The stored time must equal the one create() returned, so no precision may be lost on the way
    // through the text column.
    EXPECT_EQ(stored->createdAt, defect.createdAt);
    EXPECT_TRUE(stored->createdAt.isUtc());
}

// A null id and one of three blanks are refused alike, so the check trims before it tests.
// nextNumber() has the same guard.
TEST_F(ProjectIssueStore, BlankProjectIdFailsBeforeAnythingIsWritten)
{
    ProjectIssueRepository repo;
    for (const QString& id : {QString(), QStringLiteral("   ")}) {
        try {
            repo.create(draft(id, ProjectIssueKind::defect, "x"));
            FAIL() << "no error";
        } catch (const ZarnError& e) {
            EXPECT_EQ(e.message(), "Projekt-ID darf nicht leer sein");
        }
        EXPECT_THROW(repo.nextNumber(id, ProjectIssueKind::task), ZarnError);
    }
    // create() would otherwise add a placeholder project and raise a counter. The empty tables
    // show that the check comes before both.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM projects").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_issue_counters").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_issues").toInt(), 0);
}

// With no details given, save() compares the new issue with the stored row and writes one line for
// each changed field. A missing value is shown as a dash.
TEST_F(ProjectIssueStore, SavingDescribesWhatChanged)
{
    ProjectIssueRepository repo;
    NewProjectIssue d = draft("p1", ProjectIssueKind::defect, "Riss");
    d.dueAt = ZarnDateTime::utc(2024, 3, 5, 8);
    const ProjectIssue issue = repo.create(d);

    // Saving the issue as it was created finds no difference, but the history still gets a line
    // that says so.
    repo.save(issue, "Bearbeitet");
    EXPECT_EQ(repo.listHistory(issue.id).first().details, "Keine inhaltliche Änderung");

    repo.save(issue.copyWith({.title = "Riss Decke", .responsible = "Max"}), "Bearbeitet");
    EXPECT_EQ(repo.listHistory(issue.id).first().details, "Titel: Riss → Riss Decke\nZuständig: – → Max");

    // Read back first, so that title and responsible match what the last save stored. The due date
    // is then the one difference left to describe.
    ProjectIssue noDue = *repo.get("p1", issue.id);
    noDue.dueAt.reset();
    repo.save(noDue, "Bearbeitet");
    EXPECT_EQ(repo.listHistory(issue.id).first().details, "Hauptfrist: 2024-03-05T08:00:00.000Z → –");

    // Status by stored name, company from the payload; explicit details win.
    ProjectIssue done =
        noDue.copyWith({.status = ProjectIssueStatus::done, .payload = ordered_json{{"company", "Bau AG"}}});
    repo.save(done, "Bearbeitet");
    EXPECT_EQ(repo.listHistory(issue.id).first().details, "Status: open → done\nFirma: – → Bau AG");
    // Nothing differs from the stored row at this point, and the given text is used in place of
    // the sentence about no change.
    repo.save(done, "Import", "aus Datei");
    EXPECT_EQ(repo.listHistory(issue.id).first().details, "aus Datei");

    // Without an action there is no history line, but the row is written.
    const int lines = scalar("SELECT COUNT(*) FROM project_issue_history").toInt();
    repo.save(done.copyWith({.title = "Ohne Verlauf"}), "");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_issue_history").toInt(), lines);
    EXPECT_EQ(repo.get("p1", issue.id)->title, "Ohne Verlauf");
}

// The issue's stamps, its placeholder project's and its history line's come from the clock.
TEST_F(ProjectIssueStore, AFixedClockShowsInTheStoredStamps)
{
    ZarnDateTime now = ZarnDateTime::utc(2025, 2, 3, 4, 5, 6, 7);
    // The lambda captures now by reference, so assigning a new time further down moves the clock
    // without a second override.
    const ZarnClock::Override clock([&now] { return now.microsSinceEpoch(); });
    ProjectIssueRepository repo;
    const ProjectIssue issue = repo.create(draft("p1", ProjectIssueKind::defect, "Riss"));
    // Queries the row afresh on each call, so the same lambda shows the stamps before and after
    // the bulk update.
    const auto row = [&] {
        return db().rawQuery("SELECT created_at, updated_at FROM project_issues WHERE id = ?", {issue.id}).value(0);
    };
    EXPECT_EQ(row()["created_at"].toString(), "2025-02-03T04:05:06.007Z");
    EXPECT_EQ(row()["updated_at"].toString(), "2025-02-03T04:05:06.007Z");
    EXPECT_EQ(scalar("SELECT created_at FROM projects WHERE id = 'p1'").toString(), "2025-02-03T04:05:06.007Z");
    EXPECT_EQ(scalar("SELECT created_at FROM project_issue_history").toString(), "2025-02-03T04:05:06.007Z");

    // The last argument is 5 microseconds. The stored text then has six decimals, .000005, while 7
    // milliseconds above are written with three, .007.
    now = ZarnDateTime::utc(2025, 2, 4, 9, 30, 0, 0, 5);
    repo.bulkUpdate({issue}, "Anna", std::nullopt, ProjectIssueStatus::done);
    // An update moves updated_at and must leave created_at at the time of the first save.
    EXPECT_EQ(row()["created_at"].toString(), "2025-02-03T04:05:06.007Z");
    EXPECT_EQ(row()["updated_at"].toString(), "2025-02-04T09:30:00.000005Z");
}

// Numbers can also enter through save(), for example with an import. The counter has to follow
// them, or create() would hand out a number that is already in use.
TEST_F(ProjectIssueStore, SavedNumbersRaiseTheCounterAndAFailedSaveStoresNothing)
{
    ProjectIssueRepository repo;
    const ProjectIssue first = repo.create(draft("p1", ProjectIssueKind::defect, "Eins"));
    ProjectIssue imported = first;
    // A new id makes this a second issue and not an update of the first one.
    imported.id = "issue-imported";
    imported.number = 40;
    repo.save(imported, "Importiert");
    // The counter stood at 1 after the first defect. Saving number 40 raises it, so the next
    // number is 41 and not 2.
    EXPECT_EQ(repo.nextNumber("p1", ProjectIssueKind::defect), 41);

    // A second defect 40: refused inside its transaction; the location of the attempt is not kept.
    ProjectIssue clash = imported;
    clash.id = "issue-clash";
    // The location is there to show the rollback: it belongs to the refused issue, and the
    // location table has to be empty afterwards, as does the history for that id.
    clash.locations = {planLocation("loc-clash", "a.pdf", 1, 1)};
    EXPECT_THROW(repo.save(clash, "Importiert"), ZarnSqlError);
    EXPECT_FALSE(repo.get("p1", "issue-clash"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_issue_locations").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_issue_history WHERE issue_id = 'issue-clash'").toInt(), 0);
}

// Location ids are derived from pin ids, and a pin id can occur in two projects, for instance in a
// copied one. The second project gets its own id by inserting the project id after the prefix.
TEST_F(ProjectIssueStore, ATakenPinLocationIdIsScopedToTheProject)
{
    ProjectIssueRepository repo;
    NewProjectIssue a = draft("p1", ProjectIssueKind::defect, "A");
    a.locations = {planLocation("location-plan-pin-7", "a.pdf", 1, 1)};
    const ProjectIssue first = repo.create(a);

    NewProjectIssue b = draft("p2", ProjectIssueKind::defect, "B");
    b.locations = {planLocation("location-plan-pin-7", "a.pdf", 2, 2)};
    const ProjectIssue copy = repo.create(b);
    // The id location-plan-pin-7 is held by p1, so the one in p2 becomes location-plan-p2-pin-7.
    EXPECT_EQ(repo.get("p2", copy.id)->locations.value(0).id, "location-plan-p2-pin-7");

    // Saving again is deterministic, and the first issue keeps its plain id.
    repo.save(*repo.get("p2", copy.id), "Bearbeitet");
    EXPECT_EQ(repo.get("p2", copy.id)->locations.value(0).id, "location-plan-p2-pin-7");
    // Here the id is taken by the very issue being saved, which does not count as a clash.
    repo.save(*repo.get("p1", first.id), "Bearbeitet");
    EXPECT_EQ(repo.get("p1", first.id)->locations.value(0).id, "location-plan-pin-7");

    NewProjectIssue c = draft("p3", ProjectIssueKind::task, "C");
    ProjectIssueLocation doc;
    doc.id = "location-document-m1";
    doc.sourceType = "document";
    c.locations = {doc};
    repo.create(c);
    // The same draft goes to another project, so both issues bring the document location id. The
    // rule works for the document prefix as well.
    c.projectId = "p4";
    const ProjectIssue other = repo.create(c);
    EXPECT_EQ(repo.get("p4", other.id)->locations.value(0).id, "location-document-p4-m1");
}

// The order is by kind and then by number, with defects before RFIs and RFIs before tasks, the
// reverse of the order in which they are created here.
TEST_F(ProjectIssueStore, ListOrdersByKindAndNumberSearchesAndHidesSoftDeleted)
{
    ProjectIssueRepository repo;
    repo.create(draft("p1", ProjectIssueKind::task, "Aufgabe"));
    repo.create(draft("p1", ProjectIssueKind::rfi, "Frage"));
    ProjectIssue defect = repo.create(draft("p1", ProjectIssueKind::defect, "Fenstersturz"));
    defect.number = 10;
    repo.save(defect, "Umnummeriert");
    NewProjectIssue trade = draft("p1", ProjectIssueKind::defect, "Anderes");
    trade.trade = "fenster";
    const ProjectIssue two = repo.create(trade);
    // Saving the first defect as 10 raised the counter, so the next one starts at 11 before it is
    // renumbered to 2.
    ASSERT_EQ(two.number, 11);
    ProjectIssue renumbered = two;
    renumbered.number = 2;
    repo.save(renumbered, "Umnummeriert");

    QStringList order;
    for (const ProjectIssue& i : repo.list("p1"))
        order << i.displayId();
    // Number 2 comes before 10, so numbers are compared as numbers, and the defect created last is
    // listed first.
    EXPECT_EQ(order.join(' '), "M-0002 M-0010 RFI-0001 A-0001");

    // The search text is trimmed and compared without regard to case. It matches the title
    // Fenstersturz of one defect and the trade fenster of the other.
    EXPECT_EQ(repo.list("p1", std::nullopt, "  Fenster ").size(), 2);
    EXPECT_EQ(repo.list("p1", ProjectIssueKind::rfi).size(), 1);

    // Written straight into the table to stand for a deletion by the mirror. list() hides the row,
    // but get() still returns it, provided the project matches.
    db().execute("UPDATE project_issues SET deleted_at = '2024-01-01T00:00:00.000Z' WHERE id = ?", {defect.id});
    EXPECT_EQ(repo.list("p1").size(), 3);
    EXPECT_TRUE(repo.get("p1", defect.id));
    EXPECT_FALSE(repo.get("p2", defect.id));
}

// One location has coordinates and no document, the other a document and no coordinates. Fields
// that were unset have to come back unset and not as zero or as an empty text.
TEST_F(ProjectIssueStore, LocationsAndPayloadRoundTrip)
{
    ProjectIssueRepository repo;
    NewProjectIssue d = draft("p1", ProjectIssueKind::defect, "Mit Ort");
    ProjectIssueLocation plan = planLocation("loc-a", "C:\\Plaene\\EG.pdf", 12.5, 7);
    plan.planId = "plan-1";
    plan.label = "Rev B";
    plan.payload = {{"planNumber", "A-101"}};
    ProjectIssueLocation doc;
    doc.id = "loc-b";
    doc.sourceType = "document";
    doc.documentId = "doc-1";
    doc.pageNumber = 3;
    d.locations = {plan, doc};
    d.payload = {{"company", "Bau AG"}, {"custom", ordered_json::array({1, 2})}};
    const ProjectIssue issue = repo.create(d);

    const ProjectIssue back = repo.list("p1").value(0);
    ASSERT_EQ(back.locations.size(), 2);
    // Finds a location by id, so the test does not depend on the order in which they are read. An
    // unknown id gives an empty location, on which the checks below fail.
    const auto byId = [&](const QString& id) {
        for (const ProjectIssueLocation& l : back.locations)
            if (l.id == id)
                return l;
        return ProjectIssueLocation{};
    };
    EXPECT_EQ(byId("loc-a").planPath, "C:\\Plaene\\EG.pdf");
    EXPECT_EQ(byId("loc-a").x, 12.5);
    EXPECT_EQ(byId("loc-a").y, 7.0);
    EXPECT_EQ(byId("loc-a").planId, "plan-1");
    EXPECT_FALSE(byId("loc-a").documentId);
    EXPECT_EQ(byId("loc-a").payload, plan.payload);
    EXPECT_EQ(byId("loc-b").pageNumber, 3);
    EXPECT_FALSE(byId("loc-b").x);
    EXPECT_EQ(back.payload, issue.payload);
    EXPECT_EQ(back.company(), "Bau AG");

    // Rows the store never writes are read strictly.
    db().execute("UPDATE project_issues SET status = 'Offen'");
    EXPECT_THROW(repo.list("p1"), ZarnError);
}

// The stamp is a text built from counts and times, cheap to compare when a caller wants to know
// whether anything changed. Each step below touches a different source, and each must alter the
// text.
TEST_F(ProjectIssueStore, ChangeStampFollowsEveryKindOfChange)
{
    ProjectIssueRepository repo;
    // For a project without any data the counts are 0, while the fields taken from the newest or
    // summed rows are null or empty.
    EXPECT_EQ(repo.changeStamp("p1"), "0|null|null|0|0||0|null|");

    QStringList seen{repo.changeStamp("p1")};
    // Compares with every stamp seen so far, not just the last one, so a change that happened to
    // lead back to an older stamp would fail too.
    const auto changed = [&](const char* what) {
        const QString stamp = repo.changeStamp("p1");
        EXPECT_FALSE(seen.contains(stamp)) << what << ": " << stamp.toStdString();
        seen << stamp;
    };
    const ProjectIssue issue = repo.create(draft("p1", ProjectIssueKind::defect, "Riss"));
    changed("new issue");
    // Time stamps have microsecond resolution. The pause keeps the new updatedAt apart from the
    // one set at creation.
    QThread::usleep(1500);
    repo.save(issue.copyWith({.title = "Neu", .updatedAt = ZarnClock::nowUtc()}), "Bearbeitet");
    changed("update");
    repo.addComment(issue.id, "Hallo", "Anna");
    changed("comment");
    const QString file = ZarnTestEnv::freshDir() + "/foto.png";
    writeFile(file, "png");
    repo.addAttachment(issue, file, "Anna");
    changed("attachment");
    db().execute("UPDATE project_issues SET deleted_at = 'x' WHERE id = ?", {issue.id});
    changed("soft delete");
    db().insert("planviewer_states", {{"project_id", "p1"}, {"state_json", "{}"}, {"updated_at", "2024-01-01"}});
    changed("viewer state");
    insertPlanRoom("r1", "p1", "a.pdf", "[]");
    changed("plan room");
    writeFile(recordsFile(), "[]");
    changed("records file");
    // The first field still counts the issue after its soft deletion. Later come one deleted
    // issue, one comment and one attachment, then the updated_at of the viewer state and one plan
    // room.
    EXPECT_TRUE(seen.last().startsWith("1|"));
    EXPECT_TRUE(seen.last().contains("|1|1|1|2024-01-01|1|"));
}

// Counts are reported for live issues that have at least one comment or attachment. Issue b has
// neither and issue C is deleted, so one entry remains.
TEST_F(ProjectIssueStore, InteractionCountsAndRoomLabels)
{
    ProjectIssueRepository repo;
    const ProjectIssue a = repo.create(draft("p1", ProjectIssueKind::defect, "A"));
    const ProjectIssue b = repo.create(draft("p1", ProjectIssueKind::defect, "B"));
    const ProjectIssue gone = repo.create(draft("p1", ProjectIssueKind::defect, "C"));
    repo.addComment(a.id, "eins", "Anna");
    repo.addComment(a.id, "zwei", "Anna");
    repo.addComment(gone.id, "weg", "Anna");
    db().execute("UPDATE project_issues SET deleted_at = 'x' WHERE id = ?", {gone.id});

    const auto counts = repo.interactionCounts("p1");
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.value(a.id).value("comments"), 2);
    EXPECT_TRUE(counts.value(a.id).contains("attachments"));
    // The default of -1 tells a stored 0 from a missing key: an issue with comments but no
    // attachments still carries both counts.
    EXPECT_EQ(counts.value(a.id).value("attachments", -1), 0);
    EXPECT_FALSE(counts.contains(b.id));

    insertPlanRoom("r1", "p1", "a.pdf", "[]", {}, " 1.04 ", "Büro");
    insertPlanRoom("r2", "p1", "a.pdf", "[]", {}, "", "Flur");
    insertPlanRoom("r3", "p1", "a.pdf", "[]");
    const auto labels = repo.roomLabels("p1");
    // Number and name are joined with a middle dot, and the blanks around 1.04 are trimmed. With a
    // name alone the dot is dropped, and a room with neither keeps its key with an empty label.
    EXPECT_EQ(labels.value("r1"), "1.04 · Büro");
    EXPECT_EQ(labels.value("r2"), "Flur");
    EXPECT_TRUE(labels.contains("r3"));
    EXPECT_EQ(labels.value("r3"), "");
}

// The history shortens a comment after 120 characters, while the comment itself is stored in full.
TEST_F(ProjectIssueStore, CommentsKeepTheWholeBodyAndShortenTheHistory)
{
    ProjectIssueRepository repo;
    const ProjectIssue issue = repo.create(draft("p1", ProjectIssueKind::task, "A"));
    // Exactly at the limit of 120 the text stays as it is. One character more is cut back to 120
    // and gets an ellipsis.
    const QString exact(120, QLatin1Char('a'));
    const QString longer = exact + "b";
    repo.addComment(issue.id, exact, "Anna");
    repo.addComment(issue.id, longer, "Anna");

    const QList<ProjectIssueHistoryEntry> history = repo.listHistory(issue.id);
    ASSERT_GE(history.size(), 3);
    QStringList details;
    for (const ProjectIssueHistoryEntry& e : history)
        if (e.action == "Kommentar hinzugefügt")
            details << e.details;
    EXPECT_TRUE(details.contains(exact + "…"));
    EXPECT_TRUE(details.contains(exact));
    const ZarnRows comments = repo.listComments(issue.id);
    ASSERT_EQ(comments.size(), 2);
    // Both comments may be written within the same instant, so the test looks for the long body
    // without assuming an order.
    QStringList bodies{comments[0]["body"].toString(), comments[1]["body"].toString()};
    EXPECT_TRUE(bodies.contains(longer));
}

// The file is copied into the data directory, below the project and the issue, and the attachment
// row points to that copy. The source file stays where it was.
TEST_F(ProjectIssueStore, AttachmentsAreCopiedNamedTypedAndLogged)
{
    ProjectIssueRepository repo;
    const ProjectIssue issue = repo.create(draft("p1", ProjectIssueKind::defect, "Riss"));
    const QString source = ZarnTestEnv::freshDir() + "/Riss Decke.JPG";
    writeFile(source, "jpeg-bytes");

    const ProjectIssueAttachment first = repo.addAttachment(issue, source, "Anna");
    const ProjectIssueAttachment second = repo.addAttachment(issue, source, "Anna");
    // The part of the id after the prefix also starts the name of the copy. Attaching the same
    // file twice thus gives two different paths, and neither copy overwrites the other.
    const QString stamp = first.id.mid(QStringLiteral("attachment-").size());
    EXPECT_EQ(first.fileName, "Riss Decke.JPG");
    EXPECT_EQ(first.mimeType, "image/jpeg");
    EXPECT_EQ(first.localPath, ZarnDatabase::instance().dataDirectory() + "/issue_attachments/p1/" + issue.id + "/" +
                                   stamp + "_Riss Decke.JPG");
    EXPECT_TRUE(QFileInfo::exists(first.localPath));
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.localPath, second.localPath);

    const QList<ProjectIssueAttachment> listed = repo.listAttachments(issue.id);
    // Attachments are listed oldest first, unlike the history, where the newest entry leads.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id, first.id);
    EXPECT_EQ(repo.listHistory(issue.id).first().action, "Anhang hinzugefügt");
    EXPECT_EQ(repo.listHistory(issue.id).first().details, "Riss Decke.JPG");

    // A copy removed by hand is no error.
    QFile::remove(first.localPath);
    repo.deleteAttachment(issue, first);
    EXPECT_EQ(repo.listAttachments(issue.id).size(), 1);
    EXPECT_EQ(repo.listHistory(issue.id).first().action, "Anhang entfernt");
    repo.deleteAttachment(issue, second);
    EXPECT_FALSE(QFileInfo::exists(second.localPath));

    try {
        // A missing source is refused with a message for the user, and no attachment row is left
        // behind.
        repo.addAttachment(issue, source + ".fehlt", "Anna");
        FAIL();
    } catch (const ZarnError& e) {
        EXPECT_EQ(e.message(), "Die ausgewählte Datei wurde nicht gefunden.");
    }
    EXPECT_EQ(repo.listAttachments(issue.id).size(), 0);
}

// The type follows the last extension, without regard to case: Plan.Rev.PDF counts as PDF. A name
// without an extension and an extension not in the table both give the general binary type.
TEST_F(ProjectIssueStore, MimeTypesByExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a.jpeg", "image/jpeg"},
        {"a.PNG", "image/png"},
        {"a.webp", "image/webp"},
        {"Plan.Rev.PDF", "application/pdf"},
        {"a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"a.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"README", "application/octet-stream"},
        {"a.zip", "application/octet-stream"},
    };
    for (const auto& [name, mime] : cases)
        EXPECT_EQ(ProjectIssueRepositoryTestAccess::mimeTypeFor(name), mime) << name;
}

// An attachment path is also written to the pin or record the issue came from. The two issues here
// are created centrally and then given a legacy source and id through save().
TEST_F(ProjectIssueStore, AttachmentPathsReachTheStoreTheIssueCameFrom)
{
    ProjectIssueRepository repo;
    insertProject("p1");
    const ProjectIssue base = repo.create(draft("p1", ProjectIssueKind::defect, "Pin"));
    ProjectIssue pinIssue = base;
    pinIssue.legacySource = "planviewer";
    pinIssue.legacyId = "pin-1";
    repo.save(pinIssue, "");
    // Two pins, so that the test can show the path reaches the one whose id matches and that the
    // other gets no attachmentPaths key.
    db().insert("planviewer_states",
                {{"project_id", "p1"},
                 {"state_json", R"({"projectObjectsByPlan":{"a.pdf":[{"id":"pin-1","title":"Pin"},{"id":"pin-2"}]}})"},
                 {"updated_at", "2024-01-01T00:00:00.000Z"}});

    NewProjectIssue docDraft = draft("p1", ProjectIssueKind::rfi, "Record");
    ProjectIssue docIssue = repo.create(docDraft);
    docIssue.legacySource = "document";
    docIssue.legacyId = "rec-1";
    repo.save(docIssue, "");
    writeFile(recordsFile(), R"([{"id":"rec-1","type":"RFI"},{"id":"rec-2"}])");

    const QString source = ZarnTestEnv::freshDir() + "/plan.pdf";
    writeFile(source, "%PDF");
    const ProjectIssueAttachment onPin = repo.addAttachment(pinIssue, source, "Anna");
    const ProjectIssueAttachment onRecord = repo.addAttachment(docIssue, source, "Anna");

    const ordered_json state = ZarnJson::parse(scalar("SELECT state_json FROM planviewer_states").toString());
    EXPECT_EQ(state["projectObjectsByPlan"]["a.pdf"][0]["attachmentPaths"],
              ordered_json::array({onPin.localPath.toStdString()}));
    EXPECT_FALSE(state["projectObjectsByPlan"]["a.pdf"][1].contains("attachmentPaths"));
    // The title is checked as well, since the pin is to be extended and not rebuilt.
    EXPECT_EQ(state["projectObjectsByPlan"]["a.pdf"][0]["title"], "Pin");

    const QList<ordered_json> records = ProjectIssueRepositoryTestAccess::readJsonList(recordsFile());
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0]["attachmentPaths"], ordered_json::array({onRecord.localPath.toStdString()}));
    EXPECT_FALSE(records[1].contains("attachmentPaths"));

    repo.deleteAttachment(docIssue, onRecord);
    // After the last attachment is removed, the key stays with an empty list and does not vanish
    // from the record.
    EXPECT_EQ(ProjectIssueRepositoryTestAccess::readJsonList(recordsFile())[0]["attachmentPaths"],
              ordered_json::array());
}

// A list file counts as readable only when it is an array made up of objects. A missing file,
// broken text, a single object and a mixed array all read as an empty list.
TEST_F(ProjectIssueStore, JsonListFilesReadOnlyListsOfObjectsAndAreReplacedWhole)
{
    const QString file = ZarnTestEnv::freshDir() + "/neu/records.json";
    EXPECT_TRUE(ProjectIssueRepositoryTestAccess::readJsonList(file).isEmpty());
    // In the third text the first entry is a valid object, yet nothing of it is returned: one
    // wrong entry makes the whole file unreadable.
    for (const char* text : {"kein json", "{}", "[{\"id\":1}, 2]"}) {
        writeFile(file, text);
        EXPECT_TRUE(ProjectIssueRepositoryTestAccess::readJsonList(file).isEmpty()) << text;
    }
    ProjectIssueRepositoryTestAccess::writeJsonList(file, {ordered_json{{"id", "a"}, {"n", 1}}});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The text is compared byte by byte: two blanks of indentation, keys in the order they were
    // set, and no line break at the end.
    EXPECT_EQ(f.readAll(), "[\n  {\n    \"id\": \"a\",\n    \"n\": 1\n  }\n]");
    // The unreadable file written over last is kept aside, the temporary file is gone.
    const QStringList left = QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files);
    // Two files are left: the new list and the old content under a longer name. Overwriting what
    // could not be read would have lost it, as the reader had reported an empty list.
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0], "records.json");
    EXPECT_TRUE(left[1].startsWith("records.json.unreadable-"));
}

// A bulk edit saves each issue with its own history line, and fields that were not given keep
// their values.
TEST_F(ProjectIssueStore, BulkEditSavesEachIssueAndLeavesViewerStateAlone)
{
    ProjectIssueRepository repo;
    insertProject("p1");
    db().insert("planviewer_states", {{"project_id", "p1"}, {"state_json", "{}"}, {"updated_at", "2020-01-01"}});
    NewProjectIssue d = draft("p1", ProjectIssueKind::defect, "A");
    d.payload = {{"resolvedAt", "2024-01-01T00:00:00.000Z"}, {"keep", true}};
    const ProjectIssue a = repo.create(d);
    const ProjectIssue b = repo.create(draft("p1", ProjectIssueKind::task, "B"));

    // An empty selection is allowed and does nothing, so the issue still has just its first
    // history line.
    repo.bulkUpdate({}, "Max", std::nullopt, ProjectIssueStatus::done);
    EXPECT_EQ(historyActions(repo, a.id), QStringList{"Erstellt"});

    repo.bulkUpdate({a, b}, "Max", std::nullopt, ProjectIssueStatus::done, {.company = "Bau AG", .responsible = "Eva"});
    const ProjectIssue a2 = *repo.get("p1", a.id);
    EXPECT_EQ(a2.status, ProjectIssueStatus::done);
    EXPECT_EQ(a2.responsible, "Eva");
    EXPECT_EQ(a2.updatedBy, "Max");
    EXPECT_EQ(a2.company(), "Bau AG");
    // Setting the status to done also fills completedAt. The resolvedAt from the draft stays,
    // because no resolved time was passed.
    EXPECT_TRUE(a2.completedAt());
    EXPECT_EQ(a2.payload["resolvedAt"], "2024-01-01T00:00:00.000Z");
    EXPECT_EQ(a2.payload["keep"], true);
    EXPECT_EQ(a2.title, "A");
    EXPECT_EQ(repo.listHistory(a.id).first().action, "Sammelbearbeitung");
    EXPECT_EQ(repo.listHistory(a.id).first().details, "Mehrfachänderung");
    EXPECT_EQ(repo.get("p1", b.id)->status, ProjectIssueStatus::done);
    // Neither issue came from a pin, so the viewer state keeps its old time stamp.
    EXPECT_EQ(scalar("SELECT updated_at FROM planviewer_states").toString(), "2020-01-01");

    // No status: completedAt stays as it is; a resolved time is written.
    const QString completed = ZarnJson::toQString(a2.payload["completedAt"].get<std::string>());
    repo.bulkUpdate({a2}, "Max", ZarnDateTime::utc(2024, 6, 1), std::nullopt);
    const ProjectIssue a3 = *repo.get("p1", a.id);
    EXPECT_EQ(ZarnJson::toQString(a3.payload["completedAt"].get<std::string>()), completed);
    EXPECT_EQ(a3.payload["resolvedAt"], "2024-06-01T00:00:00.000Z");
    EXPECT_EQ(a3.status, ProjectIssueStatus::done);
}
