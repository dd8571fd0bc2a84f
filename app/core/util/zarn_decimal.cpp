#include "core/util/zarn_decimal.h"

// The decimal library is seen by this file only (the build keeps it out of the batches): its
// header defines short macro names.
#include <bid_conf.h>
#include <bid_functions.h>

#include <charconv>
#include <cmath>
#include <cstring>

static_assert(!DECIMAL_CALL_BY_REFERENCE && !DECIMAL_GLOBAL_ROUNDING && !DECIMAL_GLOBAL_EXCEPTION_FLAGS,
              "ZarnDecimal calls the by-value variant of the decimal library");

namespace {

constexpr int decimalExponentBias = 6176;

BID_UINT128 bidOf(quint64 low, quint64 high)
{
    BID_UINT128 value;
    value.w[0] = low;
    value.w[1] = high;
    return value;
}

// A finite value from sign, coefficient (below 10^19) and exponent, in the encoding itself:
// sign in the top bit, the biased exponent in the next 14, the coefficient in the low bits.
BID_UINT128 bidEncode(bool negative, quint64 coefficient, int exponent)
{
    BID_UINT128 value;
    value.w[0] = coefficient;
    value.w[1] = (negative ? (quint64(1) << 63) : 0) | (quint64(exponent + decimalExponentBias) << 49);
    return value;
}

// The digits of "d.ddde±x" or "ddd.ddd" (as to_chars writes them) as coefficient and exponent.
bool parseDigits(const char* p, const char* end, bool& negative, quint64& coefficient, int& exponent)
{
    negative = false;
    coefficient = 0;
    exponent = 0;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    int digits = 0;
    bool any = false;
    bool fraction = false;
    for (; p < end; ++p) {
        if (*p == '.' && !fraction) {
            fraction = true;
            continue;
        }
        if (*p < '0' || *p > '9')
            break;
        any = true;
        if (coefficient == 0 && *p == '0') {
            if (fraction)
                --exponent;
            continue;
        }
        if (digits >= 19)
            return false; // more digits than a double's shortest form has
        coefficient = coefficient * 10 + quint64(*p - '0');
        ++digits;
        if (fraction)
            --exponent;
    }
    if (!any)
        return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        int shift = 0;
        const auto result = std::from_chars(p + 1 + (p + 1 < end && p[1] == '+' ? 1 : 0), end, shift);
        if (result.ec != std::errc() || result.ptr != end)
            return false;
        exponent += shift;
    } else if (p != end) {
        return false;
    }
    return exponent >= -decimalExponentBias && exponent <= 6111;
}

} // namespace

ZarnDecimal::ZarnDecimal() : m_low(0), m_high(quint64(decimalExponentBias) << 49) {}

ZarnDecimal ZarnDecimal::fromDouble(double value)
{
    BID_UINT128 bid;
    if (!std::isfinite(value)) {
        _IDEC_flags flags = 0;
        bid = binary64_to_bid128(value, BID_ROUNDING_TO_NEAREST, &flags);
    } else {
        char buffer[32];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
        bool negative = false;
        quint64 coefficient = 0;
        int exponent = 0;
        if (parseDigits(buffer, written.ptr, negative, coefficient, exponent)) {
            bid = bidEncode(negative, coefficient, exponent);
        } else {
            _IDEC_flags flags = 0;
            bid = binary64_to_bid128(value, BID_ROUNDING_TO_NEAREST, &flags);
        }
    }
    return ZarnDecimal(bid.w[0], bid.w[1]);
}

ZarnDecimal ZarnDecimal::fromInt(qint64 value)
{
    const BID_UINT128 bid = bid128_from_int64(value);
    return ZarnDecimal(bid.w[0], bid.w[1]);
}

ZarnDecimal ZarnDecimal::fromText(const QString& text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    bool negative = false;
    quint64 coefficient = 0;
    int exponent = 0;
    if (parseDigits(latin.constData(), latin.constData() + latin.size(), negative, coefficient, exponent)) {
        const BID_UINT128 bid = bidEncode(negative, coefficient, exponent);
        return ZarnDecimal(bid.w[0], bid.w[1]);
    }
    // Longer texts through the library's own reader; what it cannot read stays zero.
    QByteArray copy = latin;
    _IDEC_flags flags = 0;
    const BID_UINT128 bid = bid128_from_string(copy.data(), BID_ROUNDING_TO_NEAREST, &flags);
    if (bid128_isNaN(bid))
        return ZarnDecimal();
    return ZarnDecimal(bid.w[0], bid.w[1]);
}

double ZarnDecimal::toDouble() const
{
    _IDEC_flags flags = 0;
    return bid128_to_binary64(bidOf(m_low, m_high), BID_ROUNDING_TO_NEAREST, &flags);
}

QString ZarnDecimal::toText() const
{
    const BID_UINT128 bid = bidOf(m_low, m_high);
    if (!bid128_isFinite(bid))
        return QString::number(toDouble());
    char buffer[64];
    _IDEC_flags flags = 0;
    bid128_to_string(buffer, bid, &flags);
    // The library writes "+ddddE-x": sign, coefficient digits, exponent.
    const char* p = buffer;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    const char* e = std::strchr(p, 'E');
    std::string digits(p, e ? static_cast<size_t>(e - p) : std::strlen(p));
    int exponent = e ? std::atoi(e + 1) : 0;
    while (digits.size() > 1 && digits.front() == '0')
        digits.erase(digits.begin());
    if (digits == "0")
        return QStringLiteral("0");
    while (exponent < 0 && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    std::string out;
    if (exponent >= 0) {
        if (exponent > 40)
            return QString::fromLatin1(buffer);
        out = digits + std::string(static_cast<size_t>(exponent), '0');
    } else {
        const int point = static_cast<int>(digits.size()) + exponent;
        if (point > 0)
            out = digits.substr(0, static_cast<size_t>(point)) + '.' + digits.substr(static_cast<size_t>(point));
        else if (point > -40)
            out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
        else
            return QString::fromLatin1(buffer);
    }
    return QString::fromLatin1(((negative ? "-" : "") + out).c_str());
}

ZarnDecimal ZarnDecimal::operator+(const ZarnDecimal& other) const
{
    _IDEC_flags flags = 0;
    const BID_UINT128 bid =
        bid128_add(bidOf(m_low, m_high), bidOf(other.m_low, other.m_high), BID_ROUNDING_TO_NEAREST, &flags);
    return ZarnDecimal(bid.w[0], bid.w[1]);
}

ZarnDecimal ZarnDecimal::operator-(const ZarnDecimal& other) const
{
    _IDEC_flags flags = 0;
    const BID_UINT128 bid =
        bid128_sub(bidOf(m_low, m_high), bidOf(other.m_low, other.m_high), BID_ROUNDING_TO_NEAREST, &flags);
    return ZarnDecimal(bid.w[0], bid.w[1]);
}

ZarnDecimal ZarnDecimal::operator*(const ZarnDecimal& other) const
{
    _IDEC_flags flags = 0;
    const BID_UINT128 bid =
        bid128_mul(bidOf(m_low, m_high), bidOf(other.m_low, other.m_high), BID_ROUNDING_TO_NEAREST, &flags);
    return ZarnDecimal(bid.w[0], bid.w[1]);
}

ZarnDecimal ZarnDecimal::operator/(const ZarnDecimal& other) const
{
    _IDEC_flags flags = 0;
    const BID_UINT128 bid =
        bid128_div(bidOf(m_low, m_high), bidOf(other.m_low, other.m_high), BID_ROUNDING_TO_NEAREST, &flags);
    return ZarnDecimal(bid.w[0], bid.w[1]);
}

ZarnDecimal ZarnDecimal::operator-() const
{
    const BID_UINT128 bid = bid128_negate(bidOf(m_low, m_high));
    return ZarnDecimal(bid.w[0], bid.w[1]);
}

bool ZarnDecimal::operator==(const ZarnDecimal& other) const
{
    _IDEC_flags flags = 0;
    return bid128_quiet_equal(bidOf(m_low, m_high), bidOf(other.m_low, other.m_high), &flags) != 0;
}

bool ZarnDecimal::operator<(const ZarnDecimal& other) const
{
    _IDEC_flags flags = 0;
    return bid128_quiet_less(bidOf(m_low, m_high), bidOf(other.m_low, other.m_high), &flags) != 0;
}

bool ZarnDecimal::isZero() const
{
    return bid128_isZero(bidOf(m_low, m_high)) != 0;
}

bool ZarnDecimal::isNegative() const
{
    return *this < ZarnDecimal();
}

ZarnDecimal ZarnDecimal::abs() const
{
    const BID_UINT128 bid = bid128_abs(bidOf(m_low, m_high));
    return ZarnDecimal(bid.w[0], bid.w[1]);
}

ZarnDecimal ZarnDecimal::roundTo(int decimals) const
{
    const BID_UINT128 bid = bidOf(m_low, m_high);
    if (!bid128_isFinite(bid))
        return *this;
    _IDEC_flags flags = 0;
    const BID_UINT128 quantum = bidEncode(false, 1, -decimals);
    const BID_UINT128 rounded = bid128_quantize(bid, quantum, BID_ROUNDING_TIES_AWAY, &flags);
    // Too many digits for the quantum (values beyond 10^(34 − decimals)) give NaN: leave them.
    if (bid128_isNaN(rounded))
        return *this;
    return ZarnDecimal(rounded.w[0], rounded.w[1]);
}

bool ZarnDecimal::near(double a, double b, double tolerance)
{
    return (fromDouble(a) - fromDouble(b)).abs() < fromDouble(tolerance);
}
