/*
 * Drives the daily report editor through its named child widgets and checks what it shows,
 * collects and stores. The tests put a report into the test database, open an editor on it, then
 * click buttons and fill fields as a user would. Time and file questions are answered from queues,
 * so an answer has to be queued before the click that asks for it. Copying, adding photos and
 * saving finish later, so the tests wait until a signal or a message marks the end, and they flush
 * deferred deletions where a closed dialog must be gone.
 */
#include "reports/daily_report_editor.h"

#include "core/data/site_records/company_directory_repository.h"
#include "core/data/site_records/daily_report_repository.h"
#include "core/data/zarn_database.h"
#include "core/domain/company_directory.h"
#include "core/util/zarn_task.h"
#include "reports/daily_report_support.h"
#include "reports/daily_reports_page.h"
#include "reports/report_screen_support.h"
#include "shell/shell_support.h"
#include "support/database_fixture.h"
#include "support/photo_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using ShellTest::settle;

namespace {

// The parent window comes first among the members, so it is destroyed last, after the queued
// dialogs have handed the global services back.
class DailyEditorTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ShellTest::freshStart();
        // The reports made by stored() and the project given to the editors both refer to this id,
        // so the row has to exist before a test body runs.
        ZarnTestDatabase::insertProject(QStringLiteral("p1"));
        // The height matters to the layout test: the editor's scroll area takes 76 % of it, 0.76 *
        // 800 = 608.
        window.resize(1000, 800);
        window.show();
    }
    void TearDown() override
    {
        // Background work may still use the database, so it has to end before the base class takes
        // the database down.
        ZarnTask::waitForIdle();
        ZarnDatabaseFixture::TearDown();
    }
    // Finds or creates the report of that day in project p1, applies the given values and saves
    // it. A second call for the same day works on the same report. The result is the changed copy
    // in memory, not one read back.
    static DailyReport stored(const QDate& day, const QList<DailyReportWorkforceEntry>& entries = {},
                              const QString& workforce = {}, const QString& start = {})
    {
        DailyReportRepository reports;
        DailyReport report =
            reports.createOrGet(ZarnDateTime::local(day.year(), day.month(), day.day()), QStringLiteral("p1"));
        DailyReportChanges changes;
        // The three values are assigned even when the caller left them out, so the defaults go
        // into the changes as empty values.
        changes.workforceEntries = entries;
        changes.workforce = workforce;
        changes.workStart = start;
        report = report.copyWith(changes);
        reports.save(report);
        return report;
    }
    DailyReportEditor* open(const DailyReport& report)
    {
        auto* editor =
            new DailyReportEditor(report, {"p1", "Neubau Nord", "Vaduz", "P-12", "LI", "CHF"}, log.messages(), &window);
        // QDialog::open() returns at once, unlike exec(), so the test can go on and operate the
        // dialog itself.
        editor->open();
        return editor;
    }
    // Searches the whole tree below root by object name. A missing child fails the test under its
    // name but does not end it, since a function that returns a value cannot use ASSERT_NE; the
    // caller then gets null.
    template <class T = QWidget> static T* child(QWidget* root, const char* name)
    {
        T* found = root->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Waits for the entry dialog below the editor. The search goes by name alone and would also
    // find a closed dialog that is not yet deleted, which is why the callers flush deferred
    // deletions after pressing OK.
    QDialog* entryDialog(DailyReportEditor* editor)
    {
        QDialog* dialog = nullptr;
        // The single equals sign is meant: the condition stores what it finds, so the pointer is
        // set once the wait ends.
        EXPECT_TRUE(settle([&] { return (dialog = editor->findChild<QDialog*>("daily.entry")) != nullptr; }));
        return dialog;
    }
    // Adds an entry through the entry dialog.
    void enter(DailyReportEditor* editor, const QString& company, const QString& persons, const QString& hours)
    {
        child<QPushButton>(editor, "daily.addCompany")->click();
        QDialog* dialog = entryDialog(editor);
        // This leaves only the helper when it fails; the calling test carries on.
        ASSERT_NE(dialog, nullptr);
        child<QLineEdit>(dialog, "daily.company")->setText(company);
        child<QLineEdit>(dialog, "daily.persons")->setText(persons);
        child<QLineEdit>(dialog, "daily.hours")->setText(hours);
        child<QPushButton>(dialog, "daily.entry.ok")->click();
        // Deferred deletions otherwise wait for the event loop. Sending them now destroys the
        // closed dialog, so the next entryDialog() finds the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget window;
    QueuedDialogs dialogs;
    MessageLog log;
};

} // namespace

// Uses a report without weather, entries or photos, so the notices for each empty section have to
// appear.
TEST_F(DailyEditorTest, TheDialogsLayoutAndItsWeatherNotice)
{
    DailyReportEditor* editor = open(stored(QDate(2026, 12, 14)));
    EXPECT_EQ(editor->windowTitle(), "Tagesbericht 14.12.2026");
    auto* scroll = child<QScrollArea>(editor, "daily.editor.scroll");
    EXPECT_EQ(scroll->width(), 860);
    EXPECT_EQ(scroll->height(), 608) << "76 % of the window's 800";
    EXPECT_EQ(child<QPlainTextEdit>(editor, "daily.work")->placeholderText(),
              "Welche Arbeiten wurden heute ausgeführt?");
    EXPECT_EQ(child<QPlainTextEdit>(editor, "daily.incidents")->placeholderText(),
              "z. B. Stillstand, Lieferverzug, Behinderung, Unfall, Zusatzanweisung");
    EXPECT_EQ(child<QPlainTextEdit>(editor, "daily.notes")->placeholderText(), "Weitere Informationen zum Bautag");
    QStringList texts;
    // Hidden labels keep their text, so only those that would show together with the editor are
    // collected.
    for (QLabel* label : editor->findChildren<QLabel*>())
        if (label->isVisibleTo(editor))
            texts << label->text();
    for (const char* text : {"Kein Wetterdatensatz für diesen Tag verfügbar.", "Noch keine Firma / Mannschaft erfasst.",
                             "Noch keine Fotos angehängt.", "Entwurf"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    // The stored workforce text is empty, and without one the old free-text field stays hidden.
    EXPECT_FALSE(editor->legacyStaffShown());
    editor->reject();
}

// The stored "7:5" has no leading zeros but is still read as 07:05 and offered as the first
// choice. A missing or unreadable time makes the picker start at 07:00.
TEST_F(DailyEditorTest, TimesStartAtTheStoredTimeOrSevenAndCancelKeepsThem)
{
    DailyReportEditor* editor = open(stored(QDate(2026, 12, 14), {}, {}, QStringLiteral("7:5")));
    auto* start = child<QPushButton>(editor, "daily.start");
    auto* end = child<QPushButton>(editor, "daily.end");
    EXPECT_EQ(end->text(), "–");
    // The picker takes its answer during the click, so it is queued first.
    dialogs.pickers->times.push_back(QTime(7, 5));
    start->click();
    EXPECT_EQ(dialogs.pickers->timeRequests.last().initial, QTime(7, 5));
    EXPECT_EQ(start->text(), "07:05");
    // An empty optional stands for a cancelled picker.
    dialogs.pickers->times.push_back(std::nullopt);
    end->click();
    // The end has no stored time and starts at 07:00; it does not take over the 07:05 just chosen
    // as the start.
    EXPECT_EQ(dialogs.pickers->timeRequests.last().initial, QTime(7, 0));
    EXPECT_EQ(dialogs.pickers->timeRequests.last().helpText, "Arbeitsende");
    EXPECT_EQ(end->text(), "–") << "cancelled";
    EXPECT_EQ(editor->edited().workStart, "07:05");
    // The dash is for display only, the report itself keeps an empty text.
    EXPECT_EQ(editor->edited().workEnd, "");
    // An hour above 23, a minute above 59, one part too few and one too many.
    for (const char* bad : {"24:00", "12:60", "12", "1:2:3"}) {
        DailyReportEditor* other = open(stored(QDate(2026, 12, 14), {}, {}, QString::fromLatin1(bad)));
        // Both queued answers are used up, so this picker cancels. The request is recorded all the
        // same, and that is what gets checked.
        child<QPushButton>(other, "daily.start")->click();
        EXPECT_EQ(dialogs.pickers->timeRequests.last().initial, QTime(7, 0)) << bad;
        other->reject();
    }
    editor->reject();
}

// Follows one entry from adding through editing to removal and checks the totals, while an old
// free-text note in the same report must survive.
TEST_F(DailyEditorTest, EntriesTheirTotalsTheCompletionAndTheLegacyStaffField)
{
    CompanyDirectoryRepository directory;
    // Stored before the editor opens, so that the entry dialog can suggest this company and its
    // trade.
    directory.addParticipant(QStringLiteral("p1"), QStringLiteral("Zimmerei Holz"), {}, ProjectCompanyRole::contractor,
                             QStringLiteral("Holzbau"));
    // A workforce text without entries is the case in which the old field shows.
    DailyReportEditor* editor = open(stored(QDate(2026, 12, 14), {}, QStringLiteral("Bau AG 4 Mann")));
    EXPECT_TRUE(editor->legacyStaffShown());
    EXPECT_TRUE(child<QWidget>(editor, "daily.workforce")->isVisibleTo(editor));

    child<QPushButton>(editor, "daily.addCompany")->click();
    QDialog* dialog = entryDialog(editor);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Firma / Personal hinzufügen");
    // One person and eight hours are the values a new entry starts with.
    EXPECT_EQ(child<QLineEdit>(dialog, "daily.persons")->text(), "1");
    EXPECT_EQ(child<QLineEdit>(dialog, "daily.hours")->text(), "8");
    // A blank company takes nothing.
    child<QPushButton>(dialog, "daily.entry.ok")->click();
    EXPECT_TRUE(dialog->isVisible());
    // Choosing a participant fills the blank trade.
    auto* company = child<QLineEdit>(dialog, "daily.company");
    // Setting text from code does not start the completion as typing does. The test therefore
    // gives the completer its prefix and emits its signal by hand.
    company->setText(QStringLiteral("holz"));
    QCompleter* completer = company->completer();
    ASSERT_NE(completer, nullptr);
    completer->setCompletionPrefix(QStringLiteral("holz"));
    // The lower-case "holz" has to find "Zimmerei Holz", so the match ignores case and also looks
    // past the start of the name.
    ASSERT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), "Zimmerei Holz");
    emit completer->activated(QStringLiteral("Zimmerei Holz"));
    EXPECT_EQ(child<QLineEdit>(dialog, "daily.trade")->text(), "Holzbau");
    // Set outright, so the rest does not depend on whether the emitted signal filled the field.
    company->setText(QStringLiteral("Zimmerei Holz"));
    child<QLineEdit>(dialog, "daily.persons")->setText(QStringLiteral("2,5"));
    child<QLineEdit>(dialog, "daily.hours")->setText(QStringLiteral("7,5"));
    child<QPushButton>(dialog, "daily.entry.ok")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(editor->entries().size(), 1);
    // Persons are whole numbers: "2,5" is not rounded but counts as 0, and the entry is taken
    // anyway. The hours accept the decimal comma, so "7,5" becomes 7.5.
    EXPECT_EQ(editor->entries()[0].workers, 0);
    EXPECT_DOUBLE_EQ(editor->entries()[0].hours, 7.5);
    EXPECT_FALSE(editor->legacyStaffShown()) << "hidden once an entry exists";

    // Editing replaces the entry at its place.
    child<QToolButton>(editor, "daily.entry.edit.0")->click();
    dialog = entryDialog(editor);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Firma / Personal bearbeiten");
    // The stored 7.5 comes back into the field with a decimal comma.
    EXPECT_EQ(child<QLineEdit>(dialog, "daily.hours")->text(), "7,5");
    child<QLineEdit>(dialog, "daily.persons")->setText(QStringLiteral("4"));
    child<QLineEdit>(dialog, "daily.hours")->setText(QStringLiteral("8"));
    child<QPushButton>(dialog, "daily.entry.ok")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    enter(editor, QStringLiteral("Elektro"), QStringLiteral("3"), QStringLiteral("8"));
    ASSERT_EQ(editor->entries().size(), 2);
    EXPECT_EQ(editor->entries()[0].company, "Zimmerei Holz");
    // Person hours are persons times hours summed over the entries: 4 * 8 + 3 * 8 = 56, for 4 + 3
    // = 7 persons.
    EXPECT_EQ(child<QLabel>(editor, "daily.totals")->text(), "7 Personen · 56 Personenstunden");
    EXPECT_EQ(editor->edited().workforce, "Bau AG 4 Mann") << "the hidden note is still saved";

    // Leaves "Elektro" alone in the list, with 3 * 8 = 24 person hours.
    child<QToolButton>(editor, "daily.entry.remove.0")->click();
    ASSERT_EQ(editor->entries().size(), 1);
    EXPECT_EQ(child<QLabel>(editor, "daily.totals")->text(), "3 Personen · 24 Personenstunden");
    editor->reject();
}

// Covers both outcomes: no earlier report with staff, which gives a short message, and an earlier
// one whose entries are merged into those already there.
TEST_F(DailyEditorTest, CopyingFromThePreviousReportTwiceAddsNothingMore)
{
    // This is the only report so far, so the search for an earlier one finds nothing.
    DailyReportEditor* first = open(stored(QDate(2026, 12, 10)));
    child<QPushButton>(first, "daily.previous")->click();
    ASSERT_TRUE(settle([&] { return !log.texts().isEmpty(); }));
    EXPECT_EQ(log.said->last().text, "Kein früherer Bericht mit Personal vorhanden.");
    EXPECT_EQ(log.said->last().milliseconds, 4000);
    first->reject();

    // Of the two earlier reports only this one has entries. Its "Bau AG" differs from the entry in
    // the next report in its numbers, 4 persons against 6.
    stored(QDate(2026, 12, 11), {{"Bau AG", "Rohbau", 4, 8, ""}, {"Elektro", "Strom", 2, 8, ""}});
    DailyReportEditor* editor = open(stored(QDate(2026, 12, 14), {{"Bau AG", "Rohbau", 6, 9, ""}}));
    for (int round = 0; round < 2; ++round) {
        int settled = 0;
        QObject::connect(editor, &DailyReportEditor::settled, editor, [&settled] { ++settled; });
        child<QPushButton>(editor, "daily.previous")->click();
        ASSERT_TRUE(settle([&] { return settled > 0; }));
        // The first round adds "Elektro" to the one entry present, 1 + 1 = 2. The second finds
        // both already there and adds none. "Bau AG" keeps its own 6 persons instead of the copied
        // 4.
        ASSERT_EQ(editor->entries().size(), 2) << round;
        EXPECT_EQ(editor->entries()[0].workers, 6);
        EXPECT_EQ(editor->entries()[1].company, "Elektro");
    }
    editor->reject();
}

// Picks four files in one go: two of the same name from different folders, one that does not exist
// and one that already lies in the data folder.
TEST_F(DailyEditorTest, PhotosAreCopiedUnderTheDayOrReferencedInsideTheDataFolder)
{
    QTemporaryDir outside;
    const QString dataDir = ZarnDatabase::instance().dataDirectory();
    QDir().mkpath(outside.path() + "/b");
    const QByteArray jpeg = ZarnPhotoFixture::flatJpeg(320, 240);
    ShellTest::writeFile(outside.path() + "/IMG_0001.jpg", jpeg);
    ShellTest::writeFile(outside.path() + "/b/IMG_0001.jpg", jpeg);
    // The content is no image on purpose: a file inside the data folder is taken by its path,
    // whatever it holds.
    ShellTest::writeFile(dataDir + "/eigenes.jpg", "no picture");

    DailyReportEditor* editor = open(stored(QDate(2026, 12, 14)));
    int settled = 0;
    QObject::connect(editor, &DailyReportEditor::settled, editor, [&settled] { ++settled; });
    dialogs.files->picks.push_back({outside.path() + "/IMG_0001.jpg", outside.path() + "/fehlt.jpg",
                                    outside.path() + "/b/IMG_0001.jpg", dataDir + "/eigenes.jpg"});
    child<QPushButton>(editor, "daily.addPhotos")->click();
    // The signal comes once for the whole batch, not once per file.
    ASSERT_TRUE(settle([&] { return settled == 1; }));
    const QString folder = dataDir + "/Fotos/P-12/Tagesberichte/";
    // The second IMG_0001.jpg would hit the first copy's name and gets a 2 after the date. The
    // missing file is left out and the others keep the order they were picked in.
    EXPECT_EQ(editor->photos(), (QStringList{folder + "2026-12-14_IMG_0001.jpg", folder + "2026-12-14_2_IMG_0001.jpg",
                                             dataDir + "/eigenes.jpg"}));
    const QList<QWidget*> tiles = editor->findChildren<QWidget*>("daily.photo");
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0]->size(), QSize(160, 118));

    // Removing takes the path from the report only.
    tiles[0]->findChild<QToolButton*>("daily.photo.remove")->click();
    EXPECT_EQ(editor->photos().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(folder + "2026-12-14_IMG_0001.jpg"));
    // A cancelled dialog changes nothing.
    child<QPushButton>(editor, "daily.addPhotos")->click();
    EXPECT_EQ(editor->photos().size(), 2);
    editor->reject();
}

// Makes the first save fail and the second succeed in the same editor, so nothing typed may be
// lost in between.
TEST_F(DailyEditorTest, AFailedSaveKeepsTheEditorOpenWithItsEntries)
{
    const DailyReport report = stored(QDate(2026, 12, 14));
    DailyReportEditor* editor = open(report);
    // Becomes null when the editor is deleted, which a successful save brings about; the plain
    // pointer could not tell.
    const QPointer<DailyReportEditor> alive(editor);
    enter(editor, QStringLiteral("Bau AG"), QStringLiteral("4"), QStringLiteral("8"));
    child<QPlainTextEdit>(editor, "daily.work")->setPlainText(QStringLiteral("  Schalung  "));
    // With query_only on, SQLite refuses writes on this connection but still reads. The switch is
    // started before the click on save so that the save runs into it.
    ZarnAsync::run(
        nullptr, [] { ZarnDatabase::instance().database().execute(QStringLiteral("PRAGMA query_only = ON")); }, [] {},
        [](std::exception_ptr) {});
    int settled = 0;
    QObject::connect(editor, &DailyReportEditor::settled, editor, [&settled] { ++settled; });
    child<QPushButton>(editor, "daily.save")->click();
    // Checked before the event loop runs again, while the outcome of the save cannot have reached
    // the editor yet.
    EXPECT_TRUE(editor->busy());
    EXPECT_FALSE(child<QPushButton>(editor, "daily.cancel")->isEnabled());
    ASSERT_TRUE(settle([&] { return settled == 1; }));
    ASSERT_TRUE(alive);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->busy());
    auto* error = child<QLabel>(editor, "daily.editor.error");
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().startsWith("Speichern nicht möglich: ")) << error->text().toStdString();
    EXPECT_EQ(editor->entries().size(), 1);
    // The typed spaces stay in the field; they are trimmed only in the stored report.
    EXPECT_EQ(child<QPlainTextEdit>(editor, "daily.work")->toPlainText(), "  Schalung  ");
    EXPECT_TRUE(ShellTest::logText().contains("Tagesbericht speichern fehlgeschlagen"));

    // Writing has to be possible again before the second attempt.
    ZarnAsync::run(
        nullptr, [] { ZarnDatabase::instance().database().execute(QStringLiteral("PRAGMA query_only = OFF")); }, [] {},
        [](std::exception_ptr) {});
    std::optional<DailyReport> saved;
    // The window is the context object because it outlives the editor, and the report is copied
    // since the editor goes away after saving.
    QObject::connect(editor, &DailyReportEditor::saved, &window,
                     [&saved](const DailyReport& report, bool) { saved = report; });
    child<QPushButton>(editor, "daily.save")->click();
    ASSERT_TRUE(settle([&] { return saved.has_value(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive) << "closed once stored";
    // Read from the database again, so this checks what was really stored and not the editor's
    // copy.
    const DailyReport reread = DailyReportRepository().listForProject("p1").first();
    EXPECT_EQ(reread.workPerformed, "Schalung");
    EXPECT_EQ(reread.workforceEntries.size(), 1);
}

// Goes through the page, because the PDF is made there after the editor has saved.
TEST_F(DailyEditorTest, SaveAndPdfFilesTheSavedReport)
{
    DailyReportsPage page({"p1", "Neubau Nord", "Vaduz", "P-12", "LI", "CHF"}, log.messages(), &window);
    page.resize(900, 600);
    page.show();
    // The list is loaded while the project has no report yet, so the one found at the end can only
    // come from a later reload.
    ASSERT_TRUE(settle([&] { return !page.loading(); }));
    DailyReportEditor* editor = page.edit(stored(QDate(2026, 12, 14)));
    child<QComboBox>(editor, "daily.status")->setCurrentText(QStringLiteral("Abgeschlossen"));
    EXPECT_EQ(child<QLabel>(editor, "daily.status.pill")->text(), "Abgeschlossen");
    child<QPushButton>(editor, "daily.savePdf")->click();
    // The message, the end of the export and the end of the reload are awaited together, whichever
    // comes last.
    ASSERT_TRUE(settle([&] { return !log.texts().isEmpty() && !page.exporting() && !page.loading(); }));
    // Comparing the whole list also shows that saving adds no message of its own. Nr1 is the
    // number of the project's only report.
    EXPECT_EQ(log.texts(), QStringList{"PDF im Projekt abgelegt: P-12_Bautagesbericht_Nr1_2026-12-14.pdf"});
    EXPECT_TRUE(QFileInfo::exists(ZarnDatabase::instance().dataDirectory() +
                                  "/Berichte/P-12/P-12_Bautagesbericht_Nr1_2026-12-14.pdf"));
    ASSERT_EQ(page.reports().size(), 1);
    EXPECT_EQ(page.reports()[0].status, "Abgeschlossen") << "reloaded after the save";
}
