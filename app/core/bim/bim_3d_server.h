#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <memory>

// Serves the files of the mesh cache folder to a viewer page on 127.0.0.1 at a port the system
// picks, below a path token made anew for each server: "http://127.0.0.1:<port>/<token>/<file>".
// Only "viewer.html" and the mesh pairs ("<name>.html", ".bin", ".json" that lie in the folder
// itself) are served, streamed with their length and "cache-control: no-store"; every other
// request gets an empty 404. "<token>/ws" is the viewer page's WebSocket: an upgrade that names
// this server as its Host and Origin becomes the current socket, replacing an earlier one. Runs on
// the thread that made it.
class Bim3dFileServer : public QObject {
    Q_OBJECT
public:
    explicit Bim3dFileServer(QObject* parent = nullptr);
    ~Bim3dFileServer() override;

    // Starts listening for the folder, with a new token. Throws ZarnError when no port can be had.
    void start(const QString& folder);
    void stop();
    bool isListening() const;

    quint16 port() const;
    QString token() const;
    QString folder() const;
    // "http://127.0.0.1:<port>/<token>/", empty while not listening.
    QString base() const;

    // Whether a decoded file name may be served at all: the pattern, no "..".
    static bool acceptableName(const QString& name);

    bool hasSocket() const;
    // Sends the text as one message on the current socket; false without one.
    bool sendText(const QString& text);
    // Sends the text as the socket's last message and closes it after the delay; the socket is no
    // longer the server's (no further signals, a stop leaves it). False without a socket.
    bool closeSocketAfter(const QString& lastText, int delayMs);

signals:
    void socketConnected();
    // A text message of the current socket that is a JSON object; others are dropped.
    void socketMessage(const QJsonObject& message);
    // The current socket ended.
    void socketGone();

private:
    class Server;
    class Sockets;
    std::unique_ptr<Server> server_;
    std::unique_ptr<Sockets> sockets_;
    QString folder_;
    QString token_;
    quint16 port_ = 0;
};
