#pragma once

#include <QObject>
#include <QString>
#include <memory>

// Serves the files of the mesh cache folder to a viewer page on 127.0.0.1 at a port the system
// picks, below a path token made anew for each server: "http://127.0.0.1:<port>/<token>/<file>".
// Only "viewer.html" and the mesh pairs ("<name>.html", ".bin", ".json" that lie in the folder
// itself) are served, streamed with their length and "cache-control: no-store"; every other
// request gets an empty 404. Runs on the thread that made it.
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

private:
    class Server;
    std::unique_ptr<Server> server_;
    QString folder_;
    QString token_;
    quint16 port_ = 0;
};
