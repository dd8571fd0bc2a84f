#include "core/domain/id_factory.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

qint64 wallClock()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::atomic<ZarnIdFactory::Clock> activeClock{&wallClock};
std::mutex stateMutex;
qint64 lastStamp = 0;
int counter = 0;

qint64 nextStamp()
{
    const qint64 now = activeClock.load()();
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
        std::lock_guard lock(stateMutex);
        stamp = nextStamp();
        counter = (counter + 1) % 1000000;
        sequence = counter;
    }
    return prefix + QLatin1Char('_') + QString::number(stamp) + QLatin1Char('_') + QString::number(sequence);
}

void ZarnIdFactory::setClock(Clock c)
{
    activeClock = c ? c : &wallClock;
}
