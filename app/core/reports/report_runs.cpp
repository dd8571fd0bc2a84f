/*
 * Each run loads its data and the author, builds the PDF in memory and writes it last, so a
 * failure in loading or building comes before any file is touched. The runs share no state and
 * take everything about the project from their input; only the daily run can end without a file.
 */
#include "core/reports/report_runs.h"

#include "core/data/controlling/master_classification_service.h"
#include "core/data/site_records/daily_report_repository.h"
#include "core/reports/cost_report.h"
#include "core/reports/daily_report_pdf.h"
#include "core/reports/daily_report_pdf_loader.h"
#include "core/reports/report_files.h"

#include <QFileInfo>

namespace {

// The name comes from the path the writer returned, so it is the name as filed and not the one
// asked for.
ReportRunFile filedReport(const QString& path)
{
    return {path, QFileInfo(path).fileName()};
}

} // namespace

QString CostReportRun::currencyShown(const QString& currency)
{
    return currency.trimmed().isEmpty() ? QStringLiteral("€") : currency;
}

ReportRunFile CostReportRun::run(const CostReportRun& input)
{
    const CostReportData data = CostReportData::load(input.projectId);
    const QString author = CurrentUser::load();
    const QByteArray pdf = CostReportPdf::build(author, input.time, currencyShown(input.currency), data, input.location,
                                                input.name, input.number);
    return filedReport(ReportFiles::writeToProject(input.number, input.projectId,
                                                   CostReportPdf::fileName(input.number, input.time), pdf));
}

// The week is taken as given and not worked out from the Monday, so the caller must pass two
// values that belong together.
QString WeeklyReportRun::fileName(const QString& number, const QDate& monday, int week)
{
    // The Monday's calendar year, not the ISO week-year: the week of 29.12.2025 is 2025_KW01.
    return DailyReportPdf::fileNameForWeek(number, monday.year(), week);
}

ReportRunFile WeeklyReportRun::run(const WeeklyReportRun& input)
{
    // The braces matter: with round brackets this line would declare a function instead of a
    // loader.
    DailyReportPdfLoader loader{DailyReportRepository()};
    const QList<DailyReportDay> days = loader.loadRange(
        input.projectId, ZarnDateTime::local(input.monday.year(), input.monday.month(), input.monday.day()),
        ZarnDateTime::local(input.sunday.year(), input.sunday.month(), input.sunday.day()));
    const QString author = CurrentUser::load();
    const QByteArray pdf = DailyReportPdf::build(author, days, input.location, input.name, input.number,
                                                 DailyReportPdf::weekTitle(input.week, input.monday, input.sunday));
    return filedReport(ReportFiles::writeToProject(input.number, input.projectId,
                                                   fileName(input.number, input.monday, input.week), pdf));
}

std::optional<ReportRunFile> DailyReportRun::run(const DailyReportRun& input)
{
    DailyReportPdfLoader loader{DailyReportRepository()};
    const auto day = [](const QDate& date) { return ZarnDateTime::local(date.year(), date.month(), date.day()); };
    const QList<DailyReportDay> days =
        input.range ? loader.loadRange(input.projectId, day(input.range->first), day(input.range->second))
                    : loader.loadReports(input.projectId, input.reports);
    // Leaves before anything is built or written, and keeps an empty list away from
    // fileNameForDays below.
    if (days.isEmpty())
        return std::nullopt;
    // Stays unset for chosen reports, which leaves the heading to the builder.
    std::optional<QString> title;
    if (input.range)
        title = DailyReportPdf::rangeTitle(input.range->first, input.range->second);
    const QString author = CurrentUser::load();
    const QByteArray pdf = DailyReportPdf::build(author, days, input.location, input.name, input.number, title);
    // A range is named after the dates asked for, even when only some of its days have reports;
    // chosen reports are named after the days loaded.
    const QString name = input.range
                             ? DailyReportPdf::fileNameForRange(input.number, input.range->first, input.range->second)
                             : DailyReportPdf::fileNameForDays(input.number, days);
    return filedReport(ReportFiles::writeToProject(input.number, input.projectId, name, pdf));
}
