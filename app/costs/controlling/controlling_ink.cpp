/*
 * Adapts fixed design values to the surroundings: colours to a dark theme, and font sizes to the
 * width at hand.
 */
#include "costs/controlling/controlling_ink.h"

#include "core/theme/zarn_theme_context.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>

QColor controllingInk(quint32 light)
{
    if (!zarnIsDark())
        return QColor::fromRgba(light);
    const ZarnThemeTokens& t = zarn();
    // The whole value is compared, alpha included; a light colour without a case here keeps its
    // look in the dark.
    switch (light) {
    case 0xFFFFFFFF:
        return t.surface.toQColor();
    case 0xFF263B4D:
    case 0xFF334657:
        return t.text.toQColor();
    case 0xFFDCE3E9:
    case 0xFFE4E9ED:
    case 0xFFEDF1F4:
    case 0xFFE8EDF1:
        return t.border.toQColor();
    case 0xFFF5F7F9:
    case 0xFFF2F5F8:
    case 0xFFFBFCFD:
        return t.surfaceAlt.toQColor();
    case 0xFF657482:
    case 0xFF53616E:
    case 0xFF71808E:
        return t.textMuted.toQColor();
    default:
        return QColor::fromRgba(light);
    }
}

QFont fittedFont(QFont font, const QString& text, double width, double minimumPixels)
{
    // The theme's fonts are sized in points at 96 dots per inch: a pixel is 0.75 points.
    if (font.pointSizeF() <= 0)
        font.setPointSizeF(font.pixelSize() * 0.75);
    double points = font.pointSizeF();
    // From 8.625 points with a minimum of 9 pixels (6.75 points) at most five steps follow. The
    // 1e-9 keeps rounding from losing the last one.
    while (points - 0.375 >= minimumPixels * 0.75 - 1e-9 && QFontMetricsF(font).horizontalAdvance(text) > width) {
        points -= 0.375;
        font.setPointSizeF(points);
    }
    return font;
}
