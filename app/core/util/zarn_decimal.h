#pragma once

#include <QString>
#include <QtGlobal>
#include <string>

// Money as decimal: a decimal128 (34 significant digits). A double comes in through its
// shortest round-trip digits, so 0.1 is exactly one tenth and 5.025 exactly five and 25
// thousandths; out it goes as the nearest double. Sums, products and quotients stay exact
// within 34 digits; rounding happens only where roundTo asks for it.
//
// A value type of two words without state elsewhere: safe to use from any thread.
class ZarnDecimal {
public:
    // Zero.
    ZarnDecimal();
    explicit ZarnDecimal(double value) : ZarnDecimal(fromDouble(value)) {}

    static ZarnDecimal fromDouble(double value);
    static ZarnDecimal fromInt(qint64 value);
    // A plain decimal text ("12.50", "-3", "1e-7"); nothing that is no number gives zero.
    static ZarnDecimal fromText(const QString& text);

    double toDouble() const;
    // The value without exponent where that is short ("66.666", "-1.01", "0"), trailing zeros
    // of the fraction dropped.
    QString toText() const;

    ZarnDecimal operator+(const ZarnDecimal& other) const;
    ZarnDecimal operator-(const ZarnDecimal& other) const;
    ZarnDecimal operator*(const ZarnDecimal& other) const;
    ZarnDecimal operator/(const ZarnDecimal& other) const;
    ZarnDecimal operator-() const;
    ZarnDecimal& operator+=(const ZarnDecimal& other) { return *this = *this + other; }
    ZarnDecimal& operator-=(const ZarnDecimal& other) { return *this = *this - other; }
    ZarnDecimal& operator*=(const ZarnDecimal& other) { return *this = *this * other; }
    ZarnDecimal& operator/=(const ZarnDecimal& other) { return *this = *this / other; }

    // By value: 1.50 equals 1.5.
    bool operator==(const ZarnDecimal& other) const;
    bool operator!=(const ZarnDecimal& other) const { return !(*this == other); }
    bool operator<(const ZarnDecimal& other) const;
    bool operator>(const ZarnDecimal& other) const { return other < *this; }
    bool operator<=(const ZarnDecimal& other) const { return !(other < *this); }
    bool operator>=(const ZarnDecimal& other) const { return !(*this < other); }

    bool isZero() const;
    bool isNegative() const;
    ZarnDecimal abs() const;
    // The value × 10^places, exact (a percentage is value.scaledByPowerOfTen(-2)).
    ZarnDecimal scaledByPowerOfTen(int places) const;
    // `decimals` places after the point, halves away from zero (1.005 -> 1.01, -1.005 -> -1.01).
    ZarnDecimal roundTo(int decimals) const;

    static ZarnDecimal max(const ZarnDecimal& a, const ZarnDecimal& b) { return a < b ? b : a; }
    // The value, or zero for a negative one.
    ZarnDecimal atLeastZero() const { return isNegative() ? ZarnDecimal() : *this; }
    static ZarnDecimal min(const ZarnDecimal& a, const ZarnDecimal& b) { return b < a ? b : a; }
    static ZarnDecimal clamp(const ZarnDecimal& value, const ZarnDecimal& low, const ZarnDecimal& high)
    {
        return value < low ? low : high < value ? high : value;
    }
    // |a − b| < tolerance, both as decimals.
    static bool near(double a, double b, double tolerance);

private:
    ZarnDecimal(quint64 low, quint64 high) : m_low(low), m_high(high) {}

    // The decimal128 in its binary-integer encoding, low word first.
    quint64 m_low;
    quint64 m_high;
};
