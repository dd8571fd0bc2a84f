/*
 * Exercises ZarnAsync::run, which takes a context object, a job, a result handler and an error
 * handler. Jobs run on a worker thread, and their result or exception comes back on the thread of
 * the context, so a test has to process events before it can see a delivery.
 */
#include "core/data/zarn_async.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(ZarnAsyncTest, JobsRunInOrderOnOneWorkerAndReportOnTheContextThread)
{
    QObject context;
    QList<int> order;
    QList<Qt::HANDLE> workers;
    QString error;
    int delivered = 0;
    for (int i = 0; i < 5; ++i) {
        ZarnAsync::run(
            &context,
            [i, &workers] {
                // Appended without a lock, which works because the jobs share one worker and the
                // list is read only after all five have reported.
                workers.append(QThread::currentThreadId());
                if (i == 3)
                    throw ZarnError("Fehler drei");
                return i;
            },
            [&](int value) {
                EXPECT_EQ(QThread::currentThread(), context.thread());
                order.append(value);
                ++delivered;
            },
            [&](std::exception_ptr e) {
                try {
                    std::rethrow_exception(e);
                } catch (const ZarnError& z) {
                    error = z.message();
                }
                ++delivered;
            });
    }
    bool voidDone = false;
    ZarnAsync::run(
        &context, [] {}, [&] { voidDone = true; }, [](std::exception_ptr) {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered == 5 && voidDone; }, 5000));
    // Job 3 throws, so four results and one error make up the five deliveries, and job 4 still
    // runs.
    EXPECT_EQ(order, (QList<int>{0, 1, 2, 4}));
    EXPECT_EQ(error, "Fehler drei");
    ASSERT_EQ(workers.size(), 5);
    EXPECT_NE(workers.first(), QThread::currentThreadId());
    EXPECT_EQ(workers.count(workers.first()), 5);
}

TEST(ZarnAsyncTest, NothingIsDeliveredToAContextThatIsGone)
{
    bool called = false;
    // The job runs only once its context is gone.
    ZarnTestDatabase::HeldWorker held;
    {
        QObject context;
        ZarnAsync::run(
            &context, [] { return 1; }, [&](int) { called = true; }, [&](std::exception_ptr) { called = true; });
    }
    held.release();
    // Waiting for the worker and then processing events gives a wrong delivery the chance to
    // arrive before the check.
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

} // namespace
