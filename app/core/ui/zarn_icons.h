#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Outlined symbol icons drawn from the bundled icon font; `name` is the symbol's ligature
// ("dashboard", "task_alt", …).
class ZarnIcons {
public:
    // The icon font at `px` logical pixels (registered on first use).
    static QFont font(int px);
    // True when the icon font could be registered.
    static bool available();
    static QPixmap pixmap(const QString& name, int px, const QColor& color, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString& name, int px, const QColor& color);
};
