#pragma once

#include <benchmark/benchmark.h>

// A benchmark program runs the cases of one area, one file of bench/ each, by name. Each case
// keeps its own main() and its own benchmarks: they are registered only when that case runs, so a
// case's figures and start-up stay what they were as a program of its own.
namespace ZarnBenchCases {

using Main = int (*)(int, char**);
using PlainMain = int (*)();

// Opens a case: the benchmarks defined after it, up to its Entry, belong to it.
struct Begin {
    explicit Begin(const char* name);
};

// Closes a case with its main().
struct Entry {
    Entry(const char* name, Main main);
    Entry(const char* name, PlainMain main);
};

benchmark::internal::Benchmark* defer(benchmark::internal::Benchmark* benchmark);

} // namespace ZarnBenchCases

// The registration macros of the benchmark library hand their benchmark to the open case instead
// of the library's list.
namespace benchmark::internal {
inline Benchmark* ZarnDeferRegistration(Benchmark* benchmark)
{
    return ZarnBenchCases::defer(benchmark);
}
} // namespace benchmark::internal
#define RegisterBenchmarkInternal ZarnDeferRegistration
