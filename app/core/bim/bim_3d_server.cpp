#include "core/bim/bim_3d_server.h"

#include "core/util/zarn_error.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// The file is read in pieces while the socket has little left to send, so a large mesh never
// sits in memory whole.
constexpr qint64 streamChunk = 256 * 1024;
constexpr qint64 socketBacklog = 1024 * 1024;

void answerNotFound(QTcpSocket* socket)
{
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\ncache-control: no-store\r\n\r\n");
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

class Bim3dFileServer::Server : public QAbstractHttpServer {
public:
    explicit Server(Bim3dFileServer* owner) : owner_(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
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

    // The file a request may read, or empty for a 404.
    QString filePath(const QHttpServerRequest& request) const
    {
        const auto method = request.method();
        if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head)
            return {};
        // Another Host is a page of another origin (or a name rebound to this address).
        const QByteArray host = QByteArrayLiteral("127.0.0.1:") + QByteArray::number(owner_->port());
        int hosts = 0;
        bool hostMatches = false;
        for (const auto& [name, value] : request.headers()) {
            if (name.compare("host", Qt::CaseInsensitive) == 0) {
                ++hosts;
                hostMatches = value.trimmed() == host;
            }
        }
        if (hosts != 1 || !hostMatches)
            return {};
        const QStringList segments = request.url().path(QUrl::FullyDecoded).split(QLatin1Char('/'));
        if (segments.size() != 3 || !segments[0].isEmpty() || segments[1] != owner_->token())
            return {};
        const QString& name = segments[2];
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

Bim3dFileServer::Bim3dFileServer(QObject* parent) : QObject(parent) {}

Bim3dFileServer::~Bim3dFileServer() = default;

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
