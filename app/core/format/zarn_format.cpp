/*
 * Turns numbers, amounts, percentages, dates and times into German display text and reads typed
 * numbers and dates back. Figures pass through number, which hands finite values below 1e21 to
 * fixedNumber; compact, money and percent then trim or extend the resulting text. Dates of several
 * types are brought to a local ZarnDateTime by the toDate overloads before dateOf and timeOf spell
 * them out, and parseDate puts a range check behind the same reader. The one changeable state
 * shared between calls is the currency symbol, guarded by a mutex.
 */
#include "core/format/zarn_format.h"

#include "core/diagnostics/error_log.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string>

namespace {

const QString dash = QStringLiteral("\u2013");

// "5.3.2025", "05.03.2025": day, month, year.
const QRegularExpression& germanDate()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    return pattern;
}

// Guards currencyValue(), which hands out a plain reference. It is not recursive, so a holder must
// not call ZarnFormat::currency().
std::mutex currencyMutex;
QString& currencyValue()
{
    static QString value = QStringLiteral("\u20ac");
    return value;
}

// German fixed-point text of the exact binary value below 1e21, rounded half away from zero
// (printf would round ties to even), thousands grouped; a minus only when a digit is not zero.
// Written into one buffer: tables format thousands of figures for every refresh.
QString fixedNumber(double value, int decimals)
{
    int exponent = 0;
    std::frexp(value, &exponent);
    // A double m·2^(e-53) has at most 53-e fraction digits in its exact decimal form.
    const int exactFraction = std::clamp(53 - exponent, 0, 1100);
    // One digit beyond the kept ones drives the rounding; it also makes sure a point is printed
    // when decimals is 0.
    const int precision = std::max(exactFraction, decimals + 1);
    char local[1200];
    std::string large;
    char* buffer = local;
    size_t capacity = sizeof local;
    if (size_t(precision) + 40 > capacity) {
        large.resize(size_t(precision) + 40);
        buffer = large.data();
        capacity = large.size();
    }
    const auto printed =
        std::to_chars(buffer, buffer + capacity, std::fabs(value), std::chars_format::fixed, precision);
    const char* point = std::find(static_cast<const char*>(buffer), static_cast<const char*>(printed.ptr), '.');
    // The whole digits and the kept fraction digits, with room for a carry in front.
    const auto wholeLength = size_t(point - buffer);
    // Index 0 is a spare for the carry, so the number's own digits start at 1.
    std::string digits(wholeLength + size_t(decimals) + 1, '0');
    std::copy(static_cast<const char*>(buffer), point, digits.begin() + 1);
    std::copy(point + 1, point + 1 + decimals, digits.begin() + 1 + std::ptrdiff_t(wholeLength));
    size_t first = 1;
    // The expansion is exact, so the first dropped digit decides alone. With two decimals 0.125
    // gives 0,13, while 2.675, stored as 2.67499…, gives 2,67.
    if (point[1 + decimals] >= '5') {
        size_t i = digits.size();
        // The carry runs left over nines: 999.996 with two decimals holds 099999, becomes 000000
        // with i at 0, then 100000, and is shown as 1.000,00.
        while (i-- > 1 && digits[i] == '9')
            digits[i] = '0';
        if (i == 0) {
            digits[0] = '1';
            first = 0;
        } else {
            ++digits[i];
        }
    }
    const size_t whole = digits.size() - size_t(decimals) - first;
    // Decided after rounding: -0.004 with two decimals leaves nothing but zeros and is shown as
    // 0,00 without a minus.
    const bool negative = std::signbit(value) && digits.find_first_not_of('0', first) != std::string::npos;
    // Must match the characters written below exactly, as the string starts uninitialised. 1234567
    // with two decimals takes 7 digits, (7 - 1) / 3 = 2 dots and 3 for the fraction: 12.
    const qsizetype length =
        qsizetype(negative) + qsizetype(whole + (whole - 1) / 3) + (decimals > 0 ? decimals + 1 : 0);
    QString text(length, Qt::Uninitialized);
    QChar* out = text.data();
    if (negative)
        *out++ = QLatin1Char('-');
    for (size_t i = 0; i < whole; ++i) {
        *out++ = QLatin1Char(digits[first + i]);
        const size_t rest = whole - i - 1;
        if (rest > 0 && rest % 3 == 0)
            *out++ = QLatin1Char('.');
    }
    if (decimals > 0) {
        *out++ = QLatin1Char(',');
        for (size_t i = first + whole; i < digits.size(); ++i)
            *out++ = QLatin1Char(digits[i]);
    }
    return text;
}

QString groupThousands(const QString& whole)
{
    QString grouped;
    const auto n = whole.size();
    for (qsizetype i = 0; i < n; ++i) {
        grouped += whole.at(i);
        const auto rest = n - i - 1;
        if (rest > 0 && rest % 3 == 0)
            grouped += QLatin1Char('.');
    }
    return grouped;
}

} // namespace

QString ZarnFormat::number(std::optional<double> value, int decimals)
{
    if (!value || !std::isfinite(*value))
        return dash;
    // fixedNumber sizes its buffers by this count, so it must not be negative.
    decimals = std::max(decimals, 0);
    const double v = *value;
    const bool negative = std::signbit(v);
    QString whole;
    QString rest; // what follows the whole part, "," included
    if (std::fabs(v) >= 1e21) {
        // Shortest exponent form; its fraction stays whatever the decimals, or 1.5e21 would lose digits.
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v), std::chars_format::scientific);
        const QString text = QString::fromLatin1(buffer, result.ptr - buffer);
        // 1.5e21 prints as 1.5e+21, which splits into 1 and ,5e+21 and is shown as 1,5e+21.
        const auto e = text.indexOf(QLatin1Char('e'));
        const QString mantissa = text.left(e);
        const auto point = mantissa.indexOf(QLatin1Char('.'));
        whole = point < 0 ? mantissa : mantissa.left(point);
        rest = (point < 0 ? QString() : QLatin1Char(',') + mantissa.mid(point + 1)) + text.mid(e);
    } else {
        return fixedNumber(v, decimals);
    }
    bool allZero = true;
    for (const QChar c : whole + rest)
        if (c != QLatin1Char('0') && c != QLatin1Char(','))
            allZero = false;
    const QString sign = negative && !allZero ? QStringLiteral("-") : QString();
    return sign + groupThousands(whole) + rest;
}

QString ZarnFormat::compact(std::optional<double> value, int decimals)
{
    QString text = number(value, decimals);
    // Without a comma the zeros are significant: 100 would shrink to 1. An exponent such as that
    // of 1,5e+30 must keep its zero too.
    if (!text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('e')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    return text;
}

QString ZarnFormat::money(std::optional<double> value, const QString& currency, bool zeroAsDash)
{
    if (!value)
        return dash;
    // From half a cent on, two decimals show 0,01; smaller amounts such as 0.004 or -0.004 would
    // read 0,00 and become the dash.
    if (zeroAsDash && std::fabs(*value) < 0.005)
        return dash;
    return number(value, 2) + QLatin1Char(' ') + (currency.isNull() ? ZarnFormat::currency() : currency);
}

QString ZarnFormat::percent(std::optional<double> value, int decimals)
{
    const QString text = number(value, decimals);
    // The value counts as percent already: 12.5 is shown as 12,5 with the sign, not multiplied by
    // 100. A dash stays bare.
    return text == dash ? text : text + QStringLiteral(" %");
}

void ZarnFormat::useCurrency(const QString& currency)
{
    // Normalised before comparing, so " eur " selects the euro sign, as an empty text does, while
    // "chf" is stored as CHF.
    const QString code = currency.trimmed().toUpper();
    std::lock_guard lock(currencyMutex);
    if (code.isEmpty() || code == QLatin1String("EUR") || code == QStringLiteral("\u20ac"))
        currencyValue() = QStringLiteral("\u20ac");
    else
        currencyValue() = code;
}

QString ZarnFormat::currency()
{
    std::lock_guard lock(currencyMutex);
    return currencyValue();
}

QString ZarnFormat::thousandSymbol()
{
    const QString code = currency();
    return code == QStringLiteral("\u20ac") ? QStringLiteral("T\u20ac") : QLatin1Char('T') + code;
}

std::optional<ZarnDateTime> ZarnFormat::toDate(const ZarnDateTime& value)
{
    if (!value.isValid())
        return std::nullopt;
    return value.toLocal();
}

std::optional<ZarnDateTime> ZarnFormat::toDate(const QDateTime& value)
{
    if (!value.isValid())
        return std::nullopt;
    return ZarnDateTime::fromMicrosSinceEpoch(value.toMSecsSinceEpoch() * 1000, false);
}

std::optional<ZarnDateTime> ZarnFormat::toDate(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The German form is tried before the general parser. Its fields go on without a range check;
    // parseDate adds that for typed input.
    const auto m = germanDate().match(text);
    if (m.hasMatch())
        return ZarnDateTime::local(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (const auto parsed = ZarnDateTime::parse(text))
        return parsed->toLocal();
    return std::nullopt;
}

std::optional<ZarnDateTime> ZarnFormat::parseDate(const QString& text)
{
    const std::optional<ZarnDateTime> read = toDate(text);
    if (!read)
        return std::nullopt;
    // The reader lets out-of-range fields carry over; a typed date must name a real day and time.
    const QString trimmed = text.trimmed();
    // The fields are checked as typed, because in the value already read an overflowing day has
    // moved into the next month.
    if (const auto m = germanDate().match(trimmed); m.hasMatch())
        return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt()).isValid() ? read
                                                                                                    : std::nullopt;
    // Separators are optional, so 20250305T0930 matches like 2025-03-05T09:30. The pattern has no
    // end anchor; what follows the time, such as an offset, is not checked here.
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})(?:[T ](\\d{2}):?(\\d{2})(?::?(\\d{2}))?)?"));
    const QRegularExpressionMatch m = iso.match(trimmed);
    if (!m.hasMatch())
        return read;
    if (!QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid())
        return std::nullopt;
    if (m.captured(4).isEmpty())
        return read;
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // QTime takes hours 0 to 23 and minutes 0 to 59, so 24:00 is refused.
    return QTime(m.captured(4).toInt(), m.captured(5).toInt(), second).isValid() ? read : std::nullopt;
}

std::optional<ZarnDateTime> ZarnFormat::toDate(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // Types that carry a date of their own are converted directly; every other type, strings
    // included, is judged by its text.
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<ZarnDateTime>())
        return toDate(value.value<ZarnDateTime>());
    if (type == QMetaType::fromType<QDateTime>())
        return toDate(value.toDateTime());
    if (type == QMetaType::fromType<QDate>()) {
        const QDate d = value.toDate();
        if (!d.isValid())
            return std::nullopt;
        return ZarnDateTime::local(d.year(), d.month(), d.day());
    }
    return toDate(value.toString());
}

QString ZarnFormat::dateOf(const ZarnDateTime& local)
{
    const QDate d = local.date();
    return ErrorLog::two(d.day()) + QLatin1Char('.') + ErrorLog::two(d.month()) + QLatin1Char('.') +
           QString::number(d.year());
}

QString ZarnFormat::timeOf(const ZarnDateTime& local)
{
    const QTime t = local.time();
    return ErrorLog::two(t.hour()) + QLatin1Char(':') + ErrorLog::two(t.minute()) + QStringLiteral(" Uhr");
}

QString ZarnFormat::freeText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return dash;
    const QString text = value.toString().trimmed();
    return text.isEmpty() ? dash : text;
}

QString ZarnFormat::date(const QVariant& value)
{
    if (const auto d = toDate(value))
        return dateOf(*d);
    // Text that is no date stays readable: "offen" is shown as it is, where time shows a dash.
    return freeText(value);
}

QString ZarnFormat::date(const ZarnDateTime& value)
{
    if (const auto d = toDate(value))
        return dateOf(*d);
    return dash;
}

QString ZarnFormat::time(const QVariant& value)
{
    if (const auto d = toDate(value))
        return timeOf(*d);
    return dash;
}

QString ZarnFormat::time(const ZarnDateTime& value)
{
    if (const auto d = toDate(value))
        return timeOf(*d);
    return dash;
}

QString ZarnFormat::dateTime(const QVariant& value)
{
    if (const auto d = toDate(value))
        return dateOf(*d) + QStringLiteral(", ") + timeOf(*d);
    // toDate has failed, so date fails as well and ends in freeText, with the trimmed text or a
    // dash.
    return date(value);
}

QString ZarnFormat::dateTime(const ZarnDateTime& value)
{
    if (const auto d = toDate(value))
        return dateOf(*d) + QStringLiteral(", ") + timeOf(*d);
    return dash;
}

std::optional<double> ZarnFormat::parseDecimal(const QString& text)
{
    // 1.234,5 becomes 1.234.5 and is refused; 1.234 stays 1.234, where parseNumber reads 1234.
    const QString cleaned = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> ZarnFormat::parseNumber(const QString& input)
{
    // One to three digits, then groups of exactly three: 1.234 and 1.234.567 match, 1.23 and
    // 1234.567 do not.
    static const QRegularExpression grouped(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})+$"));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    QString text;
    for (const QChar c : input.trimmed())
        if (!c.isSpace() && c != QLatin1Char('\'') && c != QChar(0x2019))
            text += c;
    if (text.isEmpty())
        return std::nullopt;
    const bool hasComma = text.contains(QLatin1Char(','));
    const bool hasDot = text.contains(QLatin1Char('.'));
    if (hasComma && hasDot) {
        // With both signs present the later one is the decimal mark: 1,234.50 and 1.234,50 both
        // give 1234.5.
        if (text.lastIndexOf(QLatin1Char('.')) > text.lastIndexOf(QLatin1Char(','))) {
            text.remove(QLatin1Char(','));
        } else {
            text.remove(QLatin1Char('.'));
            text.replace(QLatin1Char(','), QLatin1Char('.'));
        }
    } else if (hasComma) {
        // A comma without a dot is decimal: 1,234 gives 1.234, while 1,234,567 turns into
        // 1.234.567 and fails the pattern below.
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (grouped.match(text).hasMatch()) {
        text.remove(QLatin1Char('.'));
    }
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

int ZarnFormat::isoWeek(const QDate& date)
{
    const QDate day(date.year(), date.month(), date.day());
    // A week belongs to the year of its Thursday. For Friday 1 January 2021 that is 31 December
    // 2020, so the weeks of 2020 are counted.
    const QDate thursday = day.addDays(4 - day.dayOfWeek());
    const QDate jan4(thursday.year(), 1, 4);
    // 4 January is always in week 1. The first Thursday of 2020 is 2 January, 364 days before 31
    // December, which gives 364 / 7 + 1 = 53.
    const QDate firstThursday = jan4.addDays(4 - jan4.dayOfWeek());
    return static_cast<int>(firstThursday.daysTo(thursday) / 7) + 1;
}
