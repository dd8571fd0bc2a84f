#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The console report followed by ratios of two benchmarks' real times: the median when the
// runs are repeated (--benchmark_repetitions=N), else the single run. Benchmarks are named
// by function and arguments, as "BM_Derivation/16".
class ZarnBenchRatios : public benchmark::ConsoleReporter {
public:
    void add(std::string label, std::string numerator, std::string denominator)
    {
        m_ratios.push_back({std::move(label), std::move(numerator), std::move(denominator)});
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && !(run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            m_times[name] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Ratio& r : m_ratios) {
            const auto a = m_times.find(r.numerator);
            const auto b = m_times.find(r.denominator);
            if (a != m_times.end() && b != m_times.end() && b->second > 0)
                std::printf("%-40s %6.2f\n", r.label.c_str(), a->second / b->second);
        }
    }

private:
    struct Ratio {
        std::string label;
        std::string numerator;
        std::string denominator;
    };
    std::vector<Ratio> m_ratios;
    std::map<std::string, double> m_times;
};
