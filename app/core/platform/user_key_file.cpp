/*
 * Keeps a random per-user key in a private file and hands the same bytes to every caller in the
 * process. Outside Windows, loadOrCreate() secures the folder, reads the file, offers a new key if
 * there is none, and reads again. The returned bytes come from the file, not from the generator,
 * so processes that start together agree on one key. On Windows there is no key file and the
 * result is null.
 */
#include "core/platform/user_key_file.h"

#include <QDir>
#include <QStandardPaths>

#include <mutex>

#ifndef Q_OS_WIN
#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString UserKeyFile::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("zarnova-keys"));
}

std::optional<QByteArray> UserKeyFile::key()
{
    // The lock is held during the file work, so other threads wait for the first result. A failure
    // is not kept: `cached` stays empty and the next call tries again.
    static std::mutex mutex;
    static std::optional<QByteArray> cached;
    std::lock_guard lock(mutex);
    if (!cached)
        cached = loadOrCreate(defaultFolder());
    return cached;
}

#ifdef Q_OS_WIN

std::optional<QByteArray> UserKeyFile::loadOrCreate(const QString&)
{
    return std::nullopt;
}

#else

namespace {

// The folder exists, is ours and is closed to everybody else.
bool prepareFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Only the parents are made here. The folder itself comes from mkdir with 0700, so it is at no
    // time open to others.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat does not follow links, so a symbolic link in place of the folder is refused.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

enum class ReadResult { ok, missing, unusable };

ReadResult readKey(const QByteArray& path, QByteArray& key)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Only ENOENT counts as missing. A link or a denied access is unusable, so no new key is
    // offered for it.
    if (fd < 0)
        return errno == ENOENT ? ReadResult::missing : ReadResult::unusable;
    ReadResult result = ReadResult::unusable;
    struct stat info {};
    // The checks use the open descriptor, so they hold for the very file that is read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid()) {
        if ((info.st_mode & 0777) != 0600)
            ::fchmod(fd, 0600);
        // One byte more than a key, to notice files that are too long: 33 bytes read is as wrong
        // as 31.
        QByteArray bytes(UserKeyFile::keySize + 1, '\0');
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        if (got == UserKeyFile::keySize) {
            key = bytes.left(UserKeyFile::keySize);
            result = ReadResult::ok;
        }
    }
    ::close(fd);
    return result;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    // write may take only part: after 20 of 32 bytes the next round sends 12 from offset 20.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Writes a complete new key beside the target and puts it in place only when no key is there
// yet, so a concurrent creator never sees a half-written file and never replaces the winner.
void offerNewKey(const QString& folder, const QByteArray& target)
{
    QByteArray key(UserKeyFile::keySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(key.size())) != 1)
        return;
    // The tag only keeps the temporary names apart; should two still clash, O_EXCL makes the open
    // fail.
    QByteArray tag(8, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(tag.data()), int(tag.size()));
    const QByteArray temp = QFile::encodeName(
        QDir(folder).filePath(QStringLiteral(".key-%1-%2.tmp").arg(::getpid()).arg(QString::fromLatin1(tag.toHex()))));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // The bytes are forced to disk before the name exists, so the target does not appear ahead of
    // its content.
    const bool written = writeAll(fd, key) && ::fsync(fd) == 0;
    ::close(fd);
    key.fill('\0');
    if (written) {
        // link fails with EEXIST when another process was first, and that key stays. After success
        // the file lives on under the target name, so removing the temporary name below loses
        // nothing.
        if (::link(temp.constData(), target.constData()) != 0 && errno != EEXIST) {
#ifdef __linux__
            // File systems without hard links.
            ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
#endif
        }
    }
    ::unlink(temp.constData());
}

} // namespace

std::optional<QByteArray> UserKeyFile::loadOrCreate(const QString& folder)
{
    if (!prepareFolder(folder))
        return std::nullopt;
    const QByteArray target = QFile::encodeName(QDir(folder).filePath(fileName()));
    QByteArray key;
    // The first round may offer a key; the second reads whichever key is in place by then. If
    // there is still none, the result is null.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (readKey(target, key)) {
        case ReadResult::ok:
            return key;
        case ReadResult::unusable:
            // A damaged or foreign file is never replaced: that would lose every stored secret.
            return std::nullopt;
        case ReadResult::missing:
            if (attempt == 0)
                offerNewKey(folder, target);
            break;
        }
    }
    return std::nullopt;
}

#endif
