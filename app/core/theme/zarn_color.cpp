/*
 * Turns packed ARGB bytes into real channels and back, and mixes colours in between. Rounding
 * happens only on the way out, so a chain of blends does not add up rounding errors.
 */
#include "core/theme/zarn_color.h"

#include <algorithm>
#include <cmath>

namespace {

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

quint32 toByte(double channel)
{
    // Clamping first keeps the conversion to unsigned in range. A channel of 0.5 gives 127.5, plus
    // 0.5 is 128.
    return static_cast<quint32>(std::floor(clamp01(channel) * 255.0 + 0.5)) & 0xFFu;
}

} // namespace

QString css(const ZarnColor& color)
{
    return color.toQColor().name(QColor::HexArgb);
}

ZarnColor ZarnColor::fromArgb(quint32 argb)
{
    return {((argb >> 24) & 0xFF) / 255.0, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
            (argb & 0xFF) / 255.0};
}

quint32 ZarnColor::argb() const
{
    return toByte(a) << 24 | toByte(r) << 16 | toByte(g) << 8 | toByte(b);
}

ZarnColor ZarnColor::blend(const ZarnColor& x, const ZarnColor& y, double t)
{
    // A `t` outside 0 to 1 runs past the end colours and is then cut off per channel.
    auto mix = [t](double p, double q) { return clamp01(p + (q - p) * t); };
    return {mix(x.a, y.a), mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b)};
}

ZarnColor ZarnColor::withAlpha(double alpha) const
{
    return {alpha, r, g, b};
}

ZarnColor ZarnColor::compose(const ZarnColor& fg, const ZarnColor& bg)
{
    // A fully transparent `fg` returns `bg` with its own alpha; otherwise the result is opaque.
    if (fg.a <= 0.0)
        return bg;
    const double alpha = fg.a;
    auto over = [alpha](double f, double b) { return f * alpha + b * (1.0 - alpha); };
    return {1.0, over(fg.r, bg.r), over(fg.g, bg.g), over(fg.b, bg.b)};
}
