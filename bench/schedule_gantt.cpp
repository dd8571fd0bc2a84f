// The Gantt chart with 2,000 tasks and 2,000 dependencies in a 1600 × 900 view. Targets, each
// worst case at most 16 ms: one scroll frame (the rows moved to a new offset, then the table and
// the whole timeline painted into an image) at offsets over the whole list, in each scale; and a
// new snapshot after a filter keystroke (rows, range, header cells and arrow index built anew, one
// frame painted). The counters: "worst_ms", the slowest frame of the run, and "p95_ms", the frame
// that 95 % of the run's frames stay within (on a shared machine the slowest frame is mostly the
// scheduler's); "table_ms" and "timeline_ms" split the mean frame.
#include "bench_env.h"
#include "bench_main.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_table_view.h"
#include "schedule/gantt/gantt_chart_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr int taskCount = 2000;
constexpr int dependencyCount = 2000;

// Tasks of 1 to 40 days over about 400 days (the automatic scale is week), some milestones,
// finished and started work, ten trades; dependencies from an earlier row to a later one or back.
GanttSnapshot generated()
{
    static const char* trades[] = {"Rohbau",  "Trockenbau", "Maler",   "Elektro", "Sanitär",
                                   "Heizung", "Estrich",    "Fliesen", "Dach",    ""};
    std::mt19937 random(4711);
    GanttSnapshot snapshot;
    const QDate first(2025, 3, 3);
    for (int i = 0; i < taskCount; ++i) {
        ScheduleTask task;
        task.id = QStringLiteral("task-%1").arg(i);
        task.code = QStringLiteral("V-%1").arg(i, 4, 10, QLatin1Char('0'));
        task.title = QStringLiteral("Vorgang %1 im Bauabschnitt %2").arg(i).arg(i % 12);
        task.trade = QString::fromUtf8(trades[i % 10]);
        task.company = i % 3 == 0 ? QStringLiteral("Bau AG") : QString();
        task.startDate = first.addDays(std::uniform_int_distribution<int>(0, 360)(random));
        task.isMilestone = i % 25 == 0;
        task.endDate = task.isMilestone ? task.startDate
                                        : task.startDate.addDays(std::uniform_int_distribution<int>(0, 40)(random));
        task.progress = i % 5 == 0 ? 100.0 : (i % 3 == 0 ? 40.0 : 0.0);
        snapshot.allTasks.append(task);
        if (i % 4 == 0)
            snapshot.summaries.insert(task.id, ScheduleScopeSummary{i % 3, i % 2, i % 4});
    }
    const ScheduleRelation relations[] = {ScheduleRelation::finishStart, ScheduleRelation::startStart,
                                          ScheduleRelation::finishFinish, ScheduleRelation::startFinish};
    for (int d = 0; d < dependencyCount; ++d) {
        const int successor = 1 + d % (taskCount - 1);
        // Mostly near neighbours, now and then far away.
        const int reach = d % 10 == 0 ? taskCount - 1 : 30;
        const int predecessor =
            std::clamp(successor + std::uniform_int_distribution<int>(-reach, reach)(random), 0, taskCount - 1);
        ScheduleDependency dependency;
        dependency.id = QStringLiteral("dependency-%1").arg(d);
        dependency.predecessorId = snapshot.allTasks.at(predecessor).id;
        dependency.successorId = snapshot.allTasks.at(successor).id;
        dependency.relation = relations[d % 4];
        snapshot.dependencies.append(dependency);
    }
    snapshot.shownTasks = snapshot.allTasks;
    snapshot.statusDate = QDate(2025, 9, 15);
    return snapshot;
}

const GanttSnapshot& benchSnapshot()
{
    static const GanttSnapshot snapshot = generated();
    return snapshot;
}

// The frame that 95 % of the frames stay within.
double percentile95(std::vector<double> frames)
{
    if (frames.empty())
        return 0.0;
    std::sort(frames.begin(), frames.end());
    return frames[std::min(frames.size() - 1, static_cast<size_t>(static_cast<double>(frames.size()) * 0.95))];
}

struct Chart {
    GanttChartView view;
    QImage frame{QSize(1600, 900), QImage::Format_ARGB32_Premultiplied};

    explicit Chart(GanttSnapshot snapshot)
    {
        view.resize(1600, 900);
        view.setSnapshot(std::move(snapshot));
        view.show();
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    double tableNs = 0.0;
    double timelineNs = 0.0;

    // The table's rows and the timeline's header and body, painted in full.
    void paintFrame()
    {
        QPainter painter(&frame);
        QElapsedTimer timer;
        timer.start();
        ZarnTableView* table = view.table();
        table->viewport()->render(&painter, table->viewport()->mapTo(&view, QPoint(0, 0)));
        tableNs += timer.nsecsElapsed();
        timer.restart();
        painter.translate(view.timeline()->mapTo(&view, QPoint(0, 0)));
        view.timeline()->render(painter);
        timelineNs += timer.nsecsElapsed();
    }
};

void schedule_gantt_scroll_frame(benchmark::State& state)
{
    GanttSnapshot snapshot = benchSnapshot();
    snapshot.scale = static_cast<GanttScale>(state.range(0));
    Chart chart(std::move(snapshot));
    QScrollBar* rows = chart.view.table()->verticalScrollBar();
    const int maximum = rows->maximum();
    // 97 offsets over the whole list, not on row boundaries.
    int step = 0;
    double worst = 0.0;
    std::vector<double> frames;
    for (auto _ : state) {
        const int offset = static_cast<int>(static_cast<qint64>(maximum) * (step++ % 97) / 96);
        QElapsedTimer timer;
        timer.start();
        rows->setValue(offset);
        chart.paintFrame();
        const double ms = timer.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        frames.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    if (chart.view.timeline()->verticalScrollBar()->value() != rows->value())
        state.SkipWithError("the timeline did not follow the table");
    state.counters["worst_ms"] = worst;
    state.counters["p95_ms"] = percentile95(frames);
    state.counters["table_ms"] = chart.tableNs / 1e6 / static_cast<double>(state.iterations());
    state.counters["timeline_ms"] = chart.timelineNs / 1e6 / static_cast<double>(state.iterations());
    state.counters["day_width"] = chart.view.range().dayWidth;
    state.counters["days"] = chart.view.range().dayCount;
    state.counters["arrows"] = static_cast<double>(chart.view.timeline()->overlay().arrows().size());
}
BENCHMARK(schedule_gantt_scroll_frame)
    ->ArgName("scale")
    ->Arg(static_cast<int>(GanttScale::day))
    ->Arg(static_cast<int>(GanttScale::week))
    ->Arg(static_cast<int>(GanttScale::month))
    ->UseManualTime()
    ->Iterations(97 * 3)
    ->Unit(benchmark::kMillisecond);

// A search keystroke: the page hands over the tasks whose text holds the search, alternately a
// narrower and a wider one, in the automatic scale.
void schedule_gantt_filter_snapshot(benchmark::State& state)
{
    Chart chart(benchSnapshot());
    std::vector<GanttSnapshot> next;
    for (const QString& search : {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("")}) {
        GanttSnapshot snapshot = benchSnapshot();
        snapshot.shownTasks.clear();
        for (const ScheduleTask& task : benchSnapshot().allTasks)
            if (task.title.contains(search))
                snapshot.shownTasks.append(task);
        next.push_back(std::move(snapshot));
    }
    size_t round = 0;
    double worst = 0.0;
    std::vector<double> frames;
    for (auto _ : state) {
        GanttSnapshot snapshot = next[round++ % next.size()];
        QElapsedTimer timer;
        timer.start();
        chart.view.setSnapshot(std::move(snapshot));
        chart.paintFrame();
        const double ms = timer.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        frames.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worst;
    state.counters["p95_ms"] = percentile95(frames);
    state.counters["rows"] = chart.view.rows()->rowCount();
}
BENCHMARK(schedule_gantt_filter_snapshot)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(
        argc, argv, [](QApplication&) { ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0); });
}
