/*
 * Turns backup lists, mirror results, encryption states and log lines into the German texts of a
 * page. BackupPageSnapshot::read collects the service's values first, and the functions below then
 * work on such plain values without touching the service. They keep no state between calls, and
 * even the current time is passed in. Functions that speak of the newest backup take the first
 * list element, so the list must arrive newest first. Outside Windows, driveLabel also asks the
 * file system.
 */
#include "core/settings/backup_page_rules.h"

#include "core/format/zarn_format.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <cmath>

BackupPageSnapshot BackupPageSnapshot::read(BackupService& service)
{
    // The four values come from separate calls, so they fit together only as long as nothing
    // changes the backups in between.
    BackupPageSnapshot snapshot;
    snapshot.backups = service.listBackups();
    snapshot.secondLocation = service.secondLocation();
    snapshot.lastMirror = service.lastMirror();
    snapshot.pendingRestore = service.pendingRestore();
    return snapshot;
}

namespace BackupPageRules {

QString size(qint64 bytes)
{
    // The unit is chosen from the exact byte count before rounding. 1048575 bytes are still below
    // the limit and round up to "1024 KB", one byte more gives MB. llround rounds halves up here,
    // so 511 bytes show "0 KB" and 512 show "1 KB".
    constexpr qint64 mebibyte = 1048576;
    if (bytes < mebibyte)
        return QString::number(std::llround(double(bytes) / 1024.0)) + QStringLiteral(" KB");
    return ZarnFormat::number(double(bytes) / double(mebibyte), 1) + QStringLiteral(" MB");
}

BackupFreshness freshness(const QList<BackupEntry>& backups, const QDateTime& now)
{
    if (backups.isEmpty())
        return BackupFreshness::none;
    // Integer division drops the started hour: 86399 seconds give 23 and count as current, 86400
    // give 24 and count as old. A backup dated after `now` gives zero or a negative number and so
    // counts as current.
    const qint64 hours = backups.first().time.secsTo(now) / 3600;
    return hours < 24 ? BackupFreshness::current : BackupFreshness::old;
}

QString freshnessLabel(BackupFreshness freshness)
{
    // Without a default branch the compiler can warn when a new enumerator has no case. `old`
    // leaves the switch and shares the final return, which keeps a return value on every path.
    switch (freshness) {
    case BackupFreshness::none:
        return QStringLiteral("Keine");
    case BackupFreshness::current:
        return QStringLiteral("Aktuell");
    case BackupFreshness::old:
        break;
    }
    return QStringLiteral("Älter als 1 Tag");
}

QString newestTime(const QList<BackupEntry>& backups)
{
    return backups.isEmpty() ? QStringLiteral("–") : ZarnFormat::dateTime(backups.first().time);
}

QString detailLine(const QList<BackupEntry>& backups)
{
    if (backups.isEmpty())
        return {};
    // first() needs a non-empty list, which the check above ensures. The count at the end of the
    // line includes this newest backup.
    const BackupEntry& newest = backups.first();
    return newest.label() + QStringLiteral(" · ") + size(newest.size) + QStringLiteral(" · ") +
           QString::number(backups.size()) + QStringLiteral(" Sicherungen vorhanden");
}

QString rowTime(const BackupEntry& entry)
{
    return ZarnFormat::date(entry.time) + QStringLiteral(", ") + ZarnFormat::time(entry.time);
}

QString olderLine(int count)
{
    // With 30 shown rows, a count of 30 gives no line and 31 gives "… und 1 ältere".
    if (count <= shownRows)
        return {};
    return QStringLiteral("… und ") + QString::number(count - shownRows) + QStringLiteral(" ältere");
}

QString fileNameOf(const QString& path)
{
    // The later of the two separators wins, so mixed paths work: in "C:\a/b.zip" they sit at 2 and
    // 4, and the text from 5 on is "b.zip". Without a separator both searches give -1 and the
    // whole text is returned; a path ending in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

QString mirrorLine(const std::optional<QDateTime>& lastMirror)
{
    if (!lastMirror)
        return QStringLiteral("Noch nicht abgeglichen");
    return QStringLiteral("Zuletzt abgeglichen: ") + ZarnFormat::dateTime(*lastMirror) +
           QStringLiteral(" · Datenbank und alle Projektdateien");
}

QString mirrorResult(const MirrorResult& result)
{
    // The full stop is added last so that the error part can still join the sentence. 3 copied,
    // 120 unchanged and 0 failed give "Abgeglichen: 3 neu oder geändert, 120 unverändert."
    QString text =
        QStringLiteral("Abgeglichen: %1 neu oder geändert, %2 unverändert").arg(result.copied).arg(result.unchanged);
    if (result.failed >= 1)
        text += QStringLiteral(", %1 Fehler (siehe Protokoll)").arg(result.failed);
    return text + QLatin1Char('.');
}

QString firstMirrorResult(const MirrorResult& result)
{
    QString text = QStringLiteral("Zweiter Sicherungsort eingerichtet: %1 Dateien kopiert").arg(result.copied);
    if (result.failed >= 1)
        text += QStringLiteral(", %1 nicht kopierbar (siehe Protokoll)").arg(result.failed);
    return text + QLatin1Char('.');
}

QString backupNowResult(const std::optional<MirrorResult>& mirror)
{
    // An empty optional stands for a backup without a mirror run, while a run that copied nothing
    // still gets the longer text with 0 files.
    if (!mirror)
        return QStringLiteral("Sicherung erstellt.");
    return QStringLiteral("Gesichert und mit dem zweiten Ort abgeglichen (%1 Dateien neu).").arg(mirror->copied);
}

QString encryptionLabel(const std::optional<DriveEncryptionState>& state)
{
    // Must come before the switch, which dereferences the optional. "Not answered yet" thus stays
    // distinct from `unknown`, an answer that falls through to the last return.
    if (!state)
        return QStringLiteral("Wird geprüft …");
    switch (*state) {
    case DriveEncryptionState::on:
        return QStringLiteral("BitLocker an");
    case DriveEncryptionState::off:
        return QStringLiteral("Nicht verschlüsselt");
    case DriveEncryptionState::inProgress:
        return QStringLiteral("Wird verschlüsselt");
    case DriveEncryptionState::suspended:
        return QStringLiteral("BitLocker angehalten");
    case DriveEncryptionState::unknown:
        break;
    }
    return QStringLiteral("Unbekannt");
}

QString encryptionHint(const std::optional<DriveEncryptionState>& state)
{
    // An empty optional compares unequal to `on`, so no dereference is needed. Every state except
    // `on`, including one not answered yet, gets the request to switch encryption on.
    if (state == DriveEncryptionState::on)
        return QStringLiteral("Bei Verlust oder Diebstahl des PCs sind Projekte, Preise und Honorare geschützt. Die "
                              "Cloud-Anmeldung ist zusätzlich mit Windows verschlüsselt.");
    return QStringLiteral("Bitte BitLocker einschalten (Windows-Einstellungen → Datenschutz und Sicherheit → "
                          "Geräteverschlüsselung bzw. BitLocker). Ohne Verschlüsselung sind die Projektdaten bei "
                          "Verlust des PCs lesbar.");
}

QString driveLabel(const QString& dataDirectory)
{
#ifdef Q_OS_WIN
    return DriveEncryption::driveOf(dataDirectory);
#else
    // The data folder may not exist yet: its nearest existing parent lies on the same drive.
    QFileInfo folder(dataDirectory);
    // Climbs one folder per round. The root is its own parent, so the second condition ends the
    // loop even if nothing on the way exists.
    while (!folder.exists() && folder.absoluteFilePath() != folder.absolutePath())
        folder = QFileInfo(folder.absolutePath());
    const QStorageInfo storage(folder.absoluteFilePath());
    return storage.isValid() ? storage.rootPath() : QDir::rootPath();
#endif
}

int errorLines(const QStringList& tail)
{
    int count = 0;
    // Counts lines, not markers: a line with "[FEHLER]" twice adds one. The search is
    // case-sensitive.
    for (const QString& line : tail)
        if (line.contains(QLatin1String("[FEHLER]")))
            ++count;
    return count;
}

QString logHeading(const QStringList& tail)
{
    // The number covers only the lines passed in, so a shorter tail can report fewer errors.
    const int errors = errorLines(tail);
    QString text = QStringLiteral("Protokoll heute");
    if (errors > 0)
        text += QStringLiteral(" · %1 Fehler").arg(errors);
    return text;
}

QString restoreQuestion(const BackupEntry& entry)
{
    // Only builds the text; the blank lines separate its paragraphs.
    return QStringLiteral("Stand vom ") + ZarnFormat::dateTime(entry.time) + QStringLiteral(" (") + entry.label() +
           QStringLiteral(").\n\nDie Wiederherstellung erfolgt beim nächsten Start von ZARNOVA. Der aktuelle Stand "
                          "wird vorher automatisch gesichert und kann jederzeit wieder zurückgeholt werden.\n\n"
                          "Änderungen nach diesem Zeitpunkt sind danach nicht mehr in der Datenbank.");
}

} // namespace BackupPageRules
