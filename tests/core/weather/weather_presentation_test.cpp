/*
 * Checks the German texts, symbols and colours that WeatherPresentation derives from weather data.
 * Single days from presentedDay probe the limits of the hint rules and the card colours, while
 * presentedSnapshot supplies a week of days and thirty hours for the hero, outlook, forecast and
 * period views. Many inputs sit exactly on a limit or a rounding half, so small changes to them
 * can make a case lose its point.
 */
#include "core/weather/weather_presentation.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Wind is set to half the gust and the weather code keeps its default, so the callers vary only
// temperature, rain, probability and gust.
ProjectWeatherDay presentedDay(double min, double max, double rain, int probability, double gust)
{
    ProjectWeatherDay day;
    day.date = ZarnDateTime::local(2026, 3, 5);
    day.temperatureMin = min;
    day.temperatureMax = max;
    day.precipitation = rain;
    day.precipitationProbability = probability;
    day.gustMax = gust;
    day.windMax = gust / 2;
    // Shown as "4,3 h", which tells rounding from cutting to one decimal.
    day.sunshineHours = 4.26;
    return day;
}

// QColor::name gives lower-case "#rrggbb" without alpha, hence the upper-casing to match the
// literals.
QString hex(QRgb color)
{
    return QColor::fromRgb(color).name().toUpper();
}

// The order matters when several rules hold. The first case meets both the gust limit of 70 and
// the rain limits, and gusts win. At gust 69 rain of 10 mm decides, ahead of the wind rule that
// holds from 45. Rain of 10 mm or a probability of 80 is enough alone; 9.9 mm with 79 is not. A
// minimum of 0 already means frost, 1 does not.
TEST(WeatherPresentation, HintTakesTheFirstRuleThatHolds)
{
    const struct {
        ProjectWeatherDay day;
        const char* title;
    } cases[] = {
        {presentedDay(3, 9, 12, 90, 70), "Starke Böen"},
        {presentedDay(3, 9, 10, -1, 69), "Deutliches Regenrisiko"},
        {presentedDay(3, 9, 0, 80, 10), "Deutliches Regenrisiko"},
        {presentedDay(3, 9, 9.9, 79, 10), "Günstige Tendenz"},
        {presentedDay(3, 9, 9.9, -1, 10), "Günstige Tendenz"},
        {presentedDay(0, 9, 1, 20, 44), "Frost möglich"},
        {presentedDay(1, 9, 1, 20, 45), "Wind beachten"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WeatherPresentation::hint(c.day).title, QString::fromUtf8(c.title)) << c.title;
    const WeatherHint gusts = WeatherPresentation::hint(cases[0].day);
    EXPECT_EQ(gusts.advice, "Gerüste, Krane und Hebearbeiten prüfen");
    EXPECT_EQ(hex(gusts.color), "#D94A4A");
}

TEST(WeatherPresentation, CodeTable)
{
    // Label, symbol and colour vary independently: 2 and 3 share a label but not a symbol, and 80
    // and 85 differ only in colour, 85 taking that of snow. The negative code -4 is styled like 2.
    const struct {
        int code;
        const char* label;
        const char* symbol;
        const char* color;
    } cases[] = {
        {0, "Sonnig", "wb_sunny", "#F2A900"},       {2, "Bewölkt", "filter_drama", "#E39B0B"},
        {-4, "Bewölkt", "filter_drama", "#E39B0B"}, {3, "Bewölkt", "cloud", "#7C8A99"},
        {48, "Nebel", "dehaze", "#98A3AF"},         {61, "Regen", "opacity", "#1E7FD6"},
        {71, "Schnee", "ac_unit", "#3FA9D6"},       {85, "Wechselhaft", "opacity", "#3FA9D6"},
        {80, "Wechselhaft", "opacity", "#1E7FD6"},  {96, "Gewitter", "flash_on", "#7B4FD1"},
    };
    for (const auto& c : cases) {
        const WeatherCodeStyle style = WeatherPresentation::codeStyle(c.code);
        EXPECT_EQ(style.label, QString::fromUtf8(c.label)) << c.code;
        EXPECT_EQ(style.symbol, QString::fromUtf8(c.symbol)) << c.code;
        EXPECT_EQ(hex(style.color), c.color) << c.code;
    }
}

TEST(WeatherPresentation, CardValuesOfToday)
{
    // A minimum of exactly 0 gives the frost colour and a gust of exactly 45 the warning colour.
    const QList<WeatherMetric> frost = WeatherPresentation::cardMetrics(presentedDay(0, 6.5, 1.26, -1, 45));
    ASSERT_EQ(frost.size(), 4);
    EXPECT_EQ(frost[0].value, "0–7 °C") << "halves away from zero";
    EXPECT_EQ(hex(frost[0].color), "#3FA9D6");
    EXPECT_EQ(frost[1].value, "1,3 mm") << "no probability part for -1";
    EXPECT_EQ(frost[2].label, "Wind · Böen 45");
    EXPECT_EQ(hex(frost[2].color), "#E38B19");
    EXPECT_EQ(frost[3].value, "4,3 h");

    // This day is both frosty and hot, and the heat colour wins; a maximum of 25 already counts as
    // hot. The gust of 44.9 stays just under the wind limit, and a probability of 0 is printed
    // where -1 is left out.
    const QList<WeatherMetric> warm = WeatherPresentation::cardMetrics(presentedDay(-2, 25, 0, 0, 44.9));
    EXPECT_EQ(hex(warm[0].color), "#E5532D");
    EXPECT_EQ(warm[0].value, "-2–25 °C");
    EXPECT_EQ(warm[1].value, "0,0 mm · 0 %");
    EXPECT_EQ(hex(warm[2].color), "#5E8A9E");
    // Neither frost nor heat: 0.5 is above the frost limit although it is close to it.
    EXPECT_EQ(hex(WeatherPresentation::cardMetrics(presentedDay(0.5, 10, 0, 0, 0))[0].color), "#E38B19");
}

// Days run from 5 to 11 March, the first being today. Hours run from midnight on 5 March to 05:00
// on 6 March, so that the night period is covered to its end.
ProjectWeatherSnapshot presentedSnapshot()
{
    ProjectWeatherSnapshot snapshot;
    snapshot.resolvedLocation = QStringLiteral("Graz, Steiermark, Österreich");
    snapshot.model = QStringLiteral("GeoSphere Seamless (AROME)");
    snapshot.latitude = 47.07071;
    snapshot.longitude = 15.43950;
    snapshot.fetchedAt = ZarnDateTime::local(2026, 3, 5, 7, 30, 12);
    snapshot.currentTemperature = -0.5;
    snapshot.apparentTemperature = -3.4;
    snapshot.currentWeatherCode = 71;
    for (int i = 0; i < 7; ++i) {
        // Values rise with the index, so a result reveals its day: index 1 has 0 to 6 degrees and
        // 0.5 mm.
        ProjectWeatherDay day = presentedDay(-1 + i, 5 + i, 0.5 * i, -1, 20);
        day.date = ZarnDateTime::local(2026, 3, 5 + i);
        day.weatherCode = i == 1 ? 85 : 3;
        snapshot.days.append(day);
    }
    // Zero placeholders of a model that ends early.
    snapshot.days[4] = ProjectWeatherDay{.date = ZarnDateTime::local(2026, 3, 9)};
    snapshot.days[5] = ProjectWeatherDay{.date = ZarnDateTime::local(2026, 3, 10)};
    for (int h = 0; h < 30; ++h) {
        ProjectWeatherHour hour;
        // Hours from 24 on roll into the next day: 29 is 05:00 on 6 March.
        hour.time = ZarnDateTime::local(2026, 3, 5, h);
        // From 22 on the values switch to frost, snow and an unknown probability, which sets the
        // night apart from the periods before it.
        hour.temperature = h < 22 ? h / 2.0 : -h / 10.0;
        hour.precipitation = h >= 22 ? 0.25 : 0.0;
        hour.precipitationProbability = h >= 22 ? -1 : h;
        hour.gust = h;
        hour.weatherCode = h >= 22 ? 71 : 0;
        snapshot.hours.append(hour);
    }
    return snapshot;
}

TEST(WeatherPresentation, HeroSourceAndOutlook)
{
    ProjectWeatherSnapshot snapshot = presentedSnapshot();
    const WeatherHero hero = WeatherPresentation::hero(snapshot);
    // -0.5 rounds away from zero to -1, while -3.4 below becomes -3.
    EXPECT_EQ(hero.temperature, "-1 °C");
    EXPECT_EQ(hero.label, "Schnee");
    EXPECT_EQ(hero.felt, "Gefühlt -3 °C");
    EXPECT_EQ(WeatherPresentation::timestamp(snapshot.fetchedAt), "05.03.2026 · 07:30 Uhr");
    EXPECT_EQ(WeatherPresentation::detailSubtitle(snapshot), "Graz, Steiermark, Österreich · 47,0707°, 15,4395°");
    EXPECT_EQ(WeatherPresentation::cardSubtitle(snapshot), "Graz, Steiermark, Österreich · GeoSphere Seamless (AROME)");
    snapshot = snapshot.copyWith(true);
    EXPECT_TRUE(WeatherPresentation::cardSubtitle(snapshot).endsWith(" · gespeicherter Stand"));
    EXPECT_EQ(WeatherPresentation::detailSource(snapshot),
              "Quelle: Open-Meteo · GeoSphere Seamless (AROME) · Stand 05.03.2026 · 07:30 Uhr · gespeicherter Stand");

    // The outlook starts after today. With 9 and 10 March dropped, 6, 7, 8 and 11 March remain,
    // just enough for the four asked for.
    const QList<WeatherDayView> outlook = WeatherPresentation::outlook(snapshot, 4);
    ASSERT_EQ(outlook.size(), 4) << "the placeholders are left out, the later days fill in";
    EXPECT_EQ(outlook[0].weekday, "Fr");
    EXPECT_EQ(outlook[0].range, "0° / 6°");
    EXPECT_EQ(hex(outlook[0].color), "#3FA9D6");
    EXPECT_EQ(outlook[3].date, "11.3.");
    EXPECT_EQ(WeatherPresentation::outlook(snapshot, 3).size(), 3);
    // Unlike the outlook, the forecast includes today: seven days less two placeholders leave
    // five, and index 1 is 6 March.
    const QList<WeatherDayView> forecast = WeatherPresentation::forecast(snapshot);
    EXPECT_EQ(forecast.size(), 5);
    EXPECT_EQ(forecast[0].gust, "Böen 20 km/h");
    EXPECT_EQ(forecast[1].precipitation, "0,5 mm");

    // Keeping only the dates turns all later days into placeholders, so nothing is left to show.
    for (int i = 1; i < snapshot.days.size(); ++i)
        snapshot.days[i] = ProjectWeatherDay{.date = snapshot.days[i].date};
    EXPECT_TRUE(WeatherPresentation::outlook(snapshot, 4).isEmpty());
}

TEST(WeatherPresentation, WorkPeriodsOfTheDayCourse)
{
    ProjectWeatherSnapshot snapshot = presentedSnapshot();
    // A later hour outside the course counts nowhere.
    ProjectWeatherHour late;
    // 06:00 on 6 March is the first hour past the night period. Its gust of 99 would replace the
    // expected 29 if it were counted.
    late.time = ZarnDateTime::local(2026, 3, 6, 6);
    late.gust = 99;
    snapshot.hours.append(late);
    const QList<WeatherPeriod> periods = WeatherPresentation::periods(snapshot);
    ASSERT_EQ(periods.size(), 5);
    EXPECT_EQ(periods[0].label, "Morgen");
    EXPECT_EQ(periods[0].chip, "06–10 Uhr");
    // The end hour is excluded: hours 6 to 9 give 3 to 4.5 degrees, and 4.5 rounds to 5.
    // Probability and gust are the highest of these hours, 9 each.
    EXPECT_EQ(periods[0].temperature, "3–5 °C");
    EXPECT_EQ(periods[0].precipitation, "0,0 mm · 9 %");
    EXPECT_EQ(periods[0].gust, "Böen 9 km/h");
    const WeatherPeriod night = periods[4];
    EXPECT_EQ(night.chip, "22–06 Uhr");
    // Rain is summed over the period, 8 × 0.25 mm.
    EXPECT_EQ(night.precipitation, "2,0 mm") << "eight hours 22–29, no probability";
    EXPECT_EQ(night.gust, "Böen 29 km/h");
    EXPECT_EQ(night.symbol, "ac_unit");

    // A period without hours leaves its place empty, the others stay.
    snapshot.hours.erase(std::remove_if(snapshot.hours.begin(), snapshot.hours.end(),
                                        [](const ProjectWeatherHour& h) {
                                            // Empties the second period, 10 to 14, on 5 March
                                            // only.
                                            return h.time.hour() >= 10 && h.time.hour() < 14 && h.time.day() == 5;
                                        }),
                         snapshot.hours.end());
    const QList<WeatherPeriod> gap = WeatherPresentation::periods(snapshot);
    ASSERT_EQ(gap.size(), 5);
    // Callers can rely on the position of a period, but must check present before using its
    // values.
    EXPECT_FALSE(gap[1].present);
    EXPECT_TRUE(gap[2].present);

    // Without any hours the list itself is empty, rather than five periods that are not present.
    snapshot.hours.clear();
    EXPECT_TRUE(WeatherPresentation::periods(snapshot).isEmpty());
    EXPECT_EQ(WeatherPresentation::noHours,
              "Für diesen gespeicherten Stand sind noch keine Stundenwerte vorhanden. Bitte Wetter aktualisieren.");
}

// Two known leads are cut off, and a message without one passes through unchanged.
TEST(WeatherPresentation, FailureTextLosesItsLead)
{
    EXPECT_EQ(WeatherPresentation::failureText("FormatException: Im Projekt ist noch kein Ort hinterlegt."),
              "Im Projekt ist noch kein Ort hinterlegt.");
    EXPECT_EQ(WeatherPresentation::failureText("Bad state: kaputt"), "kaputt");
    EXPECT_EQ(WeatherPresentation::failureText("Wetterdienst antwortet mit 503"), "Wetterdienst antwortet mit 503");
}

} // namespace
