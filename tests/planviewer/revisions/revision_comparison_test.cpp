// The revision comparison on a shown page: the chooser, the overlay's look, the two-point
// alignment, the change detection and what closing leaves.
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_text_searcher.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/page/plan_persistence_controller.h"
#include "planviewer/revisions/plan_revision_controller.h"
#include "planviewer/revisions/revision_comparison_widget.h"
#include "planviewer/revisions/revision_link_dialog.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <cmath>

using namespace ViewerPageEnv;

namespace {

// Both revisions share the frame; each has a filled box of its own.
const QRectF newOnlyBox(120, 160, 90, 90);
// The two boxes lie apart: the new one covers x 120 to 210 and y 160 to 250, this one x 330 to 420
// and y 420 to 510. A pixel taken at the middle of either therefore carries the ink of one
// revision alone.
const QRectF oldOnlyBox(330, 420, 90, 90);

// Leaves a margin of 40 on each side of the default page: 40 + 515 = 595 - 40 and 40 + 762 = 842 -
// 40. Where both revisions draw it alike, it is ink that the change detection must not count.
void frame(QPainter& p)
{
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(QRectF(40, 40, 515, 762));
}

// Writes a plan of one page and returns its path. A failed write is reported with EXPECT_TRUE,
// because ASSERT_TRUE can't stand in a function that returns a value; the path is returned all the
// same.
QString writePlan(const QString& name, const std::function<void(QPainter&)>& draw, const QSizeF& size = {595, 842})
{
    const QString path = ZarnTestEnv::freshDir() + QLatin1Char('/') + name;
    EXPECT_TRUE(ZarnPdfFixture::write(path, {{size, draw}}));
    return path;
}

// The new revision first and active, the old one second.
std::unique_ptr<PlanViewerPage> comparedPage(const QString& newPlan, const QString& oldPlan)
{
    // The page starts without a plan, so the order of the two calls below sets the indexes: the
    // new plan gets 0 and the old one 1. The old plan is opened last, which is why index 0 is
    // activated explicitly afterwards.
    auto page = loadedPage({}, QSize(1100, 800));
    PlanViewerSession& session = page->session();
    session.openPdfFromPath(newPlan);
    session.openPdfFromPath(oldPlan);
    session.activatePdfIndex(0);
    // Ready alone is not enough: while the view is still being restored, the zoom and centre that
    // the tests read and set are not yet settled.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return session.pdfController().isReady() && !session.state().restoringView; }, 5000));
    // Starts the split index on the new plan itself, so that the 1 expected after a choice can't
    // be left over from opening the files.
    arrangeState(session).splitViewIndex = 0;
    return page;
}

// Null when the page has no such child. The helpers below use the result without a check, so the
// comparison widget must exist before they are called.
RevisionComparisonWidget* comparison(PlanViewerPage& page)
{
    return page.findChild<RevisionComparisonWidget*>(QStringLiteral("pv.revisions"));
}

// The lookup matches the type as well as the name. Push buttons are the default; a label, slider
// or tool button must be asked for by its own class, or the result is null.
template <class T = QPushButton> T* control(PlanViewerPage& page, const char* name)
{
    return comparison(page)->findChild<T*>(QString::fromLatin1(name));
}

// Chooses the proposed pair in the dialog and waits until the old revision follows the new one
// (on pages of one format; another format may hold its centre elsewhere).
void chooseProposed(PlanViewerPage& page, bool sameFormat = true)
{
    // The answer has to be registered before the choice is started, because
    // chooseOverlayComparison() returns only after the dialog has been answered.
    onModalNamed(QStringLiteral("revisionLinkDialog"),
                 [](QDialog* dialog) { static_cast<RevisionLinkDialog*>(dialog)->linkButton()->click(); });
    page.session().revisions().chooseOverlayComparison();
    const PdfViewerController& main = page.session().pdfController();
    const PdfViewerController& old = page.session().comparisonPdfController();
    // A failed ASSERT_TRUE leaves only this helper, not the calling test, which then goes on with
    // views that don't match yet.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!old.isReady() || !main.isReady())
                return false;
            // With different formats it is enough that both documents are ready. With one format
            // the zooms must agree and both centres must exist before they are dereferenced and
            // compared; less than 0.01 apart counts as the same place.
            return !sameFormat ||
                   (std::abs(old.zoom() - main.zoom()) < 1e-9 && old.centerPosition() && main.centerPosition() &&
                    QLineF(*old.centerPosition(), *main.centerPosition()).length() < 0.01);
        },
        5000));
}

// Complete means both viewers, since the overlay is made of the two pictures. The old viewer is
// tested for null before it is used: it doesn't exist while the comparison is closed, and the
// answer is then false.
bool tilesComplete(PlanViewerPage& page)
{
    return page.pdfArea()->viewer()->visibleTilesComplete() && comparison(page)->oldViewer() &&
           comparison(page)->oldViewer()->visibleTilesComplete();
}

// Turns a point on the first page into a whole pixel of the plan area's viewer. The page's
// top-left corner is added because documentToLocal() takes document coordinates. The optional is
// dereferenced unchecked, so the view must be ready. Tests also use the result on a picture of the
// comparison widget, which holds as long as both widgets have the same origin.
QPoint viewPointOf(PlanViewerPage& page, const QPointF& pagePoint)
{
    const PdfViewerController& main = page.session().pdfController();
    return main.documentToLocal(pagePoint + main.pageRects().first().topLeft())->toPoint();
}

// A missing label and a hidden one both give an empty text, so a comparison with "" means that
// nothing is shown. isVisibleTo() asks about the label relative to the page and doesn't depend on
// the page's own window being shown.
QString statusOverlay(PlanViewerPage& page)
{
    auto* label = page.findChild<QLabel*>(QStringLiteral("pv.status.overlay"));
    return label && label->isVisibleTo(&page) ? label->text() : QString();
}

void pressDocument(QWidget* viewer, const QPoint& at)
{
    QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

TEST(RevisionComparisonTest, ChooserProposesTheOtherPlanAndTheOverlayTintsNewInkGreenAndOldInkRed)
{
    Env env;
    const QString newPlan = writePlan(QStringLiteral("neu.pdf"), [](QPainter& p) {
        frame(p);
        p.fillRect(newOnlyBox, Qt::black);
    });
    const QString oldPlan = writePlan(QStringLiteral("alt.pdf"), [](QPainter& p) {
        frame(p);
        p.fillRect(oldOnlyBox, Qt::black);
    });
    auto page = comparedPage(newPlan, oldPlan);
    PlanViewerSession& session = page->session();

    // Start values that no valid choice can have: if the dialog handler never ran, the checks
    // after the choice fail.
    int proposedOld = -1;
    int proposedNew = -1;
    bool equalDisabled = false;
    onModalNamed(QStringLiteral("revisionLinkDialog"), [&](QDialog* opened) {
        auto* dialog = static_cast<RevisionLinkDialog*>(opened);
        proposedOld = dialog->oldChoice()->currentIndex();
        proposedNew = dialog->newChoice()->currentIndex();
        // activated is the signal for a pick by the user, and setting the index from code would
        // not send it. Picking plan 0 as the old one makes it equal to the proposed new one, so
        // linking must be disabled; picking 1 afterwards makes the pair valid again.
        emit dialog->oldChoice()->activated(0);
        equalDisabled = !dialog->linkButton()->isEnabled();
        emit dialog->oldChoice()->activated(1);
        EXPECT_TRUE(dialog->linkButton()->isEnabled());
        dialog->linkButton()->click();
    });
    // Runs the handler above inside the dialog's own loop, so the captured values are filled in by
    // the time this call returns.
    session.revisions().chooseOverlayComparison();
    EXPECT_EQ(proposedOld, 1);
    EXPECT_EQ(proposedNew, 0);
    EXPECT_TRUE(equalDisabled);
    EXPECT_TRUE(session.state().revisionOverlayEnabled);
    // The choice stores the old plan in the split index and leaves the new one active, so the pair
    // is told by two separate indexes.
    EXPECT_EQ(session.state().splitViewIndex, 1);
    EXPECT_EQ(session.document().data().activePdfIndex, 0);

    EXPECT_EQ(statusOverlay(*page), "Overlay 45 %");
    // The slider counts in thousandths: 300 becomes an opacity of 0.3, shown as "30 %" both in the
    // status bar and beside the slider.
    control<QSlider>(*page, "pv.revisions.opacity")->setValue(300);
    EXPECT_DOUBLE_EQ(session.state().overlayOpacity, 0.3);
    EXPECT_EQ(statusOverlay(*page), "Overlay 30 %");
    EXPECT_EQ(control<QLabel>(*page, "pv.revisions.opacityValue")->text(), "30 %");
    EXPECT_TRUE(control<QLabel>(*page, "pv.revisions.oldLabel")->text().startsWith("ALT: alt"));
    EXPECT_TRUE(control<QLabel>(*page, "pv.revisions.newLabel")->text().startsWith("NEU: neu"));

    // Waits for the syncs after the choice (the old revision follows the new one), then for the tiles.
    const PdfViewerController& newView = session.pdfController();
    const PdfViewerController& oldView = session.comparisonPdfController();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return oldView.isReady() && newView.isReady() && std::abs(oldView.zoom() - newView.zoom()) < 1e-9 &&
                   oldView.centerPosition() && newView.centerPosition() &&
                   QLineF(*oldView.centerPosition(), *newView.centerPosition()).length() < 0.01;
        },
        10000));
    // Must come after the zooms and centres agree, because a view that still moves can need other
    // tiles. A picture taken too early could miss the ink that is sampled below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tilesComplete(*page); }, 10000));
    // pixelColor() counts image pixels while viewPointOf() gives widget pixels; the two agree at a
    // device pixel ratio of 1.
    const QImage shot = comparison(*page)->grab().toImage();
    const QColor newInk = shot.pixelColor(viewPointOf(*page, newOnlyBox.center()));
    const QColor oldInk = shot.pixelColor(viewPointOf(*page, oldOnlyBox.center()));
    // The point (300, 700) is inside the frame and outside both boxes, so it is white on both
    // revisions and must stay nearly white under the tints.
    const QColor paper = shot.pixelColor(viewPointOf(*page, QPointF(300, 700)));
    // The margins compare channels instead of exact colours, so a changed shade still passes as
    // long as it is clearly green or red. As a guide for the old ink, pure red at 0.3 over white
    // gives 255 red against about 179 green and blue, well beyond the 30 asked for.
    EXPECT_GT(newInk.green(), newInk.red() + 50) << newInk.name().toStdString();
    EXPECT_GT(newInk.green(), newInk.blue() + 20) << newInk.name().toStdString();
    // Red ink at 30 % over white paper.
    EXPECT_GT(oldInk.red(), oldInk.green() + 30) << oldInk.name().toStdString();
    EXPECT_GT(oldInk.red(), oldInk.blue() + 30) << oldInk.name().toStdString();
    EXPECT_GT(paper.lightness(), 245) << paper.name().toStdString();
    // The plan area's own layers rest under the comparison.
    EXPECT_FALSE(session.revisions().revisionComparisonLabel(0).isEmpty());
    // The new revision is not drawn by a second viewer: the plan area's own one is tinted and
    // shows through the overlay, so the tint is looked up there.
    EXPECT_EQ(page->pdfArea()->viewer()->pageTint(), RevisionComparisonWidget::newTint);
}

TEST(RevisionComparisonTest, TwoPointsOnEachRevisionLayTheOldViewOntoTheNewOne)
{
    Env env;
    const QString newPlan = writePlan(QStringLiteral("neu.pdf"), frame);
    const QString oldPlan = writePlan(QStringLiteral("alt.pdf"), frame);
    auto page = comparedPage(newPlan, oldPlan);
    PlanViewerSession& session = page->session();
    chooseProposed(*page);
    const PlanViewerPageState& state = session.state();

    // Starts the capture, which runs through the modes "new", "old" and "overlay". The mode tells
    // which revision takes the next press, and the prompt counts the points within it.
    control(*page, "pv.revisions.align")->click();
    EXPECT_EQ(snackText(*page), "Wähle zuerst zwei weit auseinanderliegende Punkte auf der neuen Revision.");
    EXPECT_EQ(state.revisionCompareMode, "new");
    EXPECT_EQ(control<QLabel>(*page, "pv.revisions.prompt")->text(), "NEU: Referenzpunkt 1 von 2 anklicken");

    QWidget* newViewer = page->pdfArea()->viewer();
    // The press lands on a whole pixel, so the stored point can differ slightly from (100, 150).
    // That is why the alignment is checked later against the points in the state and not against
    // these numbers.
    pressDocument(newViewer, viewPointOf(*page, QPointF(100, 150)));
    EXPECT_EQ(control<QLabel>(*page, "pv.revisions.prompt")->text(), "NEU: Referenzpunkt 2 von 2 anklicken");
    pressDocument(newViewer, viewPointOf(*page, QPointF(450, 700)));
    // The second point on the new revision switches the capture to the old one without any button
    // being pressed.
    EXPECT_EQ(state.revisionCompareMode, "old");
    EXPECT_EQ(snackText(*page), "Wähle jetzt dieselben zwei Punkte in gleicher Reihenfolge auf der alten Revision.");
    EXPECT_EQ(control<QLabel>(*page, "pv.revisions.prompt")->text(), "ALT: Referenzpunkt 1 von 2 anklicken");
    PdfViewerWidget* oldViewer = comparison(*page)->oldViewer();
    ASSERT_NE(oldViewer, nullptr);
    // Only the new points: the old revision is shown as it is.
    EXPECT_TRUE(oldViewer->paintTransform().isIdentity());

    // The same places, shifted and a little closer together on the old revision.
    const PdfViewerController& old = session.comparisonPdfController();
    // The old plan's counterpart of viewPointOf(), using its own controller and page position. It
    // finds the shown place because the old view's paint transform is still the identity at this
    // time.
    const auto oldViewPoint = [&](const QPointF& pagePoint) {
        return old.documentToLocal(pagePoint + old.pageRects().first().topLeft())->toPoint();
    };
    // On the new revision the points are 350 across and 550 down from each other, about 652 apart;
    // here 320 and 530, about 619. Laying the old view onto the new one thus needs a scale of
    // about 1.05 and a turn of a little over one degree, besides the shift.
    pressDocument(oldViewer, oldViewPoint(QPointF(120, 160)));
    pressDocument(oldViewer, oldViewPoint(QPointF(440, 690)));
    EXPECT_EQ(snackText(*page), "Zwei-Punkt-Ausrichtung wurde angewendet.");
    // The fourth point completes the two pairs, which ends the capture: the mode returns to the
    // overlay, the prompt goes and the button offers to align again.
    EXPECT_EQ(state.revisionCompareMode, "overlay");
    EXPECT_FALSE(state.revisionAlignmentCapture);
    EXPECT_FALSE(control<QLabel>(*page, "pv.revisions.prompt")->isVisibleTo(page.get()));
    EXPECT_EQ(control(*page, "pv.revisions.align")->text(), "Neu ausrichten");

    const PdfViewerController& main = session.pdfController();
    // Takes each stored pair to view pixels through its own controller, then sends the old point
    // through the paint transform; it must land within half a pixel of the new one. The transform
    // is read anew on each call because it works in view pixels and so depends on the zoom.
    const auto expectAligned = [&](const char* when) {
        const QTransform transform = oldViewer->paintTransform();
        for (int i = 0; i < 2; ++i) {
            const QPointF n = *main.documentToLocal(state.revisionAlignNewPoints[i] + main.pageRects()[0].topLeft());
            const QPointF o = *old.documentToLocal(state.revisionAlignOldPoints[i] + old.pageRects()[0].topLeft());
            EXPECT_LT(QLineF(transform.map(o), n).length(), 0.5) << when << " point " << i;
        }
    };
    expectAligned("after the presses");
    EXPECT_FALSE(oldViewer->paintTransform().isIdentity());

    // Zoomed: the old view follows and the transform is taken anew.
    session.pdfController().setZoom(main.zoom() * 1.6);
    // Waits for the old view to follow first: at two different zooms the pairs could not be
    // compared. A transform kept from before would fail here, as an offset of 10 units covers 1.6
    // times as many pixels after the zoom.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(old.zoom() - main.zoom()) < 1e-9; }, 3000));
    expectAligned("after a zoom");

    // Capture has ended: a fifth press adds nothing.
    pressDocument(newViewer, viewPointOf(*page, QPointF(300, 400)));
    EXPECT_EQ(state.revisionAlignNewPoints.size(), 2);
    EXPECT_EQ(state.revisionAlignOldPoints.size(), 2);
}

TEST(RevisionComparisonTest, ChangeDetectionCountsAddedAndRemovedRegionsOrTellsWhyItCannot)
{
    // One run of the detection: what the new plan draws, the page size of the old one, and the
    // snack message and button text expected at the end. The old plan draws the bare frame in each
    // case.
    struct Case {
        const char* name;
        std::function<void(QPainter&)> newDraw;
        QSizeF oldSize;
        QString message;
        QString button;
    };
    // The button shows a count only when something was found. With no difference, and when the
    // formats can't be compared, it keeps its first text, so the message is what tells these two
    // apart.
    const Case cases[] = {
        {"box added",
         [](QPainter& p) {
             frame(p);
             p.fillRect(QRectF(200, 300, 120, 80), Qt::black);
         },
         {595, 842},
         "Änderungsprüfung abgeschlossen: 1 neue und 0 entfernte Bereiche.",
         "1 Änderungen"},
        {"same drawing",
         frame,
         {595, 842},
         "Änderungsprüfung abgeschlossen: 0 neue und 0 entfernte Bereiche.",
         "Änderungen erkennen"},
        {"other format",
         frame,
         {842, 595},
         "Die Seitenformate unterscheiden sich. Bitte die Revisionen zuerst ausrichten.",
         "Änderungen erkennen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A project of its own each time: the stored state would open the plans before.
        Env env;
        const QString newPlan = writePlan(QStringLiteral("neu.pdf"), c.newDraw);
        const QString oldPlan = writePlan(QStringLiteral("alt.pdf"), frame, c.oldSize);
        auto page = comparedPage(newPlan, oldPlan);
        PlanViewerSession& session = page->session();
        // The landscape page of the last case may hold its centre elsewhere, so for that case the
        // helper waits for ready documents only.
        chooseProposed(*page, c.oldSize == QSizeF(595, 842));
        QPushButton* detect = control(*page, "pv.revisions.detect");
        detect->click();
        // The running flag is expected right after the click in each case. Even the refusal for
        // different formats is thus delivered later, and the button stays disabled until then.
        EXPECT_TRUE(session.state().revisionChangeDetectionRunning);
        EXPECT_FALSE(detect->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session.state().revisionChangeDetectionRunning; }, 10000));
        EXPECT_EQ(snackText(*page), c.message);
        EXPECT_EQ(detect->text(), c.button);
        EXPECT_TRUE(detect->isEnabled());
    }
}

TEST(RevisionComparisonTest, MarkingsShowInTheOverlayOnlyAndFollowTheView)
{
    Env env;
    const QString newPlan = writePlan(QStringLiteral("neu.pdf"), frame);
    const QString oldPlan = writePlan(QStringLiteral("alt.pdf"), frame);
    auto page = comparedPage(newPlan, oldPlan);
    PlanViewerSession& session = page->session();
    chooseProposed(*page);
    const QRectF region(150, 200, 200, 150);
    // Puts a region into the state without running a detection, so the test depends on the display
    // alone. A direct change tells nobody, hence the notify() after it. The true marks the kind of
    // region that is outlined in green.
    arrangeState(session).revisionChangeRegions = {{region, true}};
    session.notify(PlanChange::view);
    auto* markings = comparison(*page)->findChild<QWidget*>(QStringLiteral("pv.revisions.markings"));
    ASSERT_NE(markings, nullptr);
    EXPECT_TRUE(markings->isVisible());
    EXPECT_EQ(control(*page, "pv.revisions.detect")->text(), "1 Änderungen");

    // The outline's colour on the middle of the region's left edge, where the view shows it now.
    const auto edgeIsGreen = [&] {
        // Tries again until the colour fits, since the tiles and the synced view can arrive after
        // the first picture. The place is worked out anew in each try, because it moves with the
        // view.
        return QTest::qWaitFor(
            [&] {
                const QImage shot = comparison(*page)->grab().toImage();
                const QColor c = shot.pixelColor(viewPointOf(*page, QPointF(region.left(), region.center().y())));
                // For the region (150, 200, 200, 150) the sampled page point is (150, 275). The
                // plans are blank there, and on white paper green and red are equal, so a lead of
                // 60 comes from the outline.
                return c.green() > c.red() + 60;
            },
            10000);
    };
    EXPECT_TRUE(edgeIsGreen());
    // Remembers where the corner was, so that the wait after the zoom ends once the view has
    // really moved. Without it the second colour check could still pass on the old view.
    const QPoint before = viewPointOf(*page, region.topLeft());
    session.pdfController().setZoom(session.pdfController().zoom() * 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewPointOf(*page, region.topLeft()) != before; }, 3000));
    EXPECT_TRUE(edgeIsGreen());

    // Showing a single revision hides the markings but keeps the regions, as they are back when
    // the overlay is chosen again.
    control(*page, "pv.revisions.mode.new")->click();
    EXPECT_EQ(session.state().revisionCompareMode, "new");
    EXPECT_FALSE(markings->isVisible());
    control(*page, "pv.revisions.mode.overlay")->click();
    EXPECT_TRUE(markings->isVisible());

    auto* clear = control<QToolButton>(*page, "pv.revisions.clearMarks");
    EXPECT_EQ(clear->toolTip(), "Markierungen ausblenden");
    // Clearing empties the regions in the state instead of just hiding them, so the count on the
    // detect button goes as well.
    clear->click();
    EXPECT_TRUE(session.state().revisionChangeRegions.isEmpty());
    EXPECT_FALSE(markings->isVisible());
    EXPECT_EQ(control(*page, "pv.revisions.detect")->text(), "Änderungen erkennen");
}

TEST(RevisionComparisonTest, CloseKeepsTheComparisonForTheToggleAndANewChoiceStartsAfreshUnsaved)
{
    Env env;
    const QString newPlan = writePlan(QStringLiteral("neu.pdf"), frame);
    const QString oldPlan = writePlan(QStringLiteral("alt.pdf"), frame);
    auto page = comparedPage(newPlan, oldPlan);
    PlanViewerSession& session = page->session();
    chooseProposed(*page);
    PlanViewerPageState& state = arrangeState(session);
    // Sets up an alignment and a region by hand, so that there is something to keep on closing and
    // something to drop on the next choice.
    state.revisionAlignNewPoints = {{10, 10}, {300, 400}};
    state.revisionAlignOldPoints = {{12, 11}, {305, 398}};
    state.revisionChangeRegions = {{QRectF(20, 20, 40, 40), false}};
    session.notify(PlanChange::view);

    control<QToolButton>(*page, "pv.revisions.close")->click();
    EXPECT_FALSE(state.revisionOverlayEnabled);
    EXPECT_EQ(statusOverlay(*page), "");
    EXPECT_FALSE(comparison(*page)->panel()->isVisible());
    // Closing takes the old viewer away while the comparison widget itself stays. A pointer to the
    // old viewer must therefore be fetched again after the comparison is reopened.
    EXPECT_EQ(comparison(*page)->oldViewer(), nullptr);
    EXPECT_EQ(state.revisionAlignNewPoints.size(), 2);
    EXPECT_EQ(state.revisionChangeRegions.size(), 1);

    // The same pair is chosen again, and still the points and regions go: it is the choice that
    // resets them, not a change of plans.
    chooseProposed(*page);
    EXPECT_TRUE(state.revisionAlignNewPoints.isEmpty());
    EXPECT_TRUE(state.revisionAlignOldPoints.isEmpty());
    EXPECT_TRUE(state.revisionChangeRegions.isEmpty());

    // Nothing of the comparison goes into the stored document.
    const QString stored = QString::fromStdString(session.persistence().currentProjectStateData().dump());
    // Each key is searched as a part of the whole dumped text, ignoring case, so "revisionAlign"
    // also covers the new points, the old points and the capture flag. A stored value containing
    // one of these words would fail the check too.
    for (const char* key : {"revisionOverlay", "overlayOpacity", "revisionCompare", "revisionAlign", "revisionChange",
                            "comparison", "splitViewIndex"})
        EXPECT_FALSE(stored.contains(QLatin1String(key), Qt::CaseInsensitive)) << key;
}

TEST(RevisionComparisonTest, APanDrawsWhatAWholeDrawOfTheOverlayWouldDraw)
{
    Env env;
    // Fine line work and labels, so that a pixel off anywhere shows.
    const auto plan = [](bool later) {
        // The flag is captured by value because the returned function is called after the outer
        // one has ended.
        return [later](QPainter& p) {
            p.setPen(QPen(Qt::black, 0.6));
            for (double x = 30; x < 560; x += 7)
                p.drawLine(QPointF(x, 30), QPointF(x + 3, 810));
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSizeF(6);
            p.setFont(font);
            // Nine labels, from "Raum 60" to "Raum 780", which also give the text search below
            // something to find.
            for (double y = 60; y < 800; y += 90)
                p.drawText(QPointF(60, y), QStringLiteral("Raum %1").arg(int(y)));
            if (later)
                p.fillRect(QRectF(300, 380, 120, 90), Qt::black);
        };
    };
    const QString newPlan = writePlan(QStringLiteral("neu.pdf"), plan(true));
    const QString oldPlan = writePlan(QStringLiteral("alt.pdf"), plan(false));
    auto page = comparedPage(newPlan, oldPlan);
    PlanViewerSession& session = page->session();
    chooseProposed(*page);
    // Found text is painted on the new revision by the viewer's paint hook.
    session.navigation().onTextSearchChanged(QStringLiteral("Raum"));
    // The searcher may not exist at first, so it is tested before it is asked. The matches are
    // read only after the search has ended; without any, the highlights would play no part in the
    // comparison.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session.navigation().textSearcher() && !session.navigation().textSearcher()->isSearching(); },
        10000));
    ASSERT_FALSE(session.navigation().textSearcher()->matches().isEmpty());
    // A slight shift and turn between the revisions.
    PlanViewerPageState& state = arrangeState(session);
    state.revisionAlignNewPoints = {{60, 60}, {540, 780}};
    state.revisionAlignOldPoints = {{63, 58}, {542, 786}};
    // The points were written straight into the state, so the views learn of them through this
    // refresh.
    session.refresh();
    PdfViewerWidget* main = page->pdfArea()->viewer();
    PdfViewerWidget* old = comparison(*page)->oldViewer();
    ASSERT_NE(old, nullptr);
    PdfViewerController& view = session.pdfController();
    // At zoom 3 the page of 595 by 842 measures 1785 by 2526 pixels, more than the window of 1100
    // by 800, so there is plan to pan over.
    view.showPoint(view.pageRects().first().center(), 3.0, 0);
    ASSERT_FALSE(old->paintTransform().isIdentity());

    // Moves between renders: whole pixels either way, a fraction (drawn whole), a jump beyond the
    // view, then back over the same ground.
    const QList<QPointF> moves = {{12, 6}, {12, 6},   {-7, 3},  {0, -5},    {2.5, 1},
                                  {9, -4}, {1200, 0}, {-3, -3}, {-1200, 0}, {-12, -6}};
    RevisionComparisonWidget* widget = comparison(*page);
    const auto render = [&] {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        widget->render(&image);
        return image;
    };
    int step = 0;
    // The order matters: the first picture is taken right after the move, when a viewer may still
    // shift its last frame. The repaint requests then make both viewers draw afresh, and the
    // second picture must equal the first in each pixel.
    const auto expectAsDrawnWhole = [&](const char* when) {
        const QImage moved = render();
        main->requestRepaint();
        old->requestRepaint();
        EXPECT_TRUE(moved == render()) << when << " " << step;
    };
    const auto panAndCompare = [&](const char* when) {
        // The tiles of the whole way first, on both plans.
        for (const QPointF& move : moves) {
            // A first walk loads the tiles along the way, and the moves are then undone in reverse
            // order. The measured walk can so demand complete tiles at each step; a tile arriving
            // between two pictures would make them differ although the pan is right.
            main->scrollBy(move);
            render();
            ASSERT_TRUE(QTest::qWaitFor([&] { return tilesComplete(*page); }, 10000));
        }
        for (auto it = moves.crbegin(); it != moves.crend(); ++it)
            main->scrollBy(-*it);
        // Draws the view at its starting place, so that the first measured move has a frame to
        // work from.
        render();
        for (step = 1; step <= moves.size(); ++step) {
            ASSERT_TRUE(tilesComplete(*page)) << when << " " << step;
            main->scrollBy(moves[step - 1]);
            expectAsDrawnWhole(when);
        }
    };
    // The counters make sure that frames are really moved, as a viewer that drew each one whole
    // would pass the picture comparison as well. Of the ten moves one has a fraction and two jump
    // 1200 pixels, which leaves seven; the bound of 6 is below that, and the loading walk counts
    // too.
    qint64 reusedBefore = main->reusedFrames();
    qint64 oldReusedBefore = old->reusedFrames();
    panAndCompare("turned");
    // The plan area's own view is moved; the turned old one keeps its pages' unturned picture.
    EXPECT_GE(main->reusedFrames() - reusedBefore, 6);
    EXPECT_GE(old->reusedFrames() - oldReusedBefore, 6);

    // Without the alignment the old view follows the new one's centre and is moved as well.
    state.revisionAlignNewPoints.clear();
    state.revisionAlignOldPoints.clear();
    session.refresh();
    ASSERT_TRUE(old->paintTransform().isIdentity());
    reusedBefore = old->reusedFrames();
    panAndCompare("unaligned");
    EXPECT_GE(old->reusedFrames() - reusedBefore, 6);

    // What the hook paints changed: the found text goes at once, also where the view is moved.
    session.navigation().onTextSearchChanged(QString());
    // A small whole-pixel move straight after the clearing is the case where an old frame would be
    // reused. If it were, the highlights would show in the first picture and be missing in the
    // second.
    main->scrollBy({5, 5});
    expectAsDrawnWhole("after the search was cleared");
}
