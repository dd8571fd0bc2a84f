/*
 * Copies picked photo files into the data folder and hands back the paths a daily report should
 * keep. storeAll sorts out unusable picks and passes each remaining one to store, which tests
 * where the file lies, makes the target folder, looks for a free name and copies. When the folder
 * or the copy fails, the picked path is kept, so the photo stays in the report.
 */
#include "core/reports/daily_report_photos.h"

#include "core/reports/report_files.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DailyReportPhotos {

namespace {

// Inside means below: the folder's canonical path with a separator is a prefix of the file's.
bool inside(const QString& path, const QString& directory)
{
    const QString folder = QFileInfo(directory).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing folder or file
    // counts as outside.
    if (folder.isEmpty() || file.isEmpty())
        return false;
    // Without the closing separator, /data/app2/a.jpg would count as lying inside /data/app.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return file.startsWith(prefix, Qt::CaseSensitive);
}

} // namespace

QString folder(const QString& dataDirectory, const QString& project)
{
    return ZarnPath::join(
        {dataDirectory, QStringLiteral("Fotos"), ReportFiles::safe(project), QStringLiteral("Tagesberichte")});
}

QString store(const QString& picked, const QDate& day, const QString& project, const QString& dataDirectory)
{
    if (inside(picked, dataDirectory))
        return picked;
    const QString target = folder(dataDirectory, project);
    if (!QDir().mkpath(target))
        return picked;
    const QString stamp = ReportFiles::dateStamp(ZarnDateTime::local(day.year(), day.month(), day.day()));
    const QString name = ZarnPath::fileName(picked);
    QString path = ZarnPath::join(target, stamp + QLatin1Char('_') + name);
    // QFile::copy does not overwrite, so the name must be free beforehand; the third a.jpg of one
    // day ends in _3_a.jpg.
    for (int counter = 2; QFileInfo::exists(path); ++counter)
        path = ZarnPath::join(target, stamp + QStringLiteral("_%1_").arg(counter) + name);
    return QFile::copy(picked, path) ? path : picked;
}

QStringList storeAll(const QStringList& picked, const QDate& day, const QString& project, const QString& dataDirectory)
{
    QStringList kept;
    for (const QString& path : picked)
        if (!path.isEmpty() && QFileInfo::exists(path))
            kept << store(path, day, project, dataDirectory);
    return kept;
}

} // namespace DailyReportPhotos
