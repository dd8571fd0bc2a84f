#pragma once

#include "core/data/zarn_async.h"
#include "core/util/zarn_task.h"
#include "fees/fee_page_state.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

// A fee page host that answers the send question from a script and records what the page asked
// and showed. For tests and the probe.
struct FeeScriptedHost : FeePageHost {
    struct Asked {
        QString title;
        QString path;
        QString email;
    };

    bool isShown = true;
    // The answer to every send question: true mail, false PDF, none closed.
    std::optional<bool> answer;
    QList<Asked> dialogs;
    QList<std::pair<QString, bool>> snacks;
    QStringList opened;
    // The answer to the cancellation reason; none as if cancelled.
    std::optional<QString> reason;
    int reasonsAsked = 0;
    int changes = 0;

    bool shown() const override { return isShown; }
    void snack(const QString& text, bool error) override { snacks.append({text, error}); }
    std::optional<bool> askSend(const QString& title, const QString& path, const QString& email) override
    {
        dialogs.append({title, path, email});
        return answer;
    }
    std::optional<QString> askText() override
    {
        ++reasonsAsked;
        return reason;
    }
    void open(const QString& path) override { opened.append(path); }
    void changed() override { ++changes; }
};

// Runs the workers and the event loop until `done` holds; false when it never did.
inline bool feeSettle(const std::function<bool()>& done)
{
    for (int round = 0; round < 2000; ++round) {
        if (done())
            return true;
        ZarnAsync::waitForIdle();
        ZarnTask::waitForIdle();
        QCoreApplication::processEvents();
    }
    return done();
}

// Loads the state and waits until no load is pending.
inline bool feeLoad(FeePageState& state)
{
    state.load();
    return feeSettle([&] { return !state.reloading(); });
}

// Starts a document road and waits until it ended and the reload it started came back.
inline bool feeRoad(FeePageState& state, const std::function<void()>& start)
{
    bool ended = false;
    const QMetaObject::Connection connection =
        QObject::connect(&state, &FeePageState::roadEnded, [&ended] { ended = true; });
    start();
    const bool done = feeSettle([&] { return ended && !state.reloading(); });
    QObject::disconnect(connection);
    return done;
}
