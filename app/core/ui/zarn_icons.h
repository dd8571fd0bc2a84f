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
    // The same, drawn once per name, size, colour and pixel ratio and kept (UI thread only): for
    // painters that draw the same few icons in every row.
    static const QPixmap& cached(const QString& name, int px, const QColor& color, qreal devicePixelRatio);
    static QIcon icon(const QString& name, int px, const QColor& color);
};
