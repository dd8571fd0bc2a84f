/*
 * Checks the logic behind a browser of building model elements: filtering by storey, type and
 * search text, counting types, and forming the titles, property groups and label rows to show. The
 * filter and count tests share one small summary and name elements by their index in it, so its
 * order is part of the expected results. An absent storey filter means no restriction, while an
 * empty one asks for what belongs to no storey. The naming tests mostly build their own elements,
 * in order to control which source of a name is blank.
 */
#include "core/bim/bim_browser.h"

#include <gtest/gtest.h>

namespace {

// The texts are decoded as UTF-8 because names such as "Außenwand Nord" go beyond ASCII.
IfcElementInfo browserElement(const char* guid, const char* type, const char* name, const char* storey)
{
    IfcElementInfo element;
    element.guid = QString::fromUtf8(guid);
    element.ifcType = QString::fromUtf8(type);
    element.name = QString::fromUtf8(name);
    element.storeyGuid = QString::fromUtf8(storey);
    return element;
}

// Two storeys, a wall and a door on each, a slab without storey.
IfcModelSummary browserSummary()
{
    IfcModelSummary summary;
    IfcStoreyInfo eg;
    eg.guid = QStringLiteral("S-EG");
    eg.name = QStringLiteral("EG");
    eg.longName = QStringLiteral("Erdgeschoss");
    eg.spaces = {IfcSpaceInfo{QStringLiteral("R1"), QStringLiteral("0.01"), QStringLiteral("Wohnen"),
                              QStringLiteral("S-EG"), 12.5, std::nullopt}};
    IfcStoreyInfo og;
    // This storey gets no name, and its space carries an empty storey GUID although it sits in the
    // storey's list. The tests use that contradiction to see which of the two counts.
    og.guid = QStringLiteral("S-OG");
    // A space whose storey is not known.
    og.spaces = {IfcSpaceInfo{QStringLiteral("R9"), QStringLiteral("9.99"), QStringLiteral("Schacht"), QString(),
                              std::nullopt, std::nullopt}};
    summary.storeys = {eg, og};
    IfcElementInfo wall = browserElement("2O2Fr$t4X7Zf8NOew3FLOH", "IfcWall", "Außenwand Nord", "S-EG");
    wall.material = QStringLiteral("Beton");
    // The expected index lists refer to this order: 0 wall, 1 and 3 doors, 2 standard wall, 4
    // slab. Inserting an element in between shifts them.
    summary.elements = {wall, browserElement("3abc", "IfcDoor", "Tür 1", "S-EG"),
                        browserElement("4abc", "IfcWallStandardCase", "AW-02", "S-OG"),
                        browserElement("5abc", "IfcDoor", "Tür 2", "S-OG"), browserElement("6abc", "IfcSlab", "", "")};
    // The slab has an empty name, so a search for "platte" can succeed only through the tag.
    summary.elements[4].tag = QStringLiteral("Platte");
    return summary;
}

std::vector<int> passing(const IfcModelSummary& summary, std::optional<QString> storey, std::optional<QString> type,
                         const QString& search)
{
    return BimBrowser::filtered(summary, BimBrowserFilter{std::move(storey), std::move(type), search});
}

} // namespace

TEST(BimBrowserFilter, StoreyTypeAndSearchNarrowTheElementsInSummaryOrder)
{
    const IfcModelSummary summary = browserSummary();
    // The conditions apply together: S-EG holds elements 0 and 1, IfcDoor holds 1 and 3, and both
    // leave 1. Blanks around the search text and its case do not matter, as "  WAND " shows.
    const struct {
        std::optional<QString> storey;
        std::optional<QString> type;
        const char* search;
        std::vector<int> expected;
    } cases[] = {
        {std::nullopt, std::nullopt, "", {0, 1, 2, 3, 4}},
        {QStringLiteral("S-OG"), std::nullopt, "", {2, 3}},
        {QString(), std::nullopt, "", {4}}, // "Ohne Geschoss"
        {std::nullopt, QStringLiteral("IfcDoor"), "", {1, 3}},
        {QStringLiteral("S-EG"), QStringLiteral("IfcDoor"), "", {1}},
        {std::nullopt, std::nullopt, "  WAND ", {0, 2}},             // a name, and the German label of the second
        {std::nullopt, std::nullopt, "beton", {0}},                  // material
        {std::nullopt, std::nullopt, "platte", {4}},                 // tag
        {std::nullopt, std::nullopt, "2o2fr$t4x7zf8noew3floh", {0}}, // the whole GUID in any case
        {std::nullopt, std::nullopt, "2O2Fr$t4", {}},                // never a part of it
        {std::nullopt, std::nullopt, "Fenster", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passing(summary, c.storey, c.type, QString::fromUtf8(c.search)), c.expected) << c.search;
}

TEST(BimBrowserFilter, TheSearchFindsWhatQtsCaseInsensitiveSearchFinds)
{
    // Texts in and beyond ASCII (a Kelvin sign folds to "k", a capital sharp s to "ß"), surrogate
    // pairs on either side.
    const struct {
        const char* text;
        const char* needle;
    } cases[] = {
        {"Außenwand Nord", "WAND"},
        {"Außenwand Nord", "nord"},
        {"AW-02", "aw-0"},
        {"wwand", "wand"},
        {"aab", "ab"},
        {"wan", "wand"},
        {"Tür 1", "TÜR"},
        {"Türblatt", "BLATT"},
        {"Blatt Tür", "tt t"},
        {"\u212Aabel", "kab"},
        {"Kabel", "kab"},
        {"STRASSE", "straße"},
        {"ΣΟΦΊΑ", "σοφ"},
        {"MASS \u1E9E", "ß"},
        {"Raum \U0001F600 Nord", "NORD"},
        {"\U0001F600x", "\U0001F600X"},
        {"Beton C25/30", "c25/3"},
        {"Beton C25/30", "c26"},
        {"x", "xy"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // The needle is lowered before the call, as matchesSearch takes it here; the reference
        // ignores case anyway and gets the same needle.
        const QString needle = QString::fromUtf8(c.needle).toLower();
        // The GUID, type and empty name contain none of the needles, so a match can come only from
        // the material.
        IfcElementInfo element = browserElement("G-1", "IfcQ", "", "");
        element.material = text;
        EXPECT_EQ(BimBrowser::matchesSearch(element, needle), text.contains(needle, Qt::CaseInsensitive))
            << c.text << " / " << c.needle;
    }
}

TEST(BimBrowserFilter, ChipsCountTheStoreysTypesLargestFirst)
{
    const IfcModelSummary summary = browserSummary();
    using Chips = std::vector<std::pair<QString, int>>;
    // Without a storey the four types are counted over the whole summary: two doors, and one each
    // of the others.
    const Chips all = BimBrowser::typeChips(summary, std::nullopt);
    ASSERT_EQ(all.size(), 4U);
    EXPECT_EQ(all[0], (std::pair<QString, int>{QStringLiteral("IfcDoor"), 2}));
    EXPECT_EQ(all[1].first, "IfcWall"); // equal counts keep their first-seen order
    EXPECT_EQ(BimBrowser::typeChips(summary, QStringLiteral("S-OG")),
              (Chips{{QStringLiteral("IfcWallStandardCase"), 1}, {QStringLiteral("IfcDoor"), 1}}));
    // The empty storey selects only the slab, unlike std::nullopt above, which selects everything.
    EXPECT_EQ(BimBrowser::typeChips(summary, QString()), (Chips{{QStringLiteral("IfcSlab"), 1}}));
    EXPECT_EQ(BimBrowser::withoutStorey(summary), 1);
    // The storey GUID held by the space decides, not the list it sits in. R9 is therefore missing
    // under S-OG and appears when the empty storey is asked for.
    EXPECT_EQ(BimBrowser::spacesOf(summary, std::nullopt).size(), 2U);
    EXPECT_TRUE(BimBrowser::spacesOf(summary, QStringLiteral("S-OG")).empty());
    const std::vector<const IfcSpaceInfo*> loose = BimBrowser::spacesOf(summary, QString());
    ASSERT_EQ(loose.size(), 1U);
    EXPECT_EQ(loose[0]->number, "9.99");
}

TEST(BimBrowserNames, TheFirstNonBlankOfNameObjectTypeTagAndNameLikeProperties)
{
    // Sets only the sources of a name, so each call shows which one is used when those before it
    // are blank.
    const auto named = [](const char* name, const char* objectType, const char* tag, IfcProperties properties) {
        IfcElementInfo element;
        element.ifcType = QStringLiteral("IfcDoor");
        element.name = QString::fromUtf8(name);
        element.objectType = QString::fromUtf8(objectType);
        element.tag = QString::fromUtf8(tag);
        element.properties = std::move(properties);
        return BimBrowser::displayName(element);
    };
    // Blanks decide only whether a text is skipped; the chosen one is returned untrimmed.
    EXPECT_EQ(named(" Tür ", "T90", "7", {}), " Tür ");
    EXPECT_EQ(named("  ", "T90", "7", {}), "T90");
    EXPECT_EQ(named("", " ", "7", {}), "7");
    EXPECT_EQ(named("", "", "", {{"Pset_X.Bezeichnung", "  Tür 1 "}}), "  Tür 1 ");
    // Breite is no name-like property and the NAME value is blank, so the search goes on to
    // Reference.
    EXPECT_EQ(named("", "", "", {{"Pset_X.Breite", "0,9"}, {"Pset_X.NAME", " "}, {"Ref.Reference", "D-1"}}), "D-1");
    // A key without a dot is not taken as a name, even when it reads "Name".
    EXPECT_EQ(named("", "", "", {{"Name", "ohne Punkt"}}), "(ohne Name)");

    IfcElementInfo nameless;
    nameless.ifcType = QStringLiteral("IfcDoor");
    // With no name at all the title falls back to the German label of the type, where displayName
    // gives "(ohne Name)".
    EXPECT_EQ(BimBrowser::propertyTitle(nameless), "Tür");
    IfcStoreyInfo storey;
    EXPECT_EQ(BimBrowser::storeyTitle(storey), "(ohne Name)");
}

TEST(BimBrowserNames, PropertiesAreGroupedAtTheFirstDotInOrderOfFirstUse)
{
    // "A.B.C" splits into "A" and "B.C". A dot in first place leaves no group name, so ".x" keeps
    // its whole key and joins "Breite", which has no dot, in the general group.
    const std::vector<BimPropertyGroup> groups = BimBrowser::propertyGroups({{"Pset_WallCommon.FireRating", "F90"},
                                                                             {".x", "1"},
                                                                             {"A.B.C", "2"},
                                                                             {"Pset_WallCommon.IsExternal", "ja"},
                                                                             {"Breite", "0,3"}});
    ASSERT_EQ(groups.size(), 3U);
    EXPECT_EQ(groups[0].name, "Pset_WallCommon");
    // The second entry joins the group opened by the first, although other groups were opened in
    // between.
    EXPECT_EQ(groups[0].properties,
              (std::vector<std::pair<QString, QString>>{{"FireRating", "F90"}, {"IsExternal", "ja"}}));
    EXPECT_EQ(groups[1].name, "Allgemein");
    EXPECT_EQ(groups[1].properties, (std::vector<std::pair<QString, QString>>{{".x", "1"}, {"Breite", "0,3"}}));
    EXPECT_EQ(groups[2].name, "A");
    EXPECT_EQ(groups[2].properties[0].first, "B.C");
}

TEST(BimBrowserNames, LabelRowsAndMeasures)
{
    const IfcModelSummary summary = browserSummary();
    // A copy, so that the added tag does not change the summary, which is also passed for looking
    // up the storey's title.
    IfcElementInfo wall = summary.elements[0];
    wall.tag = QStringLiteral("W1");
    const auto rows = BimBrowser::labelRows(summary, wall);
    const std::vector<std::pair<QString, QString>> expected{{"Bauteilart", "Wand (IfcWall)"},
                                                            {"Kennung", "W1"},
                                                            {"Material", "Beton"},
                                                            {"Geschoss", "EG · Erdgeschoss"},
                                                            {"GUID", "2O2Fr$t4X7Zf8NOew3FLOH"}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(BimBrowser::labelRows(summary, summary.elements[4])[1],
              (std::pair<QString, QString>{"Kennung", "Platte"}));
    // The slab has neither material nor storey; a missing value is shown as a dash instead of an
    // empty text.
    EXPECT_EQ(BimBrowser::labelRows(summary, summary.elements[4])[2].second, "–");
    // The flag asks for a plus sign, which zero gets too. A negative height keeps its minus sign.
    EXPECT_EQ(BimBrowser::elevation(0.0, true), "+0,00 m");
    EXPECT_EQ(BimBrowser::elevation(3.0, false), "3,00 m");
    EXPECT_EQ(BimBrowser::elevation(-2.5, true), "-2,50 m");
    EXPECT_EQ(BimBrowser::area(12.5), "12,50 m²");
}
