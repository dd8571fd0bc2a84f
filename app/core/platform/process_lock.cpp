/*
 * Keeps a lock on a file that is opened at the first request, with m_state recording the mode
 * held. tryExclusive and lockShared return at once when that mode is already held; otherwise they
 * go through ensureOpen and ask the system. unlock leaves the file open for the next request, and
 * the destructor closes it.
 */
#include "core/platform/process_lock.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

ProcessLock::ProcessLock(QString path) : m_path(std::move(path)) {}

ProcessLock::~ProcessLock()
{
    unlock();
#ifdef Q_OS_WIN
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
#else
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

#ifdef Q_OS_WIN

bool ProcessLock::ensureOpen()
{
    if (m_handle)
        return true;
    // All sharing is allowed so that other processes can open the same file; exclusion comes from
    // the range lock alone.
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(m_path.utf16()), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Failure is not null here. m_handle stays null, so the next request tries to open again.
    if (h == INVALID_HANDLE_VALUE)
        return false;
    m_handle = h;
    return true;
}

namespace {
// Locks the one byte at offset 0. Windows allows a range past the end of the file, so an empty
// file works; unlockRange must name the same range.
bool lockRange(HANDLE h, DWORD flags)
{
    OVERLAPPED at = {};
    return LockFileEx(h, flags, 0, 1, 0, &at) != 0;
}
void unlockRange(HANDLE h)
{
    OVERLAPPED at = {};
    UnlockFileEx(h, 0, 1, 0, &at);
}
} // namespace

bool ProcessLock::tryExclusive()
{
    if (m_state == State::exclusive)
        return true;
    if (!ensureOpen())
        return false;
    HANDLE h = static_cast<HANDLE>(m_handle);
    if (m_state == State::shared) {
        unlockRange(h); // Windows cannot convert a lock in place
        // Recorded before the new request: if that fails, m_state correctly says that nothing is
        // held.
        m_state = State::none;
    }
    if (!lockRange(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY))
        return false;
    m_state = State::exclusive;
    return true;
}

bool ProcessLock::lockShared()
{
    if (m_state == State::shared)
        return true;
    if (!ensureOpen())
        return false;
    HANDLE h = static_cast<HANDLE>(m_handle);
    if (m_state == State::exclusive) {
        unlockRange(h);
        m_state = State::none;
    }
    // Without the fail-immediately flag this waits for an exclusive holder to let go.
    if (!lockRange(h, 0))
        return false;
    m_state = State::shared;
    return true;
}

void ProcessLock::unlock()
{
    if (m_state != State::none && m_handle)
        unlockRange(static_cast<HANDLE>(m_handle));
    m_state = State::none;
}

#else

bool ProcessLock::ensureOpen()
{
    if (m_fd >= 0)
        return true;
    // A flock lock belongs to the open file, which a child process would inherit: without
    // O_CLOEXEC a started program could keep the lock alive after this object closed it.
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return m_fd >= 0;
}

namespace {
int flockRetrying(int fd, int operation)
{
    int rc;
    // A signal can interrupt the wait in lockShared; that is no refusal, so the request is
    // repeated.
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}
} // namespace

bool ProcessLock::tryExclusive()
{
    if (m_state == State::exclusive)
        return true;
    if (!ensureOpen())
        return false;
    if (flockRetrying(m_fd, LOCK_EX | LOCK_NB) != 0) {
        // A failed conversion may have dropped the shared lock.
        if (m_state == State::shared)
            m_state = State::none;
        return false;
    }
    m_state = State::exclusive;
    return true;
}

bool ProcessLock::lockShared()
{
    if (m_state == State::shared)
        return true;
    if (!ensureOpen())
        return false;
    if (flockRetrying(m_fd, LOCK_SH) != 0)
        return false;
    m_state = State::shared;
    return true;
}

void ProcessLock::unlock()
{
    if (m_state != State::none && m_fd >= 0)
        flockRetrying(m_fd, LOCK_UN);
    m_state = State::none;
}

#endif
