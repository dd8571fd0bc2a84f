#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QString>

// One forecast day. Wind in km/h, temperatures in °C, precipitation in mm.
struct ProjectWeatherDay {
    ZarnDateTime date; // local midnight
    int weatherCode = 0;
    double temperatureMin = 0.0;
    double temperatureMax = 0.0;
    double precipitation = 0.0;
    // Percent; -1 where the weather model gives none.
    int precipitationProbability = -1;
    double windMax = 0.0;
    double gustMax = 0.0;
    double sunshineHours = 0.0;

    ordered_json toJson() const;
    // Lenient; a missing or unreadable "date" throws ZarnError.
    static ProjectWeatherDay fromJson(const ordered_json& value);

    friend bool operator==(const ProjectWeatherDay&, const ProjectWeatherDay&) = default;
};

// One forecast hour.
struct ProjectWeatherHour {
    ZarnDateTime time; // local time of the full hour
    int weatherCode = 0;
    double temperature = 0.0;
    double precipitation = 0.0;
    int precipitationProbability = -1;
    double wind = 0.0;
    double gust = 0.0;

    ordered_json toJson() const;
    // Lenient; a missing or unreadable "time" throws ZarnError.
    static ProjectWeatherHour fromJson(const ordered_json& value);

    friend bool operator==(const ProjectWeatherHour&, const ProjectWeatherHour&) = default;
};

// A project's weather at one moment: the place, the model, the current values and the forecast.
struct ProjectWeatherSnapshot {
    QString projectId;
    // As the caller passed it, not trimmed.
    QString projectLocation;
    QString resolvedLocation;
    QString countryCode;
    QString model = QStringLiteral("Open-Meteo");
    double latitude = 0.0;
    double longitude = 0.0;
    ZarnDateTime fetchedAt;
    double currentTemperature = 0.0;
    double apparentTemperature = 0.0;
    int relativeHumidity = 0;
    double currentPrecipitation = 0.0;
    int currentWeatherCode = 0;
    double currentWind = 0.0;
    double currentGust = 0.0;
    QList<ProjectWeatherDay> days;
    QList<ProjectWeatherHour> hours;
    // Set only on a stored snapshot served because a fresh load failed; never written.
    bool fromStore = false;

    ProjectWeatherSnapshot copyWith(bool fromStore) const;

    ordered_json toJson() const;
    // Lenient with the defaults of the stored form; a day or hour without a readable time throws.
    static ProjectWeatherSnapshot fromJson(const ordered_json& value);

    friend bool operator==(const ProjectWeatherSnapshot&, const ProjectWeatherSnapshot&) = default;
};
