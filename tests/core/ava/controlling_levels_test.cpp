/*
 * Checks two parts that the controlling table builds on: the levels of cost codes in the
 * classification systems, and the stored settings for amounts and columns. A classification code
 * is first mapped to a system, and the system then decides how a level is derived and down to
 * which level a row is a heading. The settings tests read JSON text against defaults, write it
 * back and compare. Damaged or partial text must fall back field by field, not fail as a whole.
 */
#include "core/ava/controlling_levels.h"
#include "core/ava/controlling_settings.h"

#include <gtest/gtest.h>

namespace {

namespace L = ControllingLevels;
namespace S = ControllingSettings;

TEST(ControllingLevelsTest, LevelsAndHeadingsOfTheFourSystems)
{
    struct Case {
        const char* system;
        const char* code;
        std::optional<qint64> master;
        int level;
        bool heading;
    };
    // DIN goes by trailing zeros: 300 is level 1, 330 level 2, 331 level 3. BKP gains a level per
    // digit, and 211.1 is level 4. OENORM goes from digit to letter to anything longer, and a code
    // that does not start that way, such as A1, lands on 3. ZARNOVA ignores the code and takes the
    // master value, or 1 without one.
    const Case cases[] = {
        {"DIN", "300", {}, 1, true},       {"DIN", "330", {}, 2, true},        {"DIN", "331", {}, 3, false},
        {"DIN", " 400 ", {}, 1, true},     {"DIN", "-330", {}, 2, true},       {"DIN", "33A", {}, 3, false},
        {"BKP", "2", {}, 1, true},         {"BKP", "21", {}, 2, true},         {"BKP", "211", {}, 3, true},
        {"BKP", "211.1", {}, 4, false},    {"BKP", "", {}, 1, true},           {"OENORM", "1", {}, 1, true},
        {"OENORM", "1A", {}, 2, true},     {"OENORM", "1b", {}, 2, true},      {"OENORM", "1A1", {}, 3, false},
        {"OENORM", "A1", {}, 3, false},    {"ZARNOVA", "ZRNV-1", 3, 3, false}, {"ZARNOVA", "ZRNV-1", {}, 1, true},
        {"ZARNOVA", "ZRNV-1", 2, 2, true}, {"OTHER", "331", {}, 1, true},
    };
    for (const Case& c : cases) {
        const QString system = QString::fromLatin1(c.system);
        const int level = L::displayLevel(system, QString::fromLatin1(c.code), c.master);
        EXPECT_EQ(level, c.level) << c.system << " " << c.code;
        // BKP rows are headings down to level 3, those of the other three systems only down to
        // level 2.
        EXPECT_EQ(L::isHeading(system, level), c.heading) << c.system << " " << c.code;
    }
}

TEST(ControllingLevelsTest, SystemOfAClassificationCode)
{
    // Case does not matter, and a code that is not recognised falls back to ZARNOVA. EBKP maps to
    // BKP, but the longer EBKP_H does not.
    const std::pair<const char*, const char*> cases[] = {
        {"OENORM_B1801", "OENORM"},
        {"oenorm", "OENORM"},
        {"DIN_276", "DIN"},
        {"din", "DIN"},
        {"BKP", "BKP"},
        {"EBKP", "BKP"},
        {"ebkp", "BKP"},
        {"EBKP_H", "ZARNOVA"},
        {"", "ZARNOVA"},
        {"NPK", "ZARNOVA"},
    };
    for (const auto& [code, system] : cases)
        EXPECT_EQ(L::systemForClassification(QString::fromLatin1(code)), QString::fromLatin1(system)) << code;
    // The system key stays plain ASCII; the umlaut appears only in the label.
    EXPECT_EQ(L::label(QStringLiteral("OENORM")), QStringLiteral("ÖNORM"));
    EXPECT_EQ(L::label(QStringLiteral("DIN")), QStringLiteral("DIN 276"));
}

TEST(ControllingSettingsTest, AmountSettingsReadFromTheStoredText)
{
    // The defaults passed to each read. A result of 8.1 below therefore means that the stored rate
    // was missing or refused.
    const S::AmountSettings swiss{false, 8.1};
    struct Case {
        std::optional<QString> stored;
        bool gross;
        double vat;
    };
    // The two fields are judged separately: a rate of 100 is refused, yet the gross flag beside it
    // is kept. Valid rates go from 0 up to but not including 100. Types are strict, so the text
    // "7.7" is no rate, and neither "true" as text nor the number 1 switches gross on.
    const Case cases[] = {
        {std::nullopt, false, 8.1},
        {QString(), false, 8.1},
        {QStringLiteral("[1,2]"), false, 8.1},
        {QStringLiteral("kein JSON"), false, 8.1},
        {QStringLiteral("{\"vat_pct\":7.7}"), false, 7.7},
        {QStringLiteral("{\"gross\":true,\"vat_pct\":100}"), true, 8.1},
        {QStringLiteral("{\"gross\":true,\"vat_pct\":-1}"), true, 8.1},
        {QStringLiteral("{\"gross\":\"true\",\"vat_pct\":\"7.7\"}"), false, 8.1},
        {QStringLiteral("{\"gross\":1,\"vat_pct\":0}"), false, 0.0},
        {QStringLiteral("{\"gross\":true,\"vat_pct\":99.9}"), true, 99.9},
    };
    for (const Case& c : cases) {
        const S::AmountSettings read = S::readAmountSettings(c.stored, swiss);
        EXPECT_EQ(read.gross, c.gross) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_DOUBLE_EQ(read.vatPct, c.vat) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
    }
    EXPECT_EQ(S::writeAmountSettings({true, 8.1}), QStringLiteral("{\"gross\":true,\"vat_pct\":8.1}"));
    // A whole rate is still written with one decimal, 20.0.
    EXPECT_EQ(S::writeAmountSettings({false, 20}), QStringLiteral("{\"gross\":false,\"vat_pct\":20.0}"));
}

TEST(ControllingSettingsTest, VatByCountryFieldTextAndBasis)
{
    // The country code is matched without regard to case, and a country that is not listed gets
    // 20.
    EXPECT_DOUBLE_EQ(S::vatForCountry(QStringLiteral("at")), 20.0);
    EXPECT_DOUBLE_EQ(S::vatForCountry(QStringLiteral("DE")), 19.0);
    EXPECT_DOUBLE_EQ(S::vatForCountry(QStringLiteral("CH")), 8.1);
    EXPECT_DOUBLE_EQ(S::vatForCountry(QStringLiteral("li")), 8.1);
    EXPECT_DOUBLE_EQ(S::vatForCountry(QStringLiteral("FR")), 20.0);
    EXPECT_EQ(S::vatFieldText(20), QStringLiteral("20,0"));
    EXPECT_EQ(S::vatFieldText(8.1), QStringLiteral("8,1"));
    EXPECT_EQ(S::parseVatField(QStringLiteral(" 7,7 ")), 7.7);
    EXPECT_EQ(S::parseVatField(QStringLiteral("0")), 0.0);
    // The field takes a bare number from 0 to below 100, with spaces around it allowed. Empty text
    // is refused here, whereas an empty amount field counts as 0, and a percent sign is refused
    // too.
    for (const char* refused : {"100", "abc", "-1", "", "nan", "inf", "7,7%"})
        EXPECT_FALSE(S::parseVatField(QString::fromLatin1(refused))) << refused;
    // The rate is named only when amounts are gross.
    EXPECT_EQ(S::amountBasis({false, 8.1}), QStringLiteral("netto"));
    EXPECT_EQ(S::amountBasis({true, 8.1}), QStringLiteral("brutto inkl. 8,1 % USt"));
    EXPECT_EQ(S::amountBasis({true, 20}), QStringLiteral("brutto inkl. 20,0 % USt"));
}

TEST(ControllingSettingsTest, ColumnsAndTheirStoredPreferences)
{
    // Asserted first because the later expectations rest on this count: a read order must again
    // hold 21 keys, whatever was stored.
    ASSERT_EQ(S::columns().size(), 21u);
    EXPECT_EQ(S::defaultVisible(),
              QStringList({"display_code", "display_title", "budget", "cost_calculation", "lv_amount",
                           "contract_amount", "approved_changes", "daywork_amount", "forecast", "variance", "status"}));
    EXPECT_EQ(S::moneyKeys().size(), 14);
    // Percentages must stay out of the money keys, or they would be raised by the tax rate like
    // amounts.
    EXPECT_FALSE(S::moneyKeys().contains(QStringLiteral("variance_pct")));
    EXPECT_FALSE(S::moneyKeys().contains(QStringLiteral("progress")));

    // Unknown keys dropped, missing ones appended, the execution columns always shown.
    const S::ColumnPreferences read = S::readColumnPreferences(
        QStringLiteral("{\"order\":[\"comment\",\"nope\",\"budget\"],\"visible\":[\"budget\",\"nope\"]}"), {});
    ASSERT_EQ(read.order.size(), 21);
    // The two known keys keep their stored sequence, and the missing ones follow in default order,
    // starting with display_code.
    EXPECT_EQ(read.order.mid(0, 3), QStringList({"comment", "budget", "display_code"}));
    EXPECT_EQ(read.visible, QStringList({"budget", "approved_changes", "open_changes", "daywork_amount",
                                         "invoices_checked", "paid"}));
    // Without "visible" the shown columns stay; text that is no object changes nothing.
    EXPECT_EQ(S::readColumnPreferences(QStringLiteral("{\"order\":[]}"), {}).visible, S::defaultVisible());
    EXPECT_EQ(S::readColumnPreferences(QStringLiteral("\"x\""), {}).order, S::defaultOrder());
    // Writing and reading again must change nothing, so cleaned preferences are stable.
    const S::ColumnPreferences back = S::readColumnPreferences(S::writeColumnPreferences(read), {});
    EXPECT_EQ(back.order, read.order);
    EXPECT_EQ(back.visible, read.visible);
}

} // namespace
