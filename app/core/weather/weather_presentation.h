#pragma once

#include "core/weather/project_weather_snapshot.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// The look of a weather code: label, symbol (an icon name) and colour.
struct WeatherCodeStyle {
    QString label;
    QString symbol;
    QRgb color = 0;
};

// The planning hint of a day.
struct WeatherHint {
    QString symbol;
    QRgb color = 0;
    QString title;
    QString advice;
};

// A value with its symbol, text, caption and the symbol's colour.
struct WeatherMetric {
    QString symbol;
    QString value;
    QString label;
    QRgb color = 0;
};

// One work period of the day course.
struct WeatherPeriod {
    QString label;
    QString chip;
    int fromHour = 0; // offsets from day 0 at 00:00, start included
    int toHour = 0;   // end excluded
    // False: no hour of the snapshot lies in the window (the period leaves a gap).
    bool present = false;
    QString symbol;
    QRgb color = 0;
    QString temperature;   // "3–7 °C"
    QString precipitation; // "1,2 mm · 40 %"
    QString gust;          // "Böen 35 km/h"
};

// One day of the outlook or the seven-day forecast.
struct WeatherDayView {
    QString weekday; // "Mo" … "So"
    QString date;    // "5.3."
    QString symbol;
    QRgb color = 0;
    QString range;         // "3° / 9°"
    QString precipitation; // "1,2 mm"
    QString gust;          // "Böen 35 km/h"
};

// The current conditions.
struct WeatherHero {
    QString symbol;
    QRgb color = 0;
    QString temperature; // "7 °C"
    QString label;
    QString felt; // "Gefühlt 5 °C"
};

// What the weather card and the weather details page show of a snapshot; no widgets.
class WeatherPresentation {
public:
    static inline const QString cardSource =
        QStringLiteral("Quelle: Open-Meteo · Prognose ist keine Sicherheits- oder Arbeitsfreigabe. Tageswerte werden "
                       "projektbezogen für spätere Berichte gespeichert.");
    static inline const QString disclaimer =
        QStringLiteral("Prognosen dienen der Arbeitsplanung und ersetzen keine Sicherheitsbeurteilung oder "
                       "behördliche Warnung.");
    static inline const QString noHours = QStringLiteral(
        "Für diesen gespeicherten Stand sind noch keine Stundenwerte vorhanden. Bitte Wetter aktualisieren.");

    static WeatherCodeStyle codeStyle(int code);
    // The first rule that holds for the day.
    static WeatherHint hint(const ProjectWeatherDay& day);
    // Halves away from zero.
    static int whole(double value);
    // With one or four decimals in German notation.
    static QString decimals(double value, int count);

    static WeatherHero hero(const ProjectWeatherSnapshot& snapshot);
    // "<Ort> · <Modell>", with " · gespeicherter Stand" for a stored snapshot.
    static QString cardSubtitle(const ProjectWeatherSnapshot& snapshot);
    // The card's four values of today.
    static QList<WeatherMetric> cardMetrics(const ProjectWeatherDay& today);
    // The details page's six values of today.
    static QList<WeatherMetric> detailMetrics(const ProjectWeatherSnapshot& snapshot);
    // The days after the first, without zero placeholders, at most `limit`.
    static QList<WeatherDayView> outlook(const ProjectWeatherSnapshot& snapshot, int limit);
    // The first seven days without zero placeholders.
    static QList<WeatherDayView> forecast(const ProjectWeatherSnapshot& snapshot);
    // The five work periods of day 0; empty when the day course holds no hour.
    static QList<WeatherPeriod> periods(const ProjectWeatherSnapshot& snapshot);
    // "05.03.2026 · 07:30 Uhr".
    static QString timestamp(const ZarnDateTime& time);
    // "Quelle: Open-Meteo · <model> · Stand <time>" and the stored mark.
    static QString detailSource(const ProjectWeatherSnapshot& snapshot);
    // "<Ort> · 47,0707°, 15,4395°".
    static QString detailSubtitle(const ProjectWeatherSnapshot& snapshot);
    static QString weekday(const QDate& date);
    // A failure's text without the leading "Exception: " and the like.
    static QString failureText(const QString& message);
    // The outlook of a day: a day whose four values are all exactly 0 is a placeholder.
    static bool isPlaceholder(const ProjectWeatherDay& day);
};
