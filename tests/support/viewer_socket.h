#pragma once

// The viewer page's WebSocket as the browser opens it: "ws" below the token, from a page of the
// same server as its origin. Only for test executables that link Qt WebSockets.
#include <QSignalSpy>
#include <QString>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <memory>

inline std::unique_ptr<QWebSocket> openViewerSocket(quint16 port, const QString& token, int waitMs = 5000)
{
    auto socket = std::make_unique<QWebSocket>(QStringLiteral("http://127.0.0.1:%1").arg(port));
    QSignalSpy connected(socket.get(), &QWebSocket::connected);
    socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/%2/ws").arg(port).arg(token)));
    if (!connected.wait(waitMs))
        return nullptr;
    return socket;
}

// Whether something still accepts connections on the loopback port.
inline bool loopbackListening(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    return probe.waitForConnected(1000);
}
