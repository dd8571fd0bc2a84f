/*
 * Starts programs that outlive their starter and later finds them again by process id alone. Since
 * the system reuses ids, end() compares the running process with the expected program before it
 * ends anything. Windows answers through process handles, the other branch through the files under
 * /proc.
 */
#include "core/platform/detached_process.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/types.h>
#endif

namespace DetachedProcess {

std::optional<qint64> start(const QString& program, const QStringList& arguments, QString* error)
{
    // The local object may go out of scope because a detached child does not belong to it.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0) {
        if (error)
            *error = process.errorString();
        return std::nullopt;
    }
    return pid;
}

#ifdef Q_OS_WIN

bool running(qint64 pid)
{
    HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!handle)
        return false;
    // A process handle becomes signalled when the process exits, so a zero wait that times out
    // means it is still running.
    const bool alive = WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
    CloseHandle(handle);
    return alive;
}

bool end(qint64 pid, const QString& program, const QString& /*firstArgument*/)
{
    HANDLE handle = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!handle)
        return false;
    wchar_t image[32768];
    DWORD size = DWORD(sizeof(image) / sizeof(image[0]));
    bool ours = false;
    if (QueryFullProcessImageNameW(handle, 0, image, &size))
        ours = QFileInfo(QString::fromWCharArray(image, int(size)))
                   .canonicalFilePath()
                   .compare(QFileInfo(program).canonicalFilePath(), Qt::CaseInsensitive) == 0;
    // The handle stays open from check to termination, so the id cannot pass to another process in
    // between.
    const bool ended = ours && TerminateProcess(handle, 1);
    CloseHandle(handle);
    return ended;
}

#else

namespace {

QStringList commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList parts;
    for (const QByteArray& part : file.readAll().split('\0'))
        parts << QString::fromLocal8Bit(part);
    // Each argument ends with a NUL, so "prog\0serve\0" splits into "prog", "serve" and an empty
    // piece, which is dropped here.
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

QString processImage(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
}

} // namespace

bool running(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // A zombie ("Z") has ended already.
    const QByteArray text = status.readAll();
    // The name in parentheses may itself contain spaces or a ')', so the last one is sought. In
    // "12 (a) b) Z 1" the state is the letter two places after it.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

bool end(qint64 pid, const QString& program, const QString& firstArgument)
{
    // Zero and negative ids would make kill() address whole groups.
    if (pid <= 0 || !running(pid))
        return false;
    const QStringList arguments = commandLine(pid);
    if (arguments.size() < 2 || arguments.at(1) != firstArgument)
        return false;
    const QString expected = QFileInfo(program).canonicalFilePath();
    // An unresolvable program path is refused, as it would otherwise equal an unreadable process
    // image, both being empty.
    if (expected.isEmpty() || processImage(pid) != expected)
        return false;
    // True means the signal was sent; the process may still be shutting down.
    return ::kill(pid_t(pid), SIGTERM) == 0;
}

#endif

} // namespace DetachedProcess
