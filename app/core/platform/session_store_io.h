#pragma once

#include <QString>
#include <optional>

// The signed-in cloud session kept in memory only, for when it is not stored in the database.
// Nothing here outlives the process or reaches the disk or the log.
class SessionStore {
public:
    // A non-empty text is kept under "cloud.session"; null or the empty text removes it.
    static void write(const std::optional<QString>& text);
    static std::optional<QString> read();
};
