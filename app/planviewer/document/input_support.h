#pragma once

// Small helpers the pointer controllers share.
#include "core/plan/plan_lists.h"
#include "core/plan/zarn_room.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <optional>

namespace PlanInput {

// Document distance under which a double click's second point repeats the first.
inline constexpr double duplicatePointDistance = 12;

inline double distance(const QPointF& a, const QPointF& b)
{
    return QLineF(a, b).length();
}

template <class T> T* findById(const PlanList<T>& list, const std::optional<QString>& id)
{
    return id ? PlanRecordRef<T>{list, *id}.get() : nullptr;
}

inline RoomOpening* findOpening(ZarnRoom& room, const QString& id)
{
    for (RoomOpening& opening : room.openings)
        if (opening.id == id)
            return &opening;
    return nullptr;
}

// The last point is dropped when it repeats the one before (the second press of a double click).
inline void dropDuplicateLast(QList<QPointF>& points)
{
    if (points.size() >= 2 &&
        distance(points.at(points.size() - 1), points.at(points.size() - 2)) < duplicatePointDistance)
        points.removeLast();
}

} // namespace PlanInput
