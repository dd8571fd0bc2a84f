/*
 * Shows the viewer page in a separate browser process, fed by a loopback server that lives for one
 * open. open() starts the server, arms the connect timer and launches the browser; from then on
 * the server's socket signals drive the state. A connection stops both timers, a lost one starts
 * the short reconnect wait. Either timer may end in finish(), which tears everything down and then
 * reports through the closed callback, while close() does the same teardown silently.
 */
#include "bim/bim_3d_window.h"

#include "bim/bim_3d_view.h"
#include "core/bim/bim_3d_server.h"
#include "core/util/zarn_error.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

const QString notConnected = QStringLiteral("Das 3D-Fenster hat sich nicht gemeldet.");

QString queryComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

Bim3dExternalWindow::Bim3dExternalWindow(QString cacheFolder, QObject* parent)
    : QObject(parent), m_cacheFolder(std::move(cacheFolder))
{
    m_connectTimer.setSingleShot(true);
    m_reconnectTimer.setSingleShot(true);
    // m_connected stays true after a later loss of the socket, so this wait covers the first
    // connection and the reconnect timer covers the rest.
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        if (!m_connected)
            finish(notConnected);
    });
    // A page reload also drops the socket, so a loss counts as closing only when no socket is back
    // after reconnectMs.
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        // No reload took over: the user closed the window.
        if (!hasSocket())
            finish(std::nullopt);
    });
}

Bim3dExternalWindow::~Bim3dExternalWindow()
{
    close();
}

std::optional<QString> Bim3dExternalWindow::findBrowser()
{
#ifdef Q_OS_WIN
    // The first folder that holds the program wins. An unset variable is skipped, as the path
    // would otherwise start at the root of the current drive.
    for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
        const QString base = qEnvironmentVariable(variable);
        if (base.isEmpty())
            continue;
        const QString candidate = base + QStringLiteral("\\Microsoft\\Edge\\Application\\msedge.exe");
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return std::nullopt;
#else
    for (const QString& name : {QStringLiteral("chromium"), QStringLiteral("chromium-browser")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return std::nullopt;
#endif
}

QString Bim3dExternalWindow::pageAddress(quint16 port, const QString& token, const QString& meshKey,
                                         const QString& title)
{
    // The second arg() call fills %2 to %5 in one pass, so a "%20" in an encoded part is not taken
    // for a place marker. The mesh key "ab" gives bin=ab.bin and meta=ab.json.
    return QStringLiteral("http://127.0.0.1:%1/%2/viewer.html?bin=%3&meta=%4&ws=ws&title=%5")
        .arg(port)
        .arg(token, queryComponent(meshKey + QStringLiteral(".bin")), queryComponent(meshKey + QStringLiteral(".json")),
             queryComponent(title));
}

QStringList Bim3dExternalWindow::browserArguments(const QString& address, const QString& cacheFolder)
{
    // The profile folder of its own keeps the browser from handing the address to an instance
    // already running on the user's profile, so the process started here stays the one that
    // endProcess() ends.
    QStringList arguments = {QStringLiteral("--app=") + address,
                             QStringLiteral("--user-data-dir=") +
                                 QDir::toNativeSeparators(cacheFolder + QStringLiteral("/edge-3d")),
                             QStringLiteral("--no-first-run"),
                             QStringLiteral("--no-default-browser-check"),
                             QStringLiteral("--disable-features=Translate"),
                             QStringLiteral("--window-size=1280,860")};
#ifndef Q_OS_WIN
    // Without a GPU driver it accepts, chromium offers WebGL 2 only through its software renderer;
    // the page it draws is ours, behind the token.
    arguments << QStringLiteral("--enable-unsafe-swiftshader");
    // Chromium refuses to start its sandbox as root.
    if (::geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
#endif
    return arguments;
}

QString Bim3dExternalWindow::open(const QString& meshKey, ClosedCallback closed, EventCallback onEvent,
                                  const QString& title)
{
    // Must come before the new callbacks are stored, because close() clears both.
    close();
    m_closed = std::move(closed);
    m_onEvent = std::move(onEvent);
    m_connected = false;
    try {
        Bim3dView::ensureViewerFile(m_cacheFolder);
        m_server = std::make_unique<Bim3dFileServer>();
        Bim3dFileServer* server = m_server.get();
        connect(server, &Bim3dFileServer::socketConnected, this, [this] {
            m_connected = true;
            m_connectTimer.stop();
            m_reconnectTimer.stop();
        });
        connect(server, &Bim3dFileServer::socketMessage, this, [this](const QJsonObject& event) {
            // The handler may close the window: it runs on a copy.
            if (EventCallback handler = m_onEvent)
                handler(event);
        });
        connect(server, &Bim3dFileServer::socketGone, this, [this] { m_reconnectTimer.start(reconnectMs); });
        server->start(m_cacheFolder);
        const QString address = pageAddress(server->port(), server->token(), meshKey, title);
        // Armed before the launch, so the time the browser needs to start counts too: after 4 s of
        // starting, 26 s of the default 30 s remain.
        m_connectTimer.start(m_connectTimeoutMs);
        launch(address);
        return address;
    } catch (...) {
        // A browser that did not start leaves no server and no timer behind to report later.
        close();
        // The exception is the caller's sole notice of the failure, since close() has dropped the
        // closed callback.
        throw;
    }
}

void Bim3dExternalWindow::launch(const QString& address)
{
    const std::optional<QString> browser = findBrowser();
    if (!browser) {
        // No process is kept on this path: hasProcess() stays false and endProcess() has nothing
        // to end.
        if (!QDesktopServices::openUrl(QUrl(address)))
            throw ZarnError(QStringLiteral("Kein Browser für die Adresse gefunden."));
        emit launched(QString(), {address});
        return;
    }
    const QStringList arguments = browserArguments(address, m_cacheFolder);
    auto* process = new QProcess(this);
    // Its output is of no use here; a full pipe would stall it.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setProgram(*browser);
    process->setArguments(arguments);
    process->start();
    // Blocks the calling thread for up to 10 s. The error text is copied before the process that
    // holds it is deleted, and m_process is set only after success.
    if (!process->waitForStarted(10000)) {
        const QString error = process->errorString();
        delete process;
        throw ZarnError(QStringLiteral("%1 startet nicht: %2").arg(QFileInfo(*browser).fileName(), error));
    }
    m_process = process;
    emit launched(*browser, arguments);
}

void Bim3dExternalWindow::send(const QJsonObject& message)
{
    if (m_server)
        m_server->sendText(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void Bim3dExternalWindow::close()
{
    // The callbacks go first, so nothing that the teardown sets off can reach the caller.
    m_closed = {};
    m_onEvent = {};
    m_connectTimer.stop();
    m_reconnectTimer.stop();
    if (m_server) {
        // The viewer closes its own window on this; the socket closes once it had time to read it.
        m_server->closeSocketAfter(QStringLiteral("{\"cmd\":\"closeWindow\"}"), closeGraceMs);
    }
    endProcess();
    if (m_server) {
        m_server->stop();
        // It may be the sender of the signal that led here.
        m_server.release()->deleteLater();
    }
}

void Bim3dExternalWindow::endProcess()
{
    // Taken out of the member before the waits, so a second call finds nothing to end.
    QProcess* process = m_process;
    m_process = nullptr;
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        // Asked politely first, then killed; with both waits used up this blocks for about 4 s.
        if (!process->waitForFinished(killAfterMs)) {
            process->kill();
            process->waitForFinished(killAfterMs);
        }
    }
    process->deleteLater();
}

void Bim3dExternalWindow::finish(const std::optional<QString>& reason)
{
    // Moved out before close() would clear it and called last, so the callback may call open()
    // again. A second finish() finds it empty and reports nothing.
    ClosedCallback closed = std::move(m_closed);
    close();
    if (closed)
        closed(reason);
}

bool Bim3dExternalWindow::isOpen() const
{
    return m_server && m_server->isListening();
}

bool Bim3dExternalWindow::hasSocket() const
{
    return m_server && m_server->hasSocket();
}

quint16 Bim3dExternalWindow::port() const
{
    // 0 stands for no server, before the first open and after a close.
    return m_server ? m_server->port() : 0;
}

QString Bim3dExternalWindow::token() const
{
    return m_server ? m_server->token() : QString();
}
