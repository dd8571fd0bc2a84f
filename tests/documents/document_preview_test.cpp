/*
 * Builds previews for files written to a fresh directory and checks which view is chosen, what it
 * shows and which message takes its place on failure. The fixture wraps a path in a revision, asks
 * DocumentPreviews for a widget and shows it in a window. Views are told apart by a kind property
 * and by object names. Several of them fill in their content later, so those checks retry. The
 * fetch for absent files is replaced by one that only records the path and keeps the continuation,
 * which lets a test decide when it ends and with what result.
 */
#include "documents/previews/document_preview.h"
#include "documents/previews/office_original_preview.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "support/office_fixture.h"
#include "support/pdf_fixture.h"
#include "support/saved_env.h"
#include "support/test_env.h"
#include "support/xlsx_builder.h"
#include "support/zip_builder.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The kinds of the views inside `root`, outermost first, and the texts of its shown messages.
QStringList previewKinds(const QWidget* root)
{
    QStringList kinds;
    // The root is checked by itself because findChildren returns only descendants.
    if (root->property(DocumentPreviews::kindProperty).isValid())
        kinds << root->property(DocumentPreviews::kindProperty).toString();
    // isHidden looks at the widget's own state; isVisible would also be false for each view inside
    // a window that is not shown yet.
    for (const QWidget* child : root->findChildren<QWidget*>())
        if (child->property(DocumentPreviews::kindProperty).isValid() && !child->isHidden())
            kinds << child->property(DocumentPreviews::kindProperty).toString();
    return kinds;
}

QStringList previewMessages(const QWidget* root)
{
    QStringList texts;
    // There is no visibility filter here, so hidden message labels count too. A message with a
    // second line of detail gives two entries.
    for (const QLabel* label : root->findChildren<QLabel*>(QStringLiteral("documents.preview.message")))
        texts << label->text();
    return texts;
}

// Each test gets its own directory, its own DocumentPreviews and an empty fetch record, so paths
// requested in one test do not affect the next.
class DocumentPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = ZarnTestEnv::freshDir(QStringLiteral("document-preview"));
        // The directory must exist before TMPDIR names it, or temporary files could not be created
        // there.
        QDir().mkpath(QDir(m_dir).filePath(QStringLiteral("tmp")));
        qputenv("TMPDIR", QFile::encodeName(QDir(m_dir).filePath(QStringLiteral("tmp"))));
        // No office suite: the Office views fail at once and keep their simple previews.
        qputenv("ZARNOVA_SOFFICE", "");
        // Nothing is fetched here. Only the latest continuation is kept, so a test has to call
        // m_done before it triggers a fetch whose answer it also needs.
        m_previews.setFetch([this](const QString& path, std::function<void(bool)> done) {
            m_fetched << path;
            m_done = std::move(done);
        });
        m_previews.setChanged([this] { ++m_changes; });
    }

    // Returns the path even if writing failed; the failure is recorded, and the test goes on.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(m_dir).filePath(name);
        EXPECT_TRUE(XlsxBuilder::save(path, bytes));
        return path;
    }

    // The preview of a revision with that file, shown in a window of its own.
    QWidget* show(const QString& fileName, const QString& path)
    {
        DocumentRevision revision;
        // The id is the same for each preview, so in these tests only the file name and the path
        // tell revisions apart.
        revision.id = QStringLiteral("docrev_1");
        revision.fileName = fileName;
        revision.localPath = path;
        // Replacing the window destroys the previous one with its views. Pointers obtained from an
        // earlier show() must not be used after this.
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 640);
        auto* layout = new QVBoxLayout(m_window.get());
        QWidget* view = m_previews.previewWidget(revision, m_window.get());
        layout->addWidget(view);
        m_window->show();
        return view;
    }

    // Declared first and so destroyed last: the environment is restored only after the previews
    // and the window are gone.
    ZarnSavedEnv m_env{"TMPDIR", "ZARNOVA_SOFFICE"};
    QString m_dir;
    DocumentPreviews m_previews;
    QStringList m_fetched;
    std::function<void(bool)> m_done;
    int m_changes = 0;
    // Destroyed before m_previews, so no view outlives the object that created it.
    std::unique_ptr<QWidget> m_window;
};

TEST_F(DocumentPreviewTest, TheExtensionChoosesTheView)
{
    // The upper-case name shows that the extension is matched without regard to case.
    const QString pdf = QDir(m_dir).filePath(QStringLiteral("REPORT.PDF"));
    ASSERT_TRUE(ZarnPdfFixture::write(pdf, {{QSizeF(595, 842), {}}}));
    QWidget* view = show(QStringLiteral("REPORT.PDF"), pdf);
    EXPECT_EQ(previewKinds(view), QStringList({"pdf"}));
    EXPECT_NE(qobject_cast<PdfViewerWidget*>(view), nullptr);

    // Without a dot the extension is empty, and the message reads "Für . ist ...". The view is
    // complete on return, so no retry is needed.
    view = show(QStringLiteral("LIESMICH"), file(QStringLiteral("LIESMICH"), "Hallo"));
    EXPECT_EQ(previewKinds(view), QStringList({"none"}));
    EXPECT_EQ(previewMessages(view),
              QStringList({"Für . ist keine interne Vorschau verfügbar.",
                           "Die Datei bleibt unverändert und kann mit dem Standardprogramm geöffnet werden."}));
    view = show(QStringLiteral("plan.dwg"), file(QStringLiteral("plan.dwg"), "x"));
    EXPECT_EQ(previewMessages(view).value(0), QStringLiteral("Für .dwg ist keine interne Vorschau verfügbar."));

    view = show(QStringLiteral("Notiz.md"), file(QStringLiteral("Notiz.md"), "# Tür\nzweite Zeile"));
    // The text is read after the widget is returned, so the editor appears only after a while.
    QTRY_VERIFY(view->findChild<QPlainTextEdit*>(QStringLiteral("documents.preview.text")));
    EXPECT_EQ(view->findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("# Tür\nzweite Zeile"));
    EXPECT_TRUE(view->findChild<QPlainTextEdit*>()->isReadOnly());

    // The byte 0xFC cannot occur in UTF-8. The file is refused with a message and not shown with
    // replacement characters.
    view = show(QStringLiteral("kaputt.txt"), file(QStringLiteral("kaputt.txt"), "T\xFCr"));
    QTRY_COMPARE(previewMessages(view),
                 QStringList({"Datei konnte nicht gelesen werden: Die Datei ist kein gültiger UTF-8-Text."}));
}

TEST_F(DocumentPreviewTest, CsvFilesBecomeTables)
{
    QWidget* view = show(QStringLiteral("leer.csv"), file(QStringLiteral("leer.csv"), QByteArray()));
    QTRY_COMPARE(previewMessages(view), QStringList({"Die Tabelle enthält keine lesbaren Zellen."}));

    // The semicolon separates the fields, and the quoted "12,5" keeps its comma and loses its
    // quotes. The last row has one field and is filled up to two columns; the final line break
    // adds no fourth row.
    view = show(QStringLiteral("Mengen.CSV"), file(QStringLiteral("Mengen.CSV"), "Pos;Menge\n1.1;\"12,5\"\n2\n"));
    QTRY_VERIFY(view->findChild<ScrollableTablePreview*>());
    const ScrollableTablePreview* table = view->findChild<ScrollableTablePreview*>();
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 2);
    const QAbstractItemModel* model = table->view()->model();
    // The first row is data, the header the column letters; short rows are filled.
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("B"));
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Pos"));
    EXPECT_EQ(model->index(1, 1).data().toString(), QStringLiteral("12,5"));
    EXPECT_EQ(model->index(2, 1).data().toString(), QString());
    EXPECT_EQ(table->view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(table->view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Selected cells are copied with TAB and line feed between them.
    DocumentTableView* grid = table->view();
    grid->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(1, 1)), QItemSelectionModel::Select);
    grid->setFocus();
    QTest::keySequence(grid, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Pos\tMenge\n1.1\t12,5"));
}

TEST_F(DocumentPreviewTest, ColumnNames)
{
    // The boundaries of the naming: 26 single letters cover 0 to 25, the 676 pairs cover 26 to
    // 701, and so 702 is the first name with three letters.
    const QList<std::pair<int, QString>> cases = {{0, "A"},   {25, "Z"},   {26, "AA"},
                                                  {27, "AB"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [index, name] : cases)
        EXPECT_EQ(DocumentPreviews::columnName(index), name) << index;
}

TEST_F(DocumentPreviewTest, AMissingFileIsFetchedOncePerPage)
{
    // An empty path is a missing file: the indicator while the fetch runs, which finds nothing.
    QWidget* view = show(QStringLiteral("Plan.pdf"), QString());
    EXPECT_EQ(previewKinds(view), QStringList({"loading"}));
    // One entry that is the empty string: even an empty path is handed to the fetch.
    ASSERT_EQ(m_fetched, QStringList({""}));
    // A fetch that finds nothing does not ask for a rebuild. The next preview of the same path
    // shows the message at once and does not fetch again.
    m_done(false);
    EXPECT_EQ(m_changes, 0);
    view = show(QStringLiteral("Plan.pdf"), QString());
    EXPECT_EQ(previewMessages(view),
              QStringList({"Die Originaldatei wurde am gespeicherten Speicherort nicht gefunden."}));

    // A fetch that brings the file has the page built again, which then shows it; a second
    // revision of the same missing path is not fetched again.
    const QString later = QDir(m_dir).filePath(QStringLiteral("spaeter.txt"));
    // The file does not exist yet. It is written before the fetch reports success, as a real
    // download would do.
    view = show(QStringLiteral("spaeter.txt"), later);
    EXPECT_EQ(previewKinds(view), QStringList({"loading"}));
    file(QStringLiteral("spaeter.txt"), "da");
    m_done(true);
    EXPECT_EQ(m_changes, 1);
    // Stands in for the page, which rebuilds its preview when the change callback runs.
    view = show(QStringLiteral("spaeter.txt"), later);
    QTRY_VERIFY(view->findChild<QPlainTextEdit*>());
    const QString gone = QDir(m_dir).filePath(QStringLiteral("weg.csv"));
    // The fetch started here is never answered. The second request for the path still shows
    // "missing" and not the loading indicator, because the path has already been asked for.
    show(QStringLiteral("weg.csv"), gone);
    view = show(QStringLiteral("weg.csv"), gone);
    EXPECT_EQ(previewKinds(view), QStringList({"missing"}));
    // Six previews of absent or later files, but three fetches: one for each path.
    EXPECT_EQ(m_fetched, QStringList({"", later, gone}));
    EXPECT_EQ(m_previews.requestedPaths().size(), 3);
}

TEST_F(DocumentPreviewTest, PicturesShowInAZoomArea)
{
    const QString dir = QDir(m_dir).filePath(QStringLiteral("bilder"));
    QDir().mkpath(dir);
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(QColor(30, 120, 200));
    // Saving as WebP depends on the image plugin being present, so the test stops here without it.
    ASSERT_TRUE(photo.save(QDir(dir).filePath(QStringLiteral("foto.webp")), "WEBP"));
    // The extension comes from the revision's file name, here in mixed case, while the path on
    // disk is lower case.
    QWidget* view = show(QStringLiteral("Foto.WebP"), QDir(dir).filePath(QStringLiteral("foto.webp")));
    QTRY_VERIFY(previewKinds(view).contains(QStringLiteral("image")));
    auto* area = view->findChild<QGraphicsView*>(QStringLiteral("documents.preview.image"));
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->scene()->items().size(), 1);
    EXPECT_EQ(area->scene()->sceneRect().size(), QSizeF(640, 480));
    // The wheel zooms within 0.2 and 8 times.
    const auto wheel = [&](int delta, int times) {
        // Each event carries a delta of 120 or -120, one notch of an ordinary wheel, and goes
        // straight to the viewport.
        for (int i = 0; i < times; ++i) {
            QWheelEvent event(QPointF(10, 10), QPointF(10, 10), {}, QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &event);
        }
    };
    // The photo fits the area, so its own size is zoom 1.
    QTRY_COMPARE(area->transform().m11(), 1.0);
    // More notches than are needed to reach the limit, so the scale must stop at exactly 8. The 40
    // notches back do the same for the lower limit of 0.2.
    wheel(120, 20);
    EXPECT_DOUBLE_EQ(area->transform().m11(), 8.0);
    wheel(-120, 40);
    EXPECT_DOUBLE_EQ(area->transform().m11(), 0.2);

    view = show(QStringLiteral("kaputt.png"), file(QStringLiteral("kaputt.png"), "kein Bild"));
    QTRY_COMPARE(previewMessages(view), QStringList({"Bild konnte nicht geladen werden."}));
    // A picture past the toolkit's allocation limit is refused the same way.
    const int limit = QImageReader::allocationLimit();
    // The limit is in megabytes and holds for the whole process. The picture needs 1200 x 1200 x 4
    // = 5,760,000 bytes, well over one megabyte.
    QImageReader::setAllocationLimit(1);
    QImage large(1200, 1200, QImage::Format_RGB32);
    large.fill(Qt::white);
    ASSERT_TRUE(large.save(QDir(dir).filePath(QStringLiteral("gross.png"))));
    view = show(QStringLiteral("gross.png"), QDir(dir).filePath(QStringLiteral("gross.png")));
    QTRY_COMPARE(previewMessages(view), QStringList({"Bild konnte nicht geladen werden."}));
    // Put back only after the message has appeared, since the picture may be read at any time
    // until then.
    QImageReader::setAllocationLimit(limit);
}

TEST_F(DocumentPreviewTest, WorkbooksShowTheirSheetsAsTabs)
{
    // The sheets differ in shape, two rows by two columns and three rows by one, so the size of
    // the shown table tells which tab is active.
    const QString path = file(QStringLiteral("Kosten.xlsx"),
                              XlsxBuilder::workbook(XlsxBuilder::Sheets{
                                  {QStringLiteral("Übersicht"), {{"Gewerk", "Summe"}, {"Rohbau", "1200"}}},
                                  {QStringLiteral("Details"), {{"a"}, {"b"}, {"c"}}}}));
    QWidget* view = show(QStringLiteral("Kosten.xlsx"), path);
    ASSERT_NE(qobject_cast<ExcelOfficeOriginalPreview*>(view), nullptr);
    QTabBar* tabs = nullptr;
    // The assignment inside the condition repeats the search until the tabs exist and keeps the
    // pointer that was found.
    QTRY_VERIFY((tabs = view->findChild<QTabBar*>(QStringLiteral("documents.preview.tabs"))));
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Übersicht"));
    EXPECT_EQ(tabs->currentIndex(), 0);
    // Looks the table up anew on each call, because changing the tab changes which one is not
    // hidden.
    auto shownTable = [&] {
        for (ScrollableTablePreview* table : view->findChildren<ScrollableTablePreview*>())
            if (!table->isHidden())
                return table;
        return static_cast<ScrollableTablePreview*>(nullptr);
    };
    ASSERT_NE(shownTable(), nullptr);
    EXPECT_EQ(shownTable()->rows(), 2);
    tabs->setCurrentIndex(1);
    QTRY_COMPARE(shownTable()->rows(), 3);
    EXPECT_EQ(shownTable()->columns(), 1);

    // An entry that unpacks past the archive's limit.
    QByteArray bomb = XlsxBuilder::workbook(XlsxBuilder::Rows{{"x"}});
    // Only the declared size is forged, to 4,294,967,280 bytes. The archive itself stays small,
    // and the entry must be refused by what it claims.
    ZipBuilder::forgeSize(bomb, QStringLiteral("xl/worksheets/sheet1.xml"), 0xFFFFFFF0u);
    view = show(QStringLiteral("Bombe.xlsx"), file(QStringLiteral("Bombe.xlsx"), bomb));
    QTRY_COMPARE(previewMessages(view), QStringList({"XLSX konnte nicht gelesen werden: Ein Eintrag im Archiv ist "
                                                     "zu gross (xl/worksheets/sheet1.xml)."}));
    // A readable archive without any workbook parts, so the error concerns the sheets and not the
    // ZIP format.
    view = show(QStringLiteral("Leer.xlsx"),
                file(QStringLiteral("Leer.xlsx"), ZipBuilder().add(QStringLiteral("a.txt"), "a").finish()));
    QTRY_COMPARE(previewMessages(view),
                 QStringList({"XLSX konnte nicht gelesen werden: Keine lesbaren Tabellenblätter."}));
    // The old format has no simple preview, so its message is there at once, without a retry.
    view = show(QStringLiteral("Alt.xls"), file(QStringLiteral("Alt.xls"), "alt"));
    EXPECT_EQ(previewMessages(view),
              QStringList({"Für ältere XLS-Dateien ist nur die Office-Originalvorschau verfügbar."}));
}

TEST_F(DocumentPreviewTest, WordDocumentsShowAsAPage)
{
    const QString path =
        file(QStringLiteral("Baubeschreibung.docx"),
             OfficeFixture::docx({QStringLiteral("Baubeschreibung"), QStringLiteral("Wände & Türen")}));
    QWidget* view = show(QStringLiteral("Baubeschreibung.docx"), path);
    ASSERT_NE(qobject_cast<OfficeOriginalPreview*>(view), nullptr);
    // Without an office suite the rendering fails and offers the simple preview.
    QPushButton* simple = nullptr;
    // The button must be visible as well as present, since it is offered only after the rendering
    // has failed.
    QTRY_VERIFY((simple = view->findChild<QPushButton*>(QStringLiteral("office.simple"))) && simple->isVisible());
    simple->click();
    QTRY_VERIFY(view->findChild<QWidget*>(QStringLiteral("documents.preview.page")));
    const QWidget* page = view->findChild<QWidget*>(QStringLiteral("documents.preview.page"));
    QTRY_VERIFY(page->isVisible());
    EXPECT_EQ(page->width(), 794);
    EXPECT_GE(page->height(), 1040);
    QStringList texts;
    // Reads the paragraph from a property and not from the label's text. The ampersand must come
    // back unescaped from the XML.
    for (const QLabel* label : page->findChildren<QLabel*>(QStringLiteral("documents.preview.paragraph")))
        texts << label->property("plainText").toString();
    EXPECT_EQ(texts, QStringList({"Baubeschreibung", "Wände & Türen"}));

    // An archive without word/document.xml. This message and the one for an empty document appear
    // without the simple preview being chosen first.
    ZipBuilder other;
    other.add(QStringLiteral("word/styles.xml"), "<w:styles/>");
    view = show(QStringLiteral("ohne.docx"), file(QStringLiteral("ohne.docx"), other.finish()));
    QTRY_COMPARE(previewMessages(view), QStringList({"DOCX konnte nicht gelesen werden: word/document.xml fehlt."}));
    view = show(QStringLiteral("leer.docx"), file(QStringLiteral("leer.docx"), OfficeFixture::docx({})));
    QTRY_COMPARE(previewMessages(view), QStringList({"Das Word-Dokument enthält keinen lesbaren Text."}));
}

TEST_F(DocumentPreviewTest, WordTablesKeepTheirColumns)
{
    // One block holds a paragraph and the other a table; in the table the second row has one cell
    // instead of three.
    QList<DocxBlock> blocks(2);
    blocks[0].text = QStringLiteral("Raumbuch");
    blocks[1].rows = QList<QStringList>{{"Raum", "Fläche", "Boden"}, {"Flur"}};
    // Created without a parent, so the test owns the widget.
    std::unique_ptr<QWidget> page(DocumentPreviews::docxPreview(blocks));
    auto* table = page->findChild<QTableView*>(QStringLiteral("documents.preview.docxTable"));
    ASSERT_NE(table, nullptr);
    // The longest row sets the number of columns. The short row is filled, so its cell in column 2
    // exists and is empty.
    EXPECT_EQ(table->model()->columnCount(), 3);
    EXPECT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(table->columnWidth(2), 180);
    EXPECT_EQ(table->model()->index(1, 2).data().toString(), QString());
    // No rows means no table, so callers have to be ready for null.
    EXPECT_EQ(DocumentPreviews::docxTable({}), nullptr);
}

} // namespace
