#pragma once

#include "core/util/zarn_time.h"

#include <QDate>
#include <functional>
#include <memory>

// The one source of "now" for every wall-clock time that ends up in data, names or decisions
// (stamps, ids, backup names, retention). Process-wide and thread-safe: the database worker and
// the task runner read it too. Tests replace it for a scope with an Override.
class ZarnClock {
public:
    // Microseconds since 1970 UTC.
    using Source = std::function<qint64()>;

    static qint64 nowMicros();
    static qint64 nowMillis();
    static ZarnDateTime nowUtc();
    // nowUtc() as records store it (ISO 8601).
    static QString nowUtcIso();
    static ZarnDateTime nowLocal();
    // The local calendar day.
    static QDate today();

    // Replaces the source while it lives and puts the one before back on destruction, so
    // overrides nest. The source is called from whichever thread asks for the time.
    class Override {
    public:
        explicit Override(Source source);
        // A clock standing still at that instant.
        explicit Override(const ZarnDateTime& fixed);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        std::shared_ptr<const Source> m_previous;
    };
};
