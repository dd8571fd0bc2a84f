/*
 * Fetches JSON objects from the weather service without blocking the caller and turns failures
 * into errors with German text. The calling thread fills in the request; a task then sends it and
 * checks, in this order, time-out, network failure, HTTP status and body. What the task throws
 * reaches the caller through the failure callback, and a parsed object goes to the answer
 * callback.
 */
#include "core/weather/weather_transport.h"

#include "core/net/zarn_http.h"
#include "core/util/zarn_task.h"

#include <QNetworkReply>
#include <QObject>

#include <algorithm>

namespace {

// Input that is not valid UTF-8 gets replacement characters on the way through QString, so the
// parser sees well-formed UTF-8.
ordered_json weatherBodyObject(const QByteArray& body)
{
    // The service's declared character set is not trusted: its JSON is UTF-8.
    std::optional<ordered_json> parsed = ZarnJson::tryParse(QString::fromUtf8(body).toUtf8());
    // Valid JSON is not enough: a body of [1,2] parses but is refused, because callers are
    // promised an object.
    if (!parsed || !parsed->is_object())
        throw ZarnError(QStringLiteral("Der Wetterdienst hat keine lesbare Antwort geliefert."));
    return std::move(*parsed);
}

} // namespace

// Codes without a case of their own, such as an unknown host, fall through to the text about a
// missing connection.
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
    : m_timeoutMs(timeoutMs), m_receiver(std::make_unique<QObject>())
{
}

// Defined here because the header only forward-declares QObject, and unique_ptr needs the complete
// type to delete it.
NetworkWeatherTransport::~NetworkWeatherTransport() = default;

void NetworkWeatherTransport::getJson(const QUrl& address, Answer answer, Failed failed)
{
    ZarnHttpRequest request;
    request.url = address;
    request.headers = {{"accept", "application/json"}};
    request.headTimeoutMs = m_timeoutMs;
    request.bodyTimeoutMs = m_timeoutMs;
    request.followRedirects = true;
    // Rounded up for the message, and at least 1: 20000 ms gives 20, 1500 ms gives 2.
    const int seconds = std::max(1, (m_timeoutMs + 999) / 1000);
    // The work captures copies and not the transport itself, since it runs on another thread.
    ZarnTask::run(
        m_receiver.get(),
        [request, address, seconds] {
            const ZarnHttpResponse response = ZarnHttp::send(request);
            if (response.failure == ZarnHttpResponse::Failure::timeout)
                throw ZarnError(QStringLiteral("Der Wetterdienst hat nicht innerhalb von %1 geantwortet.")
                                    .arg(seconds == 1 ? QStringLiteral("einer Sekunde")
                                                      : QStringLiteral("%1 Sekunden").arg(seconds)));
            if (response.failure != ZarnHttpResponse::Failure::none)
                // Qt's own texts are English: the user reads ours.
                throw ZarnError(weatherNetworkFailure(response.networkError), response.detail);
            // Must come before the body is parsed, so that an error page is reported by its status
            // and not as unreadable JSON.
            if (response.status < 200 || response.status > 299)
                throw WeatherHttpError(response.status, address);
            return weatherBodyObject(response.body);
        },
        [answer = std::move(answer)](ordered_json object) { answer(std::move(object)); },
        [failed = std::move(failed)](std::exception_ptr error) { failed(error); });
}
