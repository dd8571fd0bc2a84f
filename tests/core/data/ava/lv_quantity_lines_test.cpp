/*
 * Checks the quantity lines of a position: a save replaces the stored lines as a whole, adds up
 * their results and writes the sum to the node as its quantity, together with the total. The
 * fixture seeds one position and reads its quantity and total straight from the table, so a value
 * returned but not stored would show. The last test needs no database and covers the formula
 * evaluation that supplies the results.
 */
#include "core/ava/lv_takeoff.h"
#include "lv_store_fixture.h"

#include <gtest/gtest.h>

namespace {

class QuantityLines : public LvStoreTest {
protected:
    QString seedPosition(std::optional<double> quantity = 2.0, std::optional<double> price = 10.0)
    {
        structure.insert(tenderId, 0, {position("Wand", quantity, price)});
        return idOf("Wand");
    }
    // front() needs a row, so the id must come from seedPosition().
    ZarnRow node(const QString& id)
    {
        return db().rawQuery("SELECT quantity, calculation_total FROM ava_lv_nodes WHERE id = ?", {id}).front();
    }
};

TEST_F(QuantityLines, SavingReplacesTheLinesNumbersThemAndSetsTheQuantityWithItsTotal)
{
    const QString id = seedPosition(2.0, 10.0);
    structure.saveQuantityLines(id, {{"alt", "1", 1.0}});
    // Labels and formulas lose their outer blanks. The second line has neither and is dropped; the
    // last has a label and is kept, but adds nothing: 12.6 - 1.89 = 10.71.
    const std::optional<double> q = structure.saveQuantityLines(id, {{" Achse A ", " 4,5 x 2,8 ", 12.6},
                                                                     {"", "", std::nullopt},
                                                                     {"Abzug Tür", "-0,9 x 2,1", -1.89},
                                                                     {"nur Text", "", std::nullopt}});
    ASSERT_TRUE(q);
    EXPECT_DOUBLE_EQ(*q, 10.71);
    const ZarnRows lines = structure.quantityLines(id);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].text("label"), "Achse A");
    EXPECT_EQ(lines[0].text("formula"), "4,5 x 2,8");
    EXPECT_EQ(lines[2].text("label"), "nur Text");
    EXPECT_FALSE(lines[2].optReal("result"));
    QList<int> orders;
    for (const ZarnRow& line : lines) {
        orders << int(line.int64("sort_order"));
        EXPECT_TRUE(line.text("id").startsWith("qty-" + id + "-"));
        // One save gives its lines one common timestamp.
        EXPECT_EQ(line.text("created_at"), lines[0].text("created_at"));
    }
    // Numbers are given after the empty line is dropped, so it leaves no gap.
    EXPECT_EQ(orders, (QList<int>{10, 20, 30}));
    EXPECT_DOUBLE_EQ(node(id).real("quantity"), 10.71);
    // The total follows the new quantity: 10.71 x 10 = 107.1.
    EXPECT_DOUBLE_EQ(node(id).real("calculation_total"), 107.1);
    EXPECT_EQ(structure.quantityLineCounts(tenderId).value(id), 3);
}

TEST_F(QuantityLines, LinesWithoutResultsLeaveTheQuantityAsItWas)
{
    const QString id = seedPosition(7.0);
    structure.saveQuantityLines(id, {{"a", "2", 2.0}});
    // All empty: the lines go, the quantity stays.
    EXPECT_FALSE(structure.saveQuantityLines(id, {{"", " ", std::nullopt}}));
    EXPECT_TRUE(structure.quantityLines(id).isEmpty());
    // The 2 of the save before, not the 7 the position was seeded with: removing the lines does
    // not bring an older quantity back.
    EXPECT_DOUBLE_EQ(node(id).real("quantity"), 2.0);
    // Labels only: stored, the quantity again untouched.
    EXPECT_FALSE(structure.saveQuantityLines(id, {{"Wand Nord", "", std::nullopt}}));
    EXPECT_EQ(structure.quantityLines(id).size(), 1);
    EXPECT_DOUBLE_EQ(node(id).real("quantity"), 2.0);
}

TEST_F(QuantityLines, TheRoundingOfTheProfileAppliesToTheStoredQuantityOnly)
{
    const QString id = seedPosition();
    const QList<LvTakeoff::Line> lines = {{"", "1,004"}, {"", "1,002"}};
    EXPECT_DOUBLE_EQ(LvTakeoff::sum(lines), 2.006);
    // The store takes each result beside its formula, so the formulas are evaluated here first.
    const auto records = [&] {
        QList<LvQuantityLine> out;
        for (const LvTakeoff::Line& line : lines)
            out.append({line.label, line.formula, LvTakeoff::value(line.formula)});
        return out;
    }();
    // The sum is rounded, not the lines: 1.004 + 1.002 = 2.006 gives 2.01, while lines rounded to
    // two places would give 1.00 + 1.00 = 2.00.
    EXPECT_DOUBLE_EQ(*structure.saveQuantityLines(id, records, LvTakeoff::rounding(LvNorm::of("AT_OENORM"))), 2.01);
    EXPECT_FALSE(LvTakeoff::rounding(LvNorm::of("ZARNOVA")));
    EXPECT_DOUBLE_EQ(*structure.saveQuantityLines(id, records, LvTakeoff::rounding(LvNorm::of("ZARNOVA"))), 2.006);
}

TEST_F(QuantityLines, AFailedSaveKeepsTheOldLinesAndTheQuantity)
{
    const QString id = seedPosition(3.0);
    // Has to run before the trigger exists, as it updates the quantity too.
    structure.saveQuantityLines(id, {{"a", "3", 3.0}});
    // The node's quantity update fails inside the transaction: the lines roll back with it.
    db().execute("CREATE TRIGGER refuse BEFORE UPDATE OF quantity ON ava_lv_nodes BEGIN SELECT RAISE(ABORT, 'nein'); "
                 "END");
    EXPECT_ANY_THROW(structure.saveQuantityLines(id, {{"b", "5", 5.0}}));
    const ZarnRows lines = structure.quantityLines(id);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].text("label"), "a");
    EXPECT_DOUBLE_EQ(node(id).real("quantity"), 3.0);
}

TEST(LvTakeoff, FormulaValuesAndBrokenLines)
{
    // A missing value has two causes, so broken is kept apart from it: an empty formula has no
    // value but is not broken.
    struct Case {
        QString formula;
        std::optional<double> value;
        bool broken;
    };
    // The second formula has the typographic minus sign and must give the same as the hyphen.
    // Division by zero counts as broken, so neither infinity nor NaN comes out as a value.
    const Case cases[] = {
        {"4,5 x 2,8 - 0,9 x 2,1", 10.71, false},
        {"4,5 x 2,8 \u2212 0,9 x 2,1", 10.71, false},
        {"[Wand]", std::nullopt, true},
        {"1/0", std::nullopt, true},
        {"0/0", std::nullopt, true},
        {"", std::nullopt, false},
        {"   ", std::nullopt, false},
        {"-2,5", -2.5, false},
    };
    for (const Case& c : cases) {
        const std::optional<double> v = LvTakeoff::value(c.formula);
        EXPECT_EQ(v.has_value(), c.value.has_value()) << c.formula.toStdString();
        // EXPECT_EQ does not end the test, so both sides are checked again before they are read.
        if (v && c.value) {
            EXPECT_NEAR(*v, *c.value, 1e-9) << c.formula.toStdString();
        }
        EXPECT_EQ(LvTakeoff::broken(c.formula), c.broken) << c.formula.toStdString();
    }
    EXPECT_TRUE(LvTakeoff::anyBroken({{"a", "2"}, {"b", "1/0"}}));
    EXPECT_FALSE(LvTakeoff::anyBroken({{"a", "2"}, {"b", ""}}));
    // A line without a value is skipped and does not spoil the sum: 3 - 1 = 2.
    EXPECT_DOUBLE_EQ(LvTakeoff::sum({{"", "3"}, {"", "[x]"}, {"", "-1"}}), 2.0);
}

} // namespace
