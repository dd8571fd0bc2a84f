#pragma once

#include <QFuture>
#include <QString>

enum class DriveEncryptionState { on, off, inProgress, suspended, unknown };

// Whether the drive holding a path is protected by BitLocker.
class DriveEncryption {
public:
    // Never fails: no answer gives unknown. Off Windows there is no BitLocker to ask.
    static QFuture<DriveEncryptionState> check(const QString& path);
    static DriveEncryptionState fromShellValue(const QString& text);
    // "D:" for a path that starts with a drive letter, else "C:".
    static QString driveOf(const QString& path);
};
