#include "core/platform/system_color_scheme.h"

#include "core/platform/dwm_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QTimer>

SystemColorScheme::SystemColorScheme(QObject* parent) : QObject(parent)
{
    m_dark = read();
    if (qApp)
        qApp->installEventFilter(this);
}

bool SystemColorScheme::read() const
{
    if (const std::optional<bool> light = ZarnDwm::appsUseLightTheme())
        return !*light;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void SystemColorScheme::refresh()
{
    m_pending = false;
    // The application palette is ours; an empty palette resolves to the platform's own for the reading.
    m_reading = true;
    const QPalette own = QGuiApplication::palette();
    const bool ownSet = QGuiApplication::testAttribute(Qt::AA_SetPalette);
    if (ownSet)
        QGuiApplication::setPalette(QPalette());
    const bool dark = read();
    if (ownSet)
        QGuiApplication::setPalette(own);
    m_reading = false;
    if (dark != m_dark) {
        m_dark = dark;
        emit changed(dark);
    }
}

bool SystemColorScheme::eventFilter(QObject* watched, QEvent* event)
{
    // The platform announces a changed theme or palette to every window; our own palette changes
    // arrive as ApplicationPaletteChange and are not a reason to look again.
    if (!m_reading && !m_pending && event->type() == QEvent::ThemeChange) {
        m_pending = true;
        QTimer::singleShot(0, this, &SystemColorScheme::refresh);
    }
    return QObject::eventFilter(watched, event);
}
