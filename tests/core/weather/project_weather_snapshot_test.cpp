/*
 * Pins how a ProjectWeatherSnapshot is turned into JSON and read back. One filled snapshot is
 * written and compared with its exact text, then read again and compared with the original. Two
 * more tests feed the reader incomplete or mistyped input: snapshot fields fall back to defaults,
 * while a day or an hour without a usable time makes the whole read fail.
 */
#include "core/weather/project_weather_snapshot.h"

#include "support/error_of.h"

#include <gtest/gtest.h>

namespace {

// The exact JSON text in the first test repeats these values, so a change here has to be made
// there too. The store mark is left unset; tests that need it call copyWith(true).
ProjectWeatherSnapshot smallSnapshot()
{
    ProjectWeatherSnapshot s;
    s.projectId = QStringLiteral("p1");
    // The outer spaces must survive writing, which shows that the location is not trimmed.
    s.projectLocation = QStringLiteral(" Musterdorf ");
    s.resolvedLocation = QStringLiteral("Musterdorf, Tirol, Österreich");
    s.countryCode = QStringLiteral("AT");
    s.model = QStringLiteral("GeoSphere Seamless (AROME)");
    s.latitude = 47.5;
    s.longitude = 11.0;
    // The last argument is microseconds: 250 comes out as ".000250", while times without
    // microseconds end in ".000".
    s.fetchedAt = ZarnDateTime::local(2026, 3, 5, 8, 15, 0, 0, 250);
    s.currentTemperature = 6.5;
    s.apparentTemperature = 4.0;
    s.relativeHumidity = 81;
    s.currentPrecipitation = 0.2;
    s.currentWeatherCode = 3;
    s.currentWind = 12.0;
    s.currentGust = 30.5;
    ProjectWeatherDay day;
    day.date = ZarnDateTime::local(2026, 3, 5);
    day.weatherCode = 61;
    day.temperatureMin = 2.5;
    day.temperatureMax = 12.5;
    day.precipitation = 1.25;
    day.precipitationProbability = -1;
    day.windMax = 20.0;
    day.gustMax = 40.0;
    day.sunshineHours = 2.5;
    s.days = {day};
    ProjectWeatherHour hour;
    hour.time = ZarnDateTime::local(2026, 3, 5, 13);
    hour.weatherCode = 2;
    hour.temperature = 9.0;
    hour.precipitation = 0.4;
    hour.precipitationProbability = 35;
    hour.wind = 10.0;
    hour.gust = 25.0;
    s.hours = {hour};
    return s;
}

TEST(ProjectWeatherSnapshotTest, WritesTheKeysInOrderWithLocalTimes)
{
    // The mark is set, yet the expected text has no key for it: it must stay out of the JSON.
    const ProjectWeatherSnapshot s = smallSnapshot().copyWith(true);
    // Comparing the text rather than parsed values also fixes key order, the ".0" on whole doubles
    // and times without a zone offset.
    EXPECT_EQ(
        ZarnJson::writeString(s.toJson()),
        QStringLiteral(
            R"j({"projectId":"p1","projectLocation":" Musterdorf ","resolvedLocation":"Musterdorf, Tirol, Österreich",)j"
            R"j("countryCode":"AT","model":"GeoSphere Seamless (AROME)","latitude":47.5,"longitude":11.0,)j"
            R"j("fetchedAt":"2026-03-05T08:15:00.000250","currentTemperature":6.5,"apparentTemperature":4.0,)j"
            R"j("relativeHumidity":81,"currentPrecipitation":0.2,"currentWeatherCode":3,"currentWind":12.0,)j"
            R"j("currentGust":30.5,"days":[{"date":"2026-03-05T00:00:00.000","weatherCode":61,)j"
            R"j("temperatureMin":2.5,"temperatureMax":12.5,"precipitation":1.25,"precipitationProbability":-1,)j"
            R"j("windMax":20.0,"gustMax":40.0,"sunshineHours":2.5}],"hours":[{"time":"2026-03-05T13:00:00.000",)j"
            R"j("weatherCode":2,"temperature":9.0,"precipitation":0.4,"precipitationProbability":35,"wind":10.0,)j"
            R"j("gust":25.0}]})j"));
}

TEST(ProjectWeatherSnapshotTest, ReadsBackWhatItWroteButNeverTheStoreMark)
{
    const ProjectWeatherSnapshot s = smallSnapshot();
    EXPECT_EQ(ProjectWeatherSnapshot::fromJson(s.toJson()), s);
    const ProjectWeatherSnapshot marked = s.copyWith(true);
    EXPECT_TRUE(marked.fromStore);
    EXPECT_FALSE(ProjectWeatherSnapshot::fromJson(marked.toJson()).fromStore);
}

TEST(ProjectWeatherSnapshotTest, LenientReaderGivesTheStoredDefaults)
{
    const ProjectWeatherSnapshot empty = ProjectWeatherSnapshot::fromJson(ordered_json::object());
    EXPECT_EQ(empty.model, QStringLiteral("Open-Meteo"));
    EXPECT_EQ(empty.projectId, QString());
    EXPECT_EQ(empty.fetchedAt.microsSinceEpoch(), 0);
    EXPECT_TRUE(empty.days.isEmpty());
    EXPECT_TRUE(empty.hours.isEmpty());

    // Each field is wrong in its own way: the number 42 becomes the text "42", null counts as
    // missing, and the quoted "47" is not parsed but gives 0.0.
    const ProjectWeatherSnapshot odd = ProjectWeatherSnapshot::fromJson(ordered_json::parse(R"({
        "projectId": 42, "model": null, "latitude": "47", "longitude": null, "relativeHumidity": 80.9,
        "fetchedAt": "gestern", "days": [{"date": "2026-03-05", "weatherCode": "61"}],
        "hours": [{"time": "2026-03-05T13:00"}]})"));
    EXPECT_EQ(odd.projectId, QStringLiteral("42"));
    EXPECT_EQ(odd.model, QStringLiteral("Open-Meteo"));
    EXPECT_EQ(odd.latitude, 0.0);
    EXPECT_EQ(odd.longitude, 0.0);
    // 80.9 is cut to 80; rounding would give 81.
    EXPECT_EQ(odd.relativeHumidity, 80);
    EXPECT_EQ(odd.fetchedAt.microsSinceEpoch(), 0);
    ASSERT_EQ(odd.days.size(), 1);
    EXPECT_EQ(odd.days[0].date, ZarnDateTime::local(2026, 3, 5));
    EXPECT_EQ(odd.days[0].weatherCode, 0);
    // A day without a probability reads 0, an hour without one -1.
    EXPECT_EQ(odd.days[0].precipitationProbability, 0);
    ASSERT_EQ(odd.hours.size(), 1);
    EXPECT_EQ(odd.hours[0].precipitationProbability, -1);
}

// A day or hour has no default for its time, so a missing, null, numeric or unparsable one is an
// error.
TEST(ProjectWeatherSnapshotTest, DayOrHourWithoutItsTimeFailsTheRead)
{
    for (const char* text :
         {R"({"days":[{"weatherCode":1}]})", R"({"days":[{"date":"5. März"}]})", R"({"days":[{"date":null}]})",
          R"({"hours":[{"time":20260305}]})", R"({"hours":[{"weatherCode":1}]})"}) {
        SCOPED_TRACE(text);
        // Only the fact of a failure is checked, not its wording. The literal must equal what
        // errorOf gives when nothing is thrown, or the check would hold for any input.
        EXPECT_NE(errorOf([&] { ProjectWeatherSnapshot::fromJson(ordered_json::parse(text)); }),
                  QStringLiteral("<no error>"));
    }
}

} // namespace
