/*
 * Checks that ZarnFanOut::run spreads parts over the ZarnTask workers, still finishes when no
 * other worker is free, and returns or throws only after the parts have run. Parts and tests
 * signal each other through atomics and wait with fanOutSpinUntil(), whose time limit turns a
 * deadlock into a failed check. Each test ends with the pool idle, so no work carries over into
 * the next.
 */
#include "core/util/zarn_fan_out.h"

#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Only so that a part that never sees the other one fails instead of hanging.
constexpr auto fanOutBound = std::chrono::seconds(20);

// Returns false only when the time runs out; a condition that already holds returns at once.
template <class F> bool fanOutSpinUntil(F condition)
{
    const auto end = std::chrono::steady_clock::now() + fanOutBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(ZarnFanOut, PartsRunOnceEachAndSideBySideWhenWorkersAreFree)
{
    std::atomic<int> runs[8] = {};
    std::atomic<bool> secondStarted{false};
    // A plain bool is enough: one part writes it, and it is read only after run() has returned.
    bool firstSawSecond = false;
    std::vector<std::function<void()>> parts;
    // The first part waits for the second: run one after the other they would never meet.
    parts.push_back([&] {
        ++runs[0];
        firstSawSecond = fanOutSpinUntil([&] { return secondStarted.load(); });
    });
    parts.push_back([&] {
        ++runs[1];
        secondStarted = true;
    });
    for (int i = 2; i < 8; ++i)
        parts.push_back([&runs, i] { ++runs[i]; });
    ZarnFanOut::run(std::move(parts));
    EXPECT_TRUE(firstSawSecond);
    for (const std::atomic<int>& count : runs)
        EXPECT_EQ(count.load(), 1);
    // An empty list has nothing to wait for and must simply return.
    ZarnFanOut::run({});
    ZarnTask::waitForIdle();
}

TEST(ZarnFanOut, AJobFansOutEvenWhenEveryOtherWorkerIsBusy)
{
    // Every worker but one is held; the last one's job fans out and must finish on its own.
    std::atomic<bool> release{false};
    std::atomic<int> held{0};
    // With a single worker this loop holds none, and the check below passes at once.
    for (int k = 0; k < ZarnTask::threadCount() - 1; ++k)
        ZarnTask::run(
            nullptr,
            [&] {
                ++held;
                fanOutSpinUntil([&] { return release.load(); });
            },
            [] {});
    // Without this wait the job could start while other workers are still free, and the test would
    // prove nothing.
    ASSERT_TRUE(fanOutSpinUntil([&] { return held.load() == ZarnTask::threadCount() - 1; }));
    std::atomic<int> done{0};
    std::atomic<bool> finished{false};
    ZarnTask::run(
        nullptr,
        [&] {
            std::vector<std::function<void()>> parts(5, [&] { ++done; });
            ZarnFanOut::run(std::move(parts));
            finished = true;
        },
        [] {});
    // Has to be taken before release is set, since freed workers could then help the job along.
    const bool endedWhileHeld = fanOutSpinUntil([&] { return finished.load(); });
    // Must precede waitForIdle(), or the held workers would keep it waiting until their time
    // limit.
    release = true;
    ZarnTask::waitForIdle();
    EXPECT_TRUE(endedWhileHeld);
    EXPECT_EQ(done.load(), 5);
}

TEST(ZarnFanOut, TheFirstFailureInOrderIsThrownAfterEveryPartRan)
{
    std::atomic<int> ran{0};
    // The second and fourth parts fail. Side by side, the fourth may throw earlier, but the place
    // in the list decides which error comes out.
    std::vector<std::function<void()>> parts = {[&] { ++ran; },
                                                [&] {
                                                    ++ran;
                                                    throw ZarnError(QStringLiteral("zweiter"));
                                                },
                                                [&] { ++ran; },
                                                [&] {
                                                    ++ran;
                                                    throw ZarnError(QStringLiteral("vierter"));
                                                }};
    try {
        ZarnFanOut::run(std::move(parts));
        ADD_FAILURE() << "no failure";
    } catch (const ZarnError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("zweiter"));
    }
    // Each part counts before it throws, so 4 shows that neither failure kept another part from
    // running.
    EXPECT_EQ(ran.load(), 4);
    ZarnTask::waitForIdle();
}
