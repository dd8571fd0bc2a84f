/*
 * Stands in for the weather transport and answers geocoding and forecast requests from data the
 * test sets up. A request is recorded first, then its path decides between a place lookup, the
 * common forecast and an HTTP error, and the answer follows from the event loop. The helper below
 * builds a forecast whose numbers can be worked out from day and hour, so tests can tell which
 * entry was read.
 */
#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "core/weather/weather_transport.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

// The weather service as the tests need it, without any network: places by the name asked for,
// one forecast for every place, and every address asked for in order.
class FakeWeatherService : public WeatherTransport {
public:
    // Lower-case name → the geocoder's first result.
    QHash<QString, ordered_json> places;
    // Null until a test sets it, and then sent back as it is for whatever place is asked.
    ordered_json forecast;
    // Every request fails as an unreachable host does.
    bool unreachable = false;
    // Failed requests are in here too.
    QList<QUrl> requests;

    // The coordinates are the same for each place. Empty arguments leave their field out instead
    // of sending an empty text, so a test can have a place without a country. Adding a name again,
    // in whatever case, replaces the earlier entry.
    void addPlace(const QString& name, const QString& countryCode, const QString& region = {},
                  const QString& country = {})
    {
        ordered_json place = {{"name", name.toStdString()}, {"latitude", 47.2654}, {"longitude", 11.3927}};
        if (!countryCode.isEmpty())
            place["country_code"] = countryCode.toStdString();
        if (!region.isEmpty())
            place["admin1"] = region.toStdString();
        if (!country.isEmpty())
            place["country"] = country.toStdString();
        places.insert(name.toLower(), place);
    }

    // Calls one of the two callbacks once, and not before control is back in the event loop. The
    // timer holds what it needs by value and does not refer to this object, so an answer can
    // arrive after the service is gone.
    void getJson(const QUrl& address, Answer answer, Failed failed) override
    {
        // Noted before the outcome is decided, so that tests can count attempts while the service
        // is unreachable.
        requests << address;
        ordered_json body;
        std::exception_ptr error;
        if (unreachable)
            error = std::make_exception_ptr(
                ZarnError(QStringLiteral("Der Wetterdienst ist nicht erreichbar (keine Internetverbindung?).")));
        else if (address.path() == QLatin1String("/v1/search")) {
            // Fully decoded, so an escaped "&" or "#" in the name is compared as the character
            // itself.
            const QString name = QUrlQuery(address).queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
            // An unknown place is no error here: the answer is an object without "results".
            body = ordered_json::object();
            if (places.contains(name.toLower()))
                body["results"] = ordered_json::array({places.value(name.toLower())});
        } else if (address.path() == QLatin1String("/v1/forecast")) {
            // A copy made now, so changing forecast later does not alter an answer already on its
            // way.
            body = forecast;
        } else {
            error = std::make_exception_ptr(WeatherHttpError(404, address));
        }
        // Answers come later, as the network's do.
        QTimer::singleShot(0, [answer = std::move(answer), failed = std::move(failed), body, error] {
            if (error)
                failed(error);
            else
                answer(body);
        });
    }

    // Compares the path without the query and keeps the order of the requests.
    QList<QUrl> requestsTo(const QString& path) const
    {
        QList<QUrl> out;
        for (const QUrl& url : requests)
            if (url.path() == path)
                out << url;
        return out;
    }
    // Repeated names stay in the list, so a needless second request shows up.
    QStringList geocodedNames() const
    {
        QStringList out;
        for (const QUrl& url : requestsTo(QStringLiteral("/v1/search")))
            out << QUrlQuery(url).queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
        return out;
    }
};

// A forecast of `days` days from `start` with 24 hours each, values that tell the days apart.
inline ordered_json weatherForecastJson(const QDate& start, int days = 7)
{
    // Parallel arrays: position d is the same day in all daily ones, and position 24 * d + h the
    // same hour in all hourly ones.
    ordered_json daily = {{"time", ordered_json::array()},
                          {"weather_code", ordered_json::array()},
                          {"temperature_2m_max", ordered_json::array()},
                          {"temperature_2m_min", ordered_json::array()},
                          {"precipitation_sum", ordered_json::array()},
                          {"precipitation_probability_max", ordered_json::array()},
                          {"wind_speed_10m_max", ordered_json::array()},
                          {"wind_gusts_10m_max", ordered_json::array()},
                          {"sunshine_duration", ordered_json::array()}};
    ordered_json hourly = {
        {"time", ordered_json::array()},          {"temperature_2m", ordered_json::array()},
        {"precipitation", ordered_json::array()}, {"precipitation_probability", ordered_json::array()},
        {"weather_code", ordered_json::array()},  {"wind_speed_10m", ordered_json::array()},
        {"wind_gusts_10m", ordered_json::array()}};
    for (int d = 0; d < days; ++d) {
        const QDate date = start.addDays(d);
        daily["time"].push_back(date.toString(Qt::ISODate).toStdString());
        // The first day's code differs from the rest, so a value taken from day 0 can be
        // recognised.
        daily["weather_code"].push_back(d == 0 ? 61 : 3);
        // Day 2 has 12.5 + 2 = 14.5 as maximum and 4.5 as minimum.
        daily["temperature_2m_max"].push_back(12.5 + d);
        daily["temperature_2m_min"].push_back(2.5 + d);
        daily["precipitation_sum"].push_back(1.25 * d);
        daily["precipitation_probability_max"].push_back(10 * d);
        daily["wind_speed_10m_max"].push_back(20.0 + d);
        daily["wind_gusts_10m_max"].push_back(40.0 + d);
        // In seconds: day 1 gets 9000 + 3600 = 12600, which is 3.5 hours.
        daily["sunshine_duration"].push_back(9000.0 + 3600.0 * d);
        for (int h = 0; h < 24; ++h) {
            // The hour is padded to two digits, as in "2026-03-05T07:00".
            hourly["time"].push_back(QStringLiteral("%1T%2:00")
                                         .arg(date.toString(Qt::ISODate))
                                         .arg(h, 2, 10, QLatin1Char('0'))
                                         .toStdString());
            // Hourly values depend on the hour alone and repeat each day: hour 5 has 7.5 degrees.
            hourly["temperature_2m"].push_back(5.0 + h / 2.0);
            hourly["precipitation"].push_back(h == 12 ? 0.4 : 0.0);
            // Equal to the hour, so entry 13 holds 13.
            hourly["precipitation_probability"].push_back(h);
            hourly["weather_code"].push_back(h < 12 ? 1 : 2);
            hourly["wind_speed_10m"].push_back(10.0);
            hourly["wind_gusts_10m"].push_back(25.0);
        }
    }
    // The current values are fixed and differ from those of day 0, so a fallback to the daily
    // values can be told from a real reading.
    return {{"latitude", 47.26},
            {"longitude", 11.39},
            {"current",
             {{"time", start.toString(Qt::ISODate).toStdString() + "T08:00"},
              {"temperature_2m", 6.5},
              {"apparent_temperature", 4.0},
              {"relative_humidity_2m", 81},
              {"precipitation", 0.2},
              {"weather_code", 3},
              {"wind_speed_10m", 12.0},
              {"wind_gusts_10m", 30.0}}},
            {"daily", daily},
            {"hourly", hourly}};
}
