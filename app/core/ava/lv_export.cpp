#include "core/ava/lv_export.h"

QString LvExportMeta::currencyOf(const QString& moneySymbol)
{
    return moneySymbol == u"€" ? QStringLiteral("EUR") : moneySymbol;
}
