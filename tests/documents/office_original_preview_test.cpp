/*
 * Tests the Word and Excel views that show an Office file as a PDF made by LibreOffice, with a
 * simple built-in view as the alternative. A view calls its loader with a result and an error
 * callback, and the answer moves it between the running, finished, failed and simplified modes.
 * Most tests keep these callbacks in a hand-driven loader, so they decide when an answer arrives.
 * Others use the real loader and wait on the event loop. The visible label texts and buttons are
 * compared as a whole, so a leftover widget from an earlier mode makes a test fail.
 */
#include "documents/previews/office_original_preview.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "support/office_fixture.h"
#include "support/pdf_fixture.h"
#include "support/saved_env.h"
#include "support/test_env.h"
#include "support/widget_texts.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A loader whose answers the test gives by hand; it counts its calls.
struct ManualOfficeLoader {
    // Each loader call raises the counter and overwrites the stored callbacks, so these fields
    // belong to the latest call. A test that needs an older answer must copy the callback before
    // it triggers a retry.
    int calls = 0;
    std::function<void(const QString&)> pdf;
    std::function<void(const std::vector<OfficeSheetPreview>&)> sheets;
    std::function<void(std::exception_ptr)> error;

    // The returned function captures `this`, so the struct must outlive the view that uses it. The
    // tests declare the loader before the view, which destroys the view first.
    OfficeOriginalPreview::Loader word()
    {
        return [this](QObject*, std::function<void(const QString&)> onResult,
                      std::function<void(std::exception_ptr)> onError) {
            ++calls;
            pdf = std::move(onResult);
            error = std::move(onError);
        };
    }
    ExcelOfficeOriginalPreview::Loader excel()
    {
        return [this](QObject*, std::function<void(const std::vector<OfficeSheetPreview>&)> onResult,
                      std::function<void(std::exception_ptr)> onError) {
            ++calls;
            sheets = std::move(onResult);
            error = std::move(onError);
        };
    }
    // Works after the view has called the loader at least once. Before that, `error` is an empty
    // std::function, and calling it throws std::bad_function_call.
    void fail() { error(std::make_exception_ptr(ZarnError(QStringLiteral("kaputt")))); }
};

// Joins object name and text, as in "office.retry=Erneut versuchen", because the same button name
// carries different texts in different modes. Hidden buttons are skipped, so the list shows what a
// user could press.
QStringList officeButtons(QWidget* view)
{
    QStringList keys;
    for (QPushButton* button : view->findChildren<QPushButton*>())
        if (button->isVisibleTo(view))
            keys << button->objectName() + QLatin1Char('=') + button->text();
    return keys;
}

// Looks for a visible button, since hidden buttons may share the name. The function returns void
// because ASSERT_NE needs that, and a failed assertion leaves this helper but not the calling
// test.
void press(QWidget* view, const QString& key)
{
    QPushButton* button = nullptr;
    for (QPushButton* candidate : view->findChildren<QPushButton*>(key))
        if (candidate->isVisibleTo(view))
            button = candidate;
    ASSERT_NE(button, nullptr) << key.toStdString();
    button->click();
}

class OfficeOriginalPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = ZarnTestEnv::freshDir(QStringLiteral("office-view"));
        // Temporary files go into a folder of the test's own. The folder has to exist before
        // TMPDIR points to it.
        QDir().mkpath(QDir(m_dir).filePath(QStringLiteral("tmp")));
        qputenv("TMPDIR", QFile::encodeName(QDir(m_dir).filePath(QStringLiteral("tmp"))));
    }

    // Writes one page of 595 by 842 points, which is A4, and this is why the viewer reports a page
    // count of 1 later. Repeated calls write to the same path.
    QString samplePdf()
    {
        const QString path = QDir(m_dir).filePath(QStringLiteral("sample.pdf"));
        EXPECT_TRUE(ZarnPdfFixture::write(path, {{QSizeF(595, 842), {}}}));
        return path;
    }

    static QLabel* simpleLabel() { return new QLabel(QStringLiteral("Einfacher Inhalt")); }

    QString m_dir;
    // Remembers both variables from before SetUp() changes them. The last test reads the earlier
    // ZARNOVA_SOFFICE value back from here.
    ZarnSavedEnv m_env{"ZARNOVA_SOFFICE", "TMPDIR"};
};

TEST_F(OfficeOriginalPreviewTest, WordViewWithoutLibreOfficeFallsBackAndRetries)
{
    qputenv("ZARNOVA_SOFFICE", "");
    const QString file = QDir(m_dir).filePath(QStringLiteral("Bericht.docx"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(OfficeFixture::docx({QStringLiteral("Text")}));
    out.close();
    int calls = 0;
    const OfficeOriginalPreview::Loader real = OfficeOriginalPreview::loaderFor(file, QStringLiteral("docx"));
    // Wraps the real loader to count its calls and passes the receiver and both callbacks on
    // unchanged, so the view behaves as it would without the counter.
    OfficeOriginalPreview view(
        QStringLiteral("Word"),
        [&calls, real](QObject* receiver, auto onResult, auto onError) {
            ++calls;
            real(receiver, std::move(onResult), std::move(onError));
        },
        simpleLabel());
    view.resize(1024, 700);
    view.show();
    EXPECT_EQ(view.mode(), OfficePreviewMode::running);
    // The real loader answers through the event loop, so the mode is still running right after
    // show(). The wait pumps events until an answer has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 10000));
    EXPECT_EQ(view.mode(), OfficePreviewMode::failed);
    EXPECT_EQ(shownLabelTexts(&view),
              (QStringList{QStringLiteral("Word-Originalvorschau ist nicht verfügbar."),
                           QStringLiteral("Dafür muss LibreOffice auf diesem Rechner installiert sein. Die "
                                          "Originaldatei wurde nicht verändert.")}));
    EXPECT_EQ(officeButtons(&view), (QStringList{QStringLiteral("office.simple=Einfache Vorschau anzeigen"),
                                                 QStringLiteral("office.retry=Erneut versuchen")}));

    press(&view, QStringLiteral("office.simple"));
    EXPECT_EQ(view.mode(), OfficePreviewMode::simplified);
    EXPECT_EQ(shownLabelTexts(&view),
              (QStringList{QStringLiteral("Vereinfachte interne Vorschau"),
                           QStringLiteral("Diese Ansicht zeigt Inhalte, aber nicht das vollständige Office-Layout."),
                           QStringLiteral("Einfacher Inhalt")}));
    EXPECT_EQ(officeButtons(&view), QStringList{QStringLiteral("office.retry=Originalansicht erneut laden")});
    // Switching to the simple view starts no new export, so the count is still one.
    EXPECT_EQ(calls, 1);

    // From the simple preview the new run shows as running, then fails again.
    press(&view, QStringLiteral("office.retry"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(view.mode(), OfficePreviewMode::running);
    EXPECT_TRUE(shownLabelTexts(&view).contains(QStringLiteral("Word erstellt die Originalvorschau …")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 10000));
    EXPECT_EQ(view.mode(), OfficePreviewMode::failed);
}

TEST_F(OfficeOriginalPreviewTest, WordRetryFromFailureKeepsItUntilTheNewAnswer)
{
    ManualOfficeLoader loader;
    OfficeOriginalPreview view(QStringLiteral("Word"), loader.word(), simpleLabel());
    view.resize(1024, 700);
    view.show();
    ASSERT_EQ(loader.calls, 1);
    loader.fail();
    EXPECT_EQ(view.mode(), OfficePreviewMode::failed);
    // The error's own text never shows.
    EXPECT_FALSE(shownLabelTexts(&view).join(' ').contains(QStringLiteral("kaputt")));

    // A retry from the failed mode keeps the failure on screen until the answer comes. This
    // differs from a retry out of the simple view, which switches to running at once.
    press(&view, QStringLiteral("office.retry"));
    EXPECT_EQ(loader.calls, 2);
    EXPECT_EQ(view.mode(), OfficePreviewMode::failed);
    const QString pdf = samplePdf();
    loader.pdf(pdf);
    EXPECT_EQ(view.mode(), OfficePreviewMode::finished);
    EXPECT_EQ(shownLabelTexts(&view), (QStringList{QStringLiteral("Word-Originalvorschau"),
                                                   QStringLiteral("Von LibreOffice als schreibgeschützte "
                                                                  "PDF-Vorschau erzeugt.")}));
    EXPECT_EQ(officeButtons(&view), QStringList{QStringLiteral("office.toSimple=Einfache Ansicht")});
    auto* viewer = view.findChild<PdfViewerWidget*>(QStringLiteral("office.pdf"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->pageCount(), 1);

    // The simple view keeps the result; only a retry asks the loader again.
    press(&view, QStringLiteral("office.toSimple"));
    EXPECT_EQ(view.mode(), OfficePreviewMode::simplified);
    EXPECT_EQ(loader.calls, 2);
    EXPECT_EQ(view.pdfPath(), pdf);
}

TEST_F(OfficeOriginalPreviewTest, ExcelViewStartsOnTheTableAndShowsSheetsAsTabs)
{
    ManualOfficeLoader loader;
    ExcelOfficeOriginalPreview view(loader.excel(), simpleLabel());
    view.resize(1024, 700);
    view.show();
    // The export starts at once while the simple table shows.
    EXPECT_EQ(loader.calls, 1);
    EXPECT_EQ(view.mode(), OfficePreviewMode::simplified);
    EXPECT_EQ(shownLabelTexts(&view).value(0), QStringLiteral("Fortlaufende Excel-Tabelle"));
    EXPECT_EQ(officeButtons(&view), QStringList{QStringLiteral("office.retry=Office-Druckansicht")});
    const QString pdf = samplePdf();
    // An answer that arrives while the table is showing must not pull the user away from it. The
    // mode therefore stays simplified although the export has finished.
    loader.sheets({{QStringLiteral("Eins"), pdf}});
    EXPECT_EQ(view.mode(), OfficePreviewMode::simplified);

    press(&view, QStringLiteral("office.retry"));
    EXPECT_EQ(loader.calls, 2);
    EXPECT_EQ(view.mode(), OfficePreviewMode::running);
    EXPECT_TRUE(shownLabelTexts(&view).contains(QStringLiteral("Excel erstellt die Vorschauen der Tabellenblätter …")));
    loader.sheets({{QStringLiteral("Eins"), pdf}});
    // One sheet gives the singular "Tabellenblatt". The three-sheet answer below checks the
    // plural.
    EXPECT_EQ(shownLabelTexts(&view).value(0), QStringLiteral("Excel-Office-Druckansicht · 1 Tabellenblatt"));

    press(&view, QStringLiteral("office.toSimple"));
    press(&view, QStringLiteral("office.retry"));
    loader.sheets(
        {{QStringLiteral("Übersicht"), pdf}, {QStringLiteral("Mengen"), pdf}, {QStringLiteral("Preise"), pdf}});
    EXPECT_EQ(view.mode(), OfficePreviewMode::finished);
    EXPECT_EQ(shownLabelTexts(&view).value(0), QStringLiteral("Excel-Office-Druckansicht · 3 Tabellenblätter"));
    auto* tabs = view.findChild<QTabBar*>(QStringLiteral("office.tabs"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Mengen"));
    EXPECT_EQ(tabs->currentIndex(), 0);
    // PDF viewers are made when their sheet is first selected. Three sheets start with one viewer,
    // and selecting index 2 adds a second. Index 1 has been given none so far.
    EXPECT_EQ(view.findChildren<PdfViewerWidget*>().size(), 1);
    view.selectSheet(2);
    EXPECT_EQ(view.selectedSheet(), 2);
    EXPECT_EQ(view.findChildren<PdfViewerWidget*>().size(), 2);

    press(&view, QStringLiteral("office.toSimple"));
    press(&view, QStringLiteral("office.retry"));
    loader.fail();
    EXPECT_EQ(view.mode(), OfficePreviewMode::failed);
    EXPECT_EQ(shownLabelTexts(&view),
              (QStringList{QStringLiteral("Excel-Originalvorschau ist nicht verfügbar."),
                           QStringLiteral("LibreOffice muss auf diesem Rechner installiert sein. Die Arbeitsmappe "
                                          "wurde nicht verändert.")}));
}

TEST_F(OfficeOriginalPreviewTest, AnswerOfAReplacedLoaderCallIsIgnored)
{
    ManualOfficeLoader loader;
    OfficeOriginalPreview view(QStringLiteral("Word"), loader.word(), simpleLabel());
    view.show();
    // Copied here because retry() makes the view call the loader again, which overwrites
    // loader.pdf.
    const auto firstAnswer = loader.pdf;
    view.showSimplified();
    view.retry();
    // The late answer belongs to the first call. If the view accepted it, the mode would turn to
    // finished while the second call is still open.
    firstAnswer(samplePdf());
    EXPECT_EQ(view.mode(), OfficePreviewMode::running);
    EXPECT_TRUE(view.loading());
}

// With LibreOffice: the print view after the background export comes at once from the cache.
TEST_F(OfficeOriginalPreviewTest, ExcelPrintViewComesFromTheBackgroundExport)
{
    // Puts back a LibreOffice path that was configured before the fixture ran, so that the search
    // below can use it.
    if (const std::optional<QByteArray> configured = m_env.saved("ZARNOVA_SOFFICE"))
        qputenv("ZARNOVA_SOFFICE", *configured);
    if (!OfficePreview::findSoffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString file = QDir(m_dir).filePath(QStringLiteral("Mengen.xlsx"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(OfficeFixture::xlsx({{QStringLiteral("Übersicht"), {{QStringLiteral("A")}}},
                                   {QStringLiteral("Mengen\tTab"), {{QStringLiteral("B")}}},
                                   {QStringLiteral("Preise"), {{QStringLiteral("C")}}}}));
    out.close();
    ExcelOfficeOriginalPreview view(ExcelOfficeOriginalPreview::loaderFor(file, QStringLiteral("xlsx")), simpleLabel());
    view.resize(1024, 700);
    view.show();
    // A real export of the workbook can be slow, so the limit is 240 seconds. The second wait
    // allows two seconds, which the test expects the cached result to meet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 240000));
    EXPECT_EQ(view.mode(), OfficePreviewMode::simplified);
    press(&view, QStringLiteral("office.retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 2000));
    EXPECT_EQ(view.mode(), OfficePreviewMode::finished);
    EXPECT_EQ(shownLabelTexts(&view).value(0), QStringLiteral("Excel-Office-Druckansicht · 3 Tabellenblätter"));
    auto* tabs = view.findChild<QTabBar*>(QStringLiteral("office.tabs"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Übersicht"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Mengen\tTab"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Preise"));
}

} // namespace
