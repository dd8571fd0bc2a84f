/*
 * Sends simulated mouse input to a loaded plan page and checks what the session holds afterwards:
 * measurements, markups, rooms, selection, undo entries and the view's centre. A test builds an
 * InputFixture, must see ready() succeed before it converts any coordinates, and then sets a tool
 * or a markup kind in the live state. Document points become view pixels through at(), and results
 * are compared with docAt() where rounding to a pixel could matter. Records that a test needs
 * beforehand are pushed straight into the document, so they leave no undo entry.
 */
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/plan_input_router.h"
#include "planviewer/page/plan_viewer_page.h"

#include "core/util/zarn_clock.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/markups/markup_text_dialog.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A page showing a plan at zoom 1 (one view pixel per document unit), snapping off.
struct InputFixture {
    // The order of the members matters: the environment is built first and destroyed last, and the
    // path must exist before the page that loads it.
    ViewerPageEnv::Env env;
    QString pdf = ViewerPageEnv::twoPagePlan();
    std::unique_ptr<PlanViewerPage> page = ViewerPageEnv::loadedPage(pdf);

    // False when the plan did not become ready in time.
    bool ready()
    {
        PdfViewerController& c = page->session().pdfController();
        // Waiting for restoringView to end as well means that the zoom and position set below come
        // after the restored view and not before it.
        if (!QTest::qWaitFor(
                [&] { return page->session().state().loaded && c.isReady() && !page->session().state().restoringView; },
                6000))
            return false;
        c.setZoom(1.0);
        // The points used by the tests lie within a few hundred units of (300, 300), so this
        // brings them into the viewer.
        c.showPoint(QPointF(300, 300), 1.0, 0);
        // With snapping on, a click near a vertex could land on the vertex and not where the test
        // expects it.
        arrangeState(page->session()).snapEnabled = false;
        return true;
    }

    // This is the live state: writing to it arranges a test, and reading it shows what the input
    // did.
    PlanViewerPageState& s() { return arrangeState(page->session()); }

    PlanSelection& sel() { return arrangeSelection(page->session()); }
    QWidget* viewer() const { return page->pdfArea()->viewer(); }
    // Rounds to a whole pixel, so a point sent through at() and back through docAt() can differ by
    // up to half a pixel on each axis. The conversion gives an optional that is dereferenced
    // unchecked, hence the need for ready().
    QPoint at(const QPointF& doc) const { return page->session().pdfController().documentToLocal(doc)->toPoint(); }
    QPointF docAt(const QPoint& local) const
    {
        return *page->session().pdfController().localToDocument(QPointF(local));
    }
    // Tests compare this before and after a drag to tell whether the view was panned.
    QPointF center() const { return *page->session().pdfController().centerPosition(); }

    void click(const QPoint& p) { QTest::mouseClick(viewer(), Qt::LeftButton, {}, p); }
    // A real double click: a click, then the double-click press and its release.
    void doubleClick(const QPoint& p)
    {
        // The position reaches the page twice this way, which is what makes a duplicate last point
        // possible in a polygon.
        click(p);
        QTest::mouseDClick(viewer(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(viewer(), Qt::LeftButton, {}, p);
    }
    // Each path point is sent as a move of its own, and the release happens at the last one. With
    // an empty path, press and release share the start, which makes it a plain click.
    void drag(const QPoint& from, const QList<QPoint>& path)
    {
        QTest::mousePress(viewer(), Qt::LeftButton, {}, from);
        for (const QPoint& p : path)
            QTest::mouseMove(viewer(), p);
        QTest::mouseRelease(viewer(), Qt::LeftButton, {}, path.isEmpty() ? from : path.last());
    }

    // Picks the active plan's measurements of one type by their dynamic type and keeps their
    // order. The pointers are shared with the document, so they show the stored records and not
    // copies.
    template <class T> std::vector<std::shared_ptr<T>> measurements()
    {
        std::vector<std::shared_ptr<T>> out;
        for (const PlanMeasurementPtr& m : *page->session().document().activeMeasurements())
            if (auto typed = std::dynamic_pointer_cast<T>(m))
                out.push_back(typed);
        return out;
    }
};

// A document unit is 1/72 inch, so 100 units are 100 × 25.4 / 72 = 35.278 mm on paper. Times 100
// for the scale that is 3527.8 mm, and divided by 1000 it is 3.5278 m.
constexpr double metersPer100Units = 100 * 25.4 / 72 * 100 / 1000; // at 1:100

// The fixed id obj-1 is what the drag test looks for in the selection, so a test can use one such
// object at a time.
PlanProjectObject defectAt(const QString& path, const QPointF& position)
{
    PlanProjectObject object;
    object.id = QStringLiteral("obj-1");
    object.type = ProjectObjectType::defect;
    object.planPath = path;
    object.position = position;
    object.createdAt = ZarnClock::nowLocal();
    object.title = QStringLiteral("Riss");
    return object;
}

} // namespace

TEST(PlanViewerInputTest, LengthToolMeasuresTwoClicksAtTheScale)
{
    InputFixture f;
    ASSERT_TRUE(f.ready());
    f.s().tool = PlanTool::length;
    // The second click is offset from the rounded pixel and not converted from a document point,
    // so the distance is exactly 100 units.
    const QPoint first = f.at(QPointF(200, 200));
    f.click(first);
    // The first click sets the start and nothing else; a value exists once the second click has
    // ended the line.
    EXPECT_TRUE(f.s().lengthStart);
    EXPECT_FALSE(f.s().lengthValue);
    f.click(first + QPoint(100, 0));

    ASSERT_TRUE(f.s().lengthValue);
    EXPECT_NEAR(*f.s().lengthValue, metersPer100Units, 1e-9);
    const auto lines = f.measurements<LengthMeasurement>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0]->lengthMeters, 3.5277777, 1e-6);
    EXPECT_EQ(lines[0]->quantityName, "Länge");
    EXPECT_EQ(lines[0]->scale, "1:100");
    EXPECT_EQ(lines[0]->planPath, f.pdf);
    // The finished line stays shown until the next press starts a new one.
    EXPECT_TRUE(f.s().lengthEnd);
    f.click(first + QPoint(0, 50));
    EXPECT_FALSE(f.s().lengthEnd);
    EXPECT_FALSE(f.s().lengthValue);
    // The third click has begun a new line but not finished it, so no second record exists yet.
    EXPECT_EQ(f.measurements<LengthMeasurement>().size(), 1u);
    // A plain click of a drawing tool is not kept from the viewer.
    EXPECT_FALSE(f.page->session().input().pointerDragActive());
}

TEST(PlanViewerInputTest, PolygonClosesNearItsFirstPointOnlyForAreaAndPerimeter)
{
    struct Case {
        PlanTool tool;
        bool closes;
    };
    for (const Case c :
         {Case{PlanTool::area, true}, Case{PlanTool::perimeter, true}, Case{PlanTool::polyline, false}}) {
        InputFixture f;
        ASSERT_TRUE(f.ready());
        f.s().tool = c.tool;
        const QPoint a = f.at(QPointF(150, 150));
        // Three corners of a right triangle; the fourth click below is the one that may close it.
        for (const QPoint& p : {a, a + QPoint(200, 0), a + QPoint(200, 200)})
            f.click(p);
        // 17 pixels from the first point closes the shape, and the check at the end of this test
        // shows that 19 pixels does not, so the limit lies between them.
        f.click(a + QPoint(17, 0));
        const auto areas = f.measurements<AreaMeasurement>();
        const auto outlines = f.measurements<PerimeterMeasurement>();
        SCOPED_TRACE(int(c.tool));
        if (!c.closes) {
            // An open polyline takes the click near its start as an ordinary fourth point and
            // records nothing yet.
            EXPECT_EQ(f.s().polygonPoints.size(), 4);
            EXPECT_TRUE(areas.empty() && outlines.empty());
            continue;
        }
        EXPECT_TRUE(f.s().polygonPoints.isEmpty());
        if (c.tool == PlanTool::area) {
            ASSERT_EQ(areas.size(), 1u);
            // The closing click adds no point of its own, so the three corners remain.
            EXPECT_EQ(areas[0]->points.size(), 3);
            // 200 × 200 / 2 units at 1:100.
            EXPECT_NEAR(areas[0]->areaSquareMeters, 20000 * metersPer100Units * metersPer100Units / 10000, 1e-9);
            EXPECT_EQ(areas[0]->quantityName, "Fläche");
        } else {
            ASSERT_EQ(outlines.size(), 1u);
            // Perimeter and polyline share the PerimeterMeasurement type; the closed flag is what
            // tells them apart.
            EXPECT_TRUE(outlines[0]->closed);
            EXPECT_EQ(outlines[0]->points.size(), 3);
        }
    }
    // 19 pixels away an area goes on.
    InputFixture f;
    ASSERT_TRUE(f.ready());
    f.s().tool = PlanTool::area;
    const QPoint a = f.at(QPointF(150, 150));
    for (const QPoint& p : {a, a + QPoint(200, 0), a + QPoint(200, 200), a + QPoint(19, 0)})
        f.click(p);
    // The fourth click was taken as a corner, so all four points are still pending.
    EXPECT_EQ(f.s().polygonPoints.size(), 4);
}

TEST(PlanViewerInputTest, DoubleClickFinishesAPolygonWithoutADuplicateLastPoint)
{
    struct Case {
        PlanTool tool;
        int clicksBefore;
    };
    // The double click itself sets the last corner: the area gets 3 + 1 = 4 points and the
    // polyline 1 + 1 = 2, which is the fewest that make a line.
    for (const Case c : {Case{PlanTool::area, 3}, Case{PlanTool::polyline, 1}}) {
        InputFixture f;
        ASSERT_TRUE(f.ready());
        f.s().tool = c.tool;
        const QPoint a = f.at(QPointF(150, 150));
        const QList<QPoint> corners = {a, a + QPoint(200, 0), a + QPoint(200, 200), a + QPoint(0, 200)};
        for (int i = 0; i < c.clicksBefore; ++i)
            f.click(corners[i]);
        f.doubleClick(corners[c.clicksBefore]);
        SCOPED_TRACE(int(c.tool));
        EXPECT_TRUE(f.s().polygonPoints.isEmpty());
        QList<QPointF> points;
        if (c.tool == PlanTool::area) {
            ASSERT_EQ(f.measurements<AreaMeasurement>().size(), 1u);
            points = f.measurements<AreaMeasurement>()[0]->points;
        } else {
            const auto lines = f.measurements<PerimeterMeasurement>();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_FALSE(lines[0]->closed);
            EXPECT_EQ(lines[0]->quantityName, "Polylinie");
            points = lines[0]->points;
        }
        // One point more than this would mean that both presses of the double click had been
        // added.
        ASSERT_EQ(points.size(), c.clicksBefore + 1);
        // The same pixel is converted both times, so the values can be compared exactly.
        EXPECT_EQ(points.last(), f.docAt(corners[c.clicksBefore]));
    }
}

TEST(PlanViewerInputTest, SnappingPullsAClickOntoAVertexOnlyWhenOnAndNotWhileTracing)
{
    struct Case {
        bool snap;
        bool tracing;
        bool snapped;
    };
    // The third case has snapping on as well, so tracing alone must be what keeps the click
    // unsnapped.
    for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        InputFixture f;
        ASSERT_TRUE(f.ready());
        auto line = std::make_shared<LengthMeasurement>();
        line->id = QStringLiteral("m-1");
        line->planPath = f.pdf;
        line->start = QPointF(200, 200);
        line->end = QPointF(400, 200);
        f.page->session().document().activeMeasurements()->push_back(line);
        f.s().snapEnabled = c.snap;
        // A count is placed by a single click, so its position shows directly where the click
        // ended up.
        f.s().tool = PlanTool::count;
        f.s().roomTracing = c.tracing;
        // This is 5 units right of and 4 above the line's start, about 6.4 pixels away and thus
        // within reach of a snap.
        const QPoint near = f.at(QPointF(205, 196));
        f.click(near);
        // While tracing, the click goes to the trace and not to the count tool. If no trace point
        // arrived, value(0) gives (0, 0), which matches neither expected position.
        const QPointF placed =
            c.tracing ? f.s().tracePoints.value(0) : f.measurements<CountMeasurement>().at(0)->position;
        SCOPED_TRACE(QStringLiteral("snap %1 tracing %2").arg(c.snap).arg(c.tracing).toStdString());
        EXPECT_EQ(placed, c.snapped ? QPointF(200, 200) : f.docAt(near));
    }
}

TEST(PlanViewerInputTest, SelectToolDragsAnObjectWithOneUndoEntryAndTheHandToolOnlySelects)
{
    struct Case {
        PlanTool tool;
        bool backToStart;
        QPointF expectedShift;
        size_t entries;
    };
    // The second case moves the object away and back within one drag; its net shift is zero, so no
    // undo entry may remain.
    for (const Case c : {Case{PlanTool::select, false, QPointF(-50, -30), 1}, Case{PlanTool::select, true, {}, 0},
                         Case{PlanTool::hand, false, {}, 0}}) {
        InputFixture f;
        ASSERT_TRUE(f.ready());
        const QPointF origin(300, 300);
        f.page->session().document().activeProjectObjects()->push_back(defectAt(f.pdf, origin));
        // A room stamp under the object takes neither the selection nor the drag.
        ZarnRoom room;
        room.id = QStringLiteral("room-1");
        // About 11 pixels from the object, so the press could reach both and the order of the hit
        // tests decides.
        room.stampPosition = origin + QPointF(10, 5);
        f.page->session().document().activeRooms()->push_back(room);
        f.s().tool = c.tool;
        const QPointF viewCenter = f.center();
        const QPoint from = f.at(origin);
        // Upwards: the view can scroll down from where it stands.
        QList<QPoint> path = {from + QPoint(-20, -10), from + QPoint(-50, -30)};
        if (c.backToStart)
            path.append(from);
        f.drag(from, path);
        SCOPED_TRACE(QStringLiteral("tool %1 back %2").arg(int(c.tool)).arg(c.backToStart).toStdString());
        // The press selects the object with either tool; what differs is whether the drag then
        // moves it.
        EXPECT_EQ(f.sel().selectedObjectId, std::optional<QString>(QStringLiteral("obj-1")));
        const QPointF position = f.page->session().document().activeProjectObjects()->at(0).position;
        // A pixel is a unit here, so the shift of (-50, -30) takes the object from (300, 300) to
        // (250, 270).
        EXPECT_NEAR(position.x(), origin.x() + c.expectedShift.x(), 1e-6);
        EXPECT_NEAR(position.y(), origin.y() + c.expectedShift.y(), 1e-6);
        EXPECT_EQ(f.page->session().history().undoEntries().size(), c.entries);
        // The release must end the drag even when nothing was moved or recorded.
        EXPECT_FALSE(f.s().draggedObjectId);
        EXPECT_FALSE(f.sel().selectedRoomId);
        EXPECT_EQ(f.page->session().document().activeRooms()->at(0).stampPosition, room.stampPosition);
        if (c.tool == PlanTool::select) {
            // The record moved, not the plan under it.
            EXPECT_EQ(f.center(), viewCenter);
        } else {
            // With the hand tool the same drag pans the view, although it began on an object.
            EXPECT_NE(f.center(), viewCenter);
        }
        if (c.entries) {
            f.page->session().undo();
            // Undo puts back the position from before the whole drag, not the one before its last
            // move.
            EXPECT_EQ(f.page->session().document().activeProjectObjects()->at(0).position, origin);
            f.page->session().redo();
            EXPECT_EQ(f.page->session().document().activeProjectObjects()->at(0).position, origin + c.expectedShift);
        }
    }
}

TEST(PlanViewerInputTest, SelectionPrefersTheMarkupOverAnAreaAndTheRoomUnderAnArea)
{
    InputFixture f;
    ASSERT_TRUE(f.ready());
    auto area = std::make_shared<AreaMeasurement>();
    area->id = QStringLiteral("area-1");
    area->planPath = f.pdf;
    // Area and room share this outline, so a click inside hits both and the preference alone
    // decides.
    area->points = {QPointF(100, 100), QPointF(400, 100), QPointF(400, 400), QPointF(100, 400)};
    f.page->session().document().activeMeasurements()->push_back(area);
    ZarnRoom room;
    room.id = QStringLiteral("room-1");
    room.planPath = f.pdf;
    room.boundary = area->points;
    // The stamp is far from both clicks, so the room is found by its outline and not by its stamp.
    room.stampPosition = QPointF(380, 120);
    f.page->session().document().activeRooms()->push_back(room);
    PlanMarkup box(QStringLiteral("mk-1"), f.pdf, PlanMarkupKind::rectangle, ZarnClock::nowLocal(), QPointF(150, 250),
                   1);
    box.end = QPointF(200, 300);
    f.page->session().document().activeMarkups()->push_back(box);
    f.s().tool = PlanTool::hand;

    // The centre of the box from (150, 250) to (200, 300), which lies inside the area and the room
    // too.
    f.click(f.at(QPointF(175, 275)));
    EXPECT_EQ(f.sel().selectedMarkupId, std::optional<QString>(QStringLiteral("mk-1")));
    EXPECT_FALSE(f.sel().selectedMeasurementId);
    EXPECT_FALSE(f.sel().selectedRoomId);

    // Cleared by hand so that the next click is judged without a selected markup.
    f.sel().selectedMarkupId.reset();
    // Inside the area and the room but outside the box.
    f.click(f.at(QPointF(300, 330)));
    EXPECT_EQ(f.sel().selectedRoomId, std::optional<QString>(QStringLiteral("room-1")));
    EXPECT_FALSE(f.sel().selectedMeasurementId);
    EXPECT_FALSE(f.sel().selectedMarkupId);
}

TEST(PlanViewerInputTest, HeightMarkupTextAndImageWithoutAFile)
{
    InputFixture f;
    ASSERT_TRUE(f.ready());
    // A set markup kind is enough to draw with; the tool stays as it is.
    f.sel().markupKind = PlanMarkupKind::height;
    const QPoint a = f.at(QPointF(200, 200));
    f.click(a);
    f.click(a + QPoint(0, 100));
    ASSERT_EQ(f.page->session().document().activeMarkups()->size(), 1u);
    // 100 units are 3.52777 m at 1:100, shown with three decimals and a decimal comma.
    EXPECT_EQ(f.page->session().document().activeMarkups()->at(0).text, QStringLiteral("ΔH 3,528 m"));
    EXPECT_FALSE(f.s().markupStart);

    f.sel().markupKind = PlanMarkupKind::image;
    // Without this text the image has nothing to place, so its second click must not create a
    // markup.
    f.sel().pendingMarkupText.reset();
    f.click(a + QPoint(150, 0));
    f.click(a + QPoint(250, 80));
    EXPECT_EQ(f.page->session().document().activeMarkups()->size(), 1u);
    // The first corner stays as it was: the second click neither clears it nor moves it, so the
    // image can still be finished.
    EXPECT_EQ(f.s().markupStart, f.docAt(a + QPoint(150, 0)));
}

TEST(PlanViewerInputTest, PenStrokeFollowsThePointerWithoutPanning)
{
    InputFixture f;
    ASSERT_TRUE(f.ready());
    f.sel().markupKind = PlanMarkupKind::marker;
    // The marker does not take this width as it is; the stroke comes out 10 wide and see-through
    // at 0.35.
    f.s().lineWidth = 2;
    const QPointF viewCenter = f.center();
    const QPoint a = f.at(QPointF(200, 200));
    // Upwards, where a pan of the view would show.
    f.drag(a, {a + QPoint(10, -5), a + QPoint(30, -12)});
    ASSERT_EQ(f.page->session().document().activeMarkups()->size(), 1u);
    const PlanMarkup& stroke = f.page->session().document().activeMarkups()->at(0);
    // The press and the two moves give three points; the release at the last position adds no
    // fourth.
    EXPECT_EQ(stroke.points, (QList<QPointF>{f.docAt(a), f.docAt(a + QPoint(10, -5)), f.docAt(a + QPoint(30, -12))}));
    EXPECT_EQ(stroke.lineWidth, 10);
    EXPECT_NEAR(stroke.opacity, 0.35, 1e-12);
    EXPECT_FALSE(f.s().freehandMarkup);
    EXPECT_EQ(f.center(), viewCenter);
}

TEST(PlanViewerInputTest, SelectedMarkupMovesAndResizesWithAnyToolAndRecordsOneEntry)
{
    InputFixture f;
    ASSERT_TRUE(f.ready());
    PlanMarkup box(QStringLiteral("mk-1"), f.pdf, PlanMarkupKind::rectangle, ZarnClock::nowLocal(), QPointF(200, 200),
                   1);
    box.end = QPointF(300, 260);
    f.page->session().document().activeMarkups()->push_back(box);
    // The selection is what lets the box take the press. Without it the area tool set below would
    // place a corner.
    f.sel().selectedMarkupId = box.id;
    f.s().tool = PlanTool::area;
    const QPointF viewCenter = f.center();

    // The body moves it.
    const QPoint inside = f.at(QPointF(250, 230));
    // The distance from the press counts, not the sum of the moves: the box shifts by (40, -20),
    // from (200, 200) to (240, 180) at its start.
    f.drag(inside, {inside + QPoint(10, 0), inside + QPoint(40, -20)});
    EXPECT_EQ(f.page->session().document().activeMarkups()->at(0).start, QPointF(240, 180));
    EXPECT_EQ(f.page->session().document().activeMarkups()->at(0).end, QPointF(340, 240));
    // The area tool received no point, although the drag began with an ordinary left press.
    EXPECT_TRUE(f.s().polygonPoints.isEmpty());
    EXPECT_EQ(f.page->session().history().undoEntries().size(), 1u);
    EXPECT_EQ(f.center(), viewCenter);

    // The bottom-right handle (8 outside the shape) resizes it.
    const QPoint handle = f.at(QPointF(348, 248));
    // After the move the box ends at (340, 240), so its handle sits at (348, 248).
    f.drag(handle, {handle + QPoint(20, -20)});
    EXPECT_EQ(f.page->session().history().undoEntries().size(), 2u);
    EXPECT_EQ(f.page->session().document().activeMarkups()->at(0).start, QPointF(240, 180));
    // The corner goes to the pointer itself, so the 8 units between shape and handle are not kept
    // as an offset.
    EXPECT_EQ(f.page->session().document().activeMarkups()->at(0).end,
              std::optional(f.docAt(handle + QPoint(20, -20))));
    EXPECT_EQ(f.center(), viewCenter);

    // The first undo takes back the resize and the second the move; in the other order the box
    // would not return to its first corners.
    f.page->session().undo();
    f.page->session().undo();
    EXPECT_EQ(f.page->session().document().activeMarkups()->at(0).start, QPointF(200, 200));
    EXPECT_EQ(f.page->session().document().activeMarkups()->at(0).end, std::optional(QPointF(300, 260)));
}

TEST(PlanViewerInputTest, RoomStampAndContourVertexDragsRecordTheirEntries)
{
    InputFixture f;
    ASSERT_TRUE(f.ready());
    ZarnRoom room;
    room.id = QStringLiteral("room-1");
    room.planPath = f.pdf;
    // The mean of these corners is ((100 + 400 + 400 + 100) / 4, (100 + 100 + 300 + 300) / 4) =
    // (250, 200), which is where the stamp is grabbed below.
    room.boundary = {QPointF(100, 100), QPointF(400, 100), QPointF(400, 300), QPointF(100, 300)};
    f.page->session().document().activeRooms()->push_back(room);
    f.s().tool = PlanTool::select;
    const QPointF viewCenter = f.center();

    // Without a stamp position the contour's mean is taken and moved.
    const QPoint stamp = f.at(QPointF(250, 200));
    f.drag(stamp, {stamp + QPoint(30, -10)});
    EXPECT_EQ(f.sel().selectedRoomId, std::optional(room.id));
    // The mean (250, 200) plus the shift (30, -10); from now on the room has a stamp position of
    // its own.
    EXPECT_EQ(f.page->session().document().activeRooms()->at(0).stampPosition, std::optional(QPointF(280, 190)));
    EXPECT_EQ(f.page->session().history().undoEntries().size(), 1u);

    // Boundary editing drags the vertex under the pointer and recomputes the area.
    f.s().roomBoundaryEdit = true;
    // The press is 5 pixels off on both axes, about 7 in all, and still grabs the vertex.
    const QPoint vertex = f.at(QPointF(400, 300)) + QPoint(5, 5);
    f.drag(vertex, {vertex + QPoint(0, -40)});
    const ZarnRoom& edited = f.page->session().document().activeRooms()->at(0);
    // The vertex lands under the pointer, so the 5 pixels by which the press missed it are not
    // kept.
    EXPECT_EQ(edited.boundary.at(2), f.docAt(vertex + QPoint(0, -40)));
    // The selected vertex outlasts the drag, while the dragged one is cleared by the release.
    EXPECT_EQ(f.sel().selectedVertexIndex, std::optional(2));
    EXPECT_FALSE(f.s().draggedVertexIndex);
    // The test gave the room no area, so a positive one comes from the recomputation.
    EXPECT_GT(edited.areaSquareMeters, 0);
    EXPECT_EQ(f.page->session().history().undoEntries().size(), 2u);
    EXPECT_EQ(f.center(), viewCenter);
    f.page->session().undo();
    // Read from the document again, since the undo may have replaced the room that the reference
    // above points to. One undo takes back the vertex; the stamp's entry is older and stays.
    EXPECT_EQ(f.page->session().document().activeRooms()->at(0).boundary, room.boundary);
}

TEST(PlanViewerInputTest, AMoveAfterTheRecordWasDeletedChangesNothingAndRecordsNoEntry)
{
    InputFixture f;
    ASSERT_TRUE(f.ready());
    f.page->session().document().activeProjectObjects()->push_back(defectAt(f.pdf, QPointF(300, 300)));
    f.s().tool = PlanTool::select;
    const QPoint from = f.at(QPointF(300, 300));
    // A press without a release keeps the drag open while the record is deleted below.
    QTest::mousePress(f.viewer(), Qt::LeftButton, {}, from);
    ASSERT_TRUE(f.s().draggedObjectId);
    // The drag remembers the object by its id, so the following move has to look it up and finds
    // nothing.
    f.page->session().document().activeProjectObjects()->clear();
    QTest::mouseMove(f.viewer(), from + QPoint(40, 0));
    QTest::mouseRelease(f.viewer(), Qt::LeftButton, {}, from + QPoint(40, 0));
    EXPECT_TRUE(f.page->session().history().undoEntries().empty());
    // The release must still end the drag, or the next move would go on with an object that is
    // gone.
    EXPECT_FALSE(f.s().draggedObjectId);
}

TEST(PlanViewerInputTest, DoubleClickOnTheEmptyPlanTogglesFocusMode)
{
    InputFixture f;
    ASSERT_TRUE(f.ready());
    // Copied before the click, so the test holds whichever mode the page starts in.
    const bool before = f.page->session().document().data().planFocusMode;
    // The test adds no records, so there is nothing under the pointer that could take the double
    // click.
    f.doubleClick(f.at(QPointF(250, 250)));
    EXPECT_NE(f.page->session().document().data().planFocusMode, before);
}

TEST(PlanViewerInputTest, TraceClosesNearItsFirstPointOrOnAQuickSecondClick)
{
    struct Case {
        const char* name;
        int traced;
        QPoint second; // relative to the first further click; zero: no second click
        int waitMs;
        bool closes;
        int pointsAfter;
    };
    // About 228 pixels from the first corner, so these clicks cannot close the trace by being near
    // it.
    const QPoint far(60, 220);
    // The expected counts: three corners and a closing click stay 3, two corners and the near
    // click make 3, a quick second click closes on 3 + 1 = 4, and a slow one is added as the
    // fifth.
    for (const Case c : {Case{"near the first point, 3 traced", 3, {}, 0, true, 3},
                         Case{"near the first point, 2 traced", 2, {}, 0, false, 3},
                         Case{"quick second click", 3, QPoint(10, 0), 150, true, 4},
                         Case{"slow second click", 3, QPoint(10, 0), 600, false, 5}}) {
        InputFixture f;
        ASSERT_TRUE(f.ready());
        // The time between the clicks is the clock's, moved on by the test.
        std::atomic<qint64> passedMs{0};
        // The clock stands still at its start value and advances only through passedMs, multiplied
        // by 1000 to turn milliseconds into microseconds. The wait is thus exact however slowly
        // the test runs. The counter is declared first because the clock refers to it.
        const ZarnClock::Override clock(
            [start = ZarnClock::nowMicros(), &passedMs] { return start + passedMs.load() * 1000; });
        ZarnRoom room;
        room.id = QStringLiteral("room-1");
        room.planPath = f.pdf;
        f.page->session().document().activeRooms()->push_back(room);
        f.s().roomTracing = true;
        // The trace is written into this existing room, which has no outline yet, and does not
        // create a new one.
        f.s().retraceRoomId = room.id;
        const QPoint a = f.at(QPointF(150, 150));
        const QList<QPoint> corners = {a, a + QPoint(200, 0), a + QPoint(200, 200)};
        for (int i = 0; i < c.traced; ++i)
            f.click(corners[i]);
        passedMs += 500; // no double tap with the tracing clicks
        if (c.second.isNull()) {
            // About 21.6 pixels away: a trace closes at a distance at which the area tool, open at
            // 19 pixels, would go on.
            f.click(a + QPoint(21, 5));
        } else {
            f.click(a + far);
            // A gap of 150 ms counts as quick and one of 600 ms does not, while both second clicks
            // hit the same place.
            passedMs += c.waitMs;
            f.click(a + far + c.second);
        }
        SCOPED_TRACE(c.name);
        const ZarnRoom& traced = f.page->session().document().activeRooms()->at(0);
        if (c.closes) {
            EXPECT_FALSE(f.s().roomTracing);
            EXPECT_EQ(traced.boundary.size(), c.pointsAfter);
            EXPECT_GT(traced.areaSquareMeters, 0);
            EXPECT_EQ(f.sel().selectedRoomId, std::optional(room.id));
            const auto* snack = f.page->findChild<ZarnSnackBar*>(QStringLiteral("pv.snack"));
            ASSERT_NE(snack, nullptr);
            // Only the fixed parts of the message are compared, as the figures between them depend
            // on the pixel rounding.
            EXPECT_TRUE(snack->text().startsWith(QStringLiteral("Raumgeometrie gespeichert · ")) &&
                        snack->text().contains(QStringLiteral(" m² · Umfang ")))
                << snack->text().toStdString();
        } else {
            EXPECT_TRUE(f.s().roomTracing);
            EXPECT_EQ(f.s().tracePoints.size(), c.pointsAfter);
            // The points of an open trace stay in the state; the room is written when the trace
            // closes.
            EXPECT_TRUE(traced.boundary.isEmpty());
        }
    }
}

TEST(PlanViewerInputTest, OpeningDragSlidesAlongItsWallAndUndoGivesBackItsWidth)
{
    InputFixture f;
    ASSERT_TRUE(f.ready());
    ZarnRoom room;
    room.id = QStringLiteral("room-1");
    room.planPath = f.pdf;
    room.boundary = {QPointF(100, 100), QPointF(400, 100), QPointF(400, 300), QPointF(100, 300)};
    RoomOpening door;
    door.id = QStringLiteral("door-1");
    door.boundaryStart = QPointF(150, 100);
    door.boundaryEnd = QPointF(200, 100);
    // Segment 0 runs from (100, 100) to (400, 100), so the door can slide horizontally only.
    door.wallSegmentIndex = 0;
    // This width does not fit the door's ends, which are 50 units or about 1.764 m apart. That
    // difference shows below whether undo restores the stored width or measures again.
    door.widthMeters = 1;
    room.openings = {door};
    f.page->session().document().activeRooms()->push_back(room);
    f.s().tool = PlanTool::select;

    // The middle of the door, 4 units off the wall line.
    const QPoint from = f.at(QPointF(175, 104));
    f.drag(from, {from + QPoint(30, -20)});
    EXPECT_EQ(f.sel().selectedRoomId, std::optional(room.id));
    EXPECT_EQ(f.sel().selectedOpeningId, std::optional(door.id));
    const RoomOpening& moved = f.page->session().document().activeRooms()->at(0).openings.at(0);
    // Only the part along the wall counts: x grows by 30 and the vertical -20 is dropped, so the
    // ends become (180, 100) and (230, 100).
    EXPECT_EQ(moved.boundaryStart, std::optional(QPointF(180, 100)));
    EXPECT_EQ(moved.boundaryEnd, std::optional(QPointF(230, 100)));
    // The drag measures the width anew from the ends: 50 units at 1:100 are about 1.764 m.
    EXPECT_NEAR(moved.widthMeters, 50 * 25.4 / 72 * 100 / 1000, 1e-9);
    ASSERT_EQ(f.page->session().history().undoEntries().size(), 1u);

    // Cleared so that the check at the end proves that undo selects the opening again.
    f.sel().selectedOpeningId.reset();
    f.page->session().undo();
    // Looked up again, because undo may have replaced the openings that the earlier reference
    // points into.
    const RoomOpening& back = f.page->session().document().activeRooms()->at(0).openings.at(0);
    EXPECT_EQ(back.boundaryStart, std::optional(QPointF(150, 100)));
    // The width it had before, not its ends' distance.
    EXPECT_EQ(back.widthMeters, 1);
    EXPECT_EQ(f.sel().selectedOpeningId, std::optional(door.id));
}

TEST(PlanViewerInputTest, EachDrawingModeMakesItsRecord)
{
    struct Case {
        const char* name;
        // Without a kind the tool decides what is drawn; with one, the kind wins over the hand
        // tool.
        std::optional<PlanMarkupKind> kind;
        PlanTool tool;
        // Offsets in pixels from the first click, one for each click that the record needs.
        QList<QPoint> clicks;
    };
    const QList<Case> cases = {
        {"rectangle", PlanMarkupKind::rectangle, PlanTool::hand, {QPoint(0, 0), QPoint(80, 40)}},
        {"angle", PlanMarkupKind::angle, PlanTool::hand, {QPoint(0, 0), QPoint(80, 0), QPoint(80, 60)}},
        {"stamp", PlanMarkupKind::stamp, PlanTool::hand, {QPoint(0, 0)}},
        {"count", std::nullopt, PlanTool::count, {QPoint(0, 0)}},
    };
    for (const Case& c : cases) {
        InputFixture f;
        ASSERT_TRUE(f.ready());
        f.sel().markupKind = c.kind;
        f.s().tool = c.tool;
        // Colour and line style are set before the first click, and the finished record has to
        // carry them.
        f.s().colorValue = 0xFF00FF00;
        f.s().lineStyle = MeasurementLineStyle::dashed;
        const QPoint a = f.at(QPointF(150, 150));
        for (const QPoint& p : c.clicks)
            f.click(a + p);
        SCOPED_TRACE(c.name);
        if (!c.kind) {
            // A count is a measurement and not a markup, so it is checked in the other list.
            const auto counts = f.measurements<CountMeasurement>();
            ASSERT_EQ(counts.size(), 1u);
            EXPECT_EQ(counts[0]->quantityName, "Anzahl");
            EXPECT_EQ(counts[0]->colorValue, 0xFF00FF00);
            EXPECT_EQ(counts[0]->lineStyle, MeasurementLineStyle::dashed);
            continue;
        }
        ASSERT_EQ(f.page->session().document().activeMarkups()->size(), 1u);
        const PlanMarkup& m = f.page->session().document().activeMarkups()->at(0);
        EXPECT_EQ(m.kind, *c.kind);
        EXPECT_EQ(m.colorValue, 0xFF00FF00);
        EXPECT_EQ(m.start, f.docAt(a));
        // The start is cleared even for the stamp, which is finished by a single click.
        EXPECT_FALSE(f.s().markupStart);
        EXPECT_EQ(f.page->session().history().undoEntries().size(), 1u);
        if (*c.kind == PlanMarkupKind::rectangle) {
            EXPECT_EQ(m.end, std::optional(f.docAt(a + c.clicks[1])));
            EXPECT_EQ(m.lineStyle, MeasurementLineStyle::dashed);
        } else if (*c.kind == PlanMarkupKind::angle) {
            EXPECT_EQ(m.points.size(), 3);
            // The end repeats the last of the three points, the tip of the second leg.
            EXPECT_EQ(m.end, std::optional(f.docAt(a + c.clicks[2])));
            EXPECT_TRUE(f.s().anglePoints.isEmpty());
        } else {
            // No text was given, so this is the stamp's preset wording.
            EXPECT_EQ(m.text, "GEPRÜFT");
        }
    }
}

TEST(PlanViewerInputTest, ArmedFirstPointsTakeTheClickAndOtherButtonsDrawNothing)
{
    InputFixture f;
    ASSERT_TRUE(f.ready());
    // A point of NaN stands for "armed": the optional holds a value, but the position is still to
    // come from the next click.
    const QPointF armed(std::nan(""), std::nan(""));
    const QPoint a = f.at(QPointF(200, 200));
    f.s().tool = PlanTool::length;
    f.s().calibrationStart = armed;
    // The length tool is active, yet the armed calibration point takes the click first.
    f.click(a);
    EXPECT_EQ(f.s().calibrationStart, f.docAt(a));
    EXPECT_FALSE(f.s().lengthStart);

    // Removed so that the second armed point is tested alone, without the calibration point just
    // placed.
    f.s().calibrationStart.reset();
    f.s().localScaleRegionStart = armed;
    f.click(a);
    EXPECT_EQ(f.s().localScaleRegionStart, f.docAt(a));
    EXPECT_FALSE(f.s().lengthStart);

    f.s().localScaleRegionStart.reset();
    // Both buttons hit the place where a left click would start a line with this tool.
    QTest::mouseClick(f.viewer(), Qt::RightButton, {}, a);
    QTest::mouseClick(f.viewer(), Qt::MiddleButton, {}, a);
    EXPECT_FALSE(f.s().lengthStart);
    // Space panning leaves the press to the viewer.
    f.s().spacePanning = true;
    f.click(a);
    EXPECT_FALSE(f.s().lengthStart);
}

TEST(PlanViewerInputTest, TextNoteAndCalloutAskForTheirTextAndSkipAnEmptyAnswer)
{
    struct Case {
        PlanMarkupKind kind;
        int clicks;
        QString answer;
        bool added;
    };
    // The three answers cover trimming, a blank text that counts as empty, and a kind that needs
    // two clicks before it asks.
    for (const Case& c : {Case{PlanMarkupKind::text, 1, QStringLiteral(" Achse B "), true},
                          Case{PlanMarkupKind::note, 1, QStringLiteral("  "), false},
                          Case{PlanMarkupKind::callout, 2, QStringLiteral("Sturz prüfen"), true}}) {
        InputFixture f;
        ASSERT_TRUE(f.ready());
        f.sel().markupKind = c.kind;
        const QPoint a = f.at(QPointF(200, 200));
        bool asked = false;
        // The timer has to be set before the clicks: a modal dialog may run its own event loop
        // inside the last click, and the answer must then come from within it.
        QTimer::singleShot(100, [&] {
            auto* dialog = qobject_cast<MarkupTextDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            asked = true;
            dialog->field()->setPlainText(c.answer);
            dialog->insertButton()->click();
        });
        // The second callout click lies at (60, 40) from the first; text and note stop after the
        // click at a.
        for (int i = 0; i < c.clicks; ++i)
            f.click(a + QPoint(60 * i, 40 * i));
        // This holds whether the dialog blocked the click or opened later. If no dialog was found,
        // the flag stays false and the test ends here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 10000));
        // Lets what closing the dialog has queued run before the document is checked.
        QCoreApplication::processEvents();
        SCOPED_TRACE(int(c.kind));
        if (!c.added) {
            // The dialog was shown and confirmed, but two spaces trim to nothing, so no markup is
            // added.
            EXPECT_TRUE(f.page->session().document().activeMarkups()->empty());
            continue;
        }
        ASSERT_EQ(f.page->session().document().activeMarkups()->size(), 1u);
        const PlanMarkup& m = f.page->session().document().activeMarkups()->at(0);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.text, c.answer.trimmed());
        EXPECT_EQ(m.start, f.docAt(a));
        // The callout alone has a second point, from its second click.
        EXPECT_EQ(m.end.has_value(), c.kind == PlanMarkupKind::callout);
        EXPECT_EQ(f.page->session().history().undoEntries().size(), 1u);
    }
}

TEST(PlanViewerInputTest, TheSelectedMarkupsShieldKeepsThePlanStillUpTo15BeyondItsCorners)
{
    struct Case {
        QPoint offset; // from the selection rectangle's bottom-right corner
        bool pans;
    };
    // The first two cases lie on either side of the 15 pixel limit. The third is 8 below the frame
    // and, as the frame is 16 wide, 30 - 16 = 14 left of its left edge, so still within the limit.
    for (const Case c : {Case{QPoint(13, 13), false}, Case{QPoint(17, 17), true}, Case{QPoint(-30, 8), false}}) {
        InputFixture f;
        ASSERT_TRUE(f.ready());
        PlanMarkup line(QStringLiteral("mk-1"), f.pdf, PlanMarkupKind::line, ZarnClock::nowLocal(), QPointF(200, 200),
                        1);
        line.end = QPointF(200, 260); // vertical: a frame 16 wide
        f.page->session().document().activeMarkups()->push_back(line);
        f.sel().selectedMarkupId = line.id;
        f.s().tool = PlanTool::hand;
        const std::optional<QRectF> frame = f.page->session().markups().selectedMarkupLocalSelectionRect();
        ASSERT_TRUE(frame);
        // The line itself has no width; the frame adds 8 on each side.
        EXPECT_NEAR(frame->width(), 16, 1e-9);
        const QPointF viewCenter = f.center();
        // Rounding moves the press by up to half a pixel, which leaves 13 below and 17 above the
        // limit of 15.
        const QPoint from = frame->bottomRight().toPoint() + c.offset;
        f.drag(from, {from + QPoint(0, -20), from + QPoint(0, -40)});
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.offset.x()).arg(c.offset.y()).toStdString());
        EXPECT_EQ(f.center() != viewCenter, c.pans);
        // A press that starts beside the line neither moves nor resizes it, whether or not the
        // view pans.
        EXPECT_EQ(f.page->session().document().activeMarkups()->at(0).start, QPointF(200, 200));
    }
}
