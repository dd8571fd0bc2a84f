/*
 * Drives a loaded plan page with simulated clicks, hovers and drags and checks what the
 * measurement and markup layers draw while a shape is in progress. The fixture centres the second
 * page at zoom 1.6, and the tests give their points as pixel offsets from the middle of the
 * viewer. Each layer is rendered alone onto a transparent image, so a pixel's alpha tells whether
 * anything was drawn there. Session state and document are read as well, to tell a live preview
 * from a stored result. Every test must see ready() succeed before it sends input.
 */
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/pdf_area.h"

#include "planviewer/controls/measurement_dialogs.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/support/overlay_image.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace OverlayImage;

namespace {

const QColor liveStart = QColor::fromRgba(0xFFF44336);
const QColor liveLength = QColor::fromRgba(0xFFD32F2F);
const QColor tool = QColor::fromRgba(0xFF1565C0);
const QColor calibration = QColor::fromRgba(0xFF194D23);

// The second page of a two-page plan, zoomed in and scrolled to, snapping off.
struct FeedbackFixture {
    // Members are built in this order and destroyed in reverse: the page needs the path, and it is
    // gone before the environment is torn down.
    ViewerPageEnv::Env env;
    QString pdf = ViewerPageEnv::twoPagePlan();
    std::unique_ptr<PlanViewerPage> page = ViewerPageEnv::loadedPage(pdf);

    bool ready()
    {
        PdfViewerController& c = session().pdfController();
        // Waits up to six seconds for the document and for the restored view, so that a late
        // restore does not undo the position set below. Failure is returned as a bool because
        // ASSERT macros work only in void functions.
        if (!QTest::qWaitFor([&] { return c.isReady() && !session().state().restoringView; }, 6000) ||
            c.pageRects().size() != 2)
            return false;
        c.showPoint(secondPage().center(), 1.6, 0);
        arrangeState(session()).snapEnabled = false;
        return true;
    }

    PlanViewerSession& session() const { return page->session(); }
    QRectF secondPage() const { return session().pdfController().pageRects().at(1); }
    QWidget* viewer() const { return page->pdfArea()->viewer(); }
    // The page's middle is shown at the viewer's middle, so small offsets stay on the page. At
    // zoom 1.6, 80 pixels are 50 document units.
    QPoint around(int dx, int dy) const { return viewer()->rect().center() + QPoint(dx, dy); }
    void click(const QPoint& p) { QTest::mouseClick(viewer(), Qt::LeftButton, {}, p); }
    // A hover, as the viewer gets it with no button held.
    void hover(const QPoint& p)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), viewer()->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent() returns after the event is handled, so the layer can be rendered right away.
        QApplication::sendEvent(viewer(), &move);
    }

    QImage measurements() const { return layerImage(PdfArea::Layer::measurements); }
    QImage markups() const { return layerImage(PdfArea::Layer::markups); }
    QImage layerImage(PdfArea::Layer which) const
    {
        QWidget* layer = page->pdfArea()->layer(which);
        QImage image(layer->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // DrawChildren without the window background flag leaves undrawn pixels at alpha 0, which
        // the emptiness checks rely on.
        layer->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

// Colour alone is not enough, since a faint antialiased edge can have the right one. Thin lines
// pass a lower minAlpha because they may cover a pixel only in part.
bool shows(const QImage& image, const QPoint& p, const QColor& c, int minAlpha = 200)
{
    return near(colorAt(image, p.x(), p.y()), c, 16) && alphaAt(image, p.x(), p.y()) > minAlpha;
}

} // namespace

TEST(PdfAreaFeedbackTest, LengthInProgressIsDrawnWhereClickedAndRunsToThePointer)
{
    FeedbackFixture f;
    ASSERT_TRUE(f.ready());
    const std::optional<QTransform> toView = PdfArea::documentToView(f.session().pdfController());
    ASSERT_TRUE(toView);
    ASSERT_NEAR(toView->m11(), 1.6, 1e-6);

    arrangeState(f.session()).tool = PlanTool::length;
    const QPoint start = f.around(-80, -40);
    f.click(start);
    ASSERT_TRUE(f.session().state().lengthStart);
    EXPECT_TRUE(f.secondPage().contains(*f.session().state().lengthStart));
    // Probed 2 pixels below the click, clear of the 1.5 pixel line that later leaves the point
    // sideways.
    EXPECT_TRUE(shows(f.measurements(), start + QPoint(0, 2), liveStart));

    f.hover(start + QPoint(160, 0));
    const QImage live = f.measurements();
    EXPECT_TRUE(shows(live, start + QPoint(0, 2), liveStart));
    // Halfway along the 160 pixel segment between the start and the pointer.
    EXPECT_TRUE(shows(live, start + QPoint(80, 0), liveLength, 150)); // width 1.5
    // The strip below the line must stay empty, from 8 pixels right of the start.
    EXPECT_TRUE(blank(live, QRect(start + QPoint(8, 6), QSize(150, 30))));
}

TEST(PdfAreaFeedbackTest, PolygonPointsSitAtTheClicksAndTheLastRunsToThePointer)
{
    FeedbackFixture f;
    ASSERT_TRUE(f.ready());
    arrangeState(f.session()).tool = PlanTool::area;
    const QList<QPoint> clicks = {f.around(-100, -60), f.around(60, -60), f.around(60, 80)};
    for (const QPoint& p : clicks)
        f.click(p);
    ASSERT_EQ(f.session().state().polygonPoints.size(), 3);
    for (const QPointF& p : f.session().state().polygonPoints)
        EXPECT_TRUE(f.secondPage().contains(p));

    // The pointer is at the fourth corner of a rectangle whose other three were clicked, so the
    // live segment is its bottom side.
    f.hover(f.around(-100, 80));
    const QImage image = f.measurements();
    for (const QPoint& p : clicks)
        EXPECT_TRUE(shows(image, p, tool)) << p.x() << "," << p.y();
    // The live segment runs on to the pointer; the polygon is not closed yet.
    EXPECT_TRUE(shows(image, f.around(-20, 80), tool));
    // The middle of the left side, where a closing edge from the pointer to the first click would
    // run.
    EXPECT_EQ(alphaAt(image, f.around(-100, 10).x(), f.around(-100, 10).y()), 0);
}

TEST(PdfAreaFeedbackTest, CalibrationPointsSitAtTheClicksWhilePickedAndOnceStored)
{
    FeedbackFixture f;
    ASSERT_TRUE(f.ready());
    f.session().startReferenceCalibration();
    const QPoint a = f.around(-120, 20);
    const QPoint b = f.around(100, 20);
    f.click(a);
    EXPECT_TRUE(shows(f.measurements(), a, calibration));

    // Registered before the click, because the second point opens a modal dialog and the click
    // does not return until it is closed.
    ViewerPageEnv::whenModal<MeasurementInputDialog>([](MeasurementInputDialog* d) {
        d->field()->setText(QStringLiteral("5"));
        d->acceptButton()->click();
    });
    f.click(b);
    ASSERT_TRUE(f.session().document().activeCalibration());
    EXPECT_TRUE(f.secondPage().contains(f.session().document().activeCalibration()->start));
    const QImage stored = f.measurements();
    EXPECT_TRUE(shows(stored, a, calibration));
    EXPECT_TRUE(shows(stored, b, calibration));
    // Probed straight below the point, since the line to b runs sideways from it.
    EXPECT_TRUE(shows(stored, a + QPoint(0, 7), Qt::white)); // the white ring of radius 7
}

// Between the two presses a rectangle, a cloud and an arrow run from the first point to the pointer,
// a closed one filled as it will be.
TEST(PdfAreaFeedbackTest, ShapesRunFromTheFirstPressToThePointerWithTheirFill)
{
    FeedbackFixture f;
    ASSERT_TRUE(f.ready());
    PlanViewerPageState& s = arrangeState(f.session());
    const QPoint first = f.around(-120, -70);
    const QPoint pointer = f.around(100, 60);
    const QRect aroundPointer(pointer - QPoint(3, 3), QSize(7, 7));
    for (const PlanMarkupKind kind : {PlanMarkupKind::rectangle, PlanMarkupKind::cloud, PlanMarkupKind::arrow}) {
        // Each round leaves its shape unfinished, so activating the next kind has to start afresh;
        // a kept first point would turn the next click into a second press.
        f.session().markups().activateMarkup(kind);
        s.fillPattern = AreaFillPattern::solid;
        s.fillColorValue = 0xFF00A000;
        s.fillOpacity = 0.5;
        f.click(first);
        EXPECT_TRUE(blank(f.markups(), aroundPointer)) << name(kind).toStdString();
        f.hover(pointer);
        const QImage live = f.markups();
        EXPECT_FALSE(blank(live, aroundPointer)) << name(kind).toStdString();
        // Ten pixels below the midpoint: inside the rectangle and the cloud, but off the arrow's
        // diagonal shaft.
        const QPoint middle = (first + pointer) / 2 + QPoint(0, 10);
        if (kind == PlanMarkupKind::arrow) {
            EXPECT_EQ(alphaAt(live, middle.x(), middle.y()), 0);
        } else {
            // Half opacity is 0.5 * 255 = 127.5, so about 128.
            EXPECT_NEAR(alphaAt(live, middle.x(), middle.y()), 128, 3) << name(kind).toStdString();
            EXPECT_TRUE(near(colorAt(live, middle.x(), middle.y()), QColor(0, 160, 0), 4));
        }
        // The shape exists only as a preview; nothing is stored before the second press.
        EXPECT_TRUE(f.session().document().activeMarkups()->empty());
    }
}

// The area in progress is filled with the area's fill at the chosen opacity.
TEST(PdfAreaFeedbackTest, AnAreaInProgressShowsItsFill)
{
    FeedbackFixture f;
    ASSERT_TRUE(f.ready());
    PlanViewerPageState& s = arrangeState(f.session());
    f.session().setTool(PlanTool::area);
    s.fillPattern = AreaFillPattern::solid;
    s.fillColorValue = 0xFFA00000;
    s.fillOpacity = 0.3;
    // Two clicks and the pointer make a triangle with its right angle at the upper right.
    for (const QPoint& p : {f.around(-100, -60), f.around(60, -60)})
        f.click(p);
    f.hover(f.around(60, 80));
    const QImage image = f.measurements();
    // At x = 30 the slanted side lies at about y = 54, so y = -20 is inside. At x = -60 it lies at
    // -25, so the point at y = 60 checked last is outside.
    const QPoint inside = f.around(30, -20);
    // 0.3 * 255 = 76.5, so about 77.
    EXPECT_NEAR(alphaAt(image, inside.x(), inside.y()), 77, 3);
    EXPECT_TRUE(near(colorAt(image, inside.x(), inside.y()), QColor(160, 0, 0), 4));
    EXPECT_EQ(alphaAt(image, f.around(-60, 60).x(), f.around(-60, 60).y()), 0);
}

// A press, a drag and the release draw a rectangle; the plan stays where it was.
TEST(PdfAreaFeedbackTest, ADragDrawsARectangleAndDoesNotPan)
{
    FeedbackFixture f;
    ASSERT_TRUE(f.ready());
    f.session().markups().activateMarkup(PlanMarkupKind::rectangle);
    // Copied before the drag, so that it can be compared with the position afterwards.
    const QPointF center = *f.session().pdfController().centerPosition();
    const QPoint from = f.around(-90, -50);
    const QPoint to = f.around(110, 70);
    QTest::mousePress(f.viewer(), Qt::LeftButton, {}, from);
    // Several moves with the button held, as a real drag sends them; a viewer that panned would
    // have shifted by now.
    for (const QPoint& p : {f.around(-40, -20), f.around(40, 30), to})
        QTest::mouseMove(f.viewer(), p);
    EXPECT_FALSE(blank(f.markups(), QRect(to - QPoint(3, 3), QSize(7, 7)))) << "drawn while dragged";
    QTest::mouseRelease(f.viewer(), Qt::LeftButton, {}, to);

    EXPECT_EQ(*f.session().pdfController().centerPosition(), center);
    ASSERT_EQ(f.session().document().activeMarkups()->size(), 1u);
    const PlanMarkup& drawn = f.session().document().activeMarkups()->front();
    const PdfViewerController& c = f.session().pdfController();
    // One document unit is 1.6 pixels here, which leaves room for rounding. Converting after the
    // drag is valid because the view was just shown not to have moved.
    EXPECT_LT(QLineF(drawn.start, *c.localToDocument(QPointF(from))).length(), 1.0);
    ASSERT_TRUE(drawn.end);
    EXPECT_LT(QLineF(*drawn.end, *c.localToDocument(QPointF(to))).length(), 1.0);
    // The release has to clear the first point, or the next press would continue this rectangle.
    EXPECT_FALSE(f.session().state().markupStart);
}
