#pragma once

#include "core/ui/app_export.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class Bim3dFileServer;
class QProcess;

// The 3D view in a window of its own: a browser in app mode on the viewer page, served by a
// loopback server of its own with a new path token at every open; commands and events travel on
// the page's WebSocket. One per 3D workspace page, reused for every detach.
class ZARN_APP_EXPORT Bim3dExternalWindow : public QObject {
    Q_OBJECT
public:
    using EventCallback = std::function<void(const QJsonObject& event)>;
    // With a reason when the window gave up, without one when the user closed it.
    using ClosedCallback = std::function<void(const std::optional<QString>& reason)>;

    static constexpr int connectTimeoutMs = 30000;
    static constexpr int reconnectMs = 1500;
    static constexpr int closeGraceMs = 250;
    static constexpr int killAfterMs = 2000;

    explicit Bim3dExternalWindow(QString cacheFolder, QObject* parent = nullptr);
    ~Bim3dExternalWindow() override;

    // Starts the window anew, ending an earlier one, and returns the page address. Throws
    // ZarnError when the server or the browser cannot be started; nothing is left running then.
    QString open(const QString& meshKey, ClosedCallback closed, EventCallback onEvent, const QString& title);
    // As one JSON text message on the current socket; dropped without one.
    void send(const QJsonObject& message);
    // Ends the window, its browser, server and socket without calling the closed callback.
    void close();

    // The browser to start: Edge on Windows, chromium from PATH elsewhere; none for the default one.
    static std::optional<QString> findBrowser();
    static QString pageAddress(quint16 port, const QString& token, const QString& meshKey, const QString& title);
    static QStringList browserArguments(const QString& address, const QString& cacheFolder);

    QString cacheFolder() const { return m_cacheFolder; }
    bool isOpen() const;
    // A socket connected since the last open.
    bool connected() const { return m_connected; }
    bool hasSocket() const;
    bool hasProcess() const { return m_process != nullptr; }
    quint16 port() const;
    QString token() const;
    // The wait for the first connection; tests shorten it.
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }

signals:
    // The browser program and its arguments as started; an empty program when the default
    // browser was asked to show the address.
    void launched(const QString& program, const QStringList& arguments);

private:
    void launch(const QString& address);
    void finish(const std::optional<QString>& reason);
    void endProcess();

    QString m_cacheFolder;
    std::unique_ptr<Bim3dFileServer> m_server;
    QProcess* m_process = nullptr;
    QTimer m_connectTimer;
    QTimer m_reconnectTimer;
    int m_connectTimeoutMs = connectTimeoutMs;
    bool m_connected = false;
    EventCallback m_onEvent;
    ClosedCallback m_closed;
};
