#pragma once

#include <QFileDevice>
#include <QString>

namespace ZarnPlatform {

// Flushes the file's buffers and asks the system to put its bytes on the disk.
bool syncToDisk(QFileDevice& file);

// Moves `from` over `to` in one atomic step, replacing an existing `to`. On failure `to` is
// left as it was and the error text is set.
bool replaceFile(const QString& from, const QString& to, QString* error = nullptr);

} // namespace ZarnPlatform
