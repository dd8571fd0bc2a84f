#include "core/reports/daily_report_pdf_loader.h"

#include "core/domain/record_time.h"
#include "core/format/zarn_format.h"
#include "core/reports/report_photo.h"
#include "core/util/zarn_task.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int longestSide = 1600;
constexpr int jpegQuality = 82;

bool isPhotoPath(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")) ||
           lower.endsWith(QLatin1String(".png"));
}

QString photoName(const QString& path)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]+"));
    return path.split(separators).constLast();
}

// The shrunk JPEG, or nothing when the codec cannot read the bytes or cannot write the result.
// The picture is decoded at its reduced size, so a large camera photo never needs its full size
// in memory.
std::optional<QByteArray> shrunk(const QByteArray& bytes)
{
    const QImage image = ReportPhoto::decode(bytes, longestSide);
    if (image.isNull())
        return std::nullopt;
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(image))
        return std::nullopt;
    return out;
}

// The bytes the document gets: small photos as read when the document can draw them, large ones
// shrunk. Nothing for a photo that cannot be shown: passing it on would stop the whole document.
std::optional<QByteArray> documentPhoto(const QByteArray& bytes)
{
    if (bytes.size() > largePhotoBytes)
        return shrunk(bytes);
    if (ReportPhoto::forDocument(bytes).isNull())
        return std::nullopt;
    return bytes;
}

// One photo prepared on the task runner. Whoever claims it first does the work: a worker, or
// the waiting loader itself when no worker got to it (the pool may be busy or shutting down).
struct PhotoJob {
    QByteArray input;
    QString name;
    std::atomic<bool> claimed{false};
    std::promise<std::optional<QByteArray>> result;
    std::future<std::optional<QByteArray>> done = result.get_future();

    void run()
    {
        if (claimed.exchange(true))
            return;
        try {
            result.set_value(documentPhoto(input));
        } catch (...) {
            result.set_value(std::nullopt);
        }
        input = QByteArray();
    }
};

QList<DailyReport> byDate(QList<DailyReport> reports)
{
    // Reports of the same day (older data) keep one fixed order: by id.
    std::sort(reports.begin(), reports.end(), [](const DailyReport& a, const DailyReport& b) {
        if (a.reportDate != b.reportDate)
            return a.reportDate < b.reportDate;
        return a.id < b.id;
    });
    return reports;
}

// Report id to its place in the project's reports, from 1.
QHash<QString, int> numbering(const QList<DailyReport>& inDateOrder)
{
    QHash<QString, int> numbers;
    for (qsizetype i = 0; i < inDateOrder.size(); ++i)
        numbers.insert(inDateOrder[i].id, int(i + 1));
    return numbers;
}

// The day the issue was found: its "discoveredAt", else the local day it was created.
ZarnDateTime foundDay(const ProjectIssue& issue)
{
    std::optional<ZarnDateTime> discovered;
    const auto entry = issue.payload.find("discoveredAt");
    if (entry != issue.payload.end() && entry->is_string())
        discovered = ZarnFormat::toDate(QString::fromStdString(entry->get<std::string>()));
    return RecordTime::localDay(discovered ? *discovered : issue.createdAt.toLocal());
}

} // namespace

QByteArray shrinkPhoto(const QByteArray& bytes)
{
    try {
        return shrunk(bytes).value_or(bytes);
    } catch (...) {
        return bytes;
    }
}

DailyReportPdfLoader::DailyReportPdfLoader(const DailyReportRepository& reports) : m_reports(reports) {}

QList<DailyReportDay> DailyReportPdfLoader::loadReports(const QString& projectId, const QList<DailyReport>& chosen)
{
    return complete(projectId, byDate(chosen), numbering(byDate(m_reports.listForProject(projectId))));
}

QList<DailyReportDay> DailyReportPdfLoader::loadRange(const QString& projectId, const ZarnDateTime& first,
                                                      const ZarnDateTime& last)
{
    const QList<DailyReport> all = byDate(m_reports.listForProject(projectId));
    const ZarnDateTime from = RecordTime::localDay(first);
    const ZarnDateTime to = RecordTime::localDay(last);
    QList<DailyReport> inRange;
    for (const DailyReport& report : all) {
        const ZarnDateTime day = RecordTime::localDay(report.reportDate);
        if (day >= from && day <= to)
            inRange.append(report);
    }
    return complete(projectId, inRange, numbering(all));
}

QList<DailyReportDay> DailyReportPdfLoader::complete(const QString& projectId, const QList<DailyReport>& reports,
                                                     const QHash<QString, int>& numbers)
{
    if (reports.isEmpty())
        return {};

    QList<ScheduleTask> tasks;
    try {
        tasks = m_schedule.listTasks(projectId);
    } catch (...) {
        tasks.clear();
    }
    std::stable_sort(tasks.begin(), tasks.end(), [](const ScheduleTask& a, const ScheduleTask& b) {
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        return a.code < b.code;
    });

    QList<ProjectIssue> issues;
    try {
        for (const ProjectIssue& issue : m_issues.list(projectId)) {
            if (issue.kind != ProjectIssueKind::rfi)
                issues.append(issue);
        }
    } catch (...) {
        issues.clear();
    }
    std::stable_sort(issues.begin(), issues.end(),
                     [](const ProjectIssue& a, const ProjectIssue& b) { return a.number < b.number; });
    QList<ZarnDateTime> foundDays;
    for (const ProjectIssue& issue : issues)
        foundDays.append(foundDay(issue));

    // Every photo of every day is handed to the task runner first, so they shrink side by side.
    std::vector<std::vector<std::shared_ptr<PhotoJob>>> photoJobs;
    std::vector<QStringList> leftOut;
    for (const DailyReport& report : reports) {
        std::vector<std::shared_ptr<PhotoJob>> jobs;
        QStringList unread;
        for (const QString& path : report.photoPaths) {
            if (!isPhotoPath(path))
                continue;
            std::optional<QByteArray> bytes;
            try {
                bytes = ReportPhoto::readFile(path);
            } catch (...) {
                bytes.reset();
            }
            if (!bytes) {
                unread.append(photoName(path));
                continue;
            }
            auto job = std::make_shared<PhotoJob>();
            job->input = *bytes;
            job->name = photoName(path);
            ZarnTask::run(
                nullptr, [job] { job->run(); }, [] {});
            jobs.push_back(job);
        }
        photoJobs.push_back(std::move(jobs));
        leftOut.push_back(unread);
    }

    QList<DailyReportDay> days;
    for (qsizetype r = 0; r < reports.size(); ++r) {
        const DailyReport& report = reports[r];
        DailyReportDay day;
        day.report = report;
        day.number = numbers.value(report.id, 0);
        const ZarnDateTime dayStart = RecordTime::localDay(report.reportDate);
        const QDate date = dayStart.date();
        for (const ScheduleTask& task : tasks) {
            if (task.isMilestone || !task.startDate.isValid() || !task.endDate.isValid())
                continue;
            if (task.startDate <= date && task.endDate >= date)
                day.tasks.append(task);
        }
        for (qsizetype i = 0; i < issues.size(); ++i) {
            if (foundDays[i] == dayStart)
                day.issues.append(issues[i]);
        }
        QStringList& unshown = leftOut[size_t(r)];
        for (const std::shared_ptr<PhotoJob>& job : photoJobs[size_t(r)]) {
            job->run();
            const std::optional<QByteArray> bytes = job->done.get();
            if (bytes)
                day.photos.append({*bytes, job->name});
            else
                unshown.append(job->name);
        }
        ReportPhoto::logLeftOut(QStringLiteral("Bautagesbericht vom ") + ZarnFormat::date(report.reportDate), unshown);
        days.append(day);
    }
    return days;
}
