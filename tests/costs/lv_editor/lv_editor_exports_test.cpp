/*
 * Runs the editor's exports from the stored tender to the file on disk. A test opens an
 * LvEditorState on a new tender, starts an export and then reads the project's report folder, the
 * tender status and what the host recorded. ExportHost plays the screen: it answers dialogs from a
 * list and keeps prompts, toasts and shown files. Exports run asynchronously, so wait() has to
 * follow a start before anything is checked. The clock is fixed for the whole test, which makes
 * the dated file names predictable.
 */
#include "core/ava/lv_export_rows.h"
#include "core/reports/report_files.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "costs/lv_editor/lv_ribbon_tools.h"
#include "lv_editor_fixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The screen of the exports as a script: presses the buttons named in `answers` in turn (the
// first button when none is left) and keeps the dialogs and the files shown.
struct ExportHost : ScriptedHost {
    // Takes the next answer off the list and looks for a button with that label. The answer is
    // used up even if no label matches, and the first button is pressed then too; a prompt without
    // buttons returns 0. A misspelt label therefore does not fail here but shows up later as a
    // wrong outcome.
    int prompt(const LvExportPrompt& prompt) override
    {
        prompts << prompt;
        const QString wanted = answers.isEmpty() ? QString() : answers.takeFirst();
        for (const LvExportPrompt::Button& button : prompt.buttons)
            if (button.label == wanted)
                return button.answer;
        return prompt.buttons.isEmpty() ? 0 : prompt.buttons.front().answer;
    }
    bool shown() const override { return visible; }
    void showFile(const QString& path, bool reveal) override
    {
        // The prefix keeps the reveal flag next to the path, so one comparison covers both.
        files << (reveal ? QStringLiteral("reveal:") : QStringLiteral("open:")) + path;
    }

    QStringList answers;
    QList<LvExportPrompt> prompts;
    QStringList files;
    // Set to false by a test to play an editor that is no longer on screen; the state asks for it
    // through shown().
    bool visible = true;
};

class LvEditorExportsTest : public LvEditorTest {
protected:
    // Makes a new tender on each call and replaces the state, so a reference returned by an
    // earlier call must not be used afterwards.
    LvEditorState& openLv(const QString& profile, const QList<LvDraft>& drafts, const QString& status = {})
    {
        LvEditorInputs inputs = makeTender(profile, drafts, status);
        // Must be the same number as in folder(), or the tests would look for the files in another
        // directory.
        inputs.projectNumber = QStringLiteral("24-001");
        inputs.projectName = QStringLiteral("Haus A");
        inputs.defaultVatPercent = 19;
        // Built on `exports` and not on the inherited `host`. The inherited reopen() would build a
        // state on `host`, whose prompts and files are not recorded here.
        state = std::make_unique<LvEditorState>(inputs, exports);
        state->start();
        wait();
        return *state;
    }
    // Until the command, its writer on the task runner and what follows have ended.
    void wait()
    {
        // One pass is not enough: delivering a result can start the next step, such as a question,
        // the writer or the status change. Both runners are drained and the Qt events processed
        // until the state is neither busy nor loading.
        do {
            ZarnAsync::waitForIdle();
            ZarnTask::waitForIdle();
            QCoreApplication::processEvents();
        } while (state->busy() || state->loading());
    }
    QString folder() const { return ReportFiles::projectDirectory(QStringLiteral("24-001"), project); }
    // A folder that does not exist yet gives an empty list, so isEmpty() also holds before the
    // first export.
    QStringList written() const { return QDir(folder()).entryList(QDir::Files); }
    // Read from the store and not from the editor, so it shows what was really saved.
    QString status() { return structure.tenderStatus(tenderId); }
    // Numbers, units, quantities and prices are complete, so under DE_DIN the check before an
    // export raises no dialog and the question about sending is the first prompt.
    static QList<LvDraft> cleanLv()
    {
        return {heading(0, QStringLiteral("Rohbau"), QStringLiteral("01")),
                heading(1, QStringLiteral("Erdarbeiten"), QStringLiteral("01.01")),
                position(QStringLiteral("Aushub"), QStringLiteral("01.01.0010")),
                position(QStringLiteral("Verfüllen"), QStringLiteral("01.01.0020"))};
    }

    // A member, so that the fixed time covers the whole test; its date appears as 2026-03-05 in
    // the file names.
    ZarnClock::Override clock{ZarnDateTime::local(2026, 3, 5, 10)};
    ExportHost exports;
};

TEST_F(LvEditorExportsTest, ExcelIsWrittenToldShownAndTheLvMarkedSentOnce)
{
    LvEditorState& s = openLv(QStringLiteral("DE_DIN"), cleanLv());
    // The code opens the file name expected below, so the test stops here if it differs.
    ASSERT_EQ(s.inputs().tender.text(QStringLiteral("tender_code")), "LV01");
    exports.answers = {QStringLiteral("Als versendet markieren")};
    s.exportExcel();
    wait();
    const QString name = QStringLiteral("LV01_Rohbau_Haus_A_2026-03-05_Bieter.xlsx");
    EXPECT_EQ(written(), QStringList{name});
    EXPECT_TRUE(folder().endsWith(QStringLiteral("Berichte/24-001")));
    EXPECT_TRUE(exports.toasts.contains(QStringLiteral("Excel gespeichert: ") + name));
    EXPECT_EQ(exports.files, QStringList{QStringLiteral("reveal:") + QDir(folder()).filePath(name)});
    // No check dialog before the file, then the one question.
    ASSERT_EQ(exports.prompts.size(), 1);
    EXPECT_EQ(exports.prompts[0].title, "LV als versendet markieren?");
    // The marking button is the second one. Without a scripted answer the host would press the
    // first, so the label has to be given above.
    EXPECT_EQ(exports.prompts[0].buttons[1].key, "lv.markSent");
    EXPECT_EQ(status(), "published");
    EXPECT_TRUE(s.locked());

    // Again on the same day: the file is replaced and nothing is asked.
    QFile(QDir(folder()).filePath(name)).resize(1);
    s.exportExcel();
    wait();
    EXPECT_EQ(written(), QStringList{name});
    // The file was cut to one byte before this export, so a larger size proves that it was written
    // again and not just left in place.
    EXPECT_GT(QFile(QDir(folder()).filePath(name)).size(), 1);
    // The count stays at one because the LV is already marked as sent and locked.
    EXPECT_EQ(exports.prompts.size(), 1);
}

TEST_F(LvEditorExportsTest, NotYetKeepsTheDraftAndALockedLvIsNotAsked)
{
    LvEditorState& s = openLv(QStringLiteral("DE_DIN"), cleanLv());
    exports.answers = {QStringLiteral("Noch nicht")};
    s.exportGaeb();
    wait();
    EXPECT_EQ(written(), QStringList{QStringLiteral("LV01_Rohbau_Haus_A_2026-03-05.X83")});
    EXPECT_TRUE(exports.toasts.contains(QStringLiteral("GAEB X83 gespeichert: LV01_Rohbau_Haus_A_2026-03-05.X83")));
    EXPECT_EQ(exports.prompts.size(), 1);
    // Declining the question keeps the written file but changes neither the status nor the lock.
    EXPECT_EQ(status(), "draft");
    EXPECT_FALSE(s.locked());

    // The file the editor wrote is valid GAEB DA XML 3.3 (X83).
    const QString schema = lvGaebSchema();
    // The checks above have already run by now. Without the schema or the tool only the validation
    // is left out, and the test is reported as skipped.
    if (schema.isEmpty() || !ZarnPdfTools::available({QStringLiteral("xmllint")}))
        GTEST_SKIP() << "Das GAEB-Schema X83 oder xmllint fehlt.";
    const ZarnPdfTools::Run run = ZarnPdfTools::run(
        QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema,
                                    QDir(folder()).filePath(QStringLiteral("LV01_Rohbau_Haus_A_2026-03-05.X83"))});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

TEST_F(LvEditorExportsTest, RenumberingInTheCheckIsOneUndoStepAndTheFileHasTheNewNumbers)
{
    // These numbers do not fit the number mask, which brings up the check before the file is
    // written.
    LvEditorState& s = openLv(QStringLiteral("DE_DIN"), {heading(0, QStringLiteral("Rohbau"), QStringLiteral("7")),
                                                         position(QStringLiteral("Aushub"), QStringLiteral("7.3")),
                                                         position(QStringLiteral("Verfüllen"), QStringLiteral("7.9"))});
    // One answer for each dialog, in the order in which they appear: first the check, then the
    // question about sending.
    exports.answers = {QStringLiteral("Neu nummerieren und weiter"), QStringLiteral("Noch nicht")};
    s.exportExcel();
    wait();
    ASSERT_EQ(exports.prompts.size(), 2);
    EXPECT_EQ(exports.prompts[0].title, "LV noch nicht versandbereit");
    // The heading 7 becomes 01, and the positions below it are counted in tens with four digits:
    // 7.3 becomes 01.0010 and 7.9 becomes 01.0020.
    EXPECT_EQ(numbers(), (QStringList{"01", "01.0010", "01.0020"}));
    // Three rows were changed, yet a single undo has to take them all back.
    EXPECT_EQ(s.undoCount(), 1);
    const QStringList files = written();
    ASSERT_EQ(files.size(), 1);
    QFile file(QDir(folder()).filePath(files.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    SafeZipArchive archive = SafeZip::decode(file.readAll());
    // An xlsx is a zip in which a cell's text may sit in the sheet or in the shared strings, so
    // both parts are joined before the search.
    const QByteArray sheet =
        archive.read(QStringLiteral("xl/worksheets/sheet1.xml")) + archive.read(QStringLiteral("xl/sharedStrings.xml"));
    EXPECT_TRUE(sheet.contains("01.0020"));
    // The angle brackets match a complete cell text, so the same digits inside a longer number do
    // not count.
    EXPECT_FALSE(sheet.contains(">7.9<"));
}

TEST_F(LvEditorExportsTest, ARepeatedOzOnlyCancelsAndHintsNeedTrotzdem)
{
    // Both positions carry 7.3. Unlike numbers that merely miss the mask, a repeated one leaves no
    // way to go on from the dialog.
    LvEditorState& s = openLv(QStringLiteral("DE_DIN"), {heading(0, QStringLiteral("Rohbau"), QStringLiteral("7")),
                                                         position(QStringLiteral("Aushub"), QStringLiteral("7.3")),
                                                         position(QStringLiteral("Verfüllen"), QStringLiteral("7.3"))});
    s.exportGaeb();
    wait();
    ASSERT_EQ(exports.prompts.size(), 1);
    // The single button ends the export: no file, and no renumbering on the undo stack.
    EXPECT_EQ(exports.prompts[0].buttons.size(), 1);
    EXPECT_TRUE(written().isEmpty());
    EXPECT_EQ(s.undoCount(), 0);

    // Only a hint: a position without quantity.
    exports.prompts.clear();
    // Renumbering straight in the store removes the repeated number, so that the missing quantity
    // is the one thing left to report. The editor sees changes made in the store after reload()
    // and wait().
    structure.renumber(tenderId, s.mask());
    s.reload();
    wait();
    structure.update(idOf(QStringLiteral("Aushub")), {{QStringLiteral("quantity"), QVariant()}});
    s.reload();
    wait();
    // No answer is scripted, so the host presses the first button, which ends the export without a
    // file.
    s.exportGaeb();
    wait();
    ASSERT_EQ(exports.prompts.size(), 1);
    EXPECT_EQ(exports.prompts[0].title, "Hinweise vor dem Versand");
    EXPECT_TRUE(written().isEmpty());
    // The first answer passes the hint, the second declines the question that follows the file.
    exports.answers = {QStringLiteral("Trotzdem ausgeben"), QStringLiteral("Noch nicht")};
    s.exportGaeb();
    wait();
    EXPECT_EQ(written().size(), 1);

    // An editor no longer shown asks nothing and writes nothing.
    exports.visible = false;
    exports.prompts.clear();
    // The earlier file has to go, or an empty folder could not show that the hidden editor wrote
    // nothing.
    QFile::remove(QDir(folder()).filePath(written().front()));
    s.exportExcel();
    wait();
    EXPECT_TRUE(exports.prompts.isEmpty());
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(LvEditorExportsTest, CrbxNeedsNpkChaptersAndIsThenWritten)
{
    // The heading 01 is not accepted as an NPK chapter; the dialog names it, and nothing is
    // written.
    LvEditorState& s = openLv(QStringLiteral("CH_SIA"), {heading(0, QStringLiteral("Rohbau"), QStringLiteral("01")),
                                                         position(QStringLiteral("Aushub"), QStringLiteral("01.1"))});
    s.exportCrbx();
    wait();
    ASSERT_EQ(exports.prompts.size(), 1);
    EXPECT_EQ(exports.prompts[0].title, "CRBX noch nicht möglich");
    EXPECT_TRUE(exports.prompts[0].lines[0].text.startsWith(QStringLiteral("• Titel „01 Rohbau“")));
    EXPECT_TRUE(written().isEmpty());

    // Replaces the state, so `s` must not be used from here on. The tender is the second in the
    // project, hence LV02 in the file name below.
    LvEditorState& npk =
        openLv(QStringLiteral("CH_SIA"), {heading(0, QStringLiteral("Ortbeton"), QStringLiteral("241")),
                                          position(QStringLiteral("Beton"), QStringLiteral("241.312.101"))});
    // Drops the refusal of the first tender, so that the count below covers this export alone.
    exports.prompts.clear();
    npk.exportCrbx();
    wait();
    const QString name = QStringLiteral("LV02_Rohbau_Haus_A_2026-03-05.crbx");
    EXPECT_EQ(written(), QStringList{name});
    EXPECT_TRUE(exports.toasts.contains(QStringLiteral("CRBX gespeichert: ") + name));
    ASSERT_EQ(exports.prompts.size(), 1);
    EXPECT_EQ(exports.prompts[0].title, "LV als versendet markieren?");
}

TEST_F(LvEditorExportsTest, OnormNamesZarnovaForABlankFirm)
{
    LvEditorState& s =
        openLv(QStringLiteral("AT_OENORM"), {heading(0, QStringLiteral("Rohbau"), QStringLiteral("01")),
                                             heading(1, QStringLiteral("Erd"), QStringLiteral("01.01")),
                                             position(QStringLiteral("Aushub"), QStringLiteral("01.01.01"))});
    s.exportOnorm();
    wait();
    const QString name = QStringLiteral("LV01_Rohbau_Haus_A_2026-03-05.onlv");
    ASSERT_EQ(written(), QStringList{name});
    EXPECT_TRUE(exports.toasts.contains(QStringLiteral("ÖNORM-LV gespeichert: ") + name));
    QFile file(QDir(folder()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // openLv sets no firm in the inputs, so the name element has to carry the fallback.
    EXPECT_TRUE(file.readAll().contains("<name>ZARNOVA</name>"));
}

// The ribbon takes the focus from an open cell: its value is stored first, then the export runs.
TEST_F(LvEditorExportsTest, AnExportWaitsForTheCellBeingStored)
{
    LvEditorState& s = openLv(QStringLiteral("DE_DIN"), cleanLv());
    const QString id = idOf(QStringLiteral("Aushub"));
    s.startInline(id, QStringLiteral("quantity"));
    s.commitInline(QStringLiteral("7"), false);
    // The export has to start while the commit is still running. If the state were idle here, the
    // test would say nothing about the order of the two.
    ASSERT_TRUE(s.busy());
    exports.answers = {QStringLiteral("Noch nicht")};
    s.exportGaeb();
    wait();
    EXPECT_EQ(written(), QStringList{QStringLiteral("LV01_Rohbau_Haus_A_2026-03-05.X83")});
    QFile file(QDir(folder()).filePath(written().front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The position starts with quantity 2, so finding 7 shows that the export read the row after
    // the commit. The closing tag is left out, so the match does not depend on decimals after the
    // 7.
    EXPECT_TRUE(file.readAll().contains("<Qty>7"));
}

TEST_F(LvEditorExportsTest, AnExportStoresThePendingDetailEditsFirst)
{
    LvEditorState& s = openLv(QStringLiteral("DE_DIN"), cleanLv());
    s.select(idOf(QStringLiteral("Aushub")));
    s.editField(LvEditorState::DetailField::quantity, QStringLiteral("9"));
    // The 9 exists only as a pending edit at this point. Nothing saves it explicitly, so the
    // export itself must do so before reading the rows.
    ASSERT_TRUE(s.dirty());
    exports.answers = {QStringLiteral("Noch nicht")};
    s.exportGaeb();
    wait();
    EXPECT_FALSE(s.dirty());
    ASSERT_EQ(written().size(), 1);
    QFile file(QDir(folder()).filePath(written().front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<Qty>9"));
}

TEST_F(LvEditorExportsTest, PdfIsWrittenToldAndOpenedWithoutTheSentQuestion)
{
    LvEditorState& s = openLv(QStringLiteral("DE_DIN"), cleanLv());
    // The ribbon's PDF menu: entry 1 is the cost estimate.
    for (const LvRibbonTool& tool : LvRibbonTools::all())
        if (tool.id == u"pdf")
            tool.command(s, 1);
    wait();
    const QString name = QStringLiteral("Kostenanschlag_LV01_Rohbau_Haus_A_2026-03-05.pdf");
    EXPECT_EQ(written(), QStringList{name});
    EXPECT_TRUE(exports.toasts.contains(QStringLiteral("PDF gespeichert: ") + name));
    // A PDF is opened, whereas the Excel file is revealed.
    EXPECT_EQ(exports.files, QStringList{QStringLiteral("open:") + QDir(folder()).filePath(name)});
    s.exportPdf(false);
    wait();
    // Checked with contains() because the cost estimate from the first export is still in the
    // folder.
    EXPECT_TRUE(written().contains(QStringLiteral("LV_LV01_Rohbau_Haus_A_2026-03-05.pdf")));
    // After two PDF exports there is still no prompt: neither the check nor the question about
    // sending belongs to this path.
    EXPECT_TRUE(exports.prompts.isEmpty());
}

} // namespace
