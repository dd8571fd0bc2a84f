/*
 * Sends one HTTP request and blocks the calling thread in a local event loop until the reply ends,
 * a time limit passes or the body grows too large. Each thread works with its own network manager,
 * while the TLS settings are cached for all threads behind a mutex. The outcome is either a status
 * with its body, including HTTP error statuses, or a failure kind.
 */
#include "core/net/zarn_http.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>

#include <memory>
#include <mutex>

namespace {

// A network manager may be used just on the thread it lives on, so each thread gets its own.
// Keeping it between calls lets later requests reuse open connections.
QNetworkAccessManager& threadManager()
{
    // The application's own thread: its manager ends with the application, before the statics.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // Becomes null when the application deletes the manager, so a later application object
        // gets a new one instead of a dangling pointer.
        static QPointer<QNetworkAccessManager> main;
        if (!main)
            main = new QNetworkAccessManager(app);
        return *main;
    }
    // Qt deletes each worker's manager when that thread ends.
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager);
    return *managers.localData();
}

// Builds the TLS settings once per certificate file and keeps them until the process ends; a file
// changed later under the same path is not read again. The mutex is needed because requests can
// come from several threads.
QSslConfiguration trustFor(const QString& extraCaFile)
{
    static std::mutex lock;
    static QHash<QString, QSslConfiguration> known;
    const std::lock_guard guard(lock);
    const auto found = known.constFind(extraCaFile);
    if (found != known.constEnd())
        return *found;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!extraCaFile.isEmpty()) {
        // The extra certificates join the default ones, so hosts with publicly issued certificates
        // are still accepted.
        QList<QSslCertificate> trusted = config.caCertificates();
        trusted += QSslCertificate::fromPath(extraCaFile, QSsl::Pem);
        config.setCaCertificates(trusted);
    }
    known.insert(extraCaFile, config);
    return config;
}

// Sorts Qt's codes into the kinds a caller can act on. A failed TLS handshake counts as a
// connection failure; codes not listed, such as a refused redirect from https to http, become
// other.
ZarnHttpResponse::Failure failureOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return ZarnHttpResponse::Failure::timeout;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownProxyError:
        return ZarnHttpResponse::Failure::connection;
    default:
        return ZarnHttpResponse::Failure::other;
    }
}

} // namespace

ZarnHttpResponse ZarnHttp::send(const ZarnHttpRequest& request)
{
    QNetworkRequest out(request.url);
    // Setting a raw header replaces an earlier one, so of two entries with the same name the last
    // is sent.
    for (const auto& [name, value] : request.headers)
        out.setRawHeader(name, value);
    // Without following, a 302 comes back to the caller as an ordinary response with that status.
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, request.followRedirects
                                                                   ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                   : QNetworkRequest::ManualRedirectPolicy);
    if (request.url.scheme() == QLatin1String("https"))
        out.setSslConfiguration(trustFor(request.extraCaFile));

    std::unique_ptr<QNetworkReply> reply(threadManager().sendCustomRequest(out, request.method, request.body));
    QEventLoop loop;
    // The first timer limits the wait for the headers, the second the whole body. With 5000 and
    // 30000 ms a request ends after about 35 seconds at the latest.
    QTimer head;
    QTimer body;
    head.setSingleShot(true);
    body.setSingleShot(true);
    // Both flags are set before abort, which ends the reply as cancelled; without them the cause
    // could not be told apart below.
    bool timedOut = false;
    bool tooLarge = false;
    const auto giveUp = [&] {
        timedOut = true;
        reply->abort();
    };
    if (request.maxBodyBytes > 0) {
        // The announced length stops it at the head, the bytes counted while they come.
        const auto bound = [&](qint64 bytes) {
            // The limit itself is allowed: with 1000, a body of 1000 bytes passes and 1001 stops
            // it. The flag keeps signals sent during the abort from aborting again.
            if (bytes > request.maxBodyBytes && !tooLarge) {
                tooLarge = true;
                reply->abort();
            }
        };
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&, bound] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                bound(length.toLongLong());
        });
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                         [bound](qint64 received, qint64) { bound(received); });
    }
    QObject::connect(&head, &QTimer::timeout, &loop, giveUp);
    QObject::connect(&body, &QTimer::timeout, &loop, giveUp);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        // The body timer starts once; a further metadata signal finds the head timer stopped and
        // cannot extend the limit.
        if (head.isActive()) {
            head.stop();
            body.start(request.bodyTimeoutMs);
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    head.start(request.headTimeoutMs);
    // A reply that has already finished sends no further signal, so waiting for it would not end.
    // On the application's thread, clicks and keys wait meanwhile, but timers and queued calls
    // still run and may re-enter the caller.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    ZarnHttpResponse response;
    if (tooLarge) {
        response.failure = ZarnHttpResponse::Failure::tooLarge;
        return response;
    }
    if (timedOut) {
        response.failure = ZarnHttpResponse::Failure::timeout;
        response.networkError = int(QNetworkReply::TimeoutError);
        return response;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Codes below 100 are the connection's own (a body cut off after the head counts too); the
    // others only mirror the HTTP status.
    const bool broken = reply->error() != QNetworkReply::NoError && int(reply->error()) < 100;
    if (!broken && status.isValid() && status.toInt() > 0) {
        response.status = status.toInt();
        response.body = reply->readAll();
        return response;
    }
    response.failure = failureOf(reply->error());
    response.networkError = int(reply->error());
    response.detail = reply->errorString();
    return response;
}
