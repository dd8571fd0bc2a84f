/*
 * Checks the rules behind the detail form of an LV row without a database or a widget. A stored
 * row becomes German display text through detailFields, a test alters single fields, and
 * detailChange turns them back into column values under a norm profile. The third argument of
 * detailChange is the price text as it was loaded, which lets it tell an untouched price from a
 * typed one. The last test pins the German wording for titles, totals, kinds and quantity
 * take-offs.
 */
#include "core/ava/lv_editor_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace LvEditorRules;

// A nullopt quantity or price is stored as a null QVariant under its key, so the column exists but
// holds no value. Tests that need a heading or another kind overwrite single keys afterwards.
ZarnRow positionRow(std::optional<double> quantity, std::optional<double> price, const QString& unit = "m2")
{
    ZarnRow row;
    row.insert("id", "n1");
    row.insert("node_type", "position");
    row.insert("position_no", "01.01.0010");
    row.insert("short_text", "Humus");
    row.insert("long_text", "lang");
    row.insert("unit", unit);
    row.insert("quantity", quantity ? QVariant(*quantity) : QVariant());
    row.insert("calculation_unit_price", price ? QVariant(*price) : QVariant());
    row.insert("position_kind", "normal");
    return row;
}

TEST(DetailRules, LoadingShowsGermanNumbersAndEmptyForNone)
{
    EXPECT_EQ(detailFields(positionRow(2.5, 1234.5)).quantity, "2,5");
    EXPECT_EQ(detailFields(positionRow(2.5, 1234.5)).ep, "1.234,50");
    // A whole quantity shows no decimals but still groups thousands with a dot, while the price
    // above keeps two decimals.
    EXPECT_EQ(detailFields(positionRow(1234, std::nullopt)).quantity, "1.234");
    EXPECT_EQ(detailFields(positionRow(std::nullopt, std::nullopt)).quantity, "");
    EXPECT_EQ(detailFields(positionRow(std::nullopt, std::nullopt)).ep, "");
    EXPECT_EQ(detailFields(std::nullopt), DetailFields{});
    ZarnRow eventual = positionRow(1, 1);
    eventual.insert("position_kind", "eventual");
    EXPECT_EQ(detailFields(eventual).kind, LvPositionKind::eventual);
    // A kind text that is not recognised falls back to normal.
    eventual.insert("position_kind", "unknown");
    EXPECT_EQ(detailFields(eventual).kind, LvPositionKind::normal);
    EXPECT_EQ(qtyText(3), "3");
    // Quantities are shown with at most three decimals here: 1234.5678 becomes 1.234,568. -0.0004
    // rounds to zero and has to lose its minus sign as well.
    EXPECT_EQ(qtyText(1234.5678), "1.234,568");
    EXPECT_EQ(qtyText(-0.0004), "0");
}

TEST(DetailRules, TheTypedQuantityIsReadAndRoundedByTheProfile)
{
    struct Case {
        const char* profile;
        const char* typed;
        std::optional<double> stored;
    };
    // AT_OENORM rounds to two decimals, and 1,005 must give 1.01 although the nearest double lies
    // just below 1.005; ZARNOVA keeps all five decimals. Under DE_DIN a lone dot before three
    // digits groups thousands (1.234 is 1234), before one digit it is a decimal point, and when
    // both signs occur the last one is the decimal sign.
    const QList<Case> cases = {
        {"AT_OENORM", "1,005", 1.01},     {"ZARNOVA", "1,23456", 1.23456}, {"DE_DIN", "1.234", 1234.0},
        {"DE_DIN", "1.5", 1.5},           {"DE_DIN", "1.234,5", 1234.5},   {"DE_DIN", "1,234.5", 1234.5},
        {"DE_DIN", "zwei", std::nullopt}, {"DE_DIN", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // The row starts with 7, so a null result shows that unreadable or empty text does not
        // fall back to the stored quantity.
        const ZarnRow row = positionRow(7, 10);
        DetailFields fields = detailFields(row);
        fields.quantity = c.typed;
        const QVariant stored = detailChange(row, fields, fields.ep, c.profile).changes.value("quantity");
        if (c.stored)
            EXPECT_DOUBLE_EQ(stored.toDouble(), *c.stored) << c.profile << " " << c.typed;
        else
            EXPECT_TRUE(stored.isNull()) << c.typed;
    }
}

TEST(DetailRules, UnitsFollowTheNormAndAStrictNormKeepsTheStoredUnit)
{
    const ZarnRow row = positionRow(7, 10, "m3");
    DetailFields fields = detailFields(row);
    // The superscript spelling is mapped to the stored form m2 and raises no message.
    fields.unit = "m²";
    const DetailChange din = detailChange(row, fields, fields.ep, "DE_DIN");
    EXPECT_EQ(din.changes.value("unit").toString(), "m2");
    EXPECT_TRUE(din.unitMessage.isEmpty());

    fields.unit = "Satz";
    // Changed together with the refused unit: the short text must still be taken over, trimmed,
    // while the unit stays at m3.
    fields.shortText = "  Humus neu ";
    const DetailChange at = detailChange(row, fields, fields.ep, "AT_OENORM");
    EXPECT_TRUE(
        at.unitMessage.startsWith("Einheit „Satz“ gibt es in Österreich · ÖNORM nicht – bitte aus der Liste wählen ("))
        << at.unitMessage.toStdString();
    EXPECT_TRUE(at.unitMessage.endsWith(").")) << at.unitMessage.toStdString();
    EXPECT_EQ(at.changes.value("unit").toString(), "m3");
    EXPECT_EQ(at.changes.value("short_text").toString(), "Humus neu");
}

// The EP field shows two decimals: a stored 12.345 stays while only the short text changes.
TEST(DetailRules, AnUnchangedEpKeepsTheStoredPriceAndATypedOneIsNotRounded)
{
    const ZarnRow row = positionRow(2, 12.345);
    DetailFields fields = detailFields(row);
    EXPECT_EQ(fields.ep, "12,35");
    fields.shortText = "Anders";
    // The loaded and the current text are both 12,35, so the stored 12.345 is passed on. Parsing
    // the shown text instead would turn it into 12.35.
    EXPECT_DOUBLE_EQ(detailChange(row, fields, fields.ep, "DE_DIN").changes.value("calculation_unit_price").toDouble(),
                     12.345);
    // Kept apart because fields.ep is overwritten next, and the two texts must differ for the
    // price to count as edited.
    const QString loaded = fields.ep;
    fields.ep = "12,3456";
    EXPECT_DOUBLE_EQ(detailChange(row, fields, loaded, "DE_DIN").changes.value("calculation_unit_price").toDouble(),
                     12.3456);
    fields.ep = "";
    EXPECT_TRUE(detailChange(row, fields, loaded, "DE_DIN").changes.value("calculation_unit_price").isNull());
}

TEST(DetailRules, AHeadingWritesOnlyItsThreeTextColumns)
{
    // The row still carries quantity 3 and price 4, so the key check shows that a heading leaves
    // them out even when they are present.
    ZarnRow heading = positionRow(3, 4);
    heading.insert("node_type", "title");
    DetailFields fields = detailFields(heading);
    fields.oz = " 02 ";
    const DetailChange change = detailChange(heading, fields, fields.ep, "DE_DIN");
    QStringList keys = change.changes.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"long_text", "position_no", "short_text"}));
    EXPECT_EQ(change.changes.value("position_no").toString(), "02");
}

TEST(DetailRules, TitlesTotalsKindsAndTexts)
{
    ZarnRow heading = positionRow(std::nullopt, std::nullopt);
    heading.insert("node_type", "title");
    // The level counts from zero, the wording from one.
    EXPECT_EQ(detailTitle(heading, 0, "DE_DIN"), "Titel · Stufe 1");
    EXPECT_EQ(detailTitle(positionRow(1, 1), 1, "DE_DIN"), "Position 01.01.0010");

    DetailFields fields;
    fields.quantity = "";
    fields.ep = "12,50";
    // A blank quantity counts as zero; with 2 the same price gives 2 × 12,50 = 25,00. An eventual
    // position keeps its amount but is marked as outside the sum, a lump position is not.
    EXPECT_EQ(detailTotal(fields), "GP 0,00 €");
    fields.quantity = "2";
    fields.kind = LvPositionKind::eventual;
    EXPECT_EQ(detailTotal(fields), "GP 25,00 € · zählt nicht in die Summe");
    fields.kind = LvPositionKind::lump;
    EXPECT_EQ(detailTotal(fields), "GP 25,00 €");

    EXPECT_EQ(kindItem(LvPositionKind::normal, LvNormFamily::din), "N · Normalposition");
    EXPECT_EQ(kindItem(LvPositionKind::eventual, LvNormFamily::din), "E · Bedarfsposition");
    EXPECT_EQ(kindItem(LvPositionKind::eventual, LvNormFamily::oenorm), "E · Eventualposition");
    EXPECT_EQ(kindExplanation(LvPositionKind::lump), "Fester Preis für die ganze Leistung, Menge meist 1.");

    EXPECT_EQ(keyboardHelp().size(), 10);
    EXPECT_EQ(keyboardHelp().back(), std::make_pair(QString("Strg+Enter"), QString("Bearbeitung übernehmen")));
    EXPECT_EQ(quantityLabel(0), "Menge");
    EXPECT_EQ(quantityLabel(3), "Menge (ermittelt)");
    EXPECT_EQ(quantityChip(3), "Mengenermittlung (3)");
    EXPECT_EQ(quantityChip(0), "Mengenermittlung");
    EXPECT_EQ(quantityTabInfo(1), "1 Zeilen, Summe ist die LV-Menge.");
    EXPECT_EQ(quantityTabInfo(0), "Noch keine Mengenermittlung. Die Menge ist von Hand eingegeben.");
    // Without lines the offer is to create a take-off even though the flag is true; with lines the
    // flag decides between viewing and editing.
    EXPECT_EQ(quantityTabButton(0, true), "Mengenermittlung anlegen");
    EXPECT_EQ(quantityTabButton(2, true), "Ansehen");
    EXPECT_EQ(quantityTabButton(2, false), "Bearbeiten");
    EXPECT_EQ(costLink(""), "Keiner Kostenposition zugeordnet");
    EXPECT_EQ(costLink("ZRNV-000200"), "ZARNOVA-ID ZRNV-000200");
}

} // namespace
