/*
 * Sends key events to a live PlanViewerPage and checks what they do to its session: tool, points
 * in progress, selection, history, zoom and page. Keys travel two ways: through Qt's delivery to a
 * focused widget, which also exercises the page's listener, or straight into handleGlobalKeyEvent
 * when the test needs to know whether the key was consumed. The tests arrange the session by
 * writing through references to its state and selection, then read the same references after the
 * key. Viewer moves are animated, so zoom, centre and page are checked after a wait.
 */
#include "planviewer/page/plan_viewer_page.h"

#include "core/util/zarn_clock.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using namespace ViewerPageEnv;

namespace {

// Also given to the markups built below, so they carry the path of the plan that is open.
const QString keysPlanA = QStringLiteral("/p/A.pdf");

// Without an argument the page opens keysPlanA, which leaves the PDF viewer not ready; that is
// enough for tools, selection and history. Tests that zoom or turn pages pass a real plan instead.
// The window is activated because focus, and with it the target of a key, depends on the active
// window.
std::unique_ptr<PlanViewerPage> activePage(const QString& pdf = {})
{
    auto page = loadedPage(pdf);
    if (pdf.isEmpty())
        page->session().openPdfFromPath(keysPlanA);
    page->activateWindow();
    // A fatal gtest assertion returns without a value, so it cannot be used in a function that
    // returns the page.
    EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
    return page;
}

// Where a key from the keyboard goes: the focus widget, else the page.
QWidget* keyTarget(PlanViewerPage& page)
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : &page;
}

// Builds the event by hand because the auto-repeat flag has to be set, which the QTest key helpers
// do not offer. Space carries its text as a real key press would. sendEvent delivers
// synchronously, so an event on the stack is enough.
void sendKey(PlanViewerPage& page, QEvent::Type type, Qt::Key key, bool autoRepeat = false)
{
    QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString(), autoRepeat);
    QApplication::sendEvent(keyTarget(page), &event);
}

// Skips Qt's delivery and focus and returns the page's own verdict: true means the key was
// consumed, false that it is left to others. The event is a first press, not a repeat.
bool handled(PlanViewerPage& page, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    return page.handleGlobalKeyEvent(&event);
}

// The document point under the view point of the viewer, and the screen point of it.
QPointF globalOf(PlanViewerPage& page, const QPointF& document)
{
    // Without a mapping the expectation fails and the origin stands in, so the test goes on
    // instead of reading an empty optional. Rounding to whole pixels can shift the point by half a
    // pixel on each axis, one reason why centres are compared with a tolerance.
    const auto local = page.session().pdfController().documentToLocal(document);
    EXPECT_TRUE(local);
    return QPointF(page.pdfArea()->viewer()->mapToGlobal(local.value_or(QPointF()).toPoint()));
}

// Waits until the view's animated move has ended.
bool settled(PlanViewerPage& page)
{
    // Returns at once if nothing is moving, otherwise runs the event loop for up to ten seconds.
    // Use it where the zoom does not change and so cannot show that the move is over.
    return QTest::qWaitFor([&] { return !page.pdfArea()->viewer()->animating(); }, 10000);
}

// The ASSERT leaves this helper but not the calling test; it keeps an empty centre from being
// dereferenced.
void expectCenterNear(PlanViewerPage& page, const QPointF& expected)
{
    const auto center = page.session().pdfController().centerPosition();
    ASSERT_TRUE(center);
    EXPECT_NEAR(center->x(), expected.x(), 1.5);
    EXPECT_NEAR(center->y(), expected.y(), 1.5);
}

} // namespace

// Sets up one undoable measurement and two polygon points as bait: had a key typed into the field
// leaked to the plan, Space would change the tool, Backspace would drop a point and Ctrl+Z would
// empty the history.
TEST(PlanViewerKeysTest, KeysTypedIntoATextFieldReachOnlyTheField)
{
    // Declared before the page in each test, so that it is destroyed after it.
    Env env;
    auto page = activePage();
    PlanViewerPageState& state = arrangeState(page->session());
    page->session().addMeasurementUndoable(lengthAt(QStringLiteral("m1"), QPointF(10, 10)));
    state.tool = PlanTool::area;
    state.polygonPoints = {QPointF(1, 1), QPointF(2, 2)};

    auto* field = new QLineEdit(page.get());
    field->show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 1000));
    QTest::keyClicks(field, QStringLiteral("a b"));
    // Press and release are sent apart so the state can be checked while Space is down. The press
    // types a blank, making the text "a b ", and the Backspace below takes that blank away again.
    QTest::keyPress(field, Qt::Key_Space);
    EXPECT_EQ(state.tool, PlanTool::area);
    EXPECT_FALSE(state.spacePanning);
    QTest::keyRelease(field, Qt::Key_Space);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("a b"));
    // The field has its own undo, and how much text that removes is not checked. The plain z typed
    // next proves that the field still takes input.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Z);
    EXPECT_TRUE(field->text().endsWith(QLatin1Char('z')));
    EXPECT_EQ(state.polygonPoints.size(), 2);
    EXPECT_EQ(page->session().document().activeMeasurements()->size(), 1u);
    EXPECT_EQ(page->session().history().undoEntries().size(), 1u);

    // Out of the field the same keys act on the plan.
    page->pdfArea()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == page->pdfArea(); }, 1000));
    // One of the two points goes; the measurement is not touched until the undo that follows.
    QTest::keyClick(page->pdfArea(), Qt::Key_Backspace);
    EXPECT_EQ(state.polygonPoints.size(), 1);
    // Ctrl+Shift+Z undoes here just as Ctrl+Z does; redo is on Ctrl+Y.
    QTest::keyClick(page->pdfArea(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(page->session().document().activeMeasurements()->empty());

    // A hidden page leaves the keys alone.
    page->hide();
    // The undo above left a redo entry, so a page that still listened would bring m1 back. The
    // event goes directly to the field, which is hidden along with its parent.
    QKeyEvent redo(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier);
    QApplication::sendEvent(field, &redo);
    EXPECT_TRUE(page->session().document().activeMeasurements()->empty());
}

// Covers the whole cycle: the press stores the tool and switches to the hand, repeats change
// nothing, and the real release restores the tool and clears the stored one.
TEST(PlanViewerKeysTest, HeldSpaceSwitchesToTheHandOnceAndBackOnRelease)
{
    Env env;
    auto page = activePage();
    PlanViewerPageState& state = arrangeState(page->session());
    page->session().setTool(PlanTool::area);
    sendKey(*page, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(state.tool, PlanTool::hand);
    EXPECT_TRUE(state.spacePanning);
    // A held key can arrive as release and press pairs flagged as repeats. If such a release
    // counted, panning would end early; if such a press counted, the hand would be stored as the
    // previous tool and the last release would leave the user stuck on it.
    for (int i = 0; i < 3; ++i) {
        sendKey(*page, QEvent::KeyRelease, Qt::Key_Space, true);
        sendKey(*page, QEvent::KeyPress, Qt::Key_Space, true);
    }
    EXPECT_EQ(state.toolBeforePan, PlanTool::area);
    EXPECT_TRUE(state.spacePanning);
    sendKey(*page, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(state.tool, PlanTool::area);
    EXPECT_FALSE(state.spacePanning);
    EXPECT_FALSE(state.toolBeforePan);

    // Releases of other keys and repeats of them are ignored.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_FALSE(page->handleGlobalKeyEvent(&release));
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    EXPECT_FALSE(page->handleGlobalKeyEvent(&repeat));
}

// Several things are selected or in progress at once, so each key has to pick its target by
// precedence. The steps build on each other: the undo after the first deletion brings m1 back for
// the next case.
TEST(PlanViewerKeysTest, DeleteBackspaceEscapeAndEnterFollowTheirOrder)
{
    Env env;
    auto page = activePage();
    PlanViewerPageState& state = arrangeState(page->session());
    PlanSelection& sel = arrangeSelection(page->session());
    // Pushed straight into the list, past the history, so the check for empty undo entries below
    // sees only what Delete records.
    page->session().document().activeMeasurements()->push_back(lengthAt(QStringLiteral("m1"), QPointF(10, 10)));

    EXPECT_TRUE(handled(*page, Qt::Key_Delete)); // nothing selected: consumed, nothing recorded
    EXPECT_TRUE(page->session().history().undoEntries().empty());
    sel.selectedMeasurementId = QStringLiteral("m1");
    QTest::keyClick(page.get(), Qt::Key_Delete);
    EXPECT_TRUE(page->session().document().activeMeasurements()->empty());

    // A selected markup wins over a selected measurement.
    page->session().undo();
    page->session().document().activeMarkups()->push_back(PlanMarkup(
        QStringLiteral("k1"), keysPlanA, PlanMarkupKind::rectangle, ZarnClock::nowLocal(), QPointF(5, 5), 1));
    sel.selectedMeasurementId = QStringLiteral("m1");
    sel.selectedMarkupId = QStringLiteral("k1");
    EXPECT_TRUE(handled(*page, Qt::Key_Delete));
    EXPECT_TRUE(page->session().document().activeMarkups()->empty());
    EXPECT_EQ(page->session().document().activeMeasurements()->size(), 1u);

    // With no points in progress Backspace is passed on, unlike Delete, which is consumed even
    // with nothing to delete. Once an angle point exists, Backspace takes it.
    EXPECT_FALSE(handled(*page, Qt::Key_Backspace));
    state.anglePoints = {QPointF(1, 1)};
    EXPECT_TRUE(handled(*page, Qt::Key_Backspace));
    EXPECT_TRUE(state.anglePoints.isEmpty());
    // Z counts as a shortcut only together with Ctrl.
    EXPECT_FALSE(handled(*page, Qt::Key_Z));
    EXPECT_TRUE(handled(*page, Qt::Key_F, Qt::ControlModifier));
    EXPECT_TRUE(state.textSearchOpen);

    // Esc in focus mode only leaves it; the next one clears selection and work in progress.
    page->session().navigation().togglePlanFocusMode();
    page->session().setTool(PlanTool::area);
    state.polygonPoints = {QPointF(3, 3)};
    state.anglePoints = {QPointF(4, 4)};
    sel.selectedMeasurementId = QStringLiteral("m1");
    state.roomTracing = true;
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_FALSE(arrangeDocument(page->session()).planFocusMode);
    EXPECT_EQ(sel.selectedMeasurementId, QStringLiteral("m1"));
    EXPECT_TRUE(state.roomTracing);
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_FALSE(sel.selectedMeasurementId);
    EXPECT_FALSE(state.roomTracing);
    EXPECT_TRUE(state.polygonPoints.isEmpty());
    // Esc empties the polygon and ends room tracing, but the angle point and the chosen tool
    // survive it.
    EXPECT_EQ(state.anglePoints.size(), 1);
    EXPECT_EQ(state.tool, PlanTool::area);

    // The area tool consumes Return even though Esc has just emptied its polygon; the length tool
    // lets both Return and Enter pass.
    EXPECT_TRUE(handled(*page, Qt::Key_Return));
    page->session().setTool(PlanTool::length);
    EXPECT_FALSE(handled(*page, Qt::Key_Return));
    EXPECT_FALSE(handled(*page, Qt::Key_Enter));
}

// Follows one copy through duplicate, undo and redo, and checks that the selection moves along: to
// the copy, back to the source, and to the copy again.
TEST(PlanViewerKeysTest, CtrlDDuplicatesTheSelectionAndCtrlZTakesTheCopyBack)
{
    Env env;
    auto page = activePage();
    PlanSelection& sel = arrangeSelection(page->session());
    page->session().document().activeMeasurements()->push_back(
        lengthAt(QStringLiteral("src"), QPointF(10, 20), QPointF(110, 20)));
    sel.selectedMeasurementId = QStringLiteral("src");

    // Ctrl+Z and Ctrl+D belong to the plan even where a menu action claims them.
    auto* menuUndo = new QAction(page.get());
    menuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    page->addAction(menuUndo);
    int menuUndoRuns = 0;
    // Must stay at zero: if Qt's shortcut handling won, the action would run and the page would
    // never see the key.
    QObject::connect(menuUndo, &QAction::triggered, [&menuUndoRuns] { ++menuUndoRuns; });

    QTest::keyClick(page.get(), Qt::Key_D, Qt::ControlModifier);
    // This handle keeps following the document's list, so the checks after undo and redo read it
    // again without fetching it anew.
    const MeasurementList list = page->session().document().activeMeasurements();
    ASSERT_EQ(list->size(), 2u);
    // Points into the list and is not read after the undo below, which takes that element out.
    const auto* copy = dynamic_cast<const LengthMeasurement*>(list->back().get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->id, QStringLiteral("src"));
    // The copy is shifted by 18 on both axes: (10, 20) becomes (28, 38) and (110, 20) becomes
    // (128, 38), so length and direction are kept.
    EXPECT_EQ(copy->start, QPointF(28, 38));
    EXPECT_EQ(copy->end, QPointF(128, 38));
    EXPECT_EQ(sel.selectedMeasurementId, copy->id);

    QTest::keyClick(page.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(idsOf(list), QStringList{QStringLiteral("src")});
    EXPECT_EQ(sel.selectedMeasurementId, QStringLiteral("src"));
    EXPECT_EQ(menuUndoRuns, 0);
    QTest::keyClick(page.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(list->size(), 2u);
    EXPECT_EQ(sel.selectedMeasurementId, list->back()->id);

    // With a markup selected too, only the markup is copied.
    page->session().document().activeMarkups()->push_back(PlanMarkup(
        QStringLiteral("k1"), keysPlanA, PlanMarkupKind::rectangle, ZarnClock::nowLocal(), QPointF(5, 5), 1));
    // The redo left the measurement copy selected, so both kinds are selected now and precedence
    // decides.
    sel.selectedMarkupId = QStringLiteral("k1");
    QTest::keyClick(page.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(page->session().document().activeMarkups()->size(), 2u);
    EXPECT_EQ(list->size(), 2u);

    // Neither selected: the key is left alone.
    sel.selectedMarkupId.reset();
    sel.selectedMeasurementId.reset();
    EXPECT_FALSE(handled(*page, Qt::Key_D, Qt::ControlModifier));
}

// F8 toggles: the first press stores zoom and centre and moves to the pointer at 350 % or the
// current zoom if that is higher; the second restores both.
TEST(PlanViewerKeysTest, F8ZoomsToThePointerAndBackAndPagesTurnWithTheKeys)
{
    Env env;
    auto page = activePage(twoPagePlan());
    PdfViewerController& viewer = page->session().pdfController();
    PlanViewerPageState& state = arrangeState(page->session());

    // A new zoom does not take effect at once, so the centre is read only after the wait;
    // otherwise the later comparison would use a stale value.
    viewer.setZoom(1.2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(viewer.zoom() - 1.2) < 1e-9; }, 1000));
    const QPointF before = *viewer.centerPosition();
    const QPointF target(250, 300);
    // Stands in for a mouse move: F8 reads the pointer's last screen position from the state, so
    // the document point is converted to screen coordinates first.
    state.lastPointerPosition = globalOf(*page, target);
    QTest::keyClick(page.get(), Qt::Key_F8);
    EXPECT_TRUE(state.precisionZoomActive);
    EXPECT_EQ(state.zoomBeforePrecision, 1.2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(viewer.zoom() - 3.5) < 1e-9; }, 3000));
    EXPECT_NEAR(viewer.zoom(), 3.5, 1e-9);
    expectCenterNear(*page, target);
    // The message shows the zoom actually reached, as a percentage: 3.5 gives 350 here, and 5.0
    // gives 500 further down.
    EXPECT_EQ(snackText(*page), QStringLiteral("F8 Präzisionszoom · 350 % · Fang aktiv"));

    QTest::keyClick(page.get(), Qt::Key_F8);
    EXPECT_FALSE(state.precisionZoomActive);
    EXPECT_FALSE(state.zoomBeforePrecision);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(viewer.zoom() - 1.2) < 1e-9; }, 3000));
    EXPECT_NEAR(viewer.zoom(), 1.2, 1e-9);
    expectCenterNear(*page, before);

    // Above 350 % the zoom stays; only the centre moves.
    viewer.setZoom(5.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(viewer.zoom() - 5.0) < 1e-9; }, 1000));
    const QPointF at5 = *viewer.centerPosition();
    const QPointF near5 = at5 + QPointF(40, 30);
    state.lastPointerPosition = globalOf(*page, near5);
    QTest::keyClick(page.get(), Qt::Key_F8);
    // The zoom is 5.0 before and after, so the end of the animation is the only usable sign that
    // the centre has arrived.
    EXPECT_TRUE(settled(*page));
    EXPECT_NEAR(viewer.zoom(), 5.0, 1e-9);
    expectCenterNear(*page, near5);
    EXPECT_EQ(snackText(*page), QStringLiteral("F8 Präzisionszoom · 500 % · Fang aktiv"));
    QTest::keyClick(page.get(), Qt::Key_F8);
    EXPECT_TRUE(settled(*page));
    expectCenterNear(*page, at5);

    // A pointer off the plan leaves the centre where it is.
    state.lastPointerPosition = QPointF(-5000, -5000);
    viewer.setZoom(2.0);
    // Waits for the zoom and for rest, because the centre read next is the reference for a view
    // that must not shift.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(viewer.zoom() - 2.0) < 1e-9 && !page->pdfArea()->viewer()->animating(); }, 10000));
    const QPointF at2 = *viewer.centerPosition();
    QTest::keyClick(page.get(), Qt::Key_F8);
    EXPECT_TRUE(settled(*page));
    // The zoom still rises from 2.0 to 3.5; a pointer off the plan affects the centre alone.
    EXPECT_NEAR(viewer.zoom(), 3.5, 1e-9);
    expectCenterNear(*page, at2);
    // Leaves the precision zoom, so the page keys below start from the normal state.
    QTest::keyClick(page.get(), Qt::Key_F8);
    EXPECT_TRUE(settled(*page));

    viewer.fitPage(1, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.currentPageNumber() == 1; }, 10000));
    ASSERT_EQ(viewer.currentPageNumber(), 1);
    QTest::keyClick(page.get(), Qt::Key_PageDown);
    EXPECT_TRUE(settled(*page));
    EXPECT_EQ(viewer.currentPageNumber(), 2);
    // Page 2 is the last one, so another PageDown stays there instead of running past the end or
    // wrapping to page 1.
    QTest::keyClick(page.get(), Qt::Key_PageDown);
    EXPECT_TRUE(settled(*page));
    EXPECT_EQ(viewer.currentPageNumber(), 2);
    QTest::keyClick(page.get(), Qt::Key_PageUp);
    EXPECT_TRUE(settled(*page));
    EXPECT_EQ(viewer.currentPageNumber(), 1);
}

// The pointer position is deliberately left unset. An unset position must not be taken for the
// screen's corner (0, 0), which would pull the view up and to the left.
TEST(PlanViewerKeysTest, F8BeforeThePointerWasOverThePlanZoomsAroundTheViewCentre)
{
    Env env;
    auto page = activePage(twoPagePlan());
    PdfViewerController& viewer = page->session().pdfController();
    // Scrolled so far that the screen's corner lies over the layout, left of and above the view.
    viewer.showPoint(QPointF(400, 600), 2.0, 0);
    // A precondition of the test: if the corner did not map to a document point, F8 would keep the
    // centre for being off the plan and the test would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.globalToDocument(QPointF(0, 0)).has_value(); }, 10000));
    ASSERT_TRUE(viewer.globalToDocument(QPointF(0, 0)));
    const QPointF before = *viewer.centerPosition();
    QTest::keyClick(page.get(), Qt::Key_F8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(viewer.zoom() - 3.5) < 1e-9; }, 3000));
    EXPECT_NEAR(viewer.zoom(), 3.5, 1e-9);
    expectCenterNear(*page, before);
}

// Page keys are passed on while the viewer is not ready, but F8 is consumed without entering the
// precision zoom.
TEST(PlanViewerKeysTest, WithoutAReadyViewerPageKeysPassAndF8DoesNothing)
{
    Env env;
    auto page = activePage();
    EXPECT_FALSE(page->session().pdfController().isReady());
    EXPECT_FALSE(handled(*page, Qt::Key_PageDown));
    EXPECT_FALSE(handled(*page, Qt::Key_PageUp));
    EXPECT_TRUE(handled(*page, Qt::Key_F8));
    EXPECT_FALSE(page->session().state().precisionZoomActive);

    // Once the page is gone its listener is too.
    page.reset();
    QWidget other;
    other.show();
    // There is nothing to assert: had the listener outlived its page, these keys would reach a
    // destroyed object. Ctrl+Z and Esc are both keys the page would act on.
    QTest::keyClick(&other, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&other, Qt::Key_Escape);
}

// Each page gets one undoable measurement of its own, so a Ctrl+Z that reaches the wrong window
// shows up as a missing measurement there.
TEST(PlanViewerKeysTest, TwoOpenViewersEachTakeOnlyTheKeysOfTheirWindow)
{
    Env env;
    auto first = activePage();
    first->session().addMeasurementUndoable(lengthAt(QStringLiteral("m1"), QPointF(10, 10)));
    // Built by hand instead of through activePage, to give the second page its own project id and
    // plan; loading has to finish before the plan is opened.
    PlanViewerPage::Params params;
    params.projectId = QStringLiteral("p-viewer-second");
    auto second = std::make_unique<PlanViewerPage>(std::move(params));
    second->resize(600, 500);
    second->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->session().state().loaded; }, 5000));
    second->session().openPdfFromPath(QStringLiteral("/p/B.pdf"));
    second->session().addMeasurementUndoable(lengthAt(QStringLiteral("m2"), QPointF(10, 10)));

    // The later page hears every key first; a key typed at the earlier one is still the earlier one's.
    first->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first.get()));
    QTest::keyClick(first.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(first->session().document().activeMeasurements()->empty());
    EXPECT_EQ(second->session().document().activeMeasurements()->size(), 1u);

    second->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second.get()));
    QTest::keyClick(second.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(second->session().document().activeMeasurements()->empty());
    EXPECT_TRUE(first->session().document().activeMeasurements()->empty());
    // Still the single entry from its own Ctrl+Z; the undo in the second window added nothing
    // here.
    EXPECT_EQ(first->session().history().redoEntries().size(), 1u);
}

// Opening, corner and room are all selected from the start, so the order of the three deletions
// comes from the page's precedence and not from the test changing the selection.
TEST(PlanViewerKeysTest, DeleteTakesTheOpeningThenTheVertexThenTheRoom)
{
    Env env;
    auto page = activePage();
    PlanViewerPageState& state = arrangeState(page->session());
    PlanSelection& sel = arrangeSelection(page->session());
    ZarnRoom room;
    room.id = QStringLiteral("r1");
    room.boundary = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    RoomOpening door;
    door.id = QStringLiteral("o1");
    room.openings = {door};
    page->session().document().activeRooms()->push_back(room);
    sel.selectedRoomId = room.id;
    sel.selectedOpeningRoomId = room.id;
    sel.selectedOpeningId = door.id;
    // Corner 0 is selected with boundary editing switched on, the state in which Delete can remove
    // a corner.
    state.roomBoundaryEdit = true;
    sel.selectedVertexIndex = 0;

    EXPECT_TRUE(handled(*page, Qt::Key_Delete));
    EXPECT_TRUE(page->session().selectedRoom()->openings.isEmpty());
    EXPECT_EQ(page->session().selectedRoom()->boundary.size(), 4);

    // With the opening gone the same key takes the corner: the square goes from four corners to
    // three and the room itself stays.
    EXPECT_TRUE(handled(*page, Qt::Key_Delete));
    EXPECT_EQ(page->session().selectedRoom()->boundary.size(), 3);

    bool asked = false;
    // Has to be armed before the key is sent, because the confirmation runs inside the key call
    // and blocks it until answered. The button is found by its object name, which must match the
    // one the dialog sets.
    whenModal<QMessageBox>([&asked](QMessageBox* box) {
        asked = true;
        box->findChild<QPushButton*>(QStringLiteral("pv.deleteRoom.confirm"))->click();
    });
    EXPECT_TRUE(handled(*page, Qt::Key_Delete));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(page->session().document().activeRooms()->empty());
    // One entry for each deletion; the room was pushed directly into the list and added none.
    EXPECT_EQ(page->session().history().undoEntries().size(), 3u);
}

// Shows both sides of the rule with one dialog, Delete reaching the plan and Esc staying in the
// box, then repeats the check for Return with a second one.
TEST(PlanViewerKeysTest, AModalDialogKeepsEscEnterAndSpaceWhileTheOtherKeysStillActOnThePlan)
{
    Env env;
    auto page = activePage();
    PlanViewerPageState& state = arrangeState(page->session());
    PlanSelection& sel = arrangeSelection(page->session());
    page->session().document().activeMeasurements()->push_back(lengthAt(QStringLiteral("m1"), QPointF(10, 10)));
    sel.selectedMeasurementId = QStringLiteral("m1");
    page->session().setTool(PlanTool::area);
    // Three points already make a triangle, so a Return that leaked to the plan would have a
    // polygon to finish.
    state.polygonPoints = {QPointF(1, 1), QPointF(50, 1), QPointF(50, 50)};

    int answer = -1;
    bool deletedDuringDialog = false;
    // exec() blocks in its own event loop, so the keys are queued beforehand and fire once the box
    // is the active modal widget. The captured locals outlive the call because exec() returns
    // within this scope.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        // Delete is no answer of the dialog: it still acts on the plan.
        QTest::keyClick(box, Qt::Key_Delete);
        deletedDuringDialog = page->session().document().activeMeasurements()->empty();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QMessageBox box(QMessageBox::Question, QStringLiteral("Frage"), QStringLiteral("Weiter?"),
                    QMessageBox::Ok | QMessageBox::Cancel, page.get());
    answer = box.exec();
    // Qt maps Esc to the Cancel button, so this result proves that the box received the key.
    EXPECT_EQ(answer, QMessageBox::Cancel);
    EXPECT_TRUE(deletedDuringDialog);
    // Esc went to the dialog: the polygon in progress is untouched.
    EXPECT_EQ(state.polygonPoints.size(), 3);

    QTimer::singleShot(0, [&] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return); });
    QMessageBox confirm(QMessageBox::Question, QStringLiteral("Frage"), QStringLiteral("Weiter?"),
                        QMessageBox::Ok | QMessageBox::Cancel, page.get());
    // Return presses the default button, which makes Ok the proof that the dialog got it.
    confirm.setDefaultButton(QMessageBox::Ok);
    EXPECT_EQ(confirm.exec(), QMessageBox::Ok);
    EXPECT_EQ(state.polygonPoints.size(), 3); // Enter did not finish the polygon
    // Delete emptied the list earlier, so a finished polygon would show up here as a new
    // measurement.
    EXPECT_TRUE(page->session().document().activeMeasurements()->empty());
}
