/*
 * Tests the document side of the shell: the folders made for each project, plan references, file
 * names, copies of revisions in the managed store, and the separate windows for plans and
 * documents. Most tests build a state by hand and call the functions directly; those about folders
 * load and save a real workspace. A plan opens in its own process, which the state remembers by
 * its process id, while document previews share one window of this process. Both leave their trace
 * in the state, so the order of calls within a test matters.
 */
#include "modules.h"
#include "shell/service_stubs.h"
#include "shell/shell_documents.h"
#include "shell/shell_support.h"
#include "shell/shell_windows.h"
#include "shell/zarnova_shell.h"

#include "core/platform/detached_process.h"
#include "core/util/base64url.h"
#include "core/util/zarn_error.h"
#include "main.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace ShellTest;

namespace {

// Documents are installed before the workspace is loaded, so that they already take part in the
// first load. The check is an EXPECT because ASSERT cannot be used in a function that returns a
// value.
std::unique_ptr<ZarnovaShellState> documentsState()
{
    auto state = std::make_unique<ZarnovaShellState>(ShellModules::standard());
    ShellDocuments::install(*state);
    bool done = false;
    state->loadWorkspace([&] { done = true; });
    EXPECT_TRUE(settle([&] { return done; }));
    return state;
}

// "Altbau" and "Keller" are the plan's own labels. They appear in a result only where the project
// structure offers no matching building.
ProjectPlan documentsPlan(const QString& projectId, const QString& planId, const QString& number)
{
    ProjectPlan p;
    p.projectId = projectId;
    p.planId = planId;
    p.number = number;
    p.title = QStringLiteral("Grundriss ") + number;
    p.building = QStringLiteral("Altbau");
    p.floor = QStringLiteral("Keller");
    return p;
}

// Without a path the revision has no local file, which differs from an empty path: the viewer
// payload then shows null.
PlanRevision revision(const QString& id, const QString& label, bool current, std::optional<QString> path = {})
{
    PlanRevision r;
    r.id = id;
    r.revision = label;
    r.isCurrent = current;
    r.localPath = std::move(path);
    r.fileName = id + QStringLiteral(".pdf");
    return r;
}

// The size starts at 0 so that a recorded size is visible as a change. The order of the revision's
// keys matters too, because a test compares it after the copy.
ordered_json document(const QString& id, const QString& projectId, const QString& path, const QString& fileName,
                      int version = 1)
{
    ordered_json revision = {
        {"id", (id + "-r").toStdString()}, {"version", version}, {"fileName", fileName.toStdString()},
        {"localPath", path.toStdString()}, {"sizeBytes", 0},     {"createdAt", "2026-03-01T10:00:00"}};
    ordered_json doc = ordered_json::object();
    doc["id"] = id.toStdString();
    doc["projectId"] = projectId.toStdString();
    doc["title"] = "Vertrag";
    doc["revisions"] = ordered_json::array({revision});
    return doc;
}

QStringList keysOf(const ordered_json& object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Linux keeps a process's arguments in this file, separated by zero bytes. The last one is
// followed by a zero byte as well, so splitting leaves an empty part at the end that is dropped
// here.
QStringList commandLine(qint64 pid)
{
    QStringList parts;
    for (const QByteArray& part : readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0'))
        if (!part.isEmpty())
            parts << QString::fromLocal8Bit(part);
    return parts;
}

} // namespace

TEST(ShellDocuments, FirstStartStoresFiftyFourSystemFoldersPerSampleProject)
{
    freshStart();
    auto state = documentsState();
    ASSERT_EQ(state->projects.size(), 2);
    // Two sample projects with 54 folders each make 108.
    EXPECT_EQ(state->documentFolders.size(), 108);
    ZarnConnection& db = ZarnDatabase::instance().database();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM document_folders")).toInt(), 108);
    // Counts the top level only: 11 system folders without a parent per project, 22 for both.
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM document_folders WHERE is_system = 1 AND parent_id IS NULL"))
            .toInt(),
        22);

    // A new building shows up at the next save; the user's own folder stays.
    state->documentFolders.prepend({{"id", "mine"},
                                    {"projectId", state->activeProjectId.toStdString()},
                                    {"parentId", nullptr},
                                    {"name", "Eigene"},
                                    {"isSystem", false},
                                    {"sortOrder", 0}});
    // Only the structure is changed here. The matching folder has to be created by the save
    // itself.
    state->structureFor(state->activeProjectId)
        .buildings.append(BuildingInfo(QStringLiteral("haus-z"), QStringLiteral("Z"), QStringLiteral("Haus Z")));
    bool saved = false;
    state->saveWorkspace([&] { saved = true; });
    ASSERT_TRUE(settle([&] { return saved; }));
    // The 108 from before, plus the user's own folder and the one for the new building, make 110.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM document_folders")).toInt(), 110);
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT name FROM document_folders WHERE id = 'plan-building:haus-z'")).toString(),
        QStringLiteral("Haus Z"));
}

// Five plans differ from one another in one respect each, and two of them give a reference. An
// unknown building does not exclude a plan, but a missing level or an empty revision list does.
TEST(ShellDocuments, PlanReferencesNeedBuildingLevelAndRevisionAndFallBackToThePlansOwnLabels)
{
    ZarnovaShellState state{ShellModules::standard()};
    state.projects = {ProjectInfo{}};
    state.projects[0].id = QStringLiteral("p1");
    state.activeProjectId = QStringLiteral("p1");
    state.projectStructures = {ProjectStructure(
        QStringLiteral("p1"),
        {BuildingInfo(QStringLiteral("b1"), QStringLiteral("A"), QStringLiteral("Haus A"),
                      {LevelInfo(QStringLiteral("l1"), QStringLiteral("EG"), QStringLiteral("Erdgeschoss"))})})};
    ProjectPlan known = documentsPlan(QStringLiteral("p1"), QStringLiteral("a"), QStringLiteral("A-1"));
    known.buildingId = QStringLiteral("b1");
    known.levelId = QStringLiteral("l1");
    // The older revision has a file and the current one has none, so the checks can tell which of
    // the two was used.
    known.revisions = {revision(QStringLiteral("r1"), QStringLiteral("A"), false, QStringLiteral("/x/a.pdf")),
                       revision(QStringLiteral("r2"), QStringLiteral("B"), true)};
    // A copy of the first plan whose building is no longer in the structure. It still yields a
    // reference, labelled with the plan's own texts.
    ProjectPlan stale = known;
    stale.planId = QStringLiteral("b");
    stale.buildingId = QStringLiteral("abgerissen");
    // No revision is marked current, so the one that is there has to serve.
    stale.revisions = {revision(QStringLiteral("r3"), QStringLiteral("C"), false, QStringLiteral("/x/c.pdf"))};
    ProjectPlan noLevel = known;
    noLevel.planId = QStringLiteral("c");
    noLevel.levelId.reset();
    ProjectPlan noRevision = known;
    noRevision.planId = QStringLiteral("d");
    noRevision.revisions.clear();
    // Complete in itself, but it belongs to p2 while p1 is active.
    ProjectPlan otherProject = known;
    otherProject.projectId = QStringLiteral("p2");
    state.plans = {known, stale, noLevel, noRevision, otherProject};

    const QList<DocumentPlanReference> references = ShellDocuments::planReferences(state);
    ASSERT_EQ(references.size(), 2);
    EXPECT_EQ(references[0].planId, QStringLiteral("a"));
    EXPECT_EQ(references[0].building, QStringLiteral("Haus A"));
    EXPECT_EQ(references[0].floor, QStringLiteral("Erdgeschoss"));
    EXPECT_EQ(references[0].revision, QStringLiteral("B")); // the current one, not the first
    // The path belongs to the chosen revision B. Falling back to the file of revision A would show
    // an outdated plan under the new label.
    EXPECT_FALSE(references[0].localPath.has_value());
    EXPECT_EQ(references[1].building, QStringLiteral("Altbau"));
    EXPECT_EQ(references[1].floor, QStringLiteral("Keller"));
    EXPECT_EQ(references[1].localPath, QStringLiteral("/x/c.pdf"));

    // Looking up by id has no such conditions: plan d gave no reference and is still found.
    EXPECT_EQ(ShellDocuments::projectPlanById(state, QStringLiteral("d"))->planId, QStringLiteral("d"));
    EXPECT_EQ(ShellDocuments::projectPlanById(state, QStringLiteral("zzz")), nullptr);
}

TEST(ShellDocuments, SuggestedPlanNameAndStoredFileNameReplaceTheirCharacters)
{
    // The slash and the dot turn into underscores, while the hyphen stays.
    EXPECT_EQ(ShellDocuments::suggestedPlanFileName(QStringLiteral("P-01/2"), QStringLiteral("B.1")),
              QStringLiteral("P-01_2_Rev_B_1.pdf"));
    // The umlaut and the space are replaced one by one, which gives two underscores in front of
    // the 7.
    EXPECT_EQ(ShellDocuments::suggestedPlanFileName(QStringLiteral("Ä 7"), QStringLiteral("c")),
              QStringLiteral("__7_Rev_c.pdf"));
    // Nine characters that are not allowed in file names on common systems, each replaced by one
    // underscore.
    EXPECT_EQ(ShellDocuments::safeFileName(QStringLiteral("a:b?c*d\"e<f>g|h\\i/j.pdf")),
              QStringLiteral("a_b_c_d_e_f_g_h_i_j.pdf"));
    EXPECT_EQ(ShellDocuments::safeFileName(QStringLiteral("plan..v2.pdf")), QStringLiteral("plan..v2.pdf"));
    // As a name, two dots would mean the parent folder. Dots inside a longer name, as in the line
    // before, are harmless and stay.
    EXPECT_EQ(ShellDocuments::safeFileName(QStringLiteral("..")), QStringLiteral("_"));
}

// Takes one function through four situations: a normal copy, a file already in the store, ids that
// look like paths, and a missing source.
TEST(ShellDocuments, NewestRevisionIsCopiedIntoTheStoreUnderSafeNames)
{
    freshStart();
    const QString source = ZarnTestEnv::freshDir() + QStringLiteral("/Vertrag.pdf");
    writeFile(source, QByteArray("%PDF-1.4 contract"));
    ordered_json doc =
        document(QStringLiteral("doc-1"), QStringLiteral("p1"), source, QStringLiteral("Ver:trag?.pdf"), 2);

    ShellDocuments::copyDocumentRevisionIntoProject(doc);
    const QString store = ShellDocuments::managedDocumentsDirectory();
    // The path is made of project, document, version and the cleaned file name. Version 2 gives
    // the folder v2.
    const QString expected = store + QStringLiteral("/p1/doc-1/v2/Ver_trag_.pdf");
    const ordered_json& stored = doc["revisions"].back();
    EXPECT_EQ(QString::fromStdString(stored["localPath"].get<std::string>()), expected);
    // Only the name on disk is cleaned; the revision keeps the name the user knows.
    EXPECT_EQ(stored["fileName"], "Ver:trag?.pdf");
    // The length in bytes of the text written above: 8 for "%PDF-1.4", 1 for the space and 8 for
    // "contract".
    EXPECT_EQ(stored["sizeBytes"], 17);
    EXPECT_EQ(stored["createdAt"], "2026-03-01T10:00:00");
    EXPECT_EQ(readFile(expected), QByteArray("%PDF-1.4 contract"));
    // The changed fields must keep their places, so that the stored JSON does not get a new key
    // order.
    EXPECT_EQ(keysOf(stored), (QStringList{"id", "version", "fileName", "localPath", "sizeBytes", "createdAt"}));

    // Already in the store: nothing is copied onto itself, the size is recorded.
    writeFile(expected, QByteArray("longer content now"));
    // The revision now points into the store. Resetting the size shows that it is recorded even
    // when no copy is needed.
    doc["revisions"].back()["sizeBytes"] = 0;
    ShellDocuments::copyDocumentRevisionIntoProject(doc);
    EXPECT_EQ(doc["revisions"].back()["sizeBytes"], 18);
    EXPECT_EQ(readFile(expected), QByteArray("longer content now"));

    // Ids that look like paths stay inside the store.
    ordered_json hostile =
        document(QStringLiteral("../../escape"), QStringLiteral("../p"), source, QStringLiteral(".."));
    ShellDocuments::copyDocumentRevisionIntoProject(hostile);
    const QString target = QString::fromStdString(hostile["revisions"].back()["localPath"].get<std::string>());
    EXPECT_TRUE(target.startsWith(store + QLatin1Char('/'))) << target.toStdString();
    // The check of the beginning alone would accept a path that enters the store and leaves it
    // again through "..". A path that cleaning does not change has no such parts left.
    EXPECT_EQ(QDir::cleanPath(target), target);

    // A missing file leaves the revision as it was.
    ordered_json missing = document(QStringLiteral("doc-2"), QStringLiteral("p1"), source + QStringLiteral(".weg"),
                                    QStringLiteral("x.pdf"));
    const ordered_json before = missing;
    ShellDocuments::copyDocumentRevisionIntoProject(missing);
    // Compares the whole document, so neither the path nor the size may have been touched before
    // the missing file was noticed.
    EXPECT_EQ(missing, before);
}

// Through a linked data folder the revision can name the stored file itself: it must survive.
TEST(ShellDocuments, RevisionThatIsTheStoredFileUnderALinkedPathIsKept)
{
    // The revision names the file through a link, so its path differs as text from the target
    // although both are the same file. Comparing texts would not notice this, and replacing the
    // target before copying would destroy the only copy.
    freshStart();
    const QString store = ShellDocuments::managedDocumentsDirectory();
    const QString stored = store + QStringLiteral("/p1/doc-3/v1/Plan.pdf");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).absolutePath()));
    writeFile(stored, QByteArray("%PDF-1.4 plan"));
    const QString link = ZarnTestEnv::freshDir() + QStringLiteral("/ablage");
    ASSERT_TRUE(QFile::link(store, link));
    ordered_json doc = document(QStringLiteral("doc-3"), QStringLiteral("p1"),
                                link + QStringLiteral("/p1/doc-3/v1/Plan.pdf"), QStringLiteral("Plan.pdf"), 1);

    ShellDocuments::copyDocumentRevisionIntoProject(doc);
    EXPECT_EQ(readFile(stored), QByteArray("%PDF-1.4 plan"));
    // 8 bytes for "%PDF-1.4", the space and 4 for "plan" make 13.
    EXPECT_EQ(doc["revisions"].back()["sizeBytes"], 13);
}

// The payload is handed to another process as text, so its keys, their order and the encoding are
// fixed here together.
TEST(ShellDocuments, PlanViewerPayloadHasItsNineKeysInOrder)
{
    ZarnovaShellState state{ShellModules::standard()};
    state.projects = {ProjectInfo{}};
    state.projects[0].id = QStringLiteral("p1");
    state.projects[0].number = QStringLiteral("2026-01");
    state.projects[0].name = QStringLiteral("Wohnbau Süd");
    state.activeProjectId = QStringLiteral("p1");
    const ProjectPlan p = documentsPlan(QStringLiteral("p1"), QStringLiteral("pl"), QStringLiteral("A-101"));
    const ordered_json payload =
        ShellDocuments::planViewerPayload(state, p, revision(QStringLiteral("rv"), QStringLiteral("C"), true));
    EXPECT_EQ(keysOf(payload), (QStringList{"type", "projectId", "projectLabel", "planId", "planLabel", "revisionId",
                                            "revision", "pdfPath", "pdfName"}));
    EXPECT_EQ(payload["type"], "planViewerWorkspace");
    EXPECT_EQ(payload["projectLabel"], "2026-01 · Wohnbau Süd");
    EXPECT_EQ(payload["planLabel"], "A-101 · Grundriss A-101 · Altbau · Keller");
    // The key stays in the payload with a null value when the revision has no local file; leaving
    // it out would break the list of nine keys.
    EXPECT_TRUE(payload["pdfPath"].is_null());
    EXPECT_EQ(payload["pdfName"], "rv.pdf");

    const QString encoded = ShellDocuments::encodePlanViewerPayload(payload);
    // Plus and slash belong to the ordinary Base64 alphabet; the URL variant uses other characters
    // in their place.
    EXPECT_FALSE(encoded.contains(QLatin1Char('+')) || encoded.contains(QLatin1Char('/')));
    const std::optional<QByteArray> decoded = Base64Url::decode(encoded.toLatin1());
    ASSERT_TRUE(decoded);
    // Decoding and parsing must give back the same object, including the umlaut and the middle
    // dots in the labels.
    EXPECT_EQ(ordered_json::parse(decoded->toStdString()), payload);
}

// Starts real processes and reads their command lines. The first viewer must be gone after the
// second plan is opened, and the test ends the second one itself so that none is left running.
TEST(ShellDocuments, OpeningAnotherPlanInItsOwnWindowEndsTheFirstViewerProcess)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/zarnova_app");
    // The program is built separately, so the test is skipped and not failed when it is absent.
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "zarnova_app is not built beside the tests";
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    // Tells the state's services which program to start; without this the test would depend on the
    // default.
    providePlanViewerProgram(state.services(), [program] { return program; });
    const ProjectPlan first = documentsPlan(state.activeProjectId, QStringLiteral("pl-1"), QStringLiteral("A-1"));
    const ProjectPlan second = documentsPlan(state.activeProjectId, QStringLiteral("pl-2"), QStringLiteral("A-2"));

    std::optional<bool> started;
    ShellDocuments::createDetachedPlanViewer(state, first, revision(QStringLiteral("r1"), QStringLiteral("A"), true),
                                             [&](bool ok) { started = ok; });
    ASSERT_EQ(started, true); // no previous viewer: no wait
    ASSERT_TRUE(state.planViewerPid);
    const qint64 firstPid = *state.planViewerPid;
    // Directly after the start the new process may not show its own arguments yet, so the test
    // waits until the program name, the switch and the payload are all there.
    ASSERT_TRUE(settle([&] { return commandLine(firstPid).size() == 3; }));
    const QStringList arguments = commandLine(firstPid);
    EXPECT_EQ(QFileInfo(arguments.at(0)).fileName(), QStringLiteral("zarnova_app"));
    EXPECT_EQ(arguments.at(1), QStringLiteral("--zarnova-plan-viewer"));
    const ordered_json payload = ordered_json::parse(Base64Url::decode(arguments.at(2).toLatin1())->toStdString());
    EXPECT_EQ(keysOf(payload), (QStringList{"type", "projectId", "projectLabel", "planId", "planLabel", "revisionId",
                                            "revision", "pdfPath", "pdfName"}));
    EXPECT_EQ(payload["planId"], "pl-1");

    // Emptied so that the checks below see the second answer and not the first.
    started.reset();
    QElapsedTimer timer;
    timer.start();
    ShellDocuments::createDetachedPlanViewer(state, second, revision(QStringLiteral("r2"), QStringLiteral("B"), true),
                                             [&](bool ok) { started = ok; });
    // With a viewer already open, the second start is put off. In between the old process id is
    // already forgotten, so nothing can end that process a second time through it.
    EXPECT_FALSE(started.has_value());
    EXPECT_FALSE(state.planViewerPid.has_value());
    ASSERT_TRUE(settle([&] { return started.has_value(); }));
    // Shows that the pause really happened. The bound is a minimum; a slow machine may take longer
    // without failing the test.
    EXPECT_GE(timer.elapsed(), 290);
    EXPECT_EQ(started, true);
    ASSERT_TRUE(state.planViewerPid);
    const qint64 secondPid = *state.planViewerPid;
    EXPECT_NE(secondPid, firstPid);
    // The first process needs time to end, so its absence is awaited.
    EXPECT_TRUE(settle([&] { return !DetachedProcess::running(firstPid); }));
    ASSERT_TRUE(settle([&] { return commandLine(secondPid).size() == 3; }));
    EXPECT_EQ(ordered_json::parse(Base64Url::decode(commandLine(secondPid).at(2).toLatin1())->toStdString())["planId"],
              "pl-2");

    // An unrelated program is never ended through a recorded id.
    EXPECT_FALSE(DetachedProcess::end(secondPid, QStringLiteral("/bin/sh"), QStringLiteral("--zarnova-plan-viewer")));
    EXPECT_TRUE(DetachedProcess::end(secondPid, program, QStringLiteral("--zarnova-plan-viewer")));
    EXPECT_TRUE(settle([&] { return !DetachedProcess::running(secondPid); }));
}

// The old process id is stale and the new program does not exist. The call must get past the first
// and report the second through both the callback and a message.
TEST(ShellDocuments, FailedViewerStartIsReportedAndForgotten)
{
    ZarnovaShellState state{ShellModules::standard()};
    providePlanViewerProgram(state.services(), [] { return QStringLiteral("/nonexistent/zarnova_app"); });
    state.planViewerPid = 999999999; // a recorded viewer that no longer exists
    // Connected before the call, so a message sent right away is counted too.
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    std::optional<bool> started;
    ShellDocuments::createDetachedPlanViewer(
        state, documentsPlan(state.activeProjectId, QStringLiteral("x"), QStringLiteral("X")),
        revision(QStringLiteral("r"), QStringLiteral("A"), true), [&](bool ok) { started = ok; });
    ASSERT_TRUE(settle([&] { return started.has_value(); }));
    EXPECT_EQ(started, false);
    // After a failed start no process id may remain, or the next plan would try to end a viewer
    // that was never there.
    EXPECT_FALSE(state.planViewerPid.has_value());
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(snacks.at(0).at(0).toString().startsWith(
        QStringLiteral("Separates Planviewer-Fenster konnte nicht geöffnet werden: ")));
}

// The window goes through its whole life here: made for the first preview, reused while it exists
// even if hidden, made anew after closing, and replaced by a message when it cannot be made.
TEST(ShellDocuments, PreviewsGoToOneDetachedDocumentWindowUntilItIsClosed)
{
    ZarnovaShellState state{ShellModules::standard()};
    state.activeProjectId = state.projects.first().id;
    const std::string project = state.activeProjectId.toStdString();
    // Of the four documents only this one belongs in the window's list. The others are deleted,
    // have no revision or belong to another project.
    ordered_json shown =
        document(QStringLiteral("d1"), state.activeProjectId, QStringLiteral("/a.pdf"), QStringLiteral("a.pdf"));
    ordered_json deleted =
        document(QStringLiteral("d2"), state.activeProjectId, QStringLiteral("/b.pdf"), QStringLiteral("b.pdf"));
    deleted["deletedAt"] = "2026-01-01T00:00:00";
    ordered_json empty = {{"id", "d3"}, {"projectId", project}, {"revisions", ordered_json::array()}};
    ordered_json foreign =
        document(QStringLiteral("d4"), QStringLiteral("other"), QStringLiteral("/c.pdf"), QStringLiteral("c.pdf"));
    state.documents = {shown, deleted, empty, foreign};

    QList<QWidget*> made;
    QStringList messages;
    ShellWindows::factory() = [&](const QString&) {
        auto* window = new QWidget;
        // Closing then also deletes the widget, which is how the state learns that it has no
        // window any more.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        made.append(window);
        return window;
    };

    // The hidden preview of the deleted document still selects it.
    ASSERT_TRUE(ShellDocuments::routePreviewToDetachedWindow(state, deleted));
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0]->isVisible());
    const ordered_json arguments = ordered_json::parse(ShellWindows::arguments(made[0]).toStdString());
    EXPECT_EQ(keysOf(arguments), (QStringList{"type", "projectId", "projectLabel", "selectedDocumentId", "documents"}));
    EXPECT_EQ(arguments["type"], "documentWorkspace");
    // The selection is passed on as it was requested, although d2 is missing from the list next to
    // it.
    EXPECT_EQ(arguments["selectedDocumentId"], "d2");
    ASSERT_EQ(arguments["documents"].size(), 1u);
    EXPECT_EQ(arguments["documents"][0]["id"], "d1");
    // The sample document sets only a few of these keys; the full form is written out for the
    // window, with null where nothing is known.
    EXPECT_EQ(keysOf(arguments["documents"][0]),
              (QStringList{"id", "projectId", "folderId", "title", "status", "description", "buildingId", "levelId",
                           "roomId", "planId", "createdAt", "modifiedAt", "createdBy", "isFavorite", "deletedAt",
                           "accessLevel", "revisions"}));
    EXPECT_EQ(arguments["documents"][0]["status"], "Aktuell");
    EXPECT_TRUE(arguments["documents"][0]["planId"].is_null());

    // Stands in for the window's own handler and notes method and document id, for example
    // "openDocument:d1".
    ShellWindows::setMethodHandler(made[0], [&](const QString& method, const ordered_json& argument) {
        messages << method + QLatin1Char(':') + QString::fromStdString(argument["id"].get<std::string>());
        return ordered_json(true);
    });
    // A hidden window still counts as open: the next preview must show it again and send it the
    // document instead of making another.
    made[0]->hide();
    ASSERT_TRUE(ShellDocuments::routePreviewToDetachedWindow(state, shown));
    EXPECT_EQ(made.size(), 1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("openDocument:d1")});
    EXPECT_TRUE(made[0]->isVisible());

    made[0]->close();
    // The deletion after closing takes place in the event loop, so the state's pointer is not
    // empty immediately.
    settle([&] { return state.documentWindow.isNull(); });
    ASSERT_TRUE(ShellDocuments::routePreviewToDetachedWindow(state, shown));
    EXPECT_EQ(made.size(), 2);
    EXPECT_EQ(state.documentWindow.data(), made[1]);
    // Deleted directly, which empties the state's pointer at once. The next call therefore has to
    // ask the factory again and meets the error.
    delete made[1];

    // A window that cannot be made: the message, and false so the page shows its own preview.
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    ShellWindows::factory() = [](const QString&) -> QWidget* { throw ZarnError(QStringLiteral("kein Platz")); };
    EXPECT_FALSE(ShellDocuments::routePreviewToDetachedWindow(state, shown));
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.at(0).at(0).toString(),
              QStringLiteral("Separates Dokumentfenster konnte nicht geöffnet werden: kein Platz"));
    // The factory is shared by the whole process. The ones set above refer to local variables of
    // this test or throw, so the ordinary one is put back for the tests that follow.
    ShellWindows::factory() = [](const QString& arguments) { return zarnOpenWindow(arguments); };
}

TEST(ShellDocuments, AFileThatIsMissingOrHasNoProgramSaysWhy)
{
    ZarnovaShellState state{ShellModules::standard()};
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    const QString file = ZarnTestEnv::freshDir() + QStringLiteral("/Anhang.xyz");
    // Nobody is signed in to fetch it from the cloud.
    ShellDocuments::openDocumentPath(state, file);
    // Waits for the first message before the file is written. Otherwise the first call could
    // already find the file, and the two messages would no longer belong to the two situations.
    EXPECT_TRUE(QTest::qWaitFor([&] { return snacks.size() == 1; }, 5000));
    writeFile(file, QByteArray("Inhalt"));
    // The test platform has no program to open files with.
    ShellDocuments::openDocumentPath(state, file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return snacks.size() == 2; }, 5000));
    // Guards the access to the second entry below and makes sure that neither call reported more
    // than once.
    ASSERT_EQ(snacks.size(), 2);
    EXPECT_EQ(snacks.at(0).at(0).toString(), "Die Datei wurde am gespeicherten Ort nicht gefunden.");
    EXPECT_EQ(snacks.at(1).at(0).toString(), "Datei konnte nicht geöffnet werden: kein Programm zum Öffnen gefunden");
}
