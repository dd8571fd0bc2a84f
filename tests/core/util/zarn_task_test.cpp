/*
 * Runs ZarnTask against real worker threads and a real Qt event loop. Jobs run on the pool, while
 * results, progress and deliveries wait as events until the test's own thread processes them. The
 * tests steer this on purpose: qWaitFor pumps events while it waits, spinUntil and waitForIdle
 * leave them queued. Counters that jobs touch are atomic; those changed by callbacks are plain,
 * because callbacks run on the test's thread. Many jobs capture locals by reference, so a test has
 * to see them finished before its scope ends.
 */
#include "core/util/zarn_task.h"

#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_error.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#if defined(Q_OS_LINUX)
#include <pthread.h>
#endif

using namespace std::chrono_literals;

namespace {

// Only so that a job that misses its cancellation fails instead of hanging.
constexpr auto bound = 20s;

// Waits without running the event loop until the condition holds or the bound has passed.
template <class F> bool spinUntil(F condition)
{
    // The steady clock does not jump when the system time is changed, so the bound is real elapsed
    // time.
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        // The deadline is looked at after the condition, so a condition that turns true during the
        // last sleep still counts as met.
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Gives the core away between checks; the jobs waited for may need it.
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The order matters: waiting first lets the jobs finish and post, and processing events then hands
// out what they posted. The other way round, a check that nothing was delivered could pass while
// the delivery still sat in the queue.
void settle()
{
    ZarnTask::waitForIdle();
    QCoreApplication::processEvents();
}

// An exception_ptr can be read only by throwing it again. Another exception type gives an empty
// text, which then fails the comparison in the test. The pointer must not be null, as rethrowing a
// null one is undefined.
QString messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ZarnError& e) {
        return e.message();
    } catch (...) {
        return {};
    }
}

} // namespace

TEST(ZarnTask, ResultAndProgressArriveOnTheUiThreadInOrder)
{
    QObject receiver;
    // Written by the job and read after its result has arrived, so it needs no atomic.
    std::thread::id worker;
    std::optional<int> result;
    bool resultOnUi = false;
    QList<qint64> done;
    QString lastText;
    bool progressAfterResult = false;
    ZarnTask::run(
        &receiver,
        [&worker](const ZarnTask::Token& token) {
            worker = std::this_thread::get_id();
            // Reports come much faster than the event loop takes them, which makes merged reports
            // likely. The checks below accept gaps but no step back and no lost last report.
            for (int i = 1; i <= 500; ++i)
                token.progress(i, 500, QStringLiteral("Seite %1").arg(i));
            return 42;
        },
        [&](int value) {
            result = value;
            // The receiver was created on the test's thread, so this compares with the thread that
            // runs the event loop.
            resultOnUi = QThread::currentThread() == receiver.thread();
        })
        .onProgress([&](const ZarnTask::Progress& progress) {
            // Once true it stays true, so a later report cannot hide an earlier one that came
            // after the result.
            progressAfterResult = progressAfterResult || result.has_value();
            EXPECT_EQ(progress.total, 500);
            done.append(progress.done);
            lastText = progress.text;
        });
    bool voidDone = false;
    // The form without token and without value: the job returns nothing and the callback takes
    // nothing.
    ZarnTask::run(
        &receiver, [] {}, [&] { voidDone = true; });

    // Stops the test on a timeout, since reading an empty optional below would be undefined.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result && voidDone; }, 20000));
    EXPECT_EQ(*result, 42);
    EXPECT_TRUE(resultOnUi);
    EXPECT_NE(worker, std::this_thread::get_id());
    // Coalesced but in order, and the last report comes before the result.
    ASSERT_FALSE(done.isEmpty());
    // Sorted and without equal neighbours means strictly rising: 3, 7, 500 passes, 3, 7, 7 does
    // not.
    EXPECT_TRUE(std::is_sorted(done.cbegin(), done.cend()) &&
                std::adjacent_find(done.cbegin(), done.cend()) == done.cend());
    EXPECT_EQ(done.last(), 500);
    EXPECT_EQ(lastText, "Seite 500");
    EXPECT_FALSE(progressAfterResult);
}

// The pool is bounded, its threads are named, a job cancelled before its turn never runs, and
// a running job that checks its token stops when its handle is cancelled; neither delivers.
TEST(ZarnTask, BoundedPoolAndCancelledJobs)
{
    QObject receiver;
    const int threads = ZarnTask::threadCount();
    EXPECT_GE(threads, 2);
    EXPECT_LE(threads, 8);
    // The gate: the gated jobs hold their threads until it opens, which keeps the pool full while
    // the test looks at it.
    std::atomic<bool> open{false};
    // Counts starts and is not lowered when a job ends, so one job too many would stay visible.
    std::atomic<int> running{0};
    std::atomic<int> namedThreads{0};
    std::atomic<bool> stopped{false};
    int delivered = 0;
    ZarnTask::Handle looping = ZarnTask::run(
        &receiver,
        [&](const ZarnTask::Token& token) {
            ++running;
            // True if the cancellation was seen, false if the bound ran out first.
            stopped = spinUntil([&] { return token.cancelled(); });
            // By now the token is cancelled, so this delivery has to be dropped, like the result
            // callback after it.
            token.deliver([&] { ++delivered; });
            token.progress(1, 1);
        },
        [&] { ++delivered; });
    // The looping job takes one thread, so with 4 threads 3 of the 6 gated jobs start and 3 wait.
    // The late job queues behind them and cannot get a turn before it is cancelled.
    const int gated = threads + 2;
    for (int i = 0; i < gated; ++i) {
        ZarnTask::run(
            &receiver,
            [&] {
#if defined(Q_OS_LINUX)
                // Linux limits a thread name to 16 bytes including the terminating zero.
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                if (QByteArray(name).startsWith("zarn-task-"))
                    ++namedThreads;
#else
                // Names are not read on other platforms; counting anyway keeps the expectation at
                // the end the same everywhere.
                ++namedThreads;
#endif
                ++running;
                spinUntil([&] { return open.load(); });
            },
            [] {});
    }
    std::atomic<bool> ranLate{false};
    ZarnTask::Handle late = ZarnTask::run(
        &receiver, [&] { ranLate = true; }, [&] { ++delivered; });

    ASSERT_TRUE(QTest::qWaitFor([&] { return running == threads; }, 20000));
    // Gives a surplus job time to start before the count is checked again.
    QTest::qWait(50);
    EXPECT_EQ(running, threads) << "never more jobs at once than threads";
    // Has to come before the gate opens, or a freed thread could pick the late job up.
    late.cancel();
    looping.cancel();
    EXPECT_TRUE(looping.isCancelled());
    // Without this, settle would block until the gated jobs reach their bound.
    open = true;
    settle();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(ranLate);
    // The looping job and the gated ones; with 4 threads that is 1 + 6 = 7. The late job would not
    // show here, hence its own flag.
    EXPECT_EQ(running, 1 + gated);
    EXPECT_EQ(namedThreads, gated);
    EXPECT_EQ(delivered, 0);
}

TEST(ZarnTask, AReceiverDestroyedWhileItsJobRunsCancelsItAndGetsNothing)
{
    // On the heap, so that it can be deleted while the job still runs.
    auto* receiver = new QObject;
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    bool called = false;
    ZarnTask::run(
        receiver,
        [&](const ZarnTask::Token& token) {
            started = true;
            sawCancel = spinUntil([&] { return token.cancelled(); });
            // Delivery, result, failure and progress set the same flag, so one check covers each
            // way to the receiver.
            token.deliver([&] { called = true; });
            token.progress(1, 1);
            return 1;
        },
        [&](int) { called = true; }, [&](std::exception_ptr) { called = true; })
        .onProgress([&](const ZarnTask::Progress&) { called = true; });
    // The job must be running before the receiver dies. Cancelled while still queued, it would not
    // run and sawCancel would stay false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 20000));
    delete receiver;
    // Also keeps the locals alive until the job that refers to them has ended.
    settle();
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(called);
}

TEST(ZarnTask, AFailureGoesToItsCallbackOrElseToTheLog)
{
    // Set up before the jobs start, because the failure without a callback is looked up in it.
    const ErrorLog* log = ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
    ASSERT_NE(log, nullptr);
    QObject receiver;
    QString delivered;
    // The explicit return type is needed: a body that only throws is deduced as void, which would
    // not fit a callback taking an int.
    ZarnTask::run(
        &receiver, []() -> int { throw ZarnError("Plan nicht lesbar."); }, [](int) { FAIL(); },
        [&](std::exception_ptr error) { delivered = messageOf(error); });
    // No failure callback here, so the error has to end up in the log.
    ZarnTask::run(
        &receiver, [] { throw ZarnError("Kontur nicht gefunden."); }, [] { FAIL(); });
    // Given up because it was cancelled: no failure.
    ZarnTask::run(
        &receiver,
        [](const ZarnTask::Token& token) {
            // Cancelling first is what makes the exception count as giving up; otherwise it would
            // be logged like the one before.
            token.cancel();
            throw ZarnError("Abgebrochen vom Auftrag selbst.");
        },
        [] { FAIL(); });
    settle();
    EXPECT_EQ(delivered, "Plan nicht lesbar.");
    const QString tail = log->tail().join(QLatin1Char('\n'));
    EXPECT_TRUE(tail.contains("FEHLER") && tail.contains("Hintergrundauftrag abgebrochen: Kontur nicht gefunden."))
        << qPrintable(tail);
    EXPECT_FALSE(tail.contains("Abgebrochen vom Auftrag selbst"));
}

TEST(ZarnTask, ShutdownEndsRunningJobsDropsWaitingOnesAndTheirDeliveries)
{
    QObject receiver;
    int delivered = 0;
    // Finished before the shutdown, its result still waiting in the event queue.
    ZarnTask::run(
        &receiver, [] { return 1; }, [&](int) { ++delivered; });
    // Ends the job without processing events, so its result is posted but not yet delivered.
    ZarnTask::waitForIdle();

    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    std::atomic<int> ranQueued{0};
    const int threads = ZarnTask::threadCount();
    // One blocking job per thread fills the pool, so the three started afterwards stay in the
    // queue.
    for (int i = 0; i < threads; ++i) {
        ZarnTask::run(
            &receiver,
            [&](const ZarnTask::Token& token) {
                ++started;
                spinUntil([&] { return token.cancelled(); });
                token.deliver([&] { ++delivered; });
                // The last statement of the job, so the count shows that shutdown waited for the
                // bodies to end and not just for the cancellation to be seen.
                ++ended;
            },
            [&] { ++delivered; });
    }
    for (int i = 0; i < 3; ++i)
        ZarnTask::run(
            &receiver, [&] { ++ranQueued; }, [&] { ++delivered; });
    // Not processing events, so the first result still waits.
    ASSERT_TRUE(spinUntil([&] { return started == threads; }));

    ZarnTask::shutdown();
    EXPECT_EQ(ended, threads) << "shutdown returns once the running jobs have ended";
    // Gives a delivery that outlived the shutdown the chance to be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(ranQueued, 0);
    EXPECT_EQ(delivered, 0);

    // The next task starts the pool again.
    ZarnTask::run(
        &receiver, [] { return 2; }, [&](int value) { delivered = value; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered == 2; }, 20000));
}

// Cancellation runs down the tree: task has the children step and other, and inner hangs below
// other.
TEST(ZarnTask, AChildTokenStopsWithItsParentButNotTheOtherWay)
{
    const ZarnTask::Token task;
    const ZarnTask::Token step = task.child();
    const ZarnTask::Token other = task.child();
    const ZarnTask::Token inner = other.child();
    step.cancel();
    EXPECT_TRUE(step.cancelled());
    // The raw flag has to show the same state as cancelled().
    EXPECT_TRUE(step.flag()->load());
    EXPECT_FALSE(task.cancelled());
    EXPECT_FALSE(other.cancelled());
    task.cancel();
    EXPECT_TRUE(other.cancelled());
    // Two levels down, so the cancel must pass through a token that was not cancelled itself.
    EXPECT_TRUE(inner.cancelled());
    EXPECT_TRUE(task.child().cancelled()) << "made after the cancel";
}

namespace {

// Counts what reaches a receiver after it was destroyed; one of its own deliveries deletes it,
// at once or through the event loop.
struct Doomed {
    // Freed in kill, either directly or by the event loop.
    QObject* receiver = new QObject;
    // Set when the deletion is asked for, whereas gone is set when it happens; with deleteLater
    // events can arrive in between.
    bool killed = false;
    bool gone = false;
    int late = 0;
    int results = 0;

    explicit Doomed(bool later) : m_later(later)
    {
        // The signal comes from the QObject destructor. The lambda holds this, so a Doomed must
        // stay where it is and outlive its receiver.
        QObject::connect(receiver, &QObject::destroyed, [this] { gone = true; });
    }
    // An arrival before the actual destruction is legitimate, even after kill was called.
    void arrive()
    {
        if (gone)
            ++late;
    }
    void kill()
    {
        // Without this a second call would delete the receiver twice.
        if (killed)
            return;
        killed = true;
        // Deleting at once destroys the receiver inside its own callback; deleteLater does it
        // after control has returned to the event loop.
        if (m_later)
            receiver->deleteLater();
        else
            delete receiver;
    }

private:
    bool m_later;
};

// Jobs that report and deliver until the receiver's death cancels them, and database jobs whose
// results are posted around that moment.
struct Busy {
    // Equal counts at the end mean that each job which began also saw its cancellation.
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
};

// The jobs keep references to both arguments, so the caller must wait for both pools to be idle
// before these go out of scope.
void startBusyTasks(Doomed& doomed, int count, Busy& busy)
{
    for (int i = 0; i < count; ++i) {
        ZarnTask::run(
            doomed.receiver,
            [&doomed, &busy](const ZarnTask::Token& token) {
                ++busy.started;
                // The condition does the work: about once a millisecond it reports, delivers and
                // then checks the token, so posts keep coming right up to the cancellation.
                const bool cancelled = spinUntil([&] {
                    token.progress(1, 100);
                    token.deliver([&doomed] { doomed.arrive(); });
                    std::this_thread::yield();
                    return token.cancelled();
                });
                // A job that ran into the bound is left out, which makes the two counts differ.
                if (cancelled)
                    ++busy.stopped;
                return 0;
            },
            [&doomed](int) { doomed.arrive(); }, [&doomed](std::exception_ptr) { doomed.arrive(); })
            .onProgress([&doomed](const ZarnTask::Progress&) { doomed.arrive(); });
        ZarnAsync::run(
            doomed.receiver,
            [i] {
                // Staggers the results: with a count of 6 the sleeps run from 0 to 250
                // microseconds.
                std::this_thread::sleep_for(std::chrono::microseconds(50 * i));
                return i;
            },
            [&doomed](int) { doomed.arrive(); }, [&doomed](std::exception_ptr) { doomed.arrive(); });
    }
}

} // namespace

// The first result to arrive deletes its receiver while the other jobs of that receiver still
// run and post: none of their deliveries, reports or results reaches the dead receiver, and
// nothing touches it from a worker.
TEST(ZarnTask, AReceiverDeletedByItsFirstResultGetsNothingMore)
{
    for (int round = 0; round < 40; ++round) {
        // Even rounds delete the receiver at once, odd ones through the event loop.
        Doomed doomed(round % 2 == 1);
        // Started before the busy jobs, so they cannot take the thread it needs.
        ZarnTask::run(
            doomed.receiver, [] { return 0; },
            [&doomed](int) {
                ++doomed.results;
                doomed.kill();
            });
        Busy busy;
        startBusyTasks(doomed, 6, busy);
        ASSERT_TRUE(QTest::qWaitFor([&] { return doomed.gone; }, 20000));
        // Both pools must be idle before this round's locals go; processing events afterwards
        // brings out anything posted late.
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
        EXPECT_EQ(doomed.results, 1);
        EXPECT_EQ(doomed.late, 0) << "round " << round;
        EXPECT_EQ(busy.stopped, busy.started) << "the receiver's death cancels its tasks";
    }
}

// The receiver dies inside a delivery of one job: that job's later deliveries, its progress and
// its result are dropped, as are those of the receiver's other jobs.
TEST(ZarnTask, AReceiverDeletedByADeliveryGetsNothingMore)
{
    for (int round = 0; round < 40; ++round) {
        Doomed doomed(round % 2 == 1);
        Busy busy;
        // A thread stays free for the job that kills the receiver.
        startBusyTasks(doomed, std::min(4, ZarnTask::threadCount() - 1), busy);
        // Runs through 0 to 6, so at least 13 of the 20 deliveries come after the deadly one. As 7
        // is odd, 14 rounds pair each position with both kinds of deletion.
        const int last = round % 7;
        ZarnTask::run(
            doomed.receiver,
            [&doomed, last](const ZarnTask::Token& token) {
                for (int n = 0; n < 20; ++n) {
                    token.progress(n, 20);
                    token.deliver([&doomed, n, last] {
                        // Comes before kill; after an immediate deletion this delivery would count
                        // itself as late.
                        doomed.arrive();
                        if (n == last)
                            doomed.kill();
                    });
                }
                return 1;
            },
            [&doomed](int) { doomed.arrive(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return doomed.gone; }, 20000));
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
        EXPECT_EQ(doomed.late, 0) << "round " << round;
        EXPECT_EQ(busy.stopped, busy.started);
    }
}
