#pragma once

#include "core/plan/plan_enums.h"

#include <QPointF>
#include <span>

class QPainter;
class QPainterPath;

// Dashed strokes of the plan overlays. The dash lengths are fixed canvas units and restart at the
// start of every contour; a pen's own dash pattern scales with its width and runs on across
// contours, so the dashes are walked here and each one is drawn with the painter's current pen.
namespace OverlayDash {

// Alternating dash and gap lengths of the style, first entry a dash; empty for solid.
std::span<const double> pattern(MeasurementLineStyle style);

// The segment a–b: solid is one line (also of zero length); any other style walks its dashes from
// a and draws nothing for a segment of zero length.
void line(QPainter& painter, const QPointF& a, const QPointF& b, MeasurementLineStyle style);

// Solid strokes the whole path at once; any other style dashes each contour of the (flattened)
// path on its own and draws every dash as its own open polyline.
void path(QPainter& painter, const QPainterPath& path, MeasurementLineStyle style);

} // namespace OverlayDash
