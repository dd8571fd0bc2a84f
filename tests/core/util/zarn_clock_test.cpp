/*
 * Pins what ZarnClock reports while an Override is alive and after it ends. An Override takes a
 * fixed time or a function, holds for its scope and then gives way to whatever was in force before
 * it. The last test does this while other threads read the clock.
 */
#include "core/util/zarn_clock.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

qint64 systemMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

TEST(ZarnClockTest, OverridesNestAndPutTheSystemClockBack)
{
    const ZarnDateTime fixed = ZarnDateTime::utc(2025, 3, 14, 9, 26, 53, 589, 793);
    {
        const ZarnClock::Override outer(fixed);
        EXPECT_EQ(ZarnClock::nowMicros(), fixed.microsSinceEpoch());
        EXPECT_EQ(ZarnClock::nowMillis(), fixed.millisSinceEpoch());
        EXPECT_EQ(ZarnClock::nowUtc().toIso8601(), "2025-03-14T09:26:53.589793Z");
        EXPECT_FALSE(ZarnClock::nowLocal().isUtc());
        EXPECT_EQ(ZarnClock::nowLocal(), fixed);
        EXPECT_EQ(ZarnClock::today(), fixed.toLocal().date());
        {
            qint64 ticks = 0;
            const ZarnClock::Override inner([&ticks] { return ++ticks; });
            // Each reading calls the function once, so the next one sees 2.
            EXPECT_EQ(ZarnClock::nowMicros(), 1);
            EXPECT_EQ(ZarnClock::nowUtc().microsSinceEpoch(), 2);
        }
        EXPECT_EQ(ZarnClock::nowUtc(), fixed);
    }
    // Two direct system readings bracket the clock's own, which shows that no override is left.
    const qint64 before = systemMicros();
    const qint64 now = ZarnClock::nowMicros();
    EXPECT_GE(now, before);
    EXPECT_LE(now, systemMicros());
}

TEST(ZarnClockTest, MillisecondsRoundDownBeforeTheEpochToo)
{
    // -1500 microseconds are -1.5 ms: cutting off the fraction would give -1, rounding down gives
    // -2.
    const ZarnClock::Override fixed([] { return qint64(-1500); });
    EXPECT_EQ(ZarnClock::nowMillis(), -2);
    EXPECT_EQ(ZarnClock::nowUtc().toIso8601(), "1969-12-31T23:59:59.998500Z");
}

// Workers read while overrides come and go: each reading is the fixed time or the system's.
TEST(ZarnClockTest, WorkersReadWhileOverridesComeAndGo)
{
    const qint64 fixed = ZarnDateTime::utc(2030, 1, 1).microsSinceEpoch();
    const qint64 start = systemMicros();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back([&] {
            while (!stop) {
                const qint64 now = ZarnClock::nowMicros();
                // Real time only moves on from start, so an earlier value that is not the fixed
                // one, such as 0, can be neither source.
                if (now != fixed && now < start)
                    ++wrong;
            }
        });
    // The override dies at the end of each pass, so the workers meet 2000 installs and removals.
    for (int i = 0; i < 2000; ++i) {
        const ZarnClock::Override clock([fixed] { return fixed; });
    }
    // Must come before the joins, or the workers would loop forever.
    stop = true;
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(wrong, 0);
}
