#pragma once

#include "core/domain/daily_report.h"

#include <QList>
#include <QString>
#include <optional>

class ZarnConnection;
class ZarnDatabase;

// The daily reports in `daily_reports`, at most one per project and day. Synchronous and throwing;
// screens call it through ZarnAsync.
class DailyReportRepository {
public:
    DailyReportRepository();
    explicit DailyReportRepository(ZarnDatabase& database);

    // The project's report of the day (its own year, month and day), made with the weather when
    // there is none. Callers racing for the same day all get the one report.
    DailyReport createOrGet(const ZarnDateTime& day, const QString& projectId,
                            const std::optional<ordered_json>& weather = std::nullopt);
    std::optional<DailyReport> findByDate(const QString& projectId, const ZarnDateTime& day);
    // Writes the report with updatedAt now; a report whose row is gone is not written again.
    void save(const DailyReport& report);
    // Latest day first.
    QList<DailyReport> listForProject(const QString& projectId);

private:
    ZarnConnection& db();

    ZarnDatabase* m_database;
};
