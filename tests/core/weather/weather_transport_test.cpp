/*
 * Runs the weather transport over real HTTP against a loopback server, covering good answers, bad
 * status codes, unreadable bodies, a time limit and a refused connection, and then puts the
 * project repository on top of it. The transport answers through callbacks, so fetch() spins the
 * Qt event loop until one of them has run and hands back a plain Fetched value. The German failure
 * texts are compared word for word. The last test also needs a database, because the two service
 * hosts are set through workspace settings.
 */
#include "core/weather/weather_transport.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/diagnostics/failure_report.h"
#include "core/update/loopback_http.h"
#include "core/util/zarn_clock.h"
#include "core/weather/fake_weather_service.h"
#include "core/weather/project_weather_repository.h"

#include "support/database_fixture.h"

#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Outcome of one request: success fills object, failure fills error, and finished stays false if
// neither callback ran in time.
struct Fetched {
    bool finished = false;
    std::optional<ordered_json> object;
    std::exception_ptr error;
    // Empty without an error, so a comparison with an expected failure text also fails when the
    // request went through.
    QString message() const { return error ? ZarnFailure::message(error) : QString(); }
};

// Both callbacks write into the local result by reference, so the function has to wait here before
// it may return.
Fetched fetch(NetworkWeatherTransport& transport, const QUrl& address)
{
    Fetched result;
    transport.getJson(
        address,
        [&](ordered_json object) {
            result.object = std::move(object);
            result.finished = true;
        },
        [&](std::exception_ptr error) {
            result.error = error;
            result.finished = true;
        });
    // The reply is delivered by the Qt event loop, so the wait must process events. The 10 seconds
    // are only a ceiling; the wait ends as soon as finished is set.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.finished; }, 10000));
    return result;
}

// Only a server on this machine is ever asked.
TEST(WeatherTransportTest, AnswersTheBodyAsObjectAndSendsTheAcceptHeader)
{
    LoopbackHttp server;
    server.route("/v1/search", 200,
                 QStringLiteral(R"({"results":[{"name":"Götzis","country":"Österreich"}]})").toUtf8());
    NetworkWeatherTransport transport;
    // %C3%B6 is the UTF-8 form of ö. The query check below expects the same bytes on the wire, so
    // the address must be neither decoded nor encoded twice.
    const Fetched fetched = fetch(transport, server.url(QStringLiteral("/v1/search?name=G%C3%B6tzis")));
    ASSERT_TRUE(fetched.object) << fetched.message().toStdString();
    EXPECT_EQ((*fetched.object)["results"][0]["country"], "Österreich");
    // An ASSERT, because the next lines index into the list.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].headers.value("accept"), QByteArray("application/json"));
    EXPECT_EQ(server.requests()[0].query, QByteArray("name=G%C3%B6tzis"));
}

TEST(WeatherTransportTest, FailsOnStatusBodyAndSilence)
{
    LoopbackHttp server;
    server.route("/busy", 503, "{}");
    server.route("/moved", 404, "not here");
    server.route("/list", 200, "[1,2]");
    server.route("/broken", 200, "{\"a\":");
    // The body would parse as a valid object, so the failure expected for /slow comes from the
    // waiting and not from the content.
    LoopbackHttp::Response stall;
    stall.body = "{\"results\":[]}";
    stall.stallAfter = 3;
    server.route("/slow", stall);

    // The small limit ends the stalled request long before fetch() gives up. The text expected for
    // it speaks of one second, so the 400 is not quoted to the user.
    NetworkWeatherTransport transport(400);
    for (const char* path : {"/busy", "/moved"}) {
        SCOPED_TRACE(path);
        const QUrl address = server.url(QString::fromLatin1(path));
        const Fetched fetched = fetch(transport, address);
        ASSERT_TRUE(fetched.error);
        // The type behind an exception_ptr can only be reached by rethrowing it; any other type
        // lands in the last handler and is reported with its message.
        try {
            std::rethrow_exception(fetched.error);
        } catch (const WeatherHttpError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Wetterdienst antwortet mit %1").arg(e.status()));
            // path is a const char*, so one side must be a std::string; otherwise == would compare
            // pointers instead of characters.
            EXPECT_EQ(e.status(), path == std::string("/busy") ? 503 : 404);
            EXPECT_EQ(e.address(), address);
        } catch (...) {
            ADD_FAILURE() << fetched.message().toStdString();
        }
    }
    // [1,2] is valid JSON but no object, and the other body breaks off after the colon. Both
    // arrive with status 200 and must end in the same text.
    for (const char* path : {"/list", "/broken"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fetch(transport, server.url(QString::fromLatin1(path))).message(),
                  QStringLiteral("Der Wetterdienst hat keine lesbare Antwort geliefert."));
    }
    EXPECT_EQ(fetch(transport, server.url(QStringLiteral("/slow"))).message(),
              QStringLiteral("Der Wetterdienst hat nicht innerhalb von einer Sekunde geantwortet."));
}

TEST(WeatherTransportTest, RefusedConnectionIsAFailure)
{
    // The server lives only inside the block: its port number is kept, and once it is destroyed
    // nobody listens there, so the connection is refused.
    quint16 port = 0;
    {
        LoopbackHttp closed;
        port = closed.serverPort();
    }
    NetworkWeatherTransport transport;
    const Fetched fetched = fetch(transport, QUrl(QStringLiteral("http://127.0.0.1:%1/v1/search").arg(port)));
    EXPECT_EQ(fetched.message(), QStringLiteral("Der Wetterdienst hat die Verbindung abgelehnt."));
}

// Offline the user reads German, never Qt's English error text.
TEST(WeatherTransportTest, NetworkFailuresReadInGerman)
{
    // An unknown host and a temporary network failure share one text, while a refusal, a failed
    // handshake and a missing proxy each have their own.
    const struct {
        QNetworkReply::NetworkError code;
        const char* text;
    } cases[] = {
        {QNetworkReply::HostNotFoundError, "Der Wetterdienst ist nicht erreichbar (keine Internetverbindung?)."},
        {QNetworkReply::TemporaryNetworkFailureError,
         "Der Wetterdienst ist nicht erreichbar (keine Internetverbindung?)."},
        {QNetworkReply::ConnectionRefusedError, "Der Wetterdienst hat die Verbindung abgelehnt."},
        {QNetworkReply::SslHandshakeFailedError, "Die sichere Verbindung zum Wetterdienst ist fehlgeschlagen."},
        {QNetworkReply::ProxyNotFoundError, "Der Proxy für den Wetterdienst ist nicht erreichbar."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(weatherNetworkFailure(int(c.code)), QString::fromUtf8(c.text)) << int(c.code);
}

class WeatherOverLoopbackTest : public ZarnDatabaseFixture {};

// The repository over the real transport, with both hosts set to a stand-in on this machine.
TEST_F(WeatherOverLoopbackTest, LoadsThroughTheNetworkTransport)
{
    LoopbackHttp server;
    server.route("/v1/search", 200,
                 QByteArray(R"({"results":[{"name":"Musterdorf","admin1":"Tirol","country_code":"at",)"
                            R"("latitude":47.25,"longitude":11}]})"));
    // Forecast day and pinned clock are both 5 March 2026, so the result does not depend on the
    // day the test runs.
    server.route("/v1/forecast", 200, ZarnJson::writeUtf8(weatherForecastJson(QDate(2026, 3, 5))));
    WorkspaceRepository settings(ZarnDatabase::instance());
    // Both hosts point at the same server, which tells the two requests apart by path. The
    // settings must be written before load() runs.
    settings.write(ProjectWeatherRepository::geocodingHostSetting, server.base());
    settings.write(ProjectWeatherRepository::forecastHostSetting, server.base());

    ZarnClock::Override clock(ZarnDateTime::local(2026, 3, 5, 8, 0));
    ProjectWeatherRepository repository(std::make_unique<NetworkWeatherTransport>());
    std::optional<ProjectWeatherSnapshot> snapshot;
    QString error;
    QObject receiver;
    repository.load(
        QStringLiteral("KG Musterdorf"), QStringLiteral("p1"), &receiver,
        [&](ProjectWeatherSnapshot s) { snapshot = std::move(s); },
        [&](std::exception_ptr e) { error = ZarnFailure::message(e); });
    // Either callback ends the wait, so a failure shows its message at once instead of running
    // into the timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshot || !error.isEmpty(); }, 10000));
    ASSERT_TRUE(snapshot) << error.toStdString();
    EXPECT_EQ(snapshot->resolvedLocation, QStringLiteral("Musterdorf, Tirol"));
    EXPECT_EQ(snapshot->days.size(), 7);
    ASSERT_EQ(server.count("/v1/forecast"), 1);
    // The forecast needs the coordinates from the search, so it is the last request: 47.25 and 11
    // come from the search answer above.
    const QByteArray query = server.requests().back().query;
    EXPECT_TRUE(query.startsWith("latitude=47.25&longitude=11&timezone=auto&forecast_days=7&current="))
        << query.toStdString();
    EXPECT_TRUE(query.endsWith("&models=geosphere_seamless")) << query.toStdString();
    // Lets background tasks end while the server, the repository and the fixture's database still
    // exist.
    ZarnTask::waitForIdle();
}

} // namespace
