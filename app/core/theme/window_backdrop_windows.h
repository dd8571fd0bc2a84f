#pragma once

#include <QString>
#include <QWindow>

// The main window's frame after the appearance: dark or light title bar and, for glass on
// Windows 11 (build 22621 and later), the system backdrop behind the whole window. Never fails
// loudly: every failure ends in false. On systems without a window manager for this it does nothing.
class WindowBackdrop {
public:
    // The object name the main window's native window carries, so the backdrop finds it.
    static const QString& mainWindowClassName();

    // true only when the glass backdrop was switched on.
    static bool apply(bool dark, bool glass);
    static bool glassSupported();
    static int windowsBuild();
    // The build number in an operating-system version text ("… (Build 22621)"); 0 without one.
    static int buildFromVersionText(const QString& text);

private:
    static WId hwnd();
    static bool set(WId window, int attribute, qint32 value);
    static void extendFrame(WId window, bool glass);
};
