/*
 * Draws a symbol by writing its name in the icon font, where a ligature turns the word into one
 * glyph. The font is registered on first need; pixmap() draws anew each time, and cached() keeps
 * what it drew.
 */
#include "core/ui/zarn_icons.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <mutex>

#include "core/util/zarn_font_lock.h"

namespace {

QString iconFamily()
{
    // Runs once, even with several threads; a failure is kept too and not tried again.
    static const QString family = [] {
        const std::unique_lock fonts(ZarnFontLock::mutex());
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/icons/material-icons-outlined.woff2"));
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

} // namespace

bool ZarnIcons::available()
{
    return !iconFamily().isEmpty();
}

QFont ZarnIcons::font(int px)
{
    QFont f(iconFamily());
    f.setPixelSize(px);
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QPixmap ZarnIcons::pixmap(const QString& name, int px, const QColor& color, qreal devicePixelRatio)
{
    // A size of 24 at ratio 1.5 gives 36 × 36 real pixels, while painting below still counts in
    // 24.
    QPixmap pm(QSize(px, px) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    // Without the font the ligature would show as a word; an empty square is better.
    if (!available())
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font(px));
    p.setPen(color);
    p.drawText(QRect(0, 0, px, px), Qt::AlignCenter, name);
    return pm;
}

const QPixmap& ZarnIcons::cached(const QString& name, int px, const QColor& color, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> icons;
    // A key reads like "task_alt|18|ffff0000|1.5"; the colour includes its alpha.
    const QString key = name + QLatin1Char('|') + QString::number(px) + QLatin1Char('|') +
                        QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(devicePixelRatio);
    const auto it = icons.constFind(key);
    if (it != icons.constEnd())
        return *it;
    // Bounds the memory. A returned reference holds only until a later call adds an icon or clears
    // the hash.
    if (icons.size() > 512)
        icons.clear();
    return *icons.insert(key, pixmap(name, px, color, devicePixelRatio));
}

QIcon ZarnIcons::icon(const QString& name, int px, const QColor& color)
{
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return QIcon(pixmap(name, px, color, dpr));
}
