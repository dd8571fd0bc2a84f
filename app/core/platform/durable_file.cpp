#include "core/platform/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <filesystem>
#include <mutex>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ZarnPlatform {

namespace {

std::mutex faultMutex;
std::function<bool(const QString&)> writeFault;

bool injectedFault(const QString& target)
{
    std::lock_guard lock(faultMutex);
    return writeFault && writeFault(target);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

constexpr qint64 copyChunk = 1 << 20;

// Writes through `fill` into a temporary file beside `target` and renames it into place; with
// `sync` the bytes are on the disk before the rename.
// Moves `from` to `to` only while `to` does not exist, in one step.
bool placeNewFile(const QString& from, const QString& to, QString* error)
{
#ifdef Q_OS_WIN
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(from.utf16()), reinterpret_cast<LPCWSTR>(to.utf16()),
                    MOVEFILE_WRITE_THROUGH))
        return true;
    setError(error, GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS
                        ? QStringLiteral("Die Datei ist inzwischen vorhanden.")
                        : QStringLiteral("Die Datei lässt sich nicht an ihren Platz legen."));
    return false;
#else
    // A hard link fails when the name is taken; the temporary name then goes with its file.
    const QByteArray source = QFile::encodeName(from);
    if (::link(source.constData(), QFile::encodeName(to).constData()) == 0) {
        ::unlink(source.constData());
        return true;
    }
    setError(error, errno == EEXIST ? QStringLiteral("Die Datei ist inzwischen vorhanden.")
                                    : QString::fromLocal8Bit(std::strerror(errno)));
    return false;
#endif
}

template <typename Fill>
bool replaceWith(const QString& target, QString* error, Fill fill, bool sync = true, bool replace = true)
{
    const QFileInfo info(target);
    QTemporaryFile temp(QDir(info.absolutePath()).filePath(info.fileName() + QStringLiteral(".XXXXXX.tmp")));
    temp.setAutoRemove(true);
    if (!temp.open()) {
        setError(error, temp.errorString());
        return false;
    }
    if (!fill(temp))
        return false;
    if (injectedFault(target)) {
        setError(error, QStringLiteral("Auf dem Datenträger ist kein Platz mehr."));
        return false;
    }
    if (sync ? !syncToDisk(temp) : !temp.flush()) {
        setError(error, temp.errorString());
        return false;
    }
    // The temporary file is private to its owner; the new file keeps the rights of the one it replaces.
    if (info.exists())
        temp.setPermissions(info.permissions());
    else
        temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                            QFileDevice::ReadOther);
    const QString tempName = temp.fileName();
    temp.close();
    if (!replace) {
        // A linked temporary name is gone already; one left over goes with `temp`.
        const bool placed = placeNewFile(tempName, target, error);
        if (placed && !QFileInfo::exists(tempName))
            temp.setAutoRemove(false);
        return placed;
    }
    if (!replaceFile(tempName, target, error))
        return false; // the temporary file is removed with `temp`
    temp.setAutoRemove(false);
    return true;
}

} // namespace

bool syncToDisk(QFileDevice& file)
{
    if (!file.flush())
        return false;
    const int fd = file.handle();
#ifdef Q_OS_WIN
    // Files opened by name keep a native handle and may have no C runtime descriptor; the
    // flushed bytes then reach the disk with the system's own write-back.
    return fd < 0 || ::_commit(fd) == 0;
#else
    return fd >= 0 && ::fsync(fd) == 0;
#endif
}

bool replaceFile(const QString& from, const QString& to, QString* error)
{
    std::error_code ec;
    // POSIX rename and the Windows replace-existing move both swap the name in one step.
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            ec);
    if (ec && error)
        *error = QString::fromLocal8Bit(ec.message().c_str());
    return !ec;
}

QString temporaryPathFor(const QString& target)
{
    const QFileInfo info(target);
    const quint64 tag = QRandomGenerator::system()->generate64();
    return QDir(info.absolutePath())
        .filePath(info.fileName() + QLatin1Char('.') + QString::number(tag, 36) + QStringLiteral(".tmp"));
}

namespace {

// The fill that writes `bytes` whole.
auto wholeBytes(const QByteArray& bytes, QString* error)
{
    return [&bytes, error](QFile& out) {
        if (out.write(bytes) != bytes.size()) {
            setError(error, out.errorString());
            return false;
        }
        return true;
    };
}

} // namespace

bool writeFileAtomically(const QString& target, const QByteArray& bytes, QString* error)
{
    return replaceWith(target, error, wholeBytes(bytes, error));
}

bool writeNewFileAtomically(const QString& target, const QByteArray& bytes, QString* error)
{
    return replaceWith(target, error, wholeBytes(bytes, error), true, false);
}

bool writeFileAtomicallyWith(const QString& target, const std::function<bool(QIODevice& out)>& fill, QString* error)
{
    return replaceWith(target, error, [&](QFile& out) {
        if (fill(out))
            return true;
        if (error && error->isEmpty())
            *error = out.errorString();
        return false;
    });
}

namespace {

bool copyInto(const QString& source, const QString& target, QString* error, bool sync)
{
    if (sameFile(source, target))
        return true;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, in.errorString());
        return false;
    }
    return replaceWith(
        target, error,
        [&](QFile& out) {
            while (!in.atEnd()) {
                const QByteArray piece = in.read(copyChunk);
                if (piece.isEmpty() && in.error() != QFileDevice::NoError) {
                    setError(error, in.errorString());
                    return false;
                }
                if (out.write(piece) != piece.size()) {
                    setError(error, out.errorString());
                    return false;
                }
            }
            return true;
        },
        sync);
}

} // namespace

bool copyFileAtomically(const QString& source, const QString& target, QString* error)
{
    return copyInto(source, target, error, true);
}

bool copyNewFileSyncedLater(const QString& source, const QString& target, WrittenTree& later, QString* error)
{
    // Replacing a file must not leave a torn one after a crash: that copy is synced at once.
    if (QFileInfo::exists(target))
        return copyFileAtomically(source, target, error);
    if (!copyInto(source, target, error, false))
        return false;
    later.files.append(target);
    const QString folder = QFileInfo(target).absolutePath();
    if (!later.folders.contains(folder))
        later.folders.append(folder);
    return true;
}

bool syncFolder(const QString& path)
{
#ifdef Q_OS_WIN
    return QFileInfo(path).isDir();
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

bool syncWrittenTree(const QStringList& files, const QStringList& folders)
{
#ifdef Q_OS_LINUX
    // One call puts everything of the file system on the disk, these files and folders with it:
    // a sync per file waits for one journal commit each.
    if (!folders.isEmpty()) {
        const int fd = ::open(QFile::encodeName(folders.first()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool synced = ::syncfs(fd) == 0;
        ::close(fd);
        if (synced)
            return true;
    }
#endif
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !syncToDisk(file))
            return false;
    }
    for (const QString& path : folders) {
        if (!syncFolder(path))
            return false;
    }
    return true;
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (!first.exists() || !second.exists())
        return false;
    if (first.canonicalFilePath() == second.canonicalFilePath())
        return true;
    std::error_code ec;
    const bool equivalent = std::filesystem::equivalent(std::filesystem::path(a.toStdU16String()),
                                                        std::filesystem::path(b.toStdU16String()), ec);
    return !ec && equivalent;
}

void setWriteFaultForTests(std::function<bool(const QString& target)> fault)
{
    std::lock_guard lock(faultMutex);
    writeFault = std::move(fault);
}

} // namespace ZarnPlatform
