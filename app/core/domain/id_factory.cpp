/*
 * Makes record ids from clock stamps that strictly rise within the process. The stamp and the
 * sequence counter are shared state behind one mutex, and all public methods draw from the same
 * stamp.
 */
#include "core/domain/id_factory.h"

#include "core/util/zarn_clock.h"

#include <mutex>

namespace {

std::mutex stateMutex;
qint64 lastStamp = 0;
int counter = 0;

// The caller must hold stateMutex. After stamp 1000, clock readings of 990 and then 1005 give 1001
// and 1005.
qint64 nextStamp()
{
    const qint64 now = ZarnClock::nowMicros();
    lastStamp = now > lastStamp ? now : lastStamp + 1;
    return lastStamp;
}

} // namespace

qint64 ZarnIdFactory::uniqueMicros()
{
    std::lock_guard lock(stateMutex);
    return nextStamp();
}

QString ZarnIdFactory::create(const QString& prefix)
{
    qint64 stamp = 0;
    int sequence = 0;
    {
        // Calls nextStamp directly, since uniqueMicros would lock the same non-recursive mutex
        // again.
        std::lock_guard lock(stateMutex);
        stamp = nextStamp();
        // The first sequence is 1, and 999999 is followed by 0. The wrap cannot repeat an id,
        // because the stamp differs each time.
        counter = (counter + 1) % 1000000;
        sequence = counter;
    }
    return prefix + QLatin1Char('_') + QString::number(stamp) + QLatin1Char('_') + QString::number(sequence);
}

QString ZarnIdFactory::stamped(QLatin1String prefix)
{
    return prefix + QString::number(uniqueMicros());
}
