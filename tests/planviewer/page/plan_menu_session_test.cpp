// The menu row's menus and the action words, on a loaded session without a view.
#include "core/data/zarn_database.h"
#include "core/plan/planviewer_storage.h"
#include "planviewer/page/plan_menu_controller.h"
#include "planviewer/page/plan_menu_model.h"
#include "planviewer/page/plan_persistence_controller.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/support/recording_host.h"
#include "planviewer/support/session_state_access.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

// Ties the inserted project, the session parameters and the name of the saved state file together.
const QString menuProject = QStringLiteral("p-menu");

// Owns a loaded session on a fresh database with a recording host in place of a page. Tests set up
// state directly through the accessors and then act through the menus, the action words or the
// controllers.
struct Menus {
    // Declared before the session, because the session is given a pointer to it and must not
    // outlive it.
    RecordingHost host;
    std::unique_ptr<PlanViewerSession> session;

    // The database and project exist before the session is built, and the host is set before
    // start(). Loading finishes later, so the constructor waits up to five seconds for it. EXPECT
    // is used because gtest's fatal assertions cannot be used in a constructor.
    explicit Menus(std::function<void()> ownWindow = {})
    {
        ZarnTestDatabase::fresh();
        ZarnTestDatabase::insertProject(menuProject);
        PlanViewerParams params;
        params.projectId = menuProject;
        params.onOpenInOwnWindow = std::move(ownWindow);
        session = std::make_unique<PlanViewerSession>(std::move(params));
        session->setHost(&host);
        session->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return session->state().loaded; }, 5000));
    }
    // Ends the session first and then waits for outstanding asynchronous work, so that nothing
    // runs on into the next fixture's fresh database.
    ~Menus()
    {
        session.reset();
        ZarnAsync::waitForIdle();
    }

    PlanViewerPageState& state() { return arrangeState(*session); }

    PlanStateDocument& doc() { return arrangeDocument(*session); }

    PlanSelection& sel() { return arrangeSelection(*session); }

    // Sets the paths in the document without opening anything, so the files need not exist. Tests
    // also pass an empty list to return to the state without a plan.
    void openPlans(const QStringList& paths)
    {
        doc().openPdfPaths = paths;
        doc().activePdfIndex = 0;
    }

    // Builds the row anew on each call and returns a copy, so the result shows the state at that
    // moment. An unknown title records a failure and yields an empty menu.
    PlanMenu menu(const QString& title)
    {
        for (PlanMenu& m : session->menu().buildMenuRow())
            if (m.title == title)
                return m;
        ADD_FAILURE() << "no menu " << title.toStdString();
        return {};
    }

    // Chooses the entry as the menu row does; fails when it is missing or disabled.
    void choose(const QString& title, const QString& label)
    {
        // The entry points into this menu, so the copy must stay alive until run() has been
        // called.
        const PlanMenu m = menu(title);
        const PlanMenuEntry* entry = m.entry(label);
        // A fatal assertion leaves just this helper. The calling test goes on with its next line.
        ASSERT_TRUE(entry) << label.toStdString();
        ASSERT_TRUE(entry->enabled()) << label.toStdString();
        entry->run();
    }

    QStringList labels(const QString& title)
    {
        QStringList list;
        for (const PlanMenuEntry& e : menu(title).entries)
            list << e.label;
        return list;
    }

    // Reads the state from disk, not from the session. If the file cannot be opened, the result is
    // a null JSON value.
    static ordered_json savedState()
    {
        QFile file(ZarnDatabase::instance().dataDirectory() + QLatin1Char('/') +
                   PlanviewerStorage::stateFileName(menuProject));
        return file.open(QIODevice::ReadOnly) ? ZarnJson::parse(file.readAll()) : ordered_json();
    }
};

using Label = std::pair<QString, QString>; // title, entry

} // namespace

TEST(PlanMenuSession, EightTitlesInOrderAndTheOwnWindowEntryOnlyWithItsOperation)
{
    // Lives outside the block so that it outlasts the session whose callback refers to it.
    int opened = 0;
    {
        // The inner block ends this session before the second fixture sets up the database again.
        Menus embedded([&opened] { ++opened; });
        QStringList titles;
        for (const PlanMenu& m : embedded.session->menu().buildMenuRow())
            titles << m.title;
        EXPECT_EQ(titles, (QStringList{"Datei", "Bearbeiten", "Ansicht", "Markup", "Messen", "Räume", "Planinhalt",
                                       "Vergleich"}));
        EXPECT_EQ(embedded.labels("Datei"),
                  (QStringList{"Plan herunterladen", "Drucken", "Im Standardprogramm öffnen",
                               "PDF mit Markups exportieren …", "In eigenem Fenster öffnen"}));
        EXPECT_EQ(embedded.labels("Bearbeiten"),
                  (QStringList{"Rückgängig  (Strg+Z)", "Wiederholen  (Strg+Y)", "-", "Im Plan suchen  (Strg+F)", "-",
                               "Auswahl löschen  (Entf)", "Letzten Punkt zurücknehmen  (Rücktaste)",
                               "Aktion abbrechen  (Esc)", "-", "Alle Messungen dieses Plans löschen …"}));
        embedded.choose("Datei", "In eigenem Fenster öffnen");
        EXPECT_EQ(opened, 1);
    }
    // Without a callback the fifth entry of "Datei" is left out altogether, not merely disabled.
    Menus detached;
    EXPECT_EQ(detached.menu("Datei").entries.size(), 4u);
    EXPECT_FALSE(detached.menu("Datei").entry("In eigenem Fenster öffnen"));
}

TEST(PlanMenuSession, WithoutAPlanOnlyThePlanEntriesAreDisabledAndTheViewEntriesDoNothing)
{
    // The empty callback brings the own window entry into the menu, so its enabled state is
    // checked in both passes too.
    Menus menus([] {});
    // Entries missing from this set must be enabled even without a plan, so a new entry that needs
    // a plan has to be added here.
    const std::set<Label> planOnly = {
        {"Datei", "Plan herunterladen"},
        {"Datei", "Drucken"},
        {"Datei", "Im Standardprogramm öffnen"},
        {"Datei", "PDF mit Markups exportieren …"},
        {"Bearbeiten", "Im Plan suchen  (Strg+F)"},
        {"Bearbeiten", "Alle Messungen dieses Plans löschen …"},
        {"Messen", "Kalibrierung entfernen"},
    };
    for (const bool planOpen : {false, true}) {
        if (planOpen)
            menus.openPlans({QStringLiteral("/p/eg.pdf")});
        for (const PlanMenu& m : menus.session->menu().buildMenuRow()) {
            for (const PlanMenuEntry& e : m.entries) {
                if (e.separator()) {
                    EXPECT_FALSE(e.enabled());
                    continue;
                }
                // Without a plan, "Drucken" is in the set and gives false, while "Rückgängig" is
                // not and gives true, even with nothing to undo. With a plan each entry is
                // expected to be enabled.
                const bool expected = planOpen || !planOnly.count({m.title, e.label});
                EXPECT_EQ(e.enabled(), expected) << m.title.toStdString() << " / " << e.label.toStdString()
                                                 << (planOpen ? " with a plan" : " without a plan");
            }
        }
    }

    // No plan in the viewer: fitting, zooming and paging change nothing.
    menus.openPlans({});
    // Created after the plans are cleared, so it counts just the signals caused by the chosen
    // entries.
    QSignalSpy changes(menus.session.get(), &PlanViewerSession::changed);
    for (const QString label :
         {"Plan einpassen", "Vergrößern", "Verkleinern", "Nächste Seite  (Bild ab)", "Vorherige Seite  (Bild auf)"})
        menus.choose(QStringLiteral("Ansicht"), label);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(menus.session->savePending());
}

TEST(PlanMenuSession, ToolLabelsEntryFollowsTheFlagAndTheChoiceIsSaved)
{
    Menus menus;
    ASSERT_FALSE(menus.doc().showToolbarLabels);
    const QString show = QStringLiteral("Beschriftung der Werkzeuge anzeigen");
    const QString hide = QStringLiteral("Beschriftung der Werkzeuge ausblenden");
    EXPECT_TRUE(menus.menu("Ansicht").entry(show));
    EXPECT_FALSE(menus.menu("Ansicht").entry(hide));

    menus.choose("Ansicht", show);
    EXPECT_TRUE(menus.doc().showToolbarLabels);
    EXPECT_EQ(menus.labels("Ansicht").last(), hide);
    EXPECT_TRUE(menus.session->savePending());
    // The change is still pending at this point. Closing the session has to write it before the
    // file is read.
    menus.session->closeDown();
    // The fallback is false, so a missing key fails the check just as a wrong value does.
    EXPECT_EQ(Menus::savedState().value("showToolbarLabels", false), true);
}

TEST(PlanMenuSession, CancelActionEndsTheModesButKeepsTheArmedToolAndSavesNothing)
{
    Menus menus;
    menus.openPlans({QStringLiteral("/p/eg.pdf")});
    menus.session->setTool(PlanTool::area);
    // Both references point into the live session, so they show what the menu entry changes
    // without being fetched again.
    PlanViewerPageState& s = menus.state();
    PlanSelection& sel = menus.sel();
    // Arranges a half-drawn area, selections, an armed markup, a pending object and room tracing
    // at once, so that a single cancel has to clear every one of them.
    s.polygonPoints = {QPointF(1, 1), QPointF(5, 1)};
    sel.selectedMeasurementId = QStringLiteral("m1");
    sel.selectedObjectId = QStringLiteral("o1");
    sel.markupKind = PlanMarkupKind::cloud;
    sel.pendingObjectType = ProjectObjectType::task;
    s.roomTracing = true;
    s.roomAutoDetect = true;
    s.tracePoints = {QPointF(2, 2)};
    s.retraceRoomId = QStringLiteral("r1");

    menus.choose("Bearbeiten", "Aktion abbrechen  (Esc)");
    EXPECT_EQ(s.tool, PlanTool::area);
    EXPECT_TRUE(s.polygonPoints.isEmpty());
    // Tests whether each optional holds a value. One that is still set makes the whole expression
    // true and fails the check.
    EXPECT_FALSE(sel.selectedMeasurementId || sel.selectedObjectId || sel.markupKind || sel.pendingObjectType ||
                 s.retraceRoomId);
    EXPECT_FALSE(s.roomTracing || s.roomAutoDetect);
    EXPECT_TRUE(s.tracePoints.isEmpty());
    EXPECT_FALSE(menus.session->savePending());
}

TEST(PlanMenuSession, RoomListOnlySwitchesTheSidebarTabAndRecognitionDisablesRecognizeAll)
{
    Menus menus;
    menus.openPlans({QStringLiteral("/p/eg.pdf")});
    menus.session->setTool(PlanTool::count);
    // Hidden on purpose: the entry must switch the tab without opening the panel, changing the
    // tool or starting a trace.
    menus.doc().leftPanelVisible = false;
    menus.host.snacks.clear();

    menus.choose("Räume", "Raumliste öffnen");
    EXPECT_EQ(menus.state().leftSidebarTab, 5);
    EXPECT_FALSE(menus.doc().leftPanelVisible);
    EXPECT_EQ(menus.state().tool, PlanTool::count);
    EXPECT_FALSE(menus.state().roomTracing);
    EXPECT_TRUE(menus.host.snacks.isEmpty());

    const QString recognizeAll = QStringLiteral("Alle Räume erkennen (Stempel + Kontur)");
    // Raises one flag at a time, which shows that either of them alone disables the entry and that
    // clearing it enables the entry again.
    for (bool* running : {&menus.state().recognizingRoom, &menus.state().recognizingAllRooms}) {
        *running = true;
        // The menu is a temporary that lives until the end of this statement, so the entry pointer
        // must not be kept.
        EXPECT_FALSE(menus.menu("Räume").entry(recognizeAll)->enabled());
        *running = false;
        EXPECT_TRUE(menus.menu("Räume").entry(recognizeAll)->enabled());
    }
}

TEST(PlanMenuSession, ActionWordsAreExactAndAnUnknownWordChangesNothing)
{
    Menus menus;
    menus.openPlans({QStringLiteral("/p/eg.pdf")});
    menus.session->setTool(PlanTool::length);
    // Snapshot of the project data, which catches a change that sends no signal.
    const ordered_json before = menus.session->persistence().currentProjectStateData();
    QSignalSpy changes(menus.session.get(), &PlanViewerSession::changed);
    // Near misses in case, trailing space and separator, plus the empty word. Matching must be
    // exact, without trimming or folding.
    for (const QString word : {"", "Cancel_action", "TOGGLE_LABELS", "toggle_labels ", "markup cloud", "tool-hand"})
        menus.session->menu().handleTopMenuAction(word);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(menus.session->persistence().currentProjectStateData(), before);
    EXPECT_EQ(menus.state().tool, PlanTool::length);
    EXPECT_FALSE(menus.state().showMeasurementLabels);

    // Measurement values on the plan: transient, not saved.
    menus.session->menu().handleTopMenuAction(QStringLiteral("toggle_labels"));
    EXPECT_TRUE(menus.state().showMeasurementLabels);
    EXPECT_FALSE(menus.session->savePending());

    // Pairs an action word with the condition that must hold right after it has run.
    struct Case {
        const char* word;
        std::function<bool(const PlanViewerPageState&, const PlanSelection&)> holds;
    };
    // The cases share one session and are not reset, so their order matters: "rfi" must clear the
    // markup kind left by "markup_cloud", and "room_capture" must clear the pending object left by
    // "rfi".
    const std::vector<Case> cases = {
        {"tool_hand", [](const PlanViewerPageState& s, const PlanSelection&) { return s.tool == PlanTool::hand; }},
        {"markup_cloud",
         [](const PlanViewerPageState& s, const PlanSelection& sel) {
             return sel.markupKind == PlanMarkupKind::cloud && s.tool == PlanTool::select;
         }},
        {"rfi",
         [](const PlanViewerPageState&, const PlanSelection& sel) {
             return sel.pendingObjectType == ProjectObjectType::rfi && !sel.markupKind;
         }},
        {"room_capture", [](const PlanViewerPageState& s,
                            const PlanSelection& sel) { return s.roomTracing && !sel.pendingObjectType; }},
        {"toggle_quantities",
         [&menus](const PlanViewerPageState&, const PlanSelection&) { return menus.doc().bottomPanelVisible; }},
    };
    for (const Case& c : cases) {
        menus.session->menu().handleTopMenuAction(QString::fromLatin1(c.word));
        EXPECT_TRUE(c.holds(menus.state(), menus.sel())) << c.word;
    }

    // The overlay word turns a shown overlay off; otherwise it asks for the comparison.
    menus.state().revisionOverlayEnabled = true;
    menus.host.snacks.clear();
    menus.session->menu().handleTopMenuAction(QStringLiteral("overlay"));
    EXPECT_FALSE(menus.state().revisionOverlayEnabled);
    EXPECT_TRUE(menus.host.snacks.isEmpty());
    // With the overlay off, the same word now asks for a comparison. One plan is open and two are
    // needed, so the host gets the message.
    menus.session->menu().handleTopMenuAction(QStringLiteral("overlay"));
    EXPECT_EQ(menus.host.snacks, QStringList{"Öffne zuerst mindestens zwei Planrevisionen."});
}

TEST(PlanMenuSession, RoomAndObjectToolsArmTheirModeAndEndTheOthers)
{
    Menus menus;
    menus.session->rooms().activateRoomCapture();
    menus.session->rooms().activateRoomAutoDetection();
    // Both commands refuse with the same text, hence a list holding it twice, and neither mode is
    // switched on.
    EXPECT_EQ(menus.host.snacks, QStringList(2, QStringLiteral("Bitte zuerst einen Plan öffnen.")));
    EXPECT_FALSE(menus.state().roomTracing || menus.state().roomAutoDetect);

    menus.openPlans({QStringLiteral("/p/eg.pdf")});
    PlanViewerPageState& s = menus.state();
    PlanSelection& sel = menus.sel();
    // Writes the fields directly, which allows a mix of modes and selections at once. Whatever the
    // command under test leaves behind then shows up in the checks.
    const auto armEverything = [&] {
        s.tool = PlanTool::area;
        sel.markupKind = PlanMarkupKind::pen;
        sel.pendingObjectType = ProjectObjectType::defect;
        sel.activeQuantityTool = QuantityTool{};
        sel.selectedMeasurementId = QStringLiteral("m1");
        sel.selectedObjectId = QStringLiteral("o1");
        sel.selectedRoomId = QStringLiteral("r1");
        s.polygonPoints = {QPointF(1, 1)};
        s.tracePoints = {QPointF(1, 1)};
        s.retraceRoomId = QStringLiteral("r2");
    };
    armEverything();
    // Zeroed here so that the count of 1 below belongs to this one command.
    menus.host.focusRequests = 0;
    menus.choose("Räume", "Raum manuell umfahren");
    EXPECT_TRUE(s.roomTracing);
    EXPECT_FALSE(s.roomAutoDetect);
    EXPECT_EQ(s.leftSidebarTab, 5);
    EXPECT_EQ(s.tool, PlanTool::select);
    EXPECT_FALSE(sel.markupKind || sel.pendingObjectType || sel.activeQuantityTool || sel.selectedMeasurementId ||
                 sel.selectedObjectId || sel.selectedRoomId || s.retraceRoomId);
    EXPECT_TRUE(s.tracePoints.isEmpty());
    EXPECT_EQ(menus.host.focusRequests, 1);

    // Taking a room from its stamp needs the plan drawn in the view.
    menus.host.snacks.clear();
    menus.session->rooms().activateRoomAutoDetection();
    EXPECT_EQ(menus.host.snacks, QStringList{"Der PDF-Plan ist noch nicht vollständig bereit."});
    // A refused detection must leave the manual trace running. The modes may change just when the
    // new one can really start.
    EXPECT_TRUE(s.roomTracing);

    armEverything();
    // armEverything() does not touch this flag, so it is set here to check that capturing an
    // object ends a trace.
    s.roomTracing = true;
    menus.choose("Planinhalt", "Aufgabe erfassen");
    EXPECT_EQ(sel.pendingObjectType, ProjectObjectType::task);
    EXPECT_EQ(s.tool, PlanTool::select);
    EXPECT_FALSE(s.roomTracing || sel.markupKind || sel.activeQuantityTool || s.retraceRoomId);
    EXPECT_TRUE(s.polygonPoints.isEmpty());
    EXPECT_TRUE(s.tracePoints.isEmpty());
}

TEST(PlanMenuSession, EntriesOpenTheirChoosersOrSayWhatTheyNeedFirst)
{
    Menus menus;
    // Two plans are needed, because with one the overlay entry would stop at its message and never
    // reach the chooser.
    menus.openPlans({QStringLiteral("/p/eg.pdf"), QStringLiteral("/p/og.pdf")});
    // The revision overlay opens its chooser, which this host declines: nothing changes.
    menus.host.snacks.clear();
    menus.choose("Vergleich", "Revisions-Overlay …");
    EXPECT_TRUE(menus.host.snacks.isEmpty());
    EXPECT_FALSE(menus.state().revisionOverlayEnabled);
    // The door list of plans in a drive's first folder comes from the file dialog at once.
    menus.host.snacks.clear();
    menus.choose("Räume", "Türliste einlesen (Excel) …");
    // The inner list holds the extensions of a single request, so this also checks that the file
    // dialog was asked for exactly once.
    EXPECT_EQ(menus.host.filePickExtensions, QList<QStringList>{{"xlsx"}});
    EXPECT_TRUE(menus.host.snacks.isEmpty());
    // The take-off by finish first needs traced rooms with a finish.
    menus.host.snacks.clear();
    menus.choose("Räume", "Aufmaß nach Ausbau → LV …");
    EXPECT_EQ(menus.host.snacks, QStringList{"Noch keine umfahrenen Räume mit Ausbau. Zuerst „Alle Räume erkennen“ "
                                             "oder im Planmanager „Pläne lesen“."});
    // Recognising all rooms first needs the plan drawn.
    menus.host.snacks.clear();
    // The entry is enabled although no view has drawn the plan. That condition is checked when it
    // runs and answered with a message.
    menus.choose("Räume", "Alle Räume erkennen (Stempel + Kontur)");
    EXPECT_EQ(menus.host.snacks, QStringList{"Bitte zuerst einen vollständig geladenen PDF-Plan öffnen."});
    EXPECT_EQ(menus.state().leftSidebarTab, 5);
}

TEST(PlanMenuSession, EntriesOfTheViewerItselfRunFromTheMenuRowAndTheirWords)
{
    Menus menus;
    menus.openPlans({QStringLiteral("/p/eg.pdf")});

    // Undo and redo take the last edit back and forth, each saved.
    PlanMarkup markup;
    markup.id = QStringLiteral("mk-menu");
    markup.kind = PlanMarkupKind::rectangle;
    // Must equal the path of the open plan, because the checks below read the markups of the
    // active plan.
    markup.planPath = QStringLiteral("/p/eg.pdf");
    menus.session->addMarkupUndoable(markup);
    menus.choose("Bearbeiten", "Rückgängig  (Strg+Z)");
    // After the undo the plan still has its list of markups, which is now empty.
    EXPECT_TRUE(menus.session->document().activeMarkups()->empty());
    EXPECT_TRUE(menus.session->savePending());
    menus.choose("Bearbeiten", "Wiederholen  (Strg+Y)");
    EXPECT_EQ(menus.session->document().activeMarkups()->size(), 1u);

    // The scale commands: a plan without a calibration says so; the picks wait for their corners.
    menus.host.snacks.clear();
    // An open plan is enough to enable this entry, so the missing calibration is reported when it
    // runs.
    menus.choose("Messen", "Kalibrierung entfernen");
    EXPECT_EQ(menus.host.snacks, QStringList{"Dieser Plan ist nicht kalibriert."});
    menus.choose("Messen", "Maßstab über Referenz kalibrieren …");
    EXPECT_TRUE(menus.state().calibrationStart);
    // Cleared so that the action word has to start the calibration itself. The value left by the
    // menu entry would otherwise satisfy the next check.
    menus.state().calibrationStart.reset();
    menus.session->menu().handleTopMenuAction(QStringLiteral("calibrate"));
    EXPECT_TRUE(menus.state().calibrationStart);
    menus.choose("Messen", "Bereichsmaßstab …");
    EXPECT_TRUE(menus.state().localScaleRegionStart);

    // The tool chest's questions, and the file dialog of "open_pdf", which this host declines.
    menus.session->setTool(PlanTool::hand);
    menus.host.snacks.clear();
    menus.choose("Markup", "Als Werkzeug-Vorlage speichern");
    EXPECT_EQ(menus.host.snacks, QStringList{"Zuerst ein Markup- oder Messwerkzeug wählen oder ein Markup auswählen."});
    menus.choose("Markup", "Mein Name für Markups …");
    // Guards the access to last() below, which needs a list that is not empty.
    ASSERT_FALSE(menus.host.toolNameQuestions.isEmpty());
    EXPECT_EQ(menus.host.toolNameQuestions.last().first, "Mein Name für Markups und Antworten");
    menus.session->menu().handleTopMenuAction(QStringLiteral("open_pdf"));
    EXPECT_EQ(menus.host.filePickExtensions, QList<QStringList>{{"pdf"}});
    // The declined file dialog must leave the open plans as they were.
    EXPECT_EQ(menus.doc().openPdfPaths.size(), 1);
}
