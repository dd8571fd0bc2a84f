#pragma once

#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/daily_report_repository.h"
#include "core/data/site_records/project_schedule_repository.h"
#include "core/domain/daily_report.h"
#include "core/domain/project_issue.h"
#include "core/domain/schedule_records.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// One photo of a day as the document shows it: JPEG or PNG bytes and the file name.
struct DailyReportPhoto {
    QByteArray bytes;
    QString name;
};

// Everything the daily report document shows of one day.
struct DailyReportDay {
    DailyReport report;
    // The report's place among all of the project's reports by date, from 1; 0 for none.
    int number = 0;
    // Not milestones; by sort order, then code.
    QList<ScheduleTask> tasks;
    // Tasks and defects found that day, by number.
    QList<ProjectIssue> issues;
    QList<DailyReportPhoto> photos;
};

// Photos up to this size go into documents as they were read; larger ones through shrinkPhoto.
constexpr qsizetype largePhotoBytes = 900000;

// A photo's longer side cut to 1600 px and saved as JPEG (quality 82); bytes the codec cannot
// read come back unchanged. Safe on any thread.
QByteArray shrinkPhoto(const QByteArray& bytes);

// Gathers the days of a daily or weekly report. Reads the database and the photo files, so it
// runs off the UI thread (the screens call it through ZarnAsync); large photos are shrunk on
// the task runner meanwhile. Errors of the daily reports are thrown; failing schedule or issue
// reads and unusable photos leave those parts out.
class DailyReportPdfLoader {
public:
    explicit DailyReportPdfLoader(const DailyReportRepository& reports);

    // The chosen reports in date order.
    QList<DailyReportDay> loadReports(const QString& projectId, const QList<DailyReport>& chosen);
    // The project's reports whose day lies in first … last, both included.
    QList<DailyReportDay> loadRange(const QString& projectId, const ZarnDateTime& first, const ZarnDateTime& last);

private:
    QList<DailyReportDay> complete(const QString& projectId, const QList<DailyReport>& reports,
                                   const QHash<QString, int>& numbers);

    DailyReportRepository m_reports;
    // Both on the process-wide database.
    ProjectIssueRepository m_issues;
    ProjectScheduleRepository m_schedule;
};
