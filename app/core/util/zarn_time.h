#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <compare>
#include <optional>

// A point in time with microseconds and a local/UTC flag. QDateTime stops at
// milliseconds; stored times carry microseconds. "Now" comes from ZarnClock.
class ZarnDateTime {
public:
    ZarnDateTime() = default;

    static ZarnDateTime fromMicrosSinceEpoch(qint64 micros, bool utc);
    // Components in local time or UTC; out-of-range fields carry over like calendar arithmetic
    // (month 13 is January of the next year, day 0 the last day of the month before).
    static ZarnDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                              int millisecond = 0, int microsecond = 0);
    static ZarnDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            int millisecond = 0, int microsecond = 0);
    static ZarnDateTime fromQDateTime(const QDateTime& dt);

    // Reads ISO 8601 tolerantly: date only, YYYYMMDD, HH:MM without seconds, a fraction of any
    // length, "Z", offsets (+01, +0100, +01:00), a blank instead of "T". Nullopt when unreadable.
    static std::optional<ZarnDateTime> parse(const QString& text);

    qint64 microsSinceEpoch() const { return m_micros; }
    qint64 millisSinceEpoch() const;
    bool isUtc() const { return m_utc; }
    bool isValid() const { return m_valid; }

    ZarnDateTime toUtc() const { return fromMicrosSinceEpoch(m_micros, true); }
    ZarnDateTime toLocal() const { return fromMicrosSinceEpoch(m_micros, false); }
    ZarnDateTime addMicros(qint64 micros) const { return fromMicrosSinceEpoch(m_micros + micros, m_utc); }
    QDateTime toQDateTime() const;

    // Components in this value's own zone (local or UTC).
    QDate date() const;
    QTime time() const; // to the millisecond
    int year() const { return date().year(); }
    int month() const { return date().month(); }
    int day() const { return date().day(); }
    int hour() const { return time().hour(); }
    int minute() const { return time().minute(); }
    int second() const { return time().second(); }
    int millisecond() const;
    int microsecond() const;

    // "2025-03-05T13:07:00.000" (local) or "…Z" (UTC); six fraction digits when the
    // microseconds are not zero.
    QString toIso8601() const;

    // Equality and order compare the instant only.
    friend bool operator==(const ZarnDateTime& a, const ZarnDateTime& b) { return a.m_micros == b.m_micros; }
    friend auto operator<=>(const ZarnDateTime& a, const ZarnDateTime& b) { return a.m_micros <=> b.m_micros; }

private:
    qint64 m_micros = 0;
    bool m_utc = false;
    bool m_valid = false;
};
