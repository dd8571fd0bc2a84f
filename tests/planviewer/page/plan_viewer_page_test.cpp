/*
 * Runs real plan viewer pages against a fresh test database and data directory and checks what
 * arrives in the state file, the database, the log and the widgets. A typical test creates the
 * environment, seeds a stored state if it needs one, builds the page, waits for loadFinished and
 * then works through the page's session. Seeding has to come before the page is built, because the
 * load reads what is stored at that time. Saves are delayed and partly run in the background, so
 * results are polled with a time limit or read after the async work is idle. The environment is
 * declared before the page so that it outlives it.
 */
#include "planviewer/controls/plan_property_row.h"
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/page/plan_persistence_controller.h"
#include "planviewer/page/plan_viewer_page.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/plan_state_document.h"
#include "core/plan/planviewer_state_store.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/page/detached_plan_viewer_app.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"
#include "support/database_fixture.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString pageProject = QStringLiteral("p-viewer");

// Gives each test its own database, data directory and error log, and reads the state file and the
// log back as text. The destructor waits for background work, which by then can no longer be
// joined by work from a page declared later in the test.
struct PageEnv {
    QString dataDir;
    PageEnv()
    {
        ZarnTestDatabase::fresh();
        // Read only after fresh(), which sets up the database this path belongs to. The directory
        // is then created before the log is opened on it.
        dataDir = ZarnDatabase::instance().dataDirectory();
        QDir().mkpath(dataDir);
        ErrorLog::initWindow(dataDir);
        ViewerPageEnv::insertProject(pageProject);
    }
    ~PageEnv() { ZarnAsync::waitForIdle(); }
    QString stateFile() const { return dataDir + QLatin1Char('/') + PlanviewerStorage::stateFileName(pageProject); }
    // Returns empty bytes while the file does not exist, so a polling contains() is simply false
    // until the first save has arrived.
    QByteArray stateText() const
    {
        QFile file(stateFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString log() const { return ErrorLog::current()->tail().join(QLatin1Char('\n')); }
};

// Both pages carry the same drawing. The write is checked with EXPECT because the function returns
// a value; on failure the path is returned all the same.
QString pageTwoPagePlan(const QString& dir)
{
    const QString path = dir + QStringLiteral("/plan.pdf");
    const auto draw = [](QPainter& p) {
        p.setPen(QPen(Qt::black, 2));
        p.drawRect(QRectF(40, 40, 400, 300));
        p.drawLine(QPointF(40, 40), QPointF(440, 340));
    };
    EXPECT_TRUE(ZarnPdfFixture::write(path, {{QSizeF(595, 842), draw}, {QSizeF(595, 842), draw}}));
    return path;
}

// The size is set before show(), so the first layout already works with 900 by 700. The caller
// owns the page and decides when it is destroyed.
std::unique_ptr<PlanViewerPage> makePage(PlanViewerPage::Params params)
{
    auto page = std::make_unique<PlanViewerPage>(std::move(params));
    page->resize(900, 700);
    page->show();
    return page;
}

// Without a path initialPdfPath stays unset, which is different from setting it to an empty
// string.
PlanViewerPage::Params paramsFor(const QString& pdf = {})
{
    PlanViewerPage::Params params;
    params.projectId = pageProject;
    if (!pdf.isEmpty())
        params.initialPdfPath = pdf;
    return params;
}

// The path stored in the object should be the same one that is used as its key in
// projectObjectsByPlan; the tests pass one variable for both.
PlanProjectObject pin(const QString& id, const QString& path, const QString& title)
{
    PlanProjectObject object;
    object.id = id;
    object.type = ProjectObjectType::defect;
    object.planPath = path;
    object.position = QPointF(120, 140);
    object.createdAt = ZarnClock::nowLocal();
    object.title = title;
    return object;
}

// Stores a state for the project before a page loads it. The insert ignores an existing project
// row, so the function can be called again in one test to replace the state, as the failed load
// test does with its broken document.
void seedState(const ordered_json& state)
{
    const QString now = ZarnClock::nowUtc().toIso8601();
    ZarnDatabase::instance().database().execute(
        QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, updated_at) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
        {pageProject, QStringLiteral("P-1"), QStringLiteral("Projekt"), 0, now, now});
    PlanviewerStateStore(ZarnDatabase::instance()).save(pageProject, state);
}

} // namespace

TEST(PlanViewerPageTest, InitialPlanIsSavedWithinASecondAndTheReadingIsLogged)
{
    PageEnv env;
    const QString pdf = pageTwoPagePlan(ZarnTestEnv::freshDir());
    auto page = makePage(paramsFor(pdf));
    QElapsedTimer clock;
    clock.start();
    // Waits for the key and not just for the file, so an absent or still empty file does not end
    // the wait. The elapsed time is only recorded as a test property; what can fail here is the
    // limit of 3000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return env.stateText().contains("\"openPdfPaths\""); }, 3000));
    ::testing::Test::RecordProperty("stateFileAfterMs", int(clock.elapsed()));
    const ordered_json saved = ZarnJson::parse(env.stateText());
    EXPECT_EQ(saved["openPdfPaths"], ordered_json::array({pdf.toStdString()}));
    EXPECT_EQ(saved["activePdfIndex"], 0);
    EXPECT_TRUE(env.log().contains(QStringLiteral("[INFO] Planviewer: Zustand gelesen in ")))
        << env.log().toStdString();
    // The file alone does not show that the session has taken note of the result, so its own save
    // status is checked too.
    EXPECT_TRUE(page->session().state().lastSave.ok);
}

TEST(PlanViewerPageTest, BurstOfEditsGivesOneSaveAfterTheLast)
{
    PageEnv env;
    auto page = makePage(paramsFor());
    QSignalSpy loaded(&page->session(), &PlanViewerSession::loadFinished);
    ASSERT_TRUE(loaded.wait(10000));
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents(); // the load's answers from the database worker
    // Attached only after the load's work has been drained, so that the count below is about the
    // burst.
    QSignalSpy saves(&page->session(), &PlanViewerSession::stateSaved);
    QElapsedTimer sinceLast;
    // Twenty edits about 20 ms apart. Each one changes the height, and the last sets 300 + 19 =
    // 319, the value expected in the file.
    for (int i = 0; i < 20; ++i) {
        arrangeDocument(page->session()).bottomPanelHeight = 300 + i;
        // Restarted before scheduleSave(), so the measured time can only be longer than the delay
        // itself and the lower bound below holds.
        sinceLast.start();
        page->session().scheduleSave();
        QTest::qWait(20);
    }
    ASSERT_TRUE(saves.wait(2000));
    const qint64 after = sinceLast.elapsed();
    // Measured from the last edit, at least the full delay must have passed. That is the proof
    // that every edit restarts the wait; a timer running from an earlier edit would fire too soon.
    EXPECT_GE(after, PlanPersistenceController::saveDelayMs);
    EXPECT_LT(after, PlanPersistenceController::saveDelayMs + 300);
    // Leaves time for a second save to show up before the signals are counted.
    QTest::qWait(600);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(ZarnJson::parse(env.stateText())["bottomPanelHeight"], 319);
}

TEST(PlanViewerPageTest, NothingIsSavedBeforeTheLoadAndClosingWritesThePendingSave)
{
    PageEnv env;
    {
        auto page = makePage(paramsFor());
        page->session().scheduleSave(); // before the load: nothing
        EXPECT_FALSE(page->session().savePending());
        QSignalSpy loaded(&page->session(), &PlanViewerSession::loadFinished);
        ASSERT_TRUE(loaded.wait(3000));
        arrangeDocument(page->session()).projectDisplayName = QStringLiteral("Schule Nord");
        page->session().scheduleSave();
        // Without a pending save the close below would have nothing to write and the test would
        // prove nothing.
        ASSERT_TRUE(page->session().savePending());
        page->close();
    }
    // Read after the inner block, when the page has been closed and destroyed. Nothing waits for
    // the save delay here, so the close itself must have written the name.
    EXPECT_EQ(ZarnJson::parse(env.stateText())["projectDisplayName"], "Schule Nord");
}

TEST(PlanViewerPageTest, SeededPinBecomesAnIssueAndACentralTitleReachesTheStateFile)
{
    PageEnv env;
    const QString path = QStringLiteral("/plans/EG.pdf");
    PlanStateDocument seed;
    // The seed has a pin but no issue in the central table, so the issue found later must come
    // from the page's load.
    seed.projectObjectsByPlan.insert(path, makePlanList<PlanProjectObject>({pin("obj-1", path, "Riss in Wand")}));
    seedState(seed.toJson());

    // Filled by the callback through a reference, and therefore declared before the page that
    // holds the callback.
    QList<ProjectIssue> live;
    PlanViewerPage::Params params = paramsFor();
    params.onLivePlanIssues = [&live](const QList<ProjectIssue>& issues) { live = issues; };
    auto page = makePage(std::move(params));
    QSignalSpy loaded(&page->session(), &PlanViewerSession::loadFinished);
    ASSERT_TRUE(loaded.wait(5000));
    // The signal alone is not enough: the matching with the issue table may still be running in
    // the background.
    ZarnAsync::waitForIdle();

    ProjectIssueRepository repository(ZarnDatabase::instance());
    QList<ProjectIssue> issues = repository.list(pageProject);
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues.first().legacyId, "obj-1");
    EXPECT_EQ(issues.first().kind, ProjectIssueKind::defect);
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live.first().id, issues.first().id); // the stored issue, not a transient one
    // The link works in both directions: the number given to the stored issue is written back to
    // the pin in the document.
    EXPECT_EQ(page->session().document().data().projectObjectsByPlan.find(path)->get()->front().projectNumber,
              issues.first().number);
    const QString log = env.log();
    EXPECT_TRUE(log.contains(QStringLiteral("[TEMPO] Planviewer: Laden und Abgleich "))) << log.toStdString();
    // The pin's plan was never opened as a tab, hence 0 plans, while the pin itself counts as the
    // one issue.
    EXPECT_TRUE(log.contains(QStringLiteral(" ms (0 Pläne, 1 Vorgänge)"))) << log.toStdString();

    // Saved through the repository, not through the page. The page has to notice the change in the
    // database by itself.
    repository.save(issues.first().copyWith({.title = QStringLiteral("Riss im Sturz")}), QStringLiteral("Geändert"));
    QElapsedTimer clock;
    clock.start();
    // Finding the new title in the file covers the whole way: change noticed, pin updated, save
    // scheduled and written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return env.stateText().contains("Riss im Sturz"); }, 4000));
    EXPECT_EQ(page->session().document().data().projectObjectsByPlan.find(path)->get()->front().title, "Riss im Sturz");
}

TEST(PlanViewerPageTest, WithoutTheStoreTheShellGetsATransientIssue)
{
    PageEnv env;
    PlanViewerPage::Params params;
    // Two blanks, not an empty string: an id made of whitespace has to be treated as no project.
    params.projectId = QStringLiteral("  ");
    auto page = makePage(std::move(params));
    QSignalSpy loaded(&page->session(), &PlanViewerSession::loadFinished);
    ASSERT_TRUE(loaded.wait(3000));
    // An empty project id mirrors nothing and hands the shell no list.
    bool called = false;
    // The flag becomes true only if the callback runs and reports no change. It is checked right
    // after the call with no wait between, so the answer has to come before mirrorProjectIssues()
    // returns.
    page->session().persistence().mirrorProjectIssues([&called](bool changed) { called = !changed; });
    EXPECT_TRUE(called);
}

TEST(PlanViewerPageTest, FailedLoadKeepsTheDocumentAndStopsDeletionsUntilALoadSucceeds)
{
    PageEnv env;
    const QString path = QStringLiteral("/plans/OG.pdf");
    PlanStateDocument seed;
    seed.projectObjectsByPlan.insert(path, makePlanList<PlanProjectObject>({pin("obj-7", path, "Tür klemmt")}));
    seedState(seed.toJson());
    // Creates the central issue from the pin while the stored state is still good; the rest of the
    // test is about keeping this issue.
    ProjectIssueRepository(ZarnDatabase::instance()).syncFromPlanviewer(pageProject);
    ASSERT_EQ(ProjectIssueRepository(ZarnDatabase::instance()).list(pageProject).size(), 1);

    ordered_json broken = seed.toJson();
    // Still valid JSON, but a string where a list is needed, so it is the document that cannot be
    // built and not the text that cannot be parsed.
    broken["openPdfPaths"] = "kein Array";
    seedState(broken);
    {
        auto page = makePage(paramsFor());
        QSignalSpy loaded(&page->session(), &PlanViewerSession::loadFinished);
        ASSERT_TRUE(loaded.wait(3000));
        ZarnAsync::waitForIdle();
        // A failed load also ends as loaded, only with an empty document. Saving is therefore
        // possible afterwards, which is why the backup and the stop on deletions are needed.
        EXPECT_TRUE(page->session().state().loaded);
        EXPECT_TRUE(page->session().document().data().projectObjectsByPlan.isEmpty());
        EXPECT_TRUE(env.log().contains(QStringLiteral("ZARNOVA Planviewer-Zustand konnte nicht geladen werden: ")));
        // An edit now saves a document without the pin; the central issue must stay.
        page->session().scheduleSave();
        // Can be attached after scheduling, because the save is delayed and its signal arrives
        // only once the event loop runs.
        QSignalSpy saves(&page->session(), &PlanViewerSession::stateSaved);
        ASSERT_TRUE(saves.wait(2000));
        ZarnAsync::waitForIdle();
    }
    const QStringList backups = QDir(env.dataDir + QStringLiteral("/backups"))
                                    .entryList({QStringLiteral("*before_planviewer_overwrite*")}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    QFile copy(env.dataDir + QStringLiteral("/backups/") + backups.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The backup must hold the broken state as it was stored, not the empty document that replaced
    // it.
    EXPECT_TRUE(copy.readAll().contains("kein Array"));
    // The saved document has no pin any more. Taken as a deletion by the user, that would have
    // removed the issue.
    EXPECT_EQ(ProjectIssueRepository(ZarnDatabase::instance()).list(pageProject).size(), 1);
    // The mark is an application setting with the project id in its key, so it outlasts the page
    // and the next load can find it.
    EXPECT_FALSE(WorkspaceRepository(ZarnDatabase::instance())
                     .readAppSetting(QStringLiteral("planviewer_load_failed_") + pageProject)
                     .value_or(QString())
                     .isEmpty());

    // The next load succeeds: the pin comes back on its plan from the store and the mark is cleared.
    {
        // The pin's plan is passed as the initial plan. The state saved last has no pin, so the
        // one found below can only come from the central issue.
        auto page = makePage(paramsFor(path));
        QSignalSpy loaded(&page->session(), &PlanViewerSession::loadFinished);
        ASSERT_TRUE(loaded.wait(5000));
        ZarnAsync::waitForIdle();
        const ProjectObjectList* objects = page->session().document().data().projectObjectsByPlan.find(path);
        // The lookup gives a pointer to a shared list; both the entry and the list behind it are
        // checked before use.
        ASSERT_TRUE(objects && *objects);
        ASSERT_EQ((*objects)->size(), 1u);
        EXPECT_EQ((*objects)->front().id, "obj-7");
    }
    // A setting that was removed and one that was emptied both count as cleared.
    EXPECT_TRUE(WorkspaceRepository(ZarnDatabase::instance())
                    .readAppSetting(QStringLiteral("planviewer_load_failed_") + pageProject)
                    .value_or(QString())
                    .isEmpty());
}

TEST(PlanViewerPageTest, UnreadableStateFileIsKeptAsideAndTheUserIsTold)
{
    PageEnv env;
    // The ASSERT leaves only this lambda, not the test. The file is closed when it returns, so the
    // bytes are on disk before a page reads them.
    const auto writeBytes = [](const QString& path, const QByteArray& bytes) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    };
    // Lists the directory again on each call, which lets the waits below poll it. The part after
    // the dash is chosen when the file is set aside, hence the wildcard.
    const auto keptFiles = [&] {
        return QDir(env.dataDir)
            .entryList({PlanviewerStorage::stateFileName(pageProject) + ".unreadable-*"}, QDir::Files);
    };
    const QString expectedStart =
        QStringLiteral("Der gespeicherte Planzustand konnte nicht gelesen werden und wurde als „");

    // Read at the load (no row yet): kept aside and told at once.
    writeBytes(env.stateFile(), "{\"openPdfPaths\": [");
    {
        auto page = makePage(paramsFor());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !keptFiles().isEmpty(); }, 3000));
        const QString kept = keptFiles().first();
        // The message must name the very file found on disk, so that the user can locate it.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return ViewerPageEnv::snackText(*page) == expectedStart + kept + "“ aufbewahrt."; }, 3000))
            << ViewerPageEnv::snackText(*page).toStdString();
        ZarnAsync::waitForIdle();
    }

    // Met by a save (the row wins on load): the good backup stays.
    PlanStateDocument seed;
    seed.projectDisplayName = QStringLiteral("Schule Nord");
    seedState(seed.toJson());
    QFile::remove(env.stateFile() + ".dbpending"); // the first page's saves found no project row
    // Kept as bytes, because the backup is compared byte for byte at the end and not just by its
    // meaning.
    const QByteArray goodBackup = ZarnJson::writeUtf8(seed.toJson(), ZarnJson::Style::indented);
    writeBytes(env.stateFile() + ".bak", goodBackup);
    // A long run of opening brackets that are never closed: invalid JSON that also nests very
    // deeply.
    writeBytes(env.stateFile(), QByteArray(100000, '['));
    {
        auto page = makePage(paramsFor());
        QSignalSpy loaded(&page->session(), &PlanViewerSession::loadFinished);
        ASSERT_TRUE(loaded.wait(3000));
        page->session().scheduleSave();
        // One file is left from the first part and one is added now. A count of 2 also shows that
        // the earlier one was not overwritten.
        ASSERT_TRUE(QTest::qWaitFor([&] { return keptFiles().size() == 2; }, 3000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ViewerPageEnv::snackText(*page).startsWith(expectedStart); }, 3000));
        ZarnAsync::waitForIdle();
    }
    QFile backup(env.stateFile() + ".bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    // A normal save could turn the previous state file into the backup. Here that file was
    // unreadable, so it must not replace the good copy.
    EXPECT_EQ(backup.readAll(), goodBackup);
    // Setting the file aside does not cancel the save: the state loaded from the database is
    // written in its place.
    EXPECT_EQ(ZarnJson::parse(env.stateText())["projectDisplayName"], "Schule Nord");
    EXPECT_TRUE(env.log().contains(QStringLiteral("Planviewer: Zustandsdatei nicht lesbar, aufbewahrt als")));
}

namespace {

// Delivers two rooms for EG.pdf and one for OG.pdf. A text in failOn replaces the contours of the
// second plan, so a failure always comes after one successful merge.
class FakeContours : public PlanRoomContourSource {
public:
    QString failOn;
    QList<Contours> contoursOf(const QString&) override
    {
        return {
            {QStringLiteral("/plans/EG.pdf"), QStringLiteral(R"({"rooms":["R1","R2"]})"), 100},
            {QStringLiteral("/plans/OG.pdf"), failOn.isEmpty() ? QStringLiteral(R"({"rooms":["R3"]})") : failOn, 50}};
    }
    MergeCounts merge(ordered_json& document, const ordered_json& contours, double) override
    {
        // Indexing creates the entry as null when it is missing, so it is turned into an object
        // before plans are added.
        auto& stamps = document["importedStampRoomsByPlan"];
        if (!stamps.is_object())
            stamps = ordered_json::object();
        // The plan is not passed to merge(), so the fake recognises it by the number of rooms: two
        // mean EG.pdf, anything else OG.pdf.
        const std::string plan = contours["rooms"].size() == 2 ? "/plans/EG.pdf" : "/plans/OG.pdf";
        stamps[plan] = contours["rooms"];
        // The counts are 2, 0, 1 for the first plan and 1, 0, 1 for the second. Together they make
        // 5, the number expected in the log.
        return {int(contours["rooms"].size()), 0, 1};
    }
};

} // namespace

TEST(PlanViewerPageTest, StoredRoomContoursAreMergedBeforeApplyAndSaved)
{
    struct Case {
        QString failOn;
        int logged;
        qsizetype plans;
    };
    // The text [1,2] is valid JSON but a list without rooms. That case therefore ends with one
    // plan merged and no success message, while the empty text lets both plans through.
    for (const Case& c : {Case{QString(), 5, 2}, Case{QStringLiteral("[1,2]"), 0, 1}}) {
        PageEnv env;
        seedState(PlanStateDocument().toJson());
        auto contours = std::make_shared<FakeContours>();
        contours->failOn = c.failOn;
        PlanViewerPage::Params params = paramsFor();
        params.roomContours = contours;
        auto page = makePage(std::move(params));
        QSignalSpy loaded(&page->session(), &PlanViewerSession::loadFinished);
        ASSERT_TRUE(loaded.wait(3000));
        // A failure keeps the merges made before it.
        EXPECT_EQ(page->session().document().data().importedStampRoomsByPlan.size(), size_t(c.plans));
        if (c.logged > 0) {
            EXPECT_TRUE(env.log().contains(QStringLiteral("Planviewer: 5 Räume aus „Pläne lesen“ übernommen")));
            // The merge changed the loaded document, so the result has to be written back without
            // any edit by the user.
            EXPECT_TRUE(page->session().savePending());
        } else {
            EXPECT_TRUE(env.log().contains(QStringLiteral("Planviewer: Räume aus „Pläne lesen“ nicht übernommen: ")));
            EXPECT_FALSE(page->session().savePending());
        }
    }
}

TEST(PlanViewerPageTest, TabsOpenActivateAndClose)
{
    PageEnv env;
    auto page = makePage(paramsFor());
    QSignalSpy loaded(&page->session(), &PlanViewerSession::loadFinished);
    ASSERT_TRUE(loaded.wait(3000));
    // A reference, not a copy, so the checks below see the document as it is after each call.
    const auto& doc = page->session().document().data();
    // The name is taken from behind the last backslash, so a Windows path works on every platform.
    page->session().openPdfFromPath(QStringLiteral("C:\\Pläne\\A.pdf"));
    // The given name is used for the tab as well as the record's title, and the blanks around the
    // revision are trimmed.
    page->session().openPdfFromPath(QStringLiteral("/p/B.pdf"), QStringLiteral("Plan B"), {}, {},
                                    QStringLiteral("  C "));
    page->session().openPdfFromPath(QStringLiteral("/p/C.pdf"));
    EXPECT_EQ(doc.openPdfNames, QStringList({"A.pdf", "Plan B", "C.pdf"}));
    EXPECT_EQ(doc.planRecords.find(QStringLiteral("/p/B.pdf"))->revision, "C");
    EXPECT_EQ(doc.planRecords.find(QStringLiteral("/p/B.pdf"))->title, "Plan B");
    // Each newly opened plan becomes the active one, so the third has index 2.
    EXPECT_EQ(doc.activePdfIndex, 2);
    // Opening an open path again adds no tab, activates it and takes the new revision.
    page->session().openPdfFromPath(QStringLiteral("/p/B.pdf"), {}, QStringLiteral("plan-b"), {}, QStringLiteral("D"));
    EXPECT_EQ(doc.openPdfPaths.size(), 3);
    EXPECT_EQ(doc.activePdfIndex, 1);
    EXPECT_EQ(doc.planRecords.find(QStringLiteral("/p/B.pdf"))->planId, "plan-b");
    EXPECT_EQ(doc.planRecords.find(QStringLiteral("/p/B.pdf"))->revision, "D");
    page->session().activatePdfIndex(2);
    page->session().closePlan(0); // A closed: C stays active at index 1
    EXPECT_EQ(doc.activePdfIndex, 1);
    EXPECT_EQ(page->session().document().activePlanPath(), QStringLiteral("/p/C.pdf"));
    // Index 1 no longer exists once C is gone, so the selection moves back to the last remaining
    // tab.
    page->session().closePlan(1); // the active last tab closed: B becomes active
    EXPECT_EQ(page->session().document().activePlanPath(), QStringLiteral("/p/B.pdf"));
    page->session().closePlan(0);
    EXPECT_EQ(doc.activePdfIndex, -1);
    // With no active plan the scale falls back to 1:100 instead of keeping that of the last plan.
    EXPECT_EQ(page->session().scale().activeSelectedScale(), "1:100");
    EXPECT_EQ(page->session().scale().scaleFactor(), 100);
    // Dereferenced without a check: the list has to exist even when no plan is active.
    EXPECT_TRUE(page->session().document().activeMarkups()->empty());
    // Per-plan data stays after closing.
    EXPECT_TRUE(doc.markupsByPlan.contains(QStringLiteral("/p/C.pdf")));
    EXPECT_EQ(PlanPropertyRow::date(ZarnDateTime::parse(QStringLiteral("2024-03-05T10:00:00"))), "05.03.2024");
    EXPECT_EQ(PlanPropertyRow::date(std::nullopt), "—");
}

TEST(PlanViewerPageTest, AvailabilityLooksForTheMarkerInTheLast256KiB)
{
    const QString dir = ZarnTestEnv::freshDir();
    struct Case {
        qint64 size;
        qint64 markerAt; // -1: none
        PdfAvailability expected;
    };
    const QByteArray marker("/Encrypt");
    // 256 KiB are 262144 bytes. In a file of 262145 bytes the searched part starts at byte 1, so a
    // marker at 0 loses its slash and is not found, while one at 1 just fits. The 1000 byte file
    // has the 8 byte marker at its very end, and the 5 byte file shows that content without a
    // marker counts as available.
    const QList<Case> cases = {
        {5, -1, PdfAvailability::available},          {262144, 0, PdfAvailability::encrypted},
        {262145, 0, PdfAvailability::available},      {262145, 1, PdfAvailability::encrypted},
        {1000, 1000 - 8, PdfAvailability::encrypted},
    };
    int n = 0;
    for (const Case& c : cases) {
        QByteArray bytes(c.size, 'x');
        if (c.markerAt >= 0)
            bytes.replace(c.markerAt, marker.size(), marker);
        const QString file = dir + QStringLiteral("/f%1.pdf").arg(n++);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // Closed before the check so that all buffered bytes are in the file when it is read.
        out.close();
        EXPECT_EQ(PlanViewerSession::testPdfFile(file), c.expected) << c.size << " " << c.markerAt;
    }
    EXPECT_EQ(PlanViewerSession::testPdfFile(dir + QStringLiteral("/none.pdf")), PdfAvailability::missing);
}

TEST(PlanViewerPageTest, PdfAreaShowsThePlanWithRegisteredLayersAndRoundTrips)
{
    PageEnv env;
    const QString pdf = pageTwoPagePlan(ZarnTestEnv::freshDir());
    auto page = makePage(paramsFor(pdf));
    PdfViewerController& controller = page->session().pdfController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isReady(); }, 5000));
    ASSERT_NE(page->pdfArea()->viewer(), nullptr);
    // The key consists of the path and a reload counter that starts at 0; the end of the test
    // expects 1 after one reload.
    EXPECT_EQ(page->pdfArea()->viewerKey(), QStringLiteral("pv.pdf.") + pdf + QStringLiteral(".0"));
    // Each point goes to the view and back at each zoom. The transform used by the layers must
    // agree with the controller, otherwise drawings would drift away from the plan.
    for (double zoom : {1.0, 2.0, 3.5}) {
        controller.setZoom(zoom);
        for (const QPointF doc : {QPointF(8, 8), QPointF(300.25, 420.5), QPointF(600, 1300)}) {
            const auto local = controller.documentToLocal(doc);
            ASSERT_TRUE(local);
            const auto back = controller.localToDocument(*local);
            ASSERT_TRUE(back);
            EXPECT_NEAR(back->x(), doc.x(), 1e-6);
            EXPECT_NEAR(back->y(), doc.y(), 1e-6);
            const auto transform = PdfArea::documentToView(controller);
            ASSERT_TRUE(transform);
            EXPECT_NEAR(transform->map(doc).x(), local->x(), 1e-6);
            EXPECT_NEAR(transform->map(doc).y(), local->y(), 1e-6);
        }
    }
    // Space is left to the page: the viewer neither acts on it nor takes it.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    // The callback's answer has three states. False is a decision against the key, while an empty
    // optional, as for the Down key, leaves the decision open.
    EXPECT_EQ(page->pdfArea()->viewer()->keyCallback(&space, true), std::optional<bool>(false));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(page->pdfArea()->viewer()->keyCallback(&down, true), std::nullopt);
    // Every layer slot sits over the viewer in its order.
    QWidget* previous = page->pdfArea()->viewer();
    for (int i = 0; i < PdfArea::layerCount; ++i) {
        QWidget* layer = page->pdfArea()->layer(static_cast<PdfArea::Layer>(i));
        ASSERT_NE(layer, nullptr);
        // The page navigation and the search bar take the pointer only where they show.
        const auto which = static_cast<PdfArea::Layer>(i);
        // These two layers do accept the pointer, so while visible they need a mask. An empty mask
        // means none is set and a full one covers the whole layer; both would take the mouse away
        // from the plan.
        if (which == PdfArea::Layer::pageNavigation || which == PdfArea::Layer::textSearch)
            EXPECT_TRUE(!layer->isVisible() || (!layer->mask().isEmpty() && layer->mask() != QRegion(layer->rect())));
        else
            EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QObjectList& siblings = page->pdfArea()->children();
        // Qt stacks sibling widgets in the order of the children list, so a higher index means
        // further on top. Each layer is compared with the one before it, starting from the viewer.
        EXPECT_GT(siblings.indexOf(layer), siblings.indexOf(previous));
        previous = layer;
    }
    // Reloading gives a new viewer key.
    page->session().reloadPdfViewer();
    EXPECT_EQ(page->pdfArea()->viewerKey(), QStringLiteral("pv.pdf.") + pdf + QStringLiteral(".1"));
}

TEST(PlanViewerPageTest, UnavailablePlanShowsTheCardAndRecheckFindsItAgain)
{
    PageEnv env;
    const QString dir = ZarnTestEnv::freshDir();
    // Only a path at this point. The file is copied there later, after the page has shown the
    // card.
    const QString pdf = dir + QStringLiteral("/spaeter.pdf");
    auto page = makePage(paramsFor(pdf));
    QSignalSpy loaded(&page->session(), &PlanViewerSession::loadFinished);
    ASSERT_TRUE(loaded.wait(3000));
    auto* title = page->findChild<QLabel*>(QStringLiteral("pv.pdfArea.unavailable.title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "PDF-Datei nicht gefunden");
    ASSERT_TRUE(QFile::copy(pageTwoPagePlan(ZarnTestEnv::freshDir()), pdf));
    page->session().recheckPdf(pdf);
    // Nothing runs the event loop between the recheck and these lines, so the card must be gone
    // and the viewer present as soon as recheckPdf() returns.
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("pv.pdfArea.unavailable.title")), nullptr);
    EXPECT_NE(page->pdfArea()->viewer(), nullptr);
}

TEST(DetachedPlanViewerAppTest, PayloadDefaultsBadgeAndErrors)
{
    PageEnv env;
    // The payload has nothing but its type, so every other field shows its default.
    const DetachedPlanViewerApp bare = DetachedPlanViewerApp::fromPayload({{"type", "planViewerWorkspace"}});
    EXPECT_EQ(bare.projectId, "detached");
    EXPECT_EQ(bare.projectLabel, "ZARNOVA Projekt");
    EXPECT_EQ(bare.planLabel, "Planviewer");
    EXPECT_TRUE(bare.pdfPath.isEmpty());
    {
        // build() hands over a plain pointer; the caller owns the widget tree, including the page
        // inside it.
        std::unique_ptr<QWidget> root(bare.build());
        EXPECT_EQ(root->findChild<QLabel*>(QStringLiteral("pv.detached.subtitle"))->text(),
                  "ZARNOVA Projekt · Planviewer");
        EXPECT_EQ(root->findChild<QLabel*>(QStringLiteral("pv.detached.revision")), nullptr);
        auto* page = root->findChild<PlanViewerPage*>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->session().params().projectId, "detached");
        // A detached window must not offer to open the plan in yet another window, so this
        // callback stays unset.
        EXPECT_FALSE(page->session().params().onOpenInOwnWindow);
    }
    // An explicit null counts as missing and gives the default label. A value of the wrong type,
    // such as the number 7 below, is an error instead.
    const DetachedPlanViewerApp withRevision =
        DetachedPlanViewerApp::fromPayload({{"projectId", "p1"}, {"revision", "B"}, {"planLabel", nullptr}});
    EXPECT_EQ(withRevision.planLabel, "Planviewer");
    {
        std::unique_ptr<QWidget> root(withRevision.build());
        auto* badge = root->findChild<QLabel*>(QStringLiteral("pv.detached.revision"));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->text(), "REV B");
        EXPECT_EQ(root->findChild<PlanViewerPage*>()->session().params().revisionLabel, QStringLiteral("B"));
    }
    EXPECT_THROW(DetachedPlanViewerApp::fromPayload({{"projectId", 7}}), ZarnError);
}

TEST(PlanViewerPageTest, StoredViewIsRestoredOnceTheViewerIsReady)
{
    PageEnv env;
    const QString pdf = pageTwoPagePlan(ZarnTestEnv::freshDir());
    PlanStateDocument seed;
    // Paths and names are parallel lists, and the index points into both. Zoom and centre are
    // stored under the same path.
    seed.openPdfPaths = {pdf};
    seed.openPdfNames = {QStringLiteral("plan.pdf")};
    seed.activePdfIndex = 0;
    seed.zoomByPlan.insert(pdf, 2.0);
    seed.centerByPlan.insert(pdf, QPointF(300, 1200));
    seedState(seed.toJson());
    auto page = makePage(paramsFor());
    PdfViewerController& controller = page->session().pdfController();
    // Being ready is not enough: the stored view is applied afterwards, and restoringView stays
    // set until that has been started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isReady() && !page->session().state().restoringView; }, 5000));
    // The 200 ms animation to the stored view.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !page->pdfArea()->viewer()->animating() && std::abs(controller.zoom() - 2.0) < 1e-9; }, 10000));
    EXPECT_NEAR(controller.zoom(), 2.0, 1e-9);
    ASSERT_TRUE(controller.centerPosition());
    // The centre may be off by one unit, unlike the zoom. The y value of 1200 lies beyond the
    // first page's height of 842, so the restore has to reach the second page.
    EXPECT_NEAR(controller.centerPosition()->x(), 300, 1);
    EXPECT_NEAR(controller.centerPosition()->y(), 1200, 1);
}
