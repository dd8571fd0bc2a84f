/*
 * Turns export metadata into text: a currency code from a money symbol, and date and time strings
 * from the stored fields.
 */
#include "core/ava/lv_export.h"

QString LvExportMeta::currencyOf(const QString& moneySymbol)
{
    return moneySymbol == u"€" ? QStringLiteral("EUR") : moneySymbol;
}

QString LvExportMeta::dateText() const
{
    // Month and day are padded to two digits, the year is not.
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString LvExportMeta::timeText() const
{
    return QStringLiteral("%1:%2:%3")
        .arg(date.hour(), 2, 10, QLatin1Char('0'))
        .arg(date.minute(), 2, 10, QLatin1Char('0'))
        .arg(date.second(), 2, 10, QLatin1Char('0'));
}
