#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <vector>

// The sqlite3 shell's own time for one statement on a database file ("Run Time: real 0.004 …"),
// the median of `rounds` runs in milliseconds; a negative value without the shell or its timing.
inline double sqliteShellMillis(const QString& file, const QString& sql, int rounds = 7)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return -1;
    std::vector<double> times;
    const QRegularExpression real(QStringLiteral("Run Time: real ([0-9.]+)"));
    for (int round = 0; round < rounds; ++round) {
        QProcess process;
        // The shell times statements it reads, not one given on its command line.
        process.start(shell, {QStringLiteral("-readonly"), QStringLiteral("-cmd"), QStringLiteral(".timer on"), file});
        process.write((sql + QLatin1Char('\n')).toUtf8());
        process.closeWriteChannel();
        if (!process.waitForFinished(60000))
            return -1;
        const QRegularExpressionMatch match = real.match(QString::fromUtf8(process.readAllStandardOutput()));
        if (!match.hasMatch())
            return -1;
        times.push_back(match.captured(1).toDouble() * 1000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
