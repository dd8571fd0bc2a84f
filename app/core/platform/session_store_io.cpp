#include "core/platform/session_store_io.h"

#include <QHash>

#include <mutex>

namespace {

const QString sessionKey = QStringLiteral("cloud.session");

// Locked although only the UI thread uses it today: workers may read the session later.
std::mutex mutex;
QHash<QString, QString>& values()
{
    static QHash<QString, QString> map;
    return map;
}

} // namespace

void SessionStore::write(const std::optional<QString>& text)
{
    std::lock_guard lock(mutex);
    if (!text || text->isEmpty())
        values().remove(sessionKey);
    else
        values().insert(sessionKey, *text);
}

std::optional<QString> SessionStore::read()
{
    std::lock_guard lock(mutex);
    const auto it = values().constFind(sessionKey);
    if (it == values().constEnd())
        return std::nullopt;
    return *it;
}
