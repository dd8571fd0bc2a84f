/*
 * Drives the defect report dialog against a test database and checks the files, messages and
 * widget states that come out of it. The fixture inserts one project and swaps the global file
 * dialog service for a scripted one, so a test queues its answers before it presses a button.
 * Issues go in before open(), because the dialog builds its firm list from them while loading.
 * open() waits for that list, run() presses a button and waits for the end of the run, and the
 * tests then read the message log, the recorded paths and the report folder.
 */
#include "reports/defect_report_dialog.h"

#include "core/data/zarn_database.h"
#include "core/platform/file_dialog_service.h"
#include "core/reports/report_files.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "reports/report_screen_support.h"
#include "shell/shell_support.h"
#include "support/database_fixture.h"
#include "support/issue_fixture.h"
#include "support/pdf_tools.h"
#include "support/test_ids.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <deque>
#include <gtest/gtest.h>

using ShellTest::settle;
using ZarnIssueFixture::add;

namespace {

using ZarnTestIds::project;
constexpr auto defect = ProjectIssueKind::defect;
constexpr auto task = ProjectIssueKind::task;
constexpr auto isOpen = ProjectIssueStatus::open;
constexpr auto done = ProjectIssueStatus::done;

// The save and folder dialogs, answered in turn from the test's lists (none left: cancelled).
class AnsweredDialogs : public FileDialogService {
public:
    // One call uses up one entry, so a test that saves twice queues two answers. A queued nullopt
    // counts as a cancel as well.
    std::deque<std::optional<QString>> files;
    std::deque<std::optional<QString>> folders;
    // Save and folder requests share this list in the order they were made, so asked.last() is the
    // dialog shown most recently.
    QList<FileDialogRequest> asked;

    std::optional<QString> saveFile(const FileDialogRequest& request) override { return next(request, files); }
    std::optional<QString> getDirectoryPath(const FileDialogRequest& request) override
    {
        return next(request, folders);
    }
    // The two pick methods neither record the request nor take an answer.
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override { return std::nullopt; }

private:
    std::optional<QString> next(const FileDialogRequest& request, std::deque<std::optional<QString>>& answers)
    {
        // Recorded before the check for an answer, so a test can still look at the title and
        // suggested name of a dialog that was cancelled.
        asked << request;
        if (answers.empty())
            return std::nullopt;
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Uses the application's own clock and stamp format, so the expected file names follow both
// instead of repeating a format here.
QString today()
{
    return ReportFiles::dateStamp(ZarnClock::nowLocal());
}

// A file that can't be opened gives empty bytes, so a check for a leading %PDF fails cleanly when
// the report is missing.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DefectReportDialogTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject(project);
        // The service is global, so the one found here is kept and put back in TearDown for the
        // tests that follow.
        m_previous = FileDialogService::instance();
        FileDialogService::setInstance(dialogs);
    }
    // The order matters: the dialog goes first, then background work runs out, and only then do
    // the file dialog service and the database disappear from under them.
    void TearDown() override
    {
        // The pointer is null once the dialog has been deleted, so this only removes one that a
        // test left behind.
        if (shown)
            delete shown.data();
        ZarnTask::waitForIdle();
        FileDialogService::setInstance(m_previous);
        ZarnDatabaseFixture::TearDown();
    }
    // The dialog as the hub or the issue centre opens it, once its firms are there.
    DefectReportDialog* open(DefectReportDialogSetup setup = {})
    {
        // Some tests open a second dialog. A true left over from the first would make run() return
        // before the second run has ended.
        closed = false;
        shown = showDefectReportDialog(nullptr, ReportProject{project, "Neubau Nord", "Vaduz", "P-042", "LI", "CHF"},
                                       log.messages(), std::move(setup), [this] { closed = true; });
        // Firms load in the background; choosing one earlier would find no matching entry. EXPECT
        // is used because a fatal assertion can't stand in a function that returns a value.
        EXPECT_TRUE(settle([&] { return shown && shown->companiesLoaded(); }));
        return shown;
    }
    // Gives null when no child has this name and type, which is how a test proves that a row was
    // not built.
    template <class T> T* child(const char* name) const { return shown->findChild<T*>(QString::fromUtf8(name)); }
    QCheckBox* box(const char* name) const { return child<QCheckBox>(name); }
    void press(const char* name) const { child<QPushButton>(name)->click(); }
    // Looks the firm up by the item's data, because the visible text also carries the count, as in
    // "Bau AG · 1 offen". An empty string selects the entry for all firms.
    void chooseFirm(const QString& firm) const
    {
        auto* choice = child<QComboBox>("defects.company");
        choice->setCurrentIndex(choice->findData(firm));
    }
    // Runs the button and waits until the run has closed the dialog or ended with it open.
    void run(const char* button)
    {
        bool ended = false;
        // Connected before the click, so a run that ends within the click itself, as a cancelled
        // dialog may, is not missed.
        QObject::connect(shown, &DefectReportDialog::runEnded, [&] { ended = true; });
        press(button);
        ASSERT_TRUE(settle([&] { return ended || closed; }));
        // Lets remaining background work finish and handles the events it left in the queue, so
        // the checks that follow see a settled state.
        ZarnTask::waitForIdle();
        QCoreApplication::processEvents();
    }
    // Reports saved without asking for a place land here, in a folder named after the project
    // number.
    QString reportFolder() const
    {
        return ZarnDatabase::instance().dataDirectory() + QStringLiteral("/Berichte/P-042");
    }

    std::shared_ptr<AnsweredDialogs> dialogs = std::make_shared<AnsweredDialogs>();
    MessageLog log;
    // Collects the paths handed over for opening, so a test can run a message's action and see
    // what it would have opened.
    OpenedFiles opened;
    QPointer<DefectReportDialog> shown;
    // Set by the callback passed in open(); run() and the tests take it as the sign that the
    // dialog has finished.
    bool closed = false;

private:
    std::shared_ptr<FileDialogService> m_previous;
};

} // namespace

TEST_F(DefectReportDialogTest, FromTheHubAllFirmsDefectsOnlyOpen)
{
    open();
    EXPECT_EQ(shown->windowTitle(), "Mängelbericht");
    EXPECT_EQ(child<QLabel>("defects.title")->text(), "Mängelbericht");
    EXPECT_EQ(child<QLabel>("defects.project")->text(), "P-042 · Neubau Nord");
    EXPECT_EQ(child<QCheckBox>("defects.onlySelected"), nullptr) << "no row without a selection";
    EXPECT_FALSE(box("defects.tasks")->isChecked());
    // The scope text is built from the options, so this also checks how the boxes map to them:
    // tasks unticked gives "Mängel", done unticked gives "nur offene".
    EXPECT_EQ(DefectReportRun::scope(shown->options()), "Alle Firmen · Mängel · nur offene");
    auto* choice = child<QComboBox>("defects.company");
    // No issue was added, so only the entry for all firms is there.
    EXPECT_EQ(choice->count(), 1);
    EXPECT_EQ(choice->itemText(0), "Alle Firmen");
    for (const char* on : {"defects.excerpts", "defects.photos", "defects.history", "defects.confirmation"})
        EXPECT_TRUE(box(on)->isChecked()) << on;
    EXPECT_FALSE(box("defects.done")->isChecked());
    EXPECT_FALSE(box("defects.perFirm")->isChecked());
    EXPECT_EQ(child<QPushButton>("defects.create")->text(), "PDF erstellen");
    EXPECT_EQ(child<QPushButton>("defects.create")->toolTip(),
              "Im ZARNOVA-Datenordner unter Berichte ablegen und gleich öffnen");
    EXPECT_EQ(child<QLabel>("defects.stand")->text(), "Stand " + ZarnClock::today().toString("dd.MM.yyyy"));
    EXPECT_EQ(child<QPlainTextEdit>("defects.intro")->placeholderText(), "z. B. Anschreiben an die Firma");
}

TEST_F(DefectReportDialogTest, FromTheIssueCentreWithItsSelectionAndTasks)
{
    struct Case {
        bool tasks;
        const char* scope;
    };
    for (const Case& c : {Case{false, "Alle Firmen · 3 ausgewählte Einträge · Mängel · nur offene"},
                          Case{true, "Alle Firmen · 3 ausgewählte Einträge · Mängel und Aufgaben · nur offene"}}) {
        DefectReportDialogSetup setup;
        setup.includeTasks = c.tasks;
        // No issues are added under these ids. The 3 in the label and in the scope is simply the
        // length of this list.
        setup.selectedIssueIds = {"issue-a", "issue-b", "issue-c"};
        open(setup);
        QCheckBox* only = box("defects.onlySelected");
        ASSERT_NE(only, nullptr);
        EXPECT_EQ(only->text(), "Nur die 3 ausgewählten Einträge");
        EXPECT_TRUE(only->isChecked());
        EXPECT_EQ(box("defects.tasks")->isChecked(), c.tasks);
        EXPECT_EQ(DefectReportRun::scope(shown->options()), QString::fromUtf8(c.scope));
        only->setChecked(false);
        // Without the tick the option is unset, so the report is no longer limited to a selection.
        EXPECT_FALSE(shown->options().onlyIssueIds);
        // Clears the way for the next case. The guarded pointer becomes null, so TearDown has
        // nothing left to delete after the last one.
        delete shown.data();
    }
}

TEST_F(DefectReportDialogTest, AFirmTurnsTheFormIntoALetter)
{
    add(project, defect, "Riss", isOpen, QStringLiteral("Bau AG"));
    // This firm has only a done defect, which shows that the list takes in firms with nothing
    // open.
    add(project, defect, "Fuge", done, QStringLiteral("Maler Huber"));
    open();
    auto* choice = child<QComboBox>("defects.company");
    // The entry for all firms plus the two firms.
    ASSERT_EQ(choice->count(), 3);
    EXPECT_EQ(choice->itemText(1), "Bau AG · 1 offen");
    EXPECT_EQ(choice->itemText(2), "Maler Huber · 0 offen");

    QCheckBox* confirmation = box("defects.confirmation");
    auto* hint = child<QLabel>("defects.confirmation.hint");
    // A confirmation needs a single firm to give it. One report for all firms has none, so the box
    // is disabled but keeps its tick for when a firm is chosen.
    EXPECT_FALSE(confirmation->isEnabled());
    EXPECT_TRUE(confirmation->isChecked()) << "kept while disabled";
    // isVisibleTo asks about visibility within the dialog, so the answer doesn't depend on the
    // dialog being on screen.
    EXPECT_TRUE(hint->isVisibleTo(shown));
    EXPECT_EQ(hint->text(), "Nur bei einer Firma");
    EXPECT_FALSE(shown->options().company) << "so the builder draws no box";

    // With one file per firm each PDF has its own firm again, so the confirmation becomes
    // available although no firm is chosen.
    box("defects.perFirm")->setChecked(true);
    EXPECT_EQ(child<QPushButton>("defects.create")->text(), "PDFs erstellen");
    EXPECT_TRUE(confirmation->isEnabled());
    EXPECT_FALSE(hint->isVisibleTo(shown));

    // A chosen firm makes the split pointless: the per-firm box is hidden and also unticked, so a
    // hidden tick can't turn the run into a split one.
    chooseFirm("Bau AG");
    EXPECT_EQ(shown->company(), "Bau AG");
    EXPECT_FALSE(box("defects.perFirm")->isVisibleTo(shown));
    EXPECT_FALSE(box("defects.perFirm")->isChecked());
    EXPECT_EQ(child<QPushButton>("defects.create")->text(), "PDF erstellen");
    EXPECT_TRUE(confirmation->isEnabled());
    auto* intro = child<QPlainTextEdit>("defects.intro");
    // The introduction was still empty, so choosing a firm filled in the standard letter.
    EXPECT_EQ(intro->toPlainText(), DefectReportRun::defaultIntroduction());
    EXPECT_EQ(DefectReportRun::scope(shown->options()), "Firma: Bau AG · Mängel · nur offene");

    chooseFirm(QString());
    EXPECT_TRUE(box("defects.perFirm")->isVisibleTo(shown));
    // Disabled again, which also shows that the per-firm tick did not come back: with it the box
    // would be enabled as above.
    EXPECT_FALSE(confirmation->isEnabled());
    EXPECT_EQ(intro->toPlainText(), DefectReportRun::defaultIntroduction()) << "all firms changes nothing else";

    // The trailing line break is there on purpose, since trimming anywhere between the field and
    // the options would lose it.
    intro->setPlainText("Sehr geehrter Herr Huber,\n");
    chooseFirm("Maler Huber");
    EXPECT_EQ(intro->toPlainText(), "Sehr geehrter Herr Huber,\n") << "typed, kept and not trimmed";
    EXPECT_EQ(shown->options().introText, "Sehr geehrter Herr Huber,\n");
}

TEST_F(DefectReportDialogTest, OneFirmIntoTheProjectFolderWithOpen)
{
    // A slash can't be part of a file name. The blank, slash and blank together become one
    // underscore, so the name ends up as Bau_Tech_AG.
    add(project, defect, "Riss", isOpen, QStringLiteral("Bau / Tech AG"));
    open();
    chooseFirm("Bau / Tech AG");
    // Pressed directly instead of through run(), because the checks that follow need the dialog
    // while its run is still going.
    press("defects.create");
    EXPECT_TRUE(shown->busy());
    EXPECT_EQ(shown->progress(), "Bericht wird erstellt …");
    for (const char* name : {"defects.create", "defects.saveAs", "defects.cancel"})
        EXPECT_FALSE(child<QPushButton>(name)->isEnabled()) << name;
    EXPECT_FALSE(child<QComboBox>("defects.company")->isEnabled());
    EXPECT_FALSE(box("defects.photos")->isEnabled());
    EXPECT_FALSE(child<QPlainTextEdit>("defects.intro")->isEnabled());
    // A dialog's reject() is also what the Escape key calls, so this covers that way out too.
    shown->reject();
    EXPECT_TRUE(shown->isVisible()) << "no closing while busy";

    ASSERT_TRUE(settle([&] { return closed; }));
    const QString name = "P-042_Mängelbericht_Bau_Tech_AG_" + today() + ".pdf";
    ASSERT_EQ(log.said->size(), 1);
    EXPECT_EQ(log.said->at(0).text, "Mängelbericht im Projekt abgelegt: " + name);
    EXPECT_EQ(log.said->at(0).actionLabel, "Öffnen");
    EXPECT_TRUE(opened.paths.isEmpty()) << "not opened by itself";
    // The test runs the action itself, standing in for a click on the message's button.
    log.said->at(0).action();
    ASSERT_EQ(opened.paths.size(), 1);
    // Both sides go through QFileInfo, so two spellings of the same place compare equal.
    EXPECT_EQ(QFileInfo(opened.paths[0]).absoluteFilePath(), QFileInfo(reportFolder() + "/" + name).absoluteFilePath());
    EXPECT_TRUE(bytesOf(reportFolder() + "/" + name).startsWith("%PDF"));
}

TEST_F(DefectReportDialogTest, PerFirmWritesAFileForEachFirmWithOpenEntries)
{
    add(project, defect, "Riss", isOpen, QStringLiteral("Bau AG"));
    add(project, defect, "Fuge", isOpen, QStringLiteral("Maler Huber"));
    // Done only, so this firm is left out of the first run: three firms, two files.
    add(project, defect, "Kratzer", done, QStringLiteral("Zimmerei"));
    open();
    box("defects.perFirm")->setChecked(true);
    run("defects.create");
    ASSERT_TRUE(closed);
    ASSERT_EQ(log.said->size(), 1);
    EXPECT_EQ(log.said->at(0).text, "2 Mängelberichte gespeichert.");
    EXPECT_EQ(log.said->at(0).actionLabel, "Ordner öffnen");
    // The whole folder is compared, so a file too many would fail as well. QDir sorts by name,
    // which puts Bau before Maler.
    EXPECT_EQ(QDir(reportFolder()).entryList(QDir::Files),
              (QStringList{"P-042_Mängelbericht_Bau_AG_" + today() + ".pdf",
                           "P-042_Mängelbericht_Maler_Huber_" + today() + ".pdf"}));
    log.said->at(0).action();
    ASSERT_EQ(opened.paths.size(), 1);
    EXPECT_EQ(QDir(opened.paths[0]).absolutePath(), QDir(reportFolder()).absolutePath());
    // The text checks depend on an external tool. Without it they are passed over and the rest of
    // the test still runs.
    if (ZarnPdfTools::available({"pdftotext"})) {
        const QString text = ZarnPdfTools::text(reportFolder() + "/P-042_Mängelbericht_Bau_AG_" + today() + ".pdf");
        // No firm was chosen, so the field stayed empty; the run itself put the standard letter
        // into each firm's report.
        EXPECT_TRUE(text.contains("im Zuge der Begehung")) << "the default letter for an empty introduction";
        EXPECT_TRUE(text.contains("Behebung bestätigt – Bau AG"));
    }

    // With the done ones the firm without open entries gets its file too, in a chosen folder.
    log.said->clear();
    open();
    box("defects.perFirm")->setChecked(true);
    box("defects.done")->setChecked(true);
    // A fresh folder, so the count at the end covers this run's files alone.
    const QString chosen = ZarnTestEnv::freshDir(QStringLiteral("chosen"));
    // With several files the dialog asks for a folder and not for a file name, so the answer goes
    // into the folder list.
    dialogs->folders.push_back(chosen);
    run("defects.saveAs");
    EXPECT_EQ(dialogs->asked.last().title, "Ordner für die Mängelberichte wählen");
    ASSERT_EQ(log.said->size(), 1);
    EXPECT_EQ(log.said->at(0).text, "3 Mängelberichte gespeichert.");
    EXPECT_EQ(QDir(chosen).entryList(QDir::Files).size(), 3);
}

TEST_F(DefectReportDialogTest, PerFirmWithoutOpenEntriesWritesNothing)
{
    add(project, defect, "Kratzer", done, QStringLiteral("Zimmerei"));
    // Open, but without a firm, so there is nobody to write a file for. Together with the done
    // defect above, neither entry leads to a report.
    add(project, defect, "Ohne Firma", isOpen);
    open();
    box("defects.perFirm")->setChecked(true);
    run("defects.create");
    // Having nothing to write is a result and not a failure, so the dialog closes here too.
    ASSERT_TRUE(closed);
    ASSERT_EQ(log.said->size(), 1);
    EXPECT_EQ(log.said->at(0).text, "Keine Firma mit offenen Einträgen.");
    EXPECT_TRUE(log.said->at(0).actionLabel.isEmpty());
    // A folder that doesn't exist also gives an empty list, so this holds whether or not the run
    // created it.
    EXPECT_TRUE(QDir(reportFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(DefectReportDialogTest, SaveAsReplacesTheChosenFileAndACancelKeepsTheDialog)
{
    add(project, defect, "Riss", isOpen, QStringLiteral("Bau AG"));
    open();
    chooseFirm("Bau AG");

    // Cancelled save and folder dialogs: open, usable, nothing written.
    run("defects.saveAs");
    EXPECT_FALSE(closed);
    EXPECT_FALSE(shown->busy());
    EXPECT_TRUE(child<QPushButton>("defects.create")->isEnabled());
    EXPECT_EQ(dialogs->asked.last().title, "Mängelbericht speichern");
    EXPECT_EQ(dialogs->asked.last().fileName, "P-042_Mängelbericht_Bau_AG_" + today() + ".pdf");
    chooseFirm(QString());
    box("defects.perFirm")->setChecked(true);
    // Same button, but with the per-firm tick it asks for a folder, and that list is empty too.
    run("defects.saveAs");
    EXPECT_FALSE(closed);
    EXPECT_TRUE(child<QPushButton>("defects.saveAs")->isEnabled());
    EXPECT_TRUE(log.said->isEmpty());
    // Looks at the parent of the project's folder, so a cancel may not even leave an empty
    // directory behind.
    EXPECT_FALSE(QDir(ZarnDatabase::instance().dataDirectory() + "/Berichte").exists());

    // An old file at the chosen place gets the new report's bytes.
    chooseFirm("Bau AG");
    const QString target = ZarnTestEnv::freshDir(QStringLiteral("save")) + "/alt.pdf";
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("alter Bericht");
    // Closed before the run so that the old content is on disk and the file isn't held open while
    // it is replaced.
    old.close();
    // The answer is a file URL here, while the folder test gives a plain path, so both forms have
    // to be understood.
    dialogs->files.push_back(QUrl::fromLocalFile(target).toString());
    run("defects.saveAs");
    ASSERT_TRUE(closed);
    // A PDF header at the very start shows that the old text was replaced and not added to.
    EXPECT_TRUE(bytesOf(target).startsWith("%PDF"));
    ASSERT_EQ(log.said->size(), 1);
    EXPECT_EQ(log.said->at(0).text, "Mängelbericht gespeichert: alt.pdf");
    EXPECT_EQ(log.said->at(0).actionLabel, "Öffnen");
}

TEST_F(DefectReportDialogTest, AFailureKeepsTheDialogAndItsChoices)
{
    add(project, defect, "Riss", isOpen, QStringLiteral("Bau AG"));
    open();
    chooseFirm("Bau AG");
    // Differs from the default, so a dialog that went back to its defaults after the failure would
    // be noticed.
    box("defects.photos")->setChecked(false);
    // Dropped only after the firms have loaded, so opening succeeds and it is the run that fails.
    db().execute(QStringLiteral("DROP TABLE project_issue_locations"));
    run("defects.create");
    EXPECT_FALSE(closed);
    ASSERT_EQ(log.said->size(), 1);
    // Only the fixed beginning is compared; the error text that follows comes from elsewhere.
    EXPECT_TRUE(log.said->at(0).text.startsWith("Mängelbericht konnte nicht erstellt werden: "))
        << log.said->at(0).text.toStdString();
    EXPECT_FALSE(shown->busy());
    EXPECT_EQ(shown->company(), "Bau AG");
    EXPECT_FALSE(box("defects.photos")->isChecked());
    EXPECT_EQ(child<QPlainTextEdit>("defects.intro")->toPlainText(), DefectReportRun::defaultIntroduction());
    EXPECT_TRUE(child<QPushButton>("defects.create")->isEnabled());
}

TEST_F(DefectReportDialogTest, AFirmWithoutMatchingEntriesStillGetsItsPdf)
{
    // A task alone puts the firm into the list, but tasks are unticked by default, so its report
    // has nothing to show.
    add(project, task, "Nur Aufgabe", isOpen, QStringLiteral("Maler Huber"));
    open();
    chooseFirm("Maler Huber");
    run("defects.create");
    // Unlike the per-firm run, which skips firms without matching entries, a firm chosen by hand
    // gets its file even when it is empty.
    ASSERT_TRUE(closed);
    const QString file = reportFolder() + "/P-042_Mängelbericht_Maler_Huber_" + today() + ".pdf";
    ASSERT_TRUE(QFileInfo::exists(file));
    // Placed after the file checks, so those count even where the tool is missing.
    if (!ZarnPdfTools::available({"pdftotext"}))
        GTEST_SKIP() << "pdftotext fehlt";
    const QString text = ZarnPdfTools::text(file);
    EXPECT_TRUE(text.contains("Keine Einträge für diesen Umfang.")) << text.toStdString();
    // The box is ticked and a firm is chosen, but with no entries there is nothing to confirm, so
    // the block is left out.
    EXPECT_FALSE(text.contains("Behebung bestätigt"));
}
