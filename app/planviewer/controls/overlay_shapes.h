#pragma once

#include "core/plan/plan_enums.h"

#include <QPointF>

class QColor;
class QPainter;
class QPen;

// Small figures shared by the overlay painters.
namespace OverlayShapes {

// The sizes in which the markup and the measurement painters differ.
struct EndpointSizes {
    double dotRadius;
    double circleRadius;
    double arrowSide; // half the open arrow's width
    double squareSide;
    bool skipAllWithoutDirection; // false: only the symbols that need a direction are skipped
};

// A line end symbol at tip, the line coming from from: stroked ones with pen, filled ones in its colour.
void endpoint(QPainter& painter, const QPointF& tip, const QPointF& from, const QPen& pen, EndpointSymbol symbol,
              const EndpointSizes& sizes);

// A disc of radius r around c, without outline.
void fillCircle(QPainter& painter, const QPointF& c, double r, const QColor& color);
// A circle's outline of the width, not filled.
void ring(QPainter& painter, const QPointF& c, double r, const QColor& color, double width);

} // namespace OverlayShapes
