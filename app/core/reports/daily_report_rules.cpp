/*
 * Turns the data of daily reports into display texts and figures, and turns dialog texts back into
 * workforce entries. weatherRecord writes the JSON that weatherLine later reads, so the two share
 * their key names. The workforce functions build on each other: entryOf makes an entry, the two
 * totals add entries up for totalsLine, and previousWithWorkforce finds the report whose entries
 * withEntriesOf can merge into a list. The functions keep no state, and the date limits take today
 * as a parameter instead of reading the clock.
 */
#include "core/reports/daily_report_rules.h"

#include "core/format/zarn_format.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace DailyReportRules {

using ZarnJson::str;

namespace {

std::optional<double> weatherValue(const ordered_json& weather, std::string_view key)
{
    return ZarnJson::readOptNumber(weather, key);
}

// A missing value becomes a dash, and -2.5 becomes -3.
QString rounded(const std::optional<double>& value)
{
    // std::round takes halves away from zero.
    return value ? QString::number(qint64(std::round(*value))) : QStringLiteral("–");
}

} // namespace

QString weatherLine(const std::optional<ordered_json>& weather)
{
    QStringList parts;
    // A stored value that is not a JSON object is treated like no record, so no key is looked up
    // in it.
    if (weather && weather->is_object()) {
        const std::optional<double> low = weatherValue(*weather, "temperatureMin");
        const std::optional<double> high = weatherValue(*weather, "temperatureMax");
        const std::optional<double> rain = weatherValue(*weather, "precipitation");
        const std::optional<double> wind = weatherValue(*weather, "windMax");
        // One known temperature is enough for this part; the other side then shows a dash.
        if (low || high)
            parts << rounded(low) + QStringLiteral("–") + rounded(high) + QStringLiteral(" °C");
        if (rain)
            parts << QStringLiteral("Niederschlag ") + ZarnFormat::number(*rain, 1) + QStringLiteral(" mm");
        if (wind)
            parts << QStringLiteral("Wind max. ") + rounded(wind) + QStringLiteral(" km/h");
    }
    return parts.isEmpty() ? QStringLiteral("Wetter nicht erfasst") : parts.join(QStringLiteral(" · "));
}

QString reportMeta(const DailyReport& report)
{
    QStringList parts;
    // One of the two times is enough; the empty one shows as a dash, and the part is dropped only
    // when both are empty.
    if (!report.workStart.isEmpty() || !report.workEnd.isEmpty()) {
        const auto side = [](const QString& time) { return time.isEmpty() ? QStringLiteral("–") : time; };
        parts << side(report.workStart) + QStringLiteral("–") + side(report.workEnd);
    }
    if (!report.workforceEntries.isEmpty())
        parts << QString::number(report.totalWorkers()) + QStringLiteral(" Pers.");
    if (const qsizetype photos = report.photoPaths.size(); photos > 0)
        parts << QString::number(photos) + (photos == 1 ? QStringLiteral(" Foto") : QStringLiteral(" Fotos"));
    return parts.isEmpty() ? QStringLiteral("Noch keine Detailangaben") : parts.join(QStringLiteral(" · "));
}

std::optional<ordered_json> weatherRecord(const ProjectWeatherSnapshot& snapshot, const QDate& day)
{
    // Only the calendar date is compared, so the time of day in a forecast day does not matter.
    // The first match is taken.
    const auto found = std::find_if(snapshot.days.begin(), snapshot.days.end(), [&day](const ProjectWeatherDay& d) {
        const QDate date = d.date.date();
        return date.year() == day.year() && date.month() == day.month() && date.day() == day.day();
    });
    if (found == snapshot.days.end())
        return std::nullopt;
    // ordered_json keeps the keys in the order written here. weatherLine reads temperatureMin,
    // temperatureMax, precipitation and windMax back, so renaming one here alone would silently
    // drop its part from the line.
    return ordered_json{{"capturedAt", str(snapshot.fetchedAt.toUtc().toIso8601())},
                        {"source", "Open-Meteo"},
                        {"model", str(snapshot.model)},
                        {"resolvedLocation", str(snapshot.resolvedLocation)},
                        {"latitude", snapshot.latitude},
                        {"longitude", snapshot.longitude},
                        {"weatherCode", found->weatherCode},
                        {"temperatureMin", found->temperatureMin},
                        {"temperatureMax", found->temperatureMax},
                        {"precipitation", found->precipitation},
                        {"precipitationProbability", found->precipitationProbability},
                        {"windMax", found->windMax},
                        {"gustMax", found->gustMax},
                        {"sunshineHours", found->sunshineHours}};
}

std::optional<QTime> parseTime(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    // "7" gives one part and "07:05:00" three, so both are refused, while "7:5" passes and means
    // 07:05.
    if (parts.size() != 2)
        return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts[0].trimmed().toInt(&hourOk);
    const int minute = parts[1].trimmed().toInt(&minuteOk);
    // toInt reports failure only through its flag and returns 0, so without the flags "x:30" would
    // pass as 00:30. The range check refuses "24:00".
    if (!hourOk || !minuteOk || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    return QTime(hour, minute);
}

QString formatTime(const QTime& time)
{
    // Both numbers are padded to two digits with zeros, so the result can be read back by
    // parseTime.
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

qint64 totalWorkers(const QList<DailyReportWorkforceEntry>& entries)
{
    qint64 sum = 0;
    for (const DailyReportWorkforceEntry& entry : entries)
        sum += entry.workers;
    return sum;
}

double totalWorkerHours(const QList<DailyReportWorkforceEntry>& entries)
{
    double sum = 0.0;
    // The hours are per person: 4 workers at 8 hours and 3 workers at 8 hours give 32 + 24 = 56.
    for (const DailyReportWorkforceEntry& entry : entries)
        sum += double(entry.workers) * entry.hours;
    return sum;
}

QString totalsLine(const QList<DailyReportWorkforceEntry>& entries)
{
    // Only exactly 1 takes the singular; an empty list gives 0 and the plural.
    const qint64 workers = totalWorkers(entries);
    return QString::number(workers) + (workers == 1 ? QStringLiteral(" Person") : QStringLiteral(" Personen")) +
           QStringLiteral(" · ") + ZarnFormat::compact(totalWorkerHours(entries), 1) +
           QStringLiteral(" Personenstunden");
}

QString workforceLine(const DailyReportWorkforceEntry& entry)
{
    const QString trade = entry.trade.isEmpty() ? QStringLiteral("Gewerk nicht angegeben") : entry.trade;
    return trade + QStringLiteral(" · ") + QString::number(entry.workers) + QStringLiteral(" Pers. · ") +
           ZarnFormat::compact(entry.hours, 1) + QStringLiteral(" h/Pers.");
}

std::optional<DailyReportWorkforceEntry> entryOf(const QString& company, const QString& trade, const QString& persons,
                                                 const QString& hours, const QString& note)
{
    // The company is the one required text; the other fields fall back to an empty text or 0.
    if (company.trimmed().isEmpty())
        return std::nullopt;
    DailyReportWorkforceEntry entry;
    entry.company = company.trimmed();
    entry.trade = trade.trimmed();
    bool ok = false;
    // Text that is not a whole number, such as "3,5" or an empty field, clears the flag and counts
    // as 0 persons.
    const qint64 workers = persons.trimmed().toLongLong(&ok);
    entry.workers = ok ? workers : 0;
    // A parser exception and an empty result both end as 0 hours, so unreadable hours do not cost
    // the user the whole entry.
    try {
        entry.hours = ZarnFormat::parseNumber(hours).value_or(0.0);
    } catch (const std::exception&) {
        entry.hours = 0.0;
    }
    entry.note = note.trimmed();
    return entry;
}

std::optional<DailyReport> previousWithWorkforce(const QList<DailyReport>& reports, const DailyReport& current)
{
    std::optional<DailyReport> latest;
    const QDate day = current.reportDate.date();
    for (const DailyReport& report : reports) {
        // Comparing days with >= rules out the current report itself as well as others of the same
        // day.
        if (report.workforceEntries.isEmpty() || report.reportDate.date() >= day)
            continue;
        // The strict comparison keeps the first listed report when several share the latest day;
        // the list need not be sorted.
        if (!latest || report.reportDate.date() > latest->reportDate.date())
            latest = report;
    }
    return latest;
}

QList<DailyReportWorkforceEntry> withEntriesOf(QList<DailyReportWorkforceEntry> entries,
                                               const QList<DailyReportWorkforceEntry>& from)
{
    for (const DailyReportWorkforceEntry& entry : from) {
        // The check runs against the growing list, so a pair repeated within the second list is
        // added once too. The comparison is exact, including case. On a match the existing entry
        // stays with its own workers and hours.
        const bool listed = std::any_of(entries.begin(), entries.end(), [&entry](const DailyReportWorkforceEntry& e) {
            return e.company == entry.company && e.trade == entry.trade;
        });
        if (!listed)
            entries << entry;
    }
    return entries;
}

QMap<QString, QString> companyTrades(const QList<ProjectCompany>& companies)
{
    QMap<QString, QString> trades;
    for (const ProjectCompany& participant : companies)
        trades.insert(participant.company.name, participant.trade ? participant.trade->name : QString());
    return trades;
}

QStringList companyChoices(const QMap<QString, QString>& trades, const QString& input)
{
    QStringList names = trades.keys();
    // The map's keys arrive in case-sensitive order, and the stable sort keeps that order for
    // names that differ only in case, so "ABC" stays before "abc".
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    const QString needle = input.trimmed().toLower();
    if (needle.isEmpty())
        return names;
    QStringList matching;
    for (const QString& name : names)
        if (name.toLower().contains(needle))
            matching << name;
    return matching;
}

QDate firstPickable(const QDate& today)
{
    return QDate(today.year() - 3, 1, 1);
}

QDate lastPickable(const QDate& today)
{
    return QDate(today.year() + 1, 1, 1);
}

std::pair<QDate, QDate> initialRange(const QDate& today)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back 2 days and a
    // Sunday 6.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    // For 31 December 2025, a Wednesday, the Monday is 29 December and the Sunday 4 January 2026;
    // the end is then held to 1 January 2026.
    return {std::max(monday, firstPickable(today)), std::min(monday.addDays(6), lastPickable(today))};
}

} // namespace DailyReportRules
