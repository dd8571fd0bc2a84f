#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The per-user secret key that stands in for the Windows data protection elsewhere: 32 random
// bytes in a file of mode 0600 inside a folder of mode 0700 in the user's configuration
// location, never in the data folder.
class UserKeyFile {
public:
    static constexpr int keySize = 32;

    // <config location>/zarnova-keys
    static QString defaultFolder();
    static QString fileName() { return QStringLiteral("data-protection.key"); }

    // The key of this user, read once and kept for the process; null when it cannot be had.
    static std::optional<QByteArray> key();

    // Reads the key in `folder`, creating it when there is none. Safe against other processes
    // doing the same at once: the first complete file wins and everybody reads that one.
    static std::optional<QByteArray> loadOrCreate(const QString& folder);
};
