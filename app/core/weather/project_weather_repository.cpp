/*
 * Delivers a project's weather from memory, from the snapshot file or from the web service,
 * whichever first has a fresh answer. A request passes through load, decide, fetch, geocode,
 * fetchForecast and storeFresh, and one shared LoadRun carries its state from callback to
 * callback. Errors while fetching or storing meet in fail, which hands out an older snapshot of
 * the same place if there is one. Reads and writes of the file go through one queue, a step at a
 * time. Results are posted to the event loop, so no callback runs inside load.
 */
#include "core/weather/project_weather_repository.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

using WeatherQuery = QList<std::pair<QString, QString>>;

// Two hours in microseconds. A younger snapshot is handed out without asking the service, unless
// the load is forced.
constexpr qint64 weatherFreshMicros = qint64(2) * 3600 * 1000 * 1000;

struct WeatherModelChoice {
    QString id; // empty: no "models" key is sent
    // Stored in the snapshot as its model; the service is sent the id only.
    QString label;
};

// The weather model per country (upper-case code).
WeatherModelChoice weatherModelFor(const QString& countryCode)
{
    if (countryCode == QLatin1String("AT"))
        return {QStringLiteral("geosphere_seamless"), QStringLiteral("GeoSphere Seamless (AROME)")};
    if (countryCode == QLatin1String("DE"))
        return {QStringLiteral("dwd_icon_seamless"), QStringLiteral("DWD ICON Seamless (inkl. ICON-D2)")};
    if (countryCode == QLatin1String("CH") || countryCode == QLatin1String("LI"))
        return {QStringLiteral("meteoswiss_icon_seamless"), QStringLiteral("MeteoSwiss ICON-CH Seamless")};
    // Any other country, and an empty code, leaves the choice of model to the service.
    return {QString(), QStringLiteral("Open-Meteo Best Match")};
}

// A JSON value as a float; the fallback when it is missing, null or no number.
double weatherNumber(const ordered_json* value, double fallback = 0.0)
{
    if (!value || !value->is_number())
        return fallback;
    const double number = value->get<double>();
    // Infinity and NaN take the fallback as well, so that the mean and the conversions to int work
    // on finite numbers.
    return std::isfinite(number) ? number : fallback;
}

double weatherMember(const ordered_json& object, const char* key, double fallback = 0.0)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    return weatherNumber(it == object.end() ? nullptr : &*it, fallback);
}

// Returns the value with its JSON type, or null when it is missing, so that the caller can still
// tell a number from anything else.
ordered_json weatherRawMember(const ordered_json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? ordered_json() : *it;
}

// Entry i of the list under key; 0 where the list is missing or shorter.
double weatherListEntry(const ordered_json& block, const char* key, std::size_t i)
{
    if (!block.is_object())
        return 0.0;
    const auto it = block.find(key);
    // The service's lists run side by side: entry i of each belongs to entry i of "time". A
    // shorter list therefore yields 0 for its missing end.
    if (it == block.end() || !it->is_array() || i >= it->size())
        return 0.0;
    return weatherNumber(&(*it)[i]);
}

// Converting a double beyond int's range is undefined in C++, so such values stop at the limits;
// others lose their fraction, 61.9 becoming 61. NaN would slip past both tests and must be sorted
// out before, as weatherNumber does.
int weatherWhole(double value)
{
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

ZarnDateTime weatherForecastTime(const ordered_json& entry)
{
    const std::optional<ZarnDateTime> parsed =
        entry.is_string() ? ZarnDateTime::parse(ZarnJson::toQString(entry.get<std::string>())) : std::nullopt;
    // One unreadable time rejects the whole forecast: the exception ends the parsing in
    // fetchForecast and goes to fail.
    if (!parsed)
        throw ZarnError(QStringLiteral("Die Wetterprognose enthält eine ungültige Zeitangabe."));
    return parsed->toLocal();
}

bool weatherIsLoopback(const QString& host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

// The service's address from the host setting: always https, except a stand-in on this machine.
QUrl weatherServiceAddress(const QString& hostSetting, const QString& path, const WeatherQuery& query)
{
    const QString value = hostSetting.trimmed();
    QUrl base(value.contains(QLatin1String("://")) ? value : QStringLiteral("https://") + value, QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    const bool plainPath = base.path().isEmpty() || base.path() == QLatin1String("/");
    const bool schemeAllowed =
        scheme == QLatin1String("https") || (scheme == QLatin1String("http") && weatherIsLoopback(base.host()));
    // The setting may hold scheme, host and port only. Path and query are set below and would
    // overwrite whatever the setting brought along, so it is refused instead.
    if (!base.isValid() || base.host().isEmpty() || !plainPath || base.hasQuery() || base.hasFragment() ||
        !base.userInfo().isEmpty() || !schemeAllowed)
        throw ZarnError(QStringLiteral("Die Adresse des Wetterdienstes „%1“ ist ungültig.").arg(value));
    base.setPath(path);
    QStringList parts;
    for (const auto& [key, text] : query)
        parts << key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(text, ","));
    base.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    return base;
}

// All stored snapshots; a missing or unreadable file holds none.
QList<ProjectWeatherSnapshot> weatherReadAll(const QString& path)
{
    QFile file(path);
    // No file yet is the normal state before the first save and is not logged.
    if (!file.exists())
        return {};
    const auto unreadable = [&path] {
        ErrorLog::info(QStringLiteral("Wetterdaten nicht lesbar, sie werden beim nächsten Speichern ersetzt: ") + path);
        return QList<ProjectWeatherSnapshot>();
    };
    if (!file.open(QIODevice::ReadOnly))
        return unreadable();
    const std::optional<ordered_json> parsed = ZarnJson::tryParse(file.readAll());
    if (!parsed || !parsed->is_array())
        return unreadable();
    QList<ProjectWeatherSnapshot> all;
    try {
        for (const ordered_json& item : *parsed) {
            // One entry of the wrong kind discards the whole list, as does one that fromJson
            // rejects with an exception.
            if (!item.is_object())
                return unreadable();
            all.append(ProjectWeatherSnapshot::fromJson(item));
        }
    } catch (const std::exception&) {
        return unreadable();
    }
    return all;
}

// The project's newest stored snapshot.
std::optional<ProjectWeatherSnapshot> weatherLatestStored(const QString& path, const QString& projectId)
{
    std::optional<ProjectWeatherSnapshot> latest;
    for (ProjectWeatherSnapshot& snapshot : weatherReadAll(path)) {
        // Of two snapshots with the same time the earlier in the file stays. Moving the entry out
        // is fine, since the list belongs to this loop alone.
        if (snapshot.projectId == projectId && (!latest || snapshot.fetchedAt > latest->fetchedAt))
            latest = std::move(snapshot);
    }
    return latest;
}

// One snapshot per project and local day: the new one replaces that day's and goes last.
void weatherStore(const QString& path, const ProjectWeatherSnapshot& snapshot)
{
    // Reads the whole file, changes the list and writes it all back. Two such runs at once would
    // lose one of the snapshots, so this may only run as a queued file step.
    QList<ProjectWeatherSnapshot> all = weatherReadAll(path);
    // The day is the local one: with local time two hours ahead of UTC, a fetch at 22:30 UTC
    // already belongs to the next day.
    const QDate day = snapshot.fetchedAt.toLocal().date();
    all.removeIf([&](const ProjectWeatherSnapshot& stored) {
        return stored.projectId == snapshot.projectId && stored.fetchedAt.toLocal().date() == day;
    });
    all.append(snapshot);
    ordered_json array = ordered_json::array();
    for (const ProjectWeatherSnapshot& stored : all)
        array.push_back(stored.toJson());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    // The exception reaches the error callback in storeFresh and from there fail.
    if (!ZarnPlatform::writeFileAtomically(path, ZarnJson::writeUtf8(array, ZarnJson::Style::indented), &error))
        throw ZarnError(QStringLiteral("Die Wetterdaten konnten nicht gespeichert werden: ") + error);
}

// Joins the parts that have text, for example "Graz, Steiermark, Österreich"; an empty part leaves
// no stray comma.
QString weatherPlaceName(const ordered_json& place)
{
    QStringList parts;
    for (const char* key : {"name", "admin1", "country"}) {
        const QString part = ZarnJson::readText(place, key).trimmed();
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// The state of one load call. The callbacks share it by shared_ptr, so it lives until the last of
// them is gone.
struct ProjectWeatherRepository::LoadRun {
    QString location;
    QString projectId;
    // Skips the freshness test only; an older snapshot can still serve as fallback.
    bool force = false;
    // Tells "no receiver was given" from "the receiver has been deleted", since the QPointer is
    // null in both cases. Without a receiver the callbacks run regardless.
    bool guarded = false;
    QPointer<QObject> receiver;
    Done done;
    Failed failed;
    // Set by decide to a snapshot of the same place; fail hands it out when a later step goes
    // wrong.
    std::optional<ProjectWeatherSnapshot> fallback;
    QStringList candidates;
    Hosts hosts;
};

ProjectWeatherRepository& ProjectWeatherRepository::instance()
{
    // The application object owns the repository. The QPointer turns null when it is deleted, so a
    // later call builds a new one instead of returning a dangling reference.
    static QPointer<ProjectWeatherRepository> repository;
    if (!repository)
        repository =
            new ProjectWeatherRepository(std::make_unique<NetworkWeatherTransport>(), QCoreApplication::instance());
    return *repository;
}

ProjectWeatherRepository::ProjectWeatherRepository(std::unique_ptr<WeatherTransport> transport, QObject* parent)
    : QObject(parent), m_transport(std::move(transport))
{
}

ProjectWeatherRepository::~ProjectWeatherRepository() = default;

QString ProjectWeatherRepository::storeFile()
{
    return ZarnPath::join(ZarnDatabase::instance().dataDirectory(), QStringLiteral("weather_daily_snapshots.json"));
}

// Turns a free-text address into at most four search texts. "Gst. 123/4, Hauptstraße 5, 8010 Graz"
// gives "Graz", then "Hauptstraße", then the full text; the first part is left empty and drops
// out.
QStringList ProjectWeatherRepository::geocodeCandidates(const QString& location)
{
    static const QRegularExpression parenthesised(QStringLiteral("\\([^)]*\\)"));
    static const QRegularExpression separators(QStringLiteral("[,;\\r\\n]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Removing numbers can leave a dash at the edge: "Graz - 8010" becomes "Graz -" and then
    // "Graz".
    static const QRegularExpression edgeDashes(QStringLiteral("^[-–/]+|[-–/]+$"));
    static const QSet<QString> registerWords{QStringLiteral("gst"), QStringLiteral("gst."), QStringLiteral("kg"),
                                             QStringLiteral("kg."), QStringLiteral("ez"),   QStringLiteral("ez."),
                                             QStringLiteral("gp"),  QStringLiteral("gp.")};

    QStringList candidates;
    const auto add = [&candidates](const QString& text) {
        if (text.size() < 2)
            return;
        // A repeated text would only repeat a search that found nothing, so case differences do
        // not count as new.
        for (const QString& known : candidates)
            if (known.compare(text, Qt::CaseInsensitive) == 0)
                return;
        candidates << text;
    };

    QString text = location;
    // A blank takes the place of the brackets so that the words around them do not grow together.
    text.replace(parenthesised, QStringLiteral(" "));
    QStringList parts;
    for (const QString& part : text.split(separators)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts << trimmed;
    }
    // From the last part to the first, because an address usually ends with its town.
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        QStringList kept;
        for (const QString& word : parts[i].split(blanks, Qt::SkipEmptyParts)) {
            // A digit anywhere drops the word: postcodes, house numbers and plot numbers alike.
            const bool digit = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
            if (!digit && !registerWords.contains(word.toLower()))
                kept << word;
        }
        add(kept.join(QLatin1Char(' ')).remove(edgeDashes).trimmed());
    }
    add(location.trimmed());
    // Limits the searches per load. The full text comes last, so four different usable parts
    // already push it out.
    return candidates.mid(0, 4);
}

void ProjectWeatherRepository::load(const QString& location, const QString& projectId, QObject* receiver, Done done,
                                    Failed failed, WeatherLoadOptions options)
{
    auto run = std::make_shared<LoadRun>();
    run->location = location;
    run->projectId = projectId;
    run->force = options.force;
    run->guarded = receiver != nullptr;
    run->receiver = receiver;
    run->done = std::move(done);
    run->failed = std::move(failed);

    // Without a place there is nothing to search for, and no stored snapshot is looked up either.
    if (location.trimmed().isEmpty()) {
        answerError(run,
                    std::make_exception_ptr(ZarnError(QStringLiteral("Im Projekt ist noch kein Ort hinterlegt."))));
        return;
    }
    // A snapshot in memory saves reading the file; decide still checks its place and age.
    if (const auto it = m_latest.constFind(projectId); it != m_latest.constEnd()) {
        decide(run, *it);
        return;
    }
    const QString path = storeFile();
    // Queued behind earlier steps, so the read sees snapshots whose writing was requested before.
    // The work itself gets copies of path and project and touches no member.
    queueFileStep([this, run, path] {
        return ZarnTask::run(
            this, [path, projectId = run->projectId] { return weatherLatestStored(path, projectId); },
            [this, run](std::optional<ProjectWeatherSnapshot> stored) {
                // Success and error must both release the queue; a finished step that did not
                // would keep all later ones waiting.
                fileStepDone();
                decide(run, std::move(stored));
            },
            [this, run](std::exception_ptr) {
                fileStepDone();
                // A failed read counts as no snapshot, and the load goes on to the service.
                decide(run, std::nullopt);
            });
    });
}

void ProjectWeatherRepository::decide(const std::shared_ptr<LoadRun>& run,
                                      std::optional<ProjectWeatherSnapshot> fallback)
{
    // A snapshot of another place never stands in.
    if (fallback && fallback->projectLocation.trimmed().toLower() != run->location.trimmed().toLower())
        fallback.reset();
    run->fallback = std::move(fallback);
    // A snapshot without hours is never fresh enough but stays as fallback. One fetched 119
    // minutes ago is handed out here; at exactly 120 minutes the service is asked.
    if (!run->force && run->fallback && !run->fallback->hours.isEmpty() &&
        ZarnClock::nowMicros() - run->fallback->fetchedAt.microsSinceEpoch() < weatherFreshMicros) {
        // After a read from the file, this spares the next load that read.
        m_latest.insert(run->projectId, *run->fallback);
        answer(run, *run->fallback);
        return;
    }
    fetch(run);
}

void ProjectWeatherRepository::fetch(const std::shared_ptr<LoadRun>& run)
{
    run->candidates = geocodeCandidates(run->location);
    ZarnAsync::run(
        this,
        [] {
            WorkspaceRepository settings(ZarnDatabase::instance());
            const auto host = [&settings](const ZarnSetting<QString>& setting) {
                const QString value = settings.read(setting).trimmed();
                // A blank setting means the default host, not an empty address.
                return value.isEmpty() ? setting.fallback : value;
            };
            return Hosts{host(geocodingHostSetting), host(forecastHostSetting)};
        },
        [this, run](Hosts hosts) {
            run->hosts = std::move(hosts);
            geocode(run, 0);
        },
        [this, run](std::exception_ptr error) { fail(run, error); });
}

void ProjectWeatherRepository::geocode(const std::shared_ptr<LoadRun>& run, int candidate)
{
    // Each search without a result calls this method again with the next candidate; past the last
    // one the place counts as not found.
    if (candidate >= run->candidates.size()) {
        fail(run, std::make_exception_ptr(ZarnError(QStringLiteral("Der Projektort „") + run->location +
                                                    QStringLiteral("“ wurde nicht gefunden."))));
        return;
    }
    QUrl address;
    try {
        address = weatherServiceAddress(run->hosts.geocoding, QStringLiteral("/v1/search"),
                                        {{QStringLiteral("name"), run->candidates[candidate]},
                                         {QStringLiteral("count"), QStringLiteral("1")},
                                         {QStringLiteral("language"), QStringLiteral("de")},
                                         {QStringLiteral("format"), QStringLiteral("json")}});
    } catch (...) {
        // The exception must not leave this method, which also runs inside network callbacks; fail
        // turns it into an answer.
        fail(run, std::current_exception());
        return;
    }
    getJson(run, address, [this, run, candidate](const ordered_json& answer) {
        const ordered_json results = ZarnJson::readArray(answer, "results");
        // Only an empty result moves on to the next candidate. A failed request ends the run
        // through the error callback in getJson.
        if (results.empty()) {
            geocode(run, candidate + 1);
            return;
        }
        const ordered_json& first = results.front();
        Place place;
        place.latitude = weatherRawMember(first, "latitude");
        place.longitude = weatherRawMember(first, "longitude");
        // Upper case, because weatherModelFor and the test for Austria compare with upper-case
        // codes.
        place.countryCode = ZarnJson::readText(first, "country_code").trimmed().toUpper();
        place.resolvedLocation = weatherPlaceName(first);
        fetchForecast(run, place);
    });
}

void ProjectWeatherRepository::fetchForecast(const std::shared_ptr<LoadRun>& run, const Place& place)
{
    const WeatherModelChoice model = weatherModelFor(place.countryCode);
    // For Austria the rain probability is not requested and is stored as -1, which stands apart
    // from a real 0 percent.
    const bool austria = place.countryCode == QLatin1String("AT");
    const auto coordinate = [](const ordered_json& value) {
        return value.is_number() ? ZarnJson::writeString(value)
                                 : QString::fromStdString(ZarnJson::formatReal(weatherNumber(&value)));
    };
    // The field names must match those read from the answer below: a name that is not delivered
    // shows up as 0, not as an error.
    WeatherQuery query{
        {QStringLiteral("latitude"), coordinate(place.latitude)},
        {QStringLiteral("longitude"), coordinate(place.longitude)},
        {QStringLiteral("timezone"), QStringLiteral("auto")},
        {QStringLiteral("forecast_days"), QStringLiteral("7")},
        {QStringLiteral("current"), QStringLiteral("temperature_2m,apparent_temperature,relative_humidity_2m,"
                                                   "precipitation,weather_code,wind_speed_10m,wind_gusts_10m")},
        {QStringLiteral("hourly"),
         austria ? QStringLiteral("temperature_2m,precipitation,weather_code,wind_speed_10m,wind_gusts_10m")
                 : QStringLiteral("temperature_2m,precipitation,precipitation_probability,weather_code,"
                                  "wind_speed_10m,wind_gusts_10m")},
        {QStringLiteral("daily"),
         austria ? QStringLiteral("weather_code,temperature_2m_max,temperature_2m_min,precipitation_sum,"
                                  "wind_speed_10m_max,wind_gusts_10m_max,sunshine_duration")
                 : QStringLiteral("weather_code,temperature_2m_max,temperature_2m_min,precipitation_sum,"
                                  "precipitation_probability_max,wind_speed_10m_max,wind_gusts_10m_max,"
                                  "sunshine_duration")},
    };
    if (!model.id.isEmpty())
        query.append({QStringLiteral("models"), model.id});
    QUrl address;
    try {
        address = weatherServiceAddress(run->hosts.forecast, QStringLiteral("/v1/forecast"), query);
    } catch (...) {
        fail(run, std::current_exception());
        return;
    }

    getJson(run, address, [this, run, place, model, austria](const ordered_json& answer) {
        ProjectWeatherSnapshot snapshot;
        try {
            const ordered_json daily = ZarnJson::readObject(answer, "daily");
            const ordered_json hourly = ZarnJson::readObject(answer, "hourly");
            const ordered_json current = ZarnJson::readObject(answer, "current");

            const ordered_json dayTimes = ZarnJson::readArray(daily, "time");
            // The "time" list alone decides how many days there are.
            for (std::size_t i = 0; i < dayTimes.size(); ++i) {
                ProjectWeatherDay day;
                day.date = weatherForecastTime(dayTimes[i]);
                day.weatherCode = weatherWhole(weatherListEntry(daily, "weather_code", i));
                day.temperatureMax = weatherListEntry(daily, "temperature_2m_max", i);
                day.temperatureMin = weatherListEntry(daily, "temperature_2m_min", i);
                day.precipitation = weatherListEntry(daily, "precipitation_sum", i);
                day.precipitationProbability =
                    austria ? -1 : weatherWhole(weatherListEntry(daily, "precipitation_probability_max", i));
                day.windMax = weatherListEntry(daily, "wind_speed_10m_max", i);
                day.gustMax = weatherListEntry(daily, "wind_gusts_10m_max", i);
                // The service gives seconds: 5400 become 1.5 hours.
                day.sunshineHours = weatherListEntry(daily, "sunshine_duration", i) / 3600.0;
                snapshot.days.append(day);
            }
            const ordered_json hourTimes = ZarnJson::readArray(hourly, "time");
            for (std::size_t i = 0; i < hourTimes.size(); ++i) {
                ProjectWeatherHour hour;
                hour.time = weatherForecastTime(hourTimes[i]);
                hour.temperature = weatherListEntry(hourly, "temperature_2m", i);
                hour.precipitation = weatherListEntry(hourly, "precipitation", i);
                hour.precipitationProbability =
                    austria ? -1 : weatherWhole(weatherListEntry(hourly, "precipitation_probability", i));
                hour.weatherCode = weatherWhole(weatherListEntry(hourly, "weather_code", i));
                hour.wind = weatherListEntry(hourly, "wind_speed_10m", i);
                hour.gust = weatherListEntry(hourly, "wind_gusts_10m", i);
                snapshot.hours.append(hour);
            }
            // The first day is needed just below, and front() on an empty list is undefined.
            // Missing hours are accepted, but decide then never treats the snapshot as fresh.
            if (snapshot.days.isEmpty())
                throw ZarnError(QStringLiteral("Die Wetterprognose enthält keine Tageswerte."));

            const ProjectWeatherDay& first = snapshot.days.front();
            // Stands in for a missing current or apparent temperature: a low of 8 and a high of 18
            // give 13.
            const double mean = (first.temperatureMin + first.temperatureMax) / 2.0;
            snapshot.projectId = run->projectId;
            // The place as the project spells it, not the resolved name, because decide compares
            // exactly this text.
            snapshot.projectLocation = run->location;
            snapshot.resolvedLocation = place.resolvedLocation;
            snapshot.countryCode = place.countryCode;
            snapshot.model = model.label;
            snapshot.latitude = weatherNumber(&place.latitude);
            snapshot.longitude = weatherNumber(&place.longitude);
            // The age in decide, the choice of the newest snapshot and the one-per-day rule all
            // rest on this time.
            snapshot.fetchedAt = ZarnClock::nowLocal();
            snapshot.currentTemperature = weatherMember(current, "temperature_2m", mean);
            snapshot.apparentTemperature = weatherMember(current, "apparent_temperature", mean);
            snapshot.relativeHumidity = weatherWhole(weatherMember(current, "relative_humidity_2m"));
            snapshot.currentPrecipitation = weatherMember(current, "precipitation");
            snapshot.currentWeatherCode = weatherWhole(weatherMember(current, "weather_code", first.weatherCode));
            snapshot.currentWind = weatherMember(current, "wind_speed_10m");
            snapshot.currentGust = weatherMember(current, "wind_gusts_10m");
        } catch (...) {
            fail(run, std::current_exception());
            return;
        }
        storeFresh(run, std::move(snapshot));
    });
}

void ProjectWeatherRepository::storeFresh(const std::shared_ptr<LoadRun>& run, ProjectWeatherSnapshot snapshot)
{
    const QString path = storeFile();
    // The step may start long after this call, so it holds its own copy of the snapshot and keeps
    // the run alive.
    queueFileStep([this, run, path, snapshot = std::move(snapshot)] {
        return ZarnTask::run(
            this, [path, snapshot] { weatherStore(path, snapshot); },
            [this, run, snapshot] {
                fileStepDone();
                // Memory is updated only once the file is written, so both hold the same snapshot.
                m_latest.insert(run->projectId, snapshot);
                answer(run, snapshot);
            },
            [this, run](std::exception_ptr error) {
                fileStepDone();
                // When the write fails, the caller gets the fallback or the error, not the
                // snapshot just fetched.
                fail(run, error);
            });
    });
}

void ProjectWeatherRepository::fail(const std::shared_ptr<LoadRun>& run, std::exception_ptr error)
{
    // Without a fallback the caller's failed callback gets the error. With one, the error is only
    // reported, and done is called as after a success.
    if (!run->fallback) {
        answerError(run, error);
        return;
    }
    ZarnFailure::report(QStringLiteral("Wetter laden"), error);
    ProjectWeatherSnapshot stored = run->fallback->copyWith(true);
    // The next load of this project starts from this copy and does not read the file.
    m_latest.insert(run->projectId, stored);
    answer(run, std::move(stored));
}

void ProjectWeatherRepository::answer(const std::shared_ptr<LoadRun>& run, ProjectWeatherSnapshot snapshot)
{
    // Queued even when the answer is at hand, so the caller is never called back while still
    // inside load. If the repository is deleted first, Qt drops the call.
    QMetaObject::invokeMethod(
        this,
        [run, snapshot = std::move(snapshot)]() mutable {
            // Tested on delivery, not on posting: the receiver may be deleted in between.
            if (!run->guarded || run->receiver)
                run->done(std::move(snapshot));
        },
        Qt::QueuedConnection);
}

// Delivers under the same conditions as answer, but to the failed callback.
void ProjectWeatherRepository::answerError(const std::shared_ptr<LoadRun>& run, std::exception_ptr error)
{
    QMetaObject::invokeMethod(
        this,
        [run, error] {
            if (!run->guarded || run->receiver)
                run->failed(error);
        },
        Qt::QueuedConnection);
}

void ProjectWeatherRepository::getJson(const std::shared_ptr<LoadRun>& run, const QUrl& address,
                                       std::function<void(ordered_json)> next)
{
    // The functions passed as next capture a bare this. Testing self before calling them keeps a
    // late reply from reaching into a deleted repository.
    QPointer<ProjectWeatherRepository> self(this);
    m_transport->getJson(
        address,
        [self, next = std::move(next)](ordered_json object) {
            if (self)
                next(std::move(object));
        },
        [self, run](std::exception_ptr error) {
            if (self)
                self->fail(run, error);
        });
}

// Takes a function that starts a task and returns its handle. It runs at once when no step is
// active, otherwise after those before it.
void ProjectWeatherRepository::queueFileStep(std::function<ZarnTask::Handle()> start)
{
    m_fileSteps.push_back(std::move(start));
    // A step cancelled by the runner's shutdown never answers; it no longer holds the queue.
    if (!m_runningFileStep || m_runningFileStep->isCancelled())
        startNextFileStep();
}

void ProjectWeatherRepository::startNextFileStep()
{
    // An empty handle means that the queue is idle; queueFileStep relies on this to start the next
    // step itself.
    m_runningFileStep.reset();
    if (m_fileSteps.empty())
        return;
    std::function<ZarnTask::Handle()> start = std::move(m_fileSteps.front());
    // Taken off the queue before it is started, so that no other call can start the same step
    // again.
    m_fileSteps.pop_front();
    m_runningFileStep = start();
}

// Called first in each callback of a file step, before its result is used, so the next step does
// not wait for the rest of the callback.
void ProjectWeatherRepository::fileStepDone()
{
    startNextFileStep();
}
