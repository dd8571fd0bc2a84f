#include "bench_cases.h"

#include "core/platform/allocator_thresholds.h"
#include "core/platform/local_time_zone.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The case names travel to a case's own child processes (a case that times its program started
// anew), which are started with the case's arguments only.
static constexpr const char* caseVariable = "ZARN_BENCH_CASE";

namespace {

struct Case {
    std::string name;
    ZarnBenchCases::Main main = nullptr;
    ZarnBenchCases::PlainMain plainMain = nullptr;
    std::vector<benchmark::internal::Benchmark*> benchmarks;
};

// Filled while the program's static objects are built, before main(): in file order within each
// batch, so a case's benchmarks follow its Begin.
std::vector<Case>& cases()
{
    static std::vector<Case> all;
    return all;
}

Case* find(const char* name)
{
    for (Case& c : cases()) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

} // namespace

namespace ZarnBenchCases {

Begin::Begin(const char* name)
{
    cases().push_back(Case{name, nullptr, nullptr, {}});
}

Entry::Entry(const char* name, Main main)
{
    find(name)->main = main;
}

Entry::Entry(const char* name, PlainMain main)
{
    find(name)->plainMain = main;
}

benchmark::internal::Benchmark* defer(benchmark::internal::Benchmark* benchmark)
{
    cases().back().benchmarks.push_back(benchmark);
    return benchmark;
}

} // namespace ZarnBenchCases

#undef RegisterBenchmarkInternal

int main(int argc, char** argv)
{
    // Local times and the allocator as the program sets them.
    ZarnPlatform::pinLocalTimeZone();
    ZarnPlatform::pinAllocatorThresholds();
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const Case& c : cases())
            std::printf("%s\n", c.name.c_str());
        return 0;
    }
    // argv[0] stays: the case's arguments start after its name.
    std::vector<char*> arguments{argv[0]};
    Case* chosen = argc > 1 ? find(argv[1]) : nullptr;
    if (chosen) {
        arguments.insert(arguments.end(), argv + 2, argv + argc);
        setenv(caseVariable, argv[1], 1);
    } else if (const char* inherited = std::getenv(caseVariable); inherited && find(inherited)) {
        chosen = find(inherited);
        arguments.insert(arguments.end(), argv + 1, argv + argc);
    }
    if (!chosen) {
        std::fprintf(stderr, "Aufruf: %s FALL [Optionen] (die Fälle: %s --list)\n", argv[0], argv[0]);
        if (argc > 1)
            std::fprintf(stderr, "Unbekannter Fall: %s\n", argv[1]);
        return 1;
    }
    for (benchmark::internal::Benchmark* b : chosen->benchmarks)
        benchmark::internal::RegisterBenchmarkInternal(b);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    return chosen->main ? chosen->main(count, arguments.data()) : chosen->plainMain();
}
