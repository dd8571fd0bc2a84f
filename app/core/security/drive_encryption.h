#pragma once

#include <QString>
#include <functional>

#include "core/util/zarn_task.h"

enum class DriveEncryptionState { on, off, inProgress, suspended, unknown };

// Whether the drive holding a path is protected by BitLocker.
class DriveEncryption {
public:
    // Asks in a background task; the answer comes on the receiver's thread while it lives. Never
    // fails: no answer gives unknown. Off Windows there is no BitLocker to ask.
    static ZarnTask::Handle check(QObject* receiver, const QString& path,
                                  std::function<void(DriveEncryptionState)> onResult);
    static DriveEncryptionState fromShellValue(const QString& text);
    // "D:" for a path that starts with a drive letter, else "C:".
    static QString driveOf(const QString& path);
};
