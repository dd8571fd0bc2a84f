#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

// The sqlite3 shell's own time for the statements of `sql` on a database file ("Run Time: real
// 0.004 …" after each, added up), the median of `rounds` runs in milliseconds; a negative value
// without the shell or its timing. Read-only unless the statements write.
inline double sqliteShellMillis(const QString& file, const QString& sql, int rounds = 7, bool readOnly = true)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return -1;
    std::vector<double> times;
    const QRegularExpression real(QStringLiteral("Run Time: real ([0-9.]+)"));
    QStringList arguments{QStringLiteral("-cmd"), QStringLiteral(".timer on"), file};
    if (readOnly)
        arguments.prepend(QStringLiteral("-readonly"));
    for (int round = 0; round < rounds; ++round) {
        QProcess process;
        // The shell times statements it reads, not one given on its command line.
        process.start(shell, arguments);
        process.write((sql + QLatin1Char('\n')).toUtf8());
        process.closeWriteChannel();
        if (!process.waitForFinished(60000))
            return -1;
        double seconds = 0;
        bool timed = false;
        for (const QRegularExpressionMatch& match :
             real.globalMatch(QString::fromUtf8(process.readAllStandardOutput()))) {
            seconds += match.captured(1).toDouble();
            timed = true;
        }
        if (!timed)
            return -1;
        times.push_back(seconds * 1000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
