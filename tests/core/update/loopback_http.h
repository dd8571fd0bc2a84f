/*
 * Lets a test script what an HTTP client meets, including slow, stalled and wrongly announced
 * bodies. A test fills the table with route() and points the client at url(); each connection
 * gathers bytes until the header block is complete, then answer() parses it, logs it in m_requests
 * and writes the next scripted response. The work runs in Qt signal handlers, so the server's
 * thread must run an event loop before anything is answered. Routes and log have no lock and
 * belong to that same thread.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// A tiny HTTP/1.1 server on 127.0.0.1 that answers each path with fixed responses.
class LoopbackHttp : public QTcpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        // Send this many body bytes, then nothing more (the connection stays open); -1: all.
        int stallAfter = -1;
        // Send the body one byte every this many ms (0: at once).
        int trickleMs = 0;
        // When false, no Content-Length goes out, and the client can tell the end of the body only
        // by the connection closing.
        bool contentLength = true;
        // Claimed length when it differs from the body (a stalled download).
        qint64 claimedLength = -1;
    };
    struct Request {
        QByteArray path;
        QByteArray query;
        QMap<QByteArray, QByteArray> headers; // lower-case names
    };

    // Port 0 lets the system pick a free port, so base() has to ask serverPort() for the real one.
    LoopbackHttp() { listen(QHostAddress::LocalHost, 0); }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    QUrl url(const QString& path) const { return QUrl(base() + path); }

    // Responses for a path are used in order; the last one repeats.
    void route(const QByteArray& path, Response response) { m_routes[path].append(std::move(response)); }
    void route(const QByteArray& path, int status, QByteArray body)
    {
        Response r;
        r.status = status;
        r.body = std::move(body);
        route(path, std::move(r));
    }

    const QList<Request>& requests() const { return m_requests; }
    int count(const QByteArray& path) const
    {
        int n = 0;
        for (const auto& r : m_requests)
            n += r.path == path;
        return n;
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        // A request may arrive in several pieces, so the bytes must outlive one readyRead call;
        // the disconnected handler frees them.
        auto* buffer = new QByteArray;
        connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            answer(socket, buffer->left(end));
            buffer->clear();
        });
    }

private:
    void answer(QTcpSocket* socket, const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        Request request;
        // "GET /a?x=1 HTTP/1.1" gives the path "/a" and the query "x=1". value() yields an empty
        // array where a part is absent, so a malformed line ends in a 404.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        const QByteArray target = first.value(1);
        const int q = target.indexOf('?');
        request.path = q < 0 ? target : target.left(q);
        request.query = q < 0 ? QByteArray() : target.mid(q + 1);
        for (int i = 1; i < lines.size(); ++i) {
            // Only the first colon splits, so a Host value keeps its port.
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        m_requests.append(request);

        Response response;
        auto& list = m_routes[request.path];
        if (list.isEmpty()) {
            response.status = 404;
            response.body = "not found";
        } else {
            // With A and B routed, the first request gets A and each later one B.
            response = list.size() > 1 ? list.takeFirst() : list.first();
        }

        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\nConnection: close\r\n";
        if (response.contentLength) {
            // Zero is a valid claim; only a negative value means the real size.
            const qint64 length = response.claimedLength >= 0 ? response.claimedLength : response.body.size();
            out += "Content-Length: " + QByteArray::number(length) + "\r\n";
        }
        out += "\r\n";
        socket->write(out);
        if (response.trickleMs > 0) {
            auto* timer = new QTimer(socket);
            // The response is gone when the timer fires, so the handler shares ownership of the
            // unsent bytes.
            auto rest = std::make_shared<QByteArray>(response.body);
            connect(timer, &QTimer::timeout, socket, [socket, rest, timer] {
                // Closing takes a tick of its own: three bytes at 10 ms leave at about 10, 20 and
                // 30 ms, and the close follows at 40.
                if (rest->isEmpty()) {
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(rest->left(1));
                rest->remove(0, 1);
            });
            timer->start(response.trickleMs);
            return;
        }
        if (response.stallAfter >= 0) {
            socket->write(response.body.left(response.stallAfter));
            socket->flush();
            return;
        }
        socket->write(response.body);
        // Qt closes only after the pending bytes are written, so the body is not cut off.
        socket->disconnectFromHost();
    }

    QHash<QByteArray, QList<Response>> m_routes;
    QList<Request> m_requests;
};
