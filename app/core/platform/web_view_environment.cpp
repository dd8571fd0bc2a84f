/*
 * Prepares the environment and one application attribute for Qt WebEngine, adding to the user's
 * settings instead of replacing them.
 */
#include "core/platform/web_view_environment.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace ZarnPlatform {

void prepareWebViewEnvironment()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Compares whole flags, not parts of them. "--foo" becomes "--foo --ignore-gpu-blocklist"; a
    // second call adds nothing.
    if (!flags.split(' ').contains("--ignore-gpu-blocklist")) {
        if (!flags.isEmpty())
            flags += ' ';
        flags += "--ignore-gpu-blocklist";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
#ifndef Q_OS_WIN
    // Any value already set, even "0", is left alone.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    // The web view shares its OpenGL contexts with the widgets' ones.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace ZarnPlatform
