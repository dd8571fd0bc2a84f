#pragma once

#include "core/plan/plan_enums.h"

#include <QColor>

class QPainter;
class QPainterPath;

// Fills a closed path with an area fill pattern: solid fills it at alpha opacity; every other
// pattern lays a faint tint of the colour over the path with the pattern's lines, dots or figures
// on top, all cut to the path (its fill rule decides the inside, so even-odd cut-outs stay empty).
// The colour's own alpha is ignored. Spacings are canvas units and the pattern's grid starts at the
// top-left corner of the path's bounding box. Transparent or an opacity of 0 or less draws nothing;
// the painter's clip, transform, pen and brush are left as they were.
void drawFillPattern(QPainter& painter, const QPainterPath& path, const QColor& color, AreaFillPattern pattern,
                     double opacity);
