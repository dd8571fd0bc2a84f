/*
 * Exercises the helpers behind the document preview (palette, info texts, hit tests, coordinate
 * conversion, tool buttons) and the workspace state that turns gestures into stored markups. The
 * state tests build an EditedWorkspace, which is already started when its constructor returns, so
 * they can act at once. A gesture goes in as start, update and finish calls on the state and comes
 * out as a markup in the store, where the test reads it back. Picture gestures are given in pixels
 * of the preview area, PDF gestures as a page number with fractions of that page.
 */
#include "core/documents/document_workspace_controller.h"
#include "core/documents/document_workspace_store.h"
#include "core/documents/preview_workspace_state.h"
#include "core/documents/preview_workspace_tools.h"

#include <QColor>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The ids match the document and first revision built by toolsDocument, so a box added straight to
// the store counts as a markup of the open document. Corners are fractions and are stored in the
// given order, without sorting them into top left and bottom right.
DocumentMarkup boxMarkup(const QString& id, QPointF from, QPointF to, qint64 page = 1)
{
    DocumentMarkup markup;
    markup.id = id;
    markup.documentId = QStringLiteral("D");
    markup.revisionId = QStringLiteral("D-r1");
    markup.pageNumber = page;
    markup.points = {from, to};
    return markup;
}

// Revision ids count from D-r1, which is the revision boxMarkup refers to. The size of 2048 bytes
// is what the information test later expects as "2,0 KB".
ManagedDocument toolsDocument(int revisions = 1)
{
    QList<DocumentRevision> list;
    for (int i = 1; i <= revisions; ++i)
        list.append(DocumentRevision{
            QStringLiteral("D-r%1").arg(i), i, QStringLiteral("plan.png"), QStringLiteral("/tmp/plan.png"), 2048, {}});
    return ManagedDocument(QStringLiteral("D"), QStringLiteral("p"), QStringLiteral("f"), QStringLiteral("Plan"), list);
}

// A started workspace over one document with a store in its own folder.
struct EditedWorkspace {
    // Member order matters here. Members are initialised top to bottom, so the folder must exist
    // before the store takes its path, and controller and store must exist before the state gets
    // their addresses. Destruction runs the other way round, so the state goes first and the
    // folder last.
    QTemporaryDir dir;
    DocumentWorkspaceStore store{dir.path()};
    DocumentWorkspaceController controller;
    PreviewWorkspaceState state;

    explicit EditedWorkspace(int revisions = 1)
        : state(toolsDocument(revisions), QStringLiteral("P"), {toolsDocument(revisions)}, &controller, &store)
    {
        // The loader must be set before start(). It reports success synchronously, so the tests
        // need no event loop to wait for a load.
        state.setLoader([](QObject*, std::function<void(bool)> done) { done(true); });
        state.start();
        // Picture gestures are divided by this size: a touch at pixel (180, 90) becomes (0.9,
        // 0.9).
        state.previewSize = QSizeF(200, 100);
    }
    // Needs at least one stored markup, because QList::last() has no fallback for an empty list.
    // The tests therefore assert the list size before the first call.
    const DocumentMarkup& last() const { return store.markups().last(); }
};

// The result points into the list that was passed in, so it must not be used after that list is
// reassigned or destroyed. A null result is also how tests prove that a button is absent.
const WorkspaceToolButton* findButton(const QList<WorkspaceToolButton>& buttons, const QString& key)
{
    for (const WorkspaceToolButton& button : buttons)
        if (button.key == key)
            return &button;
    return nullptr;
}

} // namespace

TEST(PreviewWorkspaceTools, PaletteFollowsTheHsvRowsAndLeavesTheStartColourOut)
{
    const QList<quint32> palette = PreviewWorkspaceTools::markupPalette();
    ASSERT_EQ(palette.size(), 60);
    // The palette is stored row by row with 12 columns, so rows start at indices 0, 12, 24, 36 and
    // 48. Green equals blue in these five colours, which means that each row starts at hue 0.
    const QList<QList<int>> rowStarts = {{242, 157, 157}, {230, 103, 103}, {209, 59, 59}, {184, 26, 26}, {153, 3, 3}};
    for (int row = 0; row < 5; ++row) {
        const QColor color = QColor::fromRgba(palette.at(row * 12));
        EXPECT_EQ((QList<int>{color.red(), color.green(), color.blue()}), rowStarts.at(row)) << row;
        EXPECT_EQ(color.alpha(), 255);
    }
    // Last column of the last row. Hue 330 fits twelve steps of 30 degrees: 11 * 30 = 330.
    EXPECT_EQ(QColor::fromRgba(palette.last()), QColor(153, 3, 78));
    // The index is optional because 0 is a valid position; a colour outside the palette has to
    // give an empty result, not 0.
    EXPECT_FALSE(PreviewWorkspaceTools::paletteIndex(DocumentMarkups::defaultColor));
    EXPECT_EQ(PreviewWorkspaceTools::paletteIndex(palette.at(0)), 0);
}

TEST(PreviewWorkspaceTools, FileSizeAndTypeTexts)
{
    // The unit is chosen from the byte count before rounding. 1048575 bytes are still below one
    // megabyte, so they stay in KB and round up to 1.024,0 with the German thousands point.
    // 5000000 / 1048576 is 4.77, shown as 4,8.
    const QList<std::pair<qint64, QString>> sizes = {{0, "0 B"},         {1023, "1023 B"},        {1024, "1,0 KB"},
                                                     {1536, "1,5 KB"},   {1048575, "1.024,0 KB"}, {1048576, "1,0 MB"},
                                                     {5000000, "4,8 MB"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(PreviewWorkspaceTools::fileSizeText(bytes), text) << bytes;
    // Only the part after the last dot counts. A name without a dot gets the general word, while a
    // name that ends in a dot has an empty type.
    EXPECT_EQ(PreviewWorkspaceTools::fileTypeText("Plan.final.pdf"), "PDF");
    EXPECT_EQ(PreviewWorkspaceTools::fileTypeText("Plan"), "DATEI");
    EXPECT_EQ(PreviewWorkspaceTools::fileTypeText("x."), "");
}

TEST(PreviewWorkspaceTools, InformationLeavesOutABlankDescription)
{
    ManagedDocument document = toolsDocument();
    document.description = QStringLiteral("   ");
    document.createdBy = QStringLiteral("M. Keller");
    auto rows = PreviewWorkspaceTools::documentInfoRows(document);
    QStringList labels;
    for (const auto& row : rows)
        labels << row.first;
    // The blank description gets no row, so the list ends with the creator. The checks below by
    // position rely on this order: 2 is the file type, 5 the size.
    EXPECT_EQ(labels, (QStringList{"Titel", "Dateiname", "Dateityp", "Version", "Status", "Dateigröße", "Ersteller"}));
    EXPECT_EQ(rows.at(2).second, "PNG");
    EXPECT_EQ(rows.at(5).second, "2,0 KB");
    document.description = QStringLiteral("Ausführungsplan");
    rows = PreviewWorkspaceTools::documentInfoRows(document);
    EXPECT_EQ(rows.last(), (std::pair<QString, QString>("Beschreibung", "Ausführungsplan")));
}

TEST(PreviewWorkspaceTools, HitTestMarginsAndTopmostFirst)
{
    const QList<DocumentMarkup> one = {boxMarkup("a", {0.2, 0.2}, {0.4, 0.4})};
    const double right = 0.4;
    struct Tap {
        double dx;
        bool selects;
        bool deletes;
    };
    // The tap distances lie just beyond the right edge. With the default margin of 0.03 the right
    // limit is exclusive, so 0.03 misses and 0.029 hits. The delete margin is narrower: 0.027
    // still selects but does not delete, 0.024 does both.
    for (const Tap& tap :
         {Tap{0.03, false, false}, Tap{0.029, true, false}, Tap{0.027, true, false}, Tap{0.024, true, true}}) {
        // The height 0.3 is midway between top and bottom, so the right edge alone decides.
        const QPointF at(right + tap.dx, 0.3);
        EXPECT_EQ(PreviewWorkspaceTools::markupAt(one, at).has_value(), tap.selects) << tap.dx;
        EXPECT_EQ(PreviewWorkspaceTools::markupAt(one, at, PreviewWorkspaceTools::deleteMargin).has_value(),
                  tap.deletes)
            << tap.dx;
    }
    // The left and top edges with the margin are inside.
    EXPECT_TRUE(PreviewWorkspaceTools::markupAt(one, {0.2 - 0.03, 0.2 - 0.03}));
    DocumentMarkup empty = boxMarkup("none", {}, {});
    empty.points.clear();
    // Later entries lie on top. The markup without points comes last, so it has to be passed over
    // without ending the search or being taken as a hit.
    const QList<DocumentMarkup> two = {boxMarkup("under", {0.1, 0.1}, {0.5, 0.5}),
                                       boxMarkup("over", {0.3, 0.3}, {0.6, 0.6}), empty};
    EXPECT_EQ(PreviewWorkspaceTools::markupAt(two, {0.4, 0.4}), 1);
    // With its margin the upper box starts at 0.27, so this tap reaches only the lower one.
    EXPECT_EQ(PreviewWorkspaceTools::markupAt(two, {0.15, 0.15}), 0);
}

TEST(PreviewWorkspaceTools, PositionsBecomeFractionsOfTheAreaOrOfThePage)
{
    EXPECT_EQ(PreviewWorkspaceTools::normalizedPoint({200, 100}, {50, 25}), QPointF(0.25, 0.25));
    // Positions outside the area are clamped per axis: -20 gives 0, and 250 / 100 = 2.5 gives 1.
    EXPECT_EQ(PreviewWorkspaceTools::normalizedPoint({200, 100}, {-20, 250}), QPointF(0, 1));
    // An area without width gives the origin for both axes, although the height alone would allow
    // 0.25. This avoids a division by zero.
    EXPECT_EQ(PreviewWorkspaceTools::normalizedPoint({0, 100}, {50, 25}), QPointF(0, 0));
    // Two pages of 100 x 200 with a gap of 8 between them. Page numbers count from 1, and
    // fractions are taken from the page's own corner: for y = 258 that is (258 - 208) / 200 =
    // 0.25.
    const QList<QRectF> pages = {QRectF(0, 0, 100, 200), QRectF(0, 208, 100, 200)};
    EXPECT_EQ(PreviewWorkspaceTools::pdfPointIn(pages, {0, 0}), (PdfMarkupPoint{1, {0, 0}}));
    EXPECT_EQ(PreviewWorkspaceTools::pdfPointIn(pages, {50, 258}), (PdfMarkupPoint{2, {0.5, 0.25}}));
    // Right and bottom edges and the gap between pages are on no page.
    EXPECT_FALSE(PreviewWorkspaceTools::pdfPointIn(pages, {100, 10}));
    EXPECT_FALSE(PreviewWorkspaceTools::pdfPointIn(pages, {10, 200}));
    EXPECT_FALSE(PreviewWorkspaceTools::pdfPointIn(pages, {10, 204}));
}

TEST(PreviewWorkspaceTools, ToolbarStatesFollowTheDocumentAndTheFields)
{
    EditedWorkspace w;
    auto bar = PreviewWorkspaceTools::toolbar(w.state, false);
    const WorkspaceToolButton* compare = findButton(bar, "docws.Vergleich");
    ASSERT_TRUE(compare);
    EXPECT_FALSE(compare->enabled);
    EXPECT_EQ(compare->tooltip, "Für den Vergleich ist eine zweite Revision erforderlich");
    EXPECT_EQ(findButton(bar, "docws.Version")->tooltip, "Version 1 anzeigen");
    // The second argument of toolbar() decides whether this button exists at all; with true it is
    // present, as checked below.
    EXPECT_FALSE(findButton(bar, "docws.Abtrennen"));
    EXPECT_EQ(findButton(bar, "docws.Dock")->tooltip, "Projekt-Dock ausblenden");
    EXPECT_TRUE(findButton(bar, "docws.Hand")->selected);
    EXPECT_TRUE(findButton(PreviewWorkspaceTools::toolbar(w.state, true), "docws.Abtrennen"));
    // The drawer's compare stays tappable; it has no colour button, no version and no window actions.
    const auto drawer = PreviewWorkspaceTools::drawer(w.state);
    EXPECT_TRUE(findButton(drawer, "docws.drawer.Vergleich")->enabled);
    for (const char* absent : {"docws.drawer.Farbe", "docws.drawer.Version", "docws.drawer.Dock"})
        EXPECT_FALSE(findButton(drawer, absent)) << absent;

    EditedWorkspace two(2);
    bar = PreviewWorkspaceTools::toolbar(two.state, false);
    EXPECT_TRUE(findButton(bar, "docws.Vergleich")->enabled);
    EXPECT_EQ(findButton(bar, "docws.Vergleich")->tooltip, "Revisionen nebeneinander vergleichen");
    EXPECT_EQ(findButton(bar, "docws.Version")->tooltip, "Version 2 anzeigen");
}

TEST(PreviewWorkspaceTools, ActivatingToolsKeepsOrClearsSelectionDraftAndDock)
{
    EditedWorkspace w;
    w.state.activateMarkupTool("select");
    w.state.selectedMarkupId = QStringLiteral("m1");
    w.state.draftPoints = {QPointF(0.1, 0.1)};
    // Choosing the active tool again drops the unfinished draft but keeps the selection.
    w.state.activateMarkupTool("select");
    EXPECT_EQ(w.state.selectedMarkupId, QStringLiteral("m1"));
    EXPECT_TRUE(w.state.draftPoints.isEmpty());
    w.state.draftPoints = {QPointF(0.1, 0.1)};
    // A change to another tool clears both the draft and the selection.
    w.state.activateMarkupTool("pen");
    EXPECT_FALSE(w.state.selectedMarkupId);
    EXPECT_TRUE(w.state.draftPoints.isEmpty());

    // The drawer hides the dock and leaves it hidden; a pin tool shows it on its section.
    w.state.setToolsDrawerOpen(true);
    EXPECT_FALSE(w.state.showProjectDock());
    w.state.setToolsDrawerOpen(false);
    EXPECT_FALSE(w.state.showProjectDock());
    w.state.activateMarkupTool("defect", PreviewWorkspaceTools::pinDockSection("defect"));
    EXPECT_TRUE(w.state.showProjectDock());
    EXPECT_EQ(w.state.dockSection, "Mängel");
    EXPECT_FALSE(w.state.toolsDrawerOpen);
    EXPECT_TRUE(findButton(PreviewWorkspaceTools::toolbar(w.state, false), "docws.Mangel")->selected);
    // Opening the drawer does not change the active tool, so the drawer marks the same tool as the
    // toolbar did.
    w.state.setToolsDrawerOpen(true);
    EXPECT_TRUE(findButton(PreviewWorkspaceTools::drawer(w.state), "docws.drawer.Mangel")->selected);
}

TEST(PreviewWorkspaceTools, DrawingOnAPictureStoresTheDragAsDrawn)
{
    EditedWorkspace w;
    w.state.markupColorValue = 0xFF112233;
    w.state.activateMarkupTool("rectangle");
    // Right to left and bottom to top, past the area's edge.
    w.state.startMarkup({180, 90});
    // A rectangle keeps only its start and its latest point, so this middle position does not
    // appear in the stored markup.
    w.state.updateMarkup({100, 50});
    // Both coordinates are negative and are clamped to 0. The start stays the first point, which
    // preserves the direction of the drag.
    w.state.updateMarkup({-30, -10});
    w.state.finishMarkup();
    ASSERT_EQ(w.store.markups().size(), 1);
    EXPECT_EQ(w.last().points, (QList<QPointF>{{0.9, 0.9}, {0, 0}}));
    EXPECT_EQ(w.last().type, "rectangle");
    EXPECT_EQ(w.last().revisionId, "D-r1");
    EXPECT_EQ(w.last().colorValue, 0xFF112233u);
    EXPECT_TRUE(w.last().id.startsWith("markup-"));
    EXPECT_TRUE(w.state.draftPoints.isEmpty());

    // A pen keeps every point; a start alone stores nothing.
    w.state.activateMarkupTool("pen");
    w.state.startMarkup({0, 0});
    for (int x = 10; x <= 50; x += 10)
        w.state.updateMarkup({double(x), 10});
    w.state.finishMarkup();
    // One start point plus five updates, for x from 10 to 50.
    EXPECT_EQ(w.last().points.size(), 6);
    // A draft of one point is dropped on finish, so the count stays at two: the rectangle and the
    // pen stroke.
    w.state.startMarkup({20, 20});
    w.state.finishMarkup();
    EXPECT_EQ(w.store.markups().size(), 2);
    // Hand and placing tools do not start a drag.
    w.state.activateMarkupTool("text");
    w.state.startMarkup({20, 20});
    EXPECT_TRUE(w.state.draftPoints.isEmpty());
}

TEST(PreviewWorkspaceTools, PdfDraftsStayOnTheirPageAndHitTestsSeeOnlyTheTappedPage)
{
    EditedWorkspace w;
    w.state.activateMarkupTool("line");
    // No value stands for a touch beside the pages; it must not open a draft.
    w.state.startPdfMarkup(std::nullopt);
    EXPECT_TRUE(w.state.draftPoints.isEmpty());
    // The first point ties the draft to page 2. Later points on page 3 or beside the pages are
    // ignored, and the last valid point remains the end of the line.
    w.state.startPdfMarkup(PdfMarkupPoint{2, {0.5, 0.5}});
    w.state.updatePdfMarkup(PdfMarkupPoint{2, {0.5, 0.9}});
    w.state.updatePdfMarkup(PdfMarkupPoint{3, {0.5, 0.1}});
    w.state.updatePdfMarkup(std::nullopt);
    w.state.finishPdfMarkup();
    ASSERT_EQ(w.store.markups().size(), 1);
    EXPECT_EQ(w.last().pageNumber, 2);
    EXPECT_EQ(w.last().points, (QList<QPointF>{{0.5, 0.5}, {0.5, 0.9}}));

    w.store.addMarkup(boxMarkup("page1", {0.1, 0.1}, {0.2, 0.2}, 1));
    // The same fractions on page 2 must not find the box on page 1. The line on page 2 runs at x =
    // 0.5, too far away to be hit.
    w.state.selectPdfMarkupAt(2, {0.15, 0.15});
    EXPECT_FALSE(w.state.selectedMarkupId);
    w.state.selectPdfMarkupAt(1, {0.15, 0.15});
    EXPECT_EQ(w.state.selectedMarkupId, "page1");
    w.state.deletePdfMarkupAt(2, {0.15, 0.15});
    EXPECT_EQ(w.store.markups().size(), 2);
    w.state.deletePdfMarkupAt(1, {0.15, 0.15});
    EXPECT_EQ(w.store.markups().size(), 1);
    // The selection stays as it was after a delete.
    EXPECT_EQ(w.state.selectedMarkupId, "page1");
}

TEST(PreviewWorkspaceTools, TextsAreTrimmedAndBlanksPlaceNothing)
{
    EditedWorkspace w;
    EXPECT_FALSE(w.state.placeTextMarkup("note", {0.5, 0.5}, 1, QStringLiteral("  \n\t ")));
    EXPECT_TRUE(w.store.markups().isEmpty());
    // Trimming removes only the outer white space; the space inside the text stays.
    EXPECT_TRUE(w.state.placeTextMarkup("note", {0.5, 0.5}, 3, QStringLiteral("\n  Fuge prüfen  \n")));
    ASSERT_EQ(w.store.markups().size(), 1);
    EXPECT_EQ(w.last().label, "Fuge prüfen");
    EXPECT_EQ(w.last().pageNumber, 3);
    EXPECT_EQ(w.last().points, (QList<QPointF>{{0.5, 0.5}}));
    // A workspace closed while the dialog was open stores nothing.
    w.state.close();
    EXPECT_FALSE(w.state.placeTextMarkup("text", {0.1, 0.1}, 1, QStringLiteral("Spät")));
    EXPECT_EQ(w.store.markups().size(), 1);
}

TEST(PreviewWorkspaceTools, CompareIsAnnouncedOnlyWithTwoRevisions)
{
    EditedWorkspace one;
    // The spy has to be connected before the call, since it counts only signals emitted after its
    // creation.
    QSignalSpy asked(&one.state, &PreviewWorkspaceState::compareRequested);
    one.state.showRevisionCompare(*one.state.selected());
    EXPECT_EQ(asked.count(), 0);
    EditedWorkspace two(2);
    QSignalSpy twice(&two.state, &PreviewWorkspaceState::compareRequested);
    two.state.showRevisionCompare(*two.state.selected());
    EXPECT_EQ(twice.count(), 1);
}
