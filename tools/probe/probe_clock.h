#pragma once

#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_time.h"
#include "zarn_tool.h"

#include <memory>

// The clock of a --now value while the command runs; none without one.
inline std::unique_ptr<ZarnClock::Override> fixedClock(const std::optional<QString>& now)
{
    if (!now)
        return nullptr;
    const std::optional<ZarnDateTime> parsed = ZarnDateTime::parse(*now);
    if (!parsed)
        throw ZarnError(QStringLiteral("--now ist keine Zeitangabe: %1").arg(*now));
    return std::make_unique<ZarnClock::Override>(*parsed);
}

// The clock of --now while the command runs; none without the option.
inline std::unique_ptr<ZarnClock::Override> fixedClock(const ZarnToolArgs& args)
{
    return fixedClock(args.option(QStringLiteral("now")));
}
