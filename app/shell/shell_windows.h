#pragma once

#include "core/format/zarn_json.h"
#include "core/ui/app_export.h"

#include <QString>
#include <functional>

class QWidget;

// Further windows of this process, each made from an arguments text. A window is addressed by
// its widget; messages reach it through the method handler it sets. Every operation fails with
// ZarnError.
class ZARN_APP_EXPORT ShellWindows {
public:
    using MethodHandler = std::function<ordered_json(const QString& method, const ordered_json& argument)>;
    using Factory = std::function<QWidget*(const QString& arguments)>;

    // Makes the window the arguments describe; with `hiddenAtLaunch` it stays hidden until show().
    static QWidget* create(const QString& arguments, bool hiddenAtLaunch);
    static void show(QWidget* window);
    // Calls the window's method handler; a window without a handler answers false.
    static ordered_json invoke(QWidget* window, const QString& method, const ordered_json& argument);

    // For the new window: its id, its arguments and the handler of the messages sent to it.
    static int windowId(const QWidget* window);
    static QString arguments(const QWidget* window);
    static void setMethodHandler(QWidget* window, MethodHandler handler);

    // How a window is made from its arguments: the program's entry installs its own window entry
    // at start; without one, create() fails.
    static Factory& factory();
};
