#include "core/platform/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace ZarnPlatform {

#ifdef Q_OS_WIN

// The console handler runs on a thread of its own; the quit is queued to the UI thread. The
// session's end reaches a window program as WM_ENDSESSION, which the toolkit answers with its
// own orderly quit.
namespace {
std::function<void(int)>* consoleQuit = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (consoleQuit && QCoreApplication::instance()) {
            const std::function<void(int)> quit = *consoleQuit;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [quit, event] { quit(int(event)); }, Qt::QueuedConnection);
        }
        return TRUE;
    default:
        return FALSE;
    }
}
} // namespace

struct TerminationSignals::Installed {
    std::function<void(int)> quit;
};

TerminationSignals::TerminationSignals(std::function<void(int)> quit)
    : m_installed(std::make_unique<Installed>(Installed{std::move(quit)}))
{
    consoleQuit = &m_installed->quit;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

TerminationSignals::~TerminationSignals()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    consoleQuit = nullptr;
}

#else

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pair; all the handler does is put the signal's number into it.
std::atomic<int> signalWriteFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void onSignal(int signal)
{
    const int savedErrno = errno;
    const char byte = char(signal);
    const int fd = signalWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0)
        (void)!::write(fd, &byte, 1);
    errno = savedErrno;
}

} // namespace

struct TerminationSignals::Installed {
    std::function<void(int)> quit;
    int fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction previous[std::size(handledSignals)] = {};
    bool installed[std::size(handledSignals)] = {};
    bool quitting = false;
};

TerminationSignals::TerminationSignals(std::function<void(int)> quit) : m_installed(std::make_unique<Installed>())
{
    Installed& d = *m_installed;
    d.quit = std::move(quit);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, d.fds) != 0) {
        d.fds[0] = d.fds[1] = -1;
        return; // the default handling stays: the process ends as before
    }
    // A full pair must never block the handler; one byte is enough to wake the loop.
    ::fcntl(d.fds[1], F_SETFL, ::fcntl(d.fds[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(d.fds[0], F_SETFL, ::fcntl(d.fds[0], F_GETFL) | O_NONBLOCK);
    signalWriteFd.store(d.fds[1]);

    d.notifier = std::make_unique<QSocketNotifier>(d.fds[0], QSocketNotifier::Read);
    QObject::connect(d.notifier.get(), &QSocketNotifier::activated, d.notifier.get(), [&d] {
        char bytes[16];
        const ssize_t n = ::read(d.fds[0], bytes, sizeof bytes);
        if (n <= 0 || d.quitting)
            return;
        d.quitting = true;
        d.quit(int(static_cast<unsigned char>(bytes[0])));
    });

    for (size_t i = 0; i < std::size(handledSignals); ++i) {
        struct sigaction current = {};
        if (::sigaction(handledSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // The first signal asks for the orderly end; the next one of its kind ends the process.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        d.installed[i] = ::sigaction(handledSignals[i], &action, &d.previous[i]) == 0;
    }
}

TerminationSignals::~TerminationSignals()
{
    Installed& d = *m_installed;
    for (size_t i = 0; i < std::size(handledSignals); ++i) {
        if (d.installed[i])
            ::sigaction(handledSignals[i], &d.previous[i], nullptr);
    }
    signalWriteFd.store(-1);
    d.notifier.reset();
    for (int fd : d.fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

#endif

} // namespace ZarnPlatform
