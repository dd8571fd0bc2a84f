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

// Writes the bytes to path; returns the path.
inline QString write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// The file's bytes; empty when it cannot be read.
inline QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace ZarnTestFiles
