#pragma once

#include "core/ava/lv_export.h"
#include "core/data/zarn_row.h"

#include <QByteArray>

// The LV as an Excel workbook for bidders without AVA software: one sheet with the positions,
// an empty unit price column, a total formula per position and the net sum.
class LvExcel {
public:
    // The .xlsx bytes of the LV node rows (in LV order).
    static QByteArray forBidders(const ZarnRows& rows, const LvExportMeta& meta);
};
