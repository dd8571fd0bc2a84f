#include "core/util/zarn_decimal.h"

// The decimal library is seen by this file only (the build keeps it out of the batches): its
// header defines short macro names.
#include <bid_conf.h>
#include <bid_functions.h>

#include <algorithm>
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

struct ZarnDecimalBits {
    quint64 low;
    quint64 high;
};

// The sign, coefficient and exponent of a finite value whose coefficient fits in 64 bits; false
// for the other encodings (infinities, NaN, the large-coefficient form).
bool bidDecode(quint64 low, quint64 high, bool& negative, quint64& coefficient, int& exponent)
{
    if (((high >> 61) & 3) == 3 || (high & ((quint64(1) << 49) - 1)) != 0)
        return false;
    negative = (high >> 63) != 0;
    coefficient = low;
    exponent = int((high >> 49) & 0x3FFF) - decimalExponentBias;
    return true;
}

// A finite value with a coefficient of at most 64 bits, taken apart.
struct SmallDecimal {
    bool negative = false;
    quint64 coefficient = 0;
    int exponent = 0;

    bool read(quint64 low, quint64 high) { return bidDecode(low, high, negative, coefficient, exponent); }
};

// The encoding of an exact result below 10^34.
constexpr unsigned __int128 coefficientLimit =
    static_cast<unsigned __int128>(10000000000000000ULL) * 1000000000000000000ULL;

ZarnDecimalBits encodeWide(bool negative, unsigned __int128 coefficient, int exponent)
{
    return {quint64(coefficient), (negative ? (quint64(1) << 63) : 0) |
                                      (quint64(exponent + decimalExponentBias) << 49) | quint64(coefficient >> 64)};
}

constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr quint64 exactBelow = quint64(1) << 52;

// Money mostly has few decimals: the integer n and places k with n / 10^k == value, for the
// fewest places up to six. Below 2^52 only one integer can round to the value at those places,
// so this is the value's shortest digits without writing them out.
bool fewDecimals(double value, bool& negative, quint64& coefficient, int& exponent)
{
    negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    for (int places = 0; places <= 6; ++places) {
        const double scaled = magnitude * exactPowersOfTen[places];
        if (!(scaled < double(exactBelow)))
            return false;
        const double whole = std::nearbyint(scaled);
        if (whole / exactPowersOfTen[places] == magnitude) {
            coefficient = quint64(whole);
            exponent = -places;
            return true;
        }
    }
    return false;
}

} // namespace

ZarnDecimal::ZarnDecimal() : m_low(0), m_high(quint64(decimalExponentBias) << 49) {}

ZarnDecimal ZarnDecimal::fromDouble(double value)
{
    _IDEC_flags flags = 0;
    if (!std::isfinite(value)) {
        const BID_UINT128 bid = binary64_to_bid128(value, BID_ROUNDING_TO_NEAREST, &flags);
        return ZarnDecimal(bid.w[0], bid.w[1]);
    }
    bool negative = false;
    quint64 coefficient = 0;
    int exponent = 0;
    if (!fewDecimals(value, negative, coefficient, exponent)) {
        char buffer[32];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
        if (!parseDigits(buffer, written.ptr, negative, coefficient, exponent)) {
            const BID_UINT128 bid = binary64_to_bid128(value, BID_ROUNDING_TO_NEAREST, &flags);
            return ZarnDecimal(bid.w[0], bid.w[1]);
        }
    }
    const BID_UINT128 bid = bidEncode(negative, coefficient, exponent);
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
    // Both parts exact doubles: one correctly rounded division or product is the nearest double.
    bool negative = false;
    quint64 coefficient = 0;
    int exponent = 0;
    if (bidDecode(m_low, m_high, negative, coefficient, exponent) && coefficient < exactBelow && exponent >= -22 &&
        exponent <= 0) {
        const double value = double(coefficient) / exactPowersOfTen[-exponent];
        return negative ? -value : value;
    }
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
    // Sums of money are exact: the coefficients aligned to the smaller exponent and added as
    // integers, as the library would give it whenever the result has at most 34 digits.
    SmallDecimal x;
    SmallDecimal y;
    if (x.read(m_low, m_high) && y.read(other.m_low, other.m_high) && std::abs(x.exponent - y.exponent) <= 19) {
        __int128 a = static_cast<__int128>(x.coefficient);
        __int128 b = static_cast<__int128>(y.coefficient);
        static constexpr quint64 powers[] = {1ULL,
                                             10ULL,
                                             100ULL,
                                             1000ULL,
                                             10000ULL,
                                             100000ULL,
                                             1000000ULL,
                                             10000000ULL,
                                             100000000ULL,
                                             1000000000ULL,
                                             10000000000ULL,
                                             100000000000ULL,
                                             1000000000000ULL,
                                             10000000000000ULL,
                                             100000000000000ULL,
                                             1000000000000000ULL,
                                             10000000000000000ULL,
                                             100000000000000000ULL,
                                             1000000000000000000ULL,
                                             10000000000000000000ULL};
        if (x.exponent > y.exponent)
            a *= powers[x.exponent - y.exponent];
        else
            b *= powers[y.exponent - x.exponent];
        const __int128 sum = (x.negative ? -a : a) + (y.negative ? -b : b);
        const unsigned __int128 magnitude = static_cast<unsigned __int128>(sum < 0 ? -sum : sum);
        if (magnitude < coefficientLimit) {
            const ZarnDecimalBits bits = encodeWide(sum < 0 || (sum == 0 && x.negative && y.negative), magnitude,
                                                    std::min(x.exponent, y.exponent));
            return ZarnDecimal(bits.low, bits.high);
        }
    }
    _IDEC_flags flags = 0;
    const BID_UINT128 bid =
        bid128_add(bidOf(m_low, m_high), bidOf(other.m_low, other.m_high), BID_ROUNDING_TO_NEAREST, &flags);
    return ZarnDecimal(bid.w[0], bid.w[1]);
}

ZarnDecimal ZarnDecimal::operator-(const ZarnDecimal& other) const
{
    return *this + (-other);
}

ZarnDecimal ZarnDecimal::operator*(const ZarnDecimal& other) const
{
    // Money times a rate mostly has a product of at most 34 digits: exact, so it is encoded
    // directly with the summed exponent, as the library would give it.
    SmallDecimal x;
    SmallDecimal y;
    if (x.read(m_low, m_high) && y.read(other.m_low, other.m_high)) {
        const unsigned __int128 product = static_cast<unsigned __int128>(x.coefficient) * y.coefficient;
        const int exponent = x.exponent + y.exponent;
        if (product < coefficientLimit && exponent >= -decimalExponentBias && exponent <= 6111) {
            const ZarnDecimalBits bits = encodeWide(x.negative != y.negative, product, exponent);
            return ZarnDecimal(bits.low, bits.high);
        }
    }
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
    return (m_high >> 63) != 0 && !isZero() && !bid128_isNaN(bidOf(m_low, m_high));
}

ZarnDecimal ZarnDecimal::abs() const
{
    return ZarnDecimal(m_low, m_high & ~(quint64(1) << 63)); // the sign is the top bit in every encoding
}

ZarnDecimal ZarnDecimal::scaledByPowerOfTen(int places) const
{
    // Only the exponent changes, which the usual encoding holds in its own bits.
    const int field = int((m_high >> 49) & 0x3FFF) + places;
    if (((m_high >> 61) & 3) != 3 && field >= 0 && field <= 0x2FFF)
        return ZarnDecimal(m_low, (m_high & ~(quint64(0x3FFF) << 49)) | (quint64(field) << 49));
    _IDEC_flags flags = 0;
    const BID_UINT128 bid = bid128_scalbn(bidOf(m_low, m_high), places, BID_ROUNDING_TO_NEAREST, &flags);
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
