/*
 * Checks that ZarnHttp::send enforces its body limit both when the server announces a length and
 * when the size shows only as data arrives. A small loopback server supplies the body. It lives on
 * the test's thread, so its slots run only while send() keeps that thread's event loop turning.
 */
#include "core/net/zarn_http.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Answers every request on loopback with `body`, announcing its length or not.
class BodyServer {
public:
    BodyServer(QByteArray body, bool announced) : m_body(std::move(body)), m_announced(announced)
    {
        // No port is given, so the system picks a free one, which url() reads back.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\n";
                if (m_announced)
                    head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
                socket->write(head + "\r\n");
                socket->write(m_body);
                // Pending data is still written before the connection closes. Without a
                // Content-Length, that close is what marks the end of the body.
                socket->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/bild.jpg").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
    QByteArray m_body;
    bool m_announced;
};

TEST(ZarnHttpTest, ABoundStopsALargerBody)
{
    const QByteArray large(3 * 1024 * 1024, 'x');
    for (const bool announced : {true, false}) {
        BodyServer server(large, announced);
        ZarnHttpRequest request;
        request.url = server.url();
        request.maxBodyBytes = 2 * 1024 * 1024;
        const ZarnHttpResponse bounded = ZarnHttp::send(request);
        EXPECT_EQ(bounded.failure, ZarnHttpResponse::Failure::tooLarge) << announced;
        // A body over the limit is dropped whole, not handed over in part.
        EXPECT_TRUE(bounded.body.isEmpty());

        // The limit is inclusive: a body of exactly maxBodyBytes passes.
        request.maxBodyBytes = large.size();
        const ZarnHttpResponse fits = ZarnHttp::send(request);
        EXPECT_EQ(fits.failure, ZarnHttpResponse::Failure::none) << announced;
        EXPECT_EQ(fits.body.size(), large.size());
    }
}

} // namespace
