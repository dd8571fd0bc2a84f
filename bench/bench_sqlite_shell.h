#pragma once

#include "bench_timing.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// One sqlite3 shell kept open on a database file for many rounds, so that its page cache and
// parsed schema stay warm from round to round as the program's connection does. A round's rows
// go to /dev/null (the shell still reads and formats every value); the round is timed by the
// wall clock from handing its statements over until the shell answers after the last of them,
// the way the program's side is timed (the shell's own ".timer" counts whole milliseconds per
// statement and leaves out what lies between them).
class SqliteShellSession {
public:
    explicit SqliteShellSession(const QString& file, bool readOnly = true)
    {
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (shell.isEmpty())
            return;
        QStringList arguments{QStringLiteral("-batch"), file};
        if (readOnly)
            arguments.prepend(QStringLiteral("-readonly"));
        m_process.start(shell, arguments);
        m_open = m_process.waitForStarted(10000);
    }
    ~SqliteShellSession()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    SqliteShellSession(const SqliteShellSession&) = delete;
    SqliteShellSession& operator=(const SqliteShellSession&) = delete;

    // Milliseconds of one round of `sql`; negative without the shell, on an error it printed or
    // when it did not answer within a minute.
    double roundMs(const QString& sql)
    {
        if (!m_open)
            return -1;
        const QByteArray marker = "zarn-bench-round-" + QByteArray::number(++m_round);
        const QByteArray input = ".output /dev/null\n" + sql.toUtf8() + "\n.output\n.print " + marker + "\n";
        QByteArray answer;
        QElapsedTimer timer;
        timer.start();
        m_process.write(input);
        while (!answer.contains(marker)) {
            if (!m_process.waitForReadyRead(60000))
                return -1;
            answer += m_process.readAllStandardOutput();
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!m_process.readAllStandardError().isEmpty())
            return -1;
        return ms;
    }

private:
    QProcess m_process;
    bool m_open = false;
    int m_round = 0;
};

// The shell's time for the statements of `sql` on a database file: the median of `rounds`
// rounds in one session after an untimed warm-up round, in milliseconds; negative without the
// shell or on an error. Read-only unless told. Where the program's side is timed next to it,
// pairedWithShell below measures both in turns.
inline double sqliteShellMillis(const QString& file, const QString& sql, int rounds = 7, bool readOnly = true)
{
    SqliteShellSession shell(file, readOnly);
    if (shell.roundMs(sql) < 0)
        return -1;
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const double ms = shell.roundMs(sql);
        if (ms < 0)
            return -1;
        times.push_back(ms);
    }
    return ZarnBenchTiming::median(times);
}

// The program's and the shell's time for the same work, measured in turns.
struct ShellPairing {
    double programMs = -1;
    double shellMs = -1; // negative: no shell or no answer from it
    // The median of the rounds' own ratios and their spread.
    double ratio = 0, lowestRatio = 0, highestRatio = 0;
};

// `body` and the statements `sql` in the shell in turns, one untimed warm-up of each first, then
// `rounds` pairs whose order alternates (program first, then shell first), so that a change of
// the machine's load falls on both sides alike; medians of each side and of the pairs' ratios.
inline ShellPairing pairedWithShell(const QString& file, const QString& sql, int rounds,
                                    const std::function<void()>& body, bool readOnly = true)
{
    ShellPairing pairing;
    SqliteShellSession shell(file, readOnly);
    const auto timedBody = [&] {
        QElapsedTimer timer;
        timer.start();
        body();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    timedBody();
    const bool withShell = shell.roundMs(sql) >= 0;
    std::vector<double> program, shellTimes, ratios;
    for (int round = 0; round < rounds; ++round) {
        double ours = 0, theirs = -1;
        if (round % 2 == 0) {
            ours = timedBody();
            if (withShell)
                theirs = shell.roundMs(sql);
        } else {
            if (withShell)
                theirs = shell.roundMs(sql);
            ours = timedBody();
        }
        program.push_back(ours);
        if (theirs > 0) {
            shellTimes.push_back(theirs);
            ratios.push_back(ours / theirs);
        }
    }
    pairing.programMs = ZarnBenchTiming::median(program);
    if (shellTimes.size() == program.size()) {
        pairing.shellMs = ZarnBenchTiming::median(shellTimes);
        pairing.ratio = ZarnBenchTiming::median(ratios);
        pairing.lowestRatio = *std::min_element(ratios.begin(), ratios.end());
        pairing.highestRatio = *std::max_element(ratios.begin(), ratios.end());
    }
    return pairing;
}

// One line for a pairing: the shell's median and the ratios of `what` to it.
inline void printShellPairing(const char* what, const ShellPairing& pairing, const char* statements = "same SELECT")
{
    if (pairing.shellMs > 0)
        std::printf("%s in the sqlite3 shell, in turns: median %.1f ms; ratio %s / shell, median of the pairs %.2f "
                    "(%.2f to %.2f), of the medians %.2f\n",
                    statements, pairing.shellMs, what, pairing.ratio, pairing.lowestRatio, pairing.highestRatio,
                    pairing.programMs / pairing.shellMs);
    else
        std::printf("%s in the sqlite3 shell: no shell or no timing from it, ratio of %s not measured\n", statements,
                    what);
}
