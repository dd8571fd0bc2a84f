#include "core/weather/weather_transport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>

namespace {

const char* const weatherTimedOutProperty = "zarnWeatherTimedOut";

ordered_json weatherBodyObject(const QByteArray& body)
{
    // The service's declared character set is not trusted: its JSON is UTF-8.
    std::optional<ordered_json> parsed = ZarnJson::tryParse(QString::fromUtf8(body).toUtf8());
    if (!parsed || !parsed->is_object())
        throw ZarnError(QStringLiteral("Der Wetterdienst hat keine lesbare Antwort geliefert."));
    return std::move(*parsed);
}

} // namespace

QString weatherNetworkFailure(int code)
{
    switch (QNetworkReply::NetworkError(code)) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Der Wetterdienst hat die Verbindung abgelehnt.");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Der Wetterdienst hat nicht rechtzeitig geantwortet.");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Die Anfrage an den Wetterdienst wurde abgebrochen.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Die sichere Verbindung zum Wetterdienst ist fehlgeschlagen.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("Der Proxy für den Wetterdienst ist nicht erreichbar.");
    default:
        break;
    }
    return QStringLiteral("Der Wetterdienst ist nicht erreichbar (keine Internetverbindung?).");
}

WeatherHttpError::WeatherHttpError(int status, QUrl address)
    : ZarnError(QStringLiteral("Wetterdienst antwortet mit ") + QString::number(status)), m_status(status),
      m_address(std::move(address))
{
}

NetworkWeatherTransport::NetworkWeatherTransport(int timeoutMs)
    : m_timeoutMs(timeoutMs), m_http(std::make_unique<QNetworkAccessManager>())
{
}

NetworkWeatherTransport::~NetworkWeatherTransport() = default;

void NetworkWeatherTransport::getJson(const QUrl& address, Answer answer, Failed failed)
{
    QNetworkRequest request(address);
    request.setRawHeader("accept", "application/json");
    QNetworkReply* reply = m_http->get(request);

    // Qt's own transfer time-out only counts silence; this limit covers the whole request.
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, reply, [reply] {
        reply->setProperty(weatherTimedOutProperty, true);
        reply->abort();
    });
    limit->start(m_timeoutMs);

    const int seconds = std::max(1, (m_timeoutMs + 999) / 1000);
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, address, seconds, answer = std::move(answer), failed = std::move(failed)] {
                         reply->deleteLater();
                         ordered_json object;
                         try {
                             if (reply->property(weatherTimedOutProperty).toBool())
                                 throw ZarnError(QStringLiteral("Der Wetterdienst hat nicht innerhalb von %1 "
                                                                "geantwortet.")
                                                     .arg(seconds == 1 ? QStringLiteral("einer Sekunde")
                                                                       : QStringLiteral("%1 Sekunden").arg(seconds)));
                             const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                             if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
                                 throw WeatherHttpError(status.toInt(), address);
                             if (reply->error() != QNetworkReply::NoError || !status.isValid())
                                 // Qt's own texts are English: the user reads ours.
                                 throw ZarnError(weatherNetworkFailure(int(reply->error())));
                             object = weatherBodyObject(reply->readAll());
                         } catch (...) {
                             failed(std::current_exception());
                             return;
                         }
                         answer(std::move(object));
                     });
}
