/*
 * Opens the preview workspace over a picture or a three-page PDF and operates it with button
 * clicks and synthetic mouse events. A press on a tool button changes the workspace state; the
 * drag that follows goes to the input layer over the picture or to the PDF viewer and ends as a
 * markup in the store. The tests read the markup back as fractions of the page or area, and look
 * for red pixels in a grabbed image to see that it is drawn there. ShownWorkspace holds the store
 * and the controller that the dialog points to, and it must outlive the dialog.
 */
#include "core/documents/document_workspace_controller.h"
#include "core/documents/document_workspace_store.h"
#include "documents/workspace/preview_workspace_dialog.h"
#include "documents/workspace/workspace_markup_views.h"
#include "documents/workspace/workspace_tools.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"
#include "support/worker_settle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Revisions are numbered from 1 and get the ids "M-r1", "M-r2" and so on. They share one file,
// since only their number matters to the tests.
ManagedDocument markupDocument(const QString& path, int revisions = 1)
{
    QList<DocumentRevision> list;
    for (int i = 1; i <= revisions; ++i)
        list.append(DocumentRevision{QStringLiteral("M-r%1").arg(i), i, QFileInfo(path).fileName(), path, 4096, {}});
    return ManagedDocument(QStringLiteral("M"), QStringLiteral("p1"), QStringLiteral("f"), QStringLiteral("Grundriss"),
                           list);
}

QString pictureFile()
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("markup-picture")) + QStringLiteral("/plan.png");
    QImage image(400, 300, QImage::Format_RGB32);
    // A white ground, so that red found in a screenshot can only come from a markup or the
    // controls around it.
    image.fill(Qt::white);
    image.save(path);
    return path;
}

QString threePagePdf()
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("markup-pdf")) + QStringLiteral("/plan.pdf");
    // Three pages of equal size, so the same fractions mean the same place on each page.
    ZarnPdfFixture::write(path, {{QSizeF(400, 300), {}}, {QSizeF(400, 300), {}}, {QSizeF(400, 300), {}}});
    return path;
}

// A shown workspace over one document with its own store; what it opens is recorded.
struct ShownWorkspace {
    // Store and controller are declared before the dialog because its inputs take their addresses.
    DocumentWorkspaceStore store{ZarnTestEnv::freshDir(QStringLiteral("markup-store"))};
    DocumentWorkspaceController controller;
    QStringList opened;
    // A QPointer, since the dialog can disappear by other means than the destructor, for example
    // when it is detached; it then reads as null.
    QPointer<PreviewWorkspaceDialog> dialog;

    explicit ShownWorkspace(const ManagedDocument& document, bool detachable = false)
    {
        PreviewWorkspaceInputs inputs;
        inputs.document = document;
        inputs.projectLabel = QStringLiteral("P-1 · Haus");
        inputs.documents = {document};
        inputs.controller = &controller;
        inputs.store = &store;
        inputs.onOpenPath = [this](const QString& path) { opened << path; };
        // Only a workspace with this callback offers the detach button; the first test relies on
        // its absence in the other case.
        if (detachable)
            inputs.onDetach = [this](const ManagedDocument&, const QList<ManagedDocument>&) { opened << "detached"; };
        dialog = new PreviewWorkspaceDialog(inputs);
        dialog->resize(1024, 700);
        dialog->show();
        // The view is created some time after show(). The result of the wait is ignored here, so
        // tests assert on the view themselves.
        ZarnSettle::until([this] { return dialog->imageMarkupView() || dialog->pdfMarkupViewer(); }, 3000);
        QCoreApplication::processEvents();
    }
    ~ShownWorkspace()
    {
        // Removes open modal dialogs first, from the top down. The workspace can be modal too and
        // be deleted in this loop; the QPointer is then null and the delete below does nothing.
        for (QWidget* modal = QApplication::activeModalWidget(); modal; modal = QApplication::activeModalWidget())
            delete modal;
        delete dialog.data();
    }
    PreviewWorkspaceState& state() { return dialog->state(); }
    QAbstractButton* button(const QString& key) { return dialog->findChild<QAbstractButton*>(key); }
    // A missing button ends only this helper, not the calling test. The event loop runs once after
    // the click, so queued follow-ups are done on return.
    void press(const QString& key)
    {
        QAbstractButton* found = button(key);
        ASSERT_TRUE(found) << key.toStdString();
        found->click();
        QCoreApplication::processEvents();
    }
};

QDialog* openDialog(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == name && top->isVisible())
            return qobject_cast<QDialog*>(top);
    return nullptr;
}

void closeDialog(const QString& name)
{
    // Does nothing if no such dialog is open; otherwise it is dismissed as if cancelled.
    if (QDialog* dialog = openDialog(name))
        dialog->reject();
    QCoreApplication::processEvents();
}

void mouse(QWidget* widget, QEvent::Type type, const QPointF& local)
{
    // Follows Qt's convention: a move has no causing button but the left one held, while a release
    // has the left button as cause and none held.
    QMouseEvent event(type, local, widget->mapToGlobal(local),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // Delivered straight to the widget, whatever lies above it on the screen.
    QCoreApplication::sendEvent(widget, &event);
}

// Needs at least one point. A single point gives a press and a release at the same place, which is
// a tap.
void dragOn(QWidget* widget, const QList<QPointF>& path)
{
    mouse(widget, QEvent::MouseButtonPress, path.first());
    for (const QPointF& at : path.mid(1))
        mouse(widget, QEvent::MouseMove, at);
    mouse(widget, QEvent::MouseButtonRelease, path.last());
    QCoreApplication::processEvents();
}

// Whether the markup's red is drawn within a few pixels of the position.
bool redNear(const QImage& image, const QPoint& at)
{
    // Searches a square of 7 by 7 pixels to allow for rounding and smoothed edges. The position
    // needs three pixels of room to each border of the image.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const QColor c = image.pixelColor(at + QPoint(dx, dy));
            // White fails on green and blue, so blank paper does not count as red.
            if (c.red() > 180 && c.green() < 120 && c.blue() < 120)
                return true;
        }
    return false;
}

} // namespace

TEST(PreviewWorkspaceToolBar, ButtonsAndTilesRunTheirActions)
{
    // Comes before the workspace is built, so it starts from empty application data.
    ZarnTestEnv::freshAppData();
    const QString picture = pictureFile();
    ShownWorkspace w(markupDocument(picture));
    QSignalSpy compare(&w.state(), &PreviewWorkspaceState::compareRequested);
    QAbstractButton* barCompare = w.button("docws.Vergleich");
    ASSERT_TRUE(barCompare);
    // With a single revision there is nothing to compare, so the button is disabled and its
    // tooltip says why.
    EXPECT_FALSE(barCompare->isEnabled());
    EXPECT_EQ(barCompare->toolTip(), "Für den Vergleich ist eine zweite Revision erforderlich");
    EXPECT_FALSE(w.button("docws.Abtrennen"));

    // Both buttons lead to the same information dialog; it is closed in between so that the second
    // press has to open it anew.
    for (const char* key : {"docws.Info", "docws.Version"}) {
        w.press(key);
        EXPECT_TRUE(openDialog("docws.info")) << key;
        closeDialog("docws.info");
    }
    w.press("docws.Drucken");
    w.press("docws.Original");
    // Printing and opening the original both pass the file's path to onOpenPath, hence the same
    // entry twice.
    EXPECT_EQ(w.opened, (QStringList{picture, picture}));

    // The drawer hides the dock; its own close leaves it hidden; "Dock" shows it again.
    w.press("docws.Werkzeuge");
    QWidget* drawer = w.dialog->toolsDrawer();
    QWidget* dock = w.dialog->dockSlot();
    EXPECT_TRUE(drawer->isVisible());
    EXPECT_FALSE(dock->isVisible());
    w.press("docws.drawer.Vergleich");
    // The tile in the drawer also stays without effect for a single revision: no request, and no
    // further dialog on top of the workspace.
    EXPECT_EQ(compare.count(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), w.dialog.data());
    w.press("docws.drawer.close");
    EXPECT_FALSE(drawer->isVisible());
    EXPECT_FALSE(dock->isVisible());
    w.press("docws.drawerTab");
    EXPECT_TRUE(drawer->isVisible());
    // The tab works as a switch, so this second press puts the drawer away before the dock is
    // asked for.
    w.press("docws.drawerTab");
    w.press("docws.Dock");
    EXPECT_TRUE(dock->isVisible());

    // A pin tool while the dock is hidden shows it on its section.
    w.press("docws.Dock");
    w.press("docws.Mangel");
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(w.state().dockSection, "Mängel");
    EXPECT_TRUE(static_cast<WorkspaceToolTile*>(w.button("docws.Mangel"))->model().selected);

    // A second revision and a detach callback turn on what the first workspace lacked. Compare is
    // pressed once in the bar and once in the drawer, which makes two requests.
    ShownWorkspace two(markupDocument(picture, 2), true);
    QSignalSpy both(&two.state(), &PreviewWorkspaceState::compareRequested);
    two.press("docws.Vergleich");
    two.press("docws.Werkzeuge");
    two.press("docws.drawer.Vergleich");
    EXPECT_EQ(both.count(), 2);
    ASSERT_TRUE(two.button("docws.Abtrennen"));
    two.press("docws.Abtrennen");
    EXPECT_EQ(two.opened, (QStringList{"detached"}));
    // The dialog may be gone already or only be closed, so the pointer is tested before the state
    // is read.
    EXPECT_TRUE(!two.dialog || !two.dialog->state().isOpen());
}

TEST(PreviewWorkspaceToolBar, PaletteTilePicksTheColourAndShowsItsTick)
{
    ZarnTestEnv::freshAppData();
    ShownWorkspace w(markupDocument(pictureFile()));
    w.press("docws.Farbe");
    QDialog* palette = openDialog("docws.palette");
    ASSERT_TRUE(palette);
    // None of the 60 tiles is ticked at first, so the initial markup colour is not one of the
    // palette's.
    for (int i = 0; i < 60; ++i)
        EXPECT_FALSE(
            palette->findChild<QWidget*>(QStringLiteral("docws.palette.%1").arg(i))->property("ticked").toBool());
    // A click on a tile both sets the colour and closes the palette, without a separate
    // confirmation.
    palette->findChild<QAbstractButton*>("docws.palette.0")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.state().markupColorValue, QColor(242, 157, 157).rgba());
    EXPECT_FALSE(openDialog("docws.palette"));
    w.press("docws.Werkzeuge");
    // The drawer opens the same palette, which now has its tick on the chosen tile.
    w.press("docws.drawer.Farbe");
    palette = openDialog("docws.palette");
    ASSERT_TRUE(palette);
    EXPECT_TRUE(palette->findChild<QWidget*>("docws.palette.0")->property("ticked").toBool());
    closeDialog("docws.palette");
}

TEST(PreviewWorkspaceMarkups, DraggingAndTappingOnAPicture)
{
    ZarnTestEnv::freshAppData();
    ShownWorkspace w(markupDocument(pictureFile()));
    ImageMarkupView* view = w.dialog->imageMarkupView();
    ASSERT_TRUE(view);
    // The input layer stays hidden until a tool is chosen, so it takes no mouse events before
    // that.
    EXPECT_FALSE(view->inputLayer()->isVisible());
    w.press("docws.Rechteck");
    QWidget* input = view->inputLayer();
    ASSERT_TRUE(input->isVisible());
    const QSizeF area = input->size();
    // The state must know this exact size, because it is the base for turning positions into
    // fractions.
    EXPECT_EQ(w.state().previewSize, area);
    // A tap with a drawing tool stores nothing.
    dragOn(input, {{50, 50}});
    EXPECT_TRUE(w.store.markups().isEmpty());
    // Right to left and bottom to top.
    const QPointF from(0.8 * area.width(), 0.8 * area.height());
    // With the start at (0.8, 0.8) and the end at (0.2, 0.3) the drag runs against both axes.
    const QPointF to(0.2 * area.width(), 0.3 * area.height());
    dragOn(input, {from, (from + to) / 2, to});
    ASSERT_EQ(w.store.markups().size(), 1);
    const DocumentMarkup rectangle = w.store.markups().first();
    // The points are stored in the order they were drawn and are not sorted: the first is still
    // the lower right corner.
    EXPECT_NEAR(rectangle.points[0].x(), 0.8, 1e-9);
    EXPECT_NEAR(rectangle.points[1].y(), 0.3, 1e-9);
    QCoreApplication::processEvents();
    const QImage shot = view->grab().toImage();
    // The left edge at half its height, (0.3 + 0.8) / 2 = 0.55. The next check takes the top edge
    // at half its width, (0.2 + 0.8) / 2 = 0.5.
    EXPECT_TRUE(redNear(shot, QPointF(0.2 * area.width(), 0.55 * area.height()).toPoint()));
    EXPECT_TRUE(redNear(shot, QPointF(0.5 * area.width(), 0.3 * area.height()).toPoint()));

    // Select, then delete from the top down.
    w.press("docws.Auswahl");
    // Taps the top edge of the rectangle, where its outline is drawn.
    dragOn(input, {QPointF(0.5 * area.width(), 0.3 * area.height())});
    EXPECT_EQ(w.state().selectedMarkupId, rectangle.id);
    // A tap on empty ground clears the selection, which is then an empty optional.
    dragOn(input, {QPointF(0.05 * area.width(), 0.05 * area.height())});
    EXPECT_FALSE(w.state().selectedMarkupId);
    w.press("docws.Löschen");
    dragOn(input, {QPointF(0.5 * area.width(), 0.3 * area.height())});
    EXPECT_TRUE(w.store.markups().isEmpty());

    // A text asks for its words first.
    w.press("docws.Text");
    // The tap only opens the dialog; the markup is stored after the insert button, with the blanks
    // around the text removed.
    dragOn(input, {QPointF(0.4 * area.width(), 0.4 * area.height())});
    QDialog* text = openDialog("docws.text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->windowTitle(), "Text");
    text->findChild<QPlainTextEdit*>("docws.text.field")->setPlainText("  Riss  ");
    text->findChild<QAbstractButton*>("docws.text.insert")->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(w.store.markups().size(), 1);
    EXPECT_EQ(w.store.markups().first().label, "Riss");
}

TEST(PreviewWorkspaceMarkups, WithoutAPdfAllPagesMarkupsLieOverTheArea)
{
    ZarnTestEnv::freshAppData();
    ShownWorkspace w(markupDocument(pictureFile()));
    for (int page : {1, 2}) {
        DocumentMarkup markup;
        markup.id = QStringLiteral("m%1").arg(page);
        markup.documentId = QStringLiteral("M");
        markup.revisionId = QStringLiteral("M-r1");
        markup.type = QStringLiteral("line");
        markup.pageNumber = page;
        // Page 1 gets a line at a quarter of the height and page 2 one at three quarters, so the
        // two can be told apart in the screenshot.
        const double y = page == 1 ? 0.25 : 0.75;
        markup.points = {QPointF(0.2, y), QPointF(0.8, y)};
        // Added directly to the store; the open view has to pick the markup up from there.
        w.store.addMarkup(markup);
    }
    QCoreApplication::processEvents();
    ImageMarkupView* view = w.dialog->imageMarkupView();
    ASSERT_TRUE(view);
    const QImage shot = view->grab().toImage();
    EXPECT_TRUE(redNear(shot, QPoint(view->width() / 2, view->height() / 4)));
    EXPECT_TRUE(redNear(shot, QPoint(view->width() / 2, view->height() * 3 / 4)));
}

TEST(PreviewWorkspaceMarkups, PdfLinesStayOnTheirPageAndFollowTheZoom)
{
    ZarnTestEnv::freshAppData();
    ShownWorkspace w(markupDocument(threePagePdf()));
    PdfMarkupViewer* markup = w.dialog->pdfMarkupViewer();
    ASSERT_TRUE(markup);
    PdfViewerWidget* viewer = markup->viewer();
    // The page rectangles are used right after this, so the document must have been opened.
    ASSERT_TRUE(ZarnSettle::until([viewer] { return viewer->isReady(); }, 5000));
    // Small enough that pages 2 and 3 are both in view.
    viewer->showPoint(viewer->pageRects().at(1).bottomLeft() + QPointF(200, 0), 0.5, 0);
    QCoreApplication::processEvents();
    w.press("docws.Linie");
    // From the middle of page 2 down onto page 3.
    QList<QPointF> path;
    // Fractions above 1 lie below page 2 and lead on to page 3.
    for (double f = 0.5; f <= 1.5; f += 0.1)
        path << viewer->mapFromGlobal(*markup->globalOf(PdfMarkupPoint{2, {0.5, f}}));
    dragOn(viewer, path);
    ASSERT_EQ(w.store.markups().size(), 1);
    const DocumentMarkup line = w.store.markups().first();
    // The line belongs to the page where the drag began, even though it ended on another.
    EXPECT_EQ(line.pageNumber, 2);
    ASSERT_EQ(line.points.size(), 2);
    // The last sample clearly inside page 2 is 0.9; the next falls on its lower edge and the rest
    // lie beyond. The line ends there and is not carried over to page 3.
    EXPECT_NEAR(line.points[1].y(), 0.9, 1e-6);

    // A tap on page 2 selects; the same fractions on page 1 find nothing.
    w.press("docws.Auswahl");
    // Converts a page fraction to a position in the viewer and taps there.
    const auto tapAt = [&](int page, QPointF f) {
        dragOn(viewer, {viewer->mapFromGlobal(*markup->globalOf(PdfMarkupPoint{page, f}))});
        QCoreApplication::processEvents();
    };
    // The height 0.7 lies on the line, which runs from 0.5 to 0.9. Only the page differs between
    // the two taps.
    tapAt(1, {0.5, 0.7});
    EXPECT_FALSE(w.state().selectedMarkupId);
    tapAt(2, {0.5, 0.7});
    EXPECT_EQ(w.state().selectedMarkupId, line.id);

    // The line is drawn where its page point is, before and after zooming.
    w.press("docws.Hand");
    // Both values are computed before the loop starts, so the second is twice the original zoom.
    for (double zoom : {viewer->zoom(), viewer->zoom() * 2}) {
        viewer->setZoom(zoom, 0);
        // Index 1 is page 2. The rectangle is read after setZoom, and the point is then scrolled
        // into view.
        const QRectF page = viewer->pageRects().at(1);
        viewer->showPoint(QPointF(page.center().x(), page.top() + 0.7 * page.height()), zoom, 0);
        // Waits for the visible tiles so that the grabbed image shows the finished page.
        ZarnSettle::until([viewer] { return viewer->visibleTilesComplete(); }, 3000);
        const QPointF at = *viewer->documentToLocal(QPointF(page.center().x(), page.top() + 0.7 * page.height()));
        EXPECT_TRUE(redNear(viewer->grab().toImage(), at.toPoint())) << zoom;
    }
}
