/*
 * Drives a CadViewerState through its public calls, as a canvas widget would, and checks zooming,
 * fitting, dragging, picking, snapping, point entry, keys and the selection highlight. The fixture
 * writes a small DXF file, loads it, lays the canvas out and waits until the first fit has run, so
 * each test begins in a known view. Inputs are given in canvas pixels and results are compared in
 * file coordinates, with the at() and file() helpers converting between them. Steps inside a test
 * build on each other: view, tool, points and selection carry over from one call to the next, so
 * reordering them changes the expected values.
 */
#include "core/cad/cad_viewer_state.h"
#include "dxf_test_drawing.h"
#include "support/cad_fixture.h"
#include "support/database_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Stands in for the window around the viewer: toasts are collected so that a test can compare
// them, and a question about leaving is answered at once, inside the call, with stay.
struct CadCanvasTestHost : CadViewerHost {
    QStringList toasts;
    void askLeave(const QString&, const QString&, std::function<void(CadLeaveChoice)> answer) override
    {
        answer(CadLeaveChoice::stay);
    }
    void toast(const QString& text) override { toasts << text; }
    void leave() override {}
};

// Four lines in file coordinates, ids 0 to 3 in this order; the canvas of 1040 × 700 fits the
// 1000 units of width at exactly one pixel per unit.
class CadViewerCanvasTest : public ZarnDatabaseFixture {
protected:
    // A failed ASSERT in here keeps GoogleTest from running the test body, which is why the tests
    // may dereference scene() without checking it again.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        const QString path = QDir(ZarnTestEnv::freshDir(QStringLiteral("cad-canvas"))).filePath("linien.dxf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dxfEntities(dxfLine(0, 0, 1000, 0) + dxfLine(1000, 0, 1000, 600) + dxfLine(0, 600, 400, 600) +
                               dxfLine(600, 300, 800, 300)));
        // Closing flushes the buffered bytes, so the load below finds the complete drawing on
        // disk.
        file.close();
        state = std::make_unique<CadViewerState>(CadViewerArgs{QString(), path, std::nullopt, "p1"}, &host);
        state->load();
        // Loading finishes through the event loop, which qWaitFor keeps running. Waiting for the
        // error as well ends the wait as soon as a load fails, and the next assertion prints its
        // text.
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->scene() || state->error(); }, 20000));
        ASSERT_TRUE(state->scene()) << state->error().value_or("").toStdString();
        state->layoutCanvas(QSize(1040, 700));
        // layoutCanvas does not promise a fitted view on return; the pixel values in the tests
        // hold only once the fit has run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->fitted(); }, 2000));
    }

    // Canvas pixels of a file point.
    QPointF at(double x, double y) const
    {
        // The scene stores points relative to its own origin, so that origin comes off before the
        // view maps the point to pixels. The result follows the current view: fitted, x 500 lands
        // on pixel 520 because of the 20 px margin; after a zoom or pan the same call gives
        // another pixel.
        return state->screen(QPointF(x - state->scene()->originX(), y - state->scene()->originY()));
    }
    // Takes a scene point, such as hover() or an entry of points(), and adds the origin back. A
    // canvas pixel has to go through toWorld() first.
    QPointF file(const QPointF& scenePoint) const
    {
        return scenePoint + QPointF(state->scene()->originX(), state->scene()->originY());
    }
    QSet<qint32> selected() const { return state->selection(); }

    // Declared before state, so it is destroyed after it: state keeps the pointer to host for its
    // toasts.
    CadCanvasTestHost host;
    std::unique_ptr<CadViewerState> state;
};

} // namespace

TEST_F(CadViewerCanvasTest, TheWheelZoomsAboutThePointerWithinTheLimits)
{
    const QPointF p(300, 200);
    const QPointF before = state->toWorld(p);
    const double scale = state->scale();
    // Away from the user (dy < 0 in the scroll's own sense) zooms in; towards zooms out; no
    // amount at all counts as away.
    for (const auto& [dy, factor] : std::vector<std::pair<double, double>>{{-120, 1.2}, {120, 1 / 1.2}, {0, 1.2}}) {
        // Each factor applies to the scale the previous step left, while the world point under the
        // pointer is compared with the one from before the loop, so drift would add up and show.
        // The three steps multiply to 1.2 × 1/1.2 × 1.2 = 1.2.
        const double was = state->scale();
        state->wheel(p, dy);
        EXPECT_NEAR(state->scale(), was * factor, was * 1e-12) << dy;
        EXPECT_NEAR(state->toWorld(p).x(), before.x(), 1e-9) << dy;
        EXPECT_NEAR(state->toWorld(p).y(), before.y(), 1e-9) << dy;
    }
    EXPECT_NEAR(state->scale(), scale * 1.2, 1e-9);

    // Far more steps than the range needs. The exact comparisons work because the scale is clamped
    // to the limit itself rather than stopping at the last step below it.
    for (int i = 0; i < 200; ++i)
        state->wheel(p, -120);
    EXPECT_EQ(state->scale(), CadViewerState::maxScale);
    for (int i = 0; i < 400; ++i)
        state->wheel(p, 120);
    EXPECT_EQ(state->scale(), CadViewerState::minScale);
    // A box this small would ask for (700 - 160) / 1e-9 pixels per unit, so zoomTo has to respect
    // the same upper limit as the wheel.
    state->zoomTo(0, 0, 1e-9, 1e-9);
    EXPECT_EQ(state->scale(), CadViewerState::maxScale);
}

TEST_F(CadViewerCanvasTest, TheFirstLayoutFitsOtherSizesKeepTheViewAndThePdfPaneFitsAgain)
{
    const CadScene& s = *state->scene();
    const double width = s.maxX() - s.minX(), height = s.maxY() - s.minY();
    ASSERT_NEAR(width, 1000, 1e-6);
    // Width is the tighter axis: 20 px free on the left and the right.
    EXPECT_DOUBLE_EQ(state->scale(), 1000 / width);
    EXPECT_NEAR(state->screen({s.minX(), s.minY()}).x(), 20, 1e-9);
    EXPECT_NEAR(state->screen({s.maxX(), s.minY()}).x(), 1020, 1e-9);
    EXPECT_NEAR(state->screen({(s.minX() + s.maxX()) / 2, (s.minY() + s.maxY()) / 2}).y(), 350, 1e-9);

    const double scale = state->scale();
    const QPointF offset = state->offset();
    state->layoutCanvas(QSize(900, 500));
    // Gives a queued fit the chance to run; only then does an unchanged scale and offset show that
    // the resize did not request one.
    QCoreApplication::processEvents();
    EXPECT_EQ(state->scale(), scale);
    EXPECT_EQ(state->offset(), offset);
    EXPECT_EQ(state->canvasSize(), QSize(900, 500));

    // The pane halves the canvas; the layouts until the fit runs end at 520 × 700.
    state->setShowPdf(true);
    // Two sizes before the event loop runs. A fit at the first would give 660 / 1000 = 0.66, the
    // expected 480 / 1000 = 0.48 belongs to the last one, so the fit must read the size when it
    // runs, not when it is requested.
    state->layoutCanvas(QSize(700, 700));
    state->layoutCanvas(QSize(520, 700));
    EXPECT_FALSE(state->fitted());
    QCoreApplication::processEvents();
    EXPECT_TRUE(state->fitted());
    EXPECT_DOUBLE_EQ(state->scale(), 480 / width);
    EXPECT_NEAR(state->screen({s.maxX(), s.minY()}).x(), 500, 1e-9);

    // Height as the tighter axis, and zoomTo's 80 px on each side.
    state->layoutCanvas(QSize(2000, 340));
    state->fit();
    EXPECT_DOUBLE_EQ(state->scale(), 300 / height);
    // Height decides again: 180 px for 10 units gives 18, the width would allow 1840 / 100 = 18.4.
    // The middle of the box, x 50, lands on the middle of the canvas, pixel 1000.
    state->zoomTo(0, 0, 100, 10);
    EXPECT_DOUBLE_EQ(state->scale(), (340 - 160) / 10.0);
    EXPECT_NEAR(state->screen({50, 5}).x(), 1000, 1e-9);
    // With a canvas of no width there is nothing to fit into, so fit() leaves the scale of 18 from
    // the zoomTo above.
    state->layoutCanvas(QSize(0, 340));
    state->fit();
    EXPECT_DOUBLE_EQ(state->scale(), (340 - 160) / 10.0);
}

TEST_F(CadViewerCanvasTest, ADragPansDrawsTheRubberBandWithShiftOrAFreehandStroke)
{
    state->setTool(CadTool::select);
    const QPointF offset = state->offset();
    state->panStart({100, 100}, Qt::NoModifier);
    // panUpdate gets the pointer position and the step since the last event. Panning adds up the
    // steps, here (30, -10) + (10, 0) = (40, -10); the rubber band and the pen use the position.
    state->panUpdate({130, 90}, {30, -10});
    state->panUpdate({140, 90}, {10, 0});
    state->panEnd(Qt::NoModifier);
    EXPECT_EQ(state->offset(), offset + QPointF(40, -10));
    EXPECT_TRUE(selected().isEmpty());
    state->fit();

    // A box around the inner line and the right end of the bottom line; with Ctrl at the end
    // the upper left line joins, without it the box's ids stand alone.
    const auto box = [&](QPointF from, QPointF to, Qt::KeyboardModifiers atEnd) {
        state->panStart(from, Qt::ShiftModifier);
        EXPECT_FALSE(state->dragPans());
        state->panUpdate(to, to - from);
        EXPECT_EQ(state->boxStart(), from);
        EXPECT_EQ(state->boxEnd(), to);
        state->panEnd(atEnd);
        EXPECT_FALSE(state->boxStart());
    };
    const QPointF fitOffset = state->offset();
    box(at(550, 350), at(1050, -50), Qt::NoModifier);
    EXPECT_EQ(selected(), QSet<qint32>({0, 1, 3}));
    EXPECT_EQ(state->offset(), fitOffset);
    box(at(-50, 650), at(100, 550), Qt::ControlModifier);
    EXPECT_EQ(selected(), QSet<qint32>({0, 1, 2, 3}));
    box(at(-50, 650), at(100, 550), Qt::NoModifier);
    EXPECT_EQ(selected(), QSet<qint32>({2}));
    EXPECT_FALSE(state->selectionSegments()->empty());

    // Shift pans with every other tool.
    state->setTool(CadTool::distance);
    const QPointF still = state->offset();
    state->panStart({10, 10}, Qt::ShiftModifier);
    state->panUpdate({15, 10}, {5, 0});
    state->panEnd(Qt::NoModifier);
    EXPECT_EQ(state->offset(), still + QPointF(5, 0));

    state->setTool(CadTool::mkPen);
    const QPointF fixed = state->offset();
    // The stroke takes its first point from panStart and one from each update, hence three points,
    // and the view must stay still meanwhile.
    state->panStart(at(10, 10), Qt::NoModifier);
    state->panUpdate(at(20, 10), {10, 0});
    state->panUpdate(at(30, 20), {10, -10});
    ASSERT_EQ(state->penPoints().size(), 3u);
    EXPECT_NEAR(file(state->penPoints()[2]).x(), 30, 1e-9);
    state->panEnd(Qt::NoModifier);
    EXPECT_TRUE(state->penPoints().empty());
    EXPECT_EQ(state->offset(), fixed);
}

TEST_F(CadViewerCanvasTest, SelectClicksPickAddRemoveAndClear)
{
    state->setTool(CadTool::select);
    // Within the 8 px pick tolerance of a line, on empty space, with and without Ctrl.
    const struct {
        QPointF p;
        Qt::KeyboardModifiers mods;
        QSet<qint32> after;
    } clicks[] = {
        {at(500, 0) + QPointF(0, 7), Qt::NoModifier, {0}},
        {at(700, 300), Qt::ControlModifier, {0, 3}},
        {at(300, 300), Qt::ControlModifier, {0, 3}},
        {at(700, 300) + QPointF(0, -6), Qt::ControlModifier, {0}},
        {at(1000, 300), Qt::NoModifier, {1}},
        {at(300, 300), Qt::NoModifier, {}},
    };
    for (const auto& click : clicks) {
        state->tap(click.p, click.mods);
        EXPECT_EQ(selected(), click.after) << click.p.x() << "," << click.p.y();
    }
    state->tap(at(500, 0) + QPointF(0, 9), Qt::NoModifier);
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(CadViewerCanvasTest, OnlyTheSnappingToolsSnapWithinTwelvePixels)
{
    state->setTool(CadTool::distance);
    // At scale 1 the 12 px are 12 units, and the limit itself still snaps. A snapped hover takes
    // over the end point, whereas one pixel further it stays at the pointer, x 1000 - 13 = 987.
    state->hoverAt(at(1000, 600) + QPointF(-12, 0));
    EXPECT_TRUE(state->snapped());
    ASSERT_TRUE(state->hover());
    EXPECT_EQ(file(*state->hover()), QPointF(1000, 600));
    state->hoverAt(at(1000, 600) + QPointF(-13, 0));
    EXPECT_FALSE(state->snapped());
    EXPECT_NEAR(file(*state->hover()).x(), 987, 1e-9);
    // The radius is in pixels: at twice the scale 12 px are 6 units.
    state->zoomAt(at(1000, 600), 2);
    state->hoverAt(at(1000, 600) + QPointF(-12, 0));
    EXPECT_TRUE(state->snapped());
    state->hoverAt(at(1000, 600) + QPointF(-13, 0));
    EXPECT_FALSE(state->snapped());
    state->leaveCanvas();
    EXPECT_FALSE(state->hover());

    const std::vector<CadTool> snapping = {CadTool::distance, CadTool::area,       CadTool::calibrate,
                                           CadTool::move,     CadTool::copy,       CadTool::drawLine,
                                           CadTool::drawRect, CadTool::drawCircle, CadTool::drawText};
    // Runs through the enum values up to drawText, so a tool with a higher value is not reached.
    // The pointer is 5 px from the left upper line's right end, well within the radius, so only
    // the tool decides. Pan keeps no hover point at all.
    for (int i = 0; i <= int(CadTool::drawText); ++i) {
        const CadTool tool = CadTool(i);
        state->setTool(tool);
        const QPointF p = at(400, 600) + QPointF(3, 4);
        state->hoverAt(p);
        const bool snaps = std::find(snapping.begin(), snapping.end(), tool) != snapping.end();
        EXPECT_EQ(state->snapped(), snaps) << cadToolName(tool).toStdString();
        if (tool == CadTool::pan) {
            EXPECT_FALSE(state->hover());
        } else if (!snaps) {
            EXPECT_EQ(*state->hover(), state->toWorld(p)) << cadToolName(tool).toStdString();
        }
    }
}

TEST_F(CadViewerCanvasTest, TheLineToolFinishesOnTheFirstOrTheLastPoint)
{
    state->setTool(CadTool::drawLine);
    const auto clickAll = [&](std::initializer_list<QPointF> ps) {
        for (const QPointF& p : ps)
            state->tap(p, Qt::NoModifier);
    };
    // 3 points, near the first: finished (closed). 2 points, near the first only: a new point.
    // 2 points, near the last: finished (open). 1 point: a click on it is a new point.
    clickAll({at(100, 100), at(200, 100), at(200, 200), at(100, 100) + QPointF(5, 5)});
    EXPECT_TRUE(state->points().empty());
    clickAll({at(100, 100), at(200, 100), at(100, 100) + QPointF(7, 0)});
    EXPECT_EQ(state->points().size(), 3u);
    state->onKey(Qt::Key_Escape, Qt::NoModifier);
    clickAll({at(100, 100), at(200, 100), at(200, 100) + QPointF(0, 8)});
    EXPECT_TRUE(state->points().empty());
    clickAll({at(100, 100), at(100, 100)});
    EXPECT_EQ(state->points().size(), 2u);
    // Enter and the double click end the line as well; a double click with pan fits.
    EXPECT_TRUE(state->onKey(Qt::Key_Return, Qt::NoModifier));
    EXPECT_TRUE(state->points().empty());
    clickAll({at(100, 100), at(200, 100), at(300, 100)});
    const double scale = state->scale();
    state->doubleTap(at(300, 100));
    EXPECT_TRUE(state->points().empty());
    EXPECT_EQ(state->scale(), scale);

    state->setTool(CadTool::pan);
    const QPointF fitted = state->offset();
    // Moves the view away from the fit first, so that the return to the old offset and scale can
    // only come from the double click.
    state->panStart({0, 0}, Qt::NoModifier);
    state->panUpdate({50, 50}, {50, 50});
    state->panEnd(Qt::NoModifier);
    state->zoomAt({10, 10}, 3);
    state->doubleTap({10, 10});
    EXPECT_EQ(state->offset(), fitted);
    EXPECT_EQ(state->scale(), scale);
}

TEST_F(CadViewerCanvasTest, KeysDropPointsThenTheSelectionAndDeleteAsOneStep)
{
    state->setTool(CadTool::select);
    state->setSelection({0, 1, 3});
    state->setTool(CadTool::move);
    EXPECT_EQ(selected(), QSet<qint32>({0, 1, 3}));
    // The click is 3 px off in both directions and snaps to the corner, so the base point is (0,
    // 0). The hover at (100, 50) has no end point near it, and moveOffset() is the hover minus the
    // base point.
    state->tap(at(0, 0) + QPointF(3, 3), Qt::NoModifier);
    ASSERT_EQ(state->points().size(), 1u);
    EXPECT_EQ(file(state->points()[0]), QPointF(0, 0));
    state->hoverAt(at(100, 50));
    ASSERT_TRUE(state->moveOffset());
    EXPECT_NEAR(state->moveOffset()->x(), 100, 1e-9);

    // Escape: first the points, then the selection; key releases are never handled.
    EXPECT_FALSE(state->onKey(Qt::Key_Escape, Qt::NoModifier, false));
    EXPECT_EQ(state->points().size(), 1u);
    EXPECT_TRUE(state->onKey(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(state->points().empty());
    EXPECT_EQ(selected().size(), 3);
    EXPECT_TRUE(state->onKey(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(selected().isEmpty());

    // Move without a selection: the notice and no base point.
    state->tap(at(0, 0), Qt::NoModifier);
    EXPECT_EQ(host.toasts, QStringList{"Zuerst Elemente auswählen."});
    EXPECT_TRUE(state->points().empty());

    state->setSelection({0, 1, 3});
    EXPECT_TRUE(state->onKey(Qt::Key_Delete, Qt::NoModifier));
    EXPECT_TRUE(selected().isEmpty());
    // Three ids go in a single undo step, so one Ctrl+Z later restores them all and leaves nothing
    // to undo.
    EXPECT_EQ(state->session()->undoLabel().value_or(""), "3 Elemente löschen");
    EXPECT_EQ(state->session()->undoStack().size(), 1u);
    EXPECT_FALSE(state->onKey(Qt::Key_Delete, Qt::NoModifier));
    EXPECT_FALSE(state->onKey(Qt::Key_A, Qt::NoModifier));

    // Undo brings them back; a selection of deleted ids does not survive the redo.
    state->setSelection({0, 2});
    EXPECT_TRUE(state->onKey(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_FALSE(state->session()->canUndo());
    EXPECT_EQ(selected(), QSet<qint32>({0, 2}));
    EXPECT_TRUE(state->onKey(Qt::Key_Y, Qt::ControlModifier));
    EXPECT_EQ(selected(), QSet<qint32>({2}));

    // Backspace in distance takes the last point; outside the edit group it deletes nothing.
    state->setTool(CadTool::distance);
    EXPECT_TRUE(selected().isEmpty());
    state->tap(at(100, 100), Qt::NoModifier);
    state->tap(at(200, 100), Qt::NoModifier);
    EXPECT_TRUE(state->onKey(Qt::Key_Backspace, Qt::NoModifier));
    ASSERT_EQ(state->points().size(), 1u);
    EXPECT_NEAR(file(state->points()[0]).x(), 100, 1e-9);
    // Handled as long as a point is left to take away. With neither points nor a selection the key
    // is reported as not handled.
    EXPECT_TRUE(state->onKey(Qt::Key_Backspace, Qt::NoModifier));
    EXPECT_FALSE(state->onKey(Qt::Key_Backspace, Qt::NoModifier));
}

TEST_F(CadViewerCanvasTest, AToolChangeStartsAfreshAndKeepsTheSelectionInTheEditGroup)
{
    state->setTool(CadTool::select);
    state->setSelection({1});
    state->setTool(CadTool::copy);
    EXPECT_EQ(selected(), QSet<qint32>({1}));
    state->tap(at(0, 0), Qt::NoModifier);
    EXPECT_EQ(state->points().size(), 1u);
    // Changing tools drops the points already entered, but drawRect still belongs to the edit
    // group, so the selection stays.
    state->setTool(CadTool::drawRect);
    EXPECT_TRUE(state->points().empty());
    EXPECT_EQ(selected(), QSet<qint32>({1}));
    EXPECT_FALSE(state->showMarkups());
    // A markup tool lies outside the edit group and clears the selection; choosing it also
    // switches the markups on.
    state->setTool(CadTool::mkCloud);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_TRUE(state->showMarkups());
    // Markup points are not snapped.
    state->tap(at(0, 0) + QPointF(3, 3), Qt::NoModifier);
    ASSERT_EQ(state->points().size(), 1u);
    EXPECT_EQ(state->points()[0], state->toWorld(at(0, 0) + QPointF(3, 3)));
    state->setTool(CadTool::distance);
    EXPECT_TRUE(state->points().empty());
}

TEST_F(CadViewerCanvasTest, TheHighlightOfALargeDrawingComesFromAWorkerForTheLatestSelection)
{
    const QString path = QDir(ZarnTestEnv::freshDir(QStringLiteral("cad-gross"))).filePath("gross.dxf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(CadFixture::gross(8 * 1024 * 1024));
    file.close();
    CadViewerState large(CadViewerArgs{QString(), path, std::nullopt, "p1"}, &host);
    large.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return large.scene() || large.error(); }, 30000));
    ASSERT_TRUE(large.scene());
    // Makes sure the drawing really is large, with more than 262144 segments. With the four lines
    // of the fixture the highlight can be read straight after the selection, without any pending
    // phase.
    ASSERT_GT(large.scene()->segmentCount(), qint64(1) << 18);

    // Two selections in a row: only the second one's segments arrive.
    const std::vector<qint32> ids = CadFixture::batchIds(large.scene()->batches().back());
    const qint32 a = ids.front(), b = ids.back();
    // The second call comes before the event loop has run again, so a result for the first
    // selection is outdated on arrival and must not be shown.
    large.setSelection({1, 2, 3});
    large.setSelection({a, b});
    EXPECT_TRUE(large.selectionPending());
    EXPECT_TRUE(large.selectionSegments()->empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !large.selectionPending(); }, 10000));
    // Compares the worker's result with a direct query of the session, which gets the two ids in
    // ascending order.
    EXPECT_EQ(*large.selectionSegments(), large.session()->selectionSegments({std::min(a, b), std::max(a, b)}));
    EXPECT_FALSE(large.selectionSegments()->empty());
    // An empty selection needs no worker: it is settled within the call, so nothing is waited for
    // here.
    large.setSelection({});
    EXPECT_FALSE(large.selectionPending());
    EXPECT_TRUE(large.selectionSegments()->empty());
}
