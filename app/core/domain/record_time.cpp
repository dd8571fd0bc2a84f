/*
 * Turns date-time values into the texts kept in stored rows and reads required columns back out of
 * them. The day functions take the value's own calendar fields without shifting the zone, while
 * utcText converts to UTC first. Text that parses as no day gives nothing, but a missing or
 * malformed required column throws a ZarnError.
 */
#include "core/domain/record_time.h"

#include "core/util/zarn_error.h"

namespace RecordTime {

QString dayText(const ZarnDateTime& value)
{
    const QDate day = value.date();
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

ZarnDateTime localDay(const ZarnDateTime& value)
{
    const QDate day = value.date();
    return ZarnDateTime::local(day.year(), day.month(), day.day());
}

std::optional<ZarnDateTime> parseDay(const QString& text)
{
    const std::optional<ZarnDateTime> parsed = ZarnDateTime::parse(text);
    if (!parsed)
        return std::nullopt;
    return localDay(*parsed);
}

QString utcText(const ZarnDateTime& value)
{
    const ZarnDateTime utc = value.toUtc();
    // The insert below goes in front of the closing "Z", so "10:00:00.123Z" becomes
    // "10:00:00.123000Z".
    QString text = utc.toIso8601();
    // The writer leaves out the last three digits when they are zero.
    if (utc.microsecond() == 0)
        text.insert(text.size() - 1, QStringLiteral("000"));
    return text;
}

QString requiredText(const QVariantMap& row, const QString& column, const QString& record)
{
    const QVariant value = row.value(column);
    // A column absent from the row gives an invalid QVariant, which is null too, so both cases
    // raise this error.
    if (value.isNull())
        throw ZarnError(QStringLiteral("Im gespeicherten %1 fehlt %2.").arg(record, column));
    return value.toString();
}

ZarnDateTime requiredTime(const QVariantMap& row, const QString& column, const QString& record)
{
    const QString text = requiredText(row, column, record);
    const std::optional<ZarnDateTime> time = ZarnDateTime::parse(text);
    if (!time)
        throw ZarnError(QStringLiteral("Ungültige Zeitangabe „%1“ in %2.").arg(text, column));
    return *time;
}

} // namespace RecordTime
