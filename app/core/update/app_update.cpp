/*
 * Reads a version manifest from a server, decides whether it offers a newer build and downloads
 * the setup program. check fetches the manifest and finishCheck judges it; the result goes to the
 * callback, where an empty one means either a failure or nothing to offer. download collects the
 * file, compares its SHA-256 with the manifest's and, on a mismatch, reads the manifest once more
 * before giving up. Both work through callbacks on network replies; each reply owns its timer and
 * is released with deleteLater once it has finished.
 */
#include "core/update/app_update.h"

#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/util/zarn_clock.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// Name of the dynamic property by which the timer in check tells the finished handler that the
// abort was a time-out.
const char* const timedOutProperty = "zarnTimedOut";

void debugPrint(const QString& text)
{
    qDebug().noquote() << text;
}

// "build" (else "build_number"): a whole JSON number, or any value whose text reads as one.
std::optional<qint64> readBuild(const ordered_json& object)
{
    auto it = object.find("build");
    if (it == object.end() || it->is_null())
        it = object.find("build_number");
    if (it == object.end())
        return std::nullopt;
    const ordered_json& value = *it;
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Below 9.0e15 a double holds every whole number exactly, so the cast cannot change the
        // build.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// The setup program is only fetched over https; plain http is allowed for this machine alone.
bool isTrustedAddress(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https"))
        return !url.host().isEmpty();
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses IP literals and looks up no names, so any host name other than localhost
    // gives a null address and is refused.
    return QHostAddress(host).isLoopback();
}

// Returns lower-case hex, the form fromJson gives the manifest's checksum, so the two can be
// compared as plain strings.
QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

QString UpdateInfo::label() const
{
    return QStringLiteral("V") + version;
}

// Needs a non-empty version string and a readable build, else there is no result. A url or notes
// of the wrong type are left out without rejecting the manifest.
std::optional<UpdateInfo> UpdateInfo::fromJson(const ordered_json& value, const QUrl& manifestUrl)
{
    if (!value.is_object())
        return std::nullopt;
    auto version = value.find("version");
    if (version == value.end() || !version->is_string() || version->get<std::string>().empty())
        return std::nullopt;
    const std::optional<qint64> build = readBuild(value);
    if (!build)
        return std::nullopt;

    UpdateInfo info;
    info.version = QString::fromStdString(version->get<std::string>());
    info.build = *build;
    if (auto url = value.find("url"); url != value.end() && url->is_string() && !url->get<std::string>().empty())
        info.url = manifestUrl.resolved(QUrl(QString::fromStdString(url->get<std::string>())));
    if (auto notes = value.find("notes"); notes != value.end() && notes->is_array()) {
        for (const auto& note : *notes) {
            if (!note.is_string())
                continue;
            const QString text = QString::fromStdString(note.get<std::string>()).trimmed();
            if (!text.isEmpty())
                info.notes.append(text);
        }
    }
    // A blank checksum could never match; it counts as none.
    if (const auto sha = ZarnJson::readOptString(value, "sha256")) {
        const QString text = sha->trimmed().toLower();
        if (!text.isEmpty())
            info.sha256 = text;
    }
    if (const auto size = ZarnJson::readOptWholeInt(value, "size"))
        info.size = *size;
    return info;
}

AppUpdateChecker::AppUpdateChecker(QUrl manifest, QObject* parent)
    : QObject(parent), m_manifest(std::move(manifest)), m_http(new QNetworkAccessManager(this))
{
}

AppUpdateChecker::~AppUpdateChecker() = default;

// A blank server gives an empty URL, which check refuses because it has no scheme. Trailing
// slashes are dropped so the path does not begin with two.
QUrl AppUpdateChecker::windowsSource(const QString& server)
{
    QString base = server.trimmed();
    if (base.isEmpty())
        return {};
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/download/windows/version.json"));
}

// For a refused address done runs before check returns; otherwise it runs later, when the reply
// has finished. Callers have to cope with both.
void AppUpdateChecker::check(CheckDone done)
{
    if (!isTrustedAddress(m_manifest)) {
        debugPrint(ZarnFailure::text(QStringLiteral("Update-Prüfung"),
                                     QStringLiteral("keine https-Adresse: ") + m_manifest.toString()));
        done(std::nullopt);
        return;
    }
    QUrl url = m_manifest;
    QUrlQuery query(url);
    // The current time in "t" makes each request's address new to caches on the way. An older "t"
    // is removed first so that only one remains; other query items stay.
    query.removeAllQueryItems(QStringLiteral("t"));
    query.addQueryItem(QStringLiteral("t"), QString::number(ZarnClock::nowMillis()));
    url.setQuery(query);

    QNetworkRequest request(url);
    request.setRawHeader("Cache-Control", "no-cache");
    QNetworkReply* reply = m_http->get(request);

    // Qt's transfer time-out only measures inactivity; this limit covers the whole request.
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, reply, [reply] {
        // Set before abort(), which itself makes the reply emit finished; the handler would
        // otherwise see an ordinary network error.
        reply->setProperty(timedOutProperty, true);
        reply->abort();
    });
    limit->start(m_limits.checkTimeoutMs);

    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        // The reply is still emitting its signal here, so it is deleted later rather than at once;
        // finishCheck can go on reading it.
        reply->deleteLater();
        finishCheck(reply, reply->property(timedOutProperty).toBool(), done);
    });
}

// The order of the tests decides the message. A time-out also appears as a cancelled request and a
// 404 also as a network error, so the more exact cause is tested first.
void AppUpdateChecker::finishCheck(QNetworkReply* reply, bool timedOut, const CheckDone& done)
{
    const auto failed = [&](const QString& text) {
        debugPrint(ZarnFailure::text(QStringLiteral("Update-Prüfung"), text));
        done(std::nullopt);
    };
    if (timedOut) {
        failed(QStringLiteral("Zeitüberschreitung nach %1 ms").arg(m_limits.checkTimeoutMs));
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200) {
        debugPrint(QStringLiteral("Update-Prüfung: HTTP ") + QString::number(status.toInt()) + QStringLiteral(" für ") +
                   m_manifest.toString());
        done(std::nullopt);
        return;
    }
    // A reply without any HTTP status counts as failed too, even when no network error is
    // reported.
    if (reply->error() != QNetworkReply::NoError || !status.isValid()) {
        failed(reply->errorString());
        return;
    }

    std::optional<UpdateInfo> info;
    // Parsing may throw, and an exception must not escape into Qt's event loop; it is logged and
    // reported as no update.
    try {
        const QByteArray body = reply->readAll();
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(body);
        if (decoder.hasError()) {
            failed(QStringLiteral("version.json ist kein gültiges UTF-8"));
            return;
        }
        info = UpdateInfo::fromJson(ZarnJson::parse(text), m_manifest);
    } catch (...) {
        failed(ErrorLog::describe(std::current_exception()));
        return;
    }
    if (!info) {
        debugPrint(QStringLiteral("Update-Prüfung: version.json ungültig"));
        done(std::nullopt);
        return;
    }
    // Only a higher build that has both an address and a checksum is offered. With own build 41, a
    // manifest with 41 or 40 gives nothing, one with 42 goes on.
    if (info->build <= m_ownBuild || !info->url || !info->sha256) {
        done(std::nullopt);
        return;
    }
    // The manifest may name another host for the setup program, so that address has to pass the
    // same test as the manifest's own.
    if (!isTrustedAddress(*info->url)) {
        debugPrint(QStringLiteral("Update-Prüfung: Installationsprogramm nicht über https: ") + info->url->toString());
        done(std::nullopt);
        return;
    }
    done(info);
}

// done receives either the bytes or an exception, not both. With retry set, a checksum mismatch
// leads to one more attempt, provided the manifest has changed.
void AppUpdateChecker::download(const UpdateInfo& info, Progress progress, DownloadDone done, bool retry)
{
    if (!info.url) {
        done({}, std::make_exception_ptr(
                     AppUpdateException(QStringLiteral("Für diese Version gibt es kein Installationsprogramm."))));
        return;
    }

    // Shared by the handlers below, which outlive this call. The first failure stored is the one
    // reported; ended marks that the finished handler has run.
    struct State {
        QByteArray bytes;
        std::exception_ptr failure;
        bool ended = false;
    };
    auto state = std::make_shared<State>();
    QNetworkReply* reply = m_http->get(QNetworkRequest(*info.url));

    // No overall limit (the file may be large), but a download that stops receiving is given up.
    auto* stall = new QTimer(reply);
    stall->setSingleShot(true);
    stall->setInterval(m_limits.downloadStallMs);
    connect(stall, &QTimer::timeout, reply, [reply, state] {
        // The reason is stored before abort(), because the finished handler it triggers reports
        // what it finds there.
        if (!state->failure)
            state->failure = std::make_exception_ptr(AppUpdateException(
                QStringLiteral("Der Download ist abgebrochen. Bitte später noch einmal versuchen.")));
        reply->abort();
    });
    stall->start();

    const auto statusFailure = [reply]() -> std::exception_ptr {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status yet is not a failure; anything but 200 is.
        if (!status.isValid() || status.toInt() == 200)
            return nullptr;
        return std::make_exception_ptr(AppUpdateException(QStringLiteral("Download fehlgeschlagen (HTTP ") +
                                                          QString::number(status.toInt()) + QStringLiteral(").")));
    };

    const qint64 fallbackTotal = info.size.value_or(0);
    // Arriving headers count as a sign of life as well and restart the stall timer.
    connect(reply, &QNetworkReply::metaDataChanged, stall, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::readyRead, this, [reply, state, stall, statusFailure, fallbackTotal, progress] {
        if (state->failure || state->ended)
            return;
        stall->start();
        // Tested before reading, so the body of an error page does not end up among the file's
        // bytes.
        if (auto failure = statusFailure()) {
            state->failure = failure;
            reply->abort();
            return;
        }
        state->bytes += reply->readAll();
        bool known = false;
        qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // Without a usable Content-Length the manifest's size serves as the total; if that is
        // missing too, progress gets no value.
        if (!known || total <= 0)
            total = fallbackTotal;
        if (!progress)
            return;
        if (total > 0)
            progress(std::clamp(double(state->bytes.size()) / double(total), 0.0, 1.0));
        else
            progress(std::nullopt);
    });

    connect(reply, &QNetworkReply::finished, this,
            [this, reply, state, stall, statusFailure, info, progress, done, retry] {
                if (state->ended)
                    return;
                state->ended = true;
                stall->stop();
                reply->deleteLater();
                // Catches an error status that came without a body, where readyRead did not run.
                // It goes before the network error so that the user sees the HTTP code.
                if (!state->failure)
                    state->failure = statusFailure();
                if (!state->failure && reply->error() != QNetworkReply::NoError)
                    state->failure = std::make_exception_ptr(std::runtime_error(reply->errorString().toStdString()));
                if (state->failure) {
                    done({}, state->failure);
                    return;
                }
                // Picks up bytes that came in after the last readyRead; without them the checksum
                // would not match.
                state->bytes += reply->readAll();
                const QByteArray bytes = std::move(state->bytes);
                if (!info.sha256 || sha256Hex(bytes) == *info.sha256) {
                    done(bytes, nullptr);
                    return;
                }

                debugPrint(QStringLiteral("Update: Prüfsumme passt nicht (") + QString::number(bytes.size()) +
                           QStringLiteral(" Byte), version.json wird neu gelesen"));
                const auto corrupt = std::make_exception_ptr(AppUpdateException(
                    QStringLiteral("Die heruntergeladene Datei ist beschädigt. Bitte später noch einmal versuchen.")));
                if (!retry) {
                    done({}, corrupt);
                    return;
                }
                // The manifest may have been read just before a new release replaced the file.
                // After a mismatch on build 42, a fresh manifest with 43, or with 42 and another
                // checksum, starts a second download. The same checksum would only fail again, and
                // a lower build is not taken.
                check([this, info, progress, done, corrupt](std::optional<UpdateInfo> fresh) {
                    if (fresh && fresh->build >= info.build && fresh->sha256 != info.sha256)
                        download(*fresh, progress, done, false);
                    else
                        done({}, corrupt);
                });
            });
}
