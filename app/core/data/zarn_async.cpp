#include "core/data/zarn_async.h"

#include "core/util/thread_handoff.h"

#include <QThreadPool>
#include <memory>

namespace {

// One thread, kept alive, so jobs run one after another in FIFO order.
QThreadPool& worker()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        p->setObjectName(QStringLiteral("zarn-database"));
        return p;
    }();
    return *pool;
}

}  // namespace

void ZarnAsync::enqueue(std::function<void()> job)
{
    auto handed = std::make_shared<std::function<void()>>(std::move(job));
    ZarnHandoff::release(handed.get());
    worker().start([handed] {
        ZarnHandoff::acquire(handed.get());
        (*handed)();
        // What the job leaves behind is freed by whoever drops the last reference.
        ZarnHandoff::release(handed.get());
    });
}

void ZarnAsync::waitForIdle() { worker().waitForDone(); }
