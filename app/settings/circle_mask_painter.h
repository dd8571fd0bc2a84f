#pragma once

#include "core/ui/app_export.h"

#include <QRectF>

class QPainter;

// The mask over the crop square: outside the circle dimmed, the circle outlined in white.
class ZARN_APP_EXPORT CircleMaskPainter {
public:
    static constexpr double inset = 2;
    static constexpr double shadeOpacity = 0.45;
    static constexpr double outlineOpacity = 0.9;
    static constexpr double outlineWidth = 2;

    static void paint(QPainter& p, const QRectF& square);
};
