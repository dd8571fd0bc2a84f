/*
 * Drives real page widgets with mouse clicks and checks what the viewer's frame shows: scale menu,
 * status bar, tools, plan tabs, snack bar and property row. Many tests edit the session's document
 * or page state directly, call refresh() to carry the edit to the widgets, then look labels up by
 * object name and compare their German texts. Saves and file reads finish later, so tests wait on
 * a signal spy or a polled condition, and on background work where stored results are read back.
 */
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/page/plan_viewer_page.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"
#include "core/plan/plan_measurement.h"
#include "core/plan/plan_state_document.h"
#include "core/plan/planviewer_storage.h"
#include "core/plan/zarn_room.h"
#include "core/platform/durable_file.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/util/zarn_clock.h"
#include "planviewer/controls/plan_property_row.h"
#include "planviewer/controls/plan_scale_menu.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/page/plan_toolbar.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ViewerPageEnv::loadedPage;
using ViewerPageEnv::project;

// Adds access to the state file on disk. Tests declare it before the page, so that on leaving the
// test the page is destroyed first, while its environment still stands.
struct FrameEnv : ViewerPageEnv::Env {
    // Built from the database's current data directory and the shared test project's id, so it
    // does not give the file of a page opened for another project.
    QString stateFile() const
    {
        return ZarnDatabase::instance().dataDirectory() + QLatin1Char('/') + PlanviewerStorage::stateFileName(project);
    }
    // A file that cannot be opened gives a null JSON value, and at() on that throws. A save that
    // never reached the disk therefore fails the test instead of looking like an empty state.
    ordered_json savedState() const
    {
        QFile file(stateFile());
        return file.open(QIODevice::ReadOnly) ? ZarnJson::parse(file.readAll()) : ordered_json();
    }
};

// A plan tab on a path that needs no file: the status bar and the tabs only read the state.
void openFakePlan(PlanViewerPage& page, const QString& path, const QString& name)
{
    // Does not refresh; the caller does that when the widgets have to show the new plan.
    PlanStateDocument& document = arrangeDocument(page.session());
    document.openPdfPaths << path;
    document.openPdfNames << name;
    // Paths and names are parallel lists and the index points into both. The plan just added
    // becomes the active one: index 0 in an empty document, index 1 if one plan was open.
    document.activePdfIndex = int(document.openPdfPaths.size()) - 1;
}

// Uses EXPECT because ASSERT needs a void function. With a missing label the failure is recorded
// and an empty text returned, so the test goes on without following a null pointer.
QString segment(PlanViewerPage& page, const char* name)
{
    auto* label = page.findChild<QLabel*>(QString::fromLatin1(name));
    EXPECT_NE(label, nullptr) << name;
    return label ? label->text() : QString();
}

// isVisibleTo(&page) asks whether the label would show if the page were shown, so the answer does
// not depend on the window itself being on screen. A missing label counts as not shown.
bool segmentShown(PlanViewerPage& page, const char* name)
{
    auto* label = page.findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisibleTo(&page);
}

// The reference line is 100 units long and stands for 1 m whatever the factor. The factor is
// stored as passed, not worked out from the line, so tests can pick values such as 87.5 freely.
PlanCalibration calibration(const QString& path, double factor)
{
    PlanCalibration c;
    c.planPath = path;
    c.start = QPointF(0, 0);
    c.end = QPointF(100, 0);
    c.referenceMeters = 1;
    c.scaleFactor = factor;
    c.createdAt = ZarnClock::nowLocal();
    return c;
}

// Opens the scale menu with a click on its face and clicks the entry, as a user would.
void chooseInScaleMenu(PlanViewerPage& page, const QString& actionName)
{
    // The ASSERTs in this helper return from the helper alone. A failure here is reported, but the
    // calling test carries on with its own checks.
    auto* face = page.findChild<PlanScaleMenu*>(QStringLiteral("pv.scale"));
    ASSERT_NE(face, nullptr);
    QTest::mouseClick(face, Qt::LeftButton);
    QMenu* menu = face->menu();
    // The entry is clicked by its position inside the menu, so the menu has to be up first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    QAction* action = menu->findChild<QAction*>(actionName);
    ASSERT_NE(action, nullptr) << actionName.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    // Without this wait, a second call could take the menu still open from the first for the one
    // it has just opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 2000));
}

} // namespace

TEST(PlanViewerFrameTest, ChoosingAScaleByHandDropsTheCalibrationAndIsSaved)
{
    FrameEnv env;
    const QString pdf = ViewerPageEnv::twoPagePlan();
    auto page = loadedPage(pdf);
    PlanStateDocument& document = arrangeDocument(page->session());
    // The three maps share the plan path as key and together describe a scale calibrated from the
    // title block: the record, its factor and its source. Choosing by hand has to drop the first
    // two and overwrite the third.
    document.calibrationsByPlan.insert(pdf, calibration(pdf, 87.5));
    document.calibratedScaleByPlan.insert(pdf, 87.5);
    document.scaleSourceByPlan.insert(pdf, QStringLiteral("plankopf"));
    page->session().refresh();

    auto* face = page->findChild<PlanScaleMenu*>(QStringLiteral("pv.scale"));
    ASSERT_NE(face, nullptr);
    // The icon has no name to search for here, so the first label inside the face is taken. A
    // label placed before the icon would break the icon checks below.
    auto* faceIcon = face->findChildren<QLabel*>().value(0);
    // The face names the calibrated factor; the status bar shows the calibration record's scale.
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("pv.scale.label"))->text(), "kalibriert");
    EXPECT_EQ(segment(*page, "pv.status.scale"), "Kalibriert 1:87,5");
    EXPECT_EQ(face->toolTip(), "Maßstab aus dem Plankopf gelesen");
    EXPECT_EQ(faceIcon->property("pvIcon").toString(), "document_scanner");

    // The spy is set up before the click, so the save that follows the choice cannot be missed.
    QSignalSpy saves(&page->session(), &PlanViewerSession::stateSaved);
    chooseInScaleMenu(*page, QStringLiteral("pv.scale.1:50"));

    // The document and the widgets have changed by the time the menu has closed; nothing up to the
    // spy's wait depends on the save.
    EXPECT_EQ(*document.selectedScaleByPlan.find(pdf), "1:50");
    EXPECT_EQ(*document.scaleSourceByPlan.find(pdf), "hand");
    EXPECT_FALSE(document.calibrationsByPlan.contains(pdf));
    EXPECT_FALSE(document.calibratedScaleByPlan.contains(pdf));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("pv.scale.label"))->text(), "1:50");
    EXPECT_EQ(segment(*page, "pv.status.scale"), "Maßstab 1:50");
    EXPECT_EQ(face->toolTip(), "Maßstab selbst gewählt");
    EXPECT_EQ(faceIcon->property("pvIcon").toString(), "straighten");

    ASSERT_TRUE(saves.wait(2000));
    // A save asked for before the choice can land first; the choice's own must have run too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->session().savePending(); }, 2000));
    // Lets outstanding background work finish before the file is read back.
    ZarnAsync::waitForIdle();
    const ordered_json saved = env.savedState();
    const std::string key = pdf.toStdString();
    EXPECT_EQ(saved.at("selectedScaleByPlan").at(key), "1:50");
    EXPECT_EQ(saved.at("scaleSourceByPlan").at(key), "hand");
    // In the file this map is called "calibrations", while the document's member is
    // calibrationsByPlan. The two keys checked above match their members.
    EXPECT_FALSE(saved["calibrations"].contains(key)) << saved["calibrations"].dump();
}

TEST(PlanViewerFrameTest, ScaleMenuWithoutAPlanOnlySavesAndTitleBlockTellsItCannotRead)
{
    FrameEnv env;
    auto page = loadedPage();
    QSignalSpy saves(&page->session(), &PlanViewerSession::stateSaved);
    chooseInScaleMenu(*page, QStringLiteral("pv.scale.1:20"));
    // With no active plan there is no path to file the scale under, so neither map gains an entry.
    // The save is requested all the same.
    EXPECT_TRUE(page->session().document().data().selectedScaleByPlan.isEmpty());
    EXPECT_TRUE(page->session().document().data().scaleSourceByPlan.isEmpty());
    EXPECT_TRUE(saves.wait(2000));

    // Without an active plan the title-block entry does nothing at all.
    chooseInScaleMenu(*page, QStringLiteral("pv.scale.titleblock"));
    auto* snack = page->findChild<ZarnSnackBar*>(QStringLiteral("pv.snack"));
    ASSERT_NE(snack, nullptr);
    EXPECT_FALSE(snack->isVisible());

    // With an active plan the same entry does act. The path names no real file, so the attempt
    // ends in the failure message.
    openFakePlan(*page, QStringLiteral("/plans/EG.pdf"), QStringLiteral("EG.pdf"));
    page->session().refresh();
    chooseInScaleMenu(*page, QStringLiteral("pv.scale.titleblock"));
    // The file is read off the UI thread; a missing one cannot be read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return snack->isVisible(); }, 5000));
    EXPECT_EQ(snack->text(), "Der Plankopf konnte nicht gelesen werden.");
}

TEST(PlanViewerFrameTest, StatusBarSegments)
{
    FrameEnv env;
    auto page = loadedPage();
    const QString path = QStringLiteral("/plans/OG 1.pdf");

    // Without an active plan: the empty name, the default scale, no revision, zero counts.
    page->session().refresh();
    EXPECT_EQ(segment(*page, "pv.status.name"), "");
    EXPECT_EQ(segment(*page, "pv.status.scale"), "Maßstab 1:100");
    EXPECT_EQ(segment(*page, "pv.status.revision"), "Revision —");
    EXPECT_EQ(segment(*page, "pv.status.counts"), "0 Messungen · 0 Markups");
    EXPECT_EQ(segment(*page, "pv.status.objects"), "0 Planobjekte · 0 Räume");
    EXPECT_EQ(segment(*page, "pv.status.save"), "Lokal · gespeichert");
    EXPECT_EQ(segment(*page, "pv.status.zoom"), "100 %");
    EXPECT_FALSE(segmentShown(*page, "pv.status.overlay"));
    EXPECT_FALSE(segmentShown(*page, "pv.status.precision"));

    openFakePlan(*page, path, QStringLiteral("OG 1 · Grundriss"));
    // One row of the table: a change to the document or page state, the label to read afterwards
    // and the text it must then show.
    struct Case {
        const char* what;
        std::function<void(PlanStateDocument&, PlanViewerPageState&)> change;
        const char* segment;
        QString expected;
    };
    // The cases share one page and run in order, each on top of what the earlier ones left. "No
    // record" has to come before "revision", for example, and the title block case clears the
    // calibration of the two before it. Moving a row can change its result.
    const std::vector<Case> cases = {
        {"name", [](PlanStateDocument&, PlanViewerPageState&) {}, "pv.status.name", "OG 1 · Grundriss"},
        {"calibrated with decimals",
         [&](PlanStateDocument& d, PlanViewerPageState&) {
             d.calibrationsByPlan.insert(path, calibration(path, 87.5));
         },
         "pv.status.scale", "Kalibriert 1:87,5"},
        {"calibrated whole",
         [&](PlanStateDocument& d, PlanViewerPageState&) { d.calibrationsByPlan.insert(path, calibration(path, 100)); },
         "pv.status.scale", "Kalibriert 1:100"},
        {"title block",
         [&](PlanStateDocument& d, PlanViewerPageState&) {
             // The calibration from the cases above goes first, so that the chosen scale is what
             // the segment shows. The source "plankopf" adds the suffix; a scale chosen by hand
             // shows as plain "Maßstab 1:50".
             d.calibrationsByPlan.remove(path);
             d.selectedScaleByPlan.insert(path, QStringLiteral("1:50"));
             d.scaleSourceByPlan.insert(path, QStringLiteral("plankopf"));
         },
         "pv.status.scale", "Maßstab 1:50 · Plankopf"},
        {"no record", [](PlanStateDocument&, PlanViewerPageState&) {}, "pv.status.revision", "Revision —"},
        {"revision",
         [&](PlanStateDocument& d, PlanViewerPageState&) {
             PlanRecord record;
             record.id = QStringLiteral("r1");
             record.path = path;
             record.fileName = QStringLiteral("OG 1.pdf");
             record.revision = QStringLiteral("B");
             // Records are keyed by plan path, which is how the active plan's revision is found.
             d.planRecords.insert(path, record);
         },
         "pv.status.revision", "Rev. B"},
        {"counts",
         [&](PlanStateDocument& d, PlanViewerPageState&) {
             // Measurements of different kinds are counted together: one length and one count make
             // "2 Messungen".
             auto length = std::make_shared<LengthMeasurement>();
             length->id = QStringLiteral("m1");
             d.measurementsByPlan.insert(
                 path, makePlanList<PlanMeasurementPtr>({length, std::make_shared<CountMeasurement>()}));
             d.markupsByPlan.insert(
                 path, makePlanList<PlanMarkup>({PlanMarkup(QStringLiteral("k1"), path, PlanMarkupKind::cloud,
                                                            ZarnClock::nowLocal(), QPointF(10, 10), 1)}));
         },
         "pv.status.counts", "2 Messungen · 1 Markups"},
        {"objects and rooms",
         [&](PlanStateDocument& d, PlanViewerPageState&) {
             PlanProjectObject object;
             object.id = QStringLiteral("o1");
             object.planPath = path;
             d.projectObjectsByPlan.insert(path, makePlanList<PlanProjectObject>({object}));
             ZarnRoom room;
             // The same room goes in twice, so two entries with one id still count as "2 Räume":
             // the segment shows the length of the list, not the number of distinct ids.
             room.id = QStringLiteral("r1");
             d.roomsByPlan.insert(path, makePlanList<ZarnRoom>({room, room}));
         },
         "pv.status.objects", "1 Planobjekte · 2 Räume"},
        {"overlay rounds half away from zero",
         [](PlanStateDocument&, PlanViewerPageState& s) {
             // An opacity of 0.455 is 45.5 percent and shows as 46, where cutting off the fraction
             // would give 45. The flag brings the segment into view, which was hidden at the start
             // of the test.
             s.revisionOverlayEnabled = true;
             s.overlayOpacity = 0.455;
         },
         "pv.status.overlay", "Overlay 46 %"},
        {"precision", [](PlanStateDocument&, PlanViewerPageState& s) { s.precisionZoomActive = true; },
         "pv.status.precision", "F8 Präzision · ≥350 %"},
        {"zoom before the viewer is ready", [](PlanStateDocument&, PlanViewerPageState&) {}, "pv.status.zoom", "100 %"},
    };
    for (const Case& c : cases) {
        // The change bypasses the session's own operations, so refresh() has to follow before the
        // label is read.
        c.change(arrangeDocument(page->session()), arrangeState(page->session()));
        page->session().refresh();
        EXPECT_EQ(segment(*page, c.segment), c.expected) << c.what;
        EXPECT_TRUE(segmentShown(*page, c.segment)) << c.what;
    }
}

TEST(PlanViewerFrameTest, ZoomSegmentFollowsTheViewer)
{
    FrameEnv env;
    auto page = loadedPage(ViewerPageEnv::twoPagePlan());
    // Needs a page with a real PDF, since before the viewer is ready the segment stays at "100 %".
    // 1.234 is 123.4 percent and shows as "123 %".
    page->session().pdfController().setZoom(1.234);
    // The controller reports the new zoom first and the label may follow later, hence two waits.
    // The tolerance allows for floating-point error on the way.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::abs(page->session().pdfController().zoom() - 1.234) < 1e-9; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return segment(*page, "pv.status.zoom") == "123 %"; }, 10000));
    // Repeats the condition just waited for, so that a timeout also prints the text the label
    // really had.
    EXPECT_EQ(segment(*page, "pv.status.zoom"), "123 %");
}

TEST(PlanViewerFrameTest, FailedSaveIsShownUntilASaveSucceeds)
{
    FrameEnv env;
    auto page = loadedPage();
    // A state file that cannot be written, as on a full drive.
    const QString stateFile = env.stateFile();
    // Only writes to this project's state file fail; others go through. The path is captured by
    // value because the stored function is called after this statement, during the save.
    ZarnPlatform::setWriteFaultForTests([stateFile](const QString& target) { return target == stateFile; });
    // The fault is global, so it has to be cleared even when an ASSERT leaves the test early, or
    // later tests would inherit it. Declared after the page, it is also destroyed before it, and
    // the page closes with writing possible again.
    struct FaultOff {
        ~FaultOff() { ZarnPlatform::setWriteFaultForTests({}); }
    } faultOff;
    QSignalSpy saves(&page->session(), &PlanViewerSession::stateSaved);
    page->session().scheduleSave();
    // stateSaved is emitted for a failed save too. The signal says that an attempt has ended; the
    // label and lastSave say how.
    ASSERT_TRUE(saves.wait(3000));
    auto* save = page->findChild<QLabel*>(QStringLiteral("pv.status.save"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), "Lokal · Speichern fehlgeschlagen");
    EXPECT_FALSE(save->toolTip().isEmpty());
    EXPECT_EQ(save->toolTip(), page->session().state().lastSave.error);

    // With the fault gone, the next save has to clear both the failure text and the error in the
    // tooltip.
    ZarnPlatform::setWriteFaultForTests({});
    page->session().scheduleSave();
    ASSERT_TRUE(saves.wait(3000));
    EXPECT_EQ(save->text(), "Lokal · gespeichert");
    EXPECT_TRUE(save->toolTip().isEmpty());
}

TEST(PlanViewerFrameTest, ViewerOfAProjectWithoutARowShowsTheFailedSaveAndItsPinsArriveOnceItExists)
{
    FrameEnv env;
    PlanViewerPage::Params params;
    params.projectId = QStringLiteral("detached");
    PlanViewerPage page(std::move(params));
    page.show();
    // Loading ends some time after the page is shown. The pin is added afterwards, so that it goes
    // into the loaded document.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.session().state().loaded; }, 5000));
    const QString path = QStringLiteral("/plans/EG.pdf");
    // A defect pin becomes a project issue once a save succeeds: its id arrives as the issue's
    // legacyId and its title as the issue's title.
    PlanProjectObject pin;
    pin.id = QStringLiteral("pin-1");
    pin.type = ProjectObjectType::defect;
    pin.planPath = path;
    pin.position = QPointF(10, 20);
    pin.createdAt = ZarnClock::nowLocal();
    pin.title = QStringLiteral("Riss");
    arrangeDocument(page.session()).projectObjectsByPlan.insert(path, makePlanList<PlanProjectObject>({pin}));

    QSignalSpy saves(&page.session(), &PlanViewerSession::stateSaved);
    page.session().scheduleSave();
    ASSERT_TRUE(saves.wait(3000));
    auto* save = page.findChild<QLabel*>(QStringLiteral("pv.status.save"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), "Lokal · Speichern fehlgeschlagen");
    EXPECT_TRUE(save->toolTip().contains("„detached“")) << save->toolTip().toStdString();
    // Background work has to end before the empty list means anything; otherwise an issue written
    // late would go unnoticed.
    ZarnAsync::waitForIdle();
    EXPECT_TRUE(ProjectIssueRepository().list(QStringLiteral("detached")).isEmpty());

    // Page and pin stay as they were and only the project row is new. The failed save must have
    // left the pin in the document for the next one to deliver.
    ViewerPageEnv::insertProject(QStringLiteral("detached"));
    page.session().scheduleSave();
    ASSERT_TRUE(saves.wait(3000));
    EXPECT_EQ(save->text(), "Lokal · gespeichert");
    ZarnAsync::waitForIdle();
    const QList<ProjectIssue> issues = ProjectIssueRepository().list(QStringLiteral("detached"));
    // Exactly one issue: the failed attempt and the successful one must not both leave an entry.
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].legacyId, "pin-1");
    EXPECT_EQ(issues[0].title, "Riss");
}

TEST(PlanViewerFrameTest, ToolCellsAndFileEntriesFollowTheState)
{
    FrameEnv env;
    auto page = loadedPage();
    auto* length = page->findChild<PlanToolCell*>(QStringLiteral("pv.tools.length"));
    auto* hand = page->findChild<PlanToolCell*>(QStringLiteral("pv.tools.hand"));
    auto* file = page->findChild<PlanToolCell*>(QStringLiteral("pv.tools.file"));
    ASSERT_TRUE(length && hand && file);
    EXPECT_EQ(length->toolTip(), "Länge");
    // The hand is the tool a fresh page starts with.
    EXPECT_TRUE(hand->active());
    for (const char* name : {"pv.tools.select", "pv.tools.area", "pv.tools.count"})
        EXPECT_NE(page->findChild<PlanToolCell*>(QString::fromLatin1(name)), nullptr) << name;

    QTest::mouseClick(length, Qt::LeftButton);
    EXPECT_EQ(page->session().state().tool, PlanTool::length);
    EXPECT_TRUE(length->active());
    EXPECT_FALSE(hand->active());

    // The file entries are enabled only while a plan is open.
    auto* menu = page->findChild<QMenu*>(QStringLiteral("pv.tools.menu"));
    ASSERT_NE(menu, nullptr);
    // Opens the file menu anew for each reading and looks at its first entry while the menu is up.
    // An empty menu counts as disabled. Closing it leaves the next click to open it again.
    const auto downloadEnabled = [&] {
        QTest::mouseClick(file, Qt::LeftButton);
        const bool enabled = !menu->actions().isEmpty() && menu->actions().first()->isEnabled();
        menu->close();
        return enabled;
    };
    EXPECT_FALSE(downloadEnabled());
    openFakePlan(*page, QStringLiteral("/plans/EG.pdf"), QStringLiteral("EG.pdf"));
    page->session().refresh();
    EXPECT_TRUE(downloadEnabled());
}

TEST(PlanViewerFrameTest, TabsActivateCloseAndMoveByTheirGrip)
{
    FrameEnv env;
    auto page = loadedPage();
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        page->session().openPdfFromPath(QStringLiteral("/plans/") + name + QStringLiteral(".pdf"), name);
    // Tabs are looked up by name on each use, because closing one destroys its widget and a kept
    // pointer would dangle. A closed tab gives null.
    const auto tab = [&](const QString& name) { return page->findChild<QWidget*>(name); };
    // A tab's object name is "plan-tab-" followed by its path. Its grip and close button add
    // ".grip" and ".close" to that.
    const QString A = QStringLiteral("plan-tab-/plans/A.pdf"), B = QStringLiteral("plan-tab-/plans/B.pdf"),
                  C = QStringLiteral("plan-tab-/plans/C.pdf");
    // The strip's layout: the three tabs side by side.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tab(A) && tab(B) && tab(C) && tab(A)->x() < tab(B)->x() && tab(B)->x() < tab(C)->x(); }, 10000));
    const auto paths = [&] { return page->session().document().data().openPdfPaths; };
    // The plan opened last is the active one, here C at index 2.
    ASSERT_EQ(page->session().document().data().activePdfIndex, 2);
    ASSERT_NE(tab(C), nullptr);
    EXPECT_TRUE(tab(C)->property("pvActive").toBool());
    EXPECT_TRUE(tab(A)
                    ->property("pvTooltip")
                    .toString()
                    .endsWith(QStringLiteral("Am Griffsymbol ziehen, um den Tab zu verschieben.")));
    EXPECT_EQ(page->findChild<QToolButton*>(QStringLiteral("pv.tabs.add"))->toolTip(),
              "Plan aus aktuellem Projekt öffnen");

    // Aimed at the middle of the tab's width, away from its grip and close button.
    QTest::mouseClick(tab(A), Qt::LeftButton, {}, QPoint(tab(A)->width() / 2, 10));
    EXPECT_EQ(page->session().document().data().activePdfIndex, 0);
    EXPECT_TRUE(tab(A)->property("pvActive").toBool());
    EXPECT_FALSE(tab(C)->property("pvActive").toBool());

    // The grip of A dragged right by a little over one and then two thresholds of its width.
    QWidget* grip = tab(A + QStringLiteral(".grip"));
    const int width = tab(A)->width();
    const QPoint start = grip->rect().center();
    QTest::mousePress(grip, Qt::LeftButton, {}, start);
    // Ten small moves instead of one jump, so that the thresholds are crossed one after the other.
    // On a tab 200 pixels wide the offsets run 14, 28 and so on up to 140.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(grip, start + QPoint(int(step * 0.07 * width), 0));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, start + QPoint(int(0.7 * width), 0));
    EXPECT_EQ(paths(), QStringList({"/plans/B.pdf", "/plans/C.pdf", "/plans/A.pdf"}));
    // The index follows the active plan, not the position: A was active at 0 and has moved to 2.
    EXPECT_EQ(page->session().document().data().activePdfIndex, 2);
    EXPECT_FALSE(page->session().state().draggedTabPath);
    EXPECT_EQ(tab(A)->findChild<QLabel*>(QStringLiteral("pv.tab.label"))->text(), "A");

    // B stands at index 0, before the active A, so closing it moves A from index 2 to 1 and must
    // not activate C.
    QTest::mouseClick(page->findChild<QToolButton*>(B + QStringLiteral(".close")), Qt::LeftButton);
    EXPECT_EQ(paths(), QStringList({"/plans/C.pdf", "/plans/A.pdf"}));
    EXPECT_EQ(page->session().document().data().activePdfIndex, 1);
    // The path leaves the document at once, while the tab's widget may go a little later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab(B) == nullptr; }, 10000)) << "the closed tab goes";
    EXPECT_EQ(tab(B), nullptr);
    EXPECT_TRUE(tab(A)->property("pvActive").toBool());

    // A drag cut short by the strip going out of view ends too.
    grip = tab(A + QStringLiteral(".grip"));
    QTest::mousePress(grip, Qt::LeftButton, {}, start);
    QTest::mouseMove(grip, start + QPoint(20, 0));
    // The drag must really have begun, or finding no dragged tab after hiding would prove nothing.
    ASSERT_EQ(page->session().state().draggedTabPath, std::optional<QString>(QStringLiteral("/plans/A.pdf")));
    page->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->session().state().draggedTabPath);
    // The cut-off drag leaves the order as it was.
    EXPECT_EQ(paths(), QStringList({"/plans/C.pdf", "/plans/A.pdf"}));
}

TEST(PlanViewerFrameTest, SnackBarShowsForItsTimeAndHides)
{
    auto parent = std::make_unique<QWidget>();
    parent->resize(600, 400);
    parent->show();
    auto* snack = new ZarnSnackBar(parent.get());
    snack->showText(QStringLiteral("Gespeichert."), 150);
    EXPECT_TRUE(snack->isVisible());
    EXPECT_EQ(snack->text(), "Gespeichert.");
    // A short text stays on one line.
    EXPECT_GT(snack->contentsRect().width(), snack->fontMetrics().horizontalAdvance(snack->text()));
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1.
    EXPECT_EQ(snack->geometry().bottom() + 1, parent->height() - ZarnSnackBar::bottomMargin);
    parent->resize(800, 500);
    // The snack bar follows its parent's size: half of 800 is 400, with one pixel of leeway for
    // rounding when its width is odd.
    EXPECT_NEAR(snack->geometry().center().x(), 400, 1);
    EXPECT_EQ(snack->geometry().bottom() + 1, 500 - ZarnSnackBar::bottomMargin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snack->isVisible(); }, 2000));
    // The time given is far longer than the test takes, so being hidden right afterwards is the
    // work of hideNow() and not of the timer.
    snack->showText(QStringLiteral("Noch einmal"), 5000);
    snack->hideNow();
    EXPECT_FALSE(snack->isVisible());
}

TEST(PlanViewerFrameTest, PropertyRowKeepsItsLabelColumnAndShowsAMeasurementValue)
{
    auto area = std::make_shared<AreaMeasurement>();
    area->areaSquareMeters = 1234.5;
    // The value arrives as finished text: German grouping, a decimal comma and two decimals turn
    // 1234.5 into "1.234,50 m²". Counts have no decimals, so 7 gives "7 Stk."
    PlanPropertyRow row(QStringLiteral("Fläche"), PlanScaleController::measurementValue(*area));
    row.resize(300, 40);
    row.show();
    EXPECT_EQ(row.value()->text(), "1.234,50 m²");
    EXPECT_EQ(row.label()->width(), PlanPropertyRow::labelWidth);
    // The value starts exactly where the fixed label column ends, so values in rows stacked above
    // each other line up.
    EXPECT_EQ(row.value()->x(), PlanPropertyRow::labelWidth);
    EXPECT_EQ(row.value()->font().weight(), QFont::DemiBold);
    auto count = std::make_shared<CountMeasurement>();
    count->count = 7;
    EXPECT_EQ(PlanScaleController::measurementValue(*count), "7 Stk.");
}

TEST(PlanViewerFrameTest, PlusButtonAsksTheShellForAPlanAndOpensTheAnswer)
{
    FrameEnv env;
    PlanViewerPage::Params params;
    params.projectId = project;
    int asked = 0;
    // The page passes in a function to call with the chosen plan, or with an empty optional for
    // none. Here the answer comes during the click itself. The counter is captured by reference
    // and declared before the page, so it outlives the callback.
    params.choosePlan = [&](std::function<void(std::optional<ProjectPlanOpenRequest>)> answer) {
        ++asked;
        answer(ProjectPlanOpenRequest{QStringLiteral("/plans/A-101.pdf"), QStringLiteral("A-101 · Grundriss EG"),
                                      project, QStringLiteral("plan-1"), QStringLiteral("rev-1"), QStringLiteral("B")});
    };
    PlanViewerPage page(std::move(params));
    page.resize(900, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.session().state().loaded; }, 5000));
    // One plan is already open, so a size of 2 below shows that the answer was added and did not
    // replace it.
    openFakePlan(page, QStringLiteral("/plans/EG.pdf"), QStringLiteral("EG.pdf"));
    page.session().refresh();

    QTest::mouseClick(page.findChild<QToolButton*>(QStringLiteral("pv.tabs.add")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.session().document().data().openPdfPaths.size() == 2; }, 2000));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(segment(page, "pv.status.name"), "A-101 · Grundriss EG");
    // The test puts no plan record into the document, so this revision can only come from the "B"
    // in the answer.
    EXPECT_EQ(segment(page, "pv.status.revision"), "Rev. B");
    QWidget* opened = page.findChild<QWidget*>(QStringLiteral("plan-tab-/plans/A-101.pdf"));
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->property("pvActive").toBool());
}
