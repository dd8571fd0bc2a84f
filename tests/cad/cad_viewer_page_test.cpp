/*
 * Tests the drawing page from opening to closing: its size and title, the hint for a missing
 * converter, the question before unsaved changes are left, the PDF pane and the save dialog. The
 * fixture keeps one visible window, and each test opens its pages over it through openPage(),
 * which waits for loading to end and passes a callback that counts closings. A page goes away on
 * its own after the back arrow, so the tests hold it in a QPointer and wait for that to turn null.
 * The save test also replaces the process-wide file dialog service for its duration.
 */
#include "cad/cad_viewer_page.h"
#include "core/platform/file_dialog_service.h"
#include "core/ui/zarn_snack_bar.h"
#include "support/cad_fixture.h"
#include "support/database_fixture.h"
#include "support/pdf_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class CadViewerPageTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        dir = ZarnTestEnv::freshDir(QStringLiteral("cad"));
        CadFixture::writeAll(dir);
        window.resize(900, 640);
        window.show();
    }

    // Waits for whichever end loading comes to: a scene, an error or a missing converter. Waiting
    // for the scene alone would run into the timeout for the hint page. The count in closed runs
    // on over several pages of one test.
    CadViewerPage* openPage(const QString& name, std::optional<QString> pdf = std::nullopt)
    {
        CadViewerPage* page = CadViewerPage::open(
            &window, CadViewerArgs{dir + "/cache", QDir(dir).filePath(name), pdf, "p1"}, [this] { ++closed; });
        const auto& s = *page->state();
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.scene() || s.error() || s.converterMissing(); }, 20000));
        QApplication::processEvents();
        return page;
    }
    // The visible one: a body replaced a moment ago may still be there, hidden.
    template <class T> T* shown(const QString& name) const
    {
        for (T* widget : window.findChildren<T*>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }

    QString dir;
    QWidget window;
    int closed = 0;
};

} // namespace

TEST_F(CadViewerPageTest, ThePageCoversTheWindowAndTheBackArrowClosesItOnce)
{
    QPointer<CadViewerPage> page = openPage("haus_ac1015.dxf");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->geometry(), window.rect());
    // The page has to follow the window when it is resized, not just take its size on opening.
    window.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(page->geometry(), window.rect());
    ASSERT_TRUE(shown<QLabel>("cad.title"));
    EXPECT_EQ(shown<QLabel>("cad.title")->text(), "haus_ac1015.dxf");
    EXPECT_TRUE(shown<QWidget>("cad.canvas"));
    EXPECT_TRUE(shown<QWidget>("cad.layerPanel"));
    EXPECT_FALSE(shown<QWidget>("cad.pdf"));
    ASSERT_TRUE(shown<QToolButton>("cad.unit"));
    EXPECT_EQ(shown<QToolButton>("cad.unit")->text(), "mm");

    // The message is raised on the state and read from the page's snack bar, which checks the
    // connection between the two.
    page->state()->toast("Zuerst Elemente auswählen.");
    const QList<ZarnSnackBar::Shown> messages = page->snackBar()->messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, "Zuerst Elemente auswählen.");
    EXPECT_EQ(messages[0].milliseconds, 3000);
    EXPECT_EQ(page->snackBar()->objectName(), "cad.snack");

    shown<QToolButton>("cad.back")->click();
    // The page is destroyed some time after the click, so its QPointer is watched. The count then
    // shows that the callback ran exactly once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 2000));
    EXPECT_EQ(closed, 1);
}

TEST_F(CadViewerPageTest, WithoutConverterTheHintOffersARetryAndChangesAskBeforeLeaving)
{
    // The content is still DXF; the ending .dwg alone sends the page looking for the converter.
    // The test expects that none is found.
    QFile::copy(QDir(dir).filePath("haus_ac1015.dxf"), QDir(dir).filePath("plan.dwg"));
    QPointer<CadViewerPage> hint = openPage("plan.dwg");
    ASSERT_TRUE(shown<QLabel>("cad.hint.title"));
    EXPECT_EQ(shown<QLabel>("cad.hint.title")->text(), "Für DWG-Dateien wird der „ODA File Converter“ benötigt");
#ifndef Q_OS_WIN
    EXPECT_TRUE(shown<QLabel>("cad.hint.text")
                    ->text()
                    .endsWith("Bitte installieren (Programm „ODAFileConverter“ im Suchpfad oder Pfad in "
                              "ZARNOVA_ODA_CONVERTER) und die "
                              "Zeichnung erneut öffnen."));
#endif
    ASSERT_TRUE(shown<QPushButton>("cad.retry"));
    EXPECT_EQ(shown<QPushButton>("cad.retry")->text(), "Erneut versuchen");
    // Nothing was edited on the hint page, so the arrow closes it without a question. This is the
    // first of the two closings counted at the end.
    shown<QToolButton>("cad.back")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hint.isNull(); }, 2000));

    QPointer<CadViewerPage> page = openPage("haus_ac1015.dxf");
    // The text is added to the session directly, past the page's tools, so notifyEdited() has to
    // follow before the title bar can show the one change.
    page->state()->session()->addText("Notiz", "ZARNOVA", 0, 0, 100);
    page->state()->notifyEdited();
    EXPECT_EQ(shown<QPushButton>("cad.saveAs")->text(), "Speichern unter … (1)");
    shown<QToolButton>("cad.back")->click();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = window.findChild<QDialog*>("cad.leave")) && dialog->isVisible(); }, 2000));
    EXPECT_TRUE(dialog->findChild<QLabel*>("cad.leave.text")->text().startsWith("1 Änderung an der Zeichnung"));
    // Going back to the drawing must keep the page and its change, which is why the next click on
    // the arrow asks again.
    dialog->findChild<QPushButton*>("cad.leave.back")->click();
    QApplication::processEvents();
    EXPECT_TRUE(page);
    shown<QToolButton>("cad.back")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = window.findChild<QDialog*>("cad.leave")) && dialog->isVisible(); }, 2000));
    dialog->findChild<QPushButton*>("cad.leave.discard")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 2000));
    // One closing for the hint page and one for the discarded drawing; the cancelled question adds
    // none.
    EXPECT_EQ(closed, 2);
}

// Opens and closes the PDF pane with the chip and checks how the width is shared while it is open.
TEST_F(CadViewerPageTest, ThePdfChipOpensThePaneBesideTheDrawingAndFitsAgain)
{
    const QString pdf = QDir(dir).filePath("A101.01 Grundriss.pdf");
    ASSERT_TRUE(
        ZarnPdfFixture::write(pdf, {{QSizeF(842, 595), [](QPainter& p) { ZarnPdfFixture::text(p, 40, 60, "EG"); }}}));
    CadViewerPage* page = openPage("haus_ac1015.dxf", pdf);
    QPushButton* chip = shown<QPushButton>("cad.pdf");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), "PDF daneben");
    EXPECT_FALSE(chip->isChecked());
    EXPECT_FALSE(shown<QWidget>("cad.pdfPane"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->state()->fitted(); }, 2000));

    chip->click();
    QApplication::processEvents();
    ASSERT_TRUE(shown<QWidget>("cad.pdfPane") && shown<QLabel>("cad.pdfName"));
    EXPECT_EQ(shown<QLabel>("cad.pdfName")->text(), "A101.01 Grundriss.pdf");
    // Looked up again instead of using the earlier pointer, since a click may replace widgets.
    EXPECT_TRUE(shown<QPushButton>("cad.pdf")->isChecked());
    // The pane makes the canvas narrower, so the drawing has to count as fitted in the new width
    // too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->state()->fitted(); }, 2000));
    // The canvas and the PDF share the width beside the layer panel.
    ASSERT_TRUE(shown<QWidget>("cad.canvas") && shown<QLabel>("cad.pdfName"));
    const int canvas = shown<QWidget>("cad.canvas")->width();
    const int pane = shown<QWidget>("cad.pdfPane")->width();
    // The slack allows for a width that does not divide evenly: 601 pixels split into 300 and 301.
    EXPECT_LE(std::abs(canvas - pane), 2) << canvas << " " << pane;

    shown<QPushButton>("cad.pdf")->click();
    QApplication::processEvents();
    EXPECT_FALSE(shown<QWidget>("cad.pdfPane"));
}

namespace {

// The folder dialog of "Wählen …": the requests it got and one answer.
class CadFolderDialogs : public FileDialogService {
public:
    // Keeps each request for later checks and answers at once with the folder set by the test, or
    // with nullopt while none is set, so no native dialog blocks the run.
    std::optional<QString> getDirectoryPath(const FileDialogRequest& request) override
    {
        requests.append(request);
        return folder;
    }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override { return std::nullopt; }

    std::optional<QString> folder;
    QList<FileDialogRequest> requests;
};

} // namespace

// Follows one unsaved change from the leave question through the save dialog to the written file.
// The dialog's fields carry their content from step to step, so the steps cannot be reordered.
TEST_F(CadViewerPageTest, TheSaveDialogChecksItsFieldsAndTheLeaveQuestionOpensIt)
{
    const auto dialogs = std::make_shared<CadFolderDialogs>();
    const std::shared_ptr<FileDialogService> previous = FileDialogService::instance();
    FileDialogService::setInstance(dialogs);
    // The service is shared by the whole process. The guard puts the former one back even when an
    // ASSERT returns early, and it refers to previous, which therefore has to be declared before
    // it.
    const auto restore = qScopeGuard([&] { FileDialogService::setInstance(previous); });
    dialogs->folder = ZarnTestEnv::freshDir(QStringLiteral("cad-save-target"));

    QPointer<CadViewerPage> page = openPage("haus_ac1015.dxf");
    // Removing one entity is the unsaved change that brings up the leave question, and the "1
    // gelöscht" in the final message.
    page->state()->session()->remove({0});
    page->state()->notifyEdited();
    // "Speichern unter …" of the leave question is the same flow as the title bar's button.
    shown<QToolButton>("cad.back")->click();
    QDialog* leave = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (leave = window.findChild<QDialog*>("cad.leave")) && leave->isVisible(); }, 2000));
    leave->findChild<QPushButton*>("cad.leave.saveAs")->click();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = window.findChild<QDialog*>("cad.save")) && dialog->isVisible(); }, 2000));
    EXPECT_TRUE(page);
    EXPECT_EQ(dialog->width(), 560);
    auto* name = dialog->findChild<QLineEdit*>("cad.save.name");
    auto* dirField = dialog->findChild<QLineEdit*>("cad.save.dir");
    auto* message = dialog->findChild<QLabel*>("cad.save.message");
    ASSERT_TRUE(name && dirField && message);
    // The suggestion puts _ZARNOVA between base name and extension, so it differs from the name of
    // the opened drawing.
    EXPECT_EQ(name->text(), "haus_ac1015_ZARNOVA.dxf");
    // The field may show the platform's own separators, backslashes on Windows, while dir uses
    // slashes; both are brought to slashes before comparing.
    EXPECT_EQ(QDir::fromNativeSeparators(dirField->text()), dir);
    EXPECT_TRUE(dialog->findChild<QToolButton*>("cad.save.format.dxf")->isChecked());
    EXPECT_FALSE(message->isVisible());

    // Typed as keystrokes over the selected text, because setText() emits no textEdited signal and
    // would not stand for a user typing.
    name->selectAll();
    QTest::keyClicks(name, "Plan");
    dialog->findChild<QPushButton*>("cad.save.ok")->click();
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), "Der Dateiname muss auf .dxf oder .dwg enden.");
    // The switch adds the extension and leaves the message; typing clears it.
    dialog->findChild<QToolButton*>("cad.save.format.dwg")->click();
    EXPECT_EQ(name->text(), "Plan.dwg");
    EXPECT_TRUE(dialog->findChild<QToolButton*>("cad.save.format.dwg")->isChecked());
    EXPECT_TRUE(message->isVisible());
    // Takes the name to "Plan.dw", and the g typed next restores "Plan.dwg". The switch to DXF
    // then has to replace the extension, giving "Plan.dxf" and not "Plan.dwg.dxf".
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_FALSE(message->isVisible());
    QTest::keyClick(name, 'g');
    dialog->findChild<QToolButton*>("cad.save.format.dxf")->click();
    EXPECT_EQ(name->text(), "Plan.dxf");

    dialog->findChild<QPushButton*>("cad.save.choose")->click();
    ASSERT_EQ(dialogs->requests.size(), 1);
    EXPECT_EQ(dialogs->requests[0].title, "Ordner wählen");
    // The folder dialog starts from the folder shown in the field, and its answer then replaces
    // that folder.
    EXPECT_EQ(dialogs->requests[0].initialDirectory, dir);
    EXPECT_EQ(QDir::fromNativeSeparators(dirField->text()), *dialogs->folder);

    dialog->findChild<QPushButton*>("cad.save.ok")->click();
    const QString target = QDir(*dialogs->folder).filePath("Plan.dxf");
    // The file can exist before the save has finished, so both conditions are awaited. The message
    // is awaited separately, as the newest one in the snack bar.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(target) && !page->state()->saving(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<ZarnSnackBar::Shown> shownNow = page->snackBar()->messages();
            return !shownNow.isEmpty() && shownNow.back().text == "Gespeichert: Plan.dxf · 1 gelöscht";
        },
        2000));
    EXPECT_TRUE(shown<QPushButton>("cad.saveAs")->isEnabled());
    // Saving from the leave question does not close the page; the user stays in the drawing.
    EXPECT_TRUE(page);
}
