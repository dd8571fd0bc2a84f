/*
 * Drives BimBcfRepository against a seeded test database in both directions: BCF topics become
 * project issues, and issues of a building model become BCF topics. An import matches a topic's
 * selected GUIDs against a table of known elements, then goes from the element's storey to its
 * level and from there to a plan. Exports write a topic GUID into each issue's payload, and later
 * imports look for that GUID to skip topics already taken. The plain mapping test needs no
 * database, while the others share one fixture. The last test closes the loop by writing an
 * archive, reading it and importing it again.
 */
#include "core/data/bim/bim_bcf_repository.h"
#include "core/data/zarn_connection.h"
#include "core/security/safe_zip.h"
#include "support/database_fixture.h"
#include "support/xml_lint.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The one element GUID the importer knows, because SetUp puts it in elements. It contains a "$",
// so it also passes through payload JSON, link targets and the archive as a GUID with a special
// character.
const QString wallGuid = QStringLiteral("2O2Fr$t4X7Zf8NOew3FLOH");

// Holds one chain from model to plan: storey S-EG of m1 points to level l-eg, and plan-1 lies on
// that level. Change one of these ids and the import test loses its location or its level. Project
// p2 gets no building or model, so it serves as a second, empty target.
class BimBcf : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // Runs first, since every insert below already uses the test database.
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        ZarnTestDatabase::insertProject("p2");
        // The parents go in before the rows that name them: building, then level, then model,
        // storey and plan.
        row("buildings", {{"id", "b-a"}, {"project_id", "p1"}, {"code", "A"}, {"name", "Haus A"}, {"sort_order", 0}});
        row("levels", {{"id", "l-eg"}, {"building_id", "b-a"}, {"code", "EG"}, {"name", "EG"}, {"sort_order", 0}});
        row("bim_models", {{"id", "m1"}, {"project_id", "p1"}, {"building", "A"}});
        row("bim_storeys", {{"model_id", "m1"}, {"guid", "S-EG"}, {"level_id", "l-eg"}});
        row("plans", {{"id", "plan-1"},
                      {"project_id", "p1"},
                      {"level_id", "l-eg"},
                      {"number", "A-101"},
                      {"title", "Grundriss EG"},
                      {"sort_order", 0}});
        // The fourth value is the storey GUID and has to equal the guid of the bim_storeys row
        // above. It is the only connection from the element to a level.
        elements.insert(wallGuid, {wallGuid, "Wand 1", "Wand", "S-EG", "Erdgeschoss"});
    }

    static void row(const QString& table, const QVariantMap& values)
    {
        ZarnTestDatabase::insertRow(db(), table, values);
    }

    // Leaves everything but GUID, title and creation date at its default, so a test sets just the
    // fields it is about. The fixed date keeps results independent of the day of the run.
    static BcfTopic topic(const QString& guid, const QString& title)
    {
        BcfTopic t;
        t.guid = guid;
        t.title = title;
        t.creationDate = ZarnDateTime::utc(2024, 5, 1, 12);
        return t;
    }

    // Always names model m1, even when the project is p2. The last argument is the person
    // importing, who is expected as creator of the issues and attachments, not the author named in
    // the topic.
    BcfImportResult import(const QList<BcfTopic>& topics, const QString& project = "p1")
    {
        return repo.importTopics(project, "m1", "Haus A Architektur", topics, elements, "Anna Import");
    }

    static std::optional<ProjectIssue> issueWithTopic(const QString& guid, const QString& project = "p1")
    {
        // Looks the GUID up as a JSON value, so an escaped spelling matches too. SQLite's
        // json_extract raises an error on malformed JSON, so the project's payloads should be
        // valid when this is used. With no match the id is an empty string, and callers rely on
        // get() then answering with no issue.
        const QString id = scalar("SELECT id FROM project_issues WHERE project_id = ? AND "
                                  "json_extract(payload_json, '$.bcfGuid') = ?",
                                  {project, guid})
                               .toString();
        return ProjectIssueRepository().get(project, id);
    }

    // Counts the history entries of one action, which shows whether an export changed an issue or
    // merely read it.
    static int historyCount(const QString& issueId, const QString& action)
    {
        return scalar("SELECT COUNT(*) FROM project_issue_history WHERE issue_id = ? AND action = ?", {issueId, action})
            .toInt();
    }

    QHash<QString, BcfModelElement> elements;
    BimBcfRepository repo;
};

// Fixed topic GUIDs, so that two imports in one test meet the same identity. Some of them double
// as comment GUIDs, which does not disturb the duplicate check on topics.
const QString g1 = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString g2 = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString g3 = QStringLiteral("33333333-3333-4333-8333-333333333333");

// An element issue as the element tab stores it.
ProjectIssue elementIssue(const QString& title, ProjectIssueStatus status, const QString& company = {},
                          const QString& responsible = {})
{
    // Sets no building context and no plan, so these issues have just their element and storey
    // name. The company and the responsible person stay empty unless given, and the export tests
    // depend on that difference when they check the assignee.
    NewBimIssue input;
    input.projectId = "p1";
    input.modelId = "m1";
    input.modelName = "Haus A Architektur";
    input.guid = wallGuid;
    input.element = "Wand 1";
    input.type = "Wand";
    input.storey = "EG";
    input.title = title;
    input.status = status;
    input.company = company;
    input.responsible = responsible;
    // Comes back as the creation author of the exported topic.
    input.actor = "B. Bauleiter";
    return BimIssueRepository().create(input);
}

} // namespace

TEST(BimBcfMapping, TextsMapToTheIssueStoreAndBack)
{
    // German and English words share one mapping. The padded " in Bearbeitung " shows that
    // surrounding blanks do not matter, and an empty text falls back to open.
    const struct {
        const char* text;
        ProjectIssueStatus status;
    } statuses[] = {
        {"Active", ProjectIssueStatus::inProgress},     {" in Bearbeitung ", ProjectIssueStatus::inProgress},
        {"InProgress", ProjectIssueStatus::inProgress}, {"ReOpened", ProjectIssueStatus::open},
        {"Resolved", ProjectIssueStatus::done},         {"Erledigt", ProjectIssueStatus::done},
        {"Geschlossen", ProjectIssueStatus::closed},    {"", ProjectIssueStatus::open}};
    for (const auto& c : statuses)
        EXPECT_EQ(BimBcfRepository::statusFromBcf(QString::fromUtf8(c.text)), c.status) << c.text;

    // "Sehr hoch" contains "hoch" but has to give critical, so a search for the shorter word must
    // not win. An empty text means normal.
    const struct {
        const char* text;
        ProjectIssuePriority priority;
    } priorities[] = {{"Sehr hoch", ProjectIssuePriority::critical}, {"Critical", ProjectIssuePriority::critical},
                      {"Hoch", ProjectIssuePriority::high},          {"Major", ProjectIssuePriority::high},
                      {"Medium", ProjectIssuePriority::normal},      {"Minor", ProjectIssuePriority::low},
                      {"niedrig", ProjectIssuePriority::low},        {"", ProjectIssuePriority::normal}};
    for (const auto& c : priorities)
        EXPECT_EQ(BimBcfRepository::priorityFromBcf(QString::fromUtf8(c.text)), c.priority) << c.text;

    // "Task request" holds the words of two kinds and has to become an rfi, so the request is
    // decided before the task. "Issue" gives a defect.
    const struct {
        const char* text;
        ProjectIssueKind kind;
    } kinds[] = {{"Clash", ProjectIssueKind::defect},     {"To do", ProjectIssueKind::task},
                 {"Aufgabe", ProjectIssueKind::task},     {"Request for information", ProjectIssueKind::rfi},
                 {"Task request", ProjectIssueKind::rfi}, {"Issue", ProjectIssueKind::defect}};
    for (const auto& c : kinds)
        EXPECT_EQ(BimBcfRepository::kindFromBcf(QString::fromUtf8(c.text)), c.kind) << c.text;

    // Every value comes back as itself, except review (done) and waiting (open).
    for (ProjectIssueStatus status : allProjectIssueStatuses()) {
        // Goes out and back through the text. For example, waiting is written as a text that reads
        // as open, so a waiting issue returns as open and the difference is lost.
        const ProjectIssueStatus back = BimBcfRepository::statusFromBcf(BimBcfRepository::statusToBcf(status));
        const ProjectIssueStatus expected = status == ProjectIssueStatus::review    ? ProjectIssueStatus::done
                                            : status == ProjectIssueStatus::waiting ? ProjectIssueStatus::open
                                                                                    : status;
        EXPECT_EQ(back, expected) << name(status).toStdString();
    }
    for (ProjectIssueKind kind : allProjectIssueKinds())
        EXPECT_EQ(BimBcfRepository::kindFromBcf(BimBcfRepository::kindToBcf(kind)), kind);
    for (ProjectIssuePriority priority : allProjectIssuePriorities())
        EXPECT_EQ(BimBcfRepository::priorityFromBcf(BimBcfRepository::priorityToBcf(priority)), priority);
}

TEST_F(BimBcf, ImportCreatesIssuesWithTheirDetailsAndSkipsThemTheSecondTime)
{
    // A title of blanks alone counts as missing and is replaced by "BCF-Thema", as checked below.
    BcfTopic atWall = topic(g1, "  ");
    atWall.topicType = "Clash";
    atWall.topicStatus = "Active";
    atWall.priority = "Sehr hoch";
    atWall.assignedTo = "Muster Bau";
    atWall.creationAuthor = "A. Planer";
    atWall.labels = {"Statik"};
    // The first GUID is not in elements and the second is the wall. The import has to go on past
    // the unknown one instead of looking at the first entry alone.
    atWall.selection = {"0000000000000000000000", wallGuid};
    // The first comment has no author, which the import replaces with "BCF". The dates ascend, so
    // the order of the stored comments can be checked.
    atWall.comments = {{g3, "", ZarnDateTime::utc(2020, 1, 1), "Bitte prüfen"},
                       {g2, "C. Prüfer", ZarnDateTime::utc(2020, 1, 2), "Geprüft"}};
    // The escape ends after 89, because the following P is not a hex digit. The bytes need not
    // form a real picture, as the test compares them unchanged.
    atWall.snapshot = QByteArray("\x89PNG-bild");
    atWall.dueDate = ZarnDateTime::utc(2024, 6, 30);
    BcfTopic elsewhere = topic(g2, "Frage zum Anschluss");
    elsewhere.topicType = "Task request";
    elsewhere.topicStatus = "ReOpened";
    elsewhere.priority = "Medium";
    elsewhere.description = "Wie wird angeschlossen?";
    // Selects just an unknown GUID, so the topic is still imported but without element or
    // location.
    elsewhere.selection = {"0000000000000000000000"};
    BcfTopic closed = topic(g3, "Erledigt");
    closed.topicType = "To do";
    closed.topicStatus = "Geschlossen";

    const BcfImportResult first = import({atWall, elsewhere, closed});
    // Of the three topics only the wall's finds its element. The other two have an unknown
    // selection or none, hence 1 and 2, which add up to the 3 created.
    EXPECT_EQ(first.created, 3);
    EXPECT_EQ(first.skipped, 0);
    EXPECT_EQ(first.atElement, 1);
    EXPECT_EQ(first.withoutElement, 2);

    const std::optional<ProjectIssue> defect = issueWithTopic(g1);
    ASSERT_TRUE(defect.has_value());
    // Numbers run separately for each kind: the defect, the rfi and the task each get 0001 behind
    // their own prefix.
    EXPECT_EQ(defect->displayId(), "M-0001");
    EXPECT_EQ(defect->title, "BCF-Thema");
    EXPECT_EQ(defect->status, ProjectIssueStatus::inProgress);
    EXPECT_EQ(defect->priority, ProjectIssuePriority::critical);
    // The topic has no description of its own, so the text consists of the BCF assignee and the
    // author, parted by an empty line. The second topic has a description but neither of those,
    // and keeps its text unchanged.
    EXPECT_EQ(defect->description, "Zugewiesen in BCF: Muster Bau\n\nVon: A. Planer");
    EXPECT_EQ(defect->createdBy, "Anna Import");
    EXPECT_EQ(defect->dueAt, ZarnDateTime::utc(2024, 6, 30));
    // Reads the raw column, because the check is on the stored text and its key order. Only the
    // end is compared, so the keys before bcfGuid may differ. The selection is kept whole,
    // including the GUID that matched no element.
    const QString payload = scalar("SELECT payload_json FROM project_issues WHERE id = ?", {defect->id}).toString();
    EXPECT_TRUE(payload.endsWith(QStringLiteral(R"("bcfGuid":"%1","bcf":{"type":"Clash","status":"Active",)"
                                                R"("author":"A. Planer","labels":["Statik"],)"
                                                R"("selection":["0000000000000000000000","%2"]}})")
                                     .arg(g1, wallGuid)))
        << payload.toStdString();
    // At the wall: its element link, its storey's level and plan.
    const QList<BimElementIssue> atModel = BimIssueRepository().issuesOfModel("p1", "m1");
    ASSERT_EQ(atModel.size(), 1);
    EXPECT_EQ(atModel.first().guid, wallGuid);
    ASSERT_EQ(defect->locations.size(), 1);
    EXPECT_EQ(defect->locations.first().planId, "plan-1");
    EXPECT_EQ(ZarnJson::readText(defect->payload, "levelId"), "l-eg");

    // The rowid settles the order when two comments carry the same created_at.
    const ZarnRows comments = db().rawQuery(
        "SELECT author, body FROM project_issue_comments WHERE issue_id = ? ORDER BY created_at, rowid", {defect->id});
    ASSERT_EQ(comments.size(), 2);
    EXPECT_EQ(comments[0].text("author"), "BCF");
    EXPECT_EQ(comments[0].text("body"), "Bitte prüfen");
    EXPECT_EQ(comments[1].text("author"), "C. Prüfer");

    const QList<ProjectIssueAttachment> attachments = ProjectIssueRepository().listAttachments(defect->id);
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments.first().fileName, "BCF_M-0001.png");
    EXPECT_EQ(attachments.first().createdBy, "Anna Import");
    // The stored copy has to hold the exact snapshot bytes, and the picture must not remain under
    // its name in the temp folder.
    QFile stored(attachments.first().localPath);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), *atWall.snapshot);
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + "/BCF_M-0001.png"));

    const std::optional<ProjectIssue> rfi = issueWithTopic(g2);
    ASSERT_TRUE(rfi.has_value());
    EXPECT_EQ(rfi->displayId(), "RFI-0001");
    EXPECT_EQ(rfi->status, ProjectIssueStatus::open);
    EXPECT_EQ(rfi->priority, ProjectIssuePriority::normal);
    EXPECT_EQ(rfi->description, "Wie wird angeschlossen?");
    EXPECT_TRUE(rfi->locations.isEmpty());
    const std::optional<ProjectIssue> task = issueWithTopic(g3);
    ASSERT_TRUE(task.has_value());
    EXPECT_EQ(task->displayId(), "A-0001");
    EXPECT_EQ(task->status, ProjectIssueStatus::closed);

    // The same topics again: all three GUIDs are already in p1, so nothing is written and the
    // issue total stays at 3.
    const BcfImportResult second = import({atWall, elsewhere, closed});
    EXPECT_EQ(second.created, 0);
    EXPECT_EQ(second.skipped, 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_issues").toInt(), 3);
    // Another project takes them.
    EXPECT_EQ(import({elsewhere}, "p2").created, 1);
}

// Puts three rows into the table directly, since the repository would not write such payloads.
// Each one tries a different way for the duplicate search to go wrong.
TEST_F(BimBcf, ADuplicateIsFoundByItsJsonValueNotItsText)
{
    // The same GUID stored with an escape, and a deleted issue that no longer counts.
    row("project_issues", {{"id", "issue-x"},
                           {"project_id", "p1"},
                           {"kind", "task"},
                           {"sequence_number", 7},
                           {"title", "alt"},
                           {"payload_json", R"({"bcfGuid":"\u00311111111-1111-4111-8111-111111111111"})"}});
    // Carries g2 but has deleted_at set, so it must not block the topic with g2 from being
    // imported.
    row("project_issues", {{"id", "issue-y"},
                           {"project_id", "p1"},
                           {"kind", "task"},
                           {"sequence_number", 8},
                           {"title", "weg"},
                           {"payload_json", QStringLiteral(R"({"bcfGuid":"%1"})").arg(g2)},
                           {"deleted_at", "2024-01-01T00:00:00Z"}});
    // This payload is not JSON. The duplicate search has to get past it without an error, and the
    // two counts below would not be reached otherwise.
    row("project_issues", {{"id", "issue-z"},
                           {"project_id", "p1"},
                           {"kind", "task"},
                           {"sequence_number", 9},
                           {"title", "kaputt"},
                           {"payload_json", "{kein json"}});
    const BcfImportResult result = import({topic(g1, "eins"), topic(g2, "zwei")});
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(result.created, 1);
}

TEST_F(BimBcf, ATopicThatFailsLeavesNothingAndTheNextImportTakesIt)
{
    // Order matters here: the good topic comes before the failing one, so the test can tell
    // whether a failure takes back only its own topic or the whole import.
    BcfTopic first = topic(g1, "Erstes");
    BcfTopic failing = topic(g2, "Mit Bild");
    failing.comments = {{g3, "X", ZarnDateTime::utc(2020, 1, 1), "Kommentar"}};
    failing.snapshot = QByteArray("png");
    // A file where the attachment folder should be: attaching fails.
    const QString folder = service().dataDirectory() + "/issue_attachments";
    // The data directory has to exist before a file can be created in it.
    QDir().mkpath(service().dataDirectory());
    {
        // The inner block closes the file before the import starts. The empty file stays and
        // occupies the folder's name.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The error reaches the caller, but the topic before it stays imported. The failing topic had
    // a comment as well, so the count of zero below shows that its issue and comment were both
    // undone.
    EXPECT_ANY_THROW(import({first, failing}));
    EXPECT_TRUE(issueWithTopic(g1).has_value());
    EXPECT_FALSE(issueWithTopic(g2).has_value());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_issue_comments").toInt(), 0);

    // With the blocker gone, the same list is simply imported again: g1 is skipped by its GUID and
    // g2 is taken complete, with one attachment and one comment. A half-written g2 would have been
    // skipped instead.
    ASSERT_TRUE(QFile::remove(folder));
    const BcfImportResult again = import({first, failing});
    EXPECT_EQ(again.skipped, 1);
    EXPECT_EQ(again.created, 1);
    const std::optional<ProjectIssue> taken = issueWithTopic(g2);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(ProjectIssueRepository().listAttachments(taken->id).size(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_issue_comments WHERE issue_id = ?", {taken->id}).toInt(), 1);
}

TEST_F(BimBcf, ExportMapsTheIssuesAndFixesTheirTopicGuidsOnce)
{
    // The four issues are created in the order in which the export is expected to return them:
    // review at index 0, done, closed, and folderName at index 3.
    const ProjectIssue review = elementIssue("Prüfen", ProjectIssueStatus::review, "X Bau", "Herr Meier");
    ProjectIssueRepository issues;
    issues.addComment(review.id, "Erster", "A");
    issues.addComment(review.id, "Zweiter", "");
    const ProjectIssue done = elementIssue("Fertig", ProjectIssueStatus::done);
    const ProjectIssue closed = elementIssue("Zu", ProjectIssueStatus::closed);
    ProjectIssue folderName = elementIssue("Ordnername", ProjectIssueStatus::open, {}, "Frau Huber");
    ProjectIssueChanges changes;
    // Starts from a copy of the existing payload, so that the link to the model element is kept
    // beside the changed GUID.
    ordered_json payload = folderName.payload;
    // Not a GUID but a relative path. In the archive each topic has its own folder, so the export
    // must replace such a value with a real GUID instead of using it.
    payload["bcfGuid"] = "../0A1B2C3D";
    changes.payload = payload;
    changes.trade = QStringLiteral("Rohbau");
    issues.save(folderName.copyWith(changes), "Bearbeitet");

    int views = 0;
    // Stands in for the viewer that delivers camera and picture for an element. It counts its
    // calls, and four issues have to give four calls, each asking for the wall.
    const BcfViewSource view = [&](const QString& guid) {
        ++views;
        EXPECT_EQ(guid, wallGuid);
        return BcfView{BcfCamera{{1, 2, 3}, {0, 1, 0}, {0, 0, 1}, 50}, QByteArray("png")};
    };
    const QList<BcfTopic> all = repo.topicsOfModel("p1", "m1", false, view);
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(views, 4);
    const BcfTopic& t = all[0];
    EXPECT_EQ(t.referenceLink, "M-0001");
    EXPECT_EQ(t.title, "Prüfen");
    EXPECT_EQ(t.topicType, "Issue");
    // Review is written as "Resolved", the same text as for done, which is why it cannot be told
    // apart after an import.
    EXPECT_EQ(t.topicStatus, "Resolved");
    EXPECT_EQ(t.priority, "Normal");
    // The company is the assignee even though a responsible person is set. Without a company the
    // responsible person is used, as all[3] shows.
    EXPECT_EQ(t.assignedTo, "X Bau");
    EXPECT_TRUE(t.description.endsWith("Firma: X Bau")) << t.description.toStdString();
    EXPECT_EQ(t.creationAuthor, "B. Bauleiter");
    EXPECT_EQ(t.selection, QStringList({wallGuid}));
    EXPECT_EQ(t.snapshot, QByteArray("png"));
    ASSERT_TRUE(t.camera.has_value());
    EXPECT_EQ(t.camera->fieldOfView, 50);
    EXPECT_FALSE(t.viewpointGuid.has_value());
    ASSERT_EQ(t.comments.size(), 2);
    EXPECT_EQ(t.comments[0].text, "Erster");
    EXPECT_EQ(t.comments[1].author, "");
    EXPECT_TRUE(Bcf::isGuid(t.comments[0].guid));
    EXPECT_EQ(all[3].assignedTo, "Frau Huber");
    EXPECT_EQ(all[3].labels, QStringList({"Rohbau"}));
    EXPECT_EQ(all[3].description, "Gewerk: Rohbau");
    for (const BcfTopic& topic : all)
        EXPECT_TRUE(Bcf::isGuid(topic.guid)) << topic.guid.toStdString();
    // Fixing a new topic GUID changes the issue, so it leaves one history entry. The issue with
    // the unusable GUID gets one as well, and the replacement is found in its payload.
    EXPECT_EQ(historyCount(review.id, "BCF exportiert"), 1);
    EXPECT_EQ(historyCount(folderName.id, "BCF exportiert"), 1);
    EXPECT_EQ(ZarnJson::readText(issues.get("p1", folderName.id)->payload, "bcfGuid"), all[3].guid);

    // With the flag set, done and closed issues are left out while review still counts as open
    // work. The empty view source means that no picture is produced.
    const QList<BcfTopic> open = repo.topicsOfModel("p1", "m1", true, {});
    ASSERT_EQ(open.size(), 2);
    // The same GUIDs as in the first export, for topics and comments alike, so another program
    // recognises them. Since nothing new had to be fixed, the history counts stay at one.
    EXPECT_EQ(open[0].guid, all[0].guid);
    EXPECT_EQ(open[1].guid, all[3].guid);
    EXPECT_EQ(open[0].comments[0].guid, all[0].comments[0].guid);
    EXPECT_FALSE(open[0].snapshot.has_value());
    EXPECT_EQ(historyCount(review.id, "BCF exportiert"), 1);
    EXPECT_EQ(historyCount(done.id, "BCF exportiert"), 1);
    EXPECT_EQ(historyCount(closed.id, "BCF exportiert"), 1);

    // A deleted issue is left out.
    db().execute("UPDATE project_issues SET deleted_at = '2024-01-01T00:00:00Z' WHERE id = ?", {done.id});
    EXPECT_EQ(repo.topicsOfModel("p1", "m1", false, {}).size(), 3);
}

TEST_F(BimBcf, AnExportedArchiveValidatesAndImportsBackAsItWasExported)
{
    const ProjectIssue review = elementIssue("Prüfen", ProjectIssueStatus::review, "X Bau");
    // The angle brackets and the ampersand have to be escaped in the markup, otherwise the file is
    // not well-formed XML.
    ProjectIssueRepository().addComment(review.id, "Kommentar mit <Zeichen> & mehr", "A. Planer");
    const QByteArray archive = Bcf::write(repo.topicsOfModel("p1", "m1", false, {}), "Haus A.ifc", "Projekt");

    const QString formats =
        QDir::cleanPath(QStringLiteral(ZARN_FIXTURES_DIR) + QStringLiteral("/../../../shared/formats/bcf-2.1"));
    // The schema check runs only where both the schema file and xmllint are present. Elsewhere it
    // is left out without failing, and the import half below still runs.
    if (QFile::exists(formats + "/markup.xsd") && ZarnPdfTools::available({QStringLiteral("xmllint")})) {
        SafeZipArchive zip = SafeZip::decode(archive);
        // There is one markup.bcf per topic folder. Other entries, such as the version file,
        // follow different schemas and are passed over.
        for (const SafeZipArchive::Entry& entry : zip.entries()) {
            if (!entry.name.endsWith("/markup.bcf"))
                continue;
            const ZarnPdfTools::Run run =
                ZarnXmlLint::run(zip.read(entry), {QStringLiteral("--schema"), formats + "/markup.xsd"});
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        }
    }

    // Into the same project: nothing new; into another: the review comes back done.
    EXPECT_EQ(import(Bcf::read(archive)).skipped, 1);
    // Duplicates are looked for within one project, so p2 takes the topic that p1 has just
    // skipped.
    const BcfImportResult other = import(Bcf::read(archive), "p2");
    EXPECT_EQ(other.created, 1);
    // Reads the issue anew, because the GUID was written during the export and the review object
    // dates from before it.
    const QString guid = ZarnJson::readText(ProjectIssueRepository().get("p1", review.id)->payload, "bcfGuid");
    const std::optional<ProjectIssue> back = issueWithTopic(guid, "p2");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->status, ProjectIssueStatus::done);
    EXPECT_EQ(back->kind, ProjectIssueKind::defect);
    EXPECT_EQ(back->title, "Prüfen");
}
