/*
 * Pins the thresholds and the German wording that BackupPageRules supplies for backups, their
 * mirror, drive encryption, the log and the restore question. The tests pass fixed sizes, times
 * and results and compare the returned text or enum, so a changed sentence has to change here as
 * well. The current time is an argument rather than read from the clock, which keeps the age
 * checks repeatable. Lists of backups go in newest first, because the rules about the last backup
 * read the front entry.
 */
#include "core/settings/backup_page_rules.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// The path is the same for all entries because no expectation looks at it. The braces fill
// BackupEntry by position, so reordering its members would break this helper or silently swap
// values.
BackupEntry backupAt(const QDateTime& time, const QString& reason = QStringLiteral("manual"), qint64 size = 0)
{
    return {QStringLiteral("/daten/backups/x.sqlite.bak"), time, reason, size};
}

} // namespace

TEST(BackupPageRules, SizesTurnToMegabytesAtOneMebibyte)
{
    // Kilobytes are rounded to the nearest: 511 bytes give 0 and 512 give 1. The unit is chosen
    // from the bytes before rounding, so 1048575 stays "1024 KB" and one byte more becomes "1,0
    // MB". Megabytes are the largest unit, hence "1.024,0 MB" with German separators.
    const QList<std::pair<qint64, QString>> cases{
        {0, "0 KB"},          {511, "0 KB"},       {512, "1 KB"},         {524288, "512 KB"},
        {1048575, "1024 KB"}, {1048576, "1,0 MB"}, {24536678, "23,4 MB"}, {1073741824, "1.024,0 MB"},
    };
    for (const auto& [bytes, shown] : cases)
        EXPECT_EQ(BackupPageRules::size(bytes), shown) << bytes;
}

TEST(BackupPageRules, FreshnessCountsWholeHours)
{
    const QDateTime now(QDate(2026, 10, 3), QTime(14, 5));
    // With no backup there is no front entry to read, and the empty list has a state of its own.
    EXPECT_EQ(BackupPageRules::freshness({}, now), BackupFreshness::none);
    // Hours are cut off, not rounded: 24 * 3600 - 60 seconds is 23 h 59 min, counts as 23 and is
    // still current. Exactly 24 hours is already old.
    const QList<std::pair<qint64, BackupFreshness>> cases{
        {0, BackupFreshness::current},
        {23 * 3600, BackupFreshness::current},
        {24 * 3600 - 60, BackupFreshness::current},
        {24 * 3600, BackupFreshness::old},
        {30 * 24 * 3600, BackupFreshness::old},
    };
    for (const auto& [age, expected] : cases)
        EXPECT_EQ(BackupPageRules::freshness({backupAt(now.addSecs(-age))}, now), expected) << age;
    // Only the newest (first) entry counts.
    EXPECT_EQ(BackupPageRules::freshness({backupAt(now.addSecs(-3600)), backupAt(now.addDays(-9))}, now),
              BackupFreshness::current);
    EXPECT_EQ(BackupPageRules::freshnessLabel(BackupFreshness::none), "Keine");
    EXPECT_EQ(BackupPageRules::freshnessLabel(BackupFreshness::current), "Aktuell");
    EXPECT_EQ(BackupPageRules::freshnessLabel(BackupFreshness::old), "Älter als 1 Tag");
}

TEST(BackupPageRules, LinesOfTheLastBackupAndTheList)
{
    const QDateTime when(QDate(2026, 10, 3), QTime(14, 5));
    EXPECT_EQ(BackupPageRules::newestTime({}), "–");
    EXPECT_EQ(BackupPageRules::detailLine({}), "");
    // The second entry keeps the default reason and size, so the detail line below shows that both
    // come from the first entry while the count covers the whole list.
    const QList<BackupEntry> two{backupAt(when, "before_open", 2 * 1048576), backupAt(when.addDays(-1))};
    EXPECT_EQ(BackupPageRules::newestTime(two), "03.10.2026, 14:05 Uhr");
    EXPECT_EQ(BackupPageRules::detailLine(two), "Beim Start · 2,0 MB · 2 Sicherungen vorhanden");
    EXPECT_EQ(BackupPageRules::rowTime(two.first()), "03.10.2026, 14:05 Uhr");
    // The argument is the total number of backups, of which 30 are listed. 30 leaves nothing to
    // mention, 31 leaves 1 and 45 leaves 15.
    EXPECT_EQ(BackupPageRules::olderLine(30), "");
    EXPECT_EQ(BackupPageRules::olderLine(31), "… und 1 ältere");
    EXPECT_EQ(BackupPageRules::olderLine(45), "… und 15 ältere");
    // The backslash has to split on every platform; QFileInfo on Linux would take this whole path
    // for one name.
    EXPECT_EQ(BackupPageRules::fileNameOf("C:\\Daten\\backups\\a.sqlite.bak"), "a.sqlite.bak");
    EXPECT_EQ(BackupPageRules::fileNameOf("/daten/backups/b.sqlite.bak"), "b.sqlite.bak");
    EXPECT_EQ(BackupPageRules::fileNameOf("nur-name"), "nur-name");
}

TEST(BackupPageRules, ResultSentencesNameFailuresOnlyWhenThereAreSome)
{
    EXPECT_EQ(BackupPageRules::mirrorResult({3, 120, 2}),
              "Abgeglichen: 3 neu oder geändert, 120 unverändert, 2 Fehler (siehe Protokoll).");
    EXPECT_EQ(BackupPageRules::mirrorResult({3, 120, 0}), "Abgeglichen: 3 neu oder geändert, 120 unverändert.");
    EXPECT_EQ(BackupPageRules::firstMirrorResult({14, 0, 0}),
              "Zweiter Sicherungsort eingerichtet: 14 Dateien kopiert.");
    // The middle number, files left unchanged, has no place in the sentence for a first mirror, so
    // the 3 does not appear.
    EXPECT_EQ(BackupPageRules::firstMirrorResult({14, 3, 1}),
              "Zweiter Sicherungsort eingerichtet: 14 Dateien kopiert, 1 nicht kopierbar (siehe Protokoll).");
    EXPECT_EQ(BackupPageRules::backupNowResult(std::nullopt), "Sicherung erstellt.");
    EXPECT_EQ(BackupPageRules::backupNowResult(MirrorResult{5, 9, 2}),
              "Gesichert und mit dem zweiten Ort abgeglichen (5 Dateien neu).");
    EXPECT_EQ(BackupPageRules::mirrorLine(std::nullopt), "Noch nicht abgeglichen");
    EXPECT_EQ(BackupPageRules::mirrorLine(QDateTime(QDate(2026, 1, 2), QTime(8, 30))),
              "Zuletzt abgeglichen: 02.01.2026, 08:30 Uhr · Datenbank und alle Projektdateien");
}

TEST(BackupPageRules, EncryptionStatesAndTheDrive)
{
    // An empty optional means the query has not answered yet, which is different from the answer
    // "unknown"; the two have separate labels.
    const QList<std::pair<std::optional<DriveEncryptionState>, QString>> cases{
        {std::nullopt, "Wird geprüft …"},
        {DriveEncryptionState::on, "BitLocker an"},
        {DriveEncryptionState::off, "Nicht verschlüsselt"},
        {DriveEncryptionState::inProgress, "Wird verschlüsselt"},
        {DriveEncryptionState::suspended, "BitLocker angehalten"},
        {DriveEncryptionState::unknown, "Unbekannt"},
    };
    for (const auto& [state, label] : cases) {
        EXPECT_EQ(BackupPageRules::encryptionLabel(state), label);
        // Only "on" reassures; every other state, the unanswered one too, asks for BitLocker.
        EXPECT_EQ(BackupPageRules::encryptionHint(state).startsWith("Bei Verlust oder Diebstahl"),
                  state == DriveEncryptionState::on)
            << label.toStdString();
    }
#ifndef Q_OS_WIN
    // A folder not made yet lies on the drive of its nearest existing parent.
    const QString drive = BackupPageRules::driveLabel(QDir::tempPath() + "/gibt/es/nicht/ZARNOVA");
    EXPECT_TRUE(drive.startsWith('/')) << drive.toStdString();
    // Both sides get a closing slash so that the prefix ends at a folder border: "/tm" must not
    // pass for "/tmp". A drive of "/" already ends in one and would otherwise become "//" and
    // fail.
    EXPECT_TRUE((QDir::tempPath() + '/').startsWith(drive.endsWith('/') ? drive : drive + '/')) << drive.toStdString();
#endif
}

TEST(BackupPageRules, LogHeadingCountsOnlyErrorLines)
{
    EXPECT_EQ(BackupPageRules::logHeading({}), "Protokoll heute");
    // The third line holds the word without its brackets and must not count, which leaves 2.
    const QStringList tail{"08:00:01 [START] ZARNOVA", "08:00:02 [FEHLER] eins", "08:00:03 [INFO] FEHLER ohne Klammer",
                           "08:00:04 [FEHLER] zwei"};
    EXPECT_EQ(BackupPageRules::errorLines(tail), 2);
    EXPECT_EQ(BackupPageRules::logHeading(tail), "Protokoll heute · 2 Fehler");
}

TEST(BackupPageRules, RestoreQuestionHasThreeParagraphs)
{
    const QString text =
        BackupPageRules::restoreQuestion(backupAt(QDateTime(QDate(2026, 10, 3), QTime(14, 5)), "before_open"));
    const QStringList paragraphs = text.split("\n\n");
    // Stops the test here if the count is off, since the lines below index the list.
    ASSERT_EQ(paragraphs.size(), 3);
    EXPECT_EQ(paragraphs[0], "Stand vom 03.10.2026, 14:05 Uhr (Beim Start).");
    EXPECT_TRUE(paragraphs[1].startsWith("Die Wiederherstellung erfolgt beim nächsten Start von ZARNOVA."));
    EXPECT_EQ(paragraphs[2], "Änderungen nach diesem Zeitpunkt sind danach nicht mehr in der Datenbank.");
}
