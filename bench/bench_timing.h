#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

// Small helpers of the benchmarks that time by hand.
namespace ZarnBenchTiming {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median milliseconds of `body`, with `reset` (untimed) after each round.
inline double timedMs(int rounds, const std::function<void()>& body, const std::function<void()>& reset = {})
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        body();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (reset)
            reset();
    }
    return median(times);
}

// Runs the event loop until the condition holds; false after the timeout.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Milliseconds one run of body takes.
template <class F> double timed(F&& body)
{
    QElapsedTimer timer;
    timer.start();
    body();
    return timer.nsecsElapsed() / 1e6;
}

// The repetitions of a hand-timed benchmark: "--rounds=N" (at least 1), else `fallback`.
inline int roundsOption(int argc, char** argv, int fallback = 5)
{
    int rounds = fallback;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
    }
    return rounds;
}

} // namespace ZarnBenchTiming
