#pragma once

#include "core/data/workspace/zarn_setting.h"
#include "core/util/zarn_task.h"
#include "core/weather/project_weather_snapshot.h"
#include "core/weather/weather_transport.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// How a weather load goes.
struct WeatherLoadOptions {
    // Fetch even when a recent snapshot is at hand.
    bool force = false;
};

// The project weather: turns a project's location into a place, fetches its seven-day forecast and
// keeps one snapshot per project and day in "weather_daily_snapshots.json" of the data folder. A
// snapshot younger than two hours is served without a request; a stored one of the same location
// stands in when the service cannot be reached.
//
// Lives on the UI thread; answers come there. The file is read and written on the task runner, one
// file step after the other, so overlapping stores of two projects never lose each other's snapshot.
class ProjectWeatherRepository : public QObject {
public:
    using Done = std::function<void(ProjectWeatherSnapshot snapshot)>;
    using Failed = std::function<void(std::exception_ptr error)>;

    // The hosts of the geocoding and the forecast service ("host[:port]"; a base address
    // "https://host[:port]" is taken too, and "http://" for this machine's own stand-in service).
    static inline const ZarnSetting<QString> geocodingHostSetting{QStringLiteral("weather.geocoding_host"),
                                                                  QStringLiteral("geocoding-api.open-meteo.com")};
    static inline const ZarnSetting<QString> forecastHostSetting{QStringLiteral("weather.forecast_host"),
                                                                 QStringLiteral("api.open-meteo.com")};

    // The one repository of the process, over the network; created on the UI thread on first use
    // and gone with the application object.
    static ProjectWeatherRepository& instance();

    explicit ProjectWeatherRepository(std::unique_ptr<WeatherTransport> transport, QObject* parent = nullptr);
    ~ProjectWeatherRepository() override;

    // The project's weather for `location`: `done` or `failed` runs later on this thread, only while
    // `receiver` lives. Fails with ZarnError for a blank location, a place not found, a forecast
    // without days, and with the transport's error when no stored snapshot of the location exists.
    void load(const QString& location, const QString& projectId, QObject* receiver, Done done, Failed failed,
              WeatherLoadOptions options = {});

    // The place names the geocoder is asked for, in order: at most four.
    static QStringList geocodeCandidates(const QString& location);

    // The snapshot file.
    static QString storeFile();

private:
    struct LoadRun;
    struct Place {
        ordered_json latitude;
        ordered_json longitude;
        QString countryCode;
        QString resolvedLocation;
    };
    struct Hosts {
        QString geocoding;
        QString forecast;
    };

    void decide(const std::shared_ptr<LoadRun>& run, std::optional<ProjectWeatherSnapshot> fallback);
    void fetch(const std::shared_ptr<LoadRun>& run);
    void geocode(const std::shared_ptr<LoadRun>& run, int candidate);
    void fetchForecast(const std::shared_ptr<LoadRun>& run, const Place& place);
    void storeFresh(const std::shared_ptr<LoadRun>& run, ProjectWeatherSnapshot snapshot);
    void fail(const std::shared_ptr<LoadRun>& run, std::exception_ptr error);
    void answer(const std::shared_ptr<LoadRun>& run, ProjectWeatherSnapshot snapshot);
    void answerError(const std::shared_ptr<LoadRun>& run, std::exception_ptr error);
    void getJson(const std::shared_ptr<LoadRun>& run, const QUrl& address, std::function<void(ordered_json)> next);

    // File steps run one at a time in the order given; `start` runs the step's task and calls
    // fileStepDone() when its answer has been handled.
    void queueFileStep(std::function<ZarnTask::Handle()> start);
    void startNextFileStep();
    void fileStepDone();

    std::unique_ptr<WeatherTransport> m_transport;
    // Per project, the snapshot last handed out.
    QHash<QString, ProjectWeatherSnapshot> m_latest;
    std::deque<std::function<ZarnTask::Handle()>> m_fileSteps;
    std::optional<ZarnTask::Handle> m_runningFileStep;
};
