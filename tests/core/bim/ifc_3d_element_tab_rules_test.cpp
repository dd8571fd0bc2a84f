/*
 * Checks the texts that the element tab shows for one selected element. Ifc3dModelData is read
 * from a small JSON text, and Ifc3dElementFigures turns it into names, storeys, gross figures and
 * openings, and then into rows of label and value. Quantity rows take an Ifc3dPageState instead,
 * because they also depend on its openings rule and on whether the element is assigned. The last
 * test covers the messages for assigning elements to rooms.
 */
#include "core/bim/ifc_3d_element_tab_rules.h"

#include "core/bim/ifc_3d_page_state.h"
#include "core/bim/ifc_model.h"

#include <gtest/gtest.h>

namespace {

// A wall with two openings, a door without a name, an element without figures, and storeys.
const char* const elementMeta = R"({
  "elements": [
    {"g": "W1", "t": "IFCWALL", "n": "Wand Süd", "s": "EG", "m": "Beton C25/30",
     "q": [5.0, 40.0, 20.0, 8.0, 0.25, 2.5], "o": [0.8, 2.5]},
    {"g": "D1", "t": "IFCDOOR", "n": " ", "s": "OG", "q": [0.2, 4.5]},
    {"g": "X1", "n": "Nackt", "s": "??", "q": [1, "viel"], "o": 3}
  ],
  "storeys": [{"g": "EG", "n": "EG"}, {"g": "OG", "n": ""}]
})";

// In the metadata "q" lists volume, surface, main face, length, width and height in this order,
// and "o" lists the areas of the openings. The door and the third element have gaps and wrong
// types on purpose.
Ifc3dModelData elementModel()
{
    return Ifc3dModelData::fromJson(elementMeta);
}

// Comparing the labels as a list checks the order of the rows and that no extra row appears.
QStringList labelsOf(const QList<Ifc3dTabRow>& rows)
{
    QStringList labels;
    for (const Ifc3dTabRow& row : rows)
        labels << row.label;
    return labels;
}

// A missing row returns a marker text, so a failed check tells it apart from a row with an empty
// value.
QString valueOf(const QList<Ifc3dTabRow>& rows, const QString& label)
{
    for (const Ifc3dTabRow& row : rows)
        if (row.label == label)
            return row.value;
    return QStringLiteral("<keine Zeile>");
}

} // namespace

TEST(Ifc3dElementFigures, NamesStoreysAndFiguresFromTheMetadata)
{
    const Ifc3dModelData model = elementModel();
    EXPECT_EQ(Ifc3dElementFigures::elementName(model, "W1"), "Wand Süd");
    // A name of blanks counts as no name, so the label of the type takes its place; an element the
    // model does not know is shown by its GUID.
    EXPECT_EQ(Ifc3dElementFigures::elementName(model, "D1"), Ifc3dPageState::typeName("IFCDOOR"));
    EXPECT_EQ(Ifc3dElementFigures::elementName(model, "gone"), "gone");
    EXPECT_EQ(Ifc3dElementFigures::storeyName(model, "W1"), "EG");
    // The storey exists but has no name, while X1 points to a storey that is not listed. Both give
    // an empty text.
    EXPECT_EQ(Ifc3dElementFigures::storeyName(model, "D1"), "");
    EXPECT_EQ(Ifc3dElementFigures::storeyName(model, "X1"), "");

    // A short list fills up with 0; a value that is no number counts as 0 instead of failing.
    const IfcElementQuantities door = Ifc3dElementFigures::gross(model, "D1");
    EXPECT_EQ(door.toList(), (std::array<double, 6>{0.2, 4.5, 0, 0, 0, 0}));
    EXPECT_EQ(Ifc3dElementFigures::gross(model, "X1").toList(), (std::array<double, 6>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Ifc3dElementFigures::gross(model, "gone"), IfcElementQuantities{});
    EXPECT_EQ(Ifc3dElementFigures::openings(model, "W1"), (std::vector<double>{0.8, 2.5}));
    EXPECT_TRUE(Ifc3dElementFigures::openings(model, "X1").empty()) << "\"o\" that is no list";
    EXPECT_TRUE(Ifc3dElementFigures::openings(model, "D1").empty());
}

TEST(Ifc3dElementFigures, OnlyOpeningsAboveTheLimitAreDeductedAndOnlyWhileDeducting)
{
    // The value just above 1.0 shows that the comparison is strict and has no tolerance as wide as
    // 1e-8: an opening of exactly 1.0 stays, the next one goes.
    const std::vector<double> openings{0.8, 1.0, 1.0 + 1e-8, 2.5};
    Ifc3dOpeningsRule rule;
    EXPECT_EQ(Ifc3dElementFigures::deducted(openings, rule), openings) << "limit 0: every opening";
    rule.areaLimit = 1.0;
    EXPECT_EQ(Ifc3dElementFigures::deducted(openings, rule), (std::vector<double>{1.0 + 1e-8, 2.5}));
    // The switch comes before the limit: with it off nothing is deducted, although two openings
    // are above 1.0.
    rule.deduct = false;
    EXPECT_TRUE(Ifc3dElementFigures::deducted(openings, rule).empty());
}

TEST(Ifc3dElementFigures, QuantityRowsWithAndWithoutTheDeduction)
{
    Ifc3dPageState state{Ifc3dPageArgs{}};
    state.setModel("k", elementModel());
    state.setOpeningsRule({true, 1.0, std::nullopt});
    const QList<Ifc3dTabRow> net = Ifc3dElementFigures::quantityRows(state, "W1");
    EXPECT_EQ(labelsOf(net), (QStringList{"Öffnungen", "Brutto", "Volumen netto", "Ansichtsfl. netto", "Oberfläche",
                                          "Länge × Breite", "Höhe"}));
    // The row lists both openings of the wall, including the 0.80 m² one that is too small to be
    // deducted.
    EXPECT_EQ(valueOf(net, "Öffnungen"), "2 · 0,80 m², 2,50 m²");
    EXPECT_EQ(valueOf(net, "Brutto"), "5,000 m³ · 20,000 m²");
    // Only the larger opening goes: 2.5 m² of face, 2.5 × 0.25 m of volume.
    EXPECT_EQ(valueOf(net, "Ansichtsfl. netto"), "17,500 m²");
    // The gross volume of 5 m³ loses 2.5 × 0.25 = 0.625 m³, which leaves 4.375.
    EXPECT_EQ(valueOf(net, "Volumen netto"), "4,375 m³");
    EXPECT_EQ(valueOf(net, "Oberfläche"), "40,000 m²");
    EXPECT_EQ(valueOf(net, "Länge × Breite"), "8,000 × 0,250 m");
    EXPECT_EQ(valueOf(net, "Höhe"), "2,500 m");

    state.setOpeningsRule({false, 1.0, std::nullopt});
    const QList<Ifc3dTabRow> gross = Ifc3dElementFigures::quantityRows(state, "W1");
    // "Öffnungen" and "Brutto" stay because the wall still has openings; only the "netto" in the
    // two labels goes.
    EXPECT_EQ(labelsOf(gross), (QStringList{"Öffnungen", "Brutto", "Volumen", "Ansichtsfläche", "Oberfläche",
                                            "Länge × Breite", "Höhe"}));
    EXPECT_EQ(valueOf(gross, "Volumen"), "5,000 m³");
    EXPECT_EQ(valueOf(gross, "Ansichtsfläche"), "20,000 m²");

    // Deducting with no opening above the limit keeps the plain labels; without openings no
    // "Öffnungen" and "Brutto"; a take-off adds "LV".
    state.setOpeningsRule({true, 3.0, std::nullopt});
    // The first two rows are skipped, as they do not depend on the limit; the next two carry the
    // labels in question.
    EXPECT_EQ(labelsOf(Ifc3dElementFigures::quantityRows(state, "W1")).mid(2, 2),
              (QStringList{"Volumen", "Ansichtsfläche"}));
    // Only the door is assigned, and it has no openings, so one call shows both the added "LV" row
    // and the two absent ones.
    state.setAllAssigned({"D1"});
    const QList<Ifc3dTabRow> door = Ifc3dElementFigures::quantityRows(state, "D1");
    EXPECT_EQ(labelsOf(door), (QStringList{"Volumen", "Ansichtsfläche", "Oberfläche", "Länge × Breite", "Höhe", "LV"}));
    EXPECT_EQ(valueOf(door, "LV"), "einer LV-Position zugeordnet");
}

TEST(Ifc3dElementFigures, IdentityRowsShowMaterialAndTypeOnlyWhenKnown)
{
    const Ifc3dModelData model = elementModel();
    IfcElementInfo info;
    info.objectType = "WT-25";
    // The summary is passed as a pointer and may be null, as for the door below; the type row
    // comes from it, the material from the model.
    const QList<Ifc3dTabRow> wall = Ifc3dElementFigures::identityRows(model, "W1", &info);
    EXPECT_EQ(labelsOf(wall), (QStringList{"Bauteilart", "Material", "Typ", "Geschoss"}));
    EXPECT_EQ(valueOf(wall, "Material"), "Beton C25/30");
    EXPECT_EQ(valueOf(wall, "Typ"), "WT-25");
    // No material, no summary: neither row; a storey without a name shows the dash.
    const QList<Ifc3dTabRow> door = Ifc3dElementFigures::identityRows(model, "D1", nullptr);
    EXPECT_EQ(labelsOf(door), (QStringList{"Bauteilart", "Geschoss"}));
    EXPECT_EQ(valueOf(door, "Geschoss"), "–");
    // An empty type counts as unknown and drops its row, just like a missing summary.
    info.objectType.clear();
    EXPECT_EQ(labelsOf(Ifc3dElementFigures::identityRows(model, "W1", &info)),
              (QStringList{"Bauteilart", "Material", "Geschoss"}));
}

TEST(Ifc3dElementFigures, PropertiesDropTheirSetNameAndStopAtSixty)
{
    IfcElementInfo info;
    // Only the text up to the first dot is cut off, so "A.B.C" becomes "B.C". A name without a dot
    // stays whole, and an empty value is shown as a dash.
    info.properties = {{"Pset_WallCommon.IsExternal", "Ja"}, {"Ohne Satz", "1"}, {"A.B.C", ""}};
    // Together with the three above this makes 75 properties, well over the limit.
    for (int i = 0; i < 72; ++i)
        info.properties.push_back({QStringLiteral("Pset_X.P%1").arg(i), QString::number(i)});
    const QList<Ifc3dTabRow> rows = Ifc3dElementFigures::propertyRows(info);
    ASSERT_EQ(rows.size(), Ifc3dElementFigures::propertyLimit);
    EXPECT_EQ(rows[0], (Ifc3dTabRow{"IsExternal", "Ja"}));
    EXPECT_EQ(rows[1], (Ifc3dTabRow{"Ohne Satz", "1"}));
    EXPECT_EQ(rows[2], (Ifc3dTabRow{"B.C", "–"}));
    // After the three special rows 57 places are left, which P0 to P56 fill.
    EXPECT_EQ(rows.last().label, "P56");
}

TEST(Ifc3dElementFigures, MessagesOfTheRoomActions)
{
    EXPECT_EQ(Ifc3dElementFigures::pickerTitle(1), "Raum zuweisen");
    EXPECT_EQ(Ifc3dElementFigures::pickerTitle(4), "4 Bauteile einem Raum zuweisen");
    EXPECT_EQ(Ifc3dElementFigures::assignedMessage(1, "0.14 · Flur"), "1 Bauteil → Raum 0.14 · Flur");
    // The room's label may itself contain "%1". With QString::arg calls in a chain, a later call
    // would replace that text, so the label has to come out untouched.
    EXPECT_EQ(Ifc3dElementFigures::assignedMessage(4, "%1 · Flur"), "4 Bauteile → Raum %1 · Flur");
    // The parts about spaces without a room and about elements assigned by hand appear only when
    // their number is not 0. The plural is fixed here, as "1 Bauteile" shows, unlike in
    // assignedMessage.
    const struct {
        qint64 assigned, spaces, withoutRoom, kept;
        const char* text;
    } cases[] = {
        {0, 0, 0, 0, "0 Bauteile über 0 Räume im Modell zugeordnet"},
        {7, 3, 1, 0,
         "7 Bauteile über 3 Räume im Modell zugeordnet · 1 Räume noch ohne Raum der Projektstruktur („In "
         "Projektstruktur übernehmen“)"},
        {2, 2, 0, 5, "2 Bauteile über 2 Räume im Modell zugeordnet · 5 von Hand zugewiesene bleiben"},
        {1, 2, 1, 1,
         "1 Bauteile über 2 Räume im Modell zugeordnet · 1 Räume noch ohne Raum der Projektstruktur („In "
         "Projektstruktur übernehmen“) · 1 von Hand zugewiesene bleiben"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ifc3dElementFigures::autoRoomsMessage(c.assigned, c.spaces, c.withoutRoom, c.kept),
                  QString::fromUtf8(c.text));
}
