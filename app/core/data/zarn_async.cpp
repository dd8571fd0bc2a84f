#include "core/data/zarn_async.h"

#include <QThreadPool>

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

void ZarnAsync::enqueue(std::function<void()> job) { worker().start(std::move(job)); }

void ZarnAsync::waitForIdle() { worker().waitForDone(); }
