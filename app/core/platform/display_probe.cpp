#include "core/platform/display_probe.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QtGlobal>

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>
#endif

namespace ZarnPlatform {

#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)

bool displayReachable()
{
    return true;
}

#else

namespace {

// A full connection, authentication included, as the toolkit's X11 plugin makes it.
bool x11Reachable()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection); // also for a connection in error, which is never null
    return ok;
}

bool waylandReachable()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true; // the compositor handed over a connected socket
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    const QByteArray path = name.startsWith('/') ? name : qgetenv("XDG_RUNTIME_DIR") + '/' + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool displayReachable()
{
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (chosen.isEmpty())
        return waylandReachable() || x11Reachable();
    // A list such as "wayland;xcb" is tried in order; options follow the name after ':'.
    for (const QByteArray& entry : chosen.split(';')) {
        const QByteArray name = entry.split(':').first().trimmed();
        if (name == "xcb") {
            if (x11Reachable())
                return true;
        } else if (name.startsWith("wayland")) {
            if (waylandReachable())
                return true;
        } else if (!name.isEmpty()) {
            return true;
        }
    }
    return false;
}

#endif

} // namespace ZarnPlatform
