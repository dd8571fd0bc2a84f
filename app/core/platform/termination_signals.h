#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace ZarnPlatform {

// Turns a request from outside to end the process (SIGTERM at log-out or shutdown, SIGINT,
// SIGHUP; on Windows the console's close, log-off and shutdown events) into a call of `quit`
// on the thread that made this object, from its event loop, so the program can end the way it
// does when its window is closed. A signal the process ignored when it started (nohup) stays
// ignored. The same signal a second time ends the process at once, so a hanging end can still be
// stopped. One object at a time per process; the handlers that were there before come back when
// it goes.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void(int signal)> quit);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    struct Installed;
    std::unique_ptr<Installed> m_installed;
};

} // namespace ZarnPlatform
