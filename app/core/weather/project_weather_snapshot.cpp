/*
 * Turns a weather snapshot with its days and hours into JSON and back. Writer and reader spell the
 * keys separately, so a key renamed on one side has to be renamed on the other or its value falls
 * back to a default. Times go out as local ISO 8601 text and come back as local time. An entry
 * without a usable time throws through the snapshot's own reader, so one bad day or hour costs the
 * whole snapshot.
 */
#include "core/weather/project_weather_snapshot.h"

#include "core/util/zarn_error.h"

#include <algorithm>
#include <limits>

namespace {

using ZarnJson::str;

// The value is held in 64 bits and clamped before the cast, so an outsized number stops at the int
// limit instead of wrapping: 3000000000 becomes 2147483647.
int weatherStoredInt(const ordered_json& obj, std::string_view key, int fallback)
{
    const qint64 value = ZarnJson::readInt(obj, key, fallback);
    return static_cast<int>(
        std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The fallback is 0.0, so after reading, a missing measure looks the same as a measured zero.
double weatherStoredNumber(const ordered_json& obj, std::string_view key)
{
    return ZarnJson::readNumber(obj, key, 0.0);
}

// A day or an hour is worthless without its time, so it fails the read.
ZarnDateTime weatherRequiredTime(const ordered_json& obj, std::string_view key)
{
    // Missing text and text that does not parse both end as an empty optional, so the single check
    // below covers both cases.
    const std::optional<QString> text = ZarnJson::readOptString(obj, key);
    const std::optional<ZarnDateTime> parsed = text ? ZarnDateTime::parse(*text) : std::nullopt;
    // The key goes into the message so that the user sees which entry failed. Its size is passed
    // along because a string_view need not end in a null character.
    if (!parsed)
        throw ZarnError(QStringLiteral("Die Wetterdaten enthalten einen Eintrag ohne gültige Zeitangabe „%1“.")
                            .arg(QString::fromLatin1(key.data(), static_cast<int>(key.size()))));
    return parsed->toLocal();
}

// The counterpart of weatherRequiredTime(): both convert to local time, so a time given in another
// zone is written as the same moment in local form.
ordered_json weatherTimeJson(const ZarnDateTime& time)
{
    return str(time.toLocal().toIso8601());
}

} // namespace

// Numbers are written as they are. A precipitationProbability of -1 therefore goes into the JSON
// as -1 and is still "none" after reading.
ordered_json ProjectWeatherDay::toJson() const
{
    return {{"date", weatherTimeJson(date)},
            {"weatherCode", weatherCode},
            {"temperatureMin", temperatureMin},
            {"temperatureMax", temperatureMax},
            {"precipitation", precipitation},
            {"precipitationProbability", precipitationProbability},
            {"windMax", windMax},
            {"gustMax", gustMax},
            {"sunshineHours", sunshineHours}};
}

ProjectWeatherDay ProjectWeatherDay::fromJson(const ordered_json& value)
{
    ProjectWeatherDay day;
    day.date = weatherRequiredTime(value, "date");
    day.weatherCode = weatherStoredInt(value, "weatherCode", 0);
    day.temperatureMin = weatherStoredNumber(value, "temperatureMin");
    day.temperatureMax = weatherStoredNumber(value, "temperatureMax");
    day.precipitation = weatherStoredNumber(value, "precipitation");
    // A stored -1 stays -1; the 0 applies where the key gives no number, and such a day then
    // counts as having a probability of 0 percent.
    day.precipitationProbability = weatherStoredInt(value, "precipitationProbability", 0);
    day.windMax = weatherStoredNumber(value, "windMax");
    day.gustMax = weatherStoredNumber(value, "gustMax");
    day.sunshineHours = weatherStoredNumber(value, "sunshineHours");
    return day;
}

ordered_json ProjectWeatherHour::toJson() const
{
    return {{"time", weatherTimeJson(time)},
            {"weatherCode", weatherCode},
            {"temperature", temperature},
            {"precipitation", precipitation},
            {"precipitationProbability", precipitationProbability},
            {"wind", wind},
            {"gust", gust}};
}

ProjectWeatherHour ProjectWeatherHour::fromJson(const ordered_json& value)
{
    ProjectWeatherHour hour;
    hour.time = weatherRequiredTime(value, "time");
    hour.weatherCode = weatherStoredInt(value, "weatherCode", 0);
    hour.temperature = weatherStoredNumber(value, "temperature");
    hour.precipitation = weatherStoredNumber(value, "precipitation");
    // Unlike for a day, the fallback is -1, so an hour without a stored probability counts as
    // having none.
    hour.precipitationProbability = weatherStoredInt(value, "precipitationProbability", -1);
    hour.wind = weatherStoredNumber(value, "wind");
    hour.gust = weatherStoredNumber(value, "gust");
    return hour;
}

// Works on a copy, so the snapshot it is called on keeps its own flag. The day and hour lists are
// implicitly shared by Qt, which keeps the copy cheap.
ProjectWeatherSnapshot ProjectWeatherSnapshot::copyWith(bool fromStoreValue) const
{
    ProjectWeatherSnapshot copy = *this;
    copy.fromStore = fromStoreValue;
    return copy;
}

ordered_json ProjectWeatherSnapshot::toJson() const
{
    // Both lists start as explicit arrays: a default JSON value is null, so an empty forecast
    // would otherwise be written as null instead of [].
    ordered_json dayList = ordered_json::array();
    for (const ProjectWeatherDay& day : days)
        dayList.push_back(day.toJson());
    ordered_json hourList = ordered_json::array();
    for (const ProjectWeatherHour& hour : hours)
        hourList.push_back(hour.toJson());
    return {{"projectId", str(projectId)},
            {"projectLocation", str(projectLocation)},
            {"resolvedLocation", str(resolvedLocation)},
            {"countryCode", str(countryCode)},
            {"model", str(model)},
            {"latitude", latitude},
            {"longitude", longitude},
            {"fetchedAt", weatherTimeJson(fetchedAt)},
            {"currentTemperature", currentTemperature},
            {"apparentTemperature", apparentTemperature},
            {"relativeHumidity", relativeHumidity},
            {"currentPrecipitation", currentPrecipitation},
            {"currentWeatherCode", currentWeatherCode},
            {"currentWind", currentWind},
            {"currentGust", currentGust},
            {"days", std::move(dayList)},
            {"hours", std::move(hourList)}};
}

// Starts from a default snapshot and fills it field by field. As fromStore has no key in the JSON,
// it is false on each snapshot read here, and a caller that needs it set uses copyWith(true).
ProjectWeatherSnapshot ProjectWeatherSnapshot::fromJson(const ordered_json& value)
{
    ProjectWeatherSnapshot snapshot;
    snapshot.projectId = ZarnJson::readText(value, "projectId");
    snapshot.projectLocation = ZarnJson::readText(value, "projectLocation");
    snapshot.resolvedLocation = ZarnJson::readText(value, "resolvedLocation");
    snapshot.countryCode = ZarnJson::readText(value, "countryCode");
    snapshot.model = ZarnJson::readText(value, "model", QStringLiteral("Open-Meteo"));
    snapshot.latitude = weatherStoredNumber(value, "latitude");
    snapshot.longitude = weatherStoredNumber(value, "longitude");
    const std::optional<QString> fetched = ZarnJson::readOptString(value, "fetchedAt");
    const std::optional<ZarnDateTime> fetchedAt = fetched ? ZarnDateTime::parse(*fetched) : std::nullopt;
    // A missing or unreadable fetch time does not fail the read. It becomes the epoch, which makes
    // the snapshot look decades old, so it cannot pass for a recent one.
    snapshot.fetchedAt = fetchedAt ? fetchedAt->toLocal() : ZarnDateTime::fromMicrosSinceEpoch(0, false);
    snapshot.currentTemperature = weatherStoredNumber(value, "currentTemperature");
    snapshot.apparentTemperature = weatherStoredNumber(value, "apparentTemperature");
    snapshot.relativeHumidity = weatherStoredInt(value, "relativeHumidity", 0);
    snapshot.currentPrecipitation = weatherStoredNumber(value, "currentPrecipitation");
    snapshot.currentWeatherCode = weatherStoredInt(value, "currentWeatherCode", 0);
    snapshot.currentWind = weatherStoredNumber(value, "currentWind");
    snapshot.currentGust = weatherStoredNumber(value, "currentGust");
    // The stored order is kept and nothing is sorted. It matters because the presentation code
    // takes the first day as today.
    for (const ordered_json& day : ZarnJson::readArray(value, "days"))
        snapshot.days.append(ProjectWeatherDay::fromJson(day));
    for (const ordered_json& hour : ZarnJson::readArray(value, "hours"))
        snapshot.hours.append(ProjectWeatherHour::fromJson(hour));
    return snapshot;
}
