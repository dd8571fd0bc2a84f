/*
 * Groups daily reports into Monday-to-Sunday weeks and words the German titles and figures for a
 * week or a single report. byWeek fills each WeekGroup with its bounds, ISO week number and sorted
 * reports; the group's own methods then only format those fields, working out the figures anew on
 * each call. Nothing is kept between calls, so a group shows the reports as they were when it was
 * built.
 */
#include "core/reports/week_groups.h"

#include "core/format/zarn_format.h"

#include <QMap>
#include <algorithm>

namespace {

QString weekGroupHours(double hours)
{
    return ZarnFormat::compact(hours, 1);
}

} // namespace

QString WeekGroup::key() const
{
    return start.toString(QStringLiteral("yyyy-MM-dd"));
}

QString WeekGroup::range() const
{
    return WeekGroups::day(start) + QStringLiteral(" – ") + WeekGroups::day(end);
}

QString WeekGroup::figures() const
{
    const qsizetype count = reports.size();
    qsizetype closed = 0;
    qint64 workers = 0;
    // Hours are summed as numbers and formatted once at the end, not added up from the formatted
    // day figures.
    double hours = 0.0;
    qsizetype photos = 0;
    for (const DailyReport& report : reports) {
        if (report.status == QLatin1String("Abgeschlossen"))
            ++closed;
        workers += report.totalWorkers();
        hours += report.totalWorkerHours();
        photos += report.photoPaths.size();
    }
    return QStringLiteral("%1 %2 · %3 abgeschlossen · %4 Personen · %5 Personenstunden · %6 Fotos")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("Tagesbericht") : QStringLiteral("Tagesberichte"))
        .arg(closed)
        .arg(workers)
        .arg(weekGroupHours(hours))
        .arg(photos);
}

QString WeekGroup::viewTitle() const
{
    return QStringLiteral("KW %1 · ").arg(week) + range();
}

namespace WeekGroups {

QList<WeekGroup> byWeek(const QList<DailyReport>& reports)
{
    // In first-seen order of their Mondays; the final sort decides the order shown.
    QList<QDate> mondays;
    QMap<QDate, QList<DailyReport>> byMonday;
    for (const DailyReport& report : reports) {
        const QDate day = report.reportDate.date();
        // A report without a valid date belongs to no week and is left out, so the groups can hold
        // fewer reports than were passed in.
        if (!day.isValid())
            continue;
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday: Wednesday 31.12.2025 gives 1 - 3 =
        // -2 days and so Monday 29.12.2025.
        const QDate monday = day.addDays(1 - day.dayOfWeek());
        if (!byMonday.contains(monday))
            mondays.append(monday);
        byMonday[monday].append(report);
    }
    QList<WeekGroup> groups;
    groups.reserve(mondays.size());
    for (const QDate& monday : mondays) {
        WeekGroup group;
        group.start = monday;
        group.end = monday.addDays(6);
        group.week = ZarnFormat::isoWeek(monday);
        group.reports = byMonday.value(monday);
        // Reports with the same date and time keep the order they came in.
        std::stable_sort(group.reports.begin(), group.reports.end(),
                         [](const DailyReport& a, const DailyReport& b) { return a.reportDate < b.reportDate; });
        groups.append(std::move(group));
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const WeekGroup& a, const WeekGroup& b) { return a.start > b.start; });
    return groups;
}

QString weekday(const QDate& date)
{
    static const QStringList names = {
        QStringLiteral("Montag"),  QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"), QStringLiteral("Donnerstag"),
        QStringLiteral("Freitag"), QStringLiteral("Samstag"),  QStringLiteral("Sonntag")};
    // An invalid date has dayOfWeek() 0, so the index is -1 and the result is an empty string.
    const int index = date.dayOfWeek() - 1;
    return index >= 0 && index < names.size() ? names[index] : QString();
}

QString dayFigures(const DailyReport& report)
{
    return QStringLiteral("%1 Personen · %2 Personenstunden · %3 Fotos")
        .arg(report.totalWorkers())
        .arg(weekGroupHours(report.totalWorkerHours()))
        .arg(report.photoPaths.size());
}

QString day(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace WeekGroups
