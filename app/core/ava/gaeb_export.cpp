#include "core/ava/gaeb_export.h"

#include "core/ava/lv_structure.h"
#include "core/util/zarn_text.h"

bool GaebExport::isTextPosition(const ZarnRow& row)
{
    return !LvStructure::isHeading(row) && !row.optReal(QStringLiteral("quantity")) &&
           ZarnText::trim(row.text(QStringLiteral("unit"))).isEmpty();
}
