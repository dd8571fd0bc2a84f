#pragma once

// Helpers the session's operation files share; not for use outside them.
#include "core/domain/id_factory.h"
#include "core/plan/plan_lists.h"

#include <QString>
#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace SessionOps {

// The message of an operation that is not built yet.
inline QString preparing()
{
    return QStringLiteral("Dieser Bereich ist in Vorbereitung.");
}

// The id of a new record.
inline QString newId()
{
    return QString::number(ZarnIdFactory::uniqueMicros());
}

template <class T> std::ptrdiff_t indexOfId(const std::vector<T>& list, const QString& id)
{
    const auto found =
        std::find_if(list.begin(), list.end(), [&id](const T& item) { return PlanLists::idOf(item) == id; });
    return found == list.end() ? -1 : std::distance(list.begin(), found);
}

// Removes every record with the id and hands back the first one removed.
template <class T> std::optional<T> removeById(std::vector<T>& list, const QString& id)
{
    std::optional<T> removed;
    for (auto it = list.begin(); it != list.end();) {
        if (PlanLists::idOf(*it) == id) {
            if (!removed)
                removed = std::move(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

// Inserts at the index, or at the nearer end when the list has shrunk since.
template <class T> void insertClamped(std::vector<T>& list, std::ptrdiff_t index, T item)
{
    const auto at = std::clamp<std::ptrdiff_t>(index, 0, std::ptrdiff_t(list.size()));
    list.insert(list.begin() + at, std::move(item));
}

} // namespace SessionOps
