// The schedule PDF of 500 tasks over two years with a baseline: the kit loaded for "terminplan"
// and the document built and saved, as the page's "PDF" does on the task runner.
//
// Goal: within 2 s.
#include "bench_env.h"
#include "bench_main.h"
#include "bench_schedule.h"

#include "core/reports/report_pdf_kit.h"
#include "core/reports/schedule_report_pdf.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

void BM_SchedulePdf(benchmark::State& state)
{
    const BenchSchedule schedule = BenchSchedules::generated(500, 0);
    ScheduleReportInput input;
    input.author = QStringLiteral("Bench");
    input.keyDate = QDate(2026, 1, 12);
    input.projectName = QStringLiteral("Bench");
    input.projectNumber = QStringLiteral("B-001");
    input.title = QStringLiteral("Bauzeitenplan");
    input.tasks = schedule.tasks;
    ScheduleBaseline baseline;
    baseline.title = QStringLiteral("Basisplan");
    for (qsizetype i = 0; i < schedule.tasks.size(); i += 2)
        baseline.items.insert(schedule.tasks[i].id,
                              {schedule.tasks[i].startDate, schedule.tasks[i].endDate.addDays(i % 5 - 2)});
    input.baseline = baseline;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = ScheduleReportPdf::build(ReportPdfKit::load(QStringLiteral("terminplan")), input);
        bytes = pdf.size();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SchedulePdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QGuiApplication>(argc, argv);
}
