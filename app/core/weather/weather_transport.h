#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QUrl>
#include <exception>
#include <functional>
#include <memory>

class QObject;

// The weather service answered with a status outside 200–299.
class WeatherHttpError : public ZarnError {
public:
    WeatherHttpError(int status, QUrl address);
    int status() const noexcept { return m_status; }
    const QUrl& address() const noexcept { return m_address; }

private:
    int m_status;
    QUrl m_address;
};

// The German text of a network failure (a QNetworkReply::NetworkError) on the way to the service.
QString weatherNetworkFailure(int code);

// How the weather repository reaches the weather service: one GET whose answer is a JSON object.
class WeatherTransport {
public:
    using Answer = std::function<void(ordered_json object)>;
    using Failed = std::function<void(std::exception_ptr error)>;

    virtual ~WeatherTransport() = default;

    // GET of `address` with "accept: application/json". Exactly one of the two callbacks runs,
    // later, on the calling thread: the body as a JSON object, or the failure (a WeatherHttpError,
    // a time-out, no connection, a body that is no JSON object).
    virtual void getJson(const QUrl& address, Answer answer, Failed failed) = 0;
};

// The transport over the network: each request runs on a task worker (ZarnHttp); the answer comes
// back on the thread that made the transport (the UI thread) while the transport lives.
class NetworkWeatherTransport : public WeatherTransport {
public:
    static constexpr int defaultTimeoutMs = 20000;

    explicit NetworkWeatherTransport(int timeoutMs = defaultTimeoutMs);
    ~NetworkWeatherTransport() override;

    void getJson(const QUrl& address, Answer answer, Failed failed) override;

private:
    int m_timeoutMs;
    std::unique_ptr<QObject> m_receiver;
};
