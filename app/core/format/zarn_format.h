#pragma once

#include "core/util/zarn_time.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

// German display texts for numbers, amounts, percentages, dates and times; "–" for a missing value.
class ZarnFormat {
public:
    static QString number(std::optional<double> value, int decimals = 2);
    static QString compact(std::optional<double> value, int decimals);
    // A null currency means the process-wide one.
    static QString money(std::optional<double> value, const QString& currency = QString(), bool zeroAsDash = false);
    static QString percent(std::optional<double> value, int decimals = 1);

    static void useCurrency(const QString& currency);
    static QString currency();
    static QString thousandSymbol();

    // A local date and time, or nullopt when the value is no date.
    static std::optional<ZarnDateTime> toDate(const QVariant& value);
    static std::optional<ZarnDateTime> toDate(const QString& value);
    static std::optional<ZarnDateTime> toDate(const QDateTime& value);
    static std::optional<ZarnDateTime> toDate(const ZarnDateTime& value);
    // A date typed into a field: the forms toDate reads (D.M.YYYY, ISO-8601 with or without a
    // time), in local time, with every field in range ("31.02.2027" is no date, not 3 March).
    static std::optional<ZarnDateTime> parseDate(const QString& text);

    static QString date(const QVariant& value);
    static QString date(const QString& value) { return date(QVariant(value)); }
    static QString date(const QDateTime& value) { return date(QVariant(value)); }
    static QString date(const ZarnDateTime& value);

    static QString time(const QVariant& value);
    static QString time(const QString& value) { return time(QVariant(value)); }
    static QString time(const QDateTime& value) { return time(QVariant(value)); }
    static QString time(const ZarnDateTime& value);

    static QString dateTime(const QVariant& value);
    static QString dateTime(const QString& value) { return dateTime(QVariant(value)); }
    static QString dateTime(const QDateTime& value) { return dateTime(QVariant(value)); }
    static QString dateTime(const ZarnDateTime& value);

    static std::optional<double> parseNumber(const QString& text);
    // A decimal typed into a field: trimmed, every "," read as the decimal point, no group
    // separators; none when the text is no finite number.
    static std::optional<double> parseDecimal(const QString& text);
    static int isoWeek(const QDate& date);

private:
    static QString dateOf(const ZarnDateTime& local);
    static QString timeOf(const ZarnDateTime& local);
    static QString freeText(const QVariant& value);
};
