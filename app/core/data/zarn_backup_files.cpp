#include "core/data/zarn_backup_files.h"

#include "core/data/zarn_connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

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

} // namespace ZarnBackupFiles
