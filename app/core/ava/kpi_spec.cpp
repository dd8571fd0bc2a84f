/*
 * Computes a card's drawn accent and progress without changing its stored fields.
 */
#include "core/ava/kpi_spec.h"

#include "core/format/zarn_format.h"

#include <algorithm>
#include <cmath>

quint32 KpiSpec::shownAccent() const
{
    return value == ZarnFormat::money(0.0) ? zeroGrey : accent;
}

std::optional<double> KpiSpec::shownProgress() const
{
    // NaN would pass through std::clamp, whose comparisons with it are false.
    if (!progress || std::isnan(*progress))
        return std::nullopt;
    return std::clamp(*progress, 0.0, 1.0);
}
