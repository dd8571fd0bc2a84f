#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// The one runner for background work that is not SQL (plan reading, contours, text search, PDF
// tiles): a bounded pool of named threads that take jobs in the order they were given.
//
// A job is a callable that holds by value everything it needs (copies, immutable snapshots) and
// takes the task's Token if it wants one; it never gets a reference to a container the UI thread
// keeps. Its result, failure, progress and deliveries come back on the receiver's thread (the UI
// thread), and only while the receiver lives and the task is not cancelled. Destroying the
// receiver cancels the task. Jobs check their token and end soon after it is cancelled.
class ZarnTask {
public:
    struct Progress {
        qint64 done = 0;
        qint64 total = 0;
        QString text;
    };

    struct State;

    // Cheap to copy: every copy is the same token.
    class Token {
    public:
        // A token of no task, for running a job directly.
        Token();

        bool cancelled() const;
        void cancel() const;
        // The flag behind cancelled(), for calls that poll one themselves (a PDF render).
        const std::atomic<bool>* flag() const;
        // A token that is cancelled with this one and can also be cancelled alone (one step of
        // a task); it reports and delivers for the same task.
        Token child() const;

        // Reports how far the job is. Reports are coalesced: the UI thread gets the latest one,
        // always before the result.
        void progress(qint64 done, qint64 total, const QString& text = {}) const;
        // Runs call on the UI thread, in order with the task's other reports, unless the token is
        // cancelled or the receiver gone by then (a page's matches, a drawn tile).
        void deliver(std::function<void()> call) const;

    private:
        friend class ZarnTask;
        explicit Token(std::shared_ptr<State> state);
        std::shared_ptr<State> m_state;
    };

    // What the caller keeps of a task; a default handle stands for no task.
    class Handle {
    public:
        Handle() = default;
        // Nothing of the task is delivered from now on; the job sees its token cancelled.
        void cancel() const;
        bool isCancelled() const;
        // The callback for progress reports, on the UI thread; set right after run().
        const Handle& onProgress(std::function<void(const Progress&)> callback) const;

    private:
        friend class ZarnTask;
        explicit Handle(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    // Runs job on a worker, then onResult(result), or onResult() for a void job, on the
    // receiver's thread. A failure goes to onError(std::exception_ptr) there; without onError it
    // is written to the error log. Called on the receiver's thread. A job cancelled before its
    // turn does not run. Without a receiver nothing is delivered and the job may be started from
    // any thread (a worker that fans its own work out and waits for it).
    template <class Job, class OnResult> static Handle run(QObject* receiver, Job job, OnResult onResult)
    {
        return run(receiver, std::move(job), std::move(onResult), nullptr);
    }

    template <class Job, class OnResult, class OnError>
    static Handle run(QObject* receiver, Job job, OnResult onResult, OnError onError);

    // The number of worker threads.
    static int threadCount();
    // Blocks until no job waits or runs (tests).
    static void waitForIdle();
    // Cancels every task, waits for the running jobs to end and drops what waits for delivery;
    // the next run() starts the pool again. Called on the UI thread when the program ends.
    static void shutdown();

    // Where the failure of a job without onError goes, on the worker; the error log hands in its
    // writer when it starts. Without one such failures are dropped, as the log drops lines then.
    static void setFailureLog(void (*log)(std::exception_ptr error));

private:
    template <class Job> static decltype(auto) call(Job& job, const Token& token)
    {
        if constexpr (std::is_invocable_v<Job&, const Token&>)
            return job(token);
        else
            return job();
    }

    static Handle start(QObject* receiver, std::function<void(const Token&)> body);
    // Posts the task's last call; it also ends the task's watch on its receiver.
    static void finish(const Token& token, std::function<void()> call);
    static void logFailure(const Token& token, std::exception_ptr error);
};

template <class Job, class OnResult, class OnError>
ZarnTask::Handle ZarnTask::run(QObject* receiver, Job job, OnResult onResult, OnError onError)
{
    using Result = decltype(call(job, std::declval<const Token&>()));
    constexpr bool logs = std::is_same_v<OnError, std::nullptr_t>;
    return start(receiver, [job = std::move(job), onResult = std::move(onResult),
                            onError = std::move(onError)](const Token& token) mutable {
        if (token.cancelled()) {
            finish(token, {});
            return;
        }
        std::exception_ptr error;
        // Shared so that the delivery stays copyable whatever the result is.
        auto result = std::make_shared<std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>>>();
        try {
            if constexpr (std::is_void_v<Result>) {
                call(job, token);
                result->emplace(true);
            } else {
                result->emplace(call(job, token));
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (error && logs) {
            logFailure(token, error);
            finish(token, {});
            return;
        }
        finish(token, [onResult = std::move(onResult), onError = std::move(onError), error, result]() mutable {
            if constexpr (!logs) {
                if (error) {
                    onError(error);
                    return;
                }
            }
            if constexpr (std::is_void_v<Result>)
                onResult();
            else
                onResult(std::move(**result));
        });
    });
}
