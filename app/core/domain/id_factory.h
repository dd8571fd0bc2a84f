#pragma once

#include <QString>

// The one source of record ids: microsecond stamps that never repeat and never go backwards in this
// process. Thread-safe, since workers create records too.
class ZarnIdFactory {
public:
    static qint64 uniqueMicros();
    // prefix + "_" + stamp + "_" + sequence (0 to 999999, wrapping).
    static QString create(const QString& prefix);

    // Microseconds since 1970 UTC; tests replace the wall clock to make it jump. nullptr restores it.
    using Clock = qint64 (*)();
    static void setClock(Clock clock);
};
