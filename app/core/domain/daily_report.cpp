/*
 * Maps a daily site report to and from its database row and computes its day key and its totals.
 * The plain fields are columns of their own, while weather, crew entries and photo paths are
 * packed into JSON text columns. Reading is strict about ids, dates and malformed JSON, but it
 * passes over valid JSON of an unexpected kind, such as an object where a list belongs. Edits go
 * through a copy, which leaves the original report untouched.
 */
#include "core/domain/daily_report.h"

#include "core/domain/record_time.h"
#include "core/util/zarn_error.h"

using ZarnJson::Mode;
using ZarnJson::str;

using RecordTime::requiredText;
using RecordTime::requiredTime;

namespace {

const QString recordName = QStringLiteral("Tagesbericht");

// A stored JSON column; null and the empty text are no value, other text that is no JSON throws.
std::optional<ordered_json> jsonOf(const QVariant& stored)
{
    if (stored.isNull())
        return std::nullopt;
    const QString text = stored.toString();
    // Blanks alone count as empty too. The JSON text "null" does parse and comes back as a value,
    // so callers still have to check the kind of what they get.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return ZarnJson::parse(text);
}

} // namespace

ordered_json DailyReportWorkforceEntry::toJson() const
{
    // The list of pairs becomes a JSON object, and ordered_json keeps its keys in the order
    // written here.
    return {
        {"company", str(company)}, {"trade", str(trade)}, {"workers", workers}, {"hours", hours}, {"note", str(note)}};
}

DailyReportWorkforceEntry DailyReportWorkforceEntry::fromJson(const ordered_json& json)
{
    DailyReportWorkforceEntry entry;
    entry.company = ZarnJson::readString(json, "company", {}, Mode::record);
    entry.trade = ZarnJson::readString(json, "trade", {}, Mode::record);
    entry.workers = ZarnJson::readInt(json, "workers", 0, Mode::record);
    entry.hours = ZarnJson::readNumber(json, "hours", 0.0, Mode::record);
    entry.note = ZarnJson::readString(json, "note", {}, Mode::record);
    return entry;
}

DailyReport DailyReport::copyWith(const DailyReportChanges& changes) const
{
    DailyReport copy = *this;
    // A present value replaces the old one even when it is empty, so an empty text or list clears
    // its field. The lists are replaced whole, never merged.
    copy.status = changes.status.value_or(status);
    // The weather is itself optional, so assigning without this check would erase it whenever the
    // change is absent.
    if (changes.weather)
        copy.weather = changes.weather;
    copy.workPerformed = changes.workPerformed.value_or(workPerformed);
    copy.workforce = changes.workforce.value_or(workforce);
    copy.workforceEntries = changes.workforceEntries.value_or(workforceEntries);
    copy.workStart = changes.workStart.value_or(workStart);
    copy.workEnd = changes.workEnd.value_or(workEnd);
    copy.photoPaths = changes.photoPaths.value_or(photoPaths);
    copy.incidents = changes.incidents.value_or(incidents);
    copy.notes = changes.notes.value_or(notes);
    copy.updatedAt = changes.updatedAt.value_or(updatedAt);
    return copy;
}

QString DailyReport::dayKey() const
{
    return RecordTime::dayText(reportDate);
}

qint64 DailyReport::totalWorkers() const
{
    // Sums only the structured entries; the free-text workforce note does not count. Crews of 3
    // and 2 give 5.
    qint64 total = 0;
    for (const DailyReportWorkforceEntry& entry : workforceEntries)
        total += entry.workers;
    return total;
}

double DailyReport::totalWorkerHours() const
{
    // The hours of an entry are per person, so they are weighted by its head count: 3 workers at 8
    // hours and 2 at 4.5 give 24 + 9 = 33.
    double total = 0.0;
    for (const DailyReportWorkforceEntry& entry : workforceEntries)
        total += static_cast<double>(entry.workers) * entry.hours;
    return total;
}

QVariantMap DailyReport::toDatabaseMap() const
{
    // Starting from an explicit array makes a report without entries store "[]" rather than
    // "null"; the same holds for the photos below.
    ordered_json entries = ordered_json::array();
    for (const DailyReportWorkforceEntry& entry : workforceEntries)
        entries.push_back(entry.toJson());
    ordered_json photos = ordered_json::array();
    for (const QString& path : photoPaths)
        photos.push_back(str(path));
    // An absent weather is stored as a null column, which reads back as absent. The report date is
    // written as a plain day, but the two timestamps as UTC text, so the day does not shift with
    // the time zone. The keys must match the column names read in fromDatabaseMap.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("project_id"), projectId},
        {QStringLiteral("report_date"), dayKey()},
        {QStringLiteral("status"), status},
        {QStringLiteral("weather_json"), weather ? QVariant(ZarnJson::writeString(*weather)) : QVariant()},
        {QStringLiteral("work_performed"), workPerformed},
        {QStringLiteral("workforce"), workforce},
        {QStringLiteral("workforce_entries_json"), ZarnJson::writeString(entries)},
        {QStringLiteral("work_start"), workStart},
        {QStringLiteral("work_end"), workEnd},
        {QStringLiteral("photo_paths_json"), ZarnJson::writeString(photos)},
        {QStringLiteral("incidents"), incidents},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("created_at"), RecordTime::utcText(createdAt)},
        {QStringLiteral("updated_at"), RecordTime::utcText(updatedAt)},
    };
}

// Each required read can throw, and the report is returned only at the very end, so a caller never
// sees a half-filled one.
DailyReport DailyReport::fromDatabaseMap(const ZarnRow& row)
{
    DailyReport report;
    report.id = requiredText(row, QStringLiteral("id"), recordName);
    report.projectId = requiredText(row, QStringLiteral("project_id"), recordName);
    // The column is parsed as a time and then reduced to its local day, which keeps the rule that
    // reportDate is a local midnight.
    report.reportDate = RecordTime::localDay(requiredTime(row, QStringLiteral("report_date"), recordName));
    // The fallback repeats the default of the struct, so both have to change together.
    report.status = row.optText(QStringLiteral("status")).value_or(QStringLiteral("Entwurf"));
    // Only an object is kept as weather; a valid array, number or null leaves it absent. The local
    // optional is not const, so its content can be moved out instead of copied.
    if (std::optional<ordered_json> weather = jsonOf(row.value(QStringLiteral("weather_json")));
        weather && weather->is_object())
        report.weather = std::move(*weather);
    report.workPerformed = row.text(QStringLiteral("work_performed"));
    report.workforce = row.text(QStringLiteral("workforce"));
    if (const std::optional<ordered_json> entries = jsonOf(row.value(QStringLiteral("workforce_entries_json")));
        entries && entries->is_array()) {
        // Elements that are not objects are skipped, but an object with a field of the wrong type
        // throws and fails the whole report.
        for (const ordered_json& element : *entries)
            if (element.is_object())
                report.workforceEntries.append(DailyReportWorkforceEntry::fromJson(element));
    }
    report.workStart = row.text(QStringLiteral("work_start"));
    report.workEnd = row.text(QStringLiteral("work_end"));
    if (const std::optional<ordered_json> photos = jsonOf(row.value(QStringLiteral("photo_paths_json")));
        photos && photos->is_array()) {
        // Nothing is skipped here: an element that is not a string is kept in its text form, so
        // the list keeps its length and order.
        for (const ordered_json& element : *photos)
            report.photoPaths.append(ZarnJson::textForm(element));
    }
    report.incidents = row.text(QStringLiteral("incidents"));
    report.notes = row.text(QStringLiteral("notes"));
    report.createdAt = requiredTime(row, QStringLiteral("created_at"), recordName);
    report.updatedAt = requiredTime(row, QStringLiteral("updated_at"), recordName);
    return report;
}
