/*
 * Drives a loaded plan page through its session and checks what ends up in the document, the
 * selection, the undo history and the pending save. The tests set up records by writing straight
 * into the document's lists, which leaves no history entry, and then call the session method under
 * test, so that undo and redo act on that one step. The document keeps its records in one list
 * object per plan path, and the history depends on those objects staying the same across loads and
 * path changes. Saves are delayed, so a test that wants to show that a call did not ask for a save
 * first waits for the earlier one to fire.
 */
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_persistence_controller.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/rooms/plan_room_controller.h"

#include "core/plan/plan_state_document.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "planviewer/controls/measurement_dialogs.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/project_objects/plan_project_object_controller.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"
#include "planviewer/tools/plan_tool_chest_controller.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <cmath>

using namespace ViewerPageEnv;

namespace {

// These paths are also the keys of the per-plan maps in the document, so the tests find a plan's
// list with them even while another plan is shown.
const QString planA = QStringLiteral("/p/A.pdf");
const QString planB = QStringLiteral("/p/B.pdf");

// Opening the path makes it the active plan, so the session's active lists are the ones stored
// under this path until another plan is opened.
std::unique_ptr<PlanViewerPage> pageWithPlan(const QString& path = planA)
{
    auto page = loadedPage();
    page->session().openPdfFromPath(path);
    return page;
}

// Runs the event loop until the pending flag drops, for at most 2000 ms. The assertion returns
// from this helper only: after a timeout the failure is recorded but the calling test goes on.
void waitForSaveToFire(PlanViewerPage& page)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.session().savePending(); }, 2000));
}

// Builds a room on plan A from the first corners of a fixed five-point outline, so 3 gives a
// triangle and 4 adds the point (100, 150). More than 5 still gives five points, because mid()
// stops at the end of the list. The openings o1 and o2 are in a fixed order that the deletion test
// relies on.
ZarnRoom roomWith(const QString& id, int corners)
{
    ZarnRoom room;
    room.id = id;
    room.planPath = planA;
    room.number = QStringLiteral("1.01");
    room.name = QStringLiteral("Küche");
    const QList<QPointF> square = {{0, 0}, {200, 0}, {200, 100}, {100, 150}, {0, 100}};
    room.boundary = square.mid(0, corners);
    RoomOpening door;
    door.id = QStringLiteral("o1");
    RoomOpening window;
    window.id = QStringLiteral("o2");
    room.openings = {door, window};
    return room;
}

} // namespace

// Checks the limit of the undo stack, that undo and redo with nothing to do ask for no save, and
// that a new edit drops the undone ones.
TEST(PlanViewerHistoryTest, UndoKeepsTheNewestHundredAndANewEditEndsRedo)
{
    // Declared before the page, so it is destroyed after it and outlives everything the page does
    // while closing. The other tests that open a page keep the same order.
    Env env;
    auto page = pageWithPlan();
    // One edit more than the history holds. The entry for record 0 falls out of the history, but
    // the record itself stays in the plan: 100 entries, 101 measurements.
    for (int i = 0; i < 101; ++i)
        page->session().addMeasurementUndoable(lengthAt(QString::number(i), QPointF(i, 0)));
    EXPECT_EQ(page->session().history().undoEntries().size(), 100u);
    EXPECT_EQ(page->session().document().activeMeasurements()->size(), 101u);

    // Takes back records 100 down to 1. Record 0 has no entry any more, so it can't be undone and
    // is what remains.
    for (int i = 0; i < 100; ++i)
        page->session().undo();
    EXPECT_EQ(idsOf(page->session().document().activeMeasurements()), QStringList{QStringLiteral("0")});
    EXPECT_TRUE(page->session().savePending());
    // The undos above left a save pending. Without this wait the check after the next undo could
    // not tell an old request from a new one.
    waitForSaveToFire(*page);
    page->session().undo(); // nothing left: no change and no save
    EXPECT_EQ(page->session().document().activeMeasurements()->size(), 1u);
    EXPECT_FALSE(page->session().savePending());
    EXPECT_EQ(page->session().history().redoEntries().size(), 100u);

    // Two of the 100 undone adds return in their original order, 1 before 2. The undo that follows
    // removes 2 again, so there is something to redo when the new edit arrives.
    page->session().redo();
    page->session().redo();
    EXPECT_EQ(idsOf(page->session().document().activeMeasurements()), (QStringList{"0", "1", "2"}));
    page->session().undo();
    page->session().addMeasurementUndoable(lengthAt(QStringLiteral("new"), QPointF(5, 5)));
    EXPECT_TRUE(page->session().history().redoEntries().empty());
    waitForSaveToFire(*page);
    // The new edit emptied the redo list, so this must neither bring record 2 back nor ask for a
    // save.
    page->session().redo();
    EXPECT_FALSE(page->session().savePending());
    EXPECT_EQ(idsOf(page->session().document().activeMeasurements()), (QStringList{"0", "1", "new"}));

    // Redo of an add does not put a second copy in when the record came back some other way.
    page->session().undo();
    // Puts the record back behind the history's back, with the id that the waiting redo entry is
    // about to add.
    page->session().document().activeMeasurements()->push_back(lengthAt(QStringLiteral("new"), QPointF(5, 5)));
    page->session().redo();
    EXPECT_EQ(idsOf(page->session().document().activeMeasurements()), (QStringList{"0", "1", "new"}));
}

// A deletion has to remember the index and the selection as well as the record: undo restores all
// three, and redo clears the selection again.
TEST(PlanViewerHistoryTest, DeletedMeasurementComesBackAtItsPlaceAndSelected)
{
    Env env;
    auto page = pageWithPlan();
    // Written directly into the list, so the deletion below is the first edit that can be undone.
    for (const char* id : {"a", "b", "c", "d", "e"})
        page->session().document().activeMeasurements()->push_back(lengthAt(QString::fromLatin1(id), QPointF(10, 10)));
    arrangeSelection(page->session()).selectedMeasurementId = QStringLiteral("c");
    page->session().quantities().deleteSelectedMeasurement();
    EXPECT_EQ(idsOf(page->session().document().activeMeasurements()), (QStringList{"a", "b", "d", "e"}));
    EXPECT_FALSE(page->session().selection().selectedMeasurementId);
    EXPECT_TRUE(page->session().savePending());

    page->session().undo();
    EXPECT_EQ(idsOf(page->session().document().activeMeasurements()), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(page->session().selection().selectedMeasurementId, QStringLiteral("c"));
    page->session().redo();
    EXPECT_EQ(idsOf(page->session().document().activeMeasurements()), (QStringList{"a", "b", "d", "e"}));
    EXPECT_FALSE(page->session().selection().selectedMeasurementId);

    // The list got shorter meanwhile: the record goes in at the end.
    page->session().document().activeMeasurements()->resize(1);
    page->session().undo();
    EXPECT_EQ(idsOf(page->session().document().activeMeasurements()), (QStringList{"a", "c"}));

    // A selection that names no record changes nothing and records nothing.
    arrangeSelection(page->session()).selectedMeasurementId = QStringLiteral("gone");
    const size_t entries = page->session().history().undoEntries().size();
    page->session().quantities().deleteSelectedMeasurement();
    EXPECT_EQ(page->session().history().undoEntries().size(), entries);
}

// A history entry belongs to the list that its edit changed, not to whichever plan is shown when
// undo is called.
TEST(PlanViewerHistoryTest, EntriesChangeThePlanOfTheirEditAcrossLoadAndRehome)
{
    Env env;
    auto page = pageWithPlan();
    // A second handle to plan A's list object. It stays usable while plan B is active, and its
    // address shows later whether the document still uses the same object.
    const MeasurementList listA = page->session().document().activeMeasurements();
    page->session().addMeasurementUndoable(lengthAt(QStringLiteral("m1"), QPointF(1, 1)));
    PlanMarkup markup(QStringLiteral("k1"), planA, PlanMarkupKind::rectangle, ZarnClock::nowLocal(), QPointF(5, 5), 1);
    page->session().addMarkupUndoable(markup);
    arrangeSelection(page->session()).selectedMarkupId = QStringLiteral("k1");

    // Plan B is shown: undo changes plan A.
    page->session().openPdfFromPath(planB);
    ASSERT_EQ(page->session().document().activePlanPath(), planB);
    // A record on the visible plan as a control: an undo that worked on the active list would show
    // up in this list.
    page->session().document().activeMeasurements()->push_back(lengthAt(QStringLiteral("b1"), QPointF(2, 2)));
    page->session().undo();
    EXPECT_TRUE(page->session().document().data().markupsByPlan.find(planA)->get()->empty());
    EXPECT_FALSE(page->session().selection().selectedMarkupId);
    page->session().undo();
    EXPECT_TRUE(listA->empty());
    EXPECT_EQ(idsOf(page->session().document().activeMeasurements()), QStringList{QStringLiteral("b1")});
    page->session().redo();
    EXPECT_EQ(idsOf(listA), QStringList{QStringLiteral("m1")});

    // A load replaces the records, but in the same list objects.
    page->session().persistence().applyStateData(page->session().persistence().currentProjectStateData());
    EXPECT_EQ(page->session().document().data().measurementsByPlan.find(planA)->get(), listA.get());
    EXPECT_EQ(idsOf(listA), QStringList{QStringLiteral("m1")});
    page->session().undo();
    EXPECT_TRUE(page->session().document().data().measurementsByPlan.find(planA)->get()->empty());

    // A rehomed plan takes its list objects along.
    page->session().redo();
    page->session().rehomePlan(planA, QStringLiteral("/moved/A.pdf"));
    EXPECT_FALSE(page->session().document().data().measurementsByPlan.contains(planA));
    const MeasurementList* moved =
        page->session().document().data().measurementsByPlan.find(QStringLiteral("/moved/A.pdf"));
    ASSERT_TRUE(moved && *moved);
    EXPECT_EQ(moved->get(), listA.get());
    EXPECT_EQ(idsOf(listA), QStringList{QStringLiteral("m1")});
    page->session().undo();
    EXPECT_TRUE((*moved)->empty());
}

// A deleted record lives only in the history while its plan moves, so its stored path is out of
// date by the time it returns. Undo has to give it the plan's current path.
TEST(PlanViewerHistoryTest, RecordsBroughtBackAfterARehomeNameTheNewPath)
{
    Env env;
    auto page = pageWithPlan();
    const QString moved = QStringLiteral("/moved/A.pdf");
    const QString again = QStringLiteral("/again/A.pdf");
    PlanMeasurementPtr m = lengthAt(QStringLiteral("m1"), QPointF(1, 1));
    // Set by hand so that the deleted record demonstrably carries the old path; otherwise the
    // final path check would prove less.
    m->planPath = planA;
    page->session().document().activeMeasurements()->push_back(m);
    arrangeSelection(page->session()).selectedMeasurementId = QStringLiteral("m1");
    page->session().quantities().deleteSelectedMeasurement();
    page->session().document().activeMarkups()->push_back(
        PlanMarkup(QStringLiteral("k1"), planA, PlanMarkupKind::rectangle, ZarnClock::nowLocal(), QPointF(5, 5), 1));
    arrangeSelection(page->session()).selectedMarkupId = QStringLiteral("k1");
    page->session().deleteSelectedMedia();

    // Two moves, and a new plan opened at the first path: its own records keep that path.
    page->session().rehomePlan(planA, moved);
    // The second move starts from a path that the deleted records never had. Following only the
    // move away from their own path would leave them at the middle one.
    page->session().rehomePlan(moved, again);
    // Reuses the path that the first plan has left. From here on the same path text means a
    // different plan, so records can't be told apart by their path alone.
    page->session().openPdfFromPath(planA);
    page->session().document().activeMarkups()->push_back(
        PlanMarkup(QStringLiteral("n1"), planA, PlanMarkupKind::rectangle, ZarnClock::nowLocal(), QPointF(5, 5), 1));

    // Newest first: this undo brings back the markup, the next one the measurement. Both go to the
    // moved plan although another plan is open.
    page->session().undo();
    page->session().undo();
    const MarkupList* markups = page->session().document().data().markupsByPlan.find(again);
    const MeasurementList* measurements = page->session().document().data().measurementsByPlan.find(again);
    ASSERT_TRUE(markups && *markups && measurements && *measurements);
    ASSERT_EQ((*markups)->size(), 1u);
    EXPECT_EQ((*markups)->front().planPath, again);
    ASSERT_EQ((*measurements)->size(), 1u);
    EXPECT_EQ((*measurements)->front()->planPath, again);
    EXPECT_EQ(page->session().document().activeMarkups()->front().planPath, planA);
}

// Uses the state document without a page. Applying JSON must fill the existing list objects, drop
// plans that are missing from the JSON and add new ones, or change nothing at all when a part
// can't be read.
TEST(PlanViewerHistoryTest, StateDocumentKeepsListObjectsAndStaysUnchangedOnAFailedApply)
{
    PlanStateDocument doc;
    doc.measurementsByPlan.insert(planA, makePlanList<PlanMeasurementPtr>({lengthAt("m1", QPointF(1, 1))}));
    doc.roomsByPlan.insert(planA, makePlanList<ZarnRoom>({roomWith("r1", 3)}));
    doc.markupsByPlan.insert(planB, makePlanList<PlanMarkup>());
    // These handles keep the original list objects alive, so comparing addresses later is
    // meaningful: a new list can't happen to get the same address.
    const MeasurementList measurements = *doc.measurementsByPlan.find(planA);
    const RoomList rooms = *doc.roomsByPlan.find(planA);

    // The JSON differs from the document in three ways: plan A gains m2, plan B's markup list is
    // gone and plan C has an empty room list.
    ordered_json stored = doc.toJson();
    stored["measurementsByPlan"][planA.toStdString()].push_back(lengthAt("m2", QPointF(3, 3))->toJson());
    stored["markupsByPlan"].erase(planB.toStdString());
    stored["roomsByPlan"]["/p/C.pdf"] = ordered_json::array();

    // Copied after the changes above, so a half-applied load would be visible as m2 in plan A. All
    // parts therefore have to be read before the first list is touched.
    ordered_json broken = stored;
    broken["revisionLinks"] = "no list";
    EXPECT_THROW(doc.apply(broken), ZarnError);
    EXPECT_EQ(idsOf(measurements), QStringList{QStringLiteral("m1")});
    EXPECT_EQ(doc.measurementsByPlan.find(planA)->get(), measurements.get());

    doc.apply(stored);
    EXPECT_EQ(doc.measurementsByPlan.find(planA)->get(), measurements.get());
    EXPECT_EQ(idsOf(measurements), (QStringList{"m1", "m2"}));
    EXPECT_EQ(doc.roomsByPlan.find(planA)->get(), rooms.get());
    EXPECT_FALSE(doc.markupsByPlan.contains(planB));
    // An empty array still creates an entry for its plan, unlike a missing key, which removes the
    // entry as for plan B.
    ASSERT_TRUE(doc.roomsByPlan.find(QStringLiteral("/p/C.pdf")));
    EXPECT_TRUE(doc.roomsByPlan.find(QStringLiteral("/p/C.pdf"))->get()->empty());
}

// Covers both directions for markups: undo takes a duplicate away and brings a deleted one back,
// and the selection follows each time.
TEST(PlanViewerHistoryTest, DuplicatesAndDeletedMarkupsAreUndoable)
{
    Env env;
    auto page = pageWithPlan();
    for (const char* id : {"k1", "k2", "k3"})
        page->session().document().activeMarkups()->push_back(PlanMarkup(
            QString::fromLatin1(id), planA, PlanMarkupKind::rectangle, ZarnClock::nowLocal(), QPointF(10, 20), 1));
    arrangeSelection(page->session()).selectedMarkupId = QStringLiteral("k2");
    page->session().markups().duplicateSelectedMarkup();
    const MarkupList markups = page->session().document().activeMarkups();
    ASSERT_EQ(markups->size(), 4u);
    // Taken by value, because the undo below removes this element from the list and would leave a
    // reference dangling.
    const PlanMarkup copy = markups->back();
    EXPECT_NE(copy.id, QStringLiteral("k2"));
    // The duplicate is shifted by 18 in both directions, from (10, 20) to (28, 38), so it doesn't
    // cover the original.
    EXPECT_EQ(copy.start, QPointF(28, 38));
    EXPECT_EQ(page->session().selection().selectedMarkupId, copy.id);
    page->session().undo();
    EXPECT_EQ(markups->size(), 3u);
    page->session().redo();
    // Redo has to restore the same copy. Making a fresh duplicate would give it a new id, and
    // later entries or selections that name the first one would miss it.
    EXPECT_EQ(markups->back().id, copy.id);
    EXPECT_EQ(page->session().selection().selectedMarkupId, copy.id);

    arrangeSelection(page->session()).selectedMarkupId = QStringLiteral("k2");
    page->session().deleteSelectedMedia();
    EXPECT_EQ(markups->size(), 3u);
    EXPECT_FALSE(page->session().selection().selectedMarkupId);
    page->session().undo();
    ASSERT_EQ(markups->size(), 4u);
    // Back at index 1, between k1 and k3, not at the end of the list.
    EXPECT_EQ((*markups)[1].id, QStringLiteral("k2"));
    EXPECT_EQ(page->session().selection().selectedMarkupId, QStringLiteral("k2"));
}

// Walks through several session rules in one page. The steps build on each other: the measurement
// selected for the tool change is still set later on, and the last step has to clear it.
TEST(PlanViewerHistoryTest, ToolsSelectionNumbersScaleAndLabels)
{
    Env env;
    auto page = pageWithPlan();
    PlanViewerPageState& state = arrangeState(page->session());
    PlanSelection& sel = arrangeSelection(page->session());

    QuantityTool tiles = arrangeDocument(page->session()).quantityTools.at(1);
    page->session().activateQuantityTool(tiles);
    EXPECT_EQ(state.tool, PlanTool::area);
    EXPECT_EQ(state.colorValue, tiles.colorValue);
    EXPECT_EQ(state.fillPattern, AreaFillPattern::cross);
    // Leaves an unfinished polygon, a markup kind and room tracing behind, so the tool change has
    // something to reset.
    state.polygonPoints = {QPointF(1, 1)};
    sel.markupKind = PlanMarkupKind::note;
    state.roomTracing = true;
    sel.selectedMeasurementId = QStringLiteral("kept");
    // Choosing a tool ends whatever was being drawn, but keeps the active quantity tool and the
    // selected measurement.
    page->session().setTool(PlanTool::length);
    EXPECT_EQ(state.tool, PlanTool::length);
    EXPECT_TRUE(state.polygonPoints.isEmpty());
    EXPECT_FALSE(sel.markupKind);
    EXPECT_FALSE(state.roomTracing);
    EXPECT_EQ(sel.activeQuantityTool, tiles);
    EXPECT_EQ(sel.selectedMeasurementId, QStringLiteral("kept"));
    // Asks the window for its focus child, which also works when the window itself isn't active,
    // as can happen in a test run.
    EXPECT_EQ(page->window()->focusWidget(), page->pdfArea());

    QuantityTool own;
    own.group = QStringLiteral("Ärger");
    arrangeDocument(page->session()).quantityTools.push_back(own);
    // A second tool of an existing group, which must not list that group twice. Ärger is expected
    // last, as in a comparison by character code, where Ä comes after T; German sorting would put
    // it before Bauteile.
    arrangeDocument(page->session()).quantityTools.push_back(tiles);
    EXPECT_EQ(page->session().toolChest().quantityToolGroups(),
              (QStringList{"Bauteile", "Bodenbeläge", "Trockenbau", "Ärger"}));

    // Newest region first; left and top edges inside, right and bottom outside.
    arrangeDocument(page->session()).selectedScaleByPlan.insert(planA, QStringLiteral("1:50"));
    auto regions = makePlanList<LocalScaleRegion>();
    LocalScaleRegion older;
    older.left = 0;
    older.top = 0;
    older.right = 100;
    older.bottom = 100;
    older.scaleFactor = 10;
    // A copy with only its left edge and factor changed, so the two regions overlap for x from 50
    // to 100. At (50, 50) both match and the later one in the list wins with 20.
    LocalScaleRegion newer = older;
    newer.left = 50;
    newer.scaleFactor = 20;
    regions->push_back(older);
    regions->push_back(newer);
    arrangeDocument(page->session()).localScaleRegionsByPlan.insert(planA, regions);
    const struct {
        QPointF point;
        double factor;
    } cases[] = {{{0, 0}, 10}, {{49.9, 99.9}, 10}, {{50, 50}, 20}, {{100, 50}, 50}, {{20, 100}, 50}, {{-1, 5}, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(page->session().scale().scaleFactorAt(c.point), c.factor) << c.point.x() << "," << c.point.y();
    // Without points there is no mean to look up, so the plan's scale is used.
    EXPECT_EQ(page->session().scale().scaleFactorForPoints({}), 50);
    // The mean decides, not the single points: the first two lie only in the older region and the
    // third in neither, yet x = (0 + 40 + 200) / 3 = 80 falls into the overlap.
    EXPECT_EQ(page->session().scale().scaleFactorForPoints({QPointF(0, 0), QPointF(40, 40), QPointF(200, 20)}),
              20); // mean (80, 20)

    // The spaces around number and text are trimmed separately before both are joined with two
    // spaces. An unknown id and no id both give a dash.
    arrangeDocument(page->session())
        .lvPositions.push_back(
            LvPosition(QStringLiteral("lv1"), QStringLiteral(" 01.02 "), QStringLiteral("Estrich  "), {}, {}));
    EXPECT_EQ(page->session().document().lvLabel(QStringLiteral("lv1")), QStringLiteral("01.02  Estrich"));
    EXPECT_EQ(page->session().document().lvLabel(QStringLiteral("nope")), QStringLiteral("—"));
    EXPECT_EQ(page->session().document().lvLabel(std::nullopt), QStringLiteral("—"));

    // Objects of all plans count for the next number; selecting one switches to its plan.
    PlanProjectObject defect;
    defect.id = QStringLiteral("obj1");
    defect.type = ProjectObjectType::defect;
    defect.projectNumber = 4;
    defect.planPath = planA;
    page->session().document().activeProjectObjects()->push_back(defect);
    // Another plan is now active, and the next number must still see defect 4. It is the highest
    // number plus one, not the count plus one, and it is kept per type: with no task yet, tasks
    // start at 1.
    page->session().openPdfFromPath(planB);
    EXPECT_EQ(page->session().projectObjects().nextProjectObjectNumber(ProjectObjectType::defect), 5);
    EXPECT_EQ(page->session().projectObjects().nextProjectObjectNumber(ProjectObjectType::task), 1);
    sel.pendingObjectType = ProjectObjectType::task;
    page->session().projectObjects().selectProjectObject(defect);
    EXPECT_EQ(page->session().document().activePlanPath(), planA);
    EXPECT_EQ(sel.selectedObjectId, QStringLiteral("obj1"));
    EXPECT_FALSE(sel.selectedMeasurementId);
    EXPECT_FALSE(sel.pendingObjectType);
}

// Covers the whole life of a calibration: started, cancelled, confirmed, removed, and the removal
// undone and redone.
TEST(PlanViewerHistoryTest, CalibrationIsStoredFromTheReferenceAndItsRemovalUndone)
{
    Env env;
    auto page = pageWithPlan();
    PlanViewerPageState& state = arrangeState(page->session());
    state.polygonPoints = {QPointF(1, 1)};
    page->session().startReferenceCalibration();
    EXPECT_EQ(state.tool, PlanTool::select);
    EXPECT_TRUE(state.polygonPoints.isEmpty());
    ASSERT_TRUE(state.calibrationStart);
    // A start point whose x is NaN means that calibration is waiting for its first point. It has
    // to be tested with isnan, since NaN compares unequal to everything, itself included.
    EXPECT_TRUE(std::isnan(state.calibrationStart->x()));

    // Cancelled: both points go, nothing is stored.
    state.calibrationStart = QPointF(10, 10);
    state.calibrationEnd = QPointF(10 + 283.4646, 10);
    // Arranged before the call that opens the dialog, because that call doesn't return until the
    // dialog is closed. The other dialog steps in these tests have the same order.
    whenModal<MeasurementInputDialog>([](MeasurementInputDialog* d) { d->cancelButton()->click(); });
    page->session().quantities().finishReferenceCalibration();
    EXPECT_FALSE(state.calibrationStart);
    EXPECT_FALSE(arrangeDocument(page->session()).calibrationsByPlan.contains(planA));

    state.calibrationStart = QPointF(10, 10);
    // PDF points are 1/72 inch, so 283.4646 of them are 100 mm on paper. With 5 m entered for this
    // distance the factor is 5000 mm / 100 mm = 50; the length is rounded, hence the tolerance
    // below.
    state.calibrationEnd = QPointF(10 + 283.4646, 10);
    whenModal<MeasurementInputDialog>([](MeasurementInputDialog* d) {
        d->field()->setText(QStringLiteral("5"));
        d->acceptButton()->click();
    });
    page->session().quantities().finishReferenceCalibration();
    EXPECT_NEAR(page->session().scale().scaleFactor(), 50, 1e-3);
    ASSERT_TRUE(page->session().document().activeCalibration());
    EXPECT_DOUBLE_EQ(page->session().document().activeCalibration()->referenceMeters, 5);
    EXPECT_FALSE(state.calibrationStart);
    EXPECT_FALSE(state.calibrationEnd);
    EXPECT_TRUE(page->session().savePending());
    EXPECT_EQ(snackText(*page), QStringLiteral("Plan kalibriert. Faktor: 1:50"));
    // Later counts are compared with this one, so the test doesn't depend on whether calibrating
    // itself adds an entry.
    const size_t entries = page->session().history().undoEntries().size();

    // Without a calibration the factor falls back to 100, and exactly one entry is recorded for
    // the way back.
    page->session().removeCalibrationForCurrentPlan();
    EXPECT_EQ(page->session().scale().scaleFactor(), 100);
    EXPECT_FALSE(page->session().document().activeCalibration());
    ASSERT_EQ(page->session().history().undoEntries().size(), entries + 1);
    EXPECT_EQ(snackText(*page), QStringLiteral("Kalibrierung entfernt – es gilt wieder 1:100. Bereits gemessene "
                                               "Werte bleiben unverändert. Rückgängig mit Strg+Z."));
    page->session().undo();
    EXPECT_NEAR(page->session().scale().scaleFactor(), 50, 1e-3);
    EXPECT_TRUE(page->session().document().activeCalibration());
    page->session().redo();
    EXPECT_EQ(page->session().scale().scaleFactor(), 100);
    page->session().removeCalibrationForCurrentPlan(); // not calibrated: nothing to record
    EXPECT_EQ(page->session().history().undoEntries().size(), entries + 1);
    EXPECT_EQ(snackText(*page), QStringLiteral("Dieser Plan ist nicht kalibriert."));
}

// The two corners may come in any direction, and the entered factor may use a decimal comma.
TEST(PlanViewerHistoryTest, LocalScaleRegionTakesTheSpannedRectangle)
{
    Env env;
    auto page = pageWithPlan();
    page->session().startLocalScaleRegion();
    ASSERT_TRUE(page->session().state().localScaleRegionStart);
    EXPECT_TRUE(std::isnan(page->session().state().localScaleRegionStart->x()));
    whenModal<MeasurementInputDialog>([](MeasurementInputDialog* d) {
        d->field()->setText(QStringLiteral("12,5"));
        d->acceptButton()->click();
    });
    // Dragged from top right to bottom left. The edges must be sorted into left 100, top 40, right
    // 300 and bottom 200; unsorted ones would give a rectangle with negative width and fail the
    // comparison.
    page->session().quantities().finishLocalScaleRegion(QPointF(300, 40), QPointF(100, 200));
    const LocalScaleRegionList* regions = page->session().document().data().localScaleRegionsByPlan.find(planA);
    ASSERT_TRUE(regions && *regions && (*regions)->size() == 1);
    const LocalScaleRegion& region = (*regions)->front();
    EXPECT_TRUE(region.id.startsWith(QStringLiteral("lsr_")));
    EXPECT_EQ(QRectF(QPointF(region.left, region.top), QPointF(region.right, region.bottom)),
              QRectF(100, 40, 200, 160));
    EXPECT_EQ(region.label, QStringLiteral("1:12.50"));
    EXPECT_EQ(page->session().scale().scaleFactorAt(QPointF(150, 100)), 12.5);
    EXPECT_EQ(snackText(*page), QStringLiteral("Lokaler Maßstab 1:12.50 gespeichert. Messungen mit Mittelpunkt in "
                                               "diesem Bereich verwenden ihn."));
    // Storing a region isn't an undoable edit, so the history stays empty.
    EXPECT_TRUE(page->session().history().undoEntries().empty());
}

// Deleting a room also removes the quantity links and assignments that refer to it. One history
// entry has to cover them all, so that a single undo restores the room together with its links.
TEST(PlanViewerHistoryTest, RoomDeletionAsksAndTakesItsLinksAlong)
{
    Env env;
    auto page = pageWithPlan();
    PlanStateDocument& doc = arrangeDocument(page->session());
    page->session().document().activeRooms()->push_back(roomWith(QStringLiteral("r0"), 3));
    page->session().document().activeRooms()->push_back(roomWith(QStringLiteral("r1"), 4));
    QuantitySourceLink own;
    own.id = QStringLiteral("q1");
    own.sourceKind = QuantitySourceKind::room;
    own.sourceId = QStringLiteral("r1|floorArea");
    QuantitySourceLink other = own;
    other.id = QStringLiteral("q2");
    // Starts with the same two characters as r1. Links are matched by the whole room id before the
    // bar, so a plain prefix test for r1 would wrongly take this one along.
    other.sourceId = QStringLiteral("r10|floorArea");
    doc.quantitySourceLinks = {other, own};
    RoomLvAssignment assignment;
    assignment.id = QStringLiteral("a1");
    assignment.roomId = QStringLiteral("r1");
    doc.roomLvAssignments = {assignment};
    arrangeSelection(page->session()).selectedRoomId = QStringLiteral("r1");

    QString asked;
    // The captured text outlives the callback's run, because the callback is executed inside the
    // deletion call below. Cancelling must leave both the room and the history untouched.
    whenModal<QMessageBox>([&asked](QMessageBox* box) {
        asked = box->windowTitle() + QLatin1Char('|') + box->informativeText();
        box->findChild<QPushButton*>(QStringLiteral("pv.deleteRoom.cancel"))->click();
    });
    page->session().rooms().deleteSelectedRoom();
    EXPECT_EQ(asked, QStringLiteral("Raum löschen?|Raum 1.01 Küche wird mit Umriss, Öffnungen und LV-Zuordnungen "
                                    "aus dem Plan entfernt. Mit Strg+Z holst du ihn zurück."));
    EXPECT_EQ(page->session().document().activeRooms()->size(), 2u);
    EXPECT_TRUE(page->session().history().undoEntries().empty());

    whenModal<QMessageBox>(
        [](QMessageBox* box) { box->findChild<QPushButton*>(QStringLiteral("pv.deleteRoom.confirm"))->click(); });
    page->session().rooms().deleteSelectedRoom();
    ASSERT_EQ(page->session().document().activeRooms()->size(), 1u);
    EXPECT_EQ(doc.quantitySourceLinks.size(), 1u);
    EXPECT_EQ(doc.quantitySourceLinks.front().id, QStringLiteral("q2"));
    EXPECT_TRUE(doc.roomLvAssignments.empty());
    EXPECT_FALSE(page->session().selection().selectedRoomId);

    page->session().undo();
    ASSERT_EQ(page->session().document().activeRooms()->size(), 2u);
    EXPECT_EQ(page->session().document().activeRooms()->back().id, QStringLiteral("r1"));
    ASSERT_EQ(doc.quantitySourceLinks.size(), 2u);
    // The link returns to its old position behind q2, just as the room returns behind r0.
    EXPECT_EQ(doc.quantitySourceLinks.back().id, QStringLiteral("q1"));
    EXPECT_EQ(doc.roomLvAssignments.size(), 1u);
    page->session().redo();
    EXPECT_EQ(page->session().document().activeRooms()->size(), 1u);
    EXPECT_EQ(doc.quantitySourceLinks.size(), 1u);
}

// Edits inside a room are undoable too, but a corner can only be removed while at least three
// remain.
TEST(PlanViewerHistoryTest, VertexAndOpeningDeletionsAreUndoable)
{
    Env env;
    auto page = pageWithPlan();
    PlanSelection& sel = arrangeSelection(page->session());
    page->session().document().activeRooms()->push_back(roomWith(QStringLiteral("tri"), 3));
    page->session().document().activeRooms()->push_back(roomWith(QStringLiteral("quad"), 4));

    sel.selectedRoomId = QStringLiteral("tri");
    sel.selectedVertexIndex = 1;
    // The triangle is already at the minimum, so the call only shows a message and records
    // nothing.
    page->session().rooms().deleteSelectedRoomVertex();
    EXPECT_EQ(page->session().selectedRoom()->boundary.size(), 3);
    EXPECT_TRUE(page->session().history().undoEntries().empty());
    EXPECT_EQ(snackText(*page), QStringLiteral("Ein Raum benötigt mindestens 3 Eckpunkte."));

    sel.selectedRoomId = QStringLiteral("quad");
    sel.selectedVertexIndex = 1;
    page->session().rooms().deleteSelectedRoomVertex();
    // Index 1, the corner (200, 0), is gone and the others keep their order.
    EXPECT_EQ(page->session().selectedRoom()->boundary, (QList<QPointF>{{0, 0}, {200, 100}, {100, 150}}));
    page->session().undo();
    EXPECT_EQ(page->session().selectedRoom()->boundary.size(), 4);

    // An opening is selected by its own id and the id of its room. Both are cleared together on
    // deletion, so no half selection remains; the selected room stays set and is used for the
    // checks.
    sel.selectedOpeningRoomId = QStringLiteral("quad");
    sel.selectedOpeningId = QStringLiteral("o1");
    page->session().rooms().deleteSelectedOpening();
    EXPECT_EQ(page->session().selectedRoom()->openings.size(), 1);
    EXPECT_FALSE(sel.selectedOpeningId);
    EXPECT_FALSE(sel.selectedOpeningRoomId);
    page->session().undo();
    ASSERT_EQ(page->session().selectedRoom()->openings.size(), 2);
    EXPECT_EQ(page->session().selectedRoom()->openings.front().id, QStringLiteral("o1"));
    page->session().redo();
    EXPECT_EQ(page->session().selectedRoom()->openings.size(), 1);
}

// Focus mode has to remember how the panels were, not simply show both when it ends.
TEST(PlanViewerHistoryTest, FocusModeHidesBothPanelsAndGivesThemBack)
{
    Env env;
    auto page = pageWithPlan();
    PlanStateDocument& doc = arrangeDocument(page->session());
    // Hidden before focus mode starts, so it must still be hidden afterwards, while the left panel
    // returns.
    doc.rightPanelVisible = false;
    page->session().navigation().togglePlanFocusMode();
    EXPECT_TRUE(doc.planFocusMode);
    EXPECT_FALSE(doc.leftPanelVisible);
    EXPECT_FALSE(doc.rightPanelVisible);
    EXPECT_TRUE(page->session().savePending());
    page->session().navigation().togglePlanFocusMode();
    EXPECT_FALSE(doc.planFocusMode);
    EXPECT_TRUE(doc.leftPanelVisible);
    EXPECT_FALSE(doc.rightPanelVisible);
    // Clears the save requested by the toggles, so that the last check sees only what leaving an
    // inactive focus mode does.
    waitForSaveToFire(*page);
    page->session().navigation().exitPlanFocusMode(); // not in focus mode: nothing
    EXPECT_FALSE(page->session().savePending());
}
