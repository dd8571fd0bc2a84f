/*
 * Turns weather snapshots into ready German texts, symbol names and colours for the display,
 * without changing the snapshot or keeping state between calls. The first day of a snapshot is
 * taken as today: the outlook starts after it, the forecast includes it, and the day periods count
 * their hours from its start. Weather codes get their look in codeStyle(), and numbers pass
 * through whole() or decimals(), so the views round alike. A probability of -1 is left out of the
 * text, and days with only zero values are left out of the day lists.
 */
#include "core/weather/weather_presentation.h"

#include "core/format/zarn_format.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

// Takes 0xRRGGBB and returns an opaque colour, as qRgb() sets alpha to 255; the bare number used
// as a QRgb would have alpha 0. For example, 0xF2A900 gives red 242, green 169 and blue 0.
constexpr QRgb rgb(unsigned value)
{
    return qRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

// Symbols needed in more than one function, kept here so that the same measure looks the same
// everywhere; symbols used once are written in place.
const QString sunSymbol = QStringLiteral("wb_sunny");
const QString dropSymbol = QStringLiteral("opacity");
const QString snowSymbol = QStringLiteral("ac_unit");
const QString windSymbol = QStringLiteral("air");
const QString thermometerSymbol = QStringLiteral("thermostat");

QString wholeText(double value)
{
    return QString::number(WeatherPresentation::whole(value));
}

WeatherDayView dayView(const ProjectWeatherDay& day)
{
    const WeatherCodeStyle style = WeatherPresentation::codeStyle(day.weatherCode);
    // The date is taken after the change to local time. Local midnight east of Greenwich is still
    // the previous day in UTC, so reading the date from a UTC value would give the wrong weekday.
    const QDate date = day.date.toLocal().date();
    WeatherDayView view;
    view.weekday = WeatherPresentation::weekday(date);
    // Day and month are not padded, unlike in timestamp(): day 5 of month 7 reads "5.7.".
    view.date = QStringLiteral("%1.%2.").arg(date.day()).arg(date.month());
    view.symbol = style.symbol;
    view.color = style.color;
    view.range =
        wholeText(day.temperatureMin) + QStringLiteral("° / ") + wholeText(day.temperatureMax) + QStringLiteral("°");
    view.precipitation = WeatherPresentation::decimals(day.precipitation, 1) + QStringLiteral(" mm");
    view.gust = QStringLiteral("Böen ") + wholeText(day.gustMax) + QStringLiteral(" km/h");
    return view;
}

// The limit of 45 is also the one for "Wind beachten" in hint(), so change both together. The raw
// value decides, not the rounded text: 44.6 is shown as 45 but keeps the calm colour.
QRgb gustColor(double gust)
{
    return gust >= 45 ? rgb(0xE38B19) : rgb(0x5E8A9E);
}

} // namespace

// Maps a code to label, symbol and colour; the tests run from top to bottom and the first match
// returns. Labels are not unique: "Bewölkt" and "Wechselhaft" each appear with two different
// looks, so code must not tell the cases apart by label.
WeatherCodeStyle WeatherPresentation::codeStyle(int code)
{
    if (code == 0)
        return {QStringLiteral("Sonnig"), sunSymbol, rgb(0xF2A900)};
    // Negative codes are caught here and get the light cloud instead of the showers at the end.
    if (code == 1 || code == 2 || code < 0)
        return {QStringLiteral("Bewölkt"), QStringLiteral("filter_drama"), rgb(0xE39B0B)};
    if (code == 3)
        return {QStringLiteral("Bewölkt"), QStringLiteral("cloud"), rgb(0x7C8A99)};
    if (code == 45 || code == 48)
        return {QStringLiteral("Nebel"), QStringLiteral("dehaze"), rgb(0x98A3AF)};
    if (code >= 51 && code <= 67)
        return {QStringLiteral("Regen"), dropSymbol, rgb(0x1E7FD6)};
    if (code >= 71 && code <= 77)
        return {QStringLiteral("Schnee"), snowSymbol, rgb(0x3FA9D6)};
    if (code == 85 || code == 86)
        return {QStringLiteral("Wechselhaft"), dropSymbol, rgb(0x3FA9D6)};
    if (code >= 95)
        return {QStringLiteral("Gewitter"), QStringLiteral("flash_on"), rgb(0x7B4FD1)};
    // Takes what no range above covers: 4 to 44, 46, 47, 49, 50, 68 to 70, 78 to 84 and 87 to 94.
    // Code 80, for example, ends here.
    return {QStringLiteral("Wechselhaft"), dropSymbol, rgb(0x1E7FD6)};
}

// Gives one hint per day, so the order of the tests is the priority. Gusts of 75 km/h with 12 mm
// of rain give "Starke Böen", and a minimum of -2 °C with gusts of 50 km/h gives "Frost möglich",
// not the wind hint.
WeatherHint WeatherPresentation::hint(const ProjectWeatherDay& day)
{
    if (day.gustMax >= 70)
        return {QStringLiteral("warning"), rgb(0xD94A4A), QStringLiteral("Starke Böen"),
                QStringLiteral("Gerüste, Krane und Hebearbeiten prüfen")};
    // A probability of -1 (none from the model) is below every threshold.
    if (day.precipitation >= 10 || day.precipitationProbability >= 80)
        return {QStringLiteral("umbrella"), rgb(0x1976D2), QStringLiteral("Deutliches Regenrisiko"),
                QStringLiteral("Außenarbeiten und Abdichtungen prüfen")};
    if (day.temperatureMin <= 0)
        return {snowSymbol, rgb(0x4B85C5), QStringLiteral("Frost möglich"),
                QStringLiteral("Beton-, Putz- und Abdichtungsarbeiten prüfen")};
    // Gusts of 70 and more have returned at the top, so this step stands for 45 up to just under
    // 70 on a day without heavy rain or frost.
    if (day.gustMax >= 45)
        return {windSymbol, rgb(0xE38B19), QStringLiteral("Wind beachten"),
                QStringLiteral("Lose Bauteile und Hebearbeiten prüfen")};
    return {QStringLiteral("check"), rgb(0x27945B), QStringLiteral("Günstige Tendenz"),
            QStringLiteral("Keine auffällige Wetterschwelle erkannt")};
}

// NaN and infinity become 0 first, because converting them to int is undefined. Halves round away
// from zero: 2.5 gives 3 and -2.5 gives -3. A value such as -0.4 gives a plain 0, so no "-0" is
// ever shown.
int WeatherPresentation::whole(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::round(value));
}

QString WeatherPresentation::decimals(double value, int count)
{
    return ZarnFormat::number(value, count);
}

// Uses the current values of the snapshot, not those of the first day, so it also works when the
// list of days is empty. The values are given by position and must follow the field order of
// WeatherHero.
WeatherHero WeatherPresentation::hero(const ProjectWeatherSnapshot& snapshot)
{
    const WeatherCodeStyle style = codeStyle(snapshot.currentWeatherCode);
    return {style.symbol, style.color, wholeText(snapshot.currentTemperature) + QStringLiteral(" °C"), style.label,
            QStringLiteral("Gefühlt ") + wholeText(snapshot.apparentTemperature) + QStringLiteral(" °C")};
}

QString WeatherPresentation::cardSubtitle(const ProjectWeatherSnapshot& snapshot)
{
    QString text = snapshot.resolvedLocation + QStringLiteral(" · ") + snapshot.model;
    if (snapshot.fromStore)
        text += QStringLiteral(" · gespeicherter Stand");
    return text;
}

QList<WeatherMetric> WeatherPresentation::cardMetrics(const ProjectWeatherDay& today)
{
    // Heat is tested first: -1 to 26 °C is red although it freezes at night, 3 to 18 °C is orange,
    // and -2 to 10 °C is blue.
    const QRgb temperatureColor = today.temperatureMax >= 25 ? rgb(0xE5532D)
                                  : today.temperatureMin > 0 ? rgb(0xE38B19)
                                                             : rgb(0x3FA9D6);
    QString rain = decimals(today.precipitation, 1) + QStringLiteral(" mm");
    // 0 is a real forecast and is shown as "0 %"; only a negative value drops the percentage.
    if (today.precipitationProbability >= 0)
        rain += QStringLiteral(" · ") + QString::number(today.precipitationProbability) + QStringLiteral(" %");
    return {
        {thermometerSymbol,
         wholeText(today.temperatureMin) + QStringLiteral("–") + wholeText(today.temperatureMax) +
             QStringLiteral(" °C"),
         QStringLiteral("Temperatur"), temperatureColor},
        {dropSymbol, rain, QStringLiteral("Niederschlag"), rgb(0x1E7FD6)},
        {windSymbol, wholeText(today.windMax) + QStringLiteral(" km/h"),
         QStringLiteral("Wind · Böen ") + wholeText(today.gustMax), gustColor(today.gustMax)},
        {sunSymbol, decimals(today.sunshineHours, 1) + QStringLiteral(" h"), QStringLiteral("Sonnenschein"),
         rgb(0xF2A900)},
    };
}

QList<WeatherMetric> WeatherPresentation::detailMetrics(const ProjectWeatherSnapshot& snapshot)
{
    // value(0) returns a default day when the list is empty, where an index would be out of range.
    // The tiles then show zeros, while the humidity still comes from the snapshot itself.
    const ProjectWeatherDay today = snapshot.days.value(0);
    return {
        {thermometerSymbol, wholeText(today.temperatureMin) + QStringLiteral(" °C"), QStringLiteral("Minimum"),
         rgb(0x3FA9D6)},
        {thermometerSymbol, wholeText(today.temperatureMax) + QStringLiteral(" °C"), QStringLiteral("Maximum"),
         rgb(0xE5532D)},
        {dropSymbol, decimals(today.precipitation, 1) + QStringLiteral(" mm"), QStringLiteral("Niederschlag"),
         rgb(0x1E7FD6)},
        {windSymbol, wholeText(today.gustMax) + QStringLiteral(" km/h"), QStringLiteral("Max. Böen"),
         gustColor(today.gustMax)},
        {QStringLiteral("water"), QString::number(snapshot.relativeHumidity) + QStringLiteral(" %"),
         QStringLiteral("Luftfeuchte"), rgb(0x5E8A9E)},
        {sunSymbol, decimals(today.sunshineHours, 1) + QStringLiteral(" h"), QStringLiteral("Sonne"), rgb(0xF2A900)},
    };
}

// All four values must be exactly 0; a gust of 12 km/h alone keeps the day. Weather code,
// probability, mean wind and sunshine are not looked at.
bool WeatherPresentation::isPlaceholder(const ProjectWeatherDay& day)
{
    return day.temperatureMin == 0 && day.temperatureMax == 0 && day.gustMax == 0 && day.precipitation == 0;
}

// The limit counts days shown, not days visited: with a limit of 3 and day 2 a placeholder, the
// result is days 1, 3 and 4. A limit of 0 or less gives an empty list.
QList<WeatherDayView> WeatherPresentation::outlook(const ProjectWeatherSnapshot& snapshot, int limit)
{
    QList<WeatherDayView> views;
    for (qsizetype i = 1; i < snapshot.days.size() && views.size() < limit; ++i)
        if (!isPlaceholder(snapshot.days[i]))
            views.append(dayView(snapshot.days[i]));
    return views;
}

QList<WeatherDayView> WeatherPresentation::forecast(const ProjectWeatherSnapshot& snapshot)
{
    QList<WeatherDayView> views;
    // Here the seven counts days visited, so a placeholder makes the list shorter and no eighth
    // day moves up to replace it.
    for (qsizetype i = 0; i < std::min<qsizetype>(7, snapshot.days.size()); ++i)
        if (!isPlaceholder(snapshot.days[i]))
            views.append(dayView(snapshot.days[i]));
    return views;
}

// Returns either nothing, when there is no day or no hour within reach, or the five periods in
// table order. A period without hours keeps its place but is not marked present, so callers have
// to check that flag before showing values.
QList<WeatherPeriod> WeatherPresentation::periods(const ProjectWeatherSnapshot& snapshot)
{
    if (snapshot.days.isEmpty())
        return {};
    constexpr qint64 hourMicros = 3600LL * 1000 * 1000;
    const qint64 dayStart = snapshot.days.first().date.microsSinceEpoch();
    // The day course: hours from day 0 at 00:00 up to 30 hours later, with their offsets.
    QList<std::pair<int, const ProjectWeatherHour*>> course;
    // Looping by reference matters: the course keeps pointers into snapshot.hours, which stay
    // valid because the snapshot is not changed during the call.
    for (const ProjectWeatherHour& hour : snapshot.hours) {
        const qint64 elapsed = hour.time.microsSinceEpoch() - dayStart;
        // The lower bound is needed because integer division cuts towards zero: half an hour
        // before midnight would otherwise get offset 0. Within the range, 06:30 gets offset 6.
        if (elapsed >= 0 && elapsed < 30 * hourMicros)
            course.append({int(elapsed / hourMicros), &hour});
    }
    if (course.isEmpty())
        return {};
    // The start belongs to a period and the end does not, so hour 10 counts for "Mittag" only.
    // Offsets go past 24 so that the night can run on: 30 is 06:00 of the next day. Offsets 0 to 5
    // belong to no row. The chip texts repeat the bounds and must be changed with them.
    static const struct {
        const char* label;
        const char* chip;
        int from;
        int to;
    } table[] = {{"Morgen", "06–10 Uhr", 6, 10},
                 {"Mittag", "10–14 Uhr", 10, 14},
                 {"Nachmittag", "14–18 Uhr", 14, 18},
                 {"Abend", "18–22 Uhr", 18, 22},
                 {"Nacht", "22–06 Uhr", 22, 30}};
    QList<WeatherPeriod> periods;
    for (const auto& row : table) {
        WeatherPeriod period;
        period.label = QString::fromUtf8(row.label);
        period.chip = QString::fromUtf8(row.chip);
        period.fromHour = row.from;
        period.toHour = row.to;
        QList<const ProjectWeatherHour*> hours;
        for (const auto& [offset, hour] : course)
            if (offset >= row.from && offset < row.to)
                hours.append(hour);
        if (!hours.isEmpty()) {
            period.present = true;
            // The middle entry stands for the whole period. With the four hours from 06 to 09 that
            // is index 2, 08:00; with all eight night hours it is index 4, 02:00. This relies on
            // the hours being in time order.
            const WeatherCodeStyle style = codeStyle(hours[hours.size() / 2]->weatherCode);
            period.symbol = style.symbol;
            period.color = style.color;
            // The extremes start from the first hour and not from 0; otherwise a night between -5
            // and -3 °C would report a high of 0.
            double low = hours.first()->temperature, high = low, rain = 0, gust = hours.first()->gust;
            int probability = -1;
            for (const ProjectWeatherHour* hour : hours) {
                low = std::min(low, hour->temperature);
                high = std::max(high, hour->temperature);
                rain += hour->precipitation;
                gust = std::max(gust, hour->gust);
                // As -1 is the lowest value, hours without a probability lose against real ones:
                // -1, 30 and 20 give 30. If all are -1, it stays -1 and the percentage is left out
                // below.
                probability = std::max(probability, hour->precipitationProbability);
            }
            period.temperature = wholeText(low) + QStringLiteral("–") + wholeText(high) + QStringLiteral(" °C");
            period.precipitation = decimals(rain, 1) + QStringLiteral(" mm");
            if (probability >= 0)
                period.precipitation += QStringLiteral(" · ") + QString::number(probability) + QStringLiteral(" %");
            period.gust = QStringLiteral("Böen ") + wholeText(gust) + QStringLiteral(" km/h");
        }
        periods.append(period);
    }
    return periods;
}

// Converts once and takes date and clock from the same local value, so they cannot fall on
// different sides of midnight. All parts except the year are padded to two digits, so minute 3
// reads "03".
QString WeatherPresentation::timestamp(const ZarnDateTime& time)
{
    const ZarnDateTime local = time.toLocal();
    const QDate day = local.date();
    const QTime clock = local.time();
    return QStringLiteral("%1.%2.%3 · %4:%5 Uhr")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year())
        .arg(clock.hour(), 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'));
}

// The time shown is when the data was fetched, not when it is displayed, so a stored snapshot
// keeps its older time beside the added note.
QString WeatherPresentation::detailSource(const ProjectWeatherSnapshot& snapshot)
{
    QString text = QStringLiteral("Quelle: Open-Meteo · ") + snapshot.model + QStringLiteral(" · Stand ") +
                   timestamp(snapshot.fetchedAt);
    if (snapshot.fromStore)
        text += QStringLiteral(" · gespeicherter Stand");
    return text;
}

QString WeatherPresentation::detailSubtitle(const ProjectWeatherSnapshot& snapshot)
{
    return snapshot.resolvedLocation + QStringLiteral(" · ") + decimals(snapshot.latitude, 4) + QStringLiteral("°, ") +
           decimals(snapshot.longitude, 4) + QStringLiteral("°");
}

// Qt counts Monday as 1 and Sunday as 7, hence the minus one. An invalid date has day 0, and
// value(-1) then returns an empty text instead of reading outside the list.
QString WeatherPresentation::weekday(const QDate& date)
{
    static const QStringList names = {QStringLiteral("Mo"), QStringLiteral("Di"), QStringLiteral("Mi"),
                                      QStringLiteral("Do"), QStringLiteral("Fr"), QStringLiteral("Sa"),
                                      QStringLiteral("So")};
    return names.value(date.dayOfWeek() - 1);
}

// Removes one technical prefix so that the user sees only the message: "FormatException: x"
// becomes "x". Both alternatives are anchored to the start, so the same words later in the text
// stay, and so does a second prefix behind the first.
QString WeatherPresentation::failureText(const QString& message)
{
    static const QRegularExpression lead(QStringLiteral("^(Format|State)?Exception: ?|^Bad state: "));
    QString text = message;
    const QRegularExpressionMatch match = lead.match(text);
    if (match.hasMatch())
        text.remove(match.capturedStart(), match.capturedLength());
    return text;
}
