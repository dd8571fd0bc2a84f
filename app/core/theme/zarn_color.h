#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>

// A colour with four real channels 0…1. Derivations keep the reals; bytes are only made on output
// (each byte the channel × 255 rounded half up).
struct ZarnColor {
    double a = 0.0;
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;

    static ZarnColor fromArgb(quint32 argb);
    quint32 argb() const;
    QColor toQColor() const { return QColor::fromRgba(argb()); }
    bool operator==(const ZarnColor& other) const = default;

    // Per channel (alpha included) x + (y − x)·t, clamped to 0…1.
    static ZarnColor blend(const ZarnColor& x, const ZarnColor& y, double t);
    ZarnColor withAlpha(double alpha) const;
    // fg drawn over an opaque bg (source-over).
    static ZarnColor compose(const ZarnColor& fg, const ZarnColor& bg);
};

// The colour for a style sheet: "#AARRGGBB", which Qt reads back to the same four bytes (an
// rgba() alpha is read as a fraction up to 1, so rgba(…,1) would be opaque).
QString css(const ZarnColor& color);

// A colour stored as an integer: its low 32 bits are ARGB.
inline QColor storedArgb(qint64 value)
{
    return QColor::fromRgba(static_cast<QRgb>(value & 0xFFFFFFFF));
}

inline ZarnColor zarnArgb(quint32 argb)
{
    return ZarnColor::fromArgb(argb);
}
