/*
 * Checks that generated stamps rise strictly, even with a standing or backward clock and across
 * threads, and that ids have the form prefix, stamp, counter. The last stamp and the counter are
 * shared by the whole process and survive from one test to the next. The tests therefore start
 * from what the factory returns and not from fixed numbers.
 */
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"

#include <QRegularExpression>
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

// Global because the clock function below captures nothing and can read only static data.
std::atomic<qint64> fakeNow{0};

struct FakeClock {
    explicit FakeClock(qint64 start) : clock([] { return fakeNow.load(); }) { fakeNow = start; }
    ZarnClock::Override clock;
};

// Counts the parts from the end, so an underscore inside the prefix would not shift the stamp.
qint64 stampOf(const QString& id)
{
    return id.section(QLatin1Char('_'), -2, -2).toLongLong();
}
int sequenceOf(const QString& id)
{
    return id.section(QLatin1Char('_'), -1).toInt();
}

} // namespace

TEST(ZarnIdFactoryTest, SameTickAndClockJumpingBackStillRise)
{
    // Ten seconds ahead of the last stamp. Otherwise the factory would continue from its own last
    // value and not return the fake time.
    const qint64 start = ZarnIdFactory::uniqueMicros() + 10'000'000;
    FakeClock clock(start);
    EXPECT_EQ(ZarnIdFactory::uniqueMicros(), start);
    EXPECT_EQ(ZarnIdFactory::uniqueMicros(), start + 1);
    // One second back: the factory ignores the clock and counts on from its last stamp until the
    // clock overtakes it again.
    fakeNow = start - 1'000'000;
    EXPECT_EQ(ZarnIdFactory::uniqueMicros(), start + 2);
    EXPECT_EQ(ZarnIdFactory::uniqueMicros(), start + 3);
    fakeNow = start + 50;
    EXPECT_EQ(ZarnIdFactory::uniqueMicros(), start + 50);
}

TEST(ZarnIdFactoryTest, CreateFormatAndOrder)
{
    const QString id = ZarnIdFactory::create(QStringLiteral("trade"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^trade_\\d{16}_\\d{1,6}$")).match(id).hasMatch())
        << id.toStdString();
    // create() draws from the same series as uniqueMicros(), so a later stamp must be greater.
    EXPECT_GT(ZarnIdFactory::uniqueMicros(), stampOf(id));
    EXPECT_TRUE(ZarnIdFactory::create(QString()).startsWith(QStringLiteral("_")));
    EXPECT_TRUE(ZarnIdFactory::create(QStringLiteral("schedule-task")).startsWith(QStringLiteral("schedule-task_")));
}

TEST(ZarnIdFactoryTest, CounterWrapsAfter999999)
{
    int sequence = sequenceOf(ZarnIdFactory::create(QStringLiteral("x")));
    // The counter cannot be set from here, so the loop draws ids until it reaches the last value,
    // at most about a million.
    while (sequence != 999999)
        sequence = sequenceOf(ZarnIdFactory::create(QStringLiteral("x")));
    EXPECT_TRUE(ZarnIdFactory::create(QStringLiteral("x")).endsWith(QStringLiteral("_0")));
    EXPECT_TRUE(ZarnIdFactory::create(QStringLiteral("x")).endsWith(QStringLiteral("_1")));
}

TEST(ZarnIdFactoryTest, ThreadsNeverShareAStamp)
{
    constexpr int threads = 4, perThread = 20000;
    // Sized before the threads start, so each thread appends only to its own inner vector and
    // needs no lock.
    std::vector<std::vector<qint64>> stamps(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                stamps[t].push_back(ZarnIdFactory::uniqueMicros());
        });
    for (auto& w : workers)
        w.join();
    std::set<qint64> all;
    for (const auto& list : stamps) {
        for (size_t i = 1; i < list.size(); ++i)
            ASSERT_GT(list[i], list[i - 1]);
        all.insert(list.begin(), list.end());
    }
    // A set drops duplicates, so the full 80000 entries prove that no stamp was given out twice.
    EXPECT_EQ(all.size(), static_cast<size_t>(threads * perThread));
}
