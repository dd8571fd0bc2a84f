#pragma once

#include "core/plan/plan_markup.h"

#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

// Moving, copying, restoring, resizing, bounding and hit testing of markups.
class MarkupService {
public:
    static void translate(PlanMarkup& markup, const QPointF& delta);
    static PlanMarkup clone(const PlanMarkup& markup, const std::optional<QString>& id = std::nullopt,
                            const std::optional<ZarnDateTime>& createdAt = std::nullopt);
    // Every changeable field of the snapshot into the target; id, planPath, kind and createdAt stay.
    static void applySnapshot(PlanMarkup& target, const PlanMarkup& snapshot);
    // Corners: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    static void resizeFromCorner(PlanMarkup& target, int corner, const QPointF& pointer, const QRectF& startBounds,
                                 const PlanMarkup& snapshot);
    // Index of the topmost markup at the point.
    static std::optional<size_t> hitTest(const std::vector<PlanMarkup>& markups, const QPointF& point);
    static bool hits(const PlanMarkup& markup, const QPointF& point);
    static QRectF bounds(const PlanMarkup& markup);
};
