#include "core/util/zarn_task.h"

#include "core/util/ui_delivery.h"
#include "core/util/zarn_runners.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#if defined(Q_OS_LINUX)
#include <pthread.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

struct ZarnTask::State {
    std::atomic<bool> cancelled{false};
    std::mutex lock;
    // Under lock.
    std::vector<std::weak_ptr<State>> children;
    std::optional<Progress> pendingProgress;
    // The task a child token belongs to; null on the task's own token and on a token of no task.
    std::shared_ptr<State> task;
    // Set before the job is queued, never changed.
    QPointer<QObject> receiver;
    // UI thread only.
    std::function<void(const Progress&)> onProgress;
    QMetaObject::Connection watch;
};

namespace {

using State = ZarnTask::State;

// Tags this runner's calls in the delivery queue.
const char deliverySource = 0;

thread_local bool onWorker = false;

std::atomic<void (*)(std::exception_ptr)> failureLog{nullptr};

void logFailure(std::exception_ptr error)
{
    if (auto* log = failureLog.load())
        log(error);
}

std::shared_ptr<State> taskOf(const std::shared_ptr<State>& state)
{
    return state->task ? state->task : state;
}

void cancelState(const std::shared_ptr<State>& state)
{
    if (state->cancelled.exchange(true))
        return;
    std::vector<std::weak_ptr<State>> children;
    {
        const std::lock_guard locker(state->lock);
        children.swap(state->children);
    }
    for (const std::weak_ptr<State>& child : children) {
        if (const std::shared_ptr<State> alive = child.lock())
            cancelState(alive);
    }
}

void nameThread(int index)
{
    const QByteArray name = "zarn-task-" + QByteArray::number(index);
#if defined(Q_OS_LINUX)
    pthread_setname_np(pthread_self(), name.constData());
#elif defined(Q_OS_WIN)
    SetThreadDescription(GetCurrentThread(), reinterpret_cast<const wchar_t*>(QString::fromLatin1(name).utf16()));
#else
    (void)name;
#endif
}

struct Entry {
    std::shared_ptr<State> state;
    // The job with its token.
    std::function<void()> body;
};

// Standard threads and locks rather than a Qt pool, so thread checkers see every hand-over, and
// the threads are joined when the program ends instead of being left running.
class Pool {
public:
    explicit Pool(int size) : m_size(size) {}

    // False while the pool shuts down.
    bool enqueue(Entry entry)
    {
        bool addRoutine = false;
        {
            const std::lock_guard locker(m_lock);
            if (m_stopping)
                return false;
            m_queue.push_back(std::move(entry));
            if (int(m_queue.size()) > m_waiting && int(m_threads.size()) < m_size) {
                const int index = int(m_threads.size()) + 1;
                m_threads.emplace_back([this, index] { loop(index); });
            }
            addRoutine = !m_routineAdded && QCoreApplication::instance();
            m_routineAdded = m_routineAdded || addRoutine;
        }
        m_wake.notify_one();
        // The application's end drains the pool where no explicit shutdown came first (tests).
        if (addRoutine)
            qAddPostRoutine([] {
                pool().forgetRoutine();
                ZarnTask::shutdown();
            });
        return true;
    }

    void waitForIdle()
    {
        std::unique_lock locker(m_lock);
        m_idle.wait(locker, [this] { return m_queue.empty() && m_running.empty(); });
    }

    bool isIdle()
    {
        const std::lock_guard locker(m_lock);
        return m_queue.empty() && m_running.empty();
    }

    void shutdown()
    {
        std::deque<Entry> dropped;
        std::vector<std::thread> threads;
        {
            const std::lock_guard locker(m_lock);
            m_stopping = true;
            dropped.swap(m_queue);
            threads.swap(m_threads);
            for (const std::shared_ptr<State>& state : m_running)
                cancelState(state);
        }
        for (const Entry& entry : dropped)
            cancelState(entry.state);
        m_wake.notify_all();
        for (std::thread& thread : threads)
            thread.join();
        // The dropped jobs' copies go before their deliveries, which they might post from a destructor.
        dropped.clear();
        UiDelivery::discard(&deliverySource);
        {
            const std::lock_guard locker(m_lock);
            m_stopping = false;
        }
        m_idle.notify_all();
    }

    void forgetRoutine()
    {
        const std::lock_guard locker(m_lock);
        m_routineAdded = false;
    }

    static Pool& pool()
    {
        // Never destroyed: its threads end in shutdown(), which the application's end calls.
        static Pool* instance = new Pool(ZarnTask::threadCount());
        return *instance;
    }

private:
    void loop(int index)
    {
        onWorker = true;
        nameThread(index);
        std::unique_lock locker(m_lock);
        for (;;) {
            ++m_waiting;
            m_wake.wait(locker, [this] { return m_stopping || !m_queue.empty(); });
            --m_waiting;
            if (m_stopping)
                return;
            Entry entry = std::move(m_queue.front());
            m_queue.pop_front();
            const std::shared_ptr<State> state = entry.state;
            m_running.push_back(state);
            locker.unlock();
            try {
                entry.body();
            } catch (...) {
                // The body catches what the job throws; this is a failure of its delivery.
                logFailure(std::current_exception());
            }
            // The job's copies go here, on the worker.
            entry = {};
            locker.lock();
            m_running.erase(std::find(m_running.begin(), m_running.end(), state));
            if (m_queue.empty() && m_running.empty())
                m_idle.notify_all();
        }
    }

    const int m_size;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Entry> m_queue;
    std::vector<std::shared_ptr<State>> m_running;
    std::vector<std::thread> m_threads;
    // Threads waiting for a job.
    int m_waiting = 0;
    bool m_stopping = false;
    bool m_routineAdded = false;
};

} // namespace

ZarnTask::Token::Token() : m_state(std::make_shared<State>()) {}

ZarnTask::Token::Token(std::shared_ptr<State> state) : m_state(std::move(state)) {}

bool ZarnTask::Token::cancelled() const
{
    return m_state->cancelled.load(std::memory_order_acquire);
}

void ZarnTask::Token::cancel() const
{
    cancelState(m_state);
}

const std::atomic<bool>* ZarnTask::Token::flag() const
{
    return &m_state->cancelled;
}

ZarnTask::Token ZarnTask::Token::child() const
{
    auto child = std::make_shared<State>();
    child->task = taskOf(m_state);
    const std::lock_guard locker(m_state->lock);
    // Read under the lock that cancelState() takes after setting the flag: either the flag is
    // seen here or the child is seen there.
    if (m_state->cancelled) {
        child->cancelled = true;
    } else {
        std::erase_if(m_state->children, [](const std::weak_ptr<State>& c) { return c.expired(); });
        m_state->children.push_back(child);
    }
    return Token(std::move(child));
}

void ZarnTask::Token::progress(qint64 done, qint64 total, const QString& text) const
{
    const std::shared_ptr<State> task = taskOf(m_state);
    bool post = false;
    {
        const std::lock_guard locker(task->lock);
        post = !task->pendingProgress;
        task->pendingProgress = Progress{done, total, text};
    }
    // One call waits at a time and takes whatever report is latest when it runs.
    if (post) {
        UiDelivery::post(
            task->receiver,
            [task] {
                std::optional<Progress> report;
                {
                    const std::lock_guard locker(task->lock);
                    report.swap(task->pendingProgress);
                }
                if (report && !task->cancelled && task->onProgress)
                    task->onProgress(*report);
            },
            &deliverySource);
    }
}

void ZarnTask::Token::deliver(std::function<void()> call) const
{
    UiDelivery::post(
        taskOf(m_state)->receiver,
        [state = m_state, call = std::move(call)] {
            if (!state->cancelled)
                call();
        },
        &deliverySource);
}

void ZarnTask::Handle::cancel() const
{
    if (m_state)
        cancelState(m_state);
}

bool ZarnTask::Handle::isCancelled() const
{
    return m_state && m_state->cancelled;
}

const ZarnTask::Handle& ZarnTask::Handle::onProgress(std::function<void(const Progress&)> callback) const
{
    if (m_state)
        m_state->onProgress = std::move(callback);
    return *this;
}

int ZarnTask::threadCount()
{
    return std::clamp(QThread::idealThreadCount(), 2, 8);
}

void ZarnTask::waitForIdle()
{
    Pool::pool().waitForIdle();
}

bool ZarnRunners::tasksIdle()
{
    return Pool::pool().isIdle();
}

void ZarnTask::shutdown()
{
    Q_ASSERT(!onWorker);
    if (!onWorker)
        Pool::pool().shutdown();
}

ZarnTask::Handle ZarnTask::start(QObject* receiver, std::function<void(const Token&)> body)
{
    auto state = std::make_shared<State>();
    state->receiver = receiver;
    if (receiver) {
        state->watch = QObject::connect(receiver, &QObject::destroyed, [weak = std::weak_ptr<State>(state)] {
            if (const std::shared_ptr<State> alive = weak.lock())
                cancelState(alive);
        });
    }
    if (!Pool::pool().enqueue({state, [body = std::move(body), token = Token(state)] { body(token); }})) {
        cancelState(state);
        QObject::disconnect(state->watch);
    }
    return Handle(state);
}

void ZarnTask::finish(const Token& token, std::function<void()> call)
{
    const std::shared_ptr<State>& state = token.m_state;
    UiDelivery::post(
        state->receiver,
        [state, call = std::move(call)] {
            QObject::disconnect(state->watch);
            if (!state->cancelled && call)
                call();
        },
        &deliverySource);
}

void ZarnTask::setFailureLog(void (*log)(std::exception_ptr error))
{
    failureLog = log;
}

void ZarnTask::logFailure(const Token& token, std::exception_ptr error)
{
    // A job that gives up because it was cancelled is no failure.
    if (!token.cancelled())
        ::logFailure(error);
}
