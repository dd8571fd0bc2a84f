#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "zarn_tool.h"

#include <optional>

// A number option of the probe's rooms; rows as JSON are ProbeRows'.

inline double probeNumberOption(const ZarnToolArgs& args, const QString& name, std::optional<double> fallback = {})
{
    const std::optional<QString> text = args.option(name);
    if (!text) {
        if (fallback)
            return *fallback;
        throw ZarnError(QStringLiteral("Bitte mit --%1 eine Zahl angeben.").arg(name));
    }
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("--%1 muss eine Zahl sein: „%2“").arg(name, *text));
    return value;
}
