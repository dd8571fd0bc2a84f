#include "core/data/zarn_async.h"

#include "core/diagnostics/error_log.h"
#include "core/util/ui_delivery.h"
#include "core/util/zarn_runners.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// One thread, kept alive to the end of the process, so jobs run one after another in FIFO
// order. Standard locks rather than a Qt pool, so thread checkers see every hand-over.
class DatabaseWorker {
public:
    DatabaseWorker() : m_thread([this] { loop(); }) { m_thread.detach(); }

    void enqueue(std::function<void()> job)
    {
        {
            const std::lock_guard locker(m_lock);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    void waitForIdle()
    {
        std::unique_lock locker(m_lock);
        m_idle.wait(locker, [this] { return m_jobs.empty() && !m_busy; });
    }

    bool isIdle()
    {
        const std::lock_guard locker(m_lock);
        return m_jobs.empty() && !m_busy;
    }

private:
    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock locker(m_lock);
                m_wake.wait(locker, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                m_busy = true;
            }
            try {
                job();
            } catch (...) {
                ErrorLog::error(QStringLiteral("Datenbank-Auftrag abgebrochen: ") +
                                ErrorLog::describe(std::current_exception()));
            }
            job = nullptr;
            {
                const std::lock_guard locker(m_lock);
                m_busy = false;
            }
            m_idle.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    std::thread m_thread; // last: it starts once everything above exists
};

DatabaseWorker& worker()
{
    // Never destroyed: jobs may still be queued while the process ends.
    static auto* instance = new DatabaseWorker;
    return *instance;
}

} // namespace

void ZarnAsync::enqueue(std::function<void()> job)
{
    worker().enqueue(std::move(job));
}

void ZarnAsync::waitForIdle()
{
    worker().waitForIdle();
}

bool ZarnRunners::databaseIdle()
{
    return worker().isIdle();
}

void ZarnAsync::post(const QPointer<QObject>& context, std::function<void()> call)
{
    UiDelivery::post(context, std::move(call));
}
