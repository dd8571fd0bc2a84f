#pragma once

#include "core/data/zarn_row.h"

// The GAEB DA XML export of an LV.
class GaebExport {
public:
    // A position without quantity (null) and with a blank unit: written as a remark.
    static bool isTextPosition(const ZarnRow& row);
};
