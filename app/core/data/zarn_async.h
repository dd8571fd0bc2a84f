#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// The database worker: one thread that runs jobs in the order they were given. Results and
// failures come back on the UI thread, in the order the jobs ran; nothing is delivered once
// `context` is gone.
class ZarnAsync {
public:
    // Runs `job()` on the worker, then `onResult(result)` (or `onResult()` for a void job) or
    // `onError(std::exception_ptr)` on the context's thread.
    template <class Job, class OnResult, class OnError>
    static void run(QObject* context, Job job, OnResult onResult, OnError onError)
    {
        using Result = std::invoke_result_t<Job>;
        QPointer<QObject> guard(context);
        enqueue([guard, job = std::move(job), onResult = std::move(onResult), onError = std::move(onError)]() mutable {
            std::exception_ptr error;
            if constexpr (std::is_void_v<Result>) {
                try {
                    job();
                } catch (...) {
                    error = std::current_exception();
                }
                deliver(guard, [onResult = std::move(onResult), onError = std::move(onError), error]() mutable {
                    if (error)
                        onError(error);
                    else
                        onResult();
                });
            } else {
                auto result = std::make_shared<std::optional<Result>>();
                try {
                    result->emplace(job());
                } catch (...) {
                    error = std::current_exception();
                }
                deliver(guard, [onResult = std::move(onResult), onError = std::move(onError), error, result]() mutable {
                    if (error)
                        onError(error);
                    else
                        onResult(std::move(**result));
                });
            }
        });
    }

    // Blocks until every job given so far has run (start-up and tests).
    static void waitForIdle();

private:
    static void enqueue(std::function<void()> job);

    // Runs `call` on the UI thread unless `context` is gone by then.
    static void post(const QPointer<QObject>& context, std::function<void()> call);

    template <class F> static void deliver(const QPointer<QObject>& context, F&& f)
    {
        post(context, std::function<void()>(std::forward<F>(f)));
    }
};
