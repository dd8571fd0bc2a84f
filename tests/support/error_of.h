#pragma once

#include "core/util/zarn_error.h"

#include <QString>

// The message of the ZarnError that `f` raises, or "<no error>".
template <typename F> QString errorOf(F&& f)
{
    try {
        f();
    } catch (const ZarnError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}
