/*
 * Asks the Windows shell, through a PowerShell process in a background task, for the BitLocker
 * state of a path's drive. check reduces the path with driveOf, waits for the process and hands
 * its output to fromShellValue. A failed start, a timeout, a cancelled task and unexpected output
 * all end as unknown.
 */
#include "core/security/drive_encryption.h"

#ifdef Q_OS_WIN
#include <QDeadlineTimer>
#include <QProcess>
#endif

ZarnTask::Handle DriveEncryption::check(QObject* receiver, const QString& path,
                                        std::function<void(DriveEncryptionState)> onResult)
{
#ifdef Q_OS_WIN
    // Only a letter and a colon reach the command, so a quote in the path cannot break the
    // PowerShell string.
    const QString drive = driveOf(path);
    return ZarnTask::run(
        receiver,
        [drive](const ZarnTask::Token& token) {
            QProcess process;
            process.start(QStringLiteral("powershell.exe"),
                          {QStringLiteral("-NoLogo"), QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                           QStringLiteral("-Command"),
                           QStringLiteral("(New-Object -ComObject Shell.Application).NameSpace('") + drive +
                               QStringLiteral("').Self.ExtendedProperty('System.Volume.BitLockerProtection')")});
            if (!process.waitForStarted())
                return DriveEncryptionState::unknown;
            // A hanging query is ended rather than left running in the background, and so is one
            // nobody waits for any more.
            const QDeadlineTimer deadline(15000);
            // Waiting in slices of 100 ms lets a cancellation or the 15-second limit take effect
            // soon. The state is checked as well because waitForFinished also returns false for a
            // process that has already ended.
            while (!process.waitForFinished(100) && process.state() != QProcess::NotRunning) {
                if (token.cancelled() || deadline.hasExpired()) {
                    process.kill();
                    // Gives the killed process up to a second to end before its QProcess is
                    // destroyed.
                    process.waitForFinished(1000);
                    return DriveEncryptionState::unknown;
                }
            }
            // The exit code is not needed: a failed query prints no known number and so reads as
            // unknown.
            return fromShellValue(QString::fromLocal8Bit(process.readAllStandardOutput()));
        },
        std::move(onResult));
#else
    Q_UNUSED(path);
    // Goes through a task here too, so the caller gets a handle and its answer by the same route
    // as on Windows.
    return ZarnTask::run(
        receiver, [] { return DriveEncryptionState::unknown; }, std::move(onResult));
#endif
}

DriveEncryptionState DriveEncryption::fromShellValue(const QString& text)
{
    // The output ends in a line break, so "1\r\n" has to become "1" before the comparisons. They
    // compare text, not numbers: "01" or an empty output is unknown.
    const QString value = text.trimmed();
    if (value == QLatin1String("1") || value == QLatin1String("6"))
        return DriveEncryptionState::on;
    if (value == QLatin1String("2"))
        return DriveEncryptionState::off;
    if (value == QLatin1String("3") || value == QLatin1String("4"))
        return DriveEncryptionState::inProgress;
    if (value == QLatin1String("5"))
        return DriveEncryptionState::suspended;
    return DriveEncryptionState::unknown;
}

QString DriveEncryption::driveOf(const QString& path)
{
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':')) {
        const QChar letter = path.at(0);
        // Only ASCII letters count as drives: "d:/plans" gives "D:", while "4:/plans" and a
        // relative path fall through to "C:".
        if ((letter >= QLatin1Char('A') && letter <= QLatin1Char('Z')) ||
            (letter >= QLatin1Char('a') && letter <= QLatin1Char('z')))
            return letter.toUpper() + QStringLiteral(":");
    }
    return QStringLiteral("C:");
}
