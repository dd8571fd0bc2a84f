// The daily report cards of a project with 5,000 reports: the card rows made from the reports,
// put into the list of a 1000 × 700 page, laid out and a screenful painted. Target: under 30 ms.
// Reported alongside: a reload of the same list with one report changed (diffed by id, no reset).
#include "bench_env.h"
#include "bench_main.h"
#include "core/theme/zarn_theme_context.h"
#include "reports/daily_reports_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <benchmark/benchmark.h>

namespace {

// Generates daily reports, turns them into card rows and times two paths through the list view:
// the first fill of a new view and a reload of one that already has rows. Both go through rowsOf()
// and setRows(), then process the pending events and render into an image, so layout and painting
// count towards the time. Page holds the window, the view and the image, and its open() must run
// before the view is used.
constexpr int reportCount = 5000;

QList<DailyReport> reports(int count)
{
    QList<DailyReport> all;
    all.reserve(count);
    // A fixed end date keeps the data the same on any day. Report i lies i days earlier, so the
    // list runs from newest to oldest without a shared date, back to 7 April 2013.
    const QDate last(2026, 12, 14);
    for (int i = 0; i < count; ++i) {
        const QDate day = last.addDays(-i);
        DailyReport report;
        report.id = QStringLiteral("daily-report_%1").arg(i);
        report.projectId = QStringLiteral("p1");
        report.reportDate = ZarnDateTime::local(day.year(), day.month(), day.day());
        // The different moduli mix the card contents. Report 5 is a draft without weather, with an
        // end time and one photo; report 12 is completed, with weather but no end time and no
        // photo.
        report.status = i % 3 == 0 ? QStringLiteral("Abgeschlossen") : QStringLiteral("Entwurf");
        if (i % 2 == 0)
            report.weather = ordered_json{
                {"temperatureMin", 3.4}, {"temperatureMax", 11.6}, {"precipitation", 1.4}, {"windMax", 12.2}};
        report.workStart = QStringLiteral("07:00");
        report.workEnd = i % 4 == 0 ? QString() : QStringLiteral("16:30");
        report.workforceEntries = {{"Bau AG", "Rohbau", 4, 8, ""}, {"Elektro", "Strom", i % 5, 8, ""}};
        for (int p = 0; p < i % 4; ++p)
            report.photoPaths << QStringLiteral("C:/Fotos/IMG_%1.jpg").arg(p);
        all << report;
    }
    return all;
}

std::vector<DailyCardRow> rowsOf(const QList<DailyReport>& list)
{
    std::vector<DailyCardRow> rows;
    rows.reserve(size_t(list.size()));
    for (const DailyReport& report : list)
        rows.push_back(DailyCardRow::of(report));
    return rows;
}

// The window is the parent of the view and deletes it if it is still there at the end, so the raw
// pointer owns nothing.
struct Page {
    QWidget window;
    DailyReportsView* view = nullptr;
    QImage frame{QSize(1000, 700), QImage::Format_ARGB32_Premultiplied};
    Page()
    {
        // The window is shown and its events are handled in the constructor, so the cost of
        // opening it stays out of the timed part.
        window.resize(1000, 700);
        window.show();
        QApplication::processEvents();
    }
    void open(const QList<DailyReport>& list)
    {
        // Each call creates a further view and overwrites the pointer, so a caller that opens
        // repeatedly deletes the old view first, as the first fill case does.
        view = new DailyReportsView(&window);
        view->setGeometry(0, 0, 1000, 700);
        view->setRows(rowsOf(list));
        // A child added to a window that is already visible stays hidden until it is shown itself.
        view->show();
        QApplication::processEvents();
        view->render(&frame);
    }
};

void reports_daily_first_fill(benchmark::State& state)
{
    const QList<DailyReport> list = reports(reportCount);
    Page page;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        page.open(list);
        // The manual time is in seconds, hence the division by 1e9. It is taken before the view is
        // deleted, so the teardown is not counted.
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.counters["rows"] = page.view->cardModel()->rowCount();
        delete page.view;
    }
}
// Each of the seven repetitions calls the function again and so starts with a new window; only the
// aggregates over them are reported.
BENCHMARK(reports_daily_first_fill)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void reports_daily_reload(benchmark::State& state)
{
    QList<DailyReport> list = reports(reportCount);
    Page page;
    page.open(list);
    int resets = 0;
    // Connected after open(), so a reset during the first fill does not count against the reload.
    QObject::connect(page.view->cardModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    int round = 0;
    for (auto _ : state) {
        list[3].status = ++round % 2 ? QStringLiteral("Abgeschlossen") : QStringLiteral("Entwurf");
        // The rows of all 5,000 reports are made again, so the measured time covers the conversion
        // as well as the update of the list.
        page.view->setRows(rowsOf(list));
        QApplication::processEvents();
        page.view->render(&page.frame);
    }
    if (resets != 0)
        state.SkipWithError("the reload reset the list");
}
BENCHMARK(reports_daily_reload)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // The callback receives the application object, so the theme is set only once that object
    // exists.
    return ZarnBenchMain::run<QApplication>(
        argc, argv, [](QApplication&) { ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0); });
}
