/*
 * Creates additional windows through an installed factory and passes messages to them. create()
 * stores id and arguments as properties on the widget, where the getters read them, while the
 * message handlers sit in one process-wide map keyed by the widget. show(), invoke() and
 * setMethodHandler() throw on a null window.
 */
#include "shell/shell_windows.h"

#include "core/util/zarn_error.h"

#include <QHash>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

QHash<QWidget*, ShellWindows::MethodHandler>& handlers()
{
    static QHash<QWidget*, ShellWindows::MethodHandler> map;
    return map;
}

void requireOpen(QWidget* window)
{
    if (!window)
        throw ZarnError(QStringLiteral("Das Fenster ist nicht mehr geöffnet."));
}

} // namespace

ShellWindows::Factory& ShellWindows::factory()
{
    static Factory make;
    return make;
}

QWidget* ShellWindows::create(const QString& arguments, bool hiddenAtLaunch)
{
    // Ids start at 1, so a 0 from windowId() means no window or one that was not made here.
    static int nextId = 1;
    QWidget* window = factory() ? factory()(arguments) : nullptr;
    if (!window)
        throw ZarnError(QStringLiteral("Das Fenster konnte nicht angelegt werden."));
    // The window entry may show its window at once; no event has run since, so nothing was drawn.
    if (hiddenAtLaunch)
        window->hide();
    window->setProperty("zarnWindowId", nextId++);
    window->setProperty("zarnWindowArguments", arguments);
    // A later widget could get the same address and would inherit this handler. The pointer serves
    // only as a key here.
    QObject::connect(window, &QObject::destroyed, [window] { handlers().remove(window); });
    return window;
}

void ShellWindows::show(QWidget* window)
{
    requireOpen(window);
    window->show();
    window->raise();
    window->activateWindow();
}

ordered_json ShellWindows::invoke(QWidget* window, const QString& method, const ordered_json& argument)
{
    requireOpen(window);
    const auto found = handlers().constFind(window);
    // Also catches an empty handler, which would throw when called.
    if (found == handlers().constEnd() || !*found)
        return false;
    return (*found)(method, argument);
}

int ShellWindows::windowId(const QWidget* window)
{
    return window ? window->property("zarnWindowId").toInt() : 0;
}

QString ShellWindows::arguments(const QWidget* window)
{
    return window ? window->property("zarnWindowArguments").toString() : QString();
}

void ShellWindows::setMethodHandler(QWidget* window, MethodHandler handler)
{
    requireOpen(window);
    handlers().insert(window, std::move(handler));
}
