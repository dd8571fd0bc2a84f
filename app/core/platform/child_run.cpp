/*
 * Runs outside programs in two ways: start() returns at once and reports through QProcess signals,
 * while runAndWait() blocks its thread and returns the outcome. Both give the child a null
 * standard input and, on Unix, a process group led by the child, which the two kill helpers rely
 * on to reach its descendants. Both count the run before launching it, log its start and end, and
 * fill the same ChildRunOutcome. In start(), a time limit only kills; the result still arrives
 * through the finished signal.
 */
#include "core/platform/child_run.h"

#include "core/diagnostics/error_log.h"

#include <QProcess>
#include <QTimer>
#include <atomic>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

namespace {

// Atomic because runAndWait() may count on a worker thread while start() counts on another.
// Programs that fail to start are counted too.
std::atomic<quint64> started{0};

// Shortens text for the log only; the outcome keeps it whole. A text of 8,001 characters keeps its
// first 8,000 and gains the ellipsis, one of exactly 8,000 stays as it is.
QString clipped(const QString& text)
{
    constexpr qsizetype limit = 8000;
    return text.size() > limit ? text.left(limit) + QStringLiteral(" …") : text;
}

void endProcessTree(QProcess* process)
{
#ifdef Q_OS_UNIX
    const qint64 pid = process->processId();
    // A negative id addresses the group with that number. The id is 0 when no process is running,
    // and kill(0) would hit this program's own group.
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
#endif
    // Outside Unix this is the only kill, and it reaches the child alone.
    process->kill();
}

void signalGroup(QProcess& process, bool hard)
{
#ifdef Q_OS_UNIX
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-pid_t(pid), hard ? SIGKILL : SIGTERM);
#endif
    if (hard)
        process.kill();
    else
        process.terminate();
}

} // namespace

namespace ChildRun {

void start(QObject* owner, const QString& label, const QString& program, const QStringList& arguments, int limitMs,
           std::function<void(const ChildRunOutcome&)> done, const QString& workingDirectory)
{
    auto* process = new QProcess(owner);
    process->setProgram(program);
    process->setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    process->setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    // Runs in the child before the program is loaded, so the group exists before any helper can be
    // started. The group's id equals the child's pid, as kill(-pid) expects.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    auto* timer = new QTimer(process);
    timer->setSingleShot(true);
    // The flags and the callback are shared by the handlers below, which run after this function
    // has returned.
    auto timedOut = std::make_shared<bool>(false);
    auto ended = std::make_shared<bool>(false);
    auto report = std::make_shared<std::function<void(const ChildRunOutcome&)>>(std::move(done));
    ErrorLog::info(label + QStringLiteral(" started: ") + program + QLatin1Char(' ') +
                   arguments.join(QLatin1Char('\t')));
    started.fetch_add(1);
    QObject::connect(timer, &QTimer::timeout, process, [process, timedOut] {
        *timedOut = true;
        endProcessTree(process);
    });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, ended, report, label](QProcess::ProcessError error) {
                         // Other errors either leave the program running or are followed by
                         // finished, which reports them. A failed start never emits finished, so
                         // it must be reported here.
                         if (error != QProcess::FailedToStart || *ended)
                             return;
                         *ended = true;
                         ChildRunOutcome outcome;
                         outcome.started = false;
                         outcome.startError = process->errorString();
                         ErrorLog::info(label + QStringLiteral(" could not start: ") + outcome.startError);
                         // Deletion is deferred because this handler runs inside a signal of the
                         // process and still needs its captures for the report.
                         process->deleteLater();
                         (*report)(outcome);
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, timer, timedOut, ended, report, label](int exitCode, QProcess::ExitStatus status) {
                         if (*ended)
                             return;
                         *ended = true;
                         timer->stop();
                         ChildRunOutcome outcome;
                         // A run killed at the limit on Unix also counts as crashed, so both flags
                         // are set and the log line names the time limit first.
                         outcome.timedOut = *timedOut;
                         outcome.crashed = status == QProcess::CrashExit;
                         outcome.exitCode = exitCode;
                         // Decoded in the system's local encoding, whereas runAndWait() reads
                         // UTF-8.
                         outcome.errorOutput = QString::fromLocal8Bit(process->readAllStandardError());
                         outcome.output = QString::fromLocal8Bit(process->readAllStandardOutput());
                         ErrorLog::info(
                             QStringLiteral("%1 ended (code %2%3): %4 | %5")
                                 .arg(label)
                                 .arg(exitCode)
                                 .arg(outcome.timedOut  ? QStringLiteral(", time limit")
                                      : outcome.crashed ? QStringLiteral(", crashed")
                                                        : QString())
                                 .arg(clipped(outcome.output.trimmed()), clipped(outcome.errorOutput.trimmed())));
                         process->deleteLater();
                         (*report)(outcome);
                     });
    // Started before the process, so the limit includes the launch itself.
    timer->start(limitMs);
    process->start();
}

ChildRunOutcome runAndWait(const QString& label, const QString& program, const QStringList& arguments, int limitMs,
                           int graceMs)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    ErrorLog::info(label + QStringLiteral(" started: ") + program + QLatin1Char(' ') +
                   arguments.join(QLatin1Char('\t')));
    started.fetch_add(1);
    ChildRunOutcome outcome;
    process.start();
    // Waits for the launch without a limit; limitMs begins to count only afterwards.
    if (!process.waitForStarted(-1)) {
        outcome.started = false;
        outcome.startError = process.errorString();
        ErrorLog::info(label + QStringLiteral(" could not start: ") + outcome.startError);
        return outcome;
    }
    // With limitMs 5000 and graceMs 1000, the group gets SIGTERM after 5 seconds and, if the child
    // is still there, SIGKILL about a second later. The last wait has no limit, so the exit status
    // and remaining output are complete when read. A child that exits normally within the grace
    // time still has timedOut set, with its own exit code.
    if (!process.waitForFinished(limitMs)) {
        outcome.timedOut = true;
        signalGroup(process, false);
        if (!process.waitForFinished(graceMs)) {
            signalGroup(process, true);
            process.waitForFinished(-1);
        }
    }
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    outcome.exitCode = process.exitCode();
    outcome.output = QString::fromUtf8(process.readAllStandardOutput());
    outcome.errorOutput = QString::fromUtf8(process.readAllStandardError());
    ErrorLog::info(QStringLiteral("%1 ended (code %2%3): %4 | %5")
                       .arg(label)
                       .arg(outcome.exitCode)
                       .arg(outcome.timedOut  ? QStringLiteral(", time limit")
                            : outcome.crashed ? QStringLiteral(", crashed")
                                              : QString())
                       .arg(clipped(outcome.output.trimmed()), clipped(outcome.errorOutput.trimmed())));
    return outcome;
}

quint64 startedCount()
{
    return started.load();
}

} // namespace ChildRun
