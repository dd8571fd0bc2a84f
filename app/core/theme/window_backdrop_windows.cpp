/*
 * Finds the main window by its object name and sets its title bar and backdrop through the desktop
 * window manager. The dark title bar is set first and does not depend on the build; frame and
 * backdrop follow when the build is new enough.
 */
#include "core/theme/window_backdrop_windows.h"

#include "core/platform/dwm_window.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QSysInfo>

const QString& WindowBackdrop::mainWindowClassName()
{
    static const QString name = QStringLiteral("ZARNOVA_MAIN_WINDOW_CLASS_1");
    return name;
}

int WindowBackdrop::buildFromVersionText(const QString& text)
{
    static const QRegularExpression build(QStringLiteral("Build (\\d+)"));
    const QRegularExpressionMatch m = build.match(text);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    // A number too large for an int, such as "Build 99999999999", counts as no number and gives 0.
    const int value = m.captured(1).toInt(&ok);
    return ok ? value : 0;
}

int WindowBackdrop::windowsBuild()
{
#ifdef Q_OS_WIN
    // kernelVersion is "10.0.22621"; written the way the system's own version text puts it.
    const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    // "10.0.22621" splits into three parts and adds " (Build 22621)", which the parser turns into
    // 22621.
    const QString text = QSysInfo::prettyProductName() +
                         (parts.size() >= 3 ? QStringLiteral(" (Build %1)").arg(parts.at(2)) : QString());
    return buildFromVersionText(text);
#else
    return buildFromVersionText(QSysInfo::prettyProductName());
#endif
}

bool WindowBackdrop::glassSupported()
{
    // The comparison is strict: 22620 gives false, 22621 gives true.
    return windowsBuild() > 22620;
}

// The handle() test comes before winId(), because winId() would create a native window for one
// that has none yet.
WId WindowBackdrop::hwnd()
{
    // The first top-level window of this process that carries the main window's name.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->objectName() == mainWindowClassName() && window->handle())
            return window->winId();
    return 0;
}

bool WindowBackdrop::set(WId window, int attribute, qint32 value)
{
    return ZarnDwm::setAttribute(window, attribute, value);
}

void WindowBackdrop::extendFrame(WId window, bool glass)
{
    // Margins of -1 stretch the frame over the whole client area; 0 takes that back.
    const qint32 m = glass ? -1 : 0;
    ZarnDwm::extendFrame(window, ZarnDwm::Margins{m, m, m, m});
}

bool WindowBackdrop::apply(bool dark, bool glass)
{
    if (qEnvironmentVariableIsSet("ZARNOVA_UI_TEST"))
        return false;
    if (!ZarnDwm::available())
        return false; // no such window manager here: glass shows its colours without the backdrop
    const WId window = hwnd();
    if (!window)
        return false;
    set(window, ZarnDwm::kImmersiveDarkMode, dark ? 1 : 0);
    if (!glassSupported())
        return false;
    // Runs for both values of `glass`, so that leaving glass resets the margins and the backdrop
    // type.
    extendFrame(window, glass);
    const bool ok = set(window, ZarnDwm::kSystemBackdropType, glass ? 2 : 1);
    return glass && ok;
}
