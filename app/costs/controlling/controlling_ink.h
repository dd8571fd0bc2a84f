#pragma once

#include <QColor>
#include <QtGlobal>

// A fixed colour of the controlling overview's light design as drawn now: itself in a light
// appearance; in a dark one the white card, the dark text, the light lines and bands and the
// greys of secondary text are replaced by the theme's surface, text, border, alternate surface
// and muted text, while accents and traffic-light colours stay.
QColor controllingInk(quint32 light);
