#pragma once

#include "core/theme/zarn_theme.h"

#include <QPainter>
#include <QRectF>

// The miniature window of a style card: a navigation strip in the sidebar's gradient, a title
// bar, a small card with three lines and an accent button, on the page colour of the token set
// (a pastel gradient for glass, whose page is transparent). No widget code.
class ThemeMiniaturePainter {
public:
    static void paint(QPainter& p, const QRectF& rect, const ZarnThemeTokens& tokens);
};
