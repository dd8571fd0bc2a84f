/*
 * Picks the data folder's path from the environment first, then from a fallback that depends on
 * the platform.
 */
#include "core/platform/data_folder.h"

#include "core/util/zarn_path.h"

#include <QDir>
#include <QStandardPaths>

namespace ZarnPlatform {

QString dataDirectory()
{
    static const QString folder = QStringLiteral("ZARNOVA");
    // Set but empty, APPDATA gives "/ZARNOVA" and skips the fallbacks.
    if (qEnvironmentVariableIsSet("APPDATA"))
        return qEnvironmentVariable("APPDATA") + QLatin1Char('/') + folder; // an empty value stays as set
#ifdef Q_OS_WIN
    return ZarnPath::join(QDir::currentPath(), folder);
#else
    return ZarnPath::join(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), folder);
#endif
}

} // namespace ZarnPlatform
