/*
 * Exercises BackupService on a real database and real folders: automatic backups, backup names,
 * the staging of a restore, and the mirror to a second location. A mirror run takes the newest
 * backup into one folder and the data files into another, and makes a backup first if there is
 * none. The tests then compare the folders on disk with the returned counts. Two hooks that reach
 * beyond the service, a write fault and a fixed clock, are set for single tests and have to be
 * taken back afterwards.
 */
#include "core/data/workspace/backup_service.h"
#include "core/data/zarn_backup_files.h"
#include "core/data/zarn_database.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class BackupServiceTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // Asks for the connection once, so that a database is in place before a service starts to
        // watch it or back it up.
        db().database();
    }
    static ZarnDatabase& db() { return ZarnDatabase::instance(); }

    // Creates missing parent folders and replaces any earlier content, so a test can call it again
    // on the same path to make a file change. The data is flushed when the QFile goes out of
    // scope.
    static void writeFile(const QString& path, const QByteArray& content = "x")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Gives paths relative to the folder and sorts them, because QDirIterator promises no order
    // and the tests compare whole lists.
    static QStringList filesUnder(const QString& folder)
    {
        QStringList out;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(folder).relativeFilePath(it.next());
        out.sort();
        return out;
    }
};

TEST_F(BackupServiceTest, AutomaticBackupOnlyAfterAChange)
{
    BackupService service;
    service.startAutomatic();
    // Starting sets the state that later runs compare with, so a run straight after it finds no
    // change and makes no backup.
    EXPECT_FALSE(service.runAutomaticOnce());
    EXPECT_TRUE(service.listBackups().isEmpty());

    // Puts some time between that starting state and the write, so the two cannot carry the same
    // time stamp.
    QThread::msleep(20);
    db().database().execute("CREATE TABLE t_change (x)"); // lands in the -wal companion
    EXPECT_TRUE(service.runAutomaticOnce());
    const QList<BackupEntry> entries = service.listBackups();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().reason, "auto");
    EXPECT_EQ(entries.first().label(), "Automatisch");
    // The backup just made becomes the new state to compare with. Without that step each run would
    // make another copy of an unchanged database.
    EXPECT_FALSE(service.runAutomaticOnce());
    service.stopAutomatic();
}

TEST_F(BackupServiceTest, NamesAndLabels)
{
    // Both forms of the time stamp must be readable, with and without milliseconds. They are
    // compared in whole seconds, so the .123 drops out and both give 08:15:30.
    const auto withFraction = BackupService::parseName("zarnova_2024-05-01T08-15-30.123Z_manual.sqlite.bak");
    const auto without = BackupService::parseName("zarnova_2024-05-01T08-15-30Z_before_open.sqlite.bak");
    ASSERT_TRUE(withFraction && without);
    EXPECT_EQ(withFraction->first.toSecsSinceEpoch(), without->first.toSecsSinceEpoch());
    EXPECT_EQ(withFraction->first.toUTC().toString(Qt::ISODate), "2024-05-01T08:15:30Z");
    // The reason may contain underscores itself. It runs from the underscore after the stamp up to
    // the suffix, and it must not be empty, as the next check shows.
    EXPECT_EQ(without->second, "before_open");
    EXPECT_FALSE(BackupService::parseName("zarnova_2024-05-01T08-15-30Z_.sqlite.bak"));
    EXPECT_FALSE(BackupService::parseName("2024-05-01T08-15-30Z_manual_settings.json"));
    // A reason without a label of its own is shown with its underscores turned into spaces.
    EXPECT_EQ(BackupEntry::reasonLabel("before_clear_measurements"), "before clear measurements");
    EXPECT_EQ(BackupEntry::reasonLabel("before_project_from_folder"), "Vor Projekt aus Ordner");

    // The log folder counts only at the top of the data folder; "projekte/logs/a.txt" below is
    // kept. Backslashes work as separators too, and names that begin like the database file are
    // left out in subfolders as well.
    EXPECT_TRUE(BackupService::excluded("Logs/zarnova_2024-05-01.log"));
    EXPECT_TRUE(BackupService::excluded("backups\\x.bak"));
    EXPECT_TRUE(BackupService::excluded("sub/zarnova_v18.sqlite.kopie"));
    EXPECT_TRUE(BackupService::excluded("restore_pending.txt"));
    EXPECT_FALSE(BackupService::excluded("projekte/logs/a.txt"));
}

TEST_F(BackupServiceTest, RestoreStaging)
{
    BackupService service;
    EXPECT_FALSE(service.pendingRestore());
    service.scheduleRestore("/tmp/a.sqlite.bak");
    EXPECT_EQ(service.pendingRestore(), "/tmp/a.sqlite.bak");
    service.cancelRestore();
    EXPECT_FALSE(service.pendingRestore());
    // Cancelling with nothing staged must do nothing, so callers need not check first.
    service.cancelRestore();
}

TEST_F(BackupServiceTest, MirrorCopiesNewestBackupAndFilesWithoutExcludedOnes)
{
    BackupService service;
    // No second location has been set yet, and the mirror reports that as an error instead of
    // doing nothing.
    EXPECT_THROW(service.mirrorToSecondLocation(), ZarnError);
    const QString target = ZarnTestEnv::freshDir("mirror");
    service.setSecondLocation("  " + target + " ");
    EXPECT_EQ(service.secondLocation(), target);

    const QString data = db().dataDirectory();
    writeFile(ZarnPath::join(data, "projekte/p1/plan.pdf"));
    writeFile(ZarnPath::join(data, "Logs/zarnova.log"));
    writeFile(ZarnPath::join(data, "cache/x.bin"));

    const MirrorResult first = service.mirrorToSecondLocation(); // no backup yet: one "auto" first
    const QString root = ZarnPath::join(target, "ZARNOVA-Sicherung");
    const QStringList databaseCopies = QDir(ZarnPath::join(root, "datenbank")).entryList(QDir::Files);
    ASSERT_EQ(databaseCopies.size(), 1);
    EXPECT_TRUE(databaseCopies.first().contains("_auto.sqlite.bak"));
    const QStringList files = filesUnder(ZarnPath::join(root, "dateien"));
    EXPECT_TRUE(files.contains("projekte/p1/plan.pdf"));
    // The live database must not be among the plain files. It reaches the mirror as a finished
    // backup in the folder "datenbank" instead.
    for (const QString& f : files)
        EXPECT_FALSE(f.startsWith("Logs") || f.startsWith("cache") || f.startsWith("backups") ||
                     f.contains("zarnova_v18.sqlite"))
            << f.toStdString();
    EXPECT_EQ(first.failed, 0);
    EXPECT_TRUE(service.lastMirror().has_value());

    const MirrorResult second = service.mirrorToSecondLocation();
    // A second run over unchanged data copies nothing, and the files copied before now count as
    // unchanged.
    EXPECT_EQ(second.copied, 0);
    EXPECT_EQ(second.unchanged, first.copied);

    // At most ten database copies stay.
    for (int i = 0; i < 11; ++i) {
        // The names run from 2030-01-10 to 2030-01-20, so each new file is the newest backup when
        // the mirror runs. The content grows by one byte each time, so no two are alike. With the
        // first automatic copy that makes twelve copies sent, of which ten may stay.
        writeFile(ZarnPath::join(db().backupDirectory(),
                                 QStringLiteral("zarnova_2030-01-%1T00-00-00Z_manual.sqlite.bak").arg(i + 10)),
                  QByteArray(i + 1, 'b'));
        service.mirrorToSecondLocation();
    }
    EXPECT_EQ(QDir(ZarnPath::join(root, "datenbank")).entryList(QDir::Files).size(), 10);
}

// A copy that cannot be finished (a full drive) keeps the earlier mirror copy as it was.
TEST_F(BackupServiceTest, FailedMirrorCopyKeepsTheEarlierCopyByteForByte)
{
    BackupService service;
    const QString target = ZarnTestEnv::freshDir("mirror");
    service.setSecondLocation(target);
    const QString source = ZarnPath::join(db().dataDirectory(), "projekte/p1/plan.pdf");
    writeFile(source, QByteArray(1000, 'a'));
    ASSERT_EQ(service.mirrorToSecondLocation().failed, 0);
    const QString copy = ZarnPath::join(target, "ZARNOVA-Sicherung/dateien/projekte/p1/plan.pdf");
    ASSERT_TRUE(QFileInfo::exists(copy));

    writeFile(source, QByteArray(500000, 'b')); // the file grew
    // The fault hits only targets that end in "plan.pdf", so exactly one failure is expected and
    // the rest of the mirror runs as usual.
    ZarnPlatform::setWriteFaultForTests([](const QString& t) { return t.endsWith("plan.pdf"); });
    const MirrorResult result = service.mirrorToSecondLocation();
    // Cleared before the first check, because a failed ASSERT leaves the test early and the fault
    // would then stay on for the tests after it.
    ZarnPlatform::setWriteFaultForTests({});
    EXPECT_EQ(result.failed, 1);
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(1000, 'a'));
    // The folder holds nothing but the earlier copy, so the broken attempt left no partial file
    // beside it.
    EXPECT_EQ(filesUnder(QFileInfo(copy).absolutePath()), QStringList({"plan.pdf"}));
}

TEST_F(BackupServiceTest, MirrorInsideTheDataFolderIsRefused)
{
    BackupService service;
    // The path steps into "sub" and out again, which makes it the folder "spiegel" directly inside
    // the data folder.
    const QString inside = ZarnPath::join(db().dataDirectory(), "sub/../spiegel");
    try {
        service.setSecondLocation(inside);
        FAIL();
    } catch (const ZarnError& e) {
        EXPECT_EQ(e.message(), "Der zweite Sicherungsort darf nicht im Datenordner liegen.");
    }
    // The refused folder must not have been stored before the check failed.
    EXPECT_EQ(service.secondLocation(), "");
    // A setting written some other way is refused by the mirror too.
    WorkspaceRepository(db()).writeAppSetting("backup.second_location", db().dataDirectory());
    EXPECT_THROW(service.mirrorToSecondLocation(), ZarnError);
    // The refusal has to come before the mirror creates its root folder.
    EXPECT_FALSE(QDir(ZarnPath::join(db().dataDirectory(), "ZARNOVA-Sicherung")).exists());
}

// The mirror's stamp (local time) and its first backup's name (UTC) come from the clock.
TEST_F(BackupServiceTest, AFixedClockShowsInTheMirrorStampAndTheBackupName)
{
    const ZarnDateTime when = ZarnDateTime::local(2025, 3, 4, 5, 6, 7, 89);
    // The clock stays fixed as long as this object lives, so it has to outlast both the mirror run
    // and the checks.
    const ZarnClock::Override fixed(when);
    BackupService service;
    service.setSecondLocation(ZarnTestEnv::freshDir("mirror"));
    ASSERT_EQ(service.mirrorToSecondLocation().failed, 0);
    EXPECT_EQ(WorkspaceRepository(db()).readAppSetting("backup.last_mirror"), QString("2025-03-04T05:06:07.089"));
    EXPECT_EQ(service.lastMirror(), when.toQDateTime());
    // The name is built from the UTC time. In a zone one hour ahead of UTC the mirror stamp reads
    // 05:06:07, while the backup name carries 04-06-07.
    const QString name = "zarnova_" + ZarnBackupFiles::timeStampText(when.toUtc()) + "_auto.sqlite.bak";
    EXPECT_TRUE(QFileInfo::exists(ZarnPath::join(db().backupDirectory(), name))) << name.toStdString();
}

} // namespace
