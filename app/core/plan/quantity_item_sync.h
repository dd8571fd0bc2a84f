#pragma once

#include "core/data/zarn_executor.h"
#include "core/format/zarn_json.h"
#include "core/plan/plan_room_sync.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

// The quantity items derived from a saved plan viewer state: one row per measurement, per
// room metric assigned to an LV position and per manual adjustment, each placed in its plan
// room and linked to the LV node its position stands for. Runs after the plan rooms of the
// same save, inside the caller's transaction.
class QuantityItemSync {
public:
    static void syncQuantityItems(ZarnExecutor& tx, const QString& projectId, const ordered_json& state,
                                  const PlanRoomSync::PlanResolver& resolve, const QString& timestamp);

    // The key units compare by: trimmed, lower case, no blanks, with the usual spellings of
    // m², m³, pieces and running metres folded together.
    static QString unitKey(const QString& unit);
    // The point a measurement is placed by: its position, the midpoint of its end points, or
    // the mean of its vertices; none when it has no usable point. Throws when "points" is
    // consulted and is not a list.
    static std::optional<QPointF> centroid(const ordered_json& measurement);
    static bool insidePolygon(const QPointF& point, const QList<QPointF>& polygon);
};
