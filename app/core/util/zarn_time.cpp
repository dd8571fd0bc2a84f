/*
 * Turns calendar fields, ISO 8601 text and QDateTime values into one count of microseconds since
 * 1970-01-01 UTC, and back. Moving, comparing and storing a time works on that count alone; the
 * UTC flag only picks the zone in which the fields are read and written. Parsing tries a quick
 * fixed-position reader first and a tolerant pattern second. Output fields come from QDateTime,
 * which holds milliseconds only, so the microseconds are always worked out from the count itself.
 */
#include "core/util/zarn_time.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>

namespace {

constexpr qint64 microsPerDay = 86400LL * 1000000LL;

// Rounds towards minus infinity, where C++ division cuts towards zero. Times before 1970 have
// negative counts and need this: floorDiv(-1, 1000) is -1, plain division gives 0. The divisor
// must not be zero.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month and day normalised).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    // Normalise the month first, then let the day carry over.
    y += floorDiv(m - 1, 12);
    // Month 13 becomes 1 with the year raised by one; month 0 becomes 12 of the year before. The
    // year has to be adjusted first, while m still holds the raw month.
    m = (m - 1) - floorDiv(m - 1, 12) * 12 + 1;
    // The year is counted from March here, so the leap day falls at its end; January and February
    // belong to the year before.
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    // Days since 1 March, from zero: March gives 0, April (153 + 2) / 5 = 31, January (1530 + 2) /
    // 5 = 306.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. The
    // day is added last and unchecked, so day 0 or day 32 runs into the neighbouring month.
    return era * 146097 + doe - 719468 + (d - 1);
}

// Knows no zone: the fields are taken as UTC. Fields beyond their range simply add up, so minute
// 90 is an hour and a half.
qint64 componentsToMicros(int year, int month, int day, int hour, int minute, int second, int ms, int us)
{
    const qint64 days = daysFromCivil(year, month, day);
    return days * microsPerDay + ((static_cast<qint64>(hour) * 60 + minute) * 60 + second) * 1000000LL +
           static_cast<qint64>(ms) * 1000 + us;
}

// The value of the ASCII digits text[from, from + count), or -1.
int digitsAt(const QChar* text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The form every stored time has, "2025-03-05T13:07:00.123Z" (or without "Z" for local time):
// read by hand, as the pattern would read it; nullopt for any other text.
std::optional<ZarnDateTime> parseStoredForm(const QString& input)
{
    const QChar* t = input.constData();
    const qsizetype n = input.size();
    // The length test has to come first: the separators and digits read below reach up to index
    // 18.
    if (n < 19 || t[4] != u'-' || t[7] != u'-' || (t[10] != u'T' && t[10] != u' ') || t[13] != u':' || t[16] != u':')
        return std::nullopt;
    const int year = digitsAt(t, 0, 4), month = digitsAt(t, 5, 2), day = digitsAt(t, 8, 2);
    const int hour = digitsAt(t, 11, 2), minute = digitsAt(t, 14, 2), second = digitsAt(t, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    qsizetype i = 19;
    qint64 micros = 0;
    if (i < n && (t[i] == u'.' || t[i] == u',')) {
        // Rounded to microseconds from the seventh digit.
        const qsizetype start = ++i;
        while (i < n && t[i] >= u'0' && t[i] <= u'9')
            ++i;
        const qsizetype digits = i - start;
        if (digits == 0)
            return std::nullopt;
        // Missing digits count as zeros: ".5" gives 500000 and ".123" gives 123000.
        for (qsizetype k = 0; k < 6; ++k)
            micros = micros * 10 + (k < digits ? t[start + k].unicode() - u'0' : 0);
        // ".9999996" rounds up to 1000000, that is ms = 1000; the component arithmetic then
        // carries it into the next second.
        if (digits > 6 && t[start + 6] >= u'5')
            ++micros;
    }
    const int ms = static_cast<int>(micros / 1000);
    const int us = static_cast<int>(micros % 1000);
    if (i == n)
        return ZarnDateTime::local(year, month, day, hour, minute, second, ms, us);
    if (i + 1 == n && (t[i] == u'Z' || t[i] == u'z'))
        return ZarnDateTime::utc(year, month, day, hour, minute, second, ms, us);
    // Text with an offset such as "+01:00" ends here too, and parse goes on to the pattern.
    return std::nullopt;
}

} // namespace

// A default-built value is invalid; passing through here is what makes it valid.
ZarnDateTime ZarnDateTime::fromMicrosSinceEpoch(qint64 micros, bool utc)
{
    ZarnDateTime t;
    t.m_micros = micros;
    t.m_utc = utc;
    t.m_valid = true;
    return t;
}

ZarnDateTime ZarnDateTime::utc(int year, int month, int day, int hour, int minute, int second, int ms, int us)
{
    return fromMicrosSinceEpoch(componentsToMicros(year, month, day, hour, minute, second, ms, us), true);
}

ZarnDateTime ZarnDateTime::local(int year, int month, int day, int hour, int minute, int second, int ms, int us)
{
    // Normalise through the UTC arithmetic, then let Qt place the wall-clock time in the local zone.
    const qint64 wall = componentsToMicros(year, month, day, hour, minute, second, ms, us);
    // Floored, so that the rest stays within 0 to 999 before 1970 as well. The rest is set aside
    // because QDateTime would drop it, and added again below.
    const qint64 wallMs = floorDiv(wall, 1000);
    const qint64 rest = wall - wallMs * 1000;
    const QDateTime asUtc = QDateTime::fromMSecsSinceEpoch(wallMs, QTimeZone::utc());
    const QDateTime loc(asUtc.date(), asUtc.time(), Qt::LocalTime);
    return fromMicrosSinceEpoch(loc.toMSecsSinceEpoch() * 1000 + rest, false);
}

ZarnDateTime ZarnDateTime::fromQDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return {};
    // Only a QDateTime marked Qt::UTC keeps the UTC flag; one with an offset or a named zone keeps
    // its instant but shows local fields.
    return fromMicrosSinceEpoch(dt.toMSecsSinceEpoch() * 1000, dt.timeSpec() == Qt::UTC);
}

qint64 ZarnDateTime::millisSinceEpoch() const
{
    return floorDiv(m_micros, 1000);
}

QDateTime ZarnDateTime::toQDateTime() const
{
    return m_utc ? QDateTime::fromMSecsSinceEpoch(millisSinceEpoch(), QTimeZone::utc())
                 : QDateTime::fromMSecsSinceEpoch(millisSinceEpoch(), Qt::LocalTime);
}

QDate ZarnDateTime::date() const
{
    return toQDateTime().date();
}
QTime ZarnDateTime::time() const
{
    return toQDateTime().time();
}

int ZarnDateTime::millisecond() const
{
    // Whole milliseconds less those of the whole seconds. For a count of -1 this is -1 + 1000 =
    // 999, which fits the last second before 1970.
    return static_cast<int>(floorDiv(m_micros, 1000) - floorDiv(m_micros, 1000000) * 1000);
}

int ZarnDateTime::microsecond() const
{
    return static_cast<int>(m_micros - floorDiv(m_micros, 1000) * 1000);
}

QString ZarnDateTime::toIso8601() const
{
    const QDateTime dt = toQDateTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    const int y = d.year();
    // Stored with every record: the digits are put down one by one, as the padded form gives them.
    char text[48];
    // The longest text, with a signed ten-digit year, six fraction digits and "Z", takes 34 of the
    // 48 characters.
    char* p = text;
    // Writes the last digit first, pads with zeros and then reverses: 7 at width 2 becomes "70",
    // then "07". The value must not be negative; one longer than the width is not cut.
    const auto digits = [&p](qint64 value, int width) {
        char* const start = p;
        do {
            *p++ = char('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (p - start < width)
            *p++ = '0';
        std::reverse(start, p);
    };
    if (!d.isValid() || !t.isValid()) {
        // Out of the calendar's range: the fields as the padded arguments give them.
        QString s = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                        .arg(y, 4, 10, QLatin1Char('0'))
                        .arg(d.month(), 2, 10, QLatin1Char('0'))
                        .arg(d.day(), 2, 10, QLatin1Char('0'))
                        .arg(t.hour(), 2, 10, QLatin1Char('0'))
                        .arg(t.minute(), 2, 10, QLatin1Char('0'))
                        .arg(t.second(), 2, 10, QLatin1Char('0'))
                        .arg(millisecond(), 3, 10, QLatin1Char('0'));
        if (microsecond() != 0)
            s += QStringLiteral("%1").arg(microsecond(), 3, 10, QLatin1Char('0'));
        if (m_utc)
            s += QLatin1Char('Z');
        return s;
    }
    // Years outside four digits take the expanded ISO form with a sign and six digits, such as
    // "+012345", which parse reads back.
    if (y >= 0 && y <= 9999) {
        digits(y, 4);
    } else {
        *p++ = y < 0 ? '-' : '+';
        digits(qAbs(qint64(y)), 6);
    }
    const auto field = [&](char separator, int value, int width) {
        *p++ = separator;
        digits(value, width);
    };
    field('-', d.month(), 2);
    field('-', d.day(), 2);
    field('T', t.hour(), 2);
    field(':', t.minute(), 2);
    field(':', t.second(), 2);
    field('.', millisecond(), 3);
    if (microsecond() != 0)
        digits(microsecond(), 3);
    if (m_utc)
        *p++ = 'Z';
    return QString::fromLatin1(text, p - text);
}

std::optional<ZarnDateTime> ZarnDateTime::parse(const QString& input)
{
    // Lists read thousands of stored times: their own form skips the pattern.
    if (std::optional<ZarnDateTime> stored = parseStoredForm(input))
        return stored;
    // Groups: 1 to 3 date, 4 to 6 time, 7 fraction, 8 zone, 9 to 11 offset. In "20250305" the year
    // first grabs six digits, then gives two back because month and day need four.
    static const QRegularExpression re(QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                                                      "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                                                      "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const auto m = re.match(input.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // A group that did not take part counts as 0, so a bare date means midnight.
    auto num = [&](int i) { return m.captured(i).isEmpty() ? 0 : m.captured(i).toInt(); };
    const int year = m.captured(1).toInt();
    const int month = num(2), day = num(3), hour = num(4), minute = num(5), second = num(6);
    int ms = 0, us = 0;
    if (!m.captured(7).isEmpty()) {
        // Round the fraction to microseconds.
        QString frac = m.captured(7);
        const bool roundUp = frac.size() > 6 && frac.at(6) >= QLatin1Char('5');
        frac = frac.left(6).leftJustified(6, QLatin1Char('0'));
        qint64 micros = frac.toLongLong() + (roundUp ? 1 : 0);
        ms = static_cast<int>(micros / 1000);
        us = static_cast<int>(micros % 1000);
    }
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return local(year, month, day, hour, minute, second, ms, us);
    qint64 micros = componentsToMicros(year, month, day, hour, minute, second, ms, us);
    if (!m.captured(9).isEmpty()) {
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        const qint64 offsetMinutes = num(10) * 60 + num(11);
        // Local time minus offset is UTC: 13:07+01:00 becomes 12:07. The offset itself is not
        // kept; the result is a plain UTC value.
        micros -= sign * offsetMinutes * 60 * 1000000LL;
    }
    return fromMicrosSinceEpoch(micros, true);
}
