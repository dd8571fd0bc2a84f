#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QObject;

// How a child program's run ended.
struct ChildRunOutcome {
    bool started = true;
    QString startError;
    bool timedOut = false;
    bool crashed = false;
    int exitCode = 0;
    QString output;
    QString errorOutput;
};

// Outside programs run as child processes, never through a shell, on the UI thread's event loop.
namespace ChildRun {

// Starts the program with its arguments in a process group of its own (outside Windows), so that
// ending it at the time limit also ends the helpers it started. Calls done once, when it has
// ended, could not start, or was ended at the limit. Its start and end go to the error log,
// prefixed by label. Nothing is delivered once owner is gone (the run ends with it).
void start(QObject* owner, const QString& label, const QString& program, const QStringList& arguments, int limitMs,
           std::function<void(const ChildRunOutcome&)> done, const QString& workingDirectory = {});

// Runs the program on the calling thread (a worker, no event loop needed) in a process group of
// its own and waits for it, at most limitMs. At the limit the group is asked to end (SIGTERM)
// and killed graceMs later, so nothing it started writes on after the call. Its output is
// decoded as UTF-8; start and end go to the error log as with start().
ChildRunOutcome runAndWait(const QString& label, const QString& program, const QStringList& arguments, int limitMs,
                           int graceMs);

// The number of runs started in this process (tests: a cache hit starts none).
quint64 startedCount();

} // namespace ChildRun
