#include "core/data/zarn_backup_files.h"

#include "core/data/zarn_connection.h"
#include "core/format/zarn_json.h"
#include "core/platform/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <filesystem>

namespace ZarnBackupFiles {

namespace {

const QString prefix = QStringLiteral("zarnova_");
const QString suffix = QStringLiteral(".sqlite.bak");
constexpr qint64 retentionMicros = 30LL * 24 * 3600 * 1000000;
constexpr int keepNewest = 10;

QString keepOnly(const QString& text, bool allowDot)
{
    QString out = text;
    for (QChar& c : out) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '-' || (allowDot && u == '.');
        if (!ok)
            c = QLatin1Char('_');
    }
    return out;
}

const QString startRecordName = QStringLiteral("before_open.json");
// Longer than the coarsest file time of the systems the data folder may live on.
constexpr auto settledAfter = std::chrono::seconds(2);

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

// Size and modification time in nanoseconds of the file clock; nothing when there is no file.
std::optional<std::pair<qint64, qint64>> sizeAndTime(const QString& path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(fsPath(path), ec);
    if (ec || !std::filesystem::is_regular_file(status))
        return std::nullopt;
    const auto size = std::filesystem::file_size(fsPath(path), ec);
    if (ec)
        return std::nullopt;
    const auto time = std::filesystem::last_write_time(fsPath(path), ec);
    if (ec)
        return std::nullopt;
    return std::make_pair(
        qint64(size), qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count()));
}

bool settled(const DatabaseFileState& state)
{
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::filesystem::file_time_type::clock::now().time_since_epoch())
                           .count();
    return state.walSize == 0 &&
           now - state.modifiedNs >= std::chrono::duration_cast<std::chrono::nanoseconds>(settledAfter).count();
}

// Taken when the program loads: a temporary copy last written before it was left by a process
// that is gone, while one of a running process is written now. File times come from the kernel's
// coarse clock and can lag the fine one by a tick, so a copy made in the first milliseconds would
// look older than the process: the limit lies a second before the start.
const std::filesystem::file_time_type processStart =
    std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1);

// The name a backup is written under before it is moved into place (with SQLite's side files).
bool isTemporaryBackupName(const QString& name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^zarnova_.*\\.sqlite\\.bak\\.[0-9a-z]+\\.tmp(-journal|-wal|-shm)?$"));
    return pattern.match(name).hasMatch();
}

void removeStaleTemporaryBackups(const QDir& dir)
{
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!isTemporaryBackupName(info.fileName()))
            continue;
        std::error_code ec;
        const auto written = std::filesystem::last_write_time(fsPath(info.filePath()), ec);
        if (!ec && written < processStart)
            QFile::remove(info.filePath());
    }
}

bool sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

QString timeStampText(const ZarnDateTime& when)
{
    return when.toUtc().toIso8601().replace(QLatin1Char(':'), QLatin1Char('-'));
}

QString databaseBackupName(const QString& stamp, const QString& reason)
{
    return prefix + stamp + QLatin1Char('_') + keepOnly(reason, false) + suffix;
}

QString sideFileBackupName(const QString& stamp, const QString& reason, const QString& fileName)
{
    return stamp + QLatin1Char('_') + reason + QLatin1Char('_') + keepOnly(fileName, true);
}

QStringList databaseBackups(const QString& folder)
{
    QDir dir(folder);
    QStringList names;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString name = info.fileName();
        if (name.startsWith(prefix) && name.endsWith(suffix))
            names.append(name);
    }
    // Code unit order, newest stamp first.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return b < a; });
    QStringList paths;
    for (const QString& name : names)
        paths.append(dir.filePath(name));
    return paths;
}

void prune(const QString& folder, const ZarnDateTime& now, const QString& spare)
{
    if (!QFileInfo(folder).isDir())
        return;
    removeStaleTemporaryBackups(QDir(folder));
    const QStringList candidates = databaseBackups(folder);
    const qint64 cutoff = now.microsSinceEpoch() - retentionMicros;
    QSet<QString> daysSeen;
    for (int i = 0; i < candidates.size(); ++i) {
        const QString& path = candidates.at(i);
        const QString name = QFileInfo(path).fileName();
        bool keep = i < keepNewest || sameFile(path, spare);
        const QString day = name.size() >= 18 ? name.mid(prefix.size(), 10) : QString();
        const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid()) {
            keep = true;
        } else {
            const qint64 midnight = ZarnDateTime::local(date.year(), date.month(), date.day()).microsSinceEpoch();
            if (midnight > cutoff && !daysSeen.contains(day)) {
                daysSeen.insert(day);
                keep = true;
            }
        }
        if (keep)
            continue;
        QFile::remove(path);
        if (QFileInfo::exists(path + QStringLiteral("-wal")))
            QFile::remove(path + QStringLiteral("-wal"));
    }
}

bool passesQuickCheck(const QString& file)
{
    // SQLite takes an empty file (or one cut off before its first page) for a new database and
    // passes it: only a file that starts as a database is one.
    {
        static const QByteArray header("SQLite format 3\0", 16);
        QFile in(file);
        if (!QFileInfo(file).isFile() || !in.open(QIODevice::ReadOnly) || in.read(header.size()) != header)
            return false;
    }
    try {
        ZarnConnection check(file, ZarnConnection::Mode::readWrite);
        const ZarnRows rows = check.rawQuery(QStringLiteral("PRAGMA quick_check"));
        const bool ok = rows.size() == 1 && rows.first().first().toString() == QStringLiteral("ok");
        check.close();
        return ok;
    } catch (...) {
        return false;
    }
}

std::optional<DatabaseFileState> databaseFileState(const QString& databaseFile)
{
    const auto main = sizeAndTime(databaseFile);
    if (!main)
        return std::nullopt;
    DatabaseFileState state;
    state.size = main->first;
    state.modifiedNs = main->second;
    {
        // The file change counter: four bytes big-endian at offset 24 of the header.
        QFile file(databaseFile);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray header = file.read(28);
        if (header.size() == 28)
            state.changeCounter = qFromBigEndian<quint32>(header.constData() + 24);
    }
    // An empty log holds nothing: readers leave one behind that they may not remove.
    if (const auto wal = sizeAndTime(databaseFile + QStringLiteral("-wal")); wal && wal->first > 0) {
        state.walSize = wal->first;
        state.walModifiedNs = wal->second;
    }
    return state;
}

QString startBackupRecordFile(const QString& folder)
{
    return QDir(folder).filePath(startRecordName);
}

std::optional<QString> currentStartBackup(const QString& folder, const DatabaseFileState& state)
{
    if (!settled(state))
        return std::nullopt;
    QFile file(startBackupRecordFile(folder));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<ordered_json> record = ZarnJson::tryParse(file.readAll());
    if (!record || !record->is_object())
        return std::nullopt;
    using ZarnJson::readOptInt;
    const QString name = ZarnJson::readString(*record, "backup");
    const auto backupSize = readOptInt(*record, "backupSize");
    const auto size = readOptInt(*record, "size");
    const auto modified = readOptInt(*record, "modifiedNs");
    const auto counter = readOptInt(*record, "changeCounter");
    const auto walSize = readOptInt(*record, "walSize");
    const auto walModified = readOptInt(*record, "walModifiedNs");
    if (name.isEmpty() || !backupSize || !size || !modified || !counter || !walSize || !walModified)
        return std::nullopt;
    const DatabaseFileState recorded{*size, *modified, quint32(*counter), *walSize, *walModified};
    if (recorded != state)
        return std::nullopt;
    // The failed-open recovery takes the newest backup: only then is it the identical copy.
    const QStringList backups = databaseBackups(folder);
    if (backups.isEmpty() || QFileInfo(backups.first()).fileName() != name)
        return std::nullopt;
    const auto backup = sizeAndTime(backups.first());
    if (!backup || backup->first != *backupSize || QFileInfo::exists(backups.first() + QStringLiteral("-wal")))
        return std::nullopt;
    return backups.first();
}

void recordStartBackup(const QString& folder, const QString& backup, const DatabaseFileState& state)
{
    const auto backupFile = sizeAndTime(backup);
    if (!settled(state) || !backupFile || QFileInfo::exists(backup + QStringLiteral("-wal"))) {
        forgetStartBackup(folder);
        return;
    }
    ordered_json record = ordered_json::object();
    record["backup"] = ZarnJson::str(QFileInfo(backup).fileName());
    record["backupSize"] = backupFile->first;
    record["size"] = state.size;
    record["modifiedNs"] = state.modifiedNs;
    record["changeCounter"] = state.changeCounter;
    record["walSize"] = state.walSize;
    record["walModifiedNs"] = state.walModifiedNs;
    // Without the record the next start only takes one copy more.
    if (!ZarnPlatform::writeFileAtomically(startBackupRecordFile(folder), ZarnJson::writeUtf8(record)))
        forgetStartBackup(folder);
}

void forgetStartBackup(const QString& folder)
{
    QFile::remove(startBackupRecordFile(folder));
}

} // namespace ZarnBackupFiles
