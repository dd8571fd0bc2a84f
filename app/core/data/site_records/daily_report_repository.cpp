/*
 * Stores one report per project and day and finds it again by the day's text. createOrGet() and
 * findByDate() turn the given time into that text with RecordTime::dayText() and share the look-up
 * in find(), while save() goes by the report's id. Reports pass through their database map on the
 * way in and out, so the column names are settled in DailyReport.
 */
#include "core/data/site_records/daily_report_repository.h"

#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/domain/record_time.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

namespace {

// Takes any executor, so the same query runs inside createOrGet()'s transaction and directly on
// the connection for findByDate().
std::optional<DailyReport> find(ZarnExecutor& db, const QString& projectId, const QString& dayKey)
{
    const ZarnRows rows =
        db.rawQuery(QStringLiteral("SELECT * FROM daily_reports WHERE project_id = ? AND report_date = ? LIMIT 1"),
                    {projectId, dayKey});
    if (rows.isEmpty())
        return std::nullopt;
    return DailyReport::fromDatabaseMap(rows.first());
}

} // namespace

DailyReportRepository::DailyReportRepository() : m_database(&ZarnDatabase::instance()) {}

DailyReportRepository::DailyReportRepository(ZarnDatabase& database) : m_database(&database) {}

ZarnConnection& DailyReportRepository::db()
{
    return m_database->database();
}

DailyReport DailyReportRepository::createOrGet(const ZarnDateTime& day, const QString& projectId,
                                               const std::optional<ordered_json>& weather)
{
    const QString dayKey = RecordTime::dayText(day);
    // Look-up and insert in one transaction, and an insert that yields to a row of the same day:
    // a second caller for the day gets the first one's report instead of a constraint error.
    return db().transaction([&](ZarnExecutor& tx) {
        if (std::optional<DailyReport> existing = find(tx, projectId, dayKey))
            return std::move(*existing);
        const ZarnDateTime now = ZarnClock::nowUtc();
        DailyReport report;
        report.id = ZarnIdFactory::create(QStringLiteral("daily-report"));
        report.projectId = projectId;
        // Must name the same day as dayKey, since the look-up after the insert searches
        // report_date for that text.
        report.reportDate = RecordTime::localDay(day);
        report.weather = weather;
        report.createdAt = now;
        report.updatedAt = now;
        tx.insert(QStringLiteral("daily_reports"), report.toDatabaseMap(), ZarnConflict::ignore);
        // The row is read back because an ignored insert raises no error: what comes back may be
        // another caller's report, with its own id and weather. No row at all means the insert was
        // dropped for another reason, which is reported as a failure.
        std::optional<DailyReport> stored = find(tx, projectId, dayKey);
        if (!stored)
            throw ZarnError(QStringLiteral("Der Tagesbericht vom %1 konnte nicht angelegt werden.").arg(dayKey));
        return std::move(*stored);
    });
}

std::optional<DailyReport> DailyReportRepository::findByDate(const QString& projectId, const ZarnDateTime& day)
{
    return find(db(), projectId, RecordTime::dayText(day));
}

// The new updatedAt goes into a copy, so the caller's report keeps its old time until it is loaded
// again.
void DailyReportRepository::save(const DailyReport& report)
{
    DailyReportChanges changes;
    changes.updatedAt = ZarnClock::nowUtc();
    db().update(QStringLiteral("daily_reports"), report.copyWith(changes).toDatabaseMap(), QStringLiteral("id = ?"),
                {report.id});
}

QList<DailyReport> DailyReportRepository::listForProject(const QString& projectId)
{
    QList<DailyReport> result;
    for (const ZarnRow& row : db().rawQuery(
             QStringLiteral("SELECT * FROM daily_reports WHERE project_id = ? ORDER BY report_date DESC"), {projectId}))
        result.append(DailyReport::fromDatabaseMap(row));
    return result;
}
