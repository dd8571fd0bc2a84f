/*
 * Checks that LvExportMeta::currencyOf turns the euro sign into EUR and passes ISO codes through.
 */
#include "core/ava/lv_export.h"

#include <gtest/gtest.h>

TEST(LvExportTest, CurrencyIsTheIsoCode)
{
    EXPECT_EQ(LvExportMeta::currencyOf(QStringLiteral("€")), "EUR");
    EXPECT_EQ(LvExportMeta::currencyOf(QStringLiteral("CHF")), "CHF");
    EXPECT_EQ(LvExportMeta::currencyOf(QStringLiteral("EUR")), "EUR");
}
