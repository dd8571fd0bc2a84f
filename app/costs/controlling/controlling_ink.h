#pragma once

#include <QColor>
#include <QtGlobal>

// A fixed colour of the controlling overview's light design as drawn now: itself in a light
// appearance; in a dark one the white card, the dark text, the light lines and bands and the
// greys of secondary text are replaced by the theme's surface, text, border, alternate surface
// and muted text, while accents and traffic-light colours stay.
QColor controllingInk(quint32 light);

class QFont;
class QString;

// The font made smaller in steps of half a pixel until the text fits the width, at most down to
// `minimumPixels` (the caller cuts what still does not fit).
QFont fittedFont(QFont font, const QString& text, double width, double minimumPixels);
