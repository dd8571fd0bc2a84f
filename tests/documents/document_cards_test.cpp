/*
 * Checks how documents, plans and revisions are worded, sorted and offered in menus, and then how
 * the page, the dock, the workspace and the compare dialog use those rules. Small builders make
 * documents in memory, and files are written just where a test needs real content. The page
 * reports through callbacks in its inputs; the tests record those calls and answer Done at once,
 * so the order of saving and showing can be observed. Widgets are driven by named regions, object
 * names and menu values, with ZarnSettle::until() wherever a result may arrive later.
 */
#include "core/documents/document_cards.h"
#include "core/documents/document_compare.h"
#include "core/documents/document_dock.h"
#include "core/documents/document_markup_pdf.h"
#include "core/documents/document_workspace_controller.h"
#include "core/documents/document_workspace_store.h"
#include "core/documents/office_preview.h"
#include "documents/document_details_panel.h"
#include "documents/document_items_view.h"
#include "documents/document_manager_page.h"
#include "documents/previews/document_preview.h"
#include "documents/workspace/preview_workspace_dialog.h"
#include "documents/workspace/project_dock.h"
#include "documents/workspace/revision_compare_dialog.h"
#include "support/office_fixture.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"
#include "support/worker_settle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The builders use this project unless told otherwise. Documents that must be filtered out get
// "p2".
const QString project = QStringLiteral("p1");

// The version becomes the day of the creation time, so version 3 gives 2024-05-03. The pattern has
// one digit for it, so versions have to stay within 1 to 9. An empty path stands for a revision
// without a stored file.
DocumentRevision revision(const QString& id, qint64 version, const QString& fileName, const QString& path = {},
                          qint64 size = 0)
{
    return DocumentRevision{id, version, fileName, path, size, QStringLiteral("2024-05-0%1T10:00:00.000").arg(version)};
}

ManagedDocument document(const QString& id, const QString& title, QList<DocumentRevision> revisions,
                         const QString& projectId = project)
{
    return ManagedDocument(id, projectId, QStringLiteral("f"), title, std::move(revisions));
}

// Builds revisions oldest first, with ids such as d-r1 and file names such as v1.pdf. They all
// share one path. As the count becomes the highest version, it is bound to the same limit of 9.
ManagedDocument versions(const QString& id, int count, const QString& path = {})
{
    QList<DocumentRevision> list;
    for (int i = 1; i <= count; ++i)
        list.append(revision(id + QStringLiteral("-r%1").arg(i), i, QStringLiteral("v%1.pdf").arg(i), path));
    return document(id, QStringLiteral("Titel ") + id, list);
}

// A single flat colour fills the image, so a test can recognise it from one sampled pixel after
// scaling. The format is passed explicitly and does not depend on the file name.
QString picture(const QString& name, const QColor& colour, const char* format)
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("cards")) + QLatin1Char('/') + name;
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path, format));
    return path;
}

// The lambdas own copies of the lists, so the page reads the same documents again even after it
// has reported a change. Callbacks are left unset; a test adds the ones it wants to watch.
DocumentManagerInputs inputsOver(const QList<ManagedDocument>& documents, QList<DocumentPlanReference> plans = {})
{
    DocumentManagerInputs inputs;
    inputs.projectId = project;
    inputs.projectLabel = QStringLiteral("P-1 · Haus");
    inputs.documents = [documents] { return documents; };
    inputs.plans = [plans] { return plans; };
    return inputs;
}

// Asks for the active modal again after each deletion, because a dialog underneath may then become
// the active one. The widgets are deleted outright, so they must have been created with new.
void closeModals()
{
    for (QWidget* modal = QApplication::activeModalWidget(); modal; modal = QApplication::activeModalWidget())
        delete modal;
}

} // namespace

TEST(DocumentCards, SizesTimesAndIconsAsTheyAreShown)
{
    // The unit is chosen before rounding: 1048575 bytes are one short of a megabyte, so they stay
    // in KB and round up to 1.024,0. Below 1024 the plain byte count is shown. Decimal and
    // thousands signs are German.
    const std::vector<std::pair<qint64, const char*>> sizes{
        {0, "0 B"}, {512, "512 B"}, {1536, "1,5 KB"}, {1048575, "1.024,0 KB"}, {1048576, "1,0 MB"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(DocumentCards::formatBytes(bytes), QString::fromUtf8(text)) << bytes;
    // The dock writes small sizes in KB too.
    EXPECT_EQ(DocumentDock::sizeText(1048575), QStringLiteral("1.024,0 KB"));
    EXPECT_EQ(DocumentDock::sizeText(1048576), QStringLiteral("1,0 MB"));

    // A time without a zone is shown as written. Milliseconds and microseconds are both accepted,
    // and text that is no date is returned unchanged.
    EXPECT_EQ(DocumentCards::formatDateTime(QStringLiteral("2024-05-06T14:03:00.000")),
              QStringLiteral("06.05.2024 · 14:03 Uhr"));
    EXPECT_EQ(DocumentCards::formatDateTime(QStringLiteral("2024-05-06T14:03:00.000250")),
              QStringLiteral("06.05.2024 · 14:03 Uhr"));
    EXPECT_EQ(DocumentCards::formatDateTime(QStringLiteral("gestern Abend")), QStringLiteral("gestern Abend"));
    // A zoned time is shown in local time.
    const QDateTime utc(QDate(2024, 5, 6), QTime(12, 0), Qt::UTC);
    // The expected text is converted in the same way, so the check holds in whatever time zone the
    // test runs.
    EXPECT_EQ(DocumentCards::formatDateTime(QStringLiteral("2024-05-06T12:00:00Z")),
              utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy · HH:mm 'Uhr'")));

    // The extension decides, whatever its case. A bare "pdf" has no dot and therefore no
    // extension, so it gets the generic icon, as does an empty name.
    const std::vector<std::pair<const char*, DocumentFileIcon>> icons{
        {"Plan.PDF", DocumentFileIcon::pdf},     {"a.xls", DocumentFileIcon::spreadsheet},
        {"a.docx", DocumentFileIcon::text},      {"a.JPEG", DocumentFileIcon::picture},
        {"foto.bmp", DocumentFileIcon::generic}, {"foto.webp", DocumentFileIcon::generic},
        {"", DocumentFileIcon::generic},         {"pdf", DocumentFileIcon::generic}};
    for (const auto& [name, icon] : icons)
        EXPECT_EQ(DocumentCards::fileIcon(QString::fromUtf8(name)), icon) << name;
    // Being a picture is a wider notion than having the picture icon: bmp has the generic icon
    // above and still counts as a picture.
    EXPECT_TRUE(DocumentCards::isPicture(QStringLiteral("foto.BMP")));
    EXPECT_TRUE(DocumentCards::isPicture(QStringLiteral("a.gif")));
    EXPECT_FALSE(DocumentCards::isPicture(QStringLiteral("a.pdf")));
}

TEST(DocumentCards, MenusByTrashAndPlanFile)
{
    // Turns a menu into a flat list with "-" for a divider, so one comparison covers entries,
    // order and grouping.
    const auto values = [](const QList<DocumentCards::MenuEntry>& entries) {
        QStringList list;
        for (const DocumentCards::MenuEntry& entry : entries)
            list << (entry.divider() ? QStringLiteral("-") : entry.value);
        return list;
    };
    ManagedDocument shown = versions(QStringLiteral("d"), 1);
    EXPECT_EQ(values(DocumentCards::documentMenu(shown)),
              (QStringList{"preview", "history", "version", "edit", "move", "-", "delete"}));
    // Setting this one field is enough to put the document in the trash and swap the whole menu.
    shown.deletedAt = QStringLiteral("2024-05-06T14:03:00.000");
    const QList<DocumentCards::MenuEntry> trashed = DocumentCards::documentMenu(shown);
    EXPECT_EQ(values(trashed), (QStringList{"restore", "permanent"}));
    EXPECT_EQ(trashed[0].label, QStringLiteral("Wiederherstellen"));
    EXPECT_EQ(trashed[1].label, QStringLiteral("Endgültig entfernen"));

    DocumentPlanReference plan{
        QStringLiteral("pl"), QStringLiteral("A-101"), QStringLiteral("Grundriss"), {}, {}, {}, {}, QStringLiteral("C"),
        std::nullopt};
    // Entry 1 is the download, as the list further down shows. It is offered but disabled while
    // the plan has no local path.
    EXPECT_FALSE(DocumentCards::planMenu(plan)[1].enabled);
    // No file is created here: the path alone enables the download.
    plan.localPath = QStringLiteral("/plan.pdf");
    const QList<DocumentCards::MenuEntry> withFile = DocumentCards::planMenu(plan);
    EXPECT_EQ(values(withFile), (QStringList{"open", "download", "manage", "-", "delete"}));
    EXPECT_TRUE(withFile[1].enabled);
    EXPECT_TRUE(withFile[4].danger);
    EXPECT_EQ(DocumentCards::planCardLine(plan), QStringLiteral("Rev. C"));
    EXPECT_EQ(DocumentCards::planRowLine(plan), QStringLiteral("Revision C · Verknüpft mit Planmanager"));
}

TEST(DocumentCards, HistoryNewestFirstAndThePreviewListOfTheProject)
{
    // The revisions are built oldest first, so this also proves that the history turns the order
    // round. Just the newest entry is marked as current.
    const QList<DocumentCards::HistoryEntry> history = DocumentCards::history(versions(QStringLiteral("d"), 3));
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].text, QStringLiteral("Version 3 · v3.pdf"));
    EXPECT_EQ(history[2].text, QStringLiteral("Version 1 · v1.pdf"));
    EXPECT_EQ(history[0].createdAt, QStringLiteral("2024-05-03T10:00:00.000"));
    EXPECT_TRUE(history[0].current);
    EXPECT_FALSE(history[1].current || history[2].current);

    ManagedDocument trashed = versions(QStringLiteral("t"), 1);
    trashed.deletedAt = QStringLiteral("2024-01-01T00:00:00.000");
    ManagedDocument foreign = versions(QStringLiteral("o"), 1);
    foreign.projectId = QStringLiteral("p2");
    // Three documents must drop out: the trashed one, the one of another project and the one
    // without revisions, whose title "Aa leer" would otherwise sort first. Sorting ignores case,
    // or "beton" would end up behind "Cäsar".
    const QList<ManagedDocument> list = DocumentCards::previewCandidates(
        {document(QStringLiteral("b"), QStringLiteral("beton"), {revision("b1", 1, "b.pdf")}), trashed, foreign,
         document(QStringLiteral("e"), QStringLiteral("Aa leer"), {}),
         document(QStringLiteral("a"), QStringLiteral("Abnahme"), {revision("a1", 1, "a.pdf")}),
         document(QStringLiteral("c"), QStringLiteral("Cäsar"), {revision("c1", 1, "c.pdf")})},
        project);
    QStringList ids;
    for (const ManagedDocument& entry : list)
        ids << entry.id;
    EXPECT_EQ(ids, (QStringList{"a", "b", "c"}));
}

// With no revision there is nothing to open, yet the document must still be listed and show its
// details. Both ways to the preview are tried, and the two counters prove that neither reached a
// callback.
TEST(DocumentCardsPage, ADocumentWithoutRevisionsShowsNoFileAndDoesNotOpen)
{
    ZarnTestEnv::freshAppData();
    ManagedDocument empty = document(QStringLiteral("e"), QStringLiteral("Leer"), {});
    empty.createdAt = QStringLiteral("2024-05-06T14:03:00.000");
    // Not a date on purpose: the details have to show such a text as it is.
    empty.modifiedAt = QStringLiteral("noch nie");
    int routed = 0;
    int changed = 0;
    DocumentManagerInputs inputs = inputsOver({empty});
    // Reports that the window took the document, since the count is above zero after the
    // increment. A call would thus be visible in `routed`.
    inputs.onRouteToDetachedWindow = [&routed](const ManagedDocument&) { return ++routed > 0; };
    inputs.onDocumentChanged = [&changed](const ManagedDocument&, DocumentManagerInputs::Done done) {
        ++changed;
        done(true);
    };
    DocumentManagerPage page(std::move(inputs));
    page.resize(1100, 700);
    page.show();
    const DocumentItemRow* row = page.itemsView()->items()->find(QStringLiteral("doc:e"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->detail, QStringLiteral("Keine Datei · Version 0 · Aktuell"));
    EXPECT_EQ(row->cardLine, QStringLiteral("Version 0 · Aktuell"));
    EXPECT_EQ(row->icon, DocumentFileIcon::generic);

    // Pressing the card selects the document, which is what fills the details panel read below.
    ASSERT_TRUE(page.itemsView()->press(QStringLiteral("document.card.e")));
    ASSERT_TRUE(page.state().selectedDocument);
    const ordered_json details = page.describeDetails();
    EXPECT_EQ(details["rows"]["Version"], "0");
    EXPECT_EQ(details["rows"]["Dateigröße"], "0 B");
    EXPECT_EQ(details["rows"]["Erstellt"], "06.05.2024 · 14:03 Uhr");
    EXPECT_EQ(details["rows"]["Geändert"], "noch nie");
    EXPECT_EQ(details["icon"], "generic");
    auto* download = page.findChild<QPushButton*>(QStringLiteral("documents.details.download"));
    ASSERT_NE(download, nullptr);
    EXPECT_FALSE(download->isEnabled());
    // First the button in the details panel, then the same action from the row menu.
    page.findChild<QPushButton*>(QStringLiteral("documents.details.preview"))->click();
    page.runDocumentMenu(QStringLiteral("e"), QStringLiteral("preview"));
    EXPECT_EQ(routed, 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(page.workspace(), nullptr);

    // Closing the panel also clears the selection, so state and display stay in step.
    page.findChild<QToolButton*>(QStringLiteral("documents.details.close"))->click();
    EXPECT_FALSE(page.state().selectedDocument);
    EXPECT_FALSE(page.detailsPanel()->isVisible());
}

TEST(DocumentCardsPage, RowRegionsSelectFavouriteAndOpenPlans)
{
    ZarnTestEnv::freshAppData();
    ManagedDocument shown = versions(QStringLiteral("d"), 1);
    QStringList opened;
    QStringList favourites;
    // The plan is given no local path, which is what makes its download do nothing later on.
    DocumentManagerInputs inputs = inputsOver({shown}, {{QStringLiteral("pl"),
                                                         QStringLiteral("A-101"),
                                                         QStringLiteral("Grundriss"),
                                                         {},
                                                         {},
                                                         {},
                                                         {},
                                                         QStringLiteral("B"),
                                                         std::nullopt}});
    inputs.onOpenPlan = [&opened](const QString& id) { opened << QStringLiteral("open:") + id; };
    inputs.onDownloadPlan = [&opened](const QString& id) { opened << QStringLiteral("download:") + id; };
    inputs.onDeletePlan = [&opened](const QString& id) { opened << QStringLiteral("delete:") + id; };
    // Notes the favourite flag as it arrives in the reported document, so the list shows the new
    // value and not the old one.
    inputs.onDocumentChanged = [&favourites](const ManagedDocument& document, DocumentManagerInputs::Done done) {
        favourites << (document.isFavorite ? QStringLiteral("an") : QStringLiteral("aus"));
        done(true);
    };
    DocumentManagerPage page(std::move(inputs));
    page.resize(1100, 700);
    page.show();
    DocumentItemsView* view = page.itemsView();
    EXPECT_TRUE(view->press(QStringLiteral("document.select.d")));
    EXPECT_TRUE(page.state().batchSelection.contains(QStringLiteral("d")));
    EXPECT_TRUE(view->items()->find(QStringLiteral("doc:d"))->ticked);
    EXPECT_TRUE(view->press(QStringLiteral("document.favorite.d")));
    // Waits for the callback instead of expecting it straight after the press.
    ZarnSettle::until([&] { return !favourites.isEmpty(); }, 2000);
    EXPECT_EQ(favourites, QStringList{QStringLiteral("an")});
    // A plan has no selection box; a tap opens it, the row menu's download needs a file.
    EXPECT_FALSE(view->hitRect(QStringLiteral("plan.select.pl")));
    EXPECT_TRUE(view->hitRect(QStringLiteral("plan.menu.pl")));
    // The card press adds "open:pl". The download that follows leaves no entry because the plan
    // has no file, while deleting works without one.
    EXPECT_TRUE(view->press(QStringLiteral("plan.card.pl")));
    page.runPlanMenu(QStringLiteral("pl"), QStringLiteral("download"));
    page.runPlanMenu(QStringLiteral("pl"), QStringLiteral("delete"));
    EXPECT_EQ(opened, (QStringList{"open:pl", "delete:pl"}));

    // The cards have the same regions except the plan's menu.
    page.state().chooseView(QStringLiteral("Kacheln"));
    page.rebuild();
    EXPECT_EQ(view->look(), DocumentItemsView::Look::cards);
    EXPECT_FALSE(view->hitRect(QStringLiteral("plan.menu.pl")));
    // The same region toggles: the document was ticked in the list view, and this second press in
    // the card view removes it again. That also shows that the selection outlived the change of
    // view.
    EXPECT_TRUE(view->press(QStringLiteral("document.select.d")));
    EXPECT_FALSE(page.state().batchSelection.contains(QStringLiteral("d")));
}

// A menu value can be passed in even when the trashed document's menu does not offer it, so the
// page itself has to refuse it.
TEST(DocumentCardsPage, TrashedRowsRunOnlyTheirTwoEntries)
{
    ZarnTestEnv::freshAppData();
    ManagedDocument trashed = versions(QStringLiteral("t"), 1);
    trashed.deletedAt = QStringLiteral("2024-05-06T14:03:00.000");
    QStringList changes;
    DocumentManagerInputs inputs = inputsOver({trashed});
    inputs.onDocumentChanged = [&changes](const ManagedDocument& document, DocumentManagerInputs::Done done) {
        changes << (document.inTrash() ? QStringLiteral("im Papierkorb") : QStringLiteral("zurück"));
        done(true);
    };
    DocumentManagerPage page(std::move(inputs));
    // If this ran, "im Papierkorb" would be recorded as a change and the final comparison would
    // fail.
    page.runDocumentMenu(QStringLiteral("t"), QStringLiteral("delete"));
    page.runDocumentMenu(QStringLiteral("t"), QStringLiteral("preview"));
    EXPECT_EQ(page.workspace(), nullptr);
    // The document handed to the callback is already out of the trash when it is reported.
    page.runDocumentMenu(QStringLiteral("t"), QStringLiteral("restore"));
    ZarnSettle::until([&] { return !changes.isEmpty(); }, 2000);
    EXPECT_EQ(changes, QStringList{QStringLiteral("zurück")});
}

TEST(DocumentCardsPage, CardsShowTheirPictureAndAPlaceholderForAGoneOne)
{
    ZarnTestEnv::freshAppData();
    const QString bmp = picture(QStringLiteral("foto.bmp"), QColor(200, 30, 30), "BMP");
    const QString gone = picture(QStringLiteral("weg.png"), QColor(30, 200, 30), "PNG");
    // The file existed and is removed, so the revision keeps a path that leads nowhere. The third
    // document below has no path at all, and the two must look alike.
    QFile::remove(gone);
    DocumentManagerPage page(
        inputsOver({document(QStringLiteral("a"), QStringLiteral("A Foto"), {revision("a1", 1, "foto.bmp", bmp)}),
                    document(QStringLiteral("b"), QStringLiteral("B Weg"), {revision("b1", 1, "weg.png", gone)}),
                    document(QStringLiteral("c"), QStringLiteral("C Plan"), {revision("c1", 1, "plan.png")})}));
    page.state().chooseView(QStringLiteral("Kacheln"));
    page.resize(1100, 700);
    page.show();
    page.rebuild();
    DocumentItemsView* view = page.itemsView();
    // The bmp's row keeps the generic icon; its card shows the picture.
    EXPECT_EQ(view->items()->find(QStringLiteral("doc:a"))->icon, DocumentFileIcon::generic);
    // Makes the view paint before pending() is checked. Without it, the count could be zero just
    // because no card had asked for its picture yet. The second grab then shows the finished
    // pictures.
    view->viewport()->grab();
    ASSERT_TRUE(ZarnSettle::until([view] { return view->thumbnails()->pending() == 0; }, 5000));
    const QImage shot = view->viewport()->grab().toImage();
    // A point of the picture area off the icon and the buttons.
    const auto sample = [&shot, view](const QString& key) {
        // The rectangle is used in the coordinates of the grabbed viewport. The result is
        // dereferenced unchecked, so the key must belong to a card that is on show.
        const QRect card = *view->hitRect(key);
        return shot.pixelColor(card.left() + 40, card.top() + DocumentItemsView::cardPictureHeight - 20);
    };
    const QColor shown = sample(QStringLiteral("document.card.a"));
    // The fill is 200, 30, 30. The wide limits leave room for scaling but still tell red from the
    // placeholder.
    EXPECT_GT(shown.red(), 150);
    EXPECT_LT(shown.green(), 80);
    EXPECT_EQ(sample(QStringLiteral("document.card.b")), sample(QStringLiteral("document.card.c")))
        << "a deleted picture shows the placeholder";
}

TEST(DocumentCardsPage, HistoryDialogListsNewestFirstAndOpensVersions)
{
    ZarnTestEnv::freshAppData();
    QStringList opened;
    // The three revisions share this path, which need not exist because onOpenPath just records
    // it.
    DocumentManagerInputs inputs = inputsOver({versions(QStringLiteral("d"), 3, QStringLiteral("/ablage/v.pdf"))});
    inputs.onOpenPath = [&opened](const QString& path) { opened << path; };
    DocumentManagerPage page(std::move(inputs));
    page.runDocumentMenu(QStringLiteral("d"), QStringLiteral("history"));
    // Found as a child of the page while it is still open: the menu call returns without waiting
    // for the dialog to close.
    auto* dialog = page.findChild<QDialog*>(QStringLiteral("documents.history.dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Versionen · Titel d"));
    QStringList current;
    // Each entry carries its revision id and a flag as properties. The star marks the current one,
    // so a single list checks both order and marking.
    for (QWidget* entry : dialog->findChildren<QWidget*>(QStringLiteral("documents.history.entry")))
        current << entry->property("revisionId").toString() + (entry->property("current").toBool() ? "*" : "");
    EXPECT_EQ(current, (QStringList{"d-r3*", "d-r2", "d-r1"}));
    // Position 2 is the oldest version, since the newest comes first. Opening it must leave the
    // dialog on screen.
    dialog->findChildren<QToolButton*>(QStringLiteral("documents.history.open")).at(2)->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("/ablage/v.pdf")});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(page.describeHistory()["current"], "Version 3 · v3.pdf");
    // Deleting a child takes it off its parent's list, so the page will not delete it a second
    // time.
    delete dialog;
}

// The page first offers the document to the detached window. If that accepts, nothing is stored
// and no workspace opens. If it declines, the page stamps a new modification time, reports the
// change, and opens its own workspace once Done has been called.
TEST(DocumentCardsPage, ViewingGoesToTheDetachedWindowOrOpensInPlaceAfterTheSave)
{
    ZarnTestEnv::freshAppData();
    const QString pdf = ZarnTestEnv::freshDir(QStringLiteral("view")) + QStringLiteral("/a.pdf");
    ZarnPdfFixture::write(pdf, {{QSizeF(400, 300), {}}});
    ManagedDocument chosen = document(QStringLiteral("d"), QStringLiteral("Mitte"), {revision("d1", 1, "a.pdf", pdf)});
    chosen.modifiedAt = QStringLiteral("2024-01-01T00:00:00.000");
    ManagedDocument trashed = versions(QStringLiteral("t"), 1);
    trashed.deletedAt = QStringLiteral("2024-01-01T00:00:00.000");
    ManagedDocument foreign = versions(QStringLiteral("o"), 1);
    foreign.projectId = QStringLiteral("p2");
    // Three of these can be previewed; the trashed one, the foreign one and the one without
    // revisions cannot. By title the rest is Anlage, Mitte, zeichnung, which gives the ids a, d,
    // z.
    const QList<ManagedDocument> all{
        chosen,
        trashed,
        foreign,
        document(QStringLiteral("z"), QStringLiteral("zeichnung"), {revision("z1", 1, "z.pdf")}),
        document(QStringLiteral("a"), QStringLiteral("Anlage"), {revision("a1", 1, "a.pdf")}),
        document(QStringLiteral("e"), QStringLiteral("Entwurf"), {})};
    bool windowOpens = true;
    QList<ManagedDocument> routed;
    QList<ManagedDocument> stored;
    bool workspaceShownAtSave = false;
    // The callbacks are moved into the page's constructor before the page exists, so they reach it
    // through this pointer, which is set right afterwards.
    DocumentManagerPage* shownPage = nullptr;
    DocumentManagerInputs inputs = inputsOver(all);
    inputs.onRouteToDetachedWindow = [&](const ManagedDocument& document) {
        routed << document;
        return windowOpens;
    };
    inputs.onDocumentChanged = [&](const ManagedDocument& document, DocumentManagerInputs::Done done) {
        stored << document;
        // Taken during the save and before done(), so it tells whether the workspace came too
        // early.
        workspaceShownAtSave = shownPage->workspace() != nullptr;
        done(true);
    };
    DocumentManagerPage page(std::move(inputs));
    shownPage = &page;
    page.resize(1100, 700);
    page.show();

    page.runDocumentMenu(QStringLiteral("d"), QStringLiteral("preview"));
    ASSERT_EQ(routed.size(), 1);
    // A document that goes to the window keeps its modification time, because the page has not
    // changed it.
    EXPECT_EQ(routed[0].modifiedAt, chosen.modifiedAt);
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_EQ(page.workspace(), nullptr);

    // The callback captured this by reference, so the same page now gets a refusal.
    windowOpens = false;
    page.previewDocument(chosen);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_NE(stored[0].modifiedAt, chosen.modifiedAt);
    EXPECT_FALSE(workspaceShownAtSave);
    ASSERT_NE(page.workspace(), nullptr);
    EXPECT_EQ(page.workspace()->state().selectedId(), QStringLiteral("d"));
    QStringList ids;
    for (const ManagedDocument& entry : page.workspace()->state().documents())
        ids << entry.id;
    EXPECT_EQ(ids, (QStringList{"a", "d", "z"}));
    // The document list still returns the old time, so the workspace must have been given the
    // stored copy for its selected document.
    EXPECT_EQ(page.workspace()->state().selected()->modifiedAt, stored[0].modifiedAt);
    // Removes whatever modal is still open before the page goes out of scope.
    closeModals();
}

// Finds the PDF that markup is drawn on: a PDF revision gives its own path, a text document gives
// a converted file, and a spreadsheet or a missing file gives nothing.
TEST(DocumentCardsPage, TheMarkupPdfOfARevision)
{
    ZarnTestEnv::freshAppData();
    const QString dir = ZarnTestEnv::freshDir(QStringLiteral("markup-pdf"));
    // The upper case extension checks that a PDF is recognised whatever the case of its name.
    const QString pdf = dir + QStringLiteral("/PLAN.PDF");
    ZarnPdfFixture::write(pdf, {{QSizeF(400, 300), {}}});
    const QString sheet = dir + QStringLiteral("/Mengen.xlsx");
    QFile out(sheet);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(OfficeFixture::xlsx({{QStringLiteral("A"), {{QStringLiteral("1")}}}}));
    out.close();
    QObject receiver;
    const auto resolve = [&receiver](const DocumentRevision& revision) {
        // Two levels are needed: the outer one tells whether the callback has run at all, the
        // inner one whether it brought a path. Without the outer one, "no PDF" would look the same
        // as "no answer yet".
        std::optional<std::optional<QString>> answer;
        int fetches = 0;
        DocumentMarkupPdf::resolve(
            revision, &receiver,
            [&fetches](const QString& path, std::function<void(bool)> done) {
                ++fetches;
                done(QFileInfo(path).isFile());
            },
            [&answer](std::optional<QString> path) { answer = path; });
        // The long limit leaves time for an office conversion. The callbacks write to local
        // variables, so the answer has to arrive before this lambda returns.
        EXPECT_TRUE(ZarnSettle::until([&answer] { return answer.has_value(); }, 120000));
        EXPECT_EQ(fetches, 1);
        return answer.value_or(std::nullopt);
    };
    EXPECT_EQ(resolve(revision("r1", 1, "PLAN.PDF", pdf)), pdf);
    EXPECT_EQ(resolve(revision("r2", 1, "Mengen.xlsx", sheet)), std::nullopt);
    EXPECT_EQ(resolve(revision("r3", 1, "weg.pdf", dir + QStringLiteral("/weg.pdf"))), std::nullopt);

    // Placed after the three checks that need no conversion, so those run on a machine without
    // LibreOffice too.
    if (!OfficePreview::findSoffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString word = dir + QStringLiteral("/Bericht.docx");
    QFile docx(word);
    ASSERT_TRUE(docx.open(QIODevice::WriteOnly));
    docx.write(OfficeFixture::docx({QStringLiteral("Baubesprechung")}));
    docx.close();
    const std::optional<QString> converted = resolve(revision("r4", 1, "Bericht.docx", word));
    ASSERT_TRUE(converted);
    // The result has to be a new file next to no change in the original: a .pdf that exists and is
    // not the Word file itself.
    EXPECT_TRUE(converted->endsWith(QStringLiteral(".pdf")));
    EXPECT_NE(*converted, word);
    EXPECT_TRUE(QFileInfo(*converted).isFile());
}

TEST(DocumentDock, RecordsOfTheNewestRevisionTheirBadgesAndTheEmptyText)
{
    ManagedDocument shown = versions(QStringLiteral("d"), 1);
    const auto record = [](const QString& id, const QString& type, const QString& revisionId, qint64 number) {
        DocumentWorkspaceRecord made;
        made.id = id;
        made.projectId = project;
        made.documentId = QStringLiteral("d");
        made.revisionId = revisionId;
        made.type = type;
        made.title = id;
        made.projectNumber = number;
        return made;
    };
    // The mix covers the filters: two defects of the shown revision, one with a number and one
    // without, a comment, a type that has no section of its own, and a defect that belongs to
    // another revision.
    const QList<DocumentWorkspaceRecord> records{record("m1", "Mangel", "d-r1", 7), record("m2", "Mangel", "d-r1", 0),
                                                 record("k1", "Kommentar", "d-r1", 0), record("n1", "Notiz", "d-r1", 0),
                                                 record("x1", "Mangel", "andere", 0)};
    EXPECT_EQ(DocumentDock::recordsFor(records, shown, QStringLiteral("Mangel")).size(), 2);
    QStringList labels;
    for (const DocumentDock::Section& section : DocumentDock::sections(records, shown))
        labels << section.label();
    // The comment is counted, "Notiz" appears nowhere, and x1 is left out of the defects. Sections
    // without records are still listed with 0, while the details carry no count.
    EXPECT_EQ(labels, (QStringList{"Details", "Aufgaben (0)", "Mängel (2)", "RFI (0)", "Kommentare (1)"}));
    // The number is padded to four digits, so 7 becomes M-0007. Zero means that no number has been
    // given yet.
    EXPECT_EQ(DocumentDock::numberBadge(records[0]), QStringLiteral("M-0007"));
    EXPECT_EQ(DocumentDock::numberBadge(records[1]), QStringLiteral("Noch ohne Nummer"));
    EXPECT_EQ(DocumentDock::numberBadge(records[2]), QStringLiteral("Noch ohne Nummer"));
    // The section name is put into the sentence in lower case.
    EXPECT_EQ(DocumentDock::emptyText(QStringLiteral("Mängel")),
              QStringLiteral("Für diese Dokumentrevision sind noch keine mängel zugeordnet."));

    // A new revision lists none of the old records.
    shown.revisions.append(revision(QStringLiteral("d-r2"), 2, QStringLiteral("v2.pdf"), {}, 1048575));
    EXPECT_TRUE(DocumentDock::recordsFor(records, shown, QStringLiteral("Mangel")).isEmpty());
    const ordered_json details = DocumentDock::describe(records, shown, QStringLiteral("Details"), true);
    EXPECT_EQ(details["details"]["Version"], "V2");
    EXPECT_EQ(details["details"]["Dateigröße"], "1.024,0 KB");
    EXPECT_EQ(details["details"]["Speicherort"], "–");
    // The revisions are listed newest first, although the new one was appended at the end.
    EXPECT_EQ(details["revisions"][0]["badge"], "V2");
    EXPECT_TRUE(details["revisions"][0]["newest"].get<bool>());
    EXPECT_FALSE(details["revisions"][1]["newest"].get<bool>());
}

TEST(DocumentDock, TheWorkspaceDockListsAndRemovesTheRecords)
{
    ZarnTestEnv::freshAppData();
    // The store and the controller are handed to the dialog by pointer, so both have to outlive
    // it. The dialog is deleted at the end of the test while they still exist.
    DocumentWorkspaceStore store(ZarnTestEnv::freshDir(QStringLiteral("dock-store")));
    const ManagedDocument shown = versions(QStringLiteral("d"), 1);
    DocumentWorkspaceRecord defect;
    defect.id = QStringLiteral("workspace-1");
    defect.projectId = project;
    defect.documentId = QStringLiteral("d");
    defect.revisionId = QStringLiteral("d-r1");
    defect.type = QStringLiteral("Mangel");
    defect.title = QStringLiteral("Riss in der Wand");
    defect.responsible = QStringLiteral("Maier");
    defect.dueDate = QStringLiteral("01.06.2024");
    defect.projectNumber = 7;
    // The record is stored before the dialog is built, so it is there the first time the dock is
    // shown.
    store.addRecord(defect);
    DocumentWorkspaceController controller;
    PreviewWorkspaceInputs inputs;
    inputs.document = shown;
    inputs.documents = {shown};
    inputs.controller = &controller;
    inputs.store = &store;
    auto* dialog = new PreviewWorkspaceDialog(inputs);
    dialog->resize(1280, 700);
    dialog->show();
    // The section is chosen by its bare name, while the label shown in the dock carries the count,
    // "Mängel (1)".
    dialog->state().chooseDockSection(QStringLiteral("Mängel"));
    ProjectDock* dock = dialog->projectDock();
    const ordered_json shownDock = dock->describe();
    EXPECT_EQ(shownDock["sections"][2], "Mängel (1)");
    ASSERT_EQ(shownDock["records"].size(), 1u);
    EXPECT_EQ(shownDock["records"][0]["badge"], "M-0007");
    EXPECT_EQ(shownDock["records"][0]["responsible"], "Verantwortlich: Maier");
    EXPECT_EQ(shownDock["records"][0]["due"], "Termin: 01.06.2024");
    // The description above is data; this checks that the label on screen shows the same badge.
    auto* badge = dock->findChild<QLabel*>(QStringLiteral("docws.dock.badge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("M-0007"));

    dialog->state().chooseDockSection(QStringLiteral("RFI"));
    auto* empty = dock->findChild<QLabel*>(QStringLiteral("docws.dock.empty"));
    // The label is looked up again in each round, because the dock may rebuild its content after
    // the change of section and an earlier pointer could then be stale.
    ASSERT_TRUE(ZarnSettle::until(
        [&] {
            empty = dock->findChild<QLabel*>(QStringLiteral("docws.dock.empty"));
            return empty && empty->isVisible();
        },
        1000));
    EXPECT_EQ(empty->text(), QStringLiteral("Für diese Dokumentrevision sind noch keine rfi zugeordnet."));
    // The button has to change the shared state and not just hide the widget.
    dock->findChild<QToolButton*>(QStringLiteral("docws.dock.close"))->click();
    EXPECT_FALSE(dialog->state().showProjectDock());
    delete dialog;
}

TEST(DocumentRevisionCompare, ChoicesHeadersBadgeAndKeys)
{
    // A comparison needs two revisions, so a single one gives no object.
    EXPECT_FALSE(DocumentRevisionCompare::open(versions(QStringLiteral("d"), 1)));
    const std::optional<DocumentRevisionCompare> two = DocumentRevisionCompare::open(versions(QStringLiteral("d"), 2));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->choices(), QStringList{QStringLiteral("Version 1 · v1.pdf")});
    std::optional<DocumentRevisionCompare> five = DocumentRevisionCompare::open(versions(QStringLiteral("d"), 5));
    ASSERT_TRUE(five);
    // The newest revision is always one side, so five revisions leave four choices. The comparison
    // starts with the direct predecessor, version 4 against version 5.
    EXPECT_EQ(five->choices().size(), 4);
    EXPECT_EQ(five->earlier().version, 4);
    EXPECT_EQ(five->newest().version, 5);
    EXPECT_EQ(five->title(), QStringLiteral("Unterschiede vergleichen · Titel d"));
    EXPECT_EQ(five->headers()[0].title, QStringLiteral("Version 4"));
    EXPECT_EQ(five->headers()[1].title, QStringLiteral("Aktuelle Version 5"));
    EXPECT_EQ(five->headers()[1].subtitle, QStringLiteral("2024-05-05T10:00:00.000"));
    // The key joins the kind of view and the revision id, so the same revision has a different key
    // side by side than in the overlay.
    EXPECT_EQ(five->previewKeys(), (QStringList{"compare-d-r4", "compare-d-r5"}));
    five->setMode(DocumentRevisionCompare::Mode::overlay);
    EXPECT_EQ(five->previewKeys(), (QStringList{"overlay-old-d-r4", "overlay-new-d-r5"}));
    EXPECT_EQ(five->badge(), QStringLiteral("Version 4 + Version 5 (50 %)"));
    // In the overlay both versions lie on top of each other, so the badge names them and the two
    // column headers are gone.
    EXPECT_TRUE(five->headers().isEmpty());
    five->chooseEarlier(4); // the newest is no choice
    // Positions run from the oldest revision, so 0 is version 1 and 3 is version 4.
    five->chooseEarlier(0);
    EXPECT_EQ(five->earlier().version, 1);
}

TEST(DocumentRevisionCompare, TheDialogBuildsEachPreviewAfreshAndShowsAMissingFile)
{
    ZarnTestEnv::freshAppData();
    const QString dir = ZarnTestEnv::freshDir(QStringLiteral("compare"));
    const QString pdf = dir + QStringLiteral("/plan.pdf");
    ZarnPdfFixture::write(pdf, {{QSizeF(400, 300), {}}});
    const QString png = picture(QStringLiteral("foto.png"), Qt::blue, "PNG");
    // The oldest revision points to a file that was never written; the other two exist. The dialog
    // therefore opens on valid previews and meets the missing file only when version 1 is chosen.
    const ManagedDocument compared = document(QStringLiteral("d"), QStringLiteral("Plan"),
                                              {revision("r1", 1, "weg.pdf", dir + QStringLiteral("/weg.pdf")),
                                               revision("r2", 2, "plan.pdf", pdf), revision("r3", 3, "foto.png", png)});
    QWidget window;
    window.resize(1024, 700);
    window.show();
    DocumentPreviews previews;
    // Each fetch fails, and it does so in a later turn of the event loop, as a real one would
    // answer. Revisions 2 and 3 must show all the same, since their files are on disk.
    previews.setFetch(
        [](const QString&, std::function<void(bool)> done) { QTimer::singleShot(0, [done] { done(false); }); });
    RevisionCompareDialog* dialog = RevisionCompareDialog::showFor(compared, &previews, &window);
    ASSERT_NE(dialog, nullptr);
    // Gives one "key=kind" text per preview, such as compare-r2=pdf, so mode, revision and type
    // are compared in one step.
    const auto kinds = [dialog] {
        QStringList list;
        for (QWidget* view : dialog->previews())
            list << view->property("previewKey").toString() + QLatin1Char('=') + RevisionCompareDialog::kindOf(view);
        return list;
    };
    // Previews may change kind while they load, so the whole list is polled until it matches.
    const auto shows = [&kinds](const QStringList& expected) {
        return ZarnSettle::until([&] { return kinds() == expected; }, 10000);
    };
    EXPECT_TRUE(shows({"compare-r2=pdf", "compare-r3=image"})) << kinds().join(' ').toStdString();
    const int built = dialog->previewsBuilt();
    dialog->setMode(DocumentRevisionCompare::Mode::overlay);
    EXPECT_TRUE(shows({"overlay-old-r2=pdf", "overlay-new-r3=image"})) << kinds().join(' ').toStdString();
    auto* badge = dialog->findChild<QLabel*>(QStringLiteral("documents.compare.badge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("Version 2 + Version 3 (50 %)"));
    dialog->setMode(DocumentRevisionCompare::Mode::side);
    // Two changes of mode build two previews each, which makes four. Going back to side by side
    // reuses nothing, even though the keys are the same as at the start.
    EXPECT_EQ(dialog->previewsBuilt(), built + 4);

    dialog->chooseEarlier(0);
    // Looks for a visible label with the exact text, since a hidden one would not tell the user
    // anything.
    const auto missingShown = [dialog] {
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible() &&
                label->text() == QStringLiteral("Die Originaldatei wurde am gespeicherten Speicherort nicht gefunden."))
                return true;
        return false;
    };
    // The kind is awaited first, then the message, so a failure shows which of the two was
    // missing.
    ASSERT_TRUE(ZarnSettle::until([&] { return kinds().value(0) == QStringLiteral("compare-r1=missing"); }, 10000));
    EXPECT_TRUE(ZarnSettle::until(missingShown, 10000));
    // Deleted while `previews`, which it was given by pointer, still exists.
    delete dialog;
}
