/*
 * Drives ProjectWeatherRepository from a location text to a snapshot, over a fake service, a
 * settable clock and the real store file. A load may be answered from memory, from the file or by
 * geocoding and forecast requests, and the tests tell these apart by the requests the fake
 * recorded and by the snapshot's fromStore flag. Making a new repository empties the memory but
 * leaves the file, which plays a restart. Moving the clock decides whether a snapshot is still
 * recent.
 */
#include "core/weather/project_weather_repository.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/diagnostics/failure_report.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_clock.h"
#include "core/weather/fake_weather_service.h"

#include "support/database_fixture.h"

#include <QFile>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// A finished load fills one of the two; after a timeout both are empty.
struct Loaded {
    std::optional<ProjectWeatherSnapshot> snapshot;
    QString error;
};

// A missing key gives an empty text, so where that matters the tests also ask whether the key is
// there.
QString queryValue(const QUrl& url, const QString& key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

// A file that cannot be opened reads as empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the file itself and not through the repository, so the tests see what was really written.
ordered_json storedArray()
{
    return ZarnJson::parse(fileBytes(ProjectWeatherRepository::storeFile()));
}

// The repository owns the fake service, and the fixture keeps a plain pointer to it for setting
// answers and reading requests. That pointer changes with makeRepository, so a test must go
// through the member and not hold on to an old value.
class ProjectWeatherRepositoryTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The lambda reads m_now on each call, so setNow takes effect without a new override.
        m_clock = std::make_unique<ZarnClock::Override>([this] { return m_now.microsSinceEpoch(); });
        // Comes before the places are added, because service is null until then.
        makeRepository();
        // The country code is in lower case on purpose; the snapshot must show it in upper case.
        service->addPlace(QStringLiteral("Musterdorf"), QStringLiteral("at"), QStringLiteral("Tirol"),
                          QStringLiteral("Österreich"));
        service->addPlace(QStringLiteral("Berlin"), QStringLiteral("DE"), QStringLiteral("Berlin"),
                          QStringLiteral("Deutschland"));
        // Starts on the day the clock is set to.
        service->forecast = weatherForecastJson(QDate(2026, 3, 5));
    }
    void TearDown() override
    {
        // A fault left in place would make the writes of later tests fail. The repository goes
        // before the wait, so no new work starts, and the clock goes last because its lambda reads
        // this fixture.
        ZarnPlatform::setWriteFaultForTests({});
        repository.reset();
        ZarnTask::waitForIdle();
        m_clock.reset();
        ZarnDatabaseFixture::TearDown();
    }

    // A new repository (an empty memory, as after a restart) over a fresh fake service that keeps
    // the old one's places and forecast.
    void makeRepository()
    {
        auto fake = std::make_unique<FakeWeatherService>();
        // The old fake still lives here, as the old repository is replaced further down; copying
        // after that would read a deleted object. The unreachable flag and the recorded requests
        // are not taken over, so a test has to switch the flag on again.
        if (service) {
            fake->places = service->places;
            fake->forecast = service->forecast;
        }
        // Taken before the move, which leaves fake empty.
        service = fake.get();
        repository = std::make_unique<ProjectWeatherRepository>(std::move(fake));
    }

    // Turns the asynchronous load into a plain call by running the event loop until one of the
    // callbacks has come. The default project is the same for all calls, so repeated loads meet
    // the snapshot of the earlier ones unless a test names another project.
    Loaded load(const QString& location, const QString& projectId = QStringLiteral("p1"), bool force = false)
    {
        Loaded result;
        bool finished = false;
        // Lives until the wait is over; the callbacks write into the locals beside it.
        QObject receiver;
        repository->load(
            location, projectId, &receiver,
            [&](ProjectWeatherSnapshot snapshot) {
                result.snapshot = std::move(snapshot);
                finished = true;
            },
            [&](std::exception_ptr error) {
                result.error = ZarnFailure::message(error);
                finished = true;
            },
            {.force = force});
        // A timeout is noted as a failure and returns an empty result, which the calling test then
        // trips over as well.
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
        return result;
    }

    void setNow(const ZarnDateTime& now) { m_now = now; }

    // Not owned; it points into the repository and is dangling once that is reset.
    FakeWeatherService* service = nullptr;
    std::unique_ptr<ProjectWeatherRepository> repository;

private:
    // Eight in the morning on the forecast's first day.
    ZarnDateTime m_now = ZarnDateTime::local(2026, 3, 5, 8, 0);
    std::unique_ptr<ZarnClock::Override> m_clock;
};

// Checks the candidate list alone, without repository or service. The order counts, because the
// names are asked for from first to last until one is found.
TEST(ProjectWeatherCandidatesTest, TriesTheTownsBeforeTheWholeText)
{
    struct Case {
        QString location;
        QStringList expected;
    };
    // In the first row the parcel number gives no candidate, and "KG" and the bracket fall away
    // from the town. In the third, words with digits drop out, so "6020 Innsbruck" becomes
    // "Innsbruck" and "Hauptstraße 12" becomes "Hauptstraße". Lists are compared whole, order
    // included.
    const QList<Case> cases{
        {QStringLiteral("Gst. 123/4, KG Musterdorf (Tirol)"),
         {QStringLiteral("Musterdorf"), QStringLiteral("Gst. 123/4, KG Musterdorf (Tirol)")}},
        // Five parts: the last four, last first; neither the first part nor the whole text.
        {QStringLiteral("Baufeld Nord, Lindenweg, Ahornstraße, Oberau, Unterau"),
         {QStringLiteral("Unterau"), QStringLiteral("Oberau"), QStringLiteral("Ahornstraße"),
          QStringLiteral("Lindenweg")}},
        {QStringLiteral("Wohnanlage Süd, Hauptstraße 12, 6020 Innsbruck"),
         {QStringLiteral("Innsbruck"), QStringLiteral("Hauptstraße"), QStringLiteral("Wohnanlage Süd"),
          QStringLiteral("Wohnanlage Süd, Hauptstraße 12, 6020 Innsbruck")}},
        // The same word in other case is asked for once; a single letter never.
        {QStringLiteral("Musterdorf; musterdorf"),
         {QStringLiteral("musterdorf"), QStringLiteral("Musterdorf; musterdorf")}},
        {QStringLiteral("B, Wien"), {QStringLiteral("Wien"), QStringLiteral("B, Wien")}},
        {QStringLiteral("X"), {}},
        {QStringLiteral("Hof\nEZ 55 Oberdorf"),
         {QStringLiteral("Oberdorf"), QStringLiteral("Hof"), QStringLiteral("Hof\nEZ 55 Oberdorf")}},
        {QStringLiteral("– Musterdorf /, Gp. 17/3"),
         {QStringLiteral("Musterdorf"), QStringLiteral("– Musterdorf /, Gp. 17/3")}},
        {QStringLiteral("   "), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        EXPECT_EQ(ProjectWeatherRepository::geocodeCandidates(c.location), c.expected);
    }
}

TEST_F(ProjectWeatherRepositoryTest, AustrianPlaceAsksForNoProbabilities)
{
    const Loaded loaded = load(QStringLiteral("Gst. 123/4, KG Musterdorf (Tirol)"));
    ASSERT_TRUE(loaded.snapshot) << loaded.error.toStdString();
    const ProjectWeatherSnapshot& s = *loaded.snapshot;

    // One name asked for: the first candidate was found, so the whole text was not tried.
    ASSERT_EQ(service->geocodedNames(), QStringList{QStringLiteral("Musterdorf")});
    const QUrl geocoding = service->requestsTo(QStringLiteral("/v1/search")).front();
    EXPECT_EQ(geocoding.scheme(), QStringLiteral("https"));
    EXPECT_EQ(geocoding.host(), QStringLiteral("geocoding-api.open-meteo.com"));
    EXPECT_EQ(queryValue(geocoding, QStringLiteral("count")), QStringLiteral("1"));
    EXPECT_EQ(queryValue(geocoding, QStringLiteral("language")), QStringLiteral("de"));
    EXPECT_EQ(queryValue(geocoding, QStringLiteral("format")), QStringLiteral("json"));

    ASSERT_EQ(service->requestsTo(QStringLiteral("/v1/forecast")).size(), 1);
    const QUrl forecast = service->requestsTo(QStringLiteral("/v1/forecast")).front();
    EXPECT_EQ(forecast.host(), QStringLiteral("api.open-meteo.com"));
    // Collected in the order sent, so the comparison also fails on an extra, a missing or a moved
    // parameter.
    QStringList keys;
    for (const auto& item : QUrlQuery(forecast).queryItems())
        keys << item.first;
    EXPECT_EQ(keys, (QStringList{"latitude", "longitude", "timezone", "forecast_days", "current", "hourly", "daily",
                                 "models"}));
    EXPECT_EQ(queryValue(forecast, QStringLiteral("latitude")), QStringLiteral("47.2654"));
    EXPECT_EQ(queryValue(forecast, QStringLiteral("timezone")), QStringLiteral("auto"));
    EXPECT_EQ(queryValue(forecast, QStringLiteral("forecast_days")), QStringLiteral("7"));
    // No precipitation_probability here, nor its maximum in the daily list below.
    EXPECT_EQ(queryValue(forecast, QStringLiteral("hourly")),
              QStringLiteral("temperature_2m,precipitation,weather_code,wind_speed_10m,wind_gusts_10m"));
    EXPECT_EQ(queryValue(forecast, QStringLiteral("daily")),
              QStringLiteral("weather_code,temperature_2m_max,temperature_2m_min,precipitation_sum,"
                             "wind_speed_10m_max,wind_gusts_10m_max,sunshine_duration"));
    EXPECT_EQ(queryValue(forecast, QStringLiteral("models")), QStringLiteral("geosphere_seamless"));

    EXPECT_EQ(s.model, QStringLiteral("GeoSphere Seamless (AROME)"));
    // The place was added with "at".
    EXPECT_EQ(s.countryCode, QStringLiteral("AT"));
    // Name, region and country of the place found, whereas projectLocation keeps the text as it
    // was entered.
    EXPECT_EQ(s.resolvedLocation, QStringLiteral("Musterdorf, Tirol, Österreich"));
    EXPECT_EQ(s.projectLocation, QStringLiteral("Gst. 123/4, KG Musterdorf (Tirol)"));
    ASSERT_EQ(s.days.size(), 7);
    // Seven days of 24 hours.
    ASSERT_EQ(s.hours.size(), 168);
    // The fake sends probabilities for all places, so -1 shows that they are left unread for
    // Austria and not that they were absent from the answer.
    for (const ProjectWeatherDay& day : s.days)
        EXPECT_EQ(day.precipitationProbability, -1);
    for (const ProjectWeatherHour& hour : s.hours)
        EXPECT_EQ(hour.precipitationProbability, -1);
    EXPECT_FALSE(s.fromStore);
}

TEST_F(ProjectWeatherRepositoryTest, ModelFollowsTheCountry)
{
    struct Case {
        QString code;
        QString modelsKey; // empty: none sent
        QString label;
    };
    const QList<Case> cases{
        {QStringLiteral("DE"), QStringLiteral("dwd_icon_seamless"),
         QStringLiteral("DWD ICON Seamless (inkl. ICON-D2)")},
        {QStringLiteral("ch"), QStringLiteral("meteoswiss_icon_seamless"),
         QStringLiteral("MeteoSwiss ICON-CH Seamless")},
        {QStringLiteral("LI"), QStringLiteral("meteoswiss_icon_seamless"),
         QStringLiteral("MeteoSwiss ICON-CH Seamless")},
        {QStringLiteral("IT"), QString(), QStringLiteral("Open-Meteo Best Match")},
        {QString(), QString(), QStringLiteral("Open-Meteo Best Match")},
    };
    // A new project for each case; under one project the snapshot of the previous case, with the
    // same location text, would be served.
    int project = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        // Replaces the "Ort" of the case before, as the name is the key.
        service->addPlace(QStringLiteral("Ort"), c.code);
        service->requests.clear();
        const Loaded loaded = load(QStringLiteral("Ort"), QStringLiteral("p%1").arg(++project));
        ASSERT_TRUE(loaded.snapshot) << loaded.error.toStdString();
        // An empty address if nothing was asked, so the checks fail instead of reading past the
        // end.
        const QUrl forecast = service->requestsTo(QStringLiteral("/v1/forecast")).value(0);
        // Tells a parameter that was not sent from one sent empty, which the value alone cannot.
        EXPECT_EQ(QUrlQuery(forecast).hasQueryItem(QStringLiteral("models")), !c.modelsKey.isEmpty());
        EXPECT_EQ(queryValue(forecast, QStringLiteral("models")), c.modelsKey);
        EXPECT_EQ(loaded.snapshot->model, c.label);
        EXPECT_EQ(loaded.snapshot->countryCode, c.code.toUpper());
        // Outside Austria the probabilities are asked for and read.
        EXPECT_TRUE(
            queryValue(forecast, QStringLiteral("hourly")).contains(QStringLiteral("precipitation_probability")));
        EXPECT_TRUE(
            queryValue(forecast, QStringLiteral("daily")).contains(QStringLiteral("precipitation_probability_max")));
        // Day 3 has 10 * 3 = 30, and hour 13 of the first day has 13.
        EXPECT_EQ(loaded.snapshot->days[3].precipitationProbability, 30);
        EXPECT_EQ(loaded.snapshot->hours[13].precipitationProbability, 13);
    }
}

TEST_F(ProjectWeatherRepositoryTest, ReadsTheForecastValues)
{
    // Takes the forecast apart before loading: a list that is too short, a series that is missing,
    // single values gone and a null in the middle. The load must still succeed.
    ordered_json& daily = service->forecast["daily"];
    daily["wind_gusts_10m_max"].erase(6); // the last day has no gust value
    daily.erase("precipitation_sum");
    // Day 0 has to step in for these two: its mean is (12.5 + 2.5) / 2 = 7.5 and its code is 61,
    // while the usual current values would be 6.5 and 3.
    service->forecast["current"].erase("temperature_2m");
    service->forecast["current"].erase("weather_code");
    service->forecast["hourly"]["temperature_2m"][5] = nullptr;

    const Loaded loaded = load(QStringLiteral("Berlin"));
    ASSERT_TRUE(loaded.snapshot) << loaded.error.toStdString();
    const ProjectWeatherSnapshot& s = *loaded.snapshot;
    EXPECT_EQ(s.fetchedAt, ZarnDateTime::local(2026, 3, 5, 8, 0));
    EXPECT_DOUBLE_EQ(s.latitude, 47.2654);
    ASSERT_EQ(s.days.size(), 7);
    EXPECT_EQ(s.days[0].date, ZarnDateTime::local(2026, 3, 5));
    EXPECT_EQ(s.days[6].date, ZarnDateTime::local(2026, 3, 11));
    EXPECT_EQ(s.days[0].weatherCode, 61);
    // 12.5 + 2 for the third day.
    EXPECT_DOUBLE_EQ(s.days[2].temperatureMax, 14.5);
    EXPECT_DOUBLE_EQ(s.days[2].temperatureMin, 4.5);
    EXPECT_DOUBLE_EQ(s.days[5].gustMax, 45.0);
    // The shortened list has no entry 6, which reads as 0, while day 5 above keeps its 45.
    EXPECT_DOUBLE_EQ(s.days[6].gustMax, 0.0);
    // Would be 1.25 * 4 = 5 if the series were there.
    EXPECT_DOUBLE_EQ(s.days[4].precipitation, 0.0);
    // 12600 seconds over 3600.
    EXPECT_DOUBLE_EQ(s.days[1].sunshineHours, 3.5);
    EXPECT_EQ(s.hours[13].time, ZarnDateTime::local(2026, 3, 5, 13));
    // The null reads as 0 and not as the 7.5 of that hour, and it does not shift the hours after
    // it.
    EXPECT_DOUBLE_EQ(s.hours[5].temperature, 0.0);
    EXPECT_DOUBLE_EQ(s.hours[12].precipitation, 0.4);
    // Missing current values: the first day's mean and its weather code.
    EXPECT_DOUBLE_EQ(s.currentTemperature, 7.5);
    // Sent as usual and therefore kept, although the temperature beside it had to be filled in.
    EXPECT_DOUBLE_EQ(s.apparentTemperature, 4.0);
    EXPECT_EQ(s.currentWeatherCode, 61);
    EXPECT_EQ(s.relativeHumidity, 81);
    EXPECT_DOUBLE_EQ(s.currentGust, 30.0);
}

TEST_F(ProjectWeatherRepositoryTest, FailuresOfTheFetchReachTheCallerWithoutSnapshot)
{
    // Each of them fails a first load; the text is the caller's.
    service->forecast["daily"]["time"] = ordered_json::array();
    // Each load here uses its own project, so there is no snapshot that could stand in and hide
    // the error.
    EXPECT_EQ(load(QStringLiteral("Berlin"), QStringLiteral("a")).error,
              QStringLiteral("Die Wetterprognose enthält keine Tageswerte."));
    // A missing block counts the same as an empty list of days.
    service->forecast.erase("daily");
    EXPECT_EQ(load(QStringLiteral("Berlin"), QStringLiteral("b")).error,
              QStringLiteral("Die Wetterprognose enthält keine Tageswerte."));

    // So that the names checked below come from the next load alone.
    service->requests.clear();
    EXPECT_EQ(load(QStringLiteral("Platz 3, Nirgendwo, Irgendwo"), QStringLiteral("c")).error,
              QStringLiteral("Der Projektort „Platz 3, Nirgendwo, Irgendwo“ wurde nicht gefunden."));
    // The parts from last to first, then the whole text; "Platz 3" loses its number.
    EXPECT_EQ(service->geocodedNames(),
              (QStringList{"Irgendwo", "Nirgendwo", "Platz", "Platz 3, Nirgendwo, Irgendwo"}));
    // Without a place there are no coordinates to ask a forecast for.
    EXPECT_TRUE(service->requestsTo(QStringLiteral("/v1/forecast")).isEmpty());

    service->unreachable = true;
    EXPECT_EQ(load(QStringLiteral("Berlin"), QStringLiteral("d")).error,
              QStringLiteral("Der Wetterdienst ist nicht erreichbar (keine Internetverbindung?)."));
    // None of the failed loads may leave a file behind.
    EXPECT_FALSE(QFile::exists(ProjectWeatherRepository::storeFile()));
}

TEST_F(ProjectWeatherRepositoryTest, BlankLocationFailsWithoutRequestEvenWithAStoredSnapshot)
{
    // Puts a snapshot for the same project into the file, which the blank location must not bring
    // back.
    ASSERT_TRUE(load(QStringLiteral("Berlin")).snapshot);
    makeRepository();
    // A null text and one of blanks are treated alike.
    for (const QString& blank : {QString(), QStringLiteral("  \t")}) {
        EXPECT_EQ(load(blank).error, QStringLiteral("Im Projekt ist noch kein Ort hinterlegt."));
    }
    EXPECT_TRUE(service->requests.isEmpty());
}

TEST_F(ProjectWeatherRepositoryTest, RecentSnapshotIsServedWithoutRequestUnlessForced)
{
    const Loaded first = load(QStringLiteral("Berlin"));
    ASSERT_TRUE(first.snapshot);
    // The count after the first fetch; it must not grow while the snapshot is recent.
    const qsizetype requests = service->requests.size();

    // 1:59:59 after the fetch, one second short of the limit.
    setNow(ZarnDateTime::local(2026, 3, 5, 9, 59, 59));
    // Case and outer blanks make no new location.
    const Loaded again = load(QStringLiteral("  BERLIN "));
    ASSERT_TRUE(again.snapshot);
    EXPECT_EQ(*again.snapshot, *first.snapshot);
    EXPECT_EQ(service->requests.size(), requests);

    // After a restart the stored one serves in the same way.
    makeRepository();
    // The new repository has nothing in memory and its fake has no requests yet, so an empty list
    // afterwards proves that the file answered. The equality also covers fromStore: a recent
    // snapshot is not marked as a fallback.
    const Loaded stored = load(QStringLiteral("Berlin"));
    ASSERT_TRUE(stored.snapshot);
    EXPECT_EQ(*stored.snapshot, *first.snapshot);
    EXPECT_TRUE(service->requests.isEmpty());

    // Forcing skips the age check, and the new fetch time then restarts the two hours.
    const Loaded forced = load(QStringLiteral("Berlin"), QStringLiteral("p1"), true);
    ASSERT_TRUE(forced.snapshot);
    EXPECT_EQ(service->requestsTo(QStringLiteral("/v1/forecast")).size(), 1);
    EXPECT_EQ(forced.snapshot->fetchedAt, ZarnDateTime::local(2026, 3, 5, 9, 59, 59));

    // Two hours after the last fetch it is fetched again.
    setNow(ZarnDateTime::local(2026, 3, 5, 11, 59, 59));
    service->requests.clear();
    ASSERT_TRUE(load(QStringLiteral("Berlin")).snapshot);
    EXPECT_EQ(service->requestsTo(QStringLiteral("/v1/forecast")).size(), 1);
}

TEST_F(ProjectWeatherRepositoryTest, SnapshotWithoutHoursIsFetchedAgain)
{
    // The load succeeds without hours, but its snapshot is not good enough to be served again. The
    // clock stands still, so age is not the reason for the second fetch.
    service->forecast["hourly"] = ordered_json::object();
    ASSERT_TRUE(load(QStringLiteral("Berlin")).snapshot);
    service->requests.clear();
    ASSERT_TRUE(load(QStringLiteral("Berlin")).snapshot);
    EXPECT_EQ(service->requestsTo(QStringLiteral("/v1/forecast")).size(), 1);
}

TEST_F(ProjectWeatherRepositoryTest, ChangedLocationFetchesAndNeverFallsBackToTheOldPlace)
{
    ASSERT_TRUE(load(QStringLiteral("Berlin")).snapshot);
    service->requests.clear();
    // Same project and same minute: the snapshot is recent, and only the other location makes it
    // unusable.
    const Loaded moved = load(QStringLiteral("Musterdorf"));
    ASSERT_TRUE(moved.snapshot);
    EXPECT_EQ(moved.snapshot->resolvedLocation, QStringLiteral("Musterdorf, Tirol, Österreich"));
    EXPECT_EQ(service->requestsTo(QStringLiteral("/v1/forecast")).size(), 1);

    // Unreachable: Berlin's snapshot (stored, same day) must not stand in for another place.
    service->unreachable = true;
    // First with the snapshot in memory, then after a restart with the one in the file.
    EXPECT_EQ(load(QStringLiteral("Hamburg")).error,
              QStringLiteral("Der Wetterdienst ist nicht erreichbar (keine Internetverbindung?)."));
    makeRepository();
    // Set again because the new fake starts out reachable.
    service->unreachable = true;
    EXPECT_EQ(load(QStringLiteral("Hamburg")).error,
              QStringLiteral("Der Wetterdienst ist nicht erreichbar (keine Internetverbindung?)."));
}

TEST_F(ProjectWeatherRepositoryTest, UnreachableServiceFallsBackToTheStoredSnapshot)
{
    const Loaded first = load(QStringLiteral("Berlin"));
    ASSERT_TRUE(first.snapshot);

    // 23 hours later, so a fetch is due, and it fails.
    setNow(ZarnDateTime::local(2026, 3, 6, 7, 0));
    makeRepository();
    service->unreachable = true;
    // The other case must still find the stored place.
    const Loaded stored = load(QStringLiteral("berlin"));
    ASSERT_TRUE(stored.snapshot) << stored.error.toStdString();
    EXPECT_TRUE(stored.snapshot->fromStore);
    // The flag is the one difference allowed, so it is cleared before comparing.
    EXPECT_EQ(stored.snapshot->copyWith(false), *first.snapshot);

    // Forced, the one in memory stands in the same way; another project has none.
    const Loaded forced = load(QStringLiteral("Berlin"), QStringLiteral("p1"), true);
    ASSERT_TRUE(forced.snapshot);
    EXPECT_TRUE(forced.snapshot->fromStore);
    // Same location, but snapshots belong to a project.
    EXPECT_EQ(load(QStringLiteral("Berlin"), QStringLiteral("p2")).error,
              QStringLiteral("Der Wetterdienst ist nicht erreichbar (keine Internetverbindung?)."));
}

TEST_F(ProjectWeatherRepositoryTest, FileKeepsOneSnapshotPerProjectAndDay)
{
    ASSERT_TRUE(load(QStringLiteral("Berlin")).snapshot);
    // Six and a half hours on, so the next load fetches, but still on the same day.
    setNow(ZarnDateTime::local(2026, 3, 5, 14, 30));
    ASSERT_TRUE(load(QStringLiteral("Berlin")).snapshot);
    ASSERT_TRUE(load(QStringLiteral("Musterdorf"), QStringLiteral("p2")).snapshot);
    ordered_json stored = storedArray();
    // The morning entry of p1 gave way to the afternoon one; p2 has its own.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0]["projectId"], "p1");
    // Local time, hence no "Z" at the end.
    EXPECT_EQ(stored[0]["fetchedAt"], "2026-03-05T14:30:00.000");
    EXPECT_EQ(stored[1]["projectId"], "p2");

    // A new day adds an entry instead of replacing one.
    setNow(ZarnDateTime::local(2026, 3, 6, 8, 0));
    ASSERT_TRUE(load(QStringLiteral("Berlin")).snapshot);
    stored = storedArray();
    ASSERT_EQ(stored.size(), 3);
    // The new entry goes to the end, and yesterday's stays where it was.
    EXPECT_EQ(stored[2]["fetchedAt"], "2026-03-06T08:00:00.000");
    EXPECT_EQ(stored[0]["fetchedAt"], "2026-03-05T14:30:00.000");
    // Indented with two blanks.
    EXPECT_TRUE(fileBytes(ProjectWeatherRepository::storeFile()).startsWith("[\n  {\n    \"projectId\": \"p1\""));
}

TEST_F(ProjectWeatherRepositoryTest, OverlappingStoresOfManyProjectsKeepEveryone)
{
    // Twelve loads begin before the event loop runs once, so their fetches and stores overlap. A
    // store that wrote back an outdated list would lose the projects added in between.
    int finished = 0;
    QObject receiver;
    for (int i = 0; i < 12; ++i)
        repository->load(
            QStringLiteral("Berlin"), QStringLiteral("p%1").arg(i), &receiver,
            [&](ProjectWeatherSnapshot) { ++finished; }, [&](std::exception_ptr) { ADD_FAILURE(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 12; }, 10000));
    const ordered_json stored = storedArray();
    // The number alone would not notice one project stored twice in place of another, so the ids
    // are counted as a set too.
    ASSERT_EQ(stored.size(), 12);
    QSet<QString> ids;
    for (const ordered_json& s : stored)
        ids.insert(ZarnJson::readText(s, "projectId"));
    EXPECT_EQ(ids.size(), 12);
}

TEST_F(ProjectWeatherRepositoryTest, UnreadableFileCountsAsEmptyAndIsReplaced)
{
    const QString path = ProjectWeatherRepository::storeFile();
    // Three kinds of damage: text that is no JSON, an object where a list belongs, and a list
    // whose entry lacks most fields.
    for (const QByteArray& junk : {QByteArray("{kein json"), QByteArray(R"({"projectId":"p1"})"),
                                   QByteArray(R"([{"projectId":"p1","days":[{"weatherCode":1}]}])")}) {
        SCOPED_TRACE(junk.toStdString());
        // The directory may not exist before the first store.
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(ZarnPlatform::writeFileAtomically(path, junk));
        // Without it the rounds after the first would be answered from memory and not read the
        // file.
        makeRepository();
        const Loaded loaded = load(QStringLiteral("Berlin"));
        ASSERT_TRUE(loaded.snapshot) << loaded.error.toStdString();
        // Fetched, not taken from the damaged file.
        EXPECT_FALSE(loaded.snapshot->fromStore);
        const ordered_json stored = storedArray();
        // The broken entry is gone as well, not kept beside the new one.
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0]["projectId"], "p1");
        EXPECT_EQ(stored[0]["model"], "DWD ICON Seamless (inkl. ICON-D2)");
    }
}

TEST_F(ProjectWeatherRepositoryTest, FailedWriteLeavesTheOldFileAndCountsAsFailedLoad)
{
    ASSERT_TRUE(load(QStringLiteral("Berlin")).snapshot);
    const QString path = ProjectWeatherRepository::storeFile();
    const QByteArray before = fileBytes(path);
    // Fails writes to the store file alone; other files are still written.
    ZarnPlatform::setWriteFaultForTests([path](const QString& target) { return target == path; });

    // A day later, so the load has to fetch. The fetch works and the store fails, which must end
    // like a failed fetch: yesterday's snapshot comes back, marked as a fallback.
    setNow(ZarnDateTime::local(2026, 3, 6, 8, 0));
    const Loaded fallback = load(QStringLiteral("Berlin"));
    ASSERT_TRUE(fallback.snapshot) << fallback.error.toStdString();
    EXPECT_TRUE(fallback.snapshot->fromStore);
    EXPECT_EQ(fallback.snapshot->fetchedAt, ZarnDateTime::local(2026, 3, 5, 8, 0));
    // Byte for byte, so a half-written or emptied file would show.
    EXPECT_EQ(fileBytes(path), before);

    // This project has no earlier snapshot, so the write error itself reaches the caller.
    const Loaded none = load(QStringLiteral("Berlin"), QStringLiteral("p2"));
    EXPECT_TRUE(none.error.startsWith(QStringLiteral("Die Wetterdaten konnten nicht gespeichert werden")))
        << none.error.toStdString();
    EXPECT_EQ(fileBytes(path), before);
    // Nothing unsaved was kept for later: the next load asks again.
    ZarnPlatform::setWriteFaultForTests({});
    // The clock has not moved: had the unsaved snapshot stayed in memory, the next load would be
    // served from it without a request.
    service->requests.clear();
    ASSERT_TRUE(load(QStringLiteral("Berlin"), QStringLiteral("p2")).snapshot);
    EXPECT_EQ(service->requestsTo(QStringLiteral("/v1/forecast")).size(), 1);
}

TEST_F(ProjectWeatherRepositoryTest, HostsComeFromTheAppSettings)
{
    WorkspaceRepository settings(ZarnDatabase::instance());
    // Host and port without a scheme, which must become https.
    settings.write(ProjectWeatherRepository::geocodingHostSetting, QStringLiteral("geo.example.test:8443"));
    // The same with the scheme written out.
    settings.write(ProjectWeatherRepository::forecastHostSetting, QStringLiteral("https://wetter.example.test"));
    ASSERT_TRUE(load(QStringLiteral("Berlin")).snapshot);
    const QUrl geocoding = service->requestsTo(QStringLiteral("/v1/search")).value(0);
    EXPECT_EQ(geocoding.host(), QStringLiteral("geo.example.test"));
    EXPECT_EQ(geocoding.port(), 8443);
    EXPECT_EQ(geocoding.scheme(), QStringLiteral("https"));
    EXPECT_EQ(service->requestsTo(QStringLiteral("/v1/forecast")).value(0).host(),
              QStringLiteral("wetter.example.test"));

    // Plain http only to this machine; a path or a query is no host.
    for (const QString& bad :
         {QStringLiteral("http://wetter.example.test"), QStringLiteral("wetter.example.test/x?y=1"),
          QStringLiteral("user@wetter.example.test")}) {
        SCOPED_TRACE(bad.toStdString());
        // Written over the earlier value while the repository lives on, so the setting has to be
        // read again for the load.
        settings.write(ProjectWeatherRepository::forecastHostSetting, bad);
        // p9 has no snapshot, so no fallback can cover the error. The message repeats the setting
        // as it was entered.
        EXPECT_EQ(load(QStringLiteral("Berlin"), QStringLiteral("p9")).error,
                  QStringLiteral("Die Adresse des Wetterdienstes „%1“ ist ungültig.").arg(bad));
    }
}

TEST_F(ProjectWeatherRepositoryTest, LocationTextIsOneQueryValue)
{
    // The characters "&", "=", "+" and "#" have a meaning in an address, so each would spoil the
    // query if it went in unescaped.
    service->addPlace(QStringLiteral("Au & Ried=Nord+Süd#1"), QStringLiteral("AT"));
    // The word with a digit drops out of the first candidate; the whole text goes as it is.
    const Loaded loaded = load(QStringLiteral("Au & Ried=Nord+Süd#1"));
    ASSERT_TRUE(loaded.snapshot) << loaded.error.toStdString();
    // "Au &" is not known to the fake, so the second request follows with the whole text.
    EXPECT_EQ(service->geocodedNames(), (QStringList{"Au &", "Au & Ried=Nord+Süd#1"}));
    // Name, count, language and format. A bare "&" would add items, and a bare "#" would cut off
    // those behind it.
    for (const QUrl& url : service->requestsTo(QStringLiteral("/v1/search")))
        EXPECT_EQ(QUrlQuery(url).queryItems().size(), 4);
}

// A receiver's death stops the callbacks but not the fetch, whose result is still stored.
TEST_F(ProjectWeatherRepositoryTest, NothingReachesAReceiverThatIsGone)
{
    bool called = false;
    auto receiver = std::make_unique<QObject>();
    repository->load(
        QStringLiteral("Berlin"), QStringLiteral("p1"), receiver.get(), [&](ProjectWeatherSnapshot) { called = true; },
        [&](std::exception_ptr) { called = true; });
    // Gone before the event loop has run, so before the fake could answer.
    receiver.reset();
    // The file is the sign that the load went through to its end; no callback can tell.
    ASSERT_TRUE(QTest::qWaitFor([] { return QFile::exists(ProjectWeatherRepository::storeFile()); }, 10000));
    // Time for a callback that was posted after the store to arrive.
    QTest::qWait(50);
    EXPECT_FALSE(called);
}

} // namespace
