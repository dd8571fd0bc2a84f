/*
 * Folds single measurements into legend rows and checks the grouping, the sums and the German
 * number texts. The helpers each make one measurement with just the fields the legend needs, and
 * one long input list is compared with the expected rows in order. A row is identified by trimmed
 * name, type, unit and colour together, and it stands where its first measurement occurred.
 */
#include "core/plan/plan_measurement.h"
#include "core/plan/quantity_legend.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 blue = 0xFF1565C0;
constexpr qint64 red = 0xFFD94A4A;

PlanMeasurementPtr length(const QString& name, double metres, qint64 colour = blue)
{
    auto m = std::make_shared<LengthMeasurement>();
    m->quantityName = name;
    m->lengthMeters = metres;
    m->colorValue = colour;
    return m;
}

PlanMeasurementPtr area(const QString& name, double squareMetres, std::optional<double> depth = std::nullopt)
{
    auto m = std::make_shared<AreaMeasurement>();
    m->quantityName = name;
    m->areaSquareMeters = squareMetres;
    m->depthMeters = depth;
    m->colorValue = blue;
    return m;
}

PlanMeasurementPtr count(const QString& name, int n)
{
    auto m = std::make_shared<CountMeasurement>();
    m->quantityName = name;
    m->count = n;
    m->colorValue = blue;
    return m;
}

PlanMeasurementPtr polyline(const QString& name, double metres)
{
    auto m = std::make_shared<PerimeterMeasurement>();
    m->quantityName = name;
    m->perimeterMeters = metres;
    // An open perimeter is what the legend lists as "Polylinie".
    m->closed = false;
    m->colorValue = blue;
    return m;
}

} // namespace

TEST(QuantityLegendLogicTest, GroupsByNameTypeUnitAndColourInFirstOrder)
{
    // The first row adds 2.5, 1.25 and 1 to 4.75 from three measurements: blanks around the name
    // don't count, while the red one of 4 m stays apart. "A|B" and "A" must not merge either.
    const QList<QuantityLegendRow> rows = QuantityLegendLogic::build({
        length("GK-Wand", 2.5),
        count("Steckdose", 3),
        length(" GK-Wand ", 1.25),
        length("GK-Wand", 4, red),
        length("GK-Wand", 1),
        count("Steckdose", 4),
        area("Menge", 10, 0.2),
        length("Menge", 2.5),
        area("Menge", 5),
        length("  ", 3),
        polyline("", 2),
        length("A|B", 1),
        length("A", 1),
    });
    // For "Menge" only the area with a depth gives a volume, 10 × 0.2 = 2.0, while both areas add
    // to the total of 15. A blank name is replaced by the type.
    const QList<QuantityLegendRow> expected = {
        {"GK-Wand", "Länge", "m", blue, 4.75, 3, std::nullopt},
        {"Steckdose", "Anzahl", "Stk.", blue, 7, 2, std::nullopt},
        {"GK-Wand", "Länge", "m", red, 4, 1, std::nullopt},
        {"Menge", "Fläche", "m²", blue, 15, 2, 2.0},
        {"Menge", "Länge", "m", blue, 2.5, 1, std::nullopt},
        {"Länge", "Länge", "m", blue, 3, 1, std::nullopt},
        {"Polylinie", "Polylinie", "m", blue, 2, 1, std::nullopt},
        {"A|B", "Länge", "m", blue, 1, 1, std::nullopt},
        {"A", "Länge", "m", blue, 1, 1, std::nullopt},
    };
    // The loop indexes both lists, so a different size has to end the test here.
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].name) << i;
        EXPECT_EQ(rows[i].type, expected[i].type) << i;
        EXPECT_EQ(rows[i].unit, expected[i].unit) << i;
        EXPECT_EQ(rows[i].colorValue, expected[i].colorValue) << i;
        EXPECT_DOUBLE_EQ(rows[i].total, expected[i].total) << i;
        EXPECT_EQ(rows[i].count, expected[i].count) << i;
        // Stops before the volumes are dereferenced when just one side has one.
        ASSERT_EQ(rows[i].volume.has_value(), expected[i].volume.has_value()) << i;
        if (rows[i].volume) {
            EXPECT_NEAR(*rows[i].volume, *expected[i].volume, 1e-12) << i;
        }
    }
    // Lengths are written with two decimals and a comma, counts as whole numbers.
    EXPECT_EQ(rows[0].totalText(), "4,75");
    EXPECT_EQ(rows[1].totalText(), "7");
    EXPECT_TRUE(QuantityLegendLogic::build({}).isEmpty());
}
