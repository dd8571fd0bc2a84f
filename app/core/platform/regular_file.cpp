#include "core/platform/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

std::optional<QByteArray> ZarnPlatform::readRegularFile(const QString& path, qint64 maxBytes)
{
    // Opening a pipe waits for a writer and a device never ends: only regular files are read.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() > maxBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Sized to the file: a read sized to the cap would reserve the whole cap for every file. One
    // byte more tells a file that grew past the cap since it was looked at.
    QByteArray bytes = file.read(std::min(maxBytes, info.size()) + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxBytes)
        return std::nullopt;
    return bytes;
}
