/*
 * Supplies the current time from one replaceable source, falling back to the system clock. The
 * other readings are all derived from nowMicros(), so an override changes them together. The mutex
 * guards only the shared pointer, not the call through it.
 */
#include "core/util/zarn_clock.h"

#include <chrono>
#include <mutex>

namespace {

std::mutex sourceMutex;
std::shared_ptr<const ZarnClock::Source> activeSource; // null: the system clock

std::shared_ptr<const ZarnClock::Source> exchangeSource(std::shared_ptr<const ZarnClock::Source> next)
{
    std::lock_guard lock(sourceMutex);
    activeSource.swap(next);
    return next;
}

} // namespace

qint64 ZarnClock::nowMicros()
{
    std::shared_ptr<const Source> source;
    {
        std::lock_guard lock(sourceMutex);
        // The copy keeps the source alive through the call, even if its override ends on another
        // thread meanwhile.
        source = activeSource;
    }
    // Called outside the lock, so a source may take its own locks.
    if (source)
        return (*source)();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 ZarnClock::nowMillis()
{
    return nowUtc().millisSinceEpoch();
}

ZarnDateTime ZarnClock::nowUtc()
{
    return ZarnDateTime::fromMicrosSinceEpoch(nowMicros(), true);
}

QString ZarnClock::nowUtcIso()
{
    return nowUtc().toIso8601();
}

ZarnDateTime ZarnClock::nowLocal()
{
    return ZarnDateTime::fromMicrosSinceEpoch(nowMicros(), false);
}

QDate ZarnClock::today()
{
    return nowLocal().date();
}

// An empty source installs null, so the system clock applies within that scope.
ZarnClock::Override::Override(Source source)
    : m_previous(exchangeSource(source ? std::make_shared<const Source>(std::move(source)) : nullptr))
{
}

ZarnClock::Override::Override(const ZarnDateTime& fixed)
    : Override([micros = fixed.microsSinceEpoch()] { return micros; })
{
}

// Overrides must end in reverse order of creation, otherwise an outdated source is put back.
ZarnClock::Override::~Override()
{
    exchangeSource(std::move(m_previous));
}
