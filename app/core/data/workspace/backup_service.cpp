/*
 * Makes, lists and stages database backups and copies the newest one, together with the data
 * folder's files, to a second place. A timer compares a fingerprint of the database files with the
 * last known one and makes a backup only when they differ, then mirrors if a second folder is set.
 * The backup file name carries time and reason, so the listing, the mirror and its pruning all
 * work from names through `parseName`. A restore is only noted in a pending file here; the
 * database itself is not touched.
 */
#include "core/data/workspace/backup_service.h"

#include "core/data/zarn_async.h"
#include "core/data/zarn_backup_files.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_time.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Changing this name makes the next mirror start a full copy in a new folder and leaves the old
// one behind.
const QString mirrorRootName = QStringLiteral("ZARNOVA-Sicherung");

const QRegularExpression& namePattern()
{
    // Group 1 is the UTC stamp, with hyphens in the time because Windows file names cannot hold
    // colons. Group 2 is the reason, which may contain underscores itself.
    static const QRegularExpression pattern(QStringLiteral(
        "^zarnova_(\\d{4}-\\d{2}-\\d{2}T\\d{2}-\\d{2}-\\d{2}(?:\\.\\d+)?Z)_([^\\r\\n]+)\\.sqlite\\.bak$"));
    return pattern;
}

// Resolved path with a trailing separator, for "is inside" tests.
QString canonicalFolder(const QString& folder)
{
    QFileInfo info(folder);
    QString path = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    if (!info.exists()) {
        // The folder may not exist yet: resolve its nearest existing parent.
        QString rest;
        QFileInfo parent = info;
        // Climbs until a folder exists or the root is reached, collecting the missing tail. For
        // `/a/b/c` with only `/a` present, `rest` grows to `/c` and then `/b/c`, and is put behind
        // the resolved `/a`, so a link in the existing part is still followed.
        while (!parent.exists() && parent.absoluteFilePath() != parent.absolutePath()) {
            rest = QLatin1Char('/') + parent.fileName() + rest;
            parent = QFileInfo(parent.absolutePath());
        }
        if (parent.exists())
            path = parent.canonicalFilePath() + rest;
    }
#ifdef Q_OS_WIN
    // Windows paths ignore case, so both sides of the prefix test are lowered.
    path = path.toLower();
#endif
    // The closing slash keeps `/data2/` from counting as inside `/data/`.
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The earlier copy stays as it is until the new one is complete (a full drive keeps the old copy).
void copyReplacing(const QString& source, const QString& target)
{
    QString error;
    // The error text becomes an exception, which the mirror catches per file and counts as a
    // failure.
    if (!ZarnPlatform::copyFileAtomically(source, target, &error))
        throw ZarnError(error);
}

} // namespace

QString BackupEntry::reasonLabel(const QString& reason)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("before_open"), QStringLiteral("Beim Start")},
        {QStringLiteral("auto"), QStringLiteral("Automatisch")},
        {QStringLiteral("manual"), QStringLiteral("Von Hand")},
        {QStringLiteral("before_restore"), QStringLiteral("Vor Wiederherstellung")},
        {QStringLiteral("before_demo_project_rebuild"), QStringLiteral("Vor Musterprojekt")},
        {QStringLiteral("before_project_from_folder"), QStringLiteral("Vor Projekt aus Ordner")},
        {QStringLiteral("before_performance_test"), QStringLiteral("Vor Leistungstest")},
    };
    const auto it = labels.constFind(reason);
    // A reason without a label is shown with its underscores as spaces: `before_import` becomes
    // `before import`.
    return it != labels.constEnd() ? *it : QString(reason).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The repository is built from `m_database`, which works because the header declares the reference
// before it; keep that order.
BackupService::BackupService() : m_database(ZarnDatabase::instance()), m_repository(m_database) {}

BackupService::~BackupService()
{
    stopAutomatic();
}

QString BackupService::signature() const
{
    // The write-ahead log counts too: in WAL mode SQLite puts new commits there first, so the main
    // file alone can look unchanged. With no file state the result is empty, which
    // `runAutomaticOnce` takes as nothing to back up.
    const auto state = ZarnBackupFiles::databaseFileState(m_database.databaseFile());
    if (!state)
        return {};
    return QStringLiteral("%1:%2:%3|%4:%5")
        .arg(state->size)
        .arg(state->modifiedNs)
        .arg(state->changeCounter)
        .arg(state->walSize)
        .arg(state->walModifiedNs);
}

void BackupService::startAutomatic()
{
    // A second start replaces the running timer instead of adding another.
    stopAutomatic();
    // The state at the start is the baseline, so a database that stays unchanged gets no backup at
    // the first tick.
    m_lastSignature = signature();
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(automaticIntervalSeconds * 1000);
    // The backup copies the database file: it runs on the database worker, never on the UI thread,
    // and a run still going when the next tick comes is not doubled. The worker uses a service of
    // its own with a copy of the last signature; the new signature comes back here.
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        if (m_automaticRunning)
            return;
        m_automaticRunning = true;
        ZarnAsync::run(
            m_timer.get(),
            [last = m_lastSignature]() -> std::optional<QString> {
                BackupService service;
                service.m_lastSignature = last;
                // No value means no new signature: the outer service keeps its old one and the
                // next tick compares against that again.
                if (!service.runAutomaticOnce())
                    return std::nullopt;
                return service.m_lastSignature;
            },
            [this](const std::optional<QString>& signature) {
                if (signature)
                    m_lastSignature = *signature;
                m_automaticRunning = false;
            },
            [this](std::exception_ptr) { m_automaticRunning = false; });
    });
    m_timer->start();
}

void BackupService::stopAutomatic()
{
    // A run already on the worker keeps going with its own service; its result is dropped.
    m_timer.reset();
    // The dropped run no longer clears the flag itself, so without this line a later start would
    // find it still set and skip its ticks.
    m_automaticRunning = false;
}

bool BackupService::runAutomaticOnce()
{
    try {
        const QString current = signature();
        // An empty signature means the database file could not be described, and an equal one that
        // nothing has changed since the last backup or the start.
        if (current.isEmpty() || current == m_lastSignature)
            return false;
        m_database.backupDatabase(QStringLiteral("auto"));
        m_lastSignature = signature();
        if (!secondLocation().isEmpty())
            mirrorToSecondLocation();
        return true;
    } catch (...) {
        // Failures end here as a report and `false`; no exception leaves this method.
        ZarnFailure::report(QStringLiteral("ZARNOVA automatische Sicherung"), std::current_exception());
        return false;
    }
}

std::optional<QString> BackupService::backupNow(const QString& reason)
{
    return m_database.backupDatabase(reason);
}

std::optional<std::pair<QDateTime, QString>> BackupService::parseName(const QString& fileName)
{
    const QRegularExpressionMatch match = namePattern().match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    QString stamp = match.captured(1);
    static const QRegularExpression clock(QStringLiteral("T(\\d{2})-(\\d{2})-(\\d{2})"));
    // Only the part after the `T` is rewritten, so the date keeps its hyphens:
    // `2024-05-01T08-30-00Z` becomes `2024-05-01T08:30:00Z`, which can be parsed.
    stamp.replace(clock, QStringLiteral("T\\1:\\2:\\3"));
    const std::optional<ZarnDateTime> when = ZarnDateTime::parse(stamp);
    if (!when)
        return std::nullopt;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(when->microsSinceEpoch() / 1000, Qt::UTC);
    return std::make_pair(utc.toLocalTime(), match.captured(2));
}

QList<BackupEntry> BackupService::listBackups()
{
    QList<BackupEntry> entries;
    const QDir folder(m_database.backupDirectory());
    if (!folder.exists())
        return entries;
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        // Files whose name does not fit the pattern are left out, so a renamed backup disappears
        // from the list.
        const auto parsed = parseName(info.fileName());
        if (parsed)
            entries.append({info.absoluteFilePath(), parsed->first, parsed->second, info.size()});
    }
    // Newest first; `mirrorToSecondLocation` relies on this when it takes the first entry.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BackupEntry& a, const BackupEntry& b) { return a.time > b.time; });
    return entries;
}

std::optional<QString> BackupService::pendingRestore()
{
    QFile file(m_database.pendingRestoreFile());
    if (!file.exists())
        return std::nullopt;
    // A pending file that exists but cannot be read throws, so it is not mistaken for no restore
    // being planned.
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(file.errorString());
    return QString::fromUtf8(file.readAll()).trimmed();
}

void BackupService::scheduleRestore(const QString& backupFile)
{
    QDir().mkpath(m_database.dataDirectory());
    QString error;
    // The path is stored absolute, so it does not depend on the working directory of whoever reads
    // it later. A new call replaces the earlier choice.
    if (!ZarnPlatform::writeFileAtomically(m_database.pendingRestoreFile(),
                                           QFileInfo(backupFile).absoluteFilePath().toUtf8(), &error))
        throw ZarnError(error);
}

void BackupService::cancelRestore()
{
    QFile::remove(m_database.pendingRestoreFile());
}

QString BackupService::secondLocation()
{
    return m_repository.read(secondLocationSetting).trimmed();
}

void BackupService::refuseInsideDataFolder(const QString& folder) const
{
    // The data folder itself is refused too, since both sides then resolve to the same text.
    if (canonicalFolder(folder).startsWith(canonicalFolder(m_database.dataDirectory())))
        throw ZarnError(QStringLiteral("Der zweite Sicherungsort darf nicht im Datenordner liegen."));
}

void BackupService::setSecondLocation(const QString& folder)
{
    const QString trimmed = folder.trimmed();
    // An empty folder is stored without a check and switches the mirror off.
    if (!trimmed.isEmpty())
        refuseInsideDataFolder(trimmed);
    m_repository.write(secondLocationSetting, trimmed);
}

std::optional<QDateTime> BackupService::lastMirror()
{
    const std::optional<ZarnDateTime> when = m_repository.stored(lastMirrorSetting);
    if (!when)
        return std::nullopt;
    // Microseconds are cut to milliseconds: 1,500,999 becomes 1,500.
    return QDateTime::fromMSecsSinceEpoch(when->microsSinceEpoch() / 1000).toLocalTime();
}

bool BackupService::excluded(const QString& relativePath)
{
    const QStringList segments =
        QString(relativePath).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    const QString first = segments.first().toLower();
    const QString last = segments.last().toLower();
    // The folder names count only at the top level, so `plans/logs/a.txt` is still mirrored. The
    // prefix test also catches the database's `-wal` and `-shm` companions. Backups are left out
    // because the mirror copies the newest one separately.
    return first == QLatin1String("backups") || first == QLatin1String("logs") || first == QLatin1String("cache") ||
           last.startsWith(QLatin1String("zarnova_v18.sqlite")) || last == QLatin1String("restore_pending.txt");
}

MirrorResult BackupService::mirrorToSecondLocation()
{
    const QString location = secondLocation();
    if (location.isEmpty())
        throw ZarnError(QStringLiteral("Kein zweiter Sicherungsort eingerichtet."));
    // Also checked here: the setting may have been written before the check existed.
    refuseInsideDataFolder(location);
    const QString root = ZarnPath::join(location, mirrorRootName);
    if (!QDir().mkpath(root))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.").arg(root));

    QList<BackupEntry> backups = listBackups();
    if (backups.isEmpty()) {
        // With no backup to copy, one is made first and the list read again; if it is still empty,
        // the database part is skipped and the files are mirrored all the same.
        backupNow(QStringLiteral("auto"));
        backups = listBackups();
    }
    const QString databaseFolder = ZarnPath::join(root, QStringLiteral("datenbank"));
    if (!QDir().mkpath(databaseFolder))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.").arg(databaseFolder));

    MirrorResult result;
    if (!backups.isEmpty()) {
        const BackupEntry& newest = backups.first();
        const QString target = ZarnPath::join(databaseFolder, QFileInfo(newest.file).fileName());
        const QFileInfo existing(target);
        // The stamp is part of the name, so the same name and size is taken as the same backup.
        if (existing.exists() && existing.size() == newest.size) {
            ++result.unchanged;
        } else {
            try {
                copyReplacing(newest.file, target);
                ++result.copied;
            } catch (const ZarnError& e) {
                ErrorLog::info(QStringLiteral("ZARNOVA Sicherung konnte nicht kopiert werden: ") + e.message());
                ++result.failed;
            }
        }
        QStringList copies;
        for (const QString& name : QDir(databaseFolder).entryList(QDir::Files)) {
            if (parseName(name))
                copies.append(name);
        }
        // The stamp follows a fixed prefix and runs from year to second, so descending name order
        // is newest first. With 12 copies, indexes 10 and 11 are removed. Files that `parseName`
        // rejects are neither counted nor deleted.
        std::sort(copies.begin(), copies.end(), std::greater<>());
        for (qsizetype i = mirroredDatabaseCopies; i < copies.size(); ++i)
            QFile::remove(ZarnPath::join(databaseFolder, copies.at(i)));
    }

    const QString dataFolder = m_database.dataDirectory();
    if (QFileInfo(dataFolder).isDir()) {
        const QDir base(dataFolder);
        const QString filesFolder = ZarnPath::join(root, QStringLiteral("dateien"));
        QDirIterator walk(dataFolder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString source = walk.next();
            const QFileInfo info = walk.fileInfo();
            if (info.isSymLink())
                continue;
            const QString relative = base.relativeFilePath(source);
            if (excluded(relative))
                continue;
            const QString target = ZarnPath::join(filesFolder, relative);
            try {
                const QFileInfo existing(target);
                // A file is skipped when the copy has the same size and is at least as new.
                // Nothing is removed from this folder, so files deleted at the source stay in the
                // mirror.
                if (existing.exists() && existing.size() == info.size() &&
                    existing.lastModified() >= info.lastModified()) {
                    ++result.unchanged;
                    continue;
                }
                if (!QDir().mkpath(existing.absolutePath()))
                    throw ZarnError(QStringLiteral("Ordner nicht anlegbar"));
                copyReplacing(source, target);
                ++result.copied;
            } catch (const ZarnError& e) {
                // One unreadable or locked file must not end the run: it is logged and counted,
                // and the walk goes on.
                ErrorLog::info(QStringLiteral("ZARNOVA Datei nicht gesichert: ") + relative + QStringLiteral(" (") +
                               e.message() + QLatin1Char(')'));
                ++result.failed;
            }
        }
    }
    // Written even when single files failed, so callers must look at `failed` as well. A run that
    // throws before this point leaves the old time.
    m_repository.write(lastMirrorSetting, ZarnClock::nowLocal());
    return result;
}
