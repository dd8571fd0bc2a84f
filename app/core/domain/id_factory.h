#pragma once

#include <QString>

// The one source of record ids: microsecond stamps from ZarnClock that never repeat and never go
// backwards in this process, even when the clock does. Thread-safe, since workers create records too.
class ZarnIdFactory {
public:
    static qint64 uniqueMicros();
    // prefix + uniqueMicros().
    static QString stamped(QLatin1String prefix);
    // prefix + "_" + stamp + "_" + sequence (0 to 999999, wrapping).
    static QString create(const QString& prefix);
};
