#include "core/platform/durable_file.h"

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace ZarnPlatform {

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

} // namespace ZarnPlatform
