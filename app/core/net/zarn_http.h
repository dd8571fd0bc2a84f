#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// One HTTP request, made and answered on the calling thread, which waits for it: for worker
// threads (and command-line tools), never the UI thread. Each thread keeps one network manager,
// so the connections to a host are reused by the requests that follow.
struct ZarnHttpRequest {
    QByteArray method = "GET";
    QUrl url;
    // Sent in this order; an empty value still goes out.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Waits for the answer head, then for the whole body; past either the request is aborted.
    int headTimeoutMs = 20000;
    int bodyTimeoutMs = 60000;
    // Off: a redirect is answered as it came, so a bearer header never follows it elsewhere.
    bool followRedirects = false;
    // A PEM file whose certificates are trusted besides the system's; empty for none.
    QString extraCaFile;
    // Above this many body bytes the request is aborted (failure tooLarge); 0 for no bound.
    qint64 maxBodyBytes = 0;
};

struct ZarnHttpResponse {
    enum class Failure { none, connection, timeout, other, tooLarge };

    // none: an answer came (any status). Otherwise no status and no body.
    Failure failure = Failure::none;
    int status = 0;
    QByteArray body;
    // The network layer's code (a QNetworkReply::NetworkError) and its own text (English, for
    // the log only) when no answer came.
    int networkError = 0;
    QString detail;
};

namespace ZarnHttp {

ZarnHttpResponse send(const ZarnHttpRequest& request);

} // namespace ZarnHttp
