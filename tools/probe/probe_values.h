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

// A text option that must not be blank, trimmed.
inline QString probeTextOption(const ZarnToolArgs& args, const QString& name, const QString& what)
{
    const QString text = args.option(name).value_or(QString()).trimmed();
    if (text.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --%1 %2 angeben.").arg(name, what));
    return text;
}

// The id of the invoice of --project whose code is --invoice ("RE-001").
QString probeInvoiceId(const ZarnToolArgs& args);
