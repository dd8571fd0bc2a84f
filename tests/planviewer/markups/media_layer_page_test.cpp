// The media layer on a shown plan: inserting pictures by two clicks, the pointer on pictures,
// the layer's own drag of turned pictures, and plan captures.
#include "planviewer/markups/lv_assign_dialog.h"
#include "planviewer/markups/media_overlay_painter.h"
#include "planviewer/markups/plan_capture.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A shown plan at zoom 1 (one view pixel per document unit), snapping off.
struct MediaPage {
    // Declared before the page, so it is constructed first and destroyed last: the page lives
    // entirely within it.
    ViewerPageEnv::Env env;
    std::unique_ptr<PlanViewerPage> page = ViewerPageEnv::loadedPage(ViewerPageEnv::twoPagePlan());

    // Brings the page into the one state the tests count on: viewer ready, zoom 1, a known place
    // in view. The order matters, since a restore of the earlier view that is still running could
    // change zoom and position again.
    MediaPage()
    {
        PdfViewerController& c = page->session().pdfController();
        // A constructor cannot use ASSERT, so a timeout after 6 seconds is recorded as a failure
        // and the setup goes on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.isReady() && !s().restoringView; }, 6000));
        c.setZoom(1.0);
        c.showPoint(QPointF(300, 300), 1.0, 0);
        s().snapEnabled = false;
    }
    // The accessors below ask the page anew on each call, so a test sees the present state and not
    // one kept from before its last action.
    PlanViewerSession& session() { return page->session(); }
    PlanViewerPageState& s() { return arrangeState(page->session()); }
    PlanSelection& sel() { return arrangeSelection(page->session()); }
    MarkupList markups() { return page->session().document().activeMarkups(); }
    QWidget* viewer() const { return page->pdfArea()->viewer(); }
    // Maps a document point to a whole view pixel. The mapping's result is dereferenced unchecked,
    // so the viewer must be ready. Rounding moves a click by up to half a pixel per axis, which is
    // why positions that come from clicks are compared with nearPoint().
    QPoint at(const QPointF& doc) { return session().pdfController().documentToLocal(doc)->toPoint(); }
    QPointF center() { return *session().pdfController().centerPosition(); }
    void click(const QPointF& doc) { QTest::mouseClick(viewer(), Qt::LeftButton, {}, at(doc)); }
    // Both arguments are in document units. The way is split into four equal moves, so the page
    // sees a real drag and not a jump: by (40, 20) gives moves at (10, 5), (20, 10), (30, 15) and
    // (40, 20) from the start.
    void drag(const QPointF& from, const QPointF& by)
    {
        QTest::mousePress(viewer(), Qt::LeftButton, {}, at(from));
        // Each point is mapped through the view as it is at that moment, so a view that pans
        // during the drag also shifts the later pixels.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(viewer(), at(from + by * (i / 4.0)));
        QTest::mouseRelease(viewer(), Qt::LeftButton, {}, at(from + by));
    }
    // Writes the picture straight into the active list, past the session's own operations, so it
    // leaves no undo entry to disturb a test. The reference points into the list: do not hold it
    // across a later insertion, which may move the elements.
    PlanMarkup& addPicture(const QString& path, const QRectF& rect, double rotation = 0)
    {
        // The id counts the markups present before the insertion: pic-0 in an empty list, then
        // pic-1. After a deletion the same id can come up twice.
        PlanMarkup markup(QStringLiteral("pic-%1").arg(markups()->size()), *session().document().activePlanPath(),
                          PlanMarkupKind::image, ZarnClock::nowLocal(), rect.topLeft(), 1);
        markup.end = rect.bottomRight();
        markup.text = path;
        markup.rotation = rotation;
        markups()->push_back(markup);
        // The list was changed without the session's knowledge, so it has to be told before the
        // picture is clicked or painted.
        session().refresh();
        return markups()->back();
    }
    // Hands the event directly to the page's key handler, so the result does not depend on which
    // widget has the focus. The handler's own answer is passed on.
    bool key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return page->handleGlobalKeyEvent(&event);
    }
    QImage shown() { return page->pdfArea()->grab().toImage(); }
    // The settings bar that a selection brings is shown.
    bool barShown() const
    {
        // Polls for up to 10 seconds and returns as soon as the bar is there. The row may not
        // exist yet at the first look, hence the null check before isVisible().
        return QTest::qWaitFor(
            [&] {
                auto* row = page->findChild<QWidget*>(QStringLiteral("pv.ts.scroll"));
                return row && row->isVisible();
            },
            10000);
    }
    // The folder may already hold pictures, so tests compare this list before and after an action
    // and do not expect a fixed count.
    static QStringList captures()
    {
        return QDir(PlanCapture::folder()).entryList({QStringLiteral("*.png")}, QDir::Files);
    }
};

// Clicks land on whole view pixels.
bool nearPoint(const QPointF& a, const QPointF& b)
{
    // One unit of tolerance per axis fits zoom 1, where a pixel is one unit. At a smaller zoom a
    // pixel covers more units and this would be too strict.
    return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1;
}

QString pictureFile(const QColor& color)
{
    // A format without alpha: the picture itself is opaque, so transparency in the shown plan
    // comes from the markup's opacity.
    QImage image(QSize(30, 30), QImage::Format_RGB32);
    image.fill(color);
    const QString path = ZarnTestEnv::freshDir() + QStringLiteral("/bild.png");
    EXPECT_TRUE(image.save(path));
    return path;
}

} // namespace

// The image kind and its path are armed directly in the selection, as the file choice would leave
// them. The first click sets a corner, the second inserts the picture.
TEST(MediaLayerPageTest, TwoClicksInsertTheChosenImageAndTheKindStaysArmed)
{
    MediaPage f;
    const QString path = pictureFile(QColor(0, 160, 0));
    f.sel().markupKind = PlanMarkupKind::image;
    f.sel().pendingMarkupText = path;
    f.s().tool = PlanTool::select;
    f.s().strokeOpacity = 0.7;
    f.click(QPointF(100, 100));
    EXPECT_TRUE(f.markups()->empty());
    f.click(QPointF(220, 180));
    ASSERT_EQ(f.markups()->size(), 1u);
    // A copy, since the next pair of clicks adds to the list and may move its elements.
    const PlanMarkup image = f.markups()->front();
    EXPECT_EQ(image.kind, PlanMarkupKind::image);
    EXPECT_EQ(image.text, path);
    EXPECT_DOUBLE_EQ(image.opacity, 0.7);
    EXPECT_TRUE(nearPoint(image.start, QPointF(100, 100)));
    EXPECT_TRUE(nearPoint(*image.end, QPointF(220, 180)));
    EXPECT_EQ(f.sel().markupKind, PlanMarkupKind::image);

    // The next pair inserts the same picture again.
    f.click(QPointF(300, 100));
    f.click(QPointF(340, 140));
    ASSERT_EQ(f.markups()->size(), 2u);
    EXPECT_EQ(f.markups()->back().text, path);

    // Drawn in the media layer, under the markups.
    const QColor drawn = QColor::fromRgb(f.shown().pixel(f.at(QPointF(160, 140))));
    // The pixel is the middle of the first picture. At opacity 0.7 over white, green is 0.7 × 160
    // + 0.3 × 255, about 188, and red 0.3 × 255, about 76. Bare white would fail the check on red.
    EXPECT_GT(drawn.green(), 150);
    EXPECT_LT(drawn.red(), 120);
}

// Selecting, moving, copying and deleting go by the markup's rectangle, so they work although no
// picture can be loaded from the path.
TEST(MediaLayerPageTest, AMissingPictureIsSelectedMovedAndDeleted)
{
    MediaPage f;
    f.addPicture(ZarnTestEnv::freshDir() + QStringLiteral("/fehlt.png"), QRectF(100, 100, 120, 80));
    f.session().setTool(PlanTool::select);
    f.click(QPointF(160, 140));
    EXPECT_EQ(f.sel().selectedMarkupId, QStringLiteral("pic-0"));
    // The wait also lets the bar settle before the drag maps its points to view pixels.
    EXPECT_TRUE(f.barShown());
    f.drag(QPointF(160, 140), QPointF(40, 20));
    // Start (100, 100) and end (220, 180) both moved by (40, 20), so the size is kept.
    EXPECT_EQ(f.markups()->front().start, QPointF(140, 120));
    EXPECT_EQ(f.markups()->front().end, QPointF(260, 200));
    // Ctrl+D twice: each copy 18, 18 from the one before, the last one selected.
    EXPECT_TRUE(f.key(Qt::Key_D, Qt::ControlModifier));
    EXPECT_TRUE(f.key(Qt::Key_D, Qt::ControlModifier));
    ASSERT_EQ(f.markups()->size(), 3u);
    EXPECT_EQ((*f.markups())[1].start, QPointF(158, 138));
    EXPECT_EQ((*f.markups())[2].start, QPointF(176, 156));
    EXPECT_EQ(f.sel().selectedMarkupId, (*f.markups())[2].id);
    // The last copy is selected at this point, so the original has to be chosen again for the
    // deletion to hit it.
    f.sel().selectedMarkupId = QStringLiteral("pic-0");
    EXPECT_TRUE(f.key(Qt::Key_Delete));
    EXPECT_EQ(f.markups()->size(), 2u);
    EXPECT_EQ(f.markups()->front().start, QPointF(158, 138));
}

TEST(MediaLayerPageTest, ADragThatStartsOnAPictureNeverPans)
{
    MediaPage f;
    f.addPicture(pictureFile(Qt::blue), QRectF(100, 100, 120, 80));
    for (const PlanTool tool : {PlanTool::hand, PlanTool::select}) {
        f.session().setTool(tool);
        // Without the reset, the second round would find pic-0 still selected from the first and
        // its check would prove nothing.
        f.sel().selectedMarkupId.reset();
        const QPointF before = f.center();
        // Read anew in each round, because the drag before may have moved the picture. Half of its
        // 120 × 80 size added to the start gives a press in its middle.
        const PlanMarkup was = f.markups()->front();
        f.drag(was.start + QPointF(60, 40), QPointF(-50, -40));
        EXPECT_EQ(f.center(), before) << int(tool);
        EXPECT_EQ(f.sel().selectedMarkupId, QStringLiteral("pic-0")) << int(tool);
    }
    // The same drag beside it pans the plan with the hand.
    f.session().setTool(PlanTool::hand);
    const QPointF before = f.center();
    f.drag(QPointF(400, 400), QPointF(-50, -40));
    EXPECT_NE(f.center(), before);
}

// Follows a turned picture through selection, drag and resize. The points are chosen so that they
// hit its turned shape but miss the rectangle stored in start and end.
TEST(MediaLayerPageTest, TheLayerDragsATurnedSelectedPictureBeyondItsFrame)
{
    MediaPage f;
    // 200 × 20 turned upright about its centre (200, 200): it reaches from y 100 to 300.
    f.addPicture(pictureFile(Qt::red), QRectF(100, 190, 200, 20), M_PI / 2);
    f.session().setTool(PlanTool::select);
    // Outside the unturned frame and its shield: only the layer finds it, selects it and drags it.
    // (A first press selects it, so that the settings bar it brings is laid out before the drag.)
    f.click(QPointF(200, 120));
    // Turned back a quarter about (200, 200), the click at (200, 120) becomes (120, 200), inside
    // the stored rectangle. Unturned, its y of 120 lies well above the frame's 190 to 210.
    EXPECT_EQ(f.sel().selectedMarkupId, QStringLiteral("pic-0"));
    // Sets the exact corners again, so that the sums below measure the drag alone.
    f.markups()->front().start = QPointF(100, 190);
    f.markups()->front().end = QPointF(300, 210);
    EXPECT_TRUE(f.barShown());
    f.drag(QPointF(200, 120), QPointF(30, 10));
    const PlanMarkup moved = f.markups()->front();
    EXPECT_EQ(f.sel().selectedMarkupId, moved.id);
    EXPECT_NEAR(moved.start.x(), 130, 1e-6);
    EXPECT_NEAR(moved.start.y(), 200, 1e-6);
    EXPECT_NEAR(moved.end->x(), 330, 1e-6);
    // The layer's own drag leaves no undo entry, yet marks the plan as having something to save.
    // The drag id must be gone after the release, or later moves would still count as part of this
    // drag.
    EXPECT_TRUE(f.page->session().history().undoEntries().empty());
    EXPECT_TRUE(f.session().savePending());
    EXPECT_FALSE(f.s().mediaDragId);

    // The handle at the turned bottom-right corner resizes: only the end moves.
    const std::optional<QTransform> toView = f.session().pdfController().documentToLocalTransform();
    const QPointF handle = toView->inverted().map(MediaOverlayPainter::resizeHandleCenter(moved, *toView));
    // The handle's centre comes in view pixels and was mapped back, because drag() takes document
    // points. The corner (330, 220) turned a quarter about (230, 210) lies at (220, 310).
    f.drag(handle, QPointF(0, 12));
    EXPECT_EQ(f.markups()->front().start, moved.start);
    // The offset goes into the end unturned: 12 down in the document adds 12 to its y, from 220 to
    // 232, although the picture stands upright.
    EXPECT_NEAR(f.markups()->front().end->y(), moved.end->y() + 12, 1e-6);

    // With the hand the layer takes no drag: the plan stays, the picture too.
    f.session().setTool(PlanTool::hand);
    const PlanMarkup still = f.markups()->front();
    const QPointF before = f.center();
    // The press hits the turned picture but lies above its stored rectangle, which starts at y
    // 200.
    f.drag(QPointF(230, 120), QPointF(30, 10));
    EXPECT_EQ(f.markups()->front().start, still.start);
    EXPECT_EQ(f.center(), before);
}

// Captures a 40 × 60 region around a red box and follows the result through the markup, the file
// on disk and undo.
TEST(MediaLayerPageTest, ACaptureWritesTheShownRegionAndPutsItBackRightAndBelow)
{
    MediaPage f;
    // A markup in the region: captured as shown.
    PlanMarkup box(QStringLiteral("box"), *f.session().document().activePlanPath(), PlanMarkupKind::rectangle,
                   ZarnClock::nowLocal(), QPointF(290, 250), 1);
    box.end = QPointF(310, 290);
    box.colorValue = 0xFFFF0000;
    box.fillColorValue = 0xFFFF0000;
    box.fillPattern = AreaFillPattern::solid;
    box.fillOpacity = 1;
    f.markups()->push_back(box);
    f.session().refresh();
    // Enlarges the inserted markup; the file keeps the region's own pixel size, as checked further
    // down.
    f.s().imageScale = 2;
    const QStringList before = MediaPage::captures();

    // The second corner up and left of the first.
    f.session().markups().capturePlanSelection(QPointF(320, 300), QPointF(280, 240), PlanMarkupKind::screenshotEllipse);
    // The capture is completed later, so the test waits for the second markup beside the box.
    // ASSERT, because back() would otherwise be the box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.markups()->size() == 2; }, 3000));
    // A copy, because its path is still needed after undo has taken the markup out of the list.
    const PlanMarkup shot = f.markups()->back();
    EXPECT_EQ(shot.kind, PlanMarkupKind::screenshotEllipse);
    // The offset of 20, 20 counts from the first corner (320, 300), not from the region's top-left
    // (280, 240). Scale 2 makes 80 × 120 of 40 × 60, so the end is (340 + 80, 320 + 120).
    EXPECT_EQ(shot.start, QPointF(340, 320));
    EXPECT_EQ(shot.end, QPointF(420, 440));
    // The source corners keep the order in which they were given and are not sorted into top-left
    // and bottom-right.
    EXPECT_EQ(shot.sourceStart, QPointF(320, 300));
    EXPECT_EQ(shot.sourceEnd, QPointF(280, 240));
    EXPECT_DOUBLE_EQ(shot.opacity, 1);
    EXPECT_EQ(shot.colorValue, PlanMarkup::defaultColor);
    EXPECT_EQ(f.sel().selectedMarkupId, shot.id);
    EXPECT_EQ(ViewerPageEnv::snackText(*f.page),
              QStringLiteral("Planausschnitt erstellt und wieder in den Plan eingefügt."));

    const QStringList after = MediaPage::captures();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(QFileInfo(shot.text).absolutePath(), QFileInfo(PlanCapture::folder()).absoluteFilePath());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^capture_\\d+\\.png$")).match(QFileInfo(shot.text).fileName()).hasMatch());
    // One pixel per view pixel of the 40 × 60 region, with the red box at its place.
    const QImage picture(shot.text);
    EXPECT_EQ(picture.size(), QSize(40, 60));
    // Pixel (20, 30) is document point (280 + 20, 240 + 30) = (300, 270), the middle of the box.
    // White paper would fail the check on green.
    const QColor red = QColor::fromRgb(picture.pixel(20, 30));
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 60);

    // Undo removes the markup, the file stays.
    f.session().undo();
    EXPECT_EQ(f.markups()->size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(shot.text));
}

// One short side is enough to refuse: the first pair is 3.5 wide and 100 high, the second 100 wide
// and 3.5 high, drawn upwards.
TEST(MediaLayerPageTest, ClicksCloserThanFourPixelsCaptureNothing)
{
    MediaPage f;
    const QStringList before = MediaPage::captures();
    f.session().markups().capturePlanSelection(QPointF(100, 100), QPointF(103.5, 200), PlanMarkupKind::screenshotRect);
    f.session().markups().capturePlanSelection(QPointF(100, 100), QPointF(200, 96.5), PlanMarkupKind::screenshotRect);
    // A capture arrives with a delay, so checking at once would pass even if one were on its way.
    QTest::qWait(300);
    EXPECT_TRUE(f.markups()->empty());
    EXPECT_EQ(MediaPage::captures(), before);
    EXPECT_EQ(ViewerPageEnv::snackText(*f.page), QString());
}

TEST(MediaLayerPageTest, TwoClicksWithAScreenshotArmedCaptureAndStayArmed)
{
    MediaPage f;
    f.sel().markupKind = PlanMarkupKind::screenshotRect;
    f.s().tool = PlanTool::select;
    f.click(QPointF(100, 100));
    ASSERT_TRUE(f.s().markupStart);
    // The corner as the page stored it, after rounding to a pixel. With it the start of the
    // capture can be compared exactly further down.
    const QPointF first = *f.s().markupStart;
    EXPECT_TRUE(nearPoint(first, QPointF(100, 100)));
    f.click(QPointF(150, 130));
    EXPECT_FALSE(f.s().markupStart);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.markups()->size() == 1; }, 3000));
    EXPECT_EQ(f.markups()->front().kind, PlanMarkupKind::screenshotRect);
    EXPECT_EQ(f.markups()->front().start, first + QPointF(20, 20));
    // The 50 × 30 region is put back at its own size, so its end is the second click moved by 20,
    // 20.
    EXPECT_TRUE(nearPoint(*f.markups()->front().end, QPointF(170, 150)));
    EXPECT_EQ(f.sel().markupKind, PlanMarkupKind::screenshotRect);
}

// The dialog is not run modally: a click on a button sets its result directly, which can then be
// read without an event loop.
TEST(MediaLayerPageTest, TheAssignDialogListsThePositionsAndARowChoosesIt)
{
    const std::vector<LvPosition> positions{
        LvPosition(QStringLiteral("lv-1"), QStringLiteral("01.01"), QStringLiteral("Abdichtung"), QStringLiteral("Bau"),
                   QStringLiteral("m²")),
        LvPosition(QStringLiteral("lv-2"), QStringLiteral("01.02"), QStringLiteral("Estrich"), QStringLiteral("Bau"),
                   QStringLiteral("m²")),
    };
    LvAssignDialog dialog(positions);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Screenshot einer LV-Position zuordnen"));
    ASSERT_NE(dialog.row(1), nullptr);
    EXPECT_EQ(dialog.row(1)->text(), QStringLiteral("01.02  Estrich\nBau · m²"));
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    // One button for each of the two positions, plus cancel. With no positions, cancel alone
    // remains, as the empty dialog below shows.
    EXPECT_EQ(buttons.size(), 3);
    dialog.row(1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.choice(), QStringLiteral("lv-2"));

    LvAssignDialog empty({});
    EXPECT_EQ(empty.findChildren<QPushButton*>().size(), 1);
    empty.findChild<QPushButton*>(QStringLiteral("lvAssign.cancel"))->click();
    EXPECT_EQ(empty.result(), QDialog::Rejected);
    EXPECT_FALSE(empty.choice());
}
