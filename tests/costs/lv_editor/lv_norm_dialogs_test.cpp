/*
 * Drives the mask, norm picker, information and structure import dialogs through their widgets,
 * which are found by object name, and checks the texts and values they give back. The calls of
 * LvNormDialogs block while their dialog is open, so each test registers its answer with whenModal
 * first and the clicks run inside that blocking call. The import dialog is instead built directly
 * by its fixture and parses in the background, so the helpers wait for the parse before a test
 * looks at drafts or labels.
 */
#include "core/theme/zarn_theme.h"
#include "core/ui/zarn_snack_bar.h"
#include "costs/lv_editor/lv_norm_dialogs.h"
#include "costs/lv_editor/structure_import_dialog.h"
#include "lv_modal_answer.h"
#include "support/database_fixture.h"
#include "support/zip_builder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

template <class T> T* named(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

// Clicking a disabled button does nothing in Qt, so the enabled check turns a click without effect
// into a reported failure. A failed ASSERT leaves this helper only; the calling test goes on.
void press(QWidget* root, const QString& name)
{
    QPushButton* button = named<QPushButton>(root, name);
    ASSERT_TRUE(button) << name.toStdString();
    ASSERT_TRUE(button->isEnabled()) << name.toStdString();
    button->click();
}

QString labelText(QWidget* root, const QString& name)
{
    QLabel* label = named<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<none>");
}

// Counts upwards from preset 0 and stops at the first number without a button, so it relies on the
// presets being numbered without gaps: buttons 0, 1 and 2 give 3.
int presetCount(QWidget* dialog)
{
    int count = 0;
    while (named<QPushButton>(dialog, QStringLiteral("lv.mask.preset.%1").arg(count)))
        ++count;
    return count;
}

class LvNormDialogs_ : public ZarnDatabaseFixture {};

class StructureImport : public ZarnDatabaseFixture {
protected:
    // Builds the dialog without running it modally, so the test keeps control, and returns once
    // the initial text has been parsed.
    void open(const QString& text = {}, bool lvEmpty = false)
    {
        view = new StructureImportDialog(nullptr, OzMask(), text, lvEmpty);
        dialog = view->dialog();
        waitParsed();
    }
    // The state is asked first because a parse that has already ended sends no further signal, and
    // the spy would then run into its five second limit.
    void waitParsed()
    {
        if (view->state().parsing()) {
            QSignalSpy spy(view, &StructureImportDialog::parsed);
            ASSERT_TRUE(spy.wait(5000));
        }
    }
    // Setting the text starts a new parse. The wait works only if parsing() is already true when
    // setPlainText returns; otherwise the test would read the drafts of the previous text.
    void type(const QString& text)
    {
        named<QPlainTextEdit>(dialog.data(), "lv.import.text")->setPlainText(text);
        waitParsed();
    }
    // The QFile is closed, and with that flushed, when it goes out of scope, so the bytes are on
    // disk before the path is handed to load().
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    // wait() counts only signals that arrive while it waits, so loadFile has to report through the
    // event loop, and it has to do so for an unreadable file as well. The second wait covers a
    // parse that is still running after that signal.
    void load(const QString& path)
    {
        QSignalSpy spy(view, &StructureImportDialog::parsed);
        view->loadFile(path);
        ASSERT_TRUE(spy.wait(5000));
        waitParsed();
    }
    QCheckBox* box(const char* name) { return named<QCheckBox>(dialog.data(), name); }
    QString applyText() { return named<QPushButton>(dialog.data(), "lv.import.apply")->text(); }

    QTemporaryDir folder;
    // The dialog goes before the database fixture is torn down. If it has already deleted itself,
    // the QPointer is null and the delete does nothing.
    void TearDown() override
    {
        delete dialog.data();
        ZarnDatabaseFixture::TearDown();
    }

    StructureImportDialog* view = nullptr;
    // It deletes itself once it has closed.
    QPointer<QDialog> dialog;
};

} // namespace

// The lambda collects what the dialog shows while editMask blocks; the list is compared in one go
// after the dialog has closed.
TEST_F(LvNormDialogs_, TheMaskDialogOfADinLv)
{
    QStringList seen;
    whenModal([&](QWidget* d) {
        seen << QString::number(presetCount(d));
        seen << (named<QCheckBox>(d, "lv.mask.index") ? "Index" : "kein Index");
        seen << labelText(d, "lv.mask.preview");
        EXPECT_FALSE(named<QPushButton>(d, "lv.mask.position.plus")->isEnabled() &&
                     named<QPushButton>(d, "lv.mask.position.value"));
        // From two to three levels: the new level, index 2, starts with two digits, which gives
        // "3/2" in the list.
        press(d, "lv.mask.levels.plus");
        seen << labelText(d, "lv.mask.levels.value") + "/" + labelText(d, "lv.mask.level.2.value");
        // Two steps down from three leave one level, and there the minus button has to be
        // disabled.
        press(d, "lv.mask.levels.minus");
        press(d, "lv.mask.levels.minus");
        EXPECT_FALSE(named<QPushButton>(d, "lv.mask.levels.minus")->isEnabled());
        EXPECT_EQ(labelText(d, "lv.mask.level.0.value"), "2");
        // Level 0 grows from two digits to three and the position from four to six, so 11.22.PPPP
        // has become 111.PPPPPP. At six position digits the plus button is disabled.
        press(d, "lv.mask.level.0.plus");
        press(d, "lv.mask.position.plus");
        press(d, "lv.mask.position.plus");
        EXPECT_FALSE(named<QPushButton>(d, "lv.mask.position.plus")->isEnabled());
        // The step buttons exclude one another: choosing 1 releases 10, and the mask text ends in
        // /1 instead of /10.
        press(d, "lv.mask.step.1");
        EXPECT_TRUE(named<QPushButton>(d, "lv.mask.step.1")->isChecked());
        EXPECT_FALSE(named<QPushButton>(d, "lv.mask.step.10")->isChecked());
        seen << labelText(d, "lv.mask.preview");
        press(d, "lv.mask.save");
    });
    const std::optional<OzMask> mask = LvNormDialogs::editMask(nullptr, OzMask(), "DE_DIN");
    EXPECT_EQ(seen, (QStringList{"3", "kein Index", "Maske 11.22.PPPP   ·   Beispiel 01.01.0010   ·   GAEB 1122PPPP/10",
                                 "3/2", "Maske 111.PPPPPP   ·   Beispiel 001.000.001   ·   GAEB 111PPPPPP/1"}));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->text(), "111PPPPPP/1");
}

TEST_F(LvNormDialogs_, TheNeutralMaskDialogHasEveryPresetAndTheIndexBoxAndCancelGivesNothing)
{
    whenModal([](QWidget* d) {
        EXPECT_EQ(presetCount(d), 5);
        named<QCheckBox>(d, "lv.mask.index")->click();
        EXPECT_TRUE(labelText(d, "lv.mask.preview").endsWith("GAEB 1122PPPPI/10"));
        press(d, "lv.mask.preset.3");
        EXPECT_TRUE(named<QPushButton>(d, "lv.mask.preset.3")->isChecked());
        EXPECT_TRUE(labelText(d, "lv.mask.preview").endsWith("GAEB 1122PPI/1"));
        press(d, "lv.mask.cancel");
    });
    EXPECT_FALSE(LvNormDialogs::editMask(nullptr, OzMask(), "ZARNOVA"));
}

TEST_F(LvNormDialogs_, PickerTilesAndTheInformation)
{
    const QList<LvNormRules::PickTile> tiles = LvNormRules::pickTiles({"AT_OENORM", "DE_DIN", "CH_SIA", "LI_SIA"});
    whenModal([](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Normenkreis für die Bieter");
        for (const char* code : {"AT_OENORM", "DE_DIN", "CH_SIA", "LI_SIA"})
            EXPECT_TRUE(named<QPushButton>(d, QString("lv.norm.pick.") + code)) << code;
        press(d, "lv.norm.pick.CH_SIA");
    });
    EXPECT_EQ(LvNormDialogs::pick(nullptr, tiles), "CH_SIA");
    // Cancelling gives an empty optional, which the caller can tell apart from a chosen code.
    whenModal([](QWidget* d) { press(d, "lv.norm.pick.cancel"); });
    EXPECT_FALSE(LvNormDialogs::pick(nullptr, tiles));

    QString shown;
    // inform() gives nothing back, so title and text are captured while the dialog is open and
    // compared afterwards.
    whenModal([&](QWidget* d) {
        shown = d->windowTitle() + "|" + labelText(d, "lv.info.text");
        press(d, "lv.info.ok");
    });
    LvNormDialogs::inform(nullptr, "OZ-Maske", "Im Normenkreis …");
    EXPECT_EQ(shown, "OZ-Maske|Im Normenkreis …");
}

TEST_F(StructureImport, TheTextAreaKeepsItsFixedFontUnderTheProgramsStyle)
{
    // The program's style sheet sizes every text input; the import's text area keeps 12 pt.
    const QString before = qApp->styleSheet();
    // The style sheet belongs to the whole application, so the old one is put back at the end;
    // otherwise later tests would run with this theme.
    qApp->setStyleSheet(ZarnTheme::light().styleSheet());
    open();
    QPlainTextEdit* text = named<QPlainTextEdit>(dialog.data(), "lv.import.text");
    // The dialog is not shown here, and Qt applies style sheet fonts when a widget is polished.
    // Without this call font() could still report the font from before the styling.
    text->ensurePolished();
    EXPECT_EQ(text->font().pointSize(), 12);
    // The expected family depends on the machine: Consolas where it is installed, otherwise the
    // system's fixed font.
    EXPECT_EQ(text->font().family(), QFontDatabase::hasFamily("Consolas")
                                         ? QString("Consolas")
                                         : QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    qApp->setStyleSheet(before);
}

TEST_F(StructureImport, PreviewOptionsAndTheApplyButton)
{
    open();
    EXPECT_EQ(labelText(dialog.data(), "lv.import.previewLine"),
              "Vorschau: 0 Gliederungen · 0 Positionen · Maske 11.22.PPPP");
    EXPECT_FALSE(named<QPushButton>(dialog.data(), "lv.import.apply")->isEnabled());
    EXPECT_EQ(applyText(), "An der Markierung einfügen");
    QPlainTextEdit* text = named<QPlainTextEdit>(dialog.data(), "lv.import.text");
    EXPECT_EQ(text->font().pointSize(), 12);
    EXPECT_EQ(text->font().family(), QFontDatabase::hasFamily("Consolas")
                                         ? QString("Consolas")
                                         : QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_TRUE(text->placeholderText().startsWith("01\tErdarbeiten\n01.01\tAushub\n"));

    // Two headings and one position, separated by tabs. The preview counts them apart, 2 and 1,
    // while the result further down holds all three as drafts.
    type("01\tErdarbeiten\n01.01\tAushub\n01.01.0010\tHumus abtragen\t120\tm2\t8.50");
    EXPECT_EQ(labelText(dialog.data(), "lv.import.previewLine"),
              "Vorschau: 2 Gliederungen · 1 Positionen · Maske 11.22.PPPP");
    EXPECT_TRUE(box("lv.import.keep")->isChecked());
    // Keeping and renumbering exclude each other; ticking either one unticks the other, in both
    // directions.
    box("lv.import.renumber")->click();
    EXPECT_FALSE(box("lv.import.keep")->isChecked());
    box("lv.import.keep")->click();
    EXPECT_FALSE(box("lv.import.renumber")->isChecked());
    // The button names what it will do, so its text has to follow the replace box.
    box("lv.import.replace")->click();
    EXPECT_EQ(applyText(), "LV ersetzen");
    press(dialog.data(), "lv.import.apply");
    ASSERT_TRUE(view->result());
    EXPECT_EQ(view->result()->drafts.size(), 3);
    EXPECT_TRUE(view->result()->keepNumbers);
    EXPECT_TRUE(view->result()->replace);
}

// The box starts ticked for numbered text and is unticked by the parse once the new text carries
// no numbers, without a click by the user.
TEST_F(StructureImport, TextWithoutNumbersUnticksKeepingThem)
{
    open("01\tErdarbeiten");
    EXPECT_TRUE(box("lv.import.keep")->isChecked());
    type("Erdarbeiten\n  Humus\t5\tm2");
    EXPECT_FALSE(box("lv.import.keep")->isChecked());
    EXPECT_EQ(labelText(dialog.data(), "lv.import.previewLine"),
              "Vorschau: 1 Gliederungen · 1 Positionen · Maske 11.22.PPPP");
}

// The replace box still exists in an empty LV but is hidden, and the button has a text of its own
// because there is neither a mark nor content to replace.
TEST_F(StructureImport, AnEmptyLvHasNoReplaceOption)
{
    open("01\tErdarbeiten", true);
    EXPECT_TRUE(box("lv.import.replace")->isHidden());
    EXPECT_EQ(applyText(), "Übernehmen");
    EXPECT_EQ(view->state().drafts().size(), 1);
}

TEST_F(StructureImport, FilesAreReadAndADamagedOneChangesNothing)
{
    open("01\tErdarbeiten");
    // These bytes are no zip archive, so reading them as xlsx fails. The text area and the empty
    // file name have to stay as they were.
    load(file("kaputt.xlsx", "kein Archiv"));
    ZarnSnackBar* snack = named<ZarnSnackBar>(dialog.data(), "lv.import.snack");
    ASSERT_TRUE(snack);
    EXPECT_TRUE(snack->text().startsWith("Datei konnte nicht gelesen werden: ")) << snack->text().toStdString();
    EXPECT_EQ(named<QPlainTextEdit>(dialog.data(), "lv.import.text")->toPlainText(), "01\tErdarbeiten");
    EXPECT_EQ(view->state().fileName(), "");

    // \xFC is ü in Latin-1 and not valid UTF-8 here, so the expected text shows that such a file
    // is read in a single-byte encoding. A hex escape swallows following hex digits; it works in
    // these literals because g and r are none.
    load(file("Türen.csv", "01;T\xFCren\n01.0010;Drehfl\xFCgelt\xFCr;3;St"));
    EXPECT_EQ(named<QPlainTextEdit>(dialog.data(), "lv.import.text")->toPlainText(),
              "01;Türen\n01.0010;Drehflügeltür;3;St");
    EXPECT_EQ(labelText(dialog.data(), "lv.import.fileName"), "Türen.csv");
    ASSERT_EQ(view->state().drafts().size(), 2);
    EXPECT_EQ(view->state().drafts()[1].shortText, "Drehflügeltür");

    ZipBuilder zip;
    zip.add("xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
                                        "Erdarbeiten</t></is></c></row><row r=\"2\" outlineLevel=\"1\"><c r=\"A2\" "
                                        "t=\"inlineStr\"><is><t>Aushub</t></is></c></row></sheetData></worksheet>");
    load(file("Gruppen.xlsx", zip.finish()));
    // Row 2 has outline level 1 in the sheet, and that grouping, not a number in the text, makes
    // its draft level 1.
    EXPECT_TRUE(view->state().input().outlineLevels);
    EXPECT_EQ(view->state().drafts().value(1).hierarchyLevel, 1);
    // An edit parses the text as pasted: the groups go, the name stays.
    type(named<QPlainTextEdit>(dialog.data(), "lv.import.text")->toPlainText() + "\n");
    EXPECT_FALSE(view->state().input().outlineLevels);
    EXPECT_EQ(view->state().drafts().value(1).hierarchyLevel, 0);
    EXPECT_EQ(labelText(dialog.data(), "lv.import.fileName"), "Gruppen.xlsx");
}
