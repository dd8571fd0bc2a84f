#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace ZarnTestFiles {

// A file of size bytes at root/relative (folders made as needed) with the given modification
// time; returns its path, or an empty text when it could not be written.
inline QString put(const QString& root, const QString& relative, const QDateTime& modified, qsizetype size = 10)
{
    const QString path = QDir(root).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Flushed first: a write after setFileTime would stamp the file again.
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'x')) != size || !file.flush() ||
        !file.setFileTime(modified, QFileDevice::FileModificationTime))
        return {};
    return path;
}

} // namespace ZarnTestFiles
