/*
 * Checks that termination signals reach a callback through the event loop instead of inside the
 * handler, and that the earlier handling returns when the object goes. Signals are raised for real
 * in the test process, apart from the fatal case, which runs in a child process.
 */
#include "core/platform/termination_signals.h"

#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN

namespace {

// volatile sig_atomic_t is a type that a signal handler may write.
volatile std::sig_atomic_t foreignHandlerRan = 0;
void foreignHandler(int)
{
    foreignHandlerRan = 1;
}

} // namespace

TEST(TerminationSignals, EachSignalBecomesOneQuitOnTheLoopAndTheOldHandlerComesBack)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        std::signal(signal, foreignHandler);
        foreignHandlerRan = 0;
        {
            std::vector<int> quits;
            ZarnPlatform::TerminationSignals termination([&](int s) { quits.push_back(s); });
            std::raise(signal);
            EXPECT_TRUE(quits.empty()) << "the handler itself must not call in";
            ASSERT_TRUE(QTest::qWaitFor([&] { return !quits.empty(); }, 2000)) << signal;
            // A further request of another kind while quitting does not quit twice.
            std::raise(signal == SIGINT ? SIGTERM : SIGINT);
            QTest::qWait(50);
            EXPECT_EQ(quits, std::vector<int>{signal});
        }
        // termination is gone by now, so its destructor must have put foreignHandler back; with
        // the default action the test process would end here.
        std::raise(signal);
        EXPECT_EQ(foreignHandlerRan, 1) << signal;
        std::signal(signal, SIG_DFL);
    }
}

TEST(TerminationSignals, IgnoredSignalStaysIgnored)
{
    std::signal(SIGHUP, SIG_IGN);
    {
        bool quit = false;
        ZarnPlatform::TerminationSignals termination([&](int) { quit = true; });
        std::raise(SIGHUP);
        QTest::qWait(50);
        EXPECT_FALSE(quit);
    }
    std::signal(SIGHUP, SIG_DFL);
}

TEST(TerminationSignalsDeathTest, SecondSignalOfTheSameKindEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // If the second signal were swallowed, _Exit(0) would end the child normally and
    // KilledBySignal would not match.
    EXPECT_EXIT(
        {
            ZarnPlatform::TerminationSignals termination([](int) {});
            std::raise(SIGTERM); // asks for the orderly end
            std::raise(SIGTERM); // a quit that hangs must not keep the process alive
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

#endif
