/*
 * Sends mouse, wheel and key events to the drawing canvas and checks what they do to the view
 * state behind it. The fixture opens a sample drawing as a page in a window, waits until it is
 * loaded and fitted, and finds the visible canvas. Events go in through that canvas, while
 * selection, offset, scale, measuring points and hover are read from the page's state. Target
 * pixels are computed from the drawing's own line data and the current view, so they must be
 * worked out again after a pan or zoom.
 */
#include "cad/cad_canvas.h"
#include "cad/cad_viewer_page.h"
#include "cad/painting/cad_tiled_painter.h"
#include "support/cad_fixture.h"
#include "support/database_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// The house on the page over a window, with real mouse, wheel and key events on its canvas.
class CadCanvasTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, as the page is opened on top of it.
        ZarnDatabaseFixture::SetUp();
        dir = ZarnTestEnv::freshDir(QStringLiteral("cad"));
        CadFixture::writeAll(dir);
        window.resize(1000, 700);
        window.show();
        page = CadViewerPage::open(
            &window, CadViewerArgs{dir + "/cache", QDir(dir).filePath("haus_ac1015.dxf"), {}, "p1"}, [] {});
        // Waits for the fit as well as the scene. Tests take the scale and offset at their start
        // as the fitted view, and a later fit would shift every pixel they computed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().scene() && state().fitted(); }, 20000));
        // There may be canvases that are not on show; events have to go to the visible one.
        for (CadCanvas* c : window.findChildren<CadCanvas*>())
            if (c->isVisible())
                canvas = c;
        ASSERT_TRUE(canvas);
    }

    // Goes through the page pointer without a check, so it may only be used after SetUp() has
    // opened the page.
    CadViewerState& state() const { return *page->state(); }
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {})
    {
        // Qt's convention: a move names no button as its cause, and the held ones are given
        // separately in buttons.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, mods);
        QApplication::sendEvent(canvas, &event);
    }
    // A press, moves of the given steps with the button held, the release at the last point.
    void press(QPointF from, std::initializer_list<QPointF> moves, Qt::KeyboardModifiers mods = {})
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        QPointF last = from;
        // The steps are relative and add up. From (100, 100) the steps (9, 0) and (-9, 0) move to
        // (109, 100) and back to the start.
        for (const QPointF& step : moves)
            send(QEvent::MouseMove, last += step, Qt::LeftButton, mods);
        // At the release the button is no longer among the held ones, hence NoButton here.
        send(QEvent::MouseButtonRelease, last, Qt::NoButton, mods);
    }
    // A point on a line of the house, in canvas pixels.
    QPointF onALine() const
    {
        // Takes the first segment of the first batch, stored as x0, y0, x1, y1, and converts its
        // midpoint with the current scale and offset.
        const CadBatch& batch = state().scene()->batches().front();
        const std::vector<float> s = CadFixture::batchSegments(batch);
        return state().screen(QPointF((s[0] + s[2]) / 2, (s[1] + s[3]) / 2));
    }
    void wheel(QPointF at, QPoint angle)
    {
        // Only the angle is filled in and the pixel delta stays empty, as with a plain mouse
        // wheel, where 120 is one notch.
        QWheelEvent event(at, canvas->mapToGlobal(at), QPoint(), angle, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &event);
    }

    QString dir;
    QWidget window;
    QPointer<CadViewerPage> page;
    CadCanvas* canvas = nullptr;
};

} // namespace

// Covers the three meanings of a press with the select tool: a click, a pan and, with Shift, a
// rubber band.
TEST_F(CadCanvasTest, AShakyPressIsAClickAndMovingBeyondTheDragDistancePans)
{
    state().setTool(CadTool::select);
    const QPointF line = onALine();
    const int slop = QApplication::startDragDistance();
    // The shaky press moves by slop - 1 pixels. With a distance of 1 that would be no movement at
    // all and would prove nothing.
    ASSERT_GT(slop, 1);
    const QPointF offset = state().offset();
    // Goes out to one pixel below the drag distance and back again, so it must still select the
    // line and leave the view in place.
    press(line, {QPointF(slop - 1, 0), QPointF(-(slop - 1), 0)});
    EXPECT_EQ(state().selection().size(), 1);
    EXPECT_EQ(state().offset(), offset);

    // Beyond it the whole way pans, from the press on, and selects nothing.
    press(line, {QPointF(slop, 0), QPointF(10, 5)});
    // The pan includes the distance that was needed to recognise the drag. With a drag distance of
    // 10 the view moves by (20, 5), not by (10, 5).
    EXPECT_EQ(state().offset(), offset + QPointF(slop + 10, 5));
    EXPECT_EQ(state().selection().size(), 1);

    // Shift starts a rubber band at the press; Ctrl at the release adds to the selection.
    const CadBatch& batch = state().scene()->batches().front();
    const std::vector<float> segments = CadFixture::batchSegments(batch);
    // Computed only now, because the pan above has moved the line on the canvas.
    const QPointF end = state().screen(QPointF(segments[0], segments[1]));
    const qint32 endId = CadFixture::batchIds(batch)[0];
    // The band is a square of 12 by 12 pixels with the line's end at its centre.
    press(end - QPointF(6, 6), {QPointF(6, 6), QPointF(6, 6)}, Qt::ShiftModifier);
    EXPECT_TRUE(state().selection().contains(endId));
    EXPECT_FALSE(state().boxStart());
    const qsizetype few = state().selection().size();
    const CadBatch& last = state().scene()->batches().back();
    const std::vector<float> lastSegments = CadFixture::batchSegments(last);
    const std::vector<qint32> lastIds = CadFixture::batchIds(last);
    const size_t n = lastIds.size() - 1;
    // Each segment takes four floats, so the end of segment n is at 4n + 2 and 4n + 3; for n = 2
    // these are entries 10 and 11.
    const QPointF otherEnd = state().screen(QPointF(lastSegments[4 * n + 2], lastSegments[4 * n + 3]));
    const qint32 otherId = lastIds[n];
    // More than 24 pixels in x and y together means more than 12 in at least one of them, so the
    // two 12-pixel bands can't overlap and select each other's line.
    ASSERT_GT((otherEnd - end).manhattanLength(), 24);
    press(otherEnd - QPointF(6, 6), {QPointF(6, 6), QPointF(6, 6)}, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(state().selection().contains(endId) && state().selection().contains(otherId));
    // The same band without Ctrl replaces the selection, so the first line has to drop out.
    press(otherEnd - QPointF(6, 6), {QPointF(6, 6), QPointF(6, 6)}, Qt::ShiftModifier);
    EXPECT_TRUE(!state().selection().contains(endId) && state().selection().contains(otherId));
    // Spans the canvas up to 2 pixels from each edge and must catch clearly more than the small
    // band did.
    press(QPointF(2, 2), {QPointF(canvas->width() - 4, 0), QPointF(0, canvas->height() - 4)}, Qt::ShiftModifier);
    EXPECT_GT(state().selection().size(), few + 10);
}

// One wheel notch changes the scale by a factor of 1.2, and the drawing point under the pointer
// stays where it is.
TEST_F(CadCanvasTest, TheWheelZoomsAndADoubleClickWithPanFits)
{
    const QPointF p(200, 150);
    const double fit = state().scale();
    const QPointF fitOffset = state().offset();
    const QPointF under = state().toWorld(p);
    wheel(p, QPoint(0, 120));
    EXPECT_NEAR(state().scale(), fit * 1.2, fit * 1e-12);
    EXPECT_NEAR(state().toWorld(p).x(), under.x(), 1e-9);
    wheel(p, QPoint(0, -120));
    wheel(p, QPoint(0, -120));
    // One notch in and two out leave fit × 1.2 / 1.2 / 1.2, which is fit / 1.2. The tolerance
    // allows for rounding in these steps.
    EXPECT_NEAR(state().scale(), fit / 1.2, fit * 1e-12);
    EXPECT_NEAR(state().toWorld(p).y(), under.y(), 1e-9);
    // A touchpad's begin and end without movement do not zoom.
    wheel(p, QPoint());
    EXPECT_NEAR(state().scale(), fit / 1.2, fit * 1e-12);

    state().setTool(CadTool::pan);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, p.toPoint());
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, p.toPoint());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, p.toPoint());
    // Compared exactly, unlike the wheel steps: the fit has to give the very same scale and offset
    // as when the page was opened.
    EXPECT_EQ(state().scale(), fit);
    EXPECT_EQ(state().offset(), fitOffset);

    // The double click's release is no third click.
    state().setTool(CadTool::distance);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, p.toPoint());
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, p.toPoint());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, p.toPoint());
    // All these events hit the same pixel and may leave only one measuring point.
    EXPECT_EQ(state().points().size(), 1u);
}

TEST_F(CadCanvasTest, KeysReachTheStateThroughTheCanvasFocusAndCursorsFollowTheTool)
{
    // Checked before any click, since a click could itself move the focus to the canvas.
    EXPECT_TRUE(canvas->hasFocus());
    // No tool is set here, so the page has to start with one that takes points by clicking.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(200, 100));
    ASSERT_EQ(state().points().size(), 2u);
    QTest::keyClick(canvas, Qt::Key_Backspace);
    EXPECT_EQ(state().points().size(), 1u);
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_TRUE(state().points().empty());

    const std::pair<CadTool, Qt::CursorShape> cursors[] = {{CadTool::pan, Qt::ClosedHandCursor},
                                                           {CadTool::select, Qt::ArrowCursor},
                                                           {CadTool::mkSelect, Qt::ArrowCursor},
                                                           {CadTool::distance, Qt::CrossCursor},
                                                           {CadTool::mkPen, Qt::CrossCursor}};
    for (const auto& [tool, shape] : cursors) {
        state().setTool(tool);
        EXPECT_EQ(canvas->cursor().shape(), shape) << cadToolName(tool).toStdString();
    }

    auto* card = new QLabel("Strecke 12,50 m");
    canvas->setMeasureCard(card);
    // The canvas becomes the card's parent and, by Qt's rules, deletes it; the test must not do
    // so.
    EXPECT_EQ(card->parentWidget(), canvas);
    EXPECT_EQ(card->x(), 12);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. On a canvas 600 pixels
    // high the card has to end at 588.
    EXPECT_EQ(card->geometry().bottom() + 1, canvas->height() - 12);
}

// Moving the pointer changes only what is drawn above the tiles, so the tiles already painted have
// to be reused.
TEST_F(CadCanvasTest, APointerMovePaintsNoTiles)
{
    state().setTool(CadTool::distance);
    canvas->repaint();
    // Repaints at each check until no tile is outstanding. Otherwise tiles left over from the
    // first drawing would be counted as caused by the moves.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            canvas->repaint();
            return !canvas->tiles().pending();
        },
        10000));
    const qint64 painted = canvas->tiles().tilesPainted();
    for (int i = 0; i < 20; ++i) {
        // Runs from (100, 120) to (233, 177) without a button held, with a repaint after each move
        // so that none is merged with the next.
        send(QEvent::MouseMove, QPointF(100 + 7 * i, 120 + 3 * i), Qt::NoButton);
        canvas->repaint();
    }
    QApplication::processEvents();
    // Shows that the moves did reach the state. Without this the unchanged tile count would also
    // hold if they had been ignored.
    EXPECT_TRUE(state().hover());
    EXPECT_EQ(canvas->tiles().tilesPainted(), painted);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(canvas, &leave);
    EXPECT_FALSE(state().hover());
}
