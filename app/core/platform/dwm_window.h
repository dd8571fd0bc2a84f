#pragma once

#include <QWindow>
#include <optional>

// The Desktop Window Manager calls the window frame needs. On Windows they are bound by name from
// dwmapi.dll at first use; elsewhere there is no such manager and every call reports false.
namespace ZarnDwm {

struct Margins {
    qint32 left = 0;
    qint32 right = 0;
    qint32 top = 0;
    qint32 bottom = 0;
};

constexpr int kImmersiveDarkMode = 20;
constexpr int kSystemBackdropType = 38;

// Whether this system has the manager at all.
bool available();
// DwmSetWindowAttribute with a 4-byte value; true when the call returned 0.
bool setAttribute(WId window, int attribute, qint32 value);
// DwmExtendFrameIntoClientArea; true when the call returned 0.
bool extendFrame(WId window, const Margins& margins);

// The Windows setting "AppsUseLightTheme" of the current user; nullopt when it cannot be read
// (and always on other systems).
std::optional<bool> appsUseLightTheme();
// Dark or light title bar after the Windows setting; nothing when the setting cannot be read.
void applyTitleBarTheme(WId window);

} // namespace ZarnDwm
