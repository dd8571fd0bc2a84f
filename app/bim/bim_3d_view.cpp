/*
 * Shows a 3D model by loading an HTML page into Qt WebEngine from a loopback server over the cache
 * folder. The constructor builds an error label and a busy bar, then start() sets up page file,
 * server, web page and message channel, and load() opens the page with the mesh key in its
 * address. Events of the page arrive as JSON through the host object and end in onEvent; commands
 * go from the controller through post() and are dropped while no page is loaded. The controller
 * knows the view only between a successful load and the next load, crash or release.
 */
#include "bim/bim_3d_view.h"

#include "core/bim/bim_3d_server.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace {

const QString openFailure = QStringLiteral("3D-Ansicht konnte nicht geöffnet werden: ");

// The page reaches this object through the web channel: events come in as JSON text, commands
// go out through the signal.
class Bim3dHostObject : public QObject {
    Q_OBJECT
public:
    // May be empty: release() resets it, because this object outlives the Impl its lambda points
    // to.
    std::function<void(const QString&)> onMessage;

    // Q_INVOKABLE makes the method callable from the page's script through the web channel.
    Q_INVOKABLE void postMessage(const QString& json)
    {
        if (onMessage)
            onMessage(json);
    }

signals:
    void message(const QString& data);
};

// Keeps the page to its own server path and opens no other window.
class Bim3dWebPage : public QWebEnginePage {
public:
    Bim3dWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
    // While this is empty, each navigation request is refused, so it must be set before the first
    // load.
    QString allowedPrefix;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        // Compares the fully encoded address, the same form in which load() builds it from the
        // server's base.
        return !allowedPrefix.isEmpty() && url.toString(QUrl::FullyEncoded).startsWith(allowedPrefix);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString&) override
    {
        // Passes on script errors only. That includes the ones the host script reports with
        // console.error when a listener throws.
        if (level == ErrorMessageLevel)
            qInfo("3D-Ansicht, Zeile %d: %s", line, qUtf8Printable(message));
    }
};

// The host object of the page's window as the page expects it: `chrome.webview` with
// `postMessage` and `addEventListener("message")`, carried over the web channel.
QString hostScript()
{
    // Qt's own channel script has to come first in the source, since the code appended below needs
    // QWebChannel and ends at once without it.
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (channelScript.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(channelScript.readAll());
    // Messages posted before the channel is up wait in a queue and go out in order once it is;
    // until the transport exists, connect() tries again every 5 ms. The listener on host.message
    // is attached before the queue is sent, so replies to queued messages are not lost. deliver()
    // works on a copy of the list, so a listener may remove itself, and one that throws does not
    // stop the others.
    source += QStringLiteral(R"JS(
(function () {
  if (typeof QWebChannel === "undefined") return;
  var listeners = [], queue = [], host = null;
  function deliver(text) {
    var event = { data: text };
    listeners.slice().forEach(function (f) { try { f(event); } catch (e) { console.error(String(e)); } });
  }
  function connect() {
    if (typeof qt === "undefined" || !qt.webChannelTransport) { setTimeout(connect, 5); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      host = channel.objects.zarnHost;
      host.message.connect(deliver);
      while (queue.length) host.postMessage(queue.shift());
    });
  }
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage: function (message) {
      var text = typeof message === "string" ? message : JSON.stringify(message);
      if (host) host.postMessage(text); else queue.push(text);
    },
    addEventListener: function (type, f) { if (type === "message" && typeof f === "function") listeners.push(f); },
    removeEventListener: function (type, f) {
      var at = listeners.indexOf(f);
      if (type === "message" && at >= 0) listeners.splice(at, 1);
    }
  };
  connect();
})();
)JS");
    return source;
}

QString terminationReason(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    switch (status) {
    case QWebEnginePage::CrashedTerminationStatus:
        return QStringLiteral("Der Anzeigeprozess ist abgestürzt (Code %1).").arg(exitCode);
    case QWebEnginePage::KilledTerminationStatus:
        return QStringLiteral("Der Anzeigeprozess wurde beendet (Code %1).").arg(exitCode);
    case QWebEnginePage::AbnormalTerminationStatus:
    // Also takes a normal exit: whatever the status, the view has lost its page and needs a text
    // to show.
    default:
        return QStringLiteral("Der Anzeigeprozess ist unerwartet beendet worden (Code %1).").arg(exitCode);
    }
}

} // namespace

// ---- Bim3dViewController -----------------------------------------------------------------

void Bim3dViewController::send(const QJsonObject& message) const
{
    // Without a registered view the message is dropped, not queued, so state sent before the page
    // has loaded must be sent again afterwards.
    if (view_)
        view_->post(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

// True means that the page has loaded, not merely that a widget exists, because the view registers
// itself after a successful load.
bool Bim3dViewController::hasView() const
{
    return !view_.isNull();
}

Bim3dView* Bim3dViewController::view() const
{
    return view_.data();
}

void Bim3dViewController::set(Bim3dView* view)
{
    view_ = view;
}

// Takes effect only if this view is the registered one. With two views on one controller, the old
// one can be destroyed after the new one has registered without cutting off the new one.
void Bim3dViewController::clear(Bim3dView* view)
{
    if (view_ == view)
        view_ = nullptr;
}

// ---- Bim3dView -----------------------------------------------------------------------------

class Bim3dView::Impl {
public:
    // Parent of the web objects and context of the signal connections, since Impl is not a
    // QObject.
    Bim3dView* self = nullptr;
    QString folder;
    QString key;
    EventCallback onEvent;
    std::shared_ptr<Bim3dViewController> controller;

    QStackedLayout* stack = nullptr;
    QLabel* error = nullptr;
    QWidget* spinner = nullptr;
    Bim3dFileServer server;
    QWebEngineProfile* profile = nullptr;
    Bim3dWebPage* page = nullptr;
    QWebEngineView* web = nullptr;
    QWebChannel* channel = nullptr;
    Bim3dHostObject* host = nullptr;
    QString address;
    // Gate for post(): set by the result of a load, reset when a new load starts or the render
    // process ends.
    bool loaded = false;

    // Only switches the display. The page object is kept, so a later setMeshKey() can load again.
    void fail(const QString& message)
    {
        error->setText(openFailure + message);
        stack->setCurrentWidget(error);
    }

    void handleMessage(const QString& json)
    {
        // Text that is not valid JSON, or whose top level is not an object, such as [1,2], is
        // dropped silently.
        const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
        if (document.isObject() && onEvent)
            onEvent(document.object());
    }

    void start();
    void load();
    void release();
};

// Runs once, as the last step of the constructor, because it needs the stack and the error label.
// Exceptions are caught here and become an error text, so the widget exists even if the view could
// not be set up.
void Bim3dView::Impl::start()
{
    // 1. The runtime: Qt WebEngine is part of the program, so only a missing version fails.
    if (QByteArray(qWebEngineChromiumVersion()).isEmpty()) {
        error->setText(QStringLiteral("Für die 3D-Ansicht fehlt die „Microsoft Edge WebView2“-Laufzeit. Download: "
                                      "https://developer.microsoft.com/microsoft-edge/webview2/"));
        stack->setCurrentWidget(error);
        // Leaves page null, which load() checks, so a later change of the mesh key keeps this
        // message on display.
        return;
    }
    try {
        // 2. The page file.
        ensureViewerFile(folder);
        // 3. The web view: a profile that keeps nothing on disk, the page's own background, no pop-ups,
        // the cache folder behind its own loopback server.
        server.start(folder);
        profile = new QWebEngineProfile(self);
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        page = new Bim3dWebPage(profile, self);
        // Read after the server has started, and equal to the start of the address in load(); with
        // any other value the page's own first load would be refused.
        page->allowedPrefix = server.base();
        // The same colour as the widget's background, so the switch from the busy bar to the page
        // shows no jump in colour.
        page->setBackgroundColor(QColor(0xEE, 0xF1, 0xF4));
        page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        page->settings()->setAttribute(QWebEngineSettings::WebGLEnabled, true);
        page->settings()->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, true);

        // 4. The messages of the page.
        host = new Bim3dHostObject;
        host->setParent(self);
        // Captures the Impl, which is destroyed before the host object; release() therefore has to
        // reset this callback.
        host->onMessage = [this](const QString& json) { handleMessage(json); };
        channel = new QWebChannel(self);
        // The name must match channel.objects.zarnHost in the host script.
        channel->registerObject(QStringLiteral("zarnHost"), host);
        // Channel and host script must share one script world, since the transport object is
        // visible only in the world given here. The main world is also where the page's own code
        // looks for chrome.webview.
        page->setWebChannel(channel, QWebEngineScript::MainWorld);
        QWebEngineScript script;
        script.setName(QStringLiteral("zarn-host"));
        // Runs ahead of the page's own scripts, so chrome.webview is already there when they look
        // for it.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(hostScript());
        page->scripts().insert(script);

        web = new QWebEngineView(self);
        web->setPage(page);
        web->setContextMenuPolicy(Qt::NoContextMenu);
        // Adding the web view does not bring it to the front; the busy bar stays until
        // loadFinished reports success.
        stack->addWidget(web);
        QObject::connect(page, &QWebEnginePage::loadFinished, self, [this](bool ok) {
            // Set before the controller learns of the view, because post() drops messages while
            // this is false.
            loaded = ok;
            if (ok) {
                // 6. The page is there: the controller may send to it.
                if (controller)
                    controller->set(self);
                stack->setCurrentWidget(web);
            } else {
                fail(QStringLiteral("Die Seite der 3D-Ansicht wurde nicht geladen."));
            }
            // Comes last, so a receiver finds display, flag and controller up to date and can send
            // commands right away.
            emit self->pageLoaded(ok);
        });
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, self,
                         [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                             // The process behind the page is gone while the objects still exist.
                             // Resetting the flag and the controller stops commands from being
                             // sent to a dead page.
                             loaded = false;
                             if (controller)
                                 controller->clear(self);
                             fail(terminationReason(status, exitCode));
                         });
        // 5. The address.
        load();
    } catch (const ZarnError& e) {
        fail(e.message());
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
}

// Used for the first page and for each new mesh key. The flag and the controller are reset before
// the new address is loaded, so no command meant for the new model reaches the old page.
void Bim3dView::Impl::load()
{
    if (!page)
        return;
    loaded = false;
    if (controller)
        controller->clear(self);
    stack->setCurrentWidget(spinner);
    QUrlQuery query;
    // Encoding protects characters with a meaning in a query. The key a&b gives bin=a%26b.bin;
    // left bare, the & would start a new parameter.
    query.addQueryItem(QStringLiteral("bin"),
                       QString::fromLatin1(QUrl::toPercentEncoding(key + QStringLiteral(".bin"))));
    query.addQueryItem(QStringLiteral("meta"),
                       QString::fromLatin1(QUrl::toPercentEncoding(key + QStringLiteral(".json"))));
    // For the key abc the address ends in viewer.html?bin=abc.bin&meta=abc.json.
    address = server.base() + QStringLiteral("viewer.html?") + query.toString(QUrl::FullyEncoded);
    page->load(QUrl(address));
}

// Copes with a start() that returned early, when the pointers are still null. The order matters:
// first messages and commands are cut off, then page, view and profile go, and the server that
// feeds them stops last.
void Bim3dView::Impl::release()
{
    // The host is a child of the widget and is deleted in the QWidget destructor, after the Impl
    // is gone. A late message would otherwise call into freed memory.
    if (host)
        host->onMessage = nullptr;
    if (controller)
        controller->clear(self);
    if (web) {
        // The page goes before its profile, as the web engine requires.
        web->setPage(nullptr);
        delete page;
        page = nullptr;
        delete web;
        web = nullptr;
    }
    delete profile;
    profile = nullptr;
    server.stop();
}

// The fields are filled before start() is called, which reads folder, key and controller and can
// already fail into the error label.
Bim3dView::Bim3dView(const QString& cacheFolder, const QString& meshKey, EventCallback onEvent,
                     std::shared_ptr<Bim3dViewController> controller, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Impl>())
{
    d_->self = this;
    d_->folder = cacheFolder;
    d_->key = meshKey;
    d_->onEvent = std::move(onEvent);
    d_->controller = std::move(controller);
    setObjectName(QStringLiteral("ifc3d.view"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0xEE, 0xF1, 0xF4));
    setPalette(background);

    d_->stack = new QStackedLayout(this);
    d_->stack->setContentsMargins(0, 0, 0, 0);
    d_->error = new QLabel(this);
    d_->error->setObjectName(QStringLiteral("ifc3d.view.error"));
    d_->error->setAlignment(Qt::AlignCenter);
    d_->error->setWordWrap(true);
    d_->error->setContentsMargins(24, 24, 24, 24);
    d_->error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    d_->stack->addWidget(d_->error);

    d_->spinner = new QWidget(this);
    auto* spinnerLayout = new QVBoxLayout(d_->spinner);
    auto* bar = new QProgressBar(d_->spinner);
    // Equal bounds make QProgressBar show a busy animation instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    spinnerLayout->addStretch();
    spinnerLayout->addWidget(bar, 0, Qt::AlignCenter);
    spinnerLayout->addStretch();
    d_->stack->addWidget(d_->spinner);
    // Needed because QStackedLayout shows the first widget added, which is the error label.
    d_->stack->setCurrentWidget(d_->spinner);

    d_->start();
}

Bim3dView::~Bim3dView()
{
    // Has to happen here, while the Impl and the child widgets both still exist.
    d_->release();
}

QByteArray Bim3dView::viewerPage()
{
    QFile file(QStringLiteral(":/assets/bim/viewer.html"));
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Seite der 3D-Ansicht fehlt im Programm."));
    return file.readAll();
}

// Writes only if the file on disk differs from the built-in page, so a copy left by another build
// is replaced and an equal one stays untouched. Throws ZarnError; start() and setMeshKey() turn
// that into the error text.
void Bim3dView::ensureViewerFile(const QString& folder)
{
    const QByteArray page = viewerPage();
    const QString path = QDir(folder).filePath(QStringLiteral("viewer.html"));
    QFile existing(path);
    // The size is compared first, so a file of another length is not read. A missing file reports
    // size 0 and moves on to the write.
    if (existing.size() == page.size() && existing.open(QIODevice::ReadOnly) && existing.readAll() == page)
        return;
    // Closed before the write, since Windows can refuse to replace a file that is still open.
    existing.close();
    if (!QDir().mkpath(folder))
        throw ZarnError(
            QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(QDir::toNativeSeparators(folder)));
    QString error;
    if (!ZarnPlatform::writeFileAtomically(path, page, &error))
        throw ZarnError(QStringLiteral("Die Seite der 3D-Ansicht konnte nicht geschrieben werden: %1").arg(error));
}

// The same key returns at once and keeps the loaded page with its state. A new key reloads the
// whole page, so anything sent to the old one has to be sent again after pageLoaded.
void Bim3dView::setMeshKey(const QString& meshKey)
{
    if (meshKey == d_->key)
        return;
    d_->key = meshKey;
    try {
        // The page file is checked again, as the cache folder may have been emptied since the last
        // load.
        ensureViewerFile(d_->folder);
        d_->load();
    } catch (const ZarnError& e) {
        d_->fail(e.message());
    }
}

QString Bim3dView::meshKey() const
{
    return d_->key;
}

QString Bim3dView::pageAddress() const
{
    return d_->address;
}

QString Bim3dView::errorText() const
{
    // The label keeps its last text after a later load succeeds, so the widget on display decides
    // whether there is an error now.
    return d_->stack->currentWidget() == d_->error ? d_->error->text() : QString();
}

bool Bim3dView::isPageLoaded() const
{
    return d_->loaded;
}

// Drops the text if the page has not finished loading or has crashed; the caller gets no sign of
// it.
void Bim3dView::post(const QString& json)
{
    if (d_->host && d_->loaded)
        emit d_->host->message(json);
}

// Without a page, done is called at once with an invalid QVariant, before this method returns.
// Otherwise it runs later, when the page delivers the result.
void Bim3dView::runScript(const QString& script, std::function<void(const QVariant&)> done)
{
    if (!d_->page) {
        if (done)
            done(QVariant());
        return;
    }
    // The result can arrive after the view has been deleted; done is then not called, so callers
    // must not wait for it unconditionally.
    QPointer<Bim3dView> guard(this);
    d_->page->runJavaScript(script, [guard, done = std::move(done)](const QVariant& result) {
        if (guard && done)
            done(result);
    });
}

#include "bim_3d_view.moc"
