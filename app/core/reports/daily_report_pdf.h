#pragma once

#include "core/format/zarn_json.h"
#include "core/reports/daily_report_pdf_loader.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// Site diaries as PDF: one daily report alone, or several days as a period report (chosen days,
// a date range, a calendar week) with an overview page first. Plain synchronous code; it reads
// the firm's print layout and profile when it builds, so screens run it on a worker.
class DailyReportPdf {
public:
    // The PDF bytes. One day without a title is a single report; anything else a period report,
    // whose overview stands alone when there are no days. Throws when the document cannot be
    // written.
    static QByteArray build(const QString& author, const QList<DailyReportDay>& days, const QString& location,
                            const QString& projectName, const QString& projectNumber,
                            const std::optional<QString>& title = std::nullopt);

    // "07:00 – 16:30 Uhr"; empty when neither time is set.
    static QString workTime(const DailyReport& report);
    // "Bedeckt · 4 bis 10 °C · Niederschlag 0,2 mm · Wind bis 18 km/h"; empty without a snapshot.
    static QString weatherLine(const std::optional<ordered_json>& snapshot);

    // The titles the report pages hand in for a date range and a calendar week.
    static QString rangeTitle(const QDate& first, const QDate& last);
    static QString weekTitle(int week, const QDate& monday, const QDate& sunday);

    // File names without ".pdf" for ReportFiles::writeToProject; project is the project number,
    // or the project id when it has none.
    static QString fileNameForDays(const QString& project, const QList<DailyReportDay>& days);
    static QString fileNameForRange(const QString& project, const QDate& first, const QDate& last);
    static QString fileNameForWeek(const QString& project, int isoYear, int week);
};
