/*
 * Checks how CloudPageRunner keeps a page's banner and busy flag: a run clears the message at its
 * start, shows the error it ends with, and shows a success text if it was given one. The tests
 * copy the CloudRunEnd out of the action, so they decide when, how often and after what event a
 * run ends.
 */
#include "cloud/cloud_page_runner.h"
#include "core/cloud/cloud_session.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Seen {
    bool busy = false;
    std::optional<QString> message;
    bool error = false;
};

Seen seen(const CloudPageRunner& runner)
{
    return {runner.busy(), runner.message(), runner.messageIsError()};
}

} // namespace

TEST(CloudPageRunner, AnInnerRunShowsItsErrorAndTheOuterSuccessTextReplacesIt)
{
    // The nesting of a sign-in: the outer action awaits a refresh that fails.
    struct Case {
        const char* name;
        std::optional<QString> outerOk;
        std::optional<QString> message;
        bool error;
    };
    // The inner run fails in both cases. Without an outer text its error and the error flag
    // survive the outer ok(); with one, the outer ok() replaces both.
    const QList<Case> cases{
        {"outer without success text", std::nullopt, QStringLiteral("Keine Verbindung"), true},
        {"outer with success text", QStringLiteral("Firma angelegt."), QStringLiteral("Firma angelegt."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudPageRunner runner;
        runner.setMessage(QStringLiteral("vorher"), false);
        std::optional<CloudRunEnd> outerEnd;
        QList<Seen> afterInner;
        runner.run(
            [&](const CloudRunEnd& end) {
                EXPECT_TRUE(runner.busy());
                EXPECT_FALSE(runner.message()) << "the run clears the banner at its start";
                runner.setMessage(QStringLiteral("vom äußeren Lauf"), false);
                runner.run(
                    [](const CloudRunEnd& inner) { inner.fail(CloudException(QStringLiteral("Keine Verbindung"))); },
                    std::nullopt,
                    [&, end] {
                        // Runs when the inner run has ended and before the outer one has, so this
                        // snapshot catches the state between them. The outer end is captured by
                        // copy because it is used after the action has returned.
                        afterInner.append(seen(runner));
                        outerEnd = end;
                    });
            },
            c.outerOk);
        ASSERT_EQ(afterInner.size(), 1);
        // The inner run cleared the outer's own message, showed its error and cleared the flag.
        EXPECT_FALSE(afterInner[0].busy);
        EXPECT_EQ(afterInner[0].message, QStringLiteral("Keine Verbindung"));
        EXPECT_TRUE(afterInner[0].error);
        ASSERT_TRUE(outerEnd);
        outerEnd->ok();
        EXPECT_FALSE(runner.busy());
        EXPECT_EQ(runner.message(), c.message);
        EXPECT_EQ(runner.messageIsError(), c.error);
    }
}

TEST(CloudPageRunner, AThrowingActionEndsRedAndAnEndCountsOnce)
{
    CloudPageRunner runner;
    int thens = 0;
    // The throw counts as a failed end: the error is shown, the busy flag drops and the follow-up
    // still runs once.
    runner.run([](const CloudRunEnd&) { throw CloudException(QStringLiteral("Die Project URL beginnt mit https://")); },
               QStringLiteral("Verbindung gespeichert."), [&] { ++thens; });
    EXPECT_EQ(runner.message(), QStringLiteral("Die Project URL beginnt mit https://"));
    EXPECT_TRUE(runner.messageIsError());
    EXPECT_FALSE(runner.busy());
    EXPECT_EQ(thens, 1);

    std::optional<CloudRunEnd> kept;
    runner.run([&](const CloudRunEnd& end) { kept = end; }, QStringLiteral("Gespeichert."), [&] { ++thens; });
    kept->ok();
    // The second end is ignored: the message stays and thens goes from 1 to 2, not 3.
    kept->fail(CloudException(QStringLiteral("zu spät")));
    EXPECT_EQ(runner.message(), QStringLiteral("Gespeichert."));
    EXPECT_FALSE(runner.messageIsError());
    EXPECT_EQ(thens, 2);
}

TEST(CloudPageRunner, AnAnswerAfterThePageIsGoneDoesNothing)
{
    auto runner = std::make_unique<CloudPageRunner>();
    std::optional<CloudRunEnd> kept;
    bool went = false;
    runner->run([&](const CloudRunEnd& end) { kept = end; }, std::nullopt, [&] { went = true; });
    runner.reset();
    // The kept end outlives its runner; using it must neither reach the destroyed object nor call
    // the follow-up.
    kept->fail(std::make_exception_ptr(std::runtime_error("weg")));
    EXPECT_FALSE(went);
}
