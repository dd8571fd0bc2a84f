/*
 * Exercises the reading of plan PDFs from start to end: scales are read from the pages, floor
 * plans are traced and the rooms found are merged into the viewer's stored document. ReadingShell
 * provides a fresh data folder, the project row, the shell state and a window; its run() starts a
 * run and waits for the outcome. Results are then checked in the database, the stored viewer
 * state, the messages, the log and the widgets, which are found by object name. Two tests need no
 * shell and check the estimate text and the plan and scale rules directly. Only one run may be
 * active, as planReadingRunning in ShellPlansState shows.
 */
#include "modules.h"
#include "planviewer/page/plan_viewer_page.h"
#include "shell/plans/plan_manager_page.h"
#include "shell/plans/plans_module_page.h"
#include "shell/plans/shell_plan_reading.h"
#include "shell/plans/shell_plans.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/data/zarn_database.h"
#include "core/plan/planviewer_state_store.h"
#include "core/plans/plan_reading_run.h"
#include "planviewer/support/session_state_access.h"
#include "support/floor_plan_fixture.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// Shared by the database row, the plans and the active project of the state; the queries below
// bind it too, so all have to agree.
const QString project = QStringLiteral("project-lesen");

// The plan type is "Grundriss" unless given, so in most tests the title alone decides whether a
// plan counts as a floor plan. Without a pdf path the plan has no file to read.
ProjectPlan readingPlan(const QString& number, const QString& title, const std::optional<QString>& pdf,
                        const QString& planType = QStringLiteral("Grundriss"))
{
    ProjectPlan p = planWithPdf(project, number, title, pdf);
    p.planType = planType;
    return p;
}

// Sets just the two fields that contourScale is tested on: where the scale came from and its
// number.
PlanReading readingFrom(PlanScaleSource source, std::optional<int> scale)
{
    PlanReading reading;
    reading.scaleReading.source = source;
    reading.scaleReading.scale = scale;
    return reading;
}

// The statement needs exactly one placeholder, bound to the project id, and has to name its count
// column "n".
int countOf(const QString& sql)
{
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(sql, {project});
    return rows.isEmpty() ? 0 : int(rows.first().int64(QStringLiteral("n")));
}

// The main window's stand-in over a fresh data folder with floor plans of the fixture.
struct ReadingShell {
    // Members are initialised in the order declared, so the data folder is reset before the shell
    // state is built. Moving this line below the state would reverse that.
    QString appData = freshStart();
    QDir pdfs{ZarnTestEnv::freshDir(QStringLiteral("plaene"))};
    ZarnovaShellState state{ShellModules::standard()};
    QWidget window;
    // Declared after the state it listens to, so it is built later and destroyed earlier.
    QSignalSpy snacks{&state, &ZarnovaShellState::snackMessage};

    ReadingShell()
    {
        // The project goes into the database as well as into the state, since readings, contours
        // and rooms are stored there under its id.
        ZarnTestDatabase::insertProject(project);
        state.activeProjectId = project;
        window.resize(1200, 800);
        window.show();
        state.setShellWidget(&window);
    }

    QString pdf(const QString& name) { return ZarnFloorPlanFixture::write(pdfs.path(), name); }
    ShellPlansState& plans() { return state.moduleState<ShellPlansState>(); }
    // Built from the current plans at each call, so a plan changed between two runs is seen with
    // its new data.
    QList<PlanFileRef> files() const { return PlanReadingRun::planReadFiles(state.plans, project); }

    // Waits for the callback of the run and returns its outcome. With stopAtOnce the stop button
    // is clicked before the event loop gets a turn, so the run is stopped while no plan is counted
    // as read.
    PlanReadingOutcome run(bool force = false, bool stopAtOnce = false)
    {
        std::optional<PlanReadingOutcome> outcome;
        ShellPlanReading::runPlanReading(state, project, files(), force,
                                         [&](const PlanReadingOutcome& o) { outcome = o; });
        if (stopAtOnce) {
            // "Anhalten" in the banner the plan manager shows during the run.
            std::unique_ptr<QWidget> banner(ShellPlanReading::planReadingBanner(state));
            // ASSERT_NE would return without a value, which this function cannot do; the check is
            // therefore followed by an if that guards the use of the pointer.
            EXPECT_NE(banner, nullptr);
            if (banner) {
                // None of the files has been counted yet, so three plans give "0 von 3".
                EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("plans.read.progress"))->text(),
                          QStringLiteral("Pläne lesen: 0 von %1").arg(files().size()));
                banner->findChild<QPushButton*>(QStringLiteral("plans.read.stop"))->click();
            }
        }
        EXPECT_TRUE(settle([&] { return outcome.has_value(); }));
        return outcome.value_or(PlanReadingOutcome{});
    }

    QString lastSnack() const { return snacks.isEmpty() ? QString() : snacks.last().at(0).toString(); }

    // The dialog may appear only after some events have run, so it is searched for repeatedly
    // under the window. A null result means it never came; callers have to check for that.
    QDialog* openDialog()
    {
        ShellPlanReading::readAllPlans(state);
        QDialog* dialog = nullptr;
        settle([&] { return (dialog = window.findChild<QDialog*>(QStringLiteral("plans.read.dialog"))) != nullptr; });
        return dialog;
    }

    // Loads from the database at every call, so it shows what was saved and not what an open
    // viewer holds in memory.
    ordered_json viewerState() { return PlanviewerStateStore(ZarnDatabase::instance()).load(project); }
};

QString estimate(QDialog* dialog)
{
    return dialog->findChild<QLabel*>(QStringLiteral("plans.read.estimate"))->text();
}

QPushButton* startButton(QDialog* dialog)
{
    return dialog->findChild<QPushButton*>(QStringLiteral("plans.read.start"));
}

} // namespace

// The text depends on three counts: plans to read, floor plans to trace now, and floor plans to
// trace if everything is forced. The third decides whether a zero in the second means "all done"
// or "not known yet".
TEST(ShellPlanReadingEstimate, TextsForWhatIsLeft)
{
    const QString tail = QStringLiteral(". Das läuft im Hintergrund, Sie können weiterarbeiten.");
    struct Case {
        int toRead, toTrace, forced;
        QString text;
    };
    // 150 and 151 plans mark the step from two to three minutes. With 4 forced floor plans and
    // none left to trace, tracing is not mentioned; with 0 forced, as in the row with 3 plans, it
    // is announced for later.
    const QList<Case> cases{
        {30, 6, 6, QStringLiteral("30 Pläne zu lesen, 6 Grundrisse zu umfahren – etwa eine Minute") + tail},
        {150, 0, 4, QStringLiteral("150 Pläne zu lesen – etwa 2 Minuten") + tail},
        {151, 0, 4, QStringLiteral("151 Pläne zu lesen – etwa 3 Minuten") + tail},
        // Never read: no stamps yet, so nothing counts as a floor plan to trace.
        {3, 0, 0, QStringLiteral("3 Pläne zu lesen (danach die Grundrisse umfahren) – etwa eine Minute") + tail},
        {0, 2, 2, QStringLiteral("2 Grundrisse zu umfahren – etwa eine Minute") + tail},
        {0, 0, 5, QStringLiteral("Alle Pläne sind schon gelesen.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShellPlanReading::estimateText(c.toRead, c.toTrace, c.forced), c.text)
            << c.toRead << "/" << c.toTrace;
}

TEST(ShellPlanReadingSteps, FloorPlansAndTheirScale)
{
    // Each plan tests one reason: the title (A-201), the plan type (A-301) or the number
    // (D-fassade-1) can rule out a floor plan. A-401 is no PDF and A-501 has no file, so both are
    // left out of the reading.
    const QList<ProjectPlan> plans{
        readingPlan(QStringLiteral("A-101"), QStringLiteral("Grundriss EG"), QStringLiteral("c:/p/a.pdf")),
        readingPlan(QStringLiteral("A-201"), QStringLiteral("SCHNITT A-A"), QStringLiteral("c:/p/b.pdf")),
        readingPlan(QStringLiteral("A-301"), QStringLiteral("Nord"), QStringLiteral("c:/p/c.pdf"),
                    QStringLiteral("Ansicht")),
        readingPlan(QStringLiteral("D-fassade-1"), QStringLiteral("Plan"), QStringLiteral("c:/p/d.PDF")),
        readingPlan(QStringLiteral("A-401"), QStringLiteral("Foto"), QStringLiteral("c:/p/e.png")),
        readingPlan(QStringLiteral("A-501"), QStringLiteral("Ohne Datei"), std::nullopt),
    };
    EXPECT_TRUE(PlanReadingRun::isFloorPlan(plans, QStringLiteral("plan-A-101")));
    EXPECT_FALSE(PlanReadingRun::isFloorPlan(plans, QStringLiteral("plan-A-201")));
    EXPECT_FALSE(PlanReadingRun::isFloorPlan(plans, QStringLiteral("plan-A-301")));
    EXPECT_FALSE(PlanReadingRun::isFloorPlan(plans, QStringLiteral("plan-D-fassade-1")));
    // An id that no plan carries counts as a floor plan: a plan is excluded only by a sign against
    // it.
    EXPECT_TRUE(PlanReadingRun::isFloorPlan(plans, QStringLiteral("plan-unbekannt")));

    const QList<PlanFileRef> files = PlanReadingRun::planReadFiles(plans, project);
    // Four of six plans remain. The ending is compared without regard to case, so "d.PDF" is
    // included.
    ASSERT_EQ(files.size(), 4);
    EXPECT_EQ(files[0].label, QStringLiteral("A-101 · Grundriss EG"));
    EXPECT_EQ(files[3].path, QStringLiteral("c:/p/d.PDF"));
    EXPECT_EQ(
        PlanReadingRun::nonFloorPlanPaths(plans, files),
        (QSet<QString>{QStringLiteral("c:/p/b.pdf"), QStringLiteral("c:/p/c.pdf"), QStringLiteral("c:/p/d.PDF")}));

    const PlanReading title = readingFrom(PlanScaleSource::titleBlock, 100);
    const PlanReading single = readingFrom(PlanScaleSource::single, 200);
    // The key is written with backslashes and capitals but has to match "c:/p/a.pdf", so paths are
    // compared in a normalised form.
    const ordered_json chosen = {{"selectedScaleByPlan", {{"C:\\P\\A.pdf", "1:50"}, {"c:/p/x.pdf", "1:20"}}}};
    // "1:x" has no number and "50" lacks the "1:", so both are ignored as if nothing had been
    // chosen.
    const ordered_json malformed = {{"selectedScaleByPlan", {{"c:/p/a.pdf", "1:x"}, {"c:/p/b.pdf", "50"}}}};
    const QString a = QStringLiteral("c:/p/a.pdf");
    EXPECT_EQ(PlanReadingRun::contourScale(chosen, title, a), 50.0); // the viewer's choice wins
    EXPECT_EQ(PlanReadingRun::contourScale(chosen, single, a), 50.0);
    // With the choice unreadable, the title block's 100 is used. The same fallback does not exist
    // for a reading of source "single", which gives no scale in the next two checks.
    EXPECT_EQ(PlanReadingRun::contourScale(malformed, title, a), 100.0);
    EXPECT_EQ(PlanReadingRun::contourScale(ordered_json::object(), single, a), std::nullopt);
    EXPECT_EQ(PlanReadingRun::contourScale(malformed, single, QStringLiteral("c:/p/b.pdf")), std::nullopt);
    // Neither a null document nor a missing reading is an error; the answer is just that there is
    // no scale to trace at.
    EXPECT_EQ(PlanReadingRun::contourScale(ordered_json(), std::nullopt, a), std::nullopt);
}

TEST(ShellPlanReading, RunReadsTracesAndMergesTheFloorPlans)
{
    ReadingShell shell;
    // The three files cover three outcomes: one scale in the title block, no definite scale, and a
    // readable scale on a plan whose title makes it a section.
    const QString floor = shell.pdf(QStringLiteral("grundriss_eg.pdf"));
    const QString twoScales = shell.pdf(QStringLiteral("zwei_massstaebe.pdf"));
    const QString section = shell.pdf(QStringLiteral("grundriss_eg_D.pdf"));
    shell.state.plans = {readingPlan(QStringLiteral("A-101"), QStringLiteral("Grundriss EG"), floor),
                         readingPlan(QStringLiteral("A-102"), QStringLiteral("Grundriss OG"), twoScales),
                         readingPlan(QStringLiteral("A-201"), QStringLiteral("Schnitt A-A"), section)};

    QDialog* dialog = shell.openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(estimate(dialog), QStringLiteral("3 Pläne zu lesen (danach die Grundrisse umfahren) – etwa eine Minute. "
                                               "Das läuft im Hintergrund, Sie können weiterarbeiten."));
    EXPECT_TRUE(startButton(dialog)->isEnabled());
    // Closes the dialog without starting anything, so the run below is the first one for these
    // files.
    dialog->reject();

    const PlanReadingOutcome outcome = shell.run();
    EXPECT_FALSE(shell.plans().planReadingRunning);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) AS n FROM plan_readings WHERE project_id = ?")), 3);
    const QMap<QString, PlanStoredContours> contours =
        PlanReadingRepository(ZarnDatabase::instance(), PlanTitleBlockReader::readPage).contoursOf(project);
    ASSERT_EQ(contours.size(), 1) << "only the floor plan with a title block scale is traced";
    // The tolerance is far smaller than the 0.002 above the nominal 100, so a value rounded to 100
    // would fail.
    EXPECT_NEAR(contours.first().scale, 100.002, 1e-9);
    EXPECT_EQ(contours.firstKey(), PlanReadingRepository::storageKey(floor));

    const ordered_json state = shell.viewerState();
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state["roomsByPlan"].size(), 1u);
    // Rooms are stored twice, in the viewer's document and as rows of plan_rooms; both have to be
    // filled, and rows marked as deleted do not count.
    EXPECT_GT(
        countOf(QStringLiteral("SELECT COUNT(*) AS n FROM plan_rooms WHERE project_id = ? AND deleted_at IS NULL")), 0);

    EXPECT_TRUE(outcome.summary.startsWith(QStringLiteral("Pläne gelesen: 3 in "))) << outcome.summary.toStdString();
    EXPECT_TRUE(outcome.contours.startsWith(QStringLiteral("Räume: 1 Grundrisse umfahren, ")))
        << outcome.contours.toStdString();
    EXPECT_TRUE(outcome.contours.contains(QStringLiteral(" Räume neu im Planviewer · ")));
    // The summary's first line is about reading, and everything after the first line break is the
    // contours text.
    EXPECT_EQ(outcome.summary.section(QLatin1Char('\n'), 1), outcome.contours);
    ASSERT_FALSE(shell.snacks.isEmpty());
    EXPECT_EQ(shell.lastSnack(), outcome.summary);
    EXPECT_EQ(shell.snacks.last().at(1).toInt(), 10000);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Pläne lesen: 3 Pläne (3 neu) in "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Räume umfahren: ")));

    // The cards' markers follow the readings loaded after the run.
    ASSERT_TRUE(settle([&] { return shell.plans().planReadings.size() == 3; }));
    // Takes the pill over into a unique_ptr, as no parent owns it. A null pill gives an empty text
    // instead of a crash.
    const auto pillText = [&](int index) {
        std::unique_ptr<QWidget> pill(
            ShellPlanReading::planScalePill(shell.state, shell.state.plans[index].revisions.first()));
        return pill ? pill->findChild<QLabel*>(QStringLiteral("plan.scale.text"))->text() : QString();
    };
    EXPECT_EQ(pillText(0), QStringLiteral("1:100"));
    EXPECT_EQ(pillText(1), QStringLiteral("Maßstab?"));
    std::unique_ptr<QWidget> pill(ShellPlanReading::planScalePill(shell.state, shell.state.plans[0].revisions.first()));
    EXPECT_EQ(pill->objectName(), QStringLiteral("plan.scale.plan-A-101-a"));
    // A copy with another path: the reading is looked up by the file of the revision, so a file
    // never read gets no marker at all.
    PlanRevision unread = shell.state.plans[0].revisions.first();
    unread.localPath = shell.pdfs.filePath(QStringLiteral("fehlt.pdf"));
    EXPECT_EQ(ShellPlanReading::planScalePill(shell.state, unread), nullptr);

    // The plan manager's cards show the markers; "Pläne lesen" sits after "DWG/DXF öffnen".
    PlanManagerPage page(shell.state, &shell.window);
    page.resize(1200, 800);
    page.show();
    // The result is not checked here, because the assertion on the marker that follows would
    // report the failure.
    settle([&] { return page.findChild<QWidget*>(QStringLiteral("plan.scale.plan-A-102-a")) != nullptr; });
    QWidget* marker = page.findChild<QWidget*>(QStringLiteral("plan.scale.plan-A-101-a"));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->findChild<QLabel*>(QStringLiteral("plan.scale.text"))->text(), QStringLiteral("1:100"));
    // The section shows its scale although it was not traced: the marker depends on the reading
    // alone.
    EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("plan.scale.plan-A-201-a"))
                  ->findChild<QLabel*>(QStringLiteral("plan.scale.text"))
                  ->text(),
              QStringLiteral("1:100"));
    // Readings that arrive after the cards were made reach them too.
    const PlanReadingRepository::Readings loaded = shell.plans().planReadings;
    // The readings are changed inside redraw so that the page hears of it. Taking them away first
    // proves that existing cards are updated, not just new ones filled.
    shell.state.redraw([&] { shell.plans().planReadings.clear(); });
    ASSERT_TRUE(settle([&] { return page.findChild<QWidget*>(QStringLiteral("plan.scale.plan-A-101-a")) == nullptr; }));
    shell.state.redraw([&] { shell.plans().planReadings = loaded; });
    ASSERT_TRUE(settle([&] { return page.findChild<QWidget*>(QStringLiteral("plan.scale.plan-A-101-a")) != nullptr; }));
    QStringList head;
    // Only buttons two levels below the page belong to its head; buttons nested deeper, as in the
    // cards, are passed over.
    for (QPushButton* button : page.findChildren<QPushButton*>())
        if (button->objectName().startsWith(QStringLiteral("plans.")) &&
            button->parentWidget()->parentWidget() == &page)
            head << button->objectName();
    EXPECT_EQ(head.mid(0, 3), (QStringList{QStringLiteral("plans.openCad"), QStringLiteral("plans.read"),
                                           QStringLiteral("plans.roomBook")}));
    EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("plans.read.banner")), nullptr);

    // A second run has nothing left; the check box offers everything again.
    dialog = shell.openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(estimate(dialog), QStringLiteral("Alle Pläne sind schon gelesen."));
    EXPECT_FALSE(startButton(dialog)->isEnabled());
    // Ticking the box recounts at once. All 3 files are to be read again, but just 1 is traced,
    // because the others have no definite scale or are no floor plan.
    dialog->findChild<QCheckBox*>(QStringLiteral("plans.read.force"))->setChecked(true);
    EXPECT_TRUE(estimate(dialog).startsWith(QStringLiteral("3 Pläne zu lesen, 1 Grundrisse zu umfahren")));
    EXPECT_TRUE(startButton(dialog)->isEnabled());
    dialog->reject();
}

TEST(ShellPlanReading, ASecondRunWhileOneRunsIsRefused)
{
    ReadingShell shell;
    shell.state.plans = {readingPlan(QStringLiteral("A-101"), QStringLiteral("Grundriss EG"),
                                     shell.pdf(QStringLiteral("grundriss_eg.pdf")))};
    PlanManagerPage page(shell.state, &shell.window);
    page.show();
    std::optional<PlanReadingOutcome> outcome;
    ShellPlanReading::runPlanReading(shell.state, project, shell.files(), false,
                                     [&](const PlanReadingOutcome& o) { outcome = o; });
    // The flag is set before runPlanReading returns, which is what lets the next call be refused
    // without any waiting.
    EXPECT_TRUE(shell.plans().planReadingRunning);
    ShellPlanReading::readAllPlans(shell.state);
    EXPECT_EQ(shell.lastSnack(), QStringLiteral("Die Pläne werden bereits gelesen."));
    // Gives the page a chance to redraw; the banner is created there and not by the call that
    // starts the run.
    QCoreApplication::processEvents();
    // A QPointer becomes null when its widget is deleted, so the last check can tell that the page
    // removed the banner after the run.
    QPointer<QWidget> banner = page.findChild<QWidget*>(QStringLiteral("plans.read.banner"));
    // Not fatal on purpose of the wait below: the running job still writes to the local outcome,
    // so the test has to stay until it is done.
    EXPECT_NE(banner, nullptr) << "the plan manager shows the run";
    ASSERT_TRUE(settle([&] { return outcome.has_value(); }));
    EXPECT_TRUE(settle([&] { return banner.isNull(); }));
}

TEST(ShellPlanReading, StopInTheFirstPhaseSkipsTheRooms)
{
    ReadingShell shell;
    // The file name also serves as plan number, which gives three different plans with one file
    // each.
    for (const QString& name : {QStringLiteral("grundriss_eg.pdf"), QStringLiteral("grundriss_eg_U.pdf"),
                                QStringLiteral("grundriss_eg_L.pdf")})
        shell.state.plans.append(readingPlan(name, QStringLiteral("Grundriss"), shell.pdf(name)));
    const PlanReadingOutcome outcome = shell.run(false, true);
    EXPECT_TRUE(outcome.summary.startsWith(QStringLiteral("Pläne angehalten:"))) << outcome.summary.toStdString();
    // An empty contours text and no log line about rooms show that the tracing phase was never
    // entered, not merely that it found nothing.
    EXPECT_TRUE(outcome.contours.isEmpty());
    EXPECT_FALSE(shell.plans().planReadingRunning);
    EXPECT_EQ(ShellPlanReading::planReadingBanner(shell.state), nullptr);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Pläne lesen: ")));
    EXPECT_FALSE(log.contains(QStringLiteral("Räume umfahren: ")));
}

TEST(ShellPlanReading, APlanThatBecameASectionLosesItsStampRooms)
{
    ReadingShell shell;
    shell.state.plans = {readingPlan(QStringLiteral("A-101"), QStringLiteral("Grundriss EG"),
                                     shell.pdf(QStringLiteral("grundriss_eg.pdf")))};
    shell.run();
    ASSERT_EQ(shell.viewerState()["roomsByPlan"].size(), 1u);
    // Counted before the change, since the log of the second run has to name exactly this number
    // as removed.
    const int rooms = int(shell.viewerState()["roomsByPlan"].front().size());
    ASSERT_GT(rooms, 0);

    // The file stays the same and was already read; only the title changes. The second run, though
    // not forced, still has to drop the contours and rooms.
    shell.state.plans[0].title = QStringLiteral("Schnitt B-B");
    const PlanReadingOutcome outcome = shell.run();
    EXPECT_TRUE(
        PlanReadingRepository(ZarnDatabase::instance(), PlanTitleBlockReader::readPage).contoursOf(project).isEmpty());
    const ordered_json state = shell.viewerState();
    // Both forms of "no rooms" are accepted: the plan's entry is gone, or it is still there with
    // an empty list.
    const ordered_json left = state["roomsByPlan"].empty() ? ordered_json::array() : state["roomsByPlan"].front();
    EXPECT_TRUE(left.empty()) << left.dump();
    EXPECT_TRUE(
        logText().contains(QStringLiteral("Räume umfahren: %1 Räume aus Schnitten/Ansichten entfernt").arg(rooms)));
    EXPECT_TRUE(outcome.contours.isEmpty()) << outcome.contours.toStdString();
}

TEST(ShellPlanReading, AScaleChosenInTheViewerIsTracedAt)
{
    ReadingShell shell;
    const QString floor = shell.pdf(QStringLiteral("grundriss_eg.pdf"));
    shell.state.plans = {readingPlan(QStringLiteral("A-101"), QStringLiteral("Grundriss EG"), floor)};
    // Saved before the run, under the path of the PDF. The title block of this same file gives
    // 1:100, so a result near 50 can come only from this choice.
    PlanviewerStateStore(ZarnDatabase::instance())
        .save(project, {{"selectedScaleByPlan", {{floor.toStdString(), "1:50"}}}});
    shell.run();
    const QMap<QString, PlanStoredContours> contours =
        PlanReadingRepository(ZarnDatabase::instance(), PlanTitleBlockReader::readPage).contoursOf(project);
    ASSERT_EQ(contours.size(), 1);
    // Again 0.002 above the nominal value, as with 100.002. The difference is therefore a fixed
    // addition; a factor would have given 50.001.
    EXPECT_NEAR(contours.first().scale, 50.002, 1e-9);
}

TEST(ShellPlanReading, AnOpenViewerKeepsItsEditAndTheMergedRooms)
{
    ReadingShell shell;
    const QString floor = shell.pdf(QStringLiteral("grundriss_eg.pdf"));
    shell.state.plans = {readingPlan(QStringLiteral("A-101"), QStringLiteral("Grundriss EG"), floor)};
    ProjectInfo info;
    info.id = project;
    info.number = QStringLiteral("P-45");
    info.name = QStringLiteral("Lesen");
    shell.state.projects.append(info);
    shell.state.moduleIndex = ShellPlansState::moduleIndex;
    PlansModulePage module(shell.state, &shell.window);
    ShellPlans::openPlanViewer(shell.state, shell.state.plans.first());
    // Opening takes several turns of the event loop. Before the session is loaded and lists the
    // file, an edit would not act on the stored document.
    ASSERT_TRUE(settle([&] {
        EmbeddedPlanViewer* viewer = module.viewer();
        return viewer && viewer->page()->session().state().loaded &&
               viewer->page()->session().document().data().openPdfPaths.contains(floor);
    }));
    // A reference into the viewer's page, valid only as long as the module keeps that viewer.
    PlanViewerSession& session = module.viewer()->page()->session();
    // The plans state has to point to this very session, which ties the run to the document open
    // on screen.
    ASSERT_EQ(shell.plans().embeddedSession, &session);

    // An edit whose save is still waiting when the run begins.
    arrangeDocument(session).showQuantityLegend = true;
    arrangeDocument(session).zoomByPlan.insert(floor, 2.5);
    // Leaves the save pending, so the run begins while the database still holds the document
    // without these two edits.
    session.scheduleSave();
    shell.run();
    // Three things can be missing while the merge is under way: the entry for the plan, the list
    // behind it, and rooms in that list.
    ASSERT_TRUE(settle([&] {
        const RoomList* rooms = session.document().data().roomsByPlan.find(floor);
        return rooms && *rooms && !(*rooms)->empty();
    })) << "the viewer reads the merged document";
    EXPECT_TRUE(session.document().data().showQuantityLegend);
    ASSERT_NE(session.document().data().zoomByPlan.find(floor), nullptr);
    EXPECT_DOUBLE_EQ(*session.document().data().zoomByPlan.find(floor), 2.5) << "the view on screen stays";
    EXPECT_EQ(session.document().data().openPdfPaths, QStringList{floor});

    // Its next save writes the merged rooms back, not the copy it held before.
    QSignalSpy saved(&session, &PlanViewerSession::stateSaved);
    session.scheduleSave();
    // The signal alone is not enough, as it may belong to an earlier save while a newer one still
    // waits; nothing may be pending either.
    ASSERT_TRUE(settle([&] { return !saved.isEmpty() && !session.savePending(); }));
    const ordered_json stored = shell.viewerState();
    ASSERT_EQ(stored["roomsByPlan"].size(), 1u) << stored["roomsByPlan"].dump();
    EXPECT_GT(stored["roomsByPlan"].front().size(), 0u);
    // Rooms from the run and the edit made by hand stand together in the database, so neither side
    // has overwritten the other.
    EXPECT_EQ(stored["showQuantityLegend"], true);
}
