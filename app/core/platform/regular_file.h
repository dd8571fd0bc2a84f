#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace ZarnPlatform {

// The bytes of the regular file at the path; nothing for a missing file, a folder, a pipe or a
// device, a file larger than maxBytes (never read whole) and a read error. Never waits for a
// writer. Safe on any thread.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

} // namespace ZarnPlatform
