#include "core/util/zarn_time.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

constexpr qint64 microsPerDay = 86400LL * 1000000LL;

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
    m = (m - 1) - floorDiv(m - 1, 12) * 12 + 1;
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + (d - 1);
}

qint64 componentsToMicros(int year, int month, int day, int hour, int minute, int second, int ms, int us)
{
    const qint64 days = daysFromCivil(year, month, day);
    return days * microsPerDay + ((static_cast<qint64>(hour) * 60 + minute) * 60 + second) * 1000000LL +
           static_cast<qint64>(ms) * 1000 + us;
}

} // namespace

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
    QString year;
    if (y >= 0 && y <= 9999)
        year = QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0'));
    else
        year = (y < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
               QStringLiteral("%1").arg(qAbs(y), 6, 10, QLatin1Char('0'));
    QString s = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                    .arg(year)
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

std::optional<ZarnDateTime> ZarnDateTime::parse(const QString& input)
{
    static const QRegularExpression re(QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                                                      "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                                                      "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const auto m = re.match(input.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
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
        micros -= sign * offsetMinutes * 60 * 1000000LL;
    }
    return fromMicrosSinceEpoch(micros, true);
}
