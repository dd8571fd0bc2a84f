/*
 * Looks up two window-manager functions by name at run time and calls them through typed pointers,
 * so a missing library or function becomes a false result. applyTitleBarTheme reads the user's
 * theme value from the registry and hands its inverse to setAttribute. Builds for other systems
 * get stubs that report false or nothing.
 */
#include "core/platform/dwm_window.h"

#ifdef Q_OS_WIN
#include <QLibrary>
#include <QSettings>
#endif

namespace ZarnDwm {

#ifdef Q_OS_WIN
namespace {

using SetAttributeFn = long(__stdcall*)(void*, unsigned long, const void*, unsigned long);
using ExtendFrameFn = long(__stdcall*)(void*, const Margins*);

QLibrary& dwmapi()
{
    // One object for the process; QLibrary does not unload when it is destroyed, so resolved
    // pointers stay usable.
    static QLibrary library(QStringLiteral("dwmapi"));
    return library;
}

} // namespace

bool available()
{
    return dwmapi().resolve("DwmSetWindowAttribute") != nullptr;
}

bool setAttribute(WId window, int attribute, qint32 value)
{
    auto fn = reinterpret_cast<SetAttributeFn>(dwmapi().resolve("DwmSetWindowAttribute"));
    if (!fn || !window)
        return false;
    return fn(reinterpret_cast<void*>(window), static_cast<unsigned long>(attribute), &value, sizeof(value)) == 0;
}

bool extendFrame(WId window, const Margins& margins)
{
    auto fn = reinterpret_cast<ExtendFrameFn>(dwmapi().resolve("DwmExtendFrameIntoClientArea"));
    if (!fn || !window)
        return false;
    return fn(reinterpret_cast<void*>(window), &margins) == 0;
}

std::optional<bool> appsUseLightTheme()
{
    QSettings key(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant value = key.value(QStringLiteral("AppsUseLightTheme"));
    bool ok = false;
    const int number = value.toInt(&ok);
    // A missing value or one that is not a number must not pass for 0, which means dark.
    if (!value.isValid() || !ok)
        return std::nullopt;
    return number != 0;
}

void applyTitleBarTheme(WId window)
{
    const std::optional<bool> light = appsUseLightTheme();
    // The attribute asks for dark, the setting for light: a stored 1 sends 0, a stored 0 sends 1.
    if (light)
        setAttribute(window, kImmersiveDarkMode, *light ? 0 : 1);
}

#else

bool available()
{
    return false;
}
bool setAttribute(WId, int, qint32)
{
    return false;
}
bool extendFrame(WId, const Margins&)
{
    return false;
}
std::optional<bool> appsUseLightTheme()
{
    return std::nullopt;
}
void applyTitleBarTheme(WId) {}

#endif

} // namespace ZarnDwm
