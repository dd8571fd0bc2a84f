/*
 * Checks the column logic of the controlling table: which columns appear and in what order, how
 * neighbours merge into the header band, and what text, colour and status pill a cell gets. Stored
 * preferences or the defaults yield an order list and a visible list, shownColumns combines the
 * two, and runs and tableWidth work on its result. The cell functions take a row plus a number
 * reader, so the same row can be read as stored or with tax added.
 */
#include "core/ava/controlling_columns.h"
#include "core/ava/controlling_settings.h"
#include "core/format/zarn_format.h"
#include "support/controlling_row_fixture.h"

#include <gtest/gtest.h>

namespace {

namespace C = ControllingColumns;
namespace S = ControllingSettings;

QStringList labels(const std::vector<C::ControlColumn>& columns)
{
    QStringList result;
    for (const C::ControlColumn& column : columns)
        result << column.label;
    return result;
}

// The band as "label:span", a grey run as ":span".
QStringList band(const std::vector<C::ControlColumn>& shown)
{
    QStringList result;
    for (const C::ColumnRun& run : C::runs(shown))
        result << (run.group ? run.group->label : QString()) + QStringLiteral(":") + QString::number(run.count);
    return result;
}

// Number reader that hands over the stored value unscaled. It is passed to cellColor and
// statusPill, while the gross test gives cellText a reader that scales.
double plain(const ControllingRow& row, const QString& key)
{
    return row.value(key).toDouble();
}

TEST(ControllingColumnsTest, DefaultColumnsAndBand)
{
    const auto shown = C::shownColumns(S::defaultOrder(), S::defaultVisible());
    EXPECT_EQ(labels(shown), (QStringList{"Code", "Bezeichnung", "Budget", "Kalkulation", "LV-Wert", "Auftrag",
                                          "Nachträge genehmigt", "Regie", "Prognose", "Abweichung", "Status"}));
    // A run joins neighbouring columns of the same group, so the eleven columns split into
    // 2+2+2+2+2+1. The first and last run have no group.
    EXPECT_EQ(band(shown),
              (QStringList{":2", "Soll:2", "Vergabe & Vertrag:2", "Nachträge & Regie:2", "Prognose:2", ":1"}));
    const auto runs = C::runs(shown);
    // A run is as wide as its columns together, here 395; the table width is the same sum over all
    // eleven columns.
    EXPECT_DOUBLE_EQ(runs[0].width, 125 + 270);
    EXPECT_EQ(runs[1].group->color, 0xFF5B6B88u);
    EXPECT_DOUBLE_EQ(C::tableWidth(shown), 125 + 270 + 120 + 130 + 120 + 120 + 148 + 120 + 120 + 125 + 95);
}

TEST(ControllingColumnsTest, StoredPreferencesAndASplitGroup)
{
    const S::ColumnPreferences stored = S::readColumnPreferences(
        QStringLiteral(R"({"order":["status","budget","bogus"],"visible":["budget","status"]})"), {});
    const auto shown = C::shownColumns(stored.order, stored.visible);
    // The sequence comes from the order list, not from "visible". The five columns after Budget
    // were not stored as visible; they are the execution columns, which are shown regardless.
    EXPECT_EQ(labels(shown), (QStringList{"Status", "Budget", "Nachträge genehmigt", "Nachträge offen", "Regie",
                                          "Rechnungen geprüft", "Bezahlt"}));
    // "visible" is written in the set's insertion order, the order as kept.
    const QString written = S::writeColumnPreferences(stored);
    EXPECT_TRUE(written.startsWith(R"({"order":["status","budget","display_code",)")) << written.toStdString();
    EXPECT_TRUE(written.contains(R"("visible":["budget","status","approved_changes","open_changes",)"))
        << written.toStdString();

    QStringList order = S::defaultOrder();
    // Status comes from further back and lands at index 4, the place cost_calculation had, which
    // slides to 5. One of the three places before budget belongs to a column that is hidden by
    // default.
    order = C::moved(order, order.indexOf("status"), order.indexOf("cost_calculation"));
    EXPECT_EQ(order.mid(3, 3), (QStringList{"budget", "status", "cost_calculation"}));
    // Status now stands between the two "Soll" columns. Only neighbours merge, so the group
    // appears twice with span 1.
    EXPECT_EQ(band(C::shownColumns(order, S::defaultVisible())).mid(0, 4),
              (QStringList{":2", "Soll:1", ":1", "Soll:1"}));
}

TEST(ControllingColumnsTest, DialogListRules)
{
    // The last visible column cannot be switched off, so the list does not become empty. Switching
    // on appends at the end and adds no duplicate.
    EXPECT_EQ(C::toggled({"budget"}, "budget", false), QStringList{"budget"});
    EXPECT_EQ(C::toggled({"budget", "paid"}, "budget", false), QStringList{"paid"});
    EXPECT_EQ(C::toggled({"paid"}, "budget", true), (QStringList{"paid", "budget"}));
    EXPECT_EQ(C::toggled({"paid"}, "paid", true), QStringList{"paid"});
    // The target is a gap counted before the item is taken out: "a" goes in front of "d" and so
    // ends at index 2, not 3. A source index outside the list leaves it unchanged.
    EXPECT_EQ(C::moved({"a", "b", "c", "d"}, 0, 3), (QStringList{"b", "c", "a", "d"}));
    EXPECT_EQ(C::moved({"a", "b", "c", "d"}, 3, 0), (QStringList{"d", "a", "b", "c"}));
    EXPECT_EQ(C::moved({"a", "b"}, 5, 0), (QStringList{"a", "b"}));
}

TEST(ControllingColumnsTest, VarianceColour)
{
    const C::ControlColumn variance = *S::column("variance");
    const C::ControlColumn budget = *S::column("budget");
    // The sign of the variance picks the colour. Budget holds the same number in the same row and
    // still gets textColor, so the column matters as well as the value.
    const std::pair<double, quint32> cases[] = {{250, 0xFFC84D4D}, {-250, 0xFF2F8D52}, {0, 0xFF263B4D}};
    for (const auto& [value, color] : cases) {
        ControllingRow row;
        ControllingRowFixture::set(row, "variance", value);
        ControllingRowFixture::set(row, "budget", value);
        EXPECT_EQ(C::cellColor(variance, row, plain), color) << value;
        EXPECT_EQ(C::cellColor(budget, row, plain), C::textColor) << value;
    }
}

TEST(ControllingColumnsTest, StatusPill)
{
    struct Case {
        const char* status;
        double budget;
        double pct;
        const char* label;
        quint32 tone;
    };
    // Without a stored status the percentage decides: up to 0 is green, above 0 up to and
    // including 3 is amber, more is red, and a zero budget gives a grey dash whatever the
    // percentage. A stored status wins over the figures: " Rot " is trimmed and stays red at -9,
    // and "Prüfen" stays green at 9.
    const Case cases[] = {
        {"", 10000, 2.5, "Gelb", C::amber},       {"", 10000, 3.0, "Gelb", C::amber},
        {"", 10000, 3.1, "Rot", C::red},          {"", 10000, 0, "Grün", C::green},
        {"", 10000, -4, "Grün", C::green},        {"", 0, 12, "–", C::grey},
        {" Rot ", 10000, -9, "Rot", C::red},      {"Prüfen", 10000, 9, "Prüfen", C::green},
        {"gelblich", 0, 0, "gelblich", C::amber},
    };
    for (const Case& c : cases) {
        ControllingRow row;
        ControllingRowFixture::set(row, "status", QString::fromUtf8(c.status));
        ControllingRowFixture::set(row, "budget", c.budget);
        ControllingRowFixture::set(row, "variance_pct", c.pct);
        const C::StatusPill pill = C::statusPill(row, plain);
        EXPECT_EQ(pill.label, QString::fromUtf8(c.label)) << c.status << " " << c.pct;
        EXPECT_EQ(pill.tone, c.tone) << c.status << " " << c.pct;
    }
}

TEST(ControllingColumnsTest, CellTextUnderGross)
{
    ControllingRow row;
    ControllingRowFixture::set(row, "display_code", "300");
    ControllingRowFixture::set(row, "budget", 1000.0);
    ControllingRowFixture::set(row, "variance_pct", 5.0);
    // Only money keys are scaled, so a budget of 1000 reads as 1200 while the 5 percent stays 5.
    const C::Num gross = [](const ControllingRow& r, const QString& key) {
        return r.value(key).toDouble() * (S::moneyKeys().contains(key) ? 1.2 : 1.0);
    };
    EXPECT_EQ(C::cellText(*S::column("budget"), row, gross), ZarnFormat::money(1200.0));
    EXPECT_EQ(C::cellText(*S::column("variance_pct"), row, gross), ZarnFormat::percent(5.0, 1));
    EXPECT_EQ(C::cellText(*S::column("display_code"), row, gross), "300");
    EXPECT_EQ(C::cellText(*S::column("comment"), row, gross), "");
}

TEST(ControllingColumnsTest, TypedAmountsAndFieldTexts)
{
    // Dots count as grouping and are dropped, so "12.5" becomes 125; the comma is the decimal sign
    // and may occur once. Blank input means 0, whereas text without a usable number gives nullopt.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1.234,56 €", 1234.56},
        {"12.5", 125.0},
        {"", 0.0},
        {"  ", 0.0},
        {"CHF 1 000", 1000.0},
        {"-3,5", -3.5},
        {"abc", std::nullopt},
        {"1,2,3", std::nullopt},
        {"inf", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(C::parseAmount(QString::fromUtf8(text)), value) << text;
    EXPECT_EQ(C::fieldText("budget", 0), "");
    // An edit field shows zero as empty and writes no grouping dots. Progress has one decimal, and
    // 42.25 rounds up to 42,3.
    EXPECT_EQ(C::fieldText("budget", 110000), "110000,00");
    EXPECT_EQ(C::fieldText("progress", 42.25), "42,3");
    EXPECT_EQ(C::parseAmount(C::fieldText("budget", 1234.5)), 1234.5);
}

} // namespace
