#pragma once

#include "core/plan/plan_markup.h"
#include "core/plan/plan_measurement.h"
#include "core/plan/zarn_room.h"

#include <QPointF>
#include <optional>
#include <vector>

// Finding the measurement under the pointer and pulling a click onto nearby geometry.
class PlanInteractionService {
public:
    static constexpr double snapDistance = 14;

    // The topmost (last drawn) measurement hit, or nullptr.
    static PlanMeasurementPtr hitTestMeasurement(const std::vector<PlanMeasurementPtr>& measurements,
                                                 const QPointF& point);
    // The nearest end, midpoint, crossing or alignment closer than 14 units; else the point itself.
    static QPointF snapPoint(const QPointF& point, const std::vector<PlanMarkup>& markups,
                             const std::vector<PlanMeasurementPtr>& measurements, const std::vector<ZarnRoom>& rooms,
                             const std::optional<QPointF>& previous = std::nullopt);
    static std::optional<QPointF> segmentIntersection(const QPointF& a1, const QPointF& a2, const QPointF& b1,
                                                      const QPointF& b2);
};
