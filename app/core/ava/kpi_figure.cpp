/*
 * Adjusts a key figure for display: grey accent for a zero amount, progress kept within 0 to 1.
 */
#include "core/ava/kpi_figure.h"

#include "core/format/zarn_format.h"

#include <algorithm>
#include <cmath>

quint32 KpiFigure::shownAccent() const
{
    return value == ZarnFormat::money(0.0) ? zeroGrey : accent;
}

std::optional<double> KpiFigure::shownProgress() const
{
    // NaN is caught first because std::clamp would pass it through.
    if (!progress || std::isnan(*progress))
        return std::nullopt;
    return std::clamp(*progress, 0.0, 1.0);
}
