/*
 * Gives the daily report tests control over what normally comes from the user or the network.
 * QueuedDialogs swaps the program's date pickers and file dialogs for ones that take their answers
 * from queues: a test fills a queue, the code under test asks, and the front answer is used up.
 * storeForecast() writes a weather file that has to be in place before a report is created from
 * it.
 */
#pragma once

#include "core/data/site_records/daily_report_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/platform/file_dialog_service.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/util/zarn_clock.h"
#include "core/weather/project_weather_repository.h"
#include "core/weather/project_weather_snapshot.h"
#include "shell/shell_support.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <deque>
#include <memory>
#include <optional>

// Pickers that give the answers queued, or cancel, and keep the requests they were asked.
struct QueuedPickers : ZarnDatePickers {
    std::deque<std::optional<QDate>> dates;
    std::deque<std::optional<ZarnDateRange>> ranges;
    std::deque<std::optional<QTime>> times;
    QList<ZarnDateRequest> dateRequests;
    QList<ZarnRangeRequest> rangeRequests;
    QList<ZarnTimeRequest> timeRequests;

    // An empty queue and a queued empty optional both mean cancel. Queueing the empty one lets a
    // test cancel one question and still answer a later one.
    template <class T> static std::optional<T> next(std::deque<std::optional<T>>& answers)
    {
        if (answers.empty())
            return std::nullopt;
        std::optional<T> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QDate> pickDate(const ZarnDateRequest& request) override
    {
        // Recorded before the answer is taken, so a cancelled question can be checked as well.
        dateRequests << request;
        return next(dates);
    }
    std::optional<ZarnDateRange> pickRange(const ZarnRangeRequest& request) override
    {
        rangeRequests << request;
        return next(ranges);
    }
    std::optional<QTime> pickTime(const ZarnTimeRequest& request) override
    {
        timeRequests << request;
        return next(times);
    }
};

// File dialogs that pick the files queued, or cancel.
struct QueuedFiles : FileDialogService {
    // Holds plain lists, so a cancel can only come from an empty queue. The request itself is not
    // kept.
    std::deque<QStringList> picks;
    // Only picking several files has a queue, the other three dialogs always cancel.
    std::optional<QString> getDirectoryPath(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override
    {
        if (picks.empty())
            return std::nullopt;
        QStringList files = picks.front();
        picks.pop_front();
        return files;
    }
};

// Installs both for the test's lifetime; the program's own come back afterwards.
struct QueuedDialogs {
    // Shared with the global service, so a test can go on queueing answers after the installation.
    std::shared_ptr<QueuedPickers> pickers = std::make_shared<QueuedPickers>();
    std::shared_ptr<QueuedFiles> files = std::make_shared<QueuedFiles>();
    // Member initializers run before the constructor's body, so this still gets the service that
    // was installed before.
    std::shared_ptr<FileDialogService> previousFiles = FileDialogService::instance();
    QueuedDialogs()
    {
        ZarnDatePickers::setInstance(pickers);
        FileDialogService::setInstance(files);
    }
    ~QueuedDialogs()
    {
        // No earlier pickers were kept, so the instance is cleared instead of being set back like
        // the file service.
        ZarnDatePickers::setInstance(nullptr);
        FileDialogService::setInstance(previousFiles);
    }
};

// A fresh stored forecast of the project for today and the six days after, so the weather
// repository answers from the file without the network.
inline void storeForecast(const QString& projectId, const QString& location)
{
    ProjectWeatherSnapshot snapshot;
    snapshot.projectId = projectId;
    snapshot.projectLocation = location;
    snapshot.resolvedLocation = QStringLiteral("Vaduz, Liechtenstein");
    snapshot.model = QStringLiteral("icon_seamless");
    snapshot.latitude = 47.14;
    snapshot.longitude = 9.52;
    snapshot.fetchedAt = ZarnClock::nowLocal();
    const QDate today = ZarnClock::today();
    // Covers today + 0 to today + 6; a report ten days ahead therefore finds no forecast.
    for (int i = 0; i < 7; ++i) {
        ProjectWeatherDay day;
        const QDate date = today.addDays(i);
        day.date = ZarnDateTime::local(date.year(), date.month(), date.day());
        day.weatherCode = 61;
        // The fractions show the rounding on the cards: 3.4 and 11.6 become "3–12 °C", 1.44 mm
        // becomes "1,4 mm".
        day.temperatureMin = 3.4;
        day.temperatureMax = 11.6;
        day.precipitation = 1.44;
        day.precipitationProbability = 80;
        day.windMax = 12.2;
        day.gustMax = 30;
        day.sunshineHours = 2.5;
        snapshot.days << day;
    }
    ProjectWeatherHour hour;
    hour.time = ZarnClock::nowLocal();
    snapshot.hours << hour;
    const QString file = ProjectWeatherRepository::storeFile();
    // A new data folder may not have this directory yet.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The store is a JSON array of snapshots, so the single one is wrapped in an array.
    ShellTest::writeFile(file, ZarnJson::writeUtf8(ordered_json::array({snapshot.toJson()})));
}
