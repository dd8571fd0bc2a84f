#include "core/data/zarn_async.h"

#include "core/diagnostics/error_log.h"
#include "core/util/thread_handoff.h"

#include <QCoreApplication>
#include <QEvent>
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

// Results wait here until the UI thread takes them; a posted event only says that some are there.
struct Delivery {
    QPointer<QObject> context;
    std::function<void()> call;
};
std::mutex deliveryLock;
std::deque<Delivery> deliveries;

const QEvent::Type deliveryEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class DeliveryReceiver : public QObject {
protected:
    bool event(QEvent* event) override
    {
        ZarnHandoff::acquire(event);
        if (event->type() != deliveryEvent)
            return QObject::event(event);
        for (;;) {
            Delivery next;
            {
                const std::lock_guard locker(deliveryLock);
                if (deliveries.empty())
                    break;
                next = std::move(deliveries.front());
                deliveries.pop_front();
            }
            // Checked here, on the context's thread, where it would be deleted.
            if (next.context)
                next.call();
        }
        return true;
    }
};

DeliveryReceiver* receiver()
{
    static DeliveryReceiver* instance = [] {
        auto* r = new DeliveryReceiver;
        if (QCoreApplication* app = QCoreApplication::instance())
            r->moveToThread(app->thread());
        return r;
    }();
    return instance;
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

void ZarnAsync::post(const QPointer<QObject>& context, std::function<void()> call)
{
    if (!context)
        return;
    {
        const std::lock_guard locker(deliveryLock);
        deliveries.push_back({context, std::move(call)});
    }
    auto* event = new QEvent(deliveryEvent);
    ZarnHandoff::release(event);
    QCoreApplication::postEvent(receiver(), event);
}
