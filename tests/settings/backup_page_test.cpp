/*
 * Shows a real BackupPage on a fixture database and checks what a user reads in its cards, list
 * and messages. A test prepares backups, settings or files, then calls open(), which builds the
 * page and waits for its data. Buttons are pressed by object name, and the waits follow the page's
 * settled signal because its work ends later than the click. Messages arrive through the notice
 * and failure callbacks; effects on disk are read back through the service. Folder dialogs are
 * answered by swapping the global FileDialogService instance.
 */
#include "core/data/workspace/backup_service.h"
#include "core/data/zarn_backup_files.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/file_dialog_service.h"
#include "core/platform/file_opener.h"
#include "core/ui/zarn_status.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_task.h"
#include "settings/backup_page.h"
#include "support/database_fixture.h"
#include "support/test_env.h"
#include "support/worker_settle.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Answers the folder dialog with the next of its answers (none: cancelled).
class AnsweredFolderPicks : public FileDialogService {
public:
    explicit AnsweredFolderPicks(QList<std::optional<QString>> answers) : m_answers(std::move(answers)) {}
    std::optional<QString> getDirectoryPath(const FileDialogRequest& request) override
    {
        // The title is recorded before the answer is looked up, so a cancelled dialog counts too.
        // A nullopt inside the list is also a cancel.
        titles.append(request.title);
        return m_answers.isEmpty() ? std::nullopt : m_answers.takeFirst();
    }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override { return std::nullopt; }
    QStringList titles;

private:
    QList<std::optional<QString>> m_answers;
};

class BackupPageTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // Opened here on purpose: anything the first open writes must be there before the folder
        // is removed, or it would turn up in a test's list later.
        service().database();
        // Whatever the first open left: each test makes the backups it shows.
        QDir(service().backupDirectory()).removeRecursively();
        previousDialogs = FileDialogService::instance();
    }
    void TearDown() override
    {
        // The page goes first because its callbacks point at this fixture and it works on the
        // service. As a member it would otherwise live on past the base TearDown.
        page.reset();
        FileDialogService::setInstance(previousDialogs);
        ZarnDatabaseFixture::TearDown();
    }

    // The page takes time and reason from this name. Local time is turned into UTC: 14:05:09 at
    // two hours ahead becomes T12-05-09Z_manual.sqlite.bak. Fractions are dropped, so the same
    // second and reason give the same name.
    static QString backupName(const QDateTime& local, const QString& reason = QStringLiteral("manual"))
    {
        return QStringLiteral("zarnova_") + local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")) +
               QStringLiteral("Z_") + reason + QStringLiteral(".sqlite.bak");
    }
    // The file gets its length from resize() and holds no database, so it can be listed but not
    // restored. It is written now, so the age the page shows has to come from the name.
    static QString writeBackup(const QDateTime& local, qint64 size, const QString& reason = QStringLiteral("manual"))
    {
        QDir().mkpath(service().backupDirectory());
        const QString path = QDir(service().backupDirectory()).filePath(backupName(local, reason));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return path;
    }
    static void writeFile(const QString& path, const QByteArray& content = "x")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QDateTime now() { return QDateTime::currentDateTime(); }

    // Returns once loading is over and the encryption result is there, since both feed the cards.
    // A notice is stored with its display time, as in "Sicherung erstellt. | 5000", so one
    // comparison covers both.
    void open()
    {
        BackupPageInputs inputs;
        inputs.notice = [this](const QString& text, int ms) { notices.append(text + " | " + QString::number(ms)); };
        inputs.failure = [this](const QString& text) { failures.append(text); };
        page = std::make_unique<BackupPage>(std::move(inputs));
        page->resize(1100, 1600);
        page->show();
        ASSERT_TRUE(ZarnSettle::until([&] { return !page->loading() && page->encryption(); }));
    }
    // Runs a press and waits until the page has reloaded after it.
    void pressAndSettle(const QString& name)
    {
        bool settled = false;
        const auto connection = QObject::connect(page.get(), &BackupPage::settled, [&] { settled = true; });
        QPushButton* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        // The signal alone is not enough: the page must also have stopped being busy. Waiting for
        // idle tasks inside the loop lets background work finish between checks.
        ASSERT_TRUE(ZarnSettle::until([&] {
            ZarnTask::waitForIdle();
            return settled && !page->busy();
        }));
        // The lambda writes to a local variable of this call, so a later settled signal must not
        // reach it.
        QObject::disconnect(connection);
        ASSERT_TRUE(ZarnSettle::until([&] { return page->encryption().has_value(); }));
        // The condition is never true, so this is a plain pause that runs out its limit of 50.
        ZarnSettle::until([] { return false; }, 50);
    }
    // Returns the first widget of that name that is not hidden within the page, or null. Null
    // therefore covers hidden widgets as well as absent ones, which the checks for missing buttons
    // accept.
    template <class T> T* find(const QString& name) const
    {
        // A body being replaced is hidden until it goes.
        for (T* widget : page->findChildren<T*>(name))
            if (widget->isVisibleTo(page.get()))
                return widget;
        return nullptr;
    }
    // A missing label gives a marker text, not an empty string, so a check for "" proves that the
    // label is there and empty.
    QString text(const QString& name) const
    {
        const QLabel* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<fehlt>");
    }
    QString chip(const QString& name) const
    {
        const ZarnStatusChip* chip = find<ZarnStatusChip>(name);
        return chip ? chip->accessibleName() : QStringLiteral("<fehlt>");
    }
    // The prefix "backup.restore." has 15 characters, so mid(15) leaves the bare file name. Its
    // final dot keeps out names such as backup.restoreDialog.confirm. The order is that of the
    // child widgets.
    QStringList restoreButtons() const
    {
        QStringList names;
        for (const QPushButton* button : page->findChildren<QPushButton*>())
            if (button->objectName().startsWith("backup.restore.") && button->isVisibleTo(page.get()))
                names << button->objectName().mid(15);
        return names;
    }
    static QDialog* restoreDialog()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "backup.restoreDialog" && widget->isVisible())
                return qobject_cast<QDialog*>(widget);
        return nullptr;
    }
    // Works because the click returns while the dialog is still open, so the loop can look for it.
    // The page has to send settled after a cancel too, or the last wait would fail.
    void answerRestore(const QString& fileName, bool yes)
    {
        bool settled = false;
        const auto connection = QObject::connect(page.get(), &BackupPage::settled, [&] { settled = true; });
        QTest::mouseClick(find<QPushButton>("backup.restore." + fileName), Qt::LeftButton);
        QDialog* dialog = nullptr;
        ASSERT_TRUE(ZarnSettle::until([&] { return (dialog = restoreDialog()) != nullptr; }));
        EXPECT_EQ(dialog->windowTitle(), "Sicherung wiederherstellen?");
        QTest::mouseClick(
            dialog->findChild<QPushButton*>(yes ? "backup.restoreDialog.confirm" : "backup.restoreDialog.cancel"),
            Qt::LeftButton);
        ASSERT_TRUE(ZarnSettle::until([&] { return settled; }));
        QObject::disconnect(connection);
    }
    // The file holds the path of the chosen backup as UTF-8 text. Nullopt means it cannot be
    // opened, as when nothing is staged.
    static std::optional<QString> staged()
    {
        QFile file(service().pendingRestoreFile());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll());
    }
    static void setSecondLocation(const QString& folder) { BackupService().setSecondLocation(folder); }

    std::unique_ptr<BackupPage> page;
    std::shared_ptr<FileDialogService> previousDialogs;
    QStringList notices;
    QStringList failures;
};

TEST_F(BackupPageTest, WithoutBackupsTheCardsSayNoneAndTheListIsEmpty)
{
    open();
    EXPECT_EQ(chip("backup.freshness"), "Keine");
    EXPECT_EQ(text("backup.newest"), "–");
    EXPECT_EQ(text("backup.detail"), "");
    EXPECT_EQ(text("backup.empty"), "Noch keine Sicherung vorhanden.");
    EXPECT_TRUE(restoreButtons().isEmpty());
    EXPECT_EQ(text("backup.location"),
              "Noch nicht eingerichtet – empfohlen: OneDrive-Ordner, USB-Laufwerk oder Netzlaufwerk.");
    EXPECT_EQ(find<QPushButton>("backup.chooseSecond")->text(), "Ort wählen …");
    EXPECT_EQ(find<QPushButton>("backup.mirror"), nullptr);
    EXPECT_EQ(find<QWidget>("backup.pending"), nullptr);
#ifndef Q_OS_WIN
    // No BitLocker to ask here; the drive is the data folder's mount point.
    EXPECT_EQ(chip("backup.encryption"), "Unbekannt");
    const QString drive = text("backup.drive");
    EXPECT_TRUE(drive.startsWith("Laufwerk /")) << drive.toStdString();
#endif
    EXPECT_TRUE(text("backup.encryptionHint").startsWith("Bitte BitLocker einschalten"));
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

TEST_F(BackupPageTest, TheListShowsTheNewestThirtyWithTheirSizes)
{
    const QDateTime base = now().addSecs(-23 * 3600);
    QStringList names;
    for (int i = 0; i < 31; ++i) {
        const QDateTime when = base.addSecs(-3600 * i);
        // The first two sizes sit on either side of the unit change: 1048575 bytes is one short of
        // 1024 * 1024 and is rounded to 1024 KB, while 1048576 becomes 1,0 MB. The unit follows
        // the bytes, not the rounded figure.
        writeBackup(when, i == 0 ? 1048575 : i == 1 ? 1048576 : 2048, i == 0 ? "before_open" : "manual");
        names << backupName(when, i == 0 ? "before_open" : "manual");
    }
    open();
    // The names were gathered newest first, so this checks the order too. The 31st gets no row but
    // is still counted below.
    EXPECT_EQ(restoreButtons(), names.mid(0, 30));
    EXPECT_EQ(text("backup.older"), "… und 1 ältere");
    // The newest is 23 hours old: still current.
    EXPECT_EQ(chip("backup.freshness"), "Aktuell");
    EXPECT_EQ(text("backup.detail"), "Beim Start · 1024 KB · 31 Sicherungen vorhanden");
    QStringList firstRow;
    for (const QLabel* label : find<QWidget>("backup.row." + names[1])->findChildren<QLabel*>())
        firstRow << label->text();
    EXPECT_TRUE(firstRow.contains("1,0 MB")) << firstRow.join(" | ").toStdString();
    EXPECT_TRUE(firstRow.contains("Von Hand"));
}

TEST_F(BackupPageTest, ABackupOfADayAgoIsOlderThanOneDay)
{
    // Five seconds past the limit are enough, because the time until the check only makes the
    // backup older.
    writeBackup(now().addSecs(-24 * 3600 - 5), 10);
    open();
    EXPECT_EQ(chip("backup.freshness"), "Älter als 1 Tag");
}

TEST_F(BackupPageTest, ARestoreIsStagedReplacedWithdrawnAndRunAtTheNextStart)
{
    WorkspaceRepository repo(service());
    repo.writeAppSetting("probe", "alt");
    // Made by the service, since one of them is really restored at the end. The probe tells them
    // apart: alt in the older, neu in the newer and in the live database.
    const QString older = *service().backupDatabase("manual");
    QThread::msleep(5);
    repo.writeAppSetting("probe", "neu");
    const QString newer = *service().backupDatabase("manual");
    open();
    const QString olderName = QFileInfo(older).fileName();
    const QString newerName = QFileInfo(newer).fileName();

    // "Abbrechen" stages nothing.
    answerRestore(olderName, false);
    EXPECT_FALSE(staged());
    EXPECT_TRUE(notices.isEmpty());

    answerRestore(newerName, true);
    answerRestore(olderName, true);
    EXPECT_EQ(staged(), QFileInfo(older).absoluteFilePath());
    EXPECT_EQ(find<QLabel>("backup.pendingText")->text(), "Wiederherstellung beim nächsten Start: " + olderName);
    EXPECT_EQ(chip("backup.pendingChip"), "Vorgemerkt");
    EXPECT_EQ(notices, QStringList(2, "Vorgemerkt – bitte ZARNOVA schließen und neu starten. | 4000"));

    pressAndSettle("backup.cancelRestore");
    EXPECT_FALSE(QFileInfo::exists(service().pendingRestoreFile()));
    EXPECT_EQ(find<QWidget>("backup.pending"), nullptr);

    // Staged again, the next start brings the older state back after a "before_restore" backup.
    answerRestore(olderName, true);
    // The page is dropped before the reset, which stands in for a restart of the program. The live
    // value was neu, so reading alt proves that the staged backup came in.
    page.reset();
    service().resetForTests();
    EXPECT_EQ(repo.readAppSetting("probe"), QString("alt"));
    EXPECT_FALSE(QFileInfo::exists(service().pendingRestoreFile()));
    const QStringList before =
        QDir(service().backupDirectory()).entryList({QStringLiteral("*_before_restore.sqlite.bak")}, QDir::Files);
    EXPECT_EQ(before.size(), 1);
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

TEST_F(BackupPageTest, ChoosingASecondLocationMirrorsAtOnceAndCancellingChangesNothing)
{
    writeFile(ZarnPath::join(service().dataDirectory(), "Projekte/plan.pdf"), "pdf");
    const QString second = ZarnTestEnv::freshDir("zweiter");
    auto dialogs = std::make_shared<AnsweredFolderPicks>(QList<std::optional<QString>>{std::nullopt, second});
    FileDialogService::setInstance(dialogs);
    open();

    pressAndSettle("backup.chooseSecond");
    EXPECT_EQ(BackupService().secondLocation(), "");
    EXPECT_TRUE(notices.isEmpty());

    pressAndSettle("backup.chooseSecond");
    EXPECT_EQ(dialogs->titles, QStringList(2, "Zweiten Sicherungsort wählen (z. B. OneDrive, USB-Laufwerk)"));
    EXPECT_EQ(BackupService().secondLocation(), second);
    ASSERT_EQ(notices.size(), 1);
    // The number depends on what else lies in the data folder, so the pattern asks only for a
    // count of at least one.
    EXPECT_TRUE(QRegularExpression("^Zweiter Sicherungsort eingerichtet: [1-9]\\d* Dateien kopiert\\. \\| 5000$")
                    .match(notices[0])
                    .hasMatch())
        << notices[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(ZarnPath::join(second, "ZARNOVA-Sicherung/dateien/Projekte/plan.pdf")));
    EXPECT_EQ(text("backup.location"), second);
    EXPECT_TRUE(text("backup.mirrorLine").startsWith("Zuletzt abgeglichen: "));
    EXPECT_EQ(find<QPushButton>("backup.chooseSecond")->text(), "Ort ändern …");

    // A folder inside the data folder is refused and the page says so.
    dialogs = std::make_shared<AnsweredFolderPicks>(
        QList<std::optional<QString>>{ZarnPath::join(service().dataDirectory(), "innen")});
    // The page is already open, so the swap takes effect only because the page asks for the dialog
    // service again at the press.
    FileDialogService::setInstance(dialogs);
    notices.clear();
    pressAndSettle("backup.chooseSecond");
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0], "Nicht möglich: Der zweite Sicherungsort darf nicht im Datenordner liegen.");
    EXPECT_EQ(BackupService().secondLocation(), second);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(BackupPageTest, MirrorAndBackupNowReportWhatTheyCopied)
{
    const QString second = ZarnTestEnv::freshDir("ort");
    setSecondLocation(second);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        writeFile(ZarnPath::join(service().dataDirectory(), QString("Dokumente/") + name));
    open();
    pressAndSettle("backup.mirror");
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith("Abgeglichen: ")) << notices[0].toStdString();
    EXPECT_FALSE(notices[0].contains("Fehler"));

    // Two files whose copies cannot be written (a folder stands in their place).
    writeFile(ZarnPath::join(service().dataDirectory(), "Dokumente/a.txt"), "geändert");
    writeFile(ZarnPath::join(service().dataDirectory(), "Dokumente/b.txt"), "geändert");
    for (const char* name : {"a.txt", "b.txt"}) {
        const QString copy = ZarnPath::join(second, QString("ZARNOVA-Sicherung/dateien/Dokumente/") + name);
        ASSERT_TRUE(QFile::remove(copy));
        // The folder takes the name of the copy and holds a subfolder, so it is not empty and a
        // plain remove or overwrite cannot clear it.
        ASSERT_TRUE(QDir().mkpath(copy + "/blockiert"));
    }
    notices.clear();
    pressAndSettle("backup.mirror");
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(
            "^Abgeglichen: \\d+ neu oder geändert, \\d+ unverändert, 2 Fehler \\(siehe Protokoll\\)\\. \\| 5000$")
            .match(notices[0])
            .hasMatch())
        << notices[0].toStdString();

    notices.clear();
    writeFile(ZarnPath::join(service().dataDirectory(), "Dokumente/e.txt"));
    pressAndSettle("backup.now");
    ASSERT_EQ(notices.size(), 1);
    // The new backup and the new file; the two blocked files are not reported here.
    EXPECT_EQ(notices[0], "Gesichert und mit dem zweiten Ort abgeglichen (2 Dateien neu). | 5000");
    EXPECT_EQ(restoreButtons().size(), 1 + 1);
}

TEST_F(BackupPageTest, BackupNowWithoutSecondLocationOnlyBacksUp)
{
    open();
    pressAndSettle("backup.now");
    // Comparing the whole list also proves that no second message came, such as one about a
    // mirror.
    EXPECT_EQ(notices, QStringList{"Sicherung erstellt. | 5000"});
    EXPECT_EQ(chip("backup.freshness"), "Aktuell");
    EXPECT_EQ(restoreButtons().size(), 1);
    EXPECT_FALSE(page->busy());
    EXPECT_TRUE(find<QPushButton>("backup.now")->isEnabled());
}

TEST_F(BackupPageTest, ALostSecondLocationIsReportedAsNotPossible)
{
    setSecondLocation(ZarnTestEnv::freshDir("weg"));
    open();
    // The setting goes while the page shows it.
    setSecondLocation(QString());
    // The button is still there because the page has not reloaded since the setting was cleared.
    pressAndSettle("backup.mirror");
    EXPECT_EQ(failures, QStringList{"Nicht möglich: Kein zweiter Sicherungsort eingerichtet."});
    EXPECT_TRUE(notices.isEmpty());
    // The reload shows the setting as it is now.
    EXPECT_EQ(find<QPushButton>("backup.mirror"), nullptr);
}

TEST_F(BackupPageTest, TheLogCardShowsTheLastSixtyLinesAndCountsTheirErrors)
{
    QDir().mkpath(service().dataDirectory());
    ErrorLog* log = ErrorLog::initWindow(service().dataDirectory());
    ASSERT_NE(log, nullptr);
    ErrorLog::error("alt, nicht mehr unter den letzten 60");
    // With the error above, 71 lines are written. The last 60 run from i = 10 to 69 and hold the
    // errors 40 and 65 but not the first one, so the heading must count 2, not 3.
    for (int i = 0; i < 70; ++i) {
        if (i == 40 || i == 65)
            ErrorLog::error(QStringLiteral("Fehler %1").arg(i));
        else
            ErrorLog::info(QStringLiteral("Zeile %1").arg(i));
    }
    QStringList opened;
    // While this object lives, the paths land in the list and no file manager starts. Returning
    // true reports success to the page.
    FileOpener::Override opener([&](const QString& path, QString*) {
        opened << path;
        return true;
    });
    open();
    const QStringList shown = find<QLabel>("backup.log")->property("lines").toStringList();
    EXPECT_EQ(shown.size(), 60);
    EXPECT_EQ(shown, log->tail());
    EXPECT_EQ(text("backup.logHeading"), "PROTOKOLL HEUTE · 2 FEHLER");
    QTest::mouseClick(find<QPushButton>("backup.logFolder"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("backup.openFolder"), Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{log->directory(), service().backupDirectory()}));
}

} // namespace
