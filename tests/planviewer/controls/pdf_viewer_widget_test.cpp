/*
 * Drives a real PdfViewerWidget through its PdfViewerController against small PDFs written on the
 * spot, and checks coordinate mapping, zoom, scrolling, tile drawing, change of document and text
 * search. Most tests build a WidgetViewer, which returns with the widget shown and its layout
 * ready, move the view through the controller and read the result back from the controller or from
 * a grabbed image. Moves with a duration of 0 can be checked straight away. Animations, searches
 * and page tiles finish through the event loop, so waitUntil() or settle() has to run before their
 * results are read.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "core/pdf/pdf_page_layout.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_text_searcher.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

namespace {

const QSizeF widgetA4(595, 842);
// Same height as A4 but twice as wide, so the two pages differ in centre and in horizontal extent,
// and a mix-up of their rectangles shows in the mapping tests.
const QSizeF a3Landscape(1191, 842);

// Polls the condition while keeping the event loop running, because timers, paint events and
// queued worker results reach the widget through it; a plain sleep would hold them up. The
// condition is tested before the clock, so one that already holds returns true without handling
// any event, and one that comes true in the last pass still counts. On timeout it only returns
// false, and the caller has to assert that.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Page 1: A4 with a black square at (100, 100) and the word "Zarnova" on page 2.
QString widgetPlan()
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("viewer")) + QStringLiteral("/plan.pdf");
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and does not
    // compile in a function that returns one. After a failed write the path is still handed out
    // and the test goes on to fail at opening it.
    EXPECT_TRUE(ZarnPdfFixture::write(
        path, {{widgetA4, [](QPainter& p) { p.fillRect(QRectF(100, 100, 200, 200), Qt::black); }},
               {a3Landscape, [](QPainter& p) { ZarnPdfFixture::text(p, 300, 400, QStringLiteral("Zarnova"), 40); }}}));
    return path;
}

// One A4 page in one colour.
QString colouredPage(const QColor& colour)
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("coloured")) + QStringLiteral("/page.pdf");
    // The lambda holds the colour by reference, so the painting has to happen inside this call.
    EXPECT_TRUE(ZarnPdfFixture::write(
        path, {{widgetA4, [&](QPainter& p) { p.fillRect(QRectF(QPointF(0, 0), widgetA4), colour); }}}));
    return path;
}

// A viewer on screen with its layout ready. The controller is declared before the widget so that
// it is destroyed after it and outlives the viewer attached to it.
struct WidgetViewer {
    PdfViewerController controller;
    PdfViewerWidget widget;

    explicit WidgetViewer(const QString& path, QSize size = {800, 600})
    {
        widget.setController(&controller);
        EXPECT_TRUE(widget.openFile(path));
        widget.resize(size);
        widget.show();
        // Ready means laid out, not drawn: page tiles may still be under way, so a test that reads
        // pixels calls settle() first.
        EXPECT_TRUE(waitUntil([this] { return controller.isReady(); }));
    }

    // Waits until the tiles in view at the current zoom are there. Call it after the last move and
    // before grabbing, as a move to another zoom needs new tiles.
    void settle()
    {
        EXPECT_TRUE(waitUntil([this] { return widget.visibleTilesComplete(); }, 10000));
    }
};

// Delivers the key press straight to the widget, whatever has the focus, and returns once it is
// handled, without running the event loop. A new QKeyEvent starts out accepted, so a result of
// false means that it was explicitly ignored.
void sendKey(QWidget& widget, int key, bool* accepted = nullptr)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
    if (accepted)
        *accepted = event.isAccepted();
}

} // namespace

// Maps 12 points on each of two pages at four zooms to the widget and back, and again by way of
// the screen. Many points lie far outside the widget: at zoom 8 the second page is 9528 pixels
// wide against a view of 800. Mapping therefore must not depend on a point being visible.
TEST(PdfViewerWidget, DocumentToViewToDocumentRoundTripsAtEveryZoom)
{
    WidgetViewer viewer(widgetPlan());
    const QList<QRectF> pages = viewer.controller.pageRects();
    // Fatal, because the cases below index both pages and take their centres from these
    // rectangles.
    ASSERT_EQ(pages, PdfPageLayout::pageRects({widgetA4, a3Landscape}));
    struct Case {
        double zoom;
        QPointF center;
    };
    const QList<Case> cases = {{0.37, pages[0].center()},
                               {1.0, pages[1].center()},
                               {2.5, QPointF(20, 30)},
                               {8.0, pages[1].bottomRight() - QPointF(3.3, 7.7)}};
    for (const Case& c : cases) {
        viewer.controller.showPoint(c.center, c.zoom, 0);
        // A duration of 0 applies the zoom within the call, with no clamping at either 0.37 or
        // 8.0.
        ASSERT_NEAR(viewer.controller.zoom(), c.zoom, 1e-12);
        for (const QRectF& page : pages) {
            for (double fx : {0.0, 0.13, 0.5, 0.99}) {
                for (double fy : {0.0, 0.41, 1.0}) {
                    const QPointF document(page.left() + fx * page.width(), page.top() + fy * page.height());
                    const std::optional<QPointF> local = viewer.controller.documentToLocal(document);
                    ASSERT_TRUE(local);
                    const std::optional<QPointF> back = viewer.controller.localToDocument(*local);
                    ASSERT_TRUE(back) << c.zoom;
                    EXPECT_NEAR(back->x(), document.x(), 1e-6);
                    EXPECT_NEAR(back->y(), document.y(), 1e-6);
                    // The tolerance leaves no room for rounding to whole pixels on the way: at
                    // zoom 0.37 half a pixel is already about 1.35 document units.
                    const std::optional<QPointF> global = viewer.controller.documentToGlobal(document);
                    ASSERT_TRUE(global);
                    const std::optional<QPointF> viaGlobal = viewer.controller.globalToDocument(*global);
                    ASSERT_TRUE(viaGlobal);
                    EXPECT_NEAR(viaGlobal->x(), document.x(), 1e-6);
                    EXPECT_NEAR(viaGlobal->y(), document.y(), 1e-6);
                }
            }
        }
    }
}

// Separates three states without a usable layout (no viewer, a file opened but not laid out, a
// file that failed to open) from a ready viewer asked about a pixel outside the layout. Position
// queries then give an empty optional, while zoom() still answers 1.0 for a controller without a
// viewer.
TEST(PdfViewerWidget, NotReadyOrOutsideTheLayoutGivesNoPoint)
{
    PdfViewerController detached;
    EXPECT_FALSE(detached.isReady());
    EXPECT_EQ(detached.zoom(), 1.0);
    EXPECT_FALSE(detached.documentToLocal(QPointF(0, 0)));
    EXPECT_FALSE(detached.centerPosition());
    EXPECT_FALSE(detached.currentPageNumber());

    PdfViewerWidget hidden;
    hidden.openFile(widgetPlan());
    EXPECT_FALSE(hidden.isReady()) << "not laid out yet";
    EXPECT_FALSE(hidden.documentToLocal(QPointF(0, 0)));

    WidgetViewer viewer(widgetPlan());
    const QSizeF layout = PdfPageLayout::layoutSize({widgetA4, a3Landscape});
    // At zoom 0.1 the 1191 wide page covers about 119 of the 800 pixels, so the corner pixel (1,
    // 1) lies well outside it.
    viewer.controller.showPoint(QPointF(layout.width() / 2, 10), 0.1, 0);
    EXPECT_FALSE(viewer.controller.localToDocument(QPointF(1, 1))) << "grey margin beside a narrow layout";
    EXPECT_TRUE(viewer.controller.documentToLocal(QPointF(-50, -50))) << "any document point can be shown";

    PdfViewerWidget broken;
    EXPECT_FALSE(broken.openFile(ZarnTestEnv::freshDir() + QStringLiteral("/missing.pdf")));
    // Gives the widget a size and a pass of the event loop, so that it is the failed load, and not
    // a missing layout, that keeps it from being ready.
    broken.resize(400, 300);
    broken.show();
    QApplication::processEvents();
    EXPECT_FALSE(broken.isReady());
    EXPECT_FALSE(broken.loadError().isEmpty());
}

TEST(PdfViewerWidget, ReportsReadyOnceAndStartsWithTheFirstPageFitted)
{
    PdfViewerController controller;
    int readyCalls = 0;
    PdfViewerWidget widget;
    // Set before the file is opened, so that the one call cannot be missed.
    widget.onDocumentReady = [&] { ++readyCalls; };
    widget.setController(&controller);
    widget.openFile(widgetPlan());
    widget.resize(800, 600);
    widget.show();
    ASSERT_TRUE(waitUntil([&] { return controller.isReady(); }));
    // The first view shows page 1 whole.
    const double fit = std::min(800 / (595 + 16.0), 600 / (842 + 16.0));
    // The smaller ratio wins: 800 / 611 is about 1.309 and 600 / 858 about 0.699, so the height
    // decides.
    EXPECT_NEAR(controller.zoom(), fit, 1e-9);
    const QPointF center = *controller.centerPosition();
    EXPECT_NEAR(center.x(), controller.pageRects()[0].center().x(), 1e-6);
    EXPECT_NEAR(center.y(), controller.pageRects()[0].center().y(), 1e-6);
    // A page fitted anew at this size would be at 700 / 858, about 0.816; the zoom has to stay at
    // 0.699, and the ready callback must not run a second time.
    widget.resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(readyCalls, 1);
    EXPECT_EQ(controller.currentPageNumber(), 1);
    EXPECT_NEAR(controller.zoom(), fit, 1e-9) << "resizing keeps the zoom";

    // A document given to a viewer that is already on screen.
    PdfViewerWidget shown;
    shown.resize(400, 300);
    shown.show();
    QApplication::processEvents();
    shown.openFile(widgetPlan());
    // Checked without a wait: a viewer that already has its size lays the document out inside
    // openFile().
    EXPECT_TRUE(shown.isReady());
    EXPECT_NEAR(shown.zoom(), std::min(400 / (595 + 16.0), 300 / (842 + 16.0)), 1e-9);
}

TEST(PdfViewerWidget, ZoomStepsRunFromTheMinimumThroughTheFitZoomToEight)
{
    WidgetViewer viewer(widgetPlan());
    const QList<double> stops = viewer.controller.zoomStops();
    // Fatal, since first() and last() below need a list that is not empty.
    ASSERT_GE(stops.size(), 4);
    const double fit = viewer.widget.fitPageZoom(0);
    EXPECT_DOUBLE_EQ(stops.first(), viewer.controller.minZoom());
    EXPECT_DOUBLE_EQ(stops.last(), 8.0);
    // QList::contains() compares doubles exactly. The fit zoom therefore has to be in the list as
    // the very value fitPageZoom() returns; doubling and halving it are exact in binary floating
    // point.
    EXPECT_TRUE(stops.contains(fit));
    EXPECT_TRUE(stops.contains(fit * 2));
    EXPECT_TRUE(stops.contains(fit / 2));
    EXPECT_TRUE(std::is_sorted(stops.begin(), stops.end()));

    viewer.controller.setZoom(fit + 0.005);
    viewer.controller.zoomIn(0);
    // Starting at about 0.704, zooming in has to land on the stop after the fit zoom of 0.699.
    // Were the fit zoom not in the list, indexOf() would give -1 and the expected stop would
    // wrongly be the minimum.
    EXPECT_DOUBLE_EQ(viewer.controller.zoom(), stops[stops.indexOf(fit) + 1]) << "a stop within 0.01 is skipped";
    viewer.controller.setZoom(8.0);
    viewer.controller.zoomIn(0);
    EXPECT_DOUBLE_EQ(viewer.controller.zoom(), 8.0);
    // Far below the range, so it is clamped to the minimum; zooming out from there stays put, just
    // as zooming in does at 8.
    viewer.controller.setZoom(0.0001);
    EXPECT_DOUBLE_EQ(viewer.controller.zoom(), viewer.controller.minZoom());
    viewer.controller.zoomOut(0);
    EXPECT_DOUBLE_EQ(viewer.controller.zoom(), viewer.controller.minZoom());
}

TEST(PdfViewerWidget, ShowPointAnimatesToTheZoomAndCentreAndNotifiesOnTheWay)
{
    WidgetViewer viewer(widgetPlan());
    QSignalSpy changes(&viewer.controller, &PdfViewerController::changed);
    const QPointF target = viewer.controller.pageRects()[1].center() + QPointF(40, -30);
    viewer.controller.showPoint(target, 3.0, 150);
    // The animation advances through the event loop, which has not run since the call, so the zoom
    // is still near the 0.699 of the fitted first page.
    EXPECT_LT(viewer.controller.zoom(), 3.0) << "not there at once";
    // The tight tolerance demands that the last step sets the target itself instead of stopping
    // close to it.
    ASSERT_TRUE(waitUntil([&] { return std::abs(viewer.controller.zoom() - 3.0) < 1e-12; }, 2000));
    EXPECT_GT(changes.count(), 2);
    EXPECT_NEAR(viewer.controller.centerPosition()->x(), target.x(), 1e-6);
    EXPECT_NEAR(viewer.controller.centerPosition()->y(), target.y(), 1e-6);

    // Page numbers count from 1, and those out of range go to the nearest page: 99 to the second,
    // 0 to the first.
    viewer.controller.goToPage(99, 0);
    EXPECT_EQ(viewer.controller.currentPageNumber(), 2);
    viewer.controller.goToPage(0, 0);
    EXPECT_EQ(viewer.controller.currentPageNumber(), 1);
}

TEST(PdfViewerWidget, KeysScrollAndTurnPagesButLeaveSpaceAndFilteredKeys)
{
    WidgetViewer viewer(widgetPlan());
    viewer.controller.showPoint(viewer.controller.pageRects()[0].center(), 2.0, 0);
    const QPointF before = *viewer.controller.centerPosition();
    sendKey(viewer.widget, Qt::Key_Down);
    sendKey(viewer.widget, Qt::Key_Right);
    const QPointF after = *viewer.controller.centerPosition();
    // An arrow key scrolls by 25 pixels on screen, whatever the zoom; at zoom 2 that is 12.5
    // document units.
    EXPECT_NEAR((after - before).y(), 25 / 2.0, 1e-9);
    EXPECT_NEAR((after - before).x(), 25 / 2.0, 1e-9);

    bool accepted = true;
    sendKey(viewer.widget, Qt::Key_Space, &accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(viewer.controller.currentPageNumber(), 1);

    sendKey(viewer.widget, Qt::Key_PageDown);
    // Turning the page is animated, unlike the arrow keys, whose effect is read above without a
    // wait.
    ASSERT_TRUE(waitUntil([&] { return viewer.controller.currentPageNumber() == 2; }, 2000));

    int filtered = 0;
    // The callback sees each key before the viewer does. Returning false leaves the event ignored
    // and the view unmoved, while an empty optional lets the viewer handle the key as usual.
    viewer.widget.keyCallback = [&](QKeyEvent* event, bool) -> std::optional<bool> {
        ++filtered;
        if (event->key() == Qt::Key_Up)
            return false;
        return std::nullopt;
    };
    const QPointF beforeUp = *viewer.controller.centerPosition();
    sendKey(viewer.widget, Qt::Key_Up, &accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(*viewer.controller.centerPosition(), beforeUp);
    sendKey(viewer.widget, Qt::Key_Left);
    EXPECT_LT(viewer.controller.centerPosition()->x(), beforeUp.x());
    // Both keys passed through the callback, the one it turned down and the one it left to the
    // viewer.
    EXPECT_EQ(filtered, 2);
}

TEST(PdfViewerWidget, WheelScrollsAFifthOfItsDeltaAndZoomsAroundThePointerWithCtrl)
{
    WidgetViewer viewer(widgetPlan());
    viewer.controller.showPoint(viewer.controller.pageRects()[0].center(), 2.0, 0);
    const QPointF before = *viewer.controller.centerPosition();
    const QPointF at(200, 150);
    QWheelEvent scroll(at, viewer.widget.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(&viewer.widget, &scroll);
    // A delta of -120 moves the view down by 24 pixels, which is 12 document units at zoom 2.
    EXPECT_NEAR(viewer.controller.centerPosition()->y() - before.y(), 0.2 * 120 / 2.0, 1e-9);

    // Taken after the scroll and before the zoom: this document point has to stay under the
    // pointer while the scale around it changes.
    const QPointF under = *viewer.controller.localToDocument(at);
    QWheelEvent zoom(at, viewer.widget.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(&viewer.widget, &zoom);
    EXPECT_GT(viewer.controller.zoom(), 2.0);
    const QPointF still = *viewer.controller.localToDocument(at);
    EXPECT_NEAR(still.x(), under.x(), 1e-6);
    EXPECT_NEAR(still.y(), under.y(), 1e-6);
}

TEST(PdfViewerWidget, DrawsThePageFromWorkerTilesWithinTheCacheBound)
{
    WidgetViewer viewer(widgetPlan());
    int painted = 0;
    // Collects the painted pages as bits, the page index counting from 0, so bit 0 stands for the
    // first page.
    viewer.widget.pagePaintCallbacks.append([&](QPainter&, const QRectF&, int page) { painted |= 1 << page; });
    const QPointF pageOrigin = viewer.controller.pageRects()[0].topLeft();
    viewer.controller.showPoint(pageOrigin + QPointF(200, 200), 1.5, 0);
    viewer.settle();
    const QImage shot = viewer.widget.grab().toImage();
    // The three points are chosen to be on screen together. With (200, 200) in the middle, (-20,
    // 200) lies 330 pixels to the left at zoom 1.5, within the 400 of half the view. Local
    // positions serve as image pixels here, which holds at a device pixel ratio of 1.
    const QPoint inSquare = viewer.controller.documentToLocal(pageOrigin + QPointF(200, 200))->toPoint();
    const QPoint onWhite = viewer.controller.documentToLocal(pageOrigin + QPointF(50, 50))->toPoint();
    const QPoint beside = viewer.controller.documentToLocal(pageOrigin + QPointF(-20, 200))->toPoint();
    EXPECT_EQ(QColor(shot.pixel(inSquare)), QColor(Qt::black));
    EXPECT_EQ(QColor(shot.pixel(onWhite)), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(beside)), PdfViewerWidget::backgroundColor) << "grey around the pages";
    EXPECT_TRUE(painted & 1);

    // A tile is 1 MiB; the views below need far more than the bound in all.
    const qint64 bound = 12ll * 1024 * 1024;
    // Room for 12 tiles. At four bytes a pixel a 1 MiB tile is 512 pixels square, so the 800 by
    // 600 view touches at most 3 by 3 of them and can be completed within the bound.
    viewer.widget.setCacheLimit(bound);
    for (double zoom : {2.0, 3.0, 4.0, 6.0}) {
        viewer.controller.showPoint(viewer.controller.pageRects()[1].center(), zoom, 0);
        viewer.settle();
        EXPECT_LE(viewer.widget.cachedBytes(), bound);
    }
}

// Until the tiles of a new zoom arrive, those of earlier zooms stand in, scaled; tiles of a
// document that was replaced never show, not even at a zoom they were drawn for.
TEST(PdfViewerWidget, TilesOfEarlierZoomsStandInButNeverThoseOfAReplacedDocument)
{
    WidgetViewer viewer(colouredPage(Qt::red));
    // Tiles of the first zoom have to be there before the loop, as they are what stands in at 3.0.
    viewer.settle();
    const QPointF middle = viewer.controller.pageRects()[0].center();
    // Looks the pixel up anew on each call, since its position depends on the current view.
    // Grabbing paints at once without running the event loop, so it brings in no tiles that are
    // still under way.
    const auto shownAtMiddle = [&] {
        const QImage shot = viewer.widget.grab().toImage();
        return QColor(shot.pixel(viewer.controller.documentToLocal(middle)->toPoint()));
    };
    for (double zoom : {3.0, 0.5, 2.0}) {
        viewer.controller.showPoint(middle, zoom, 0);
        ASSERT_FALSE(viewer.widget.visibleTilesComplete()) << zoom;
        EXPECT_EQ(shownAtMiddle(), QColor(Qt::red)) << zoom;
        viewer.settle();
        EXPECT_EQ(shownAtMiddle(), QColor(Qt::red)) << zoom;
    }

    ASSERT_TRUE(viewer.widget.openFile(colouredPage(Qt::blue)));
    EXPECT_NE(shownAtMiddle(), QColor(Qt::red));
    // The zoom the red document was last drawn at: a red tile left in the cache would match here
    // exactly. The point still fits, as both documents have a single A4 page.
    viewer.controller.showPoint(middle, 2.0, 0);
    ASSERT_FALSE(viewer.widget.visibleTilesComplete());
    EXPECT_EQ(shownAtMiddle(), QColor(Qt::white)) << "the page, blank until its tiles arrive";
    viewer.settle();
    EXPECT_EQ(shownAtMiddle(), QColor(Qt::blue));
}

// The controller belongs to the test, not to a viewer, and is attached to two viewers in turn.
TEST(PdfViewerWidget, ControllerOutlivesItsViewersAndTellsEveryChange)
{
    PdfViewerController controller;
    QSignalSpy changes(&controller, &PdfViewerController::changed);
    const QString path = widgetPlan();
    {
        PdfViewerWidget first;
        first.setController(&controller);
        first.openFile(path);
        first.resize(600, 400);
        first.show();
        ASSERT_TRUE(waitUntil([&] { return controller.isReady(); }));
        // Layout and first view have already sent signals, so the count is taken just before the
        // zoom, which has to signal within the call.
        const int seen = int(changes.count());
        controller.setZoom(2.0);
        EXPECT_GT(changes.count(), seen);
    }
    // The end of the block destroyed the viewer, and the controller has to have let go of it by
    // itself.
    EXPECT_FALSE(controller.isReady()) << "the viewer is gone";
    PdfViewerWidget second;
    second.setController(&controller);
    second.openFile(path);
    second.resize(600, 400);
    second.show();
    ASSERT_TRUE(waitUntil([&] { return controller.isReady(); }));
    EXPECT_EQ(controller.viewer(), &second);
}

TEST(PdfViewerWidget, TextSearchFindsMatchesAndPaintsThemOnTheirPage)
{
    WidgetViewer viewer(widgetPlan());
    PdfTextSearcher searcher(&viewer.controller);
    viewer.widget.pagePaintCallbacks.append(searcher.pagePaintCallback());
    // Lower case on purpose: the page says "Zarnova", so the match shows that case is ignored.
    searcher.startTextSearch(QStringLiteral("zarnova"));
    ASSERT_TRUE(waitUntil([&] { return !searcher.isSearching(); }));
    ASSERT_EQ(searcher.matches().size(), 1);
    const PdfTextMatch match = searcher.matches().first();
    // The match counts pages from 0 while currentPageNumber() counts from 1, so index 1 here and
    // page 2 below are the same page.
    EXPECT_EQ(match.pageIndex, 1);
    EXPECT_NEAR(match.rect.left(), 300, 10);
    EXPECT_EQ(searcher.currentIndex(), 0);
    EXPECT_DOUBLE_EQ(searcher.progress(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return viewer.controller.currentPageNumber() == 2; }, 2000)) << "shown";
    // Until its tiles arrive the page is blank, so the grab below waits for the finished page.
    viewer.settle();

    // The match rectangle is relative to its page, so the page's corner is added to get a document
    // point. One unit in from the left edge is just inside the highlight.
    const QPointF matchDocument =
        viewer.controller.pageRects()[1].topLeft() + QPointF(match.rect.left() + 1, match.rect.center().y());
    QImage shot = viewer.widget.grab().toImage();
    const QColor highlighted(shot.pixel(viewer.controller.documentToLocal(matchDocument)->toPoint()));
    EXPECT_NE(highlighted, QColor(Qt::white));
    searcher.resetTextSearch();
    EXPECT_TRUE(searcher.matches().isEmpty());
}
