#pragma once

#include "core/domain/company_directory.h"
#include "core/domain/daily_report.h"
#include "core/format/zarn_json.h"
#include "core/weather/project_weather_snapshot.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

// What the daily reports page and its editor compute: the card lines, the captured weather of a
// day, time texts, workforce figures, the copy from an earlier report and the company choices.
// Plain functions without widgets or storage.
namespace DailyReportRules {

inline const QString draft = QStringLiteral("Entwurf");
inline const QString closed = QStringLiteral("Abgeschlossen");

// "3–12 °C · Niederschlag 1,4 mm · Wind max. 12 km/h", from the parts present; "Wetter nicht
// erfasst" when none is, also for no record at all.
QString weatherLine(const std::optional<ordered_json>& weather);
// "07:00–16:30 · 7 Pers. · 3 Fotos" from the parts present; "Noch keine Detailangaben" otherwise.
QString reportMeta(const DailyReport& report);

// The weather record of the forecast day of the snapshot with the day's year, month and day:
// the 14 keys, source "Open-Meteo"; none when the snapshot has no such day.
std::optional<ordered_json> weatherRecord(const ProjectWeatherSnapshot& snapshot, const QDate& day);

// "H:M" with two whole-number parts, hour 0 … 23 and minute 0 … 59; none for anything else.
std::optional<QTime> parseTime(const QString& text);
// "07:05".
QString formatTime(const QTime& time);

qint64 totalWorkers(const QList<DailyReportWorkforceEntry>& entries);
double totalWorkerHours(const QList<DailyReportWorkforceEntry>& entries);
// "7 Personen · 56 Personenstunden" ("1 Person · …").
QString totalsLine(const QList<DailyReportWorkforceEntry>& entries);
// "Rohbau · 4 Pers. · 8 h/Pers." ("Gewerk nicht angegeben" for an empty trade).
QString workforceLine(const DailyReportWorkforceEntry& entry);

// The entry the entry dialog's texts give: trimmed texts, the persons as a whole number (0 when
// they are none), the hours through ZarnFormat::parseNumber (0 when they give nothing); none for
// a blank company.
std::optional<DailyReportWorkforceEntry> entryOf(const QString& company, const QString& trade, const QString& persons,
                                                 const QString& hours, const QString& note);

// The latest report dated strictly before `current` that has workforce entries.
std::optional<DailyReport> previousWithWorkforce(const QList<DailyReport>& reports, const DailyReport& current);
// `entries` with those of `from` appended whose company and trade pair is not listed yet.
QList<DailyReportWorkforceEntry> withEntriesOf(QList<DailyReportWorkforceEntry> entries,
                                               const QList<DailyReportWorkforceEntry>& from);

// Company name to trade name (empty without a trade); of repeated names the last counts.
QMap<QString, QString> companyTrades(const QList<ProjectCompany>& companies);
// The names sorted without regard to case; with a non-blank input only those containing it
// (trimmed, without regard to case).
QStringList companyChoices(const QMap<QString, QString>& trades, const QString& input);

// The date picker's first and last day around `today`: 1 January three years back, 1 January of
// the next year.
QDate firstPickable(const QDate& today);
QDate lastPickable(const QDate& today);
// The range picker's start: Monday of the week of `today` to the Sunday after, the end held to
// the last pickable day.
std::pair<QDate, QDate> initialRange(const QDate& today);

} // namespace DailyReportRules
