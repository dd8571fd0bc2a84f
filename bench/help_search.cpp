// One search over the built-in manual, as the help centre runs it on every keystroke (target under
// 5 ms): every article's title, keywords and body folded again, the hits scored and their snippets.
#include "bench_env.h"
#include "bench_main.h"
#include "core/help/help_library.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

void help_search(benchmark::State& state)
{
    const HelpLibrary& library = HelpLibrary::builtIn();
    qsizetype hits = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(hits = library.search(QStringLiteral("mängel frist firma")).size());
    state.counters["hits"] = double(hits);
    state.counters["articles"] = double(library.articles.size());
}
BENCHMARK(help_search)->Unit(benchmark::kMillisecond);

// A word found nearly everywhere: every article is a hit and needs its snippet.
void help_search_common(benchmark::State& state)
{
    const HelpLibrary& library = HelpLibrary::builtIn();
    qsizetype hits = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(hits = library.search(QStringLiteral("die")).size());
    state.counters["hits"] = double(hits);
}
BENCHMARK(help_search_common)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QCoreApplication>(argc, argv);
}
