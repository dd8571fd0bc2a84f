// One sample page of the print layout editor: the report kit loaded with an edited layout and a
// firm's profile, the page laid out and written to bytes, as each preview after a pause in the
// editing does. Goal: under 250 ms per build.
//
// Google Benchmark cases: the bill of quantities sample (A4) with Inter, and the schedule sample
// (A3 landscape) with the built-in Helvetica.
#include "core/reports/print_layout_sample.h"
#include "bench_env.h"
#include "bench_main.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

CompanyProfile benchFirm()
{
    CompanyProfile profile;
    profile.name = QStringLiteral("Muster Bau AG");
    profile.street = QStringLiteral("Landstrasse 12");
    profile.zipCity = QStringLiteral("9490 Vaduz");
    profile.userName = QStringLiteral("Jörg Müller");
    profile.userRole = QStringLiteral("Bauleitung");
    return profile;
}

void sampleBuild(benchmark::State& state, const QString& key, const QString& font)
{
    const PrintLayout layout = PrintLayout().copyWith([&](PrintLayout& l) {
        l.font = font;
        l.marginLeft = 15;
    });
    const CompanyProfile firm = benchFirm();
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = PrintLayoutSample::build(key, layout, firm, ZarnDateTime::local(2026, 3, 7, 9, 30)).size();
    state.counters["bytes"] = double(bytes);
}

void print_layout_sample_lv_inter(benchmark::State& state)
{
    sampleBuild(state, QStringLiteral("lv"), QStringLiteral("inter"));
}
BENCHMARK(print_layout_sample_lv_inter)->Unit(benchmark::kMillisecond)->Iterations(10);

void print_layout_sample_schedule_helvetica(benchmark::State& state)
{
    sampleBuild(state, QStringLiteral("terminplan"), QStringLiteral("helvetica"));
}
BENCHMARK(print_layout_sample_schedule_helvetica)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QGuiApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
