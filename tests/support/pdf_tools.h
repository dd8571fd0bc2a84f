#pragma once

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <vector>

#if defined(Q_OS_UNIX)
#include <QFile>
#include <QTemporaryFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <QProcess>
#endif

// The command-line PDF tools (poppler's pdftotext, pdffonts, pdfinfo, pdfimages and qpdf), and
// xmllint, run on files the tests wrote, to read them back as other programs do.
namespace ZarnPdfTools {

struct Run {
    // -1 when the tool is not installed or did not finish.
    int exitCode = -1;
    QString out;
    QString err;
};

inline bool available(const QStringList& tools)
{
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    }
    return true;
}

#if defined(Q_OS_UNIX)
namespace Detail {

inline QString readAll(QFile& file)
{
    file.seek(0);
    return QString::fromUtf8(file.readAll());
}

} // namespace Detail
#endif

inline Run run(const QString& tool, const QStringList& arguments)
{
    Run result;
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return result;
#if defined(Q_OS_UNIX)
    // posix_spawn rather than QProcess: Qt starts its child with a vfork-like clone whose child
    // runs the thread sanitizer's hooks on the parent's memory, which leaves it reporting races
    // that are none in the tests run after. posix_spawn's child stays inside the C library.
    QTemporaryFile out;
    QTemporaryFile err;
    if (!out.open() || !err.open())
        return result;
    QList<QByteArray> words{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        words.append(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.handle(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.handle(), 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0 && errno != EINTR)
            return result;
        if (timer.elapsed() > 60000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return result;
        }
        QThread::msleep(5);
    }
    if (!WIFEXITED(status))
        return result;
    result.exitCode = WEXITSTATUS(status);
    result.out = Detail::readAll(out);
    result.err = Detail::readAll(err);
#else
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
#endif
    return result;
}

// The text of pages first to last (from 1) in reading order; -1 for the last page.
inline QString text(const QString& pdf, int first = 1, int last = -1)
{
    QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"),
                          QString::number(first)};
    if (last > 0)
        arguments << QStringLiteral("-l") << QString::number(last);
    return run(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-")).out;
}

// The value of one line of pdfinfo ("Title", "Pages", "Page size").
inline QString info(const QString& pdf, const QString& key)
{
    const QStringList lines = run(QStringLiteral("pdfinfo"), {pdf}).out.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

} // namespace ZarnPdfTools
