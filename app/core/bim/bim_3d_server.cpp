#include "core/bim/bim_3d_server.h"

#include "core/util/zarn_error.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <optional>

namespace {

// The file is read in pieces while the socket has little left to send, so a large mesh never
// sits in memory whole.
constexpr qint64 streamChunk = 256 * 1024;
constexpr qint64 socketBacklog = 1024 * 1024;

void answerNotFound(QTcpSocket* socket)
{
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\ncache-control: no-store\r\n\r\n");
}

// The value of the request's one header of that name; none when it is missing or repeated.
std::optional<QByteArray> onlyHeader(const QHttpServerRequest& request, const char* wanted)
{
    std::optional<QByteArray> found;
    for (const auto& [name, value] : request.headers()) {
        if (name.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            return std::nullopt;
        found = value.trimmed();
    }
    return found;
}

QByteArray contentTypeOf(const QString& name)
{
    if (name.endsWith(QLatin1String(".html")))
        return "text/html; charset=utf-8";
    if (name.endsWith(QLatin1String(".json")))
        return "application/json; charset=utf-8";
    return "application/octet-stream";
}

// Sends one file's bytes on one socket; lives as the socket's child, so a closed connection ends it.
class FileStream : public QObject {
public:
    FileStream(QTcpSocket* socket, const QString& path) : QObject(socket), socket_(socket), file_(path)
    {
        setObjectName(QStringLiteral("bim3d-stream"));
        connect(socket, &QTcpSocket::bytesWritten, this, &FileStream::pump);
    }

    bool open() { return file_.open(QIODevice::ReadOnly); }
    qint64 size() const { return file_.size(); }

    void pump()
    {
        while (socket_->bytesToWrite() < socketBacklog) {
            const QByteArray piece = file_.read(streamChunk);
            if (piece.isEmpty()) {
                // Done: the connection may ask for its next file at once.
                setObjectName(QString());
                disconnect(socket_, nullptr, this, nullptr);
                deleteLater();
                return;
            }
            socket_->write(piece);
        }
    }

private:
    QTcpSocket* socket_;
    QFile file_;
};

} // namespace

// The current socket of the viewer page; an earlier one is closed when a new one comes.
class Bim3dFileServer::Sockets {
public:
    explicit Sockets(Bim3dFileServer* owner) : owner_(owner) {}
    ~Sockets() { drop(); }

    void take(QWebSocket* socket)
    {
        drop();
        current_ = socket;
        QObject::connect(socket, &QWebSocket::textMessageReceived, owner_, [this, socket](const QString& text) {
            if (socket != current_)
                return;
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
            if (document.isObject())
                emit owner_->socketMessage(document.object());
        });
        QObject::connect(socket, &QWebSocket::disconnected, owner_, [this, socket] {
            if (socket != current_)
                return;
            current_ = nullptr;
            socket->deleteLater();
            emit owner_->socketGone();
        });
        emit owner_->socketConnected();
    }

    QWebSocket* current() const { return current_; }

    // The current socket without the server's ties, or null.
    QWebSocket* release()
    {
        QWebSocket* socket = current_;
        current_ = nullptr;
        if (socket) {
            QObject::disconnect(socket, nullptr, owner_, nullptr);
            socket->setParent(nullptr);
        }
        return socket;
    }

    void drop()
    {
        if (QWebSocket* socket = release()) {
            socket->close();
            socket->deleteLater();
        }
    }

private:
    Bim3dFileServer* owner_;
    QWebSocket* current_ = nullptr;
};

class Bim3dFileServer::Server : public QAbstractHttpServer {
public:
    explicit Server(Bim3dFileServer* owner) : owner_(owner)
    {
        QObject::connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
            while (hasPendingWebSocketConnections())
                adopt(nextPendingWebSocketConnection().release());
        });
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        if (isUpgrade(request)) {
            // True hands the connection to the server's WebSocket handshake; after false the
            // server answers through missingHandler and closes it.
            return upgradeAllowed(request);
        }
        serve(request, socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override { answerNotFound(socket); }

private:
    void serve(const QHttpServerRequest& request, QTcpSocket* socket)
    {
        // A connection that asks again before its file is sent is not one of our pages.
        if (socket->findChild<QObject*>(QStringLiteral("bim3d-stream"), Qt::FindDirectChildrenOnly)) {
            socket->abort();
            return;
        }
        const QString path = filePath(request);
        if (path.isEmpty()) {
            answerNotFound(socket);
            return;
        }
        auto* stream = new FileStream(socket, path);
        if (!stream->open()) {
            delete stream;
            answerNotFound(socket);
            return;
        }
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentTypeOf(path) +
                          "\r\nContent-Length: " + QByteArray::number(stream->size()) +
                          "\r\ncache-control: no-store\r\n\r\n";
        socket->write(head);
        if (request.method() == QHttpServerRequest::Method::Head) {
            delete stream;
            return;
        }
        stream->pump();
    }

    QByteArray host() const { return QByteArrayLiteral("127.0.0.1:") + QByteArray::number(owner_->port()); }

    // Another Host is a page of another origin (or a name rebound to this address).
    bool hostMatches(const QHttpServerRequest& request) const { return onlyHeader(request, "host") == host(); }

    // The second segment of a path "/<token>/<name>", or none.
    std::optional<QString> nameInToken(const QHttpServerRequest& request) const
    {
        const QStringList segments = request.url().path(QUrl::FullyDecoded).split(QLatin1Char('/'));
        if (segments.size() != 3 || !segments[0].isEmpty() || segments[1] != owner_->token())
            return std::nullopt;
        return segments[2];
    }

    static bool isUpgrade(const QHttpServerRequest& request)
    {
        for (const auto& [name, value] : request.headers()) {
            if (name.compare("upgrade", Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    // The token stands in the browser's command line, which every user of the machine can read: the
    // socket also needs a page of this server as its origin.
    bool upgradeAllowed(const QHttpServerRequest& request) const
    {
        return request.method() == QHttpServerRequest::Method::Get && hostMatches(request) &&
               onlyHeader(request, "origin") == QByteArray(QByteArrayLiteral("http://") + host()) &&
               onlyHeader(request, "upgrade").value_or(QByteArray()).compare("websocket", Qt::CaseInsensitive) == 0 &&
               nameInToken(request) == QStringLiteral("ws");
    }

    void adopt(QWebSocket* socket)
    {
        if (!socket)
            return;
        socket->setParent(owner_);
        // Checked again on the socket itself, whatever road the handshake took.
        const QString expected = QStringLiteral("/") + owner_->token() + QStringLiteral("/ws");
        if (socket->requestUrl().path() != expected ||
            socket->origin() != QStringLiteral("http://") + QString::fromLatin1(host())) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        owner_->sockets_->take(socket);
    }

    // The file a request may read, or empty for a 404.
    QString filePath(const QHttpServerRequest& request) const
    {
        const auto method = request.method();
        if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head)
            return {};
        if (!hostMatches(request))
            return {};
        const std::optional<QString> inToken = nameInToken(request);
        if (!inToken)
            return {};
        const QString& name = *inToken;
        if (!Bim3dFileServer::acceptableName(name))
            return {};
        const QFileInfo info(owner_->folder() + QLatin1Char('/') + name);
        if (info.isSymLink() || !info.isFile())
            return {};
        const QString canonical = info.canonicalFilePath();
        const QString folder = QFileInfo(owner_->folder()).canonicalFilePath();
        if (canonical.isEmpty() || folder.isEmpty() || QFileInfo(canonical).path() != folder)
            return {};
        return canonical;
    }

    Bim3dFileServer* owner_;
};

Bim3dFileServer::Bim3dFileServer(QObject* parent) : QObject(parent), sockets_(std::make_unique<Sockets>(this)) {}

Bim3dFileServer::~Bim3dFileServer()
{
    stop();
}

bool Bim3dFileServer::acceptableName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.\\-]+\\.(html|bin|json)$"));
    return pattern.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

void Bim3dFileServer::start(const QString& folder)
{
    stop();
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char*>(words), sizeof(words));
    token_ = QString::fromLatin1(bytes.toHex());
    folder_ = QFileInfo(folder).absoluteFilePath();
    server_ = std::make_unique<Server>(this);
    port_ = server_->listen(QHostAddress::LocalHost, 0);
    if (port_ == 0) {
        server_.reset();
        token_.clear();
        throw ZarnError(QStringLiteral("Der 3D-Dateiserver konnte an 127.0.0.1 keinen Anschluss öffnen."));
    }
}

void Bim3dFileServer::stop()
{
    sockets_->drop();
    // Closing the listeners and dropping the server ends its open connections.
    if (server_) {
        for (QTcpServer* listener : server_->servers())
            listener->close();
        server_.reset();
    }
    port_ = 0;
}

bool Bim3dFileServer::isListening() const
{
    return server_ && port_ != 0;
}

quint16 Bim3dFileServer::port() const
{
    return port_;
}

QString Bim3dFileServer::token() const
{
    return token_;
}

QString Bim3dFileServer::folder() const
{
    return folder_;
}

QString Bim3dFileServer::base() const
{
    if (!isListening())
        return {};
    return QStringLiteral("http://127.0.0.1:%1/%2/").arg(port_).arg(token_);
}

bool Bim3dFileServer::hasSocket() const
{
    return sockets_->current() != nullptr;
}

bool Bim3dFileServer::sendText(const QString& text)
{
    QWebSocket* socket = sockets_->current();
    if (!socket || !socket->isValid())
        return false;
    socket->sendTextMessage(text);
    return true;
}

bool Bim3dFileServer::closeSocketAfter(const QString& lastText, int delayMs)
{
    QWebSocket* socket = sockets_->release();
    if (!socket)
        return false;
    if (socket->isValid()) {
        socket->sendTextMessage(lastText);
        socket->flush();
    }
    QTimer::singleShot(delayMs, socket, [socket] {
        socket->close();
        socket->deleteLater();
    });
    return true;
}
