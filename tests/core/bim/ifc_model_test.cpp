/*
 * Feeds whole models to IfcModelReader and compares the summary with expected values: two sample
 * houses from the fixture, and small models put together from records in the tests. Records link
 * to each other by number, so a relation such as containment, aggregation or property assignment
 * connects an element to its storey, parts, properties, type and material. The tests follow those
 * links for order, units, limits and cycles. At the end the same reader runs as a task, where
 * progress, errors and cancelling arrive through the event loop.
 */
#include "core/bim/ifc_model.h"

#include "core/bim/ifc_labels.h"
#include "core/bim/ifc_step.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_task.h"
#include "support/error_of.h"
#include "support/ifc_fixture.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <gtest/gtest.h>

namespace {

QByteArray stepFile(const QByteArray& records)
{
    return IfcFixture::records(records);
}

// A project in millimetres with one storey at 3000 and one wall contained in it; `more` adds records.
QByteArray oneWall(const QByteArray& more, const QByteArray& wallArgs = "'W1',$,'Wand',$,$,$,$,'T1'")
{
    // Numbers #1 to #6 are taken, so added records start at #7 or above. They reach the wall as #5
    // and the storey as #4.
    return stepFile("#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
                    "#2=IFCUNITASSIGNMENT((#1));\n"
                    "#3=IFCPROJECT('P',$,'Projekt',$,$,$,$,$,#2);\n"
                    "#4=IFCBUILDINGSTOREY('S1',$,'EG',$,$,$,$,'Erdgeschoss',.ELEMENT.,3000.);\n"
                    "#5=IFCWALL(" +
                    wallArgs +
                    ");\n"
                    "#6=IFCRELCONTAINEDINSPATIALSTRUCTURE('R1',$,$,$,(#5),#4);\n" +
                    more);
}

QString property(const IfcElementInfo& element, const QString& key)
{
    for (const auto& [k, v] : element.properties)
        if (k == key)
            return v;
    return QStringLiteral("<none>");
}

TEST(IfcModelReader, ReadsTheIfc2x3HouseAsItsTruthSays)
{
    const ordered_json truth = IfcFixture::truth().at("haus_ifc2x3.ifc");
    const IfcModelSummary summary = IfcModelReader::read(IfcFixture::house2x3());
    EXPECT_EQ(summary.schema, QStringLiteral("IFC2X3"));
    EXPECT_EQ(summary.application, QStringLiteral("Zarnova Testmodell 1.0"));
    EXPECT_EQ(summary.project, QStringLiteral("Haus Lindenweg"));
    EXPECT_EQ(summary.site, QStringLiteral("Grundstück"));
    EXPECT_DOUBLE_EQ(summary.lengthUnit, 0.001);
    // The sizes must agree before the loop, which uses the same index for both lists.
    ASSERT_EQ(summary.storeys.size(), truth.at("storeys").size());
    for (qsizetype i = 0; i < summary.storeys.size(); ++i) {
        const ordered_json& expected = truth.at("storeys").at(size_t(i));
        EXPECT_EQ(summary.storeys[i].guid.toStdString(), expected.at("guid").get<std::string>());
        EXPECT_EQ(summary.storeys[i].name.toStdString(), expected.at("name").get<std::string>());
        // The -1 stands in for an absent elevation, so that it cannot pass for a storey at 0.
        EXPECT_DOUBLE_EQ(summary.storeys[i].elevation.value_or(-1), expected.at("elevation").get<double>());
    }
    // The label joins the short and the long name of a storey. Where both are the same, a later
    // test expects the name just once.
    EXPECT_EQ(summary.storeys[0].label(), QStringLiteral("EG · Erdgeschoss"));
    // Spaces under their storeys by number in code units: 1.10 before 1.2.
    std::vector<std::string> spaces;
    for (const IfcStoreyInfo& storey : summary.storeys)
        for (const IfcSpaceInfo& space : storey.spaces) {
            spaces.push_back(space.number.toStdString());
            EXPECT_EQ(space.storeyGuid, storey.guid);
        }
    EXPECT_EQ(spaces, (std::vector<std::string>{"1.10", "1.2", "2.1"}));
    EXPECT_EQ(summary.spaceCount(), 3);
    EXPECT_DOUBLE_EQ(summary.storeys[0].spaces[0].area.value_or(0), 15.75);
    // The elements in containment order, the stair followed by its flights; no opening or space.
    ordered_json elements = ordered_json::array();
    // Building one array and comparing it as a whole checks order, number and fields together.
    // ordered_json also compares the order of keys, so they are added in the order the truth uses.
    for (const IfcElementInfo& e : summary.elements)
        elements.push_back({{"guid", e.guid.toStdString()},
                            {"ifcType", e.ifcType.toStdString()},
                            {"name", e.name.toStdString()},
                            {"storeyGuid", e.storeyGuid.toStdString()},
                            {"material", e.material.toStdString()}});
    EXPECT_EQ(elements, truth.at("elements"));
    // The file counts in millimetres, and the reader gives lengths in metres with their unit.
    EXPECT_EQ(property(summary.elements[0], QStringLiteral("Pset_WallCommon.Dicke")), QStringLiteral("0.3 m"));
    EXPECT_EQ(property(summary.elements[0], QStringLiteral("Pset_WallCommon.IsExternal")), QStringLiteral("Ja"));
    // Largest count first, ties in the order first met.
    ASSERT_GE(summary.typeCounts.size(), 3u);
    EXPECT_EQ(summary.typeCounts[0], (std::pair<QString, int>{QStringLiteral("IfcWallStandardCase"), 4}));
    EXPECT_EQ(summary.typeCounts[1], (std::pair<QString, int>{QStringLiteral("IfcWindow"), 2}));
    EXPECT_EQ(summary.typeCounts[2], (std::pair<QString, int>{QStringLiteral("IfcStairFlight"), 2}));
    EXPECT_EQ(summary.typeCounts[3].first, QStringLiteral("IfcDoor"));
    // Holds only if each element is counted under one storey; an element without a storey or
    // counted twice would break the sum.
    EXPECT_EQ(summary.storeys[0].elementCount + summary.storeys[1].elementCount, int(summary.elements.size()));
}

TEST(IfcModelReader, FormatsPropertiesAndQuantities)
{
    // One set with a property for each kind of formatting, one set of quantities, a type with its
    // own set, and a layered material. The properties and the quantities each have their own
    // relation to wall #5, and the order of these relations decides the order of the results.
    const QByteArray more =
        "#10=IFCPROPERTYSINGLEVALUE('Laenge',$,IFCLENGTHMEASURE(3000.),$);\n"
        "#11=IFCPROPERTYSINGLEVALUE('Flaeche',$,IFCAREAMEASURE(25.),$);\n"
        "#12=IFCPROPERTYSINGLEVALUE('A',$,IFCREAL(2.0004),$);\n"
        "#13=IFCPROPERTYSINGLEVALUE('B',$,IFCREAL(2.0006),$);\n"
        "#14=IFCPROPERTYSINGLEVALUE('C',$,IFCREAL(-1.5),$);\n"
        "#15=IFCPROPERTYSINGLEVALUE('D',$,IFCREAL(-0.0001),$);\n"
        "#16=IFCPROPERTYSINGLEVALUE('T',$,IFCBOOLEAN(.T.),$);\n"
        "#17=IFCPROPERTYSINGLEVALUE('F',$,IFCBOOLEAN(.F.),$);\n"
        "#18=IFCPROPERTYSINGLEVALUE('U',$,IFCLOGICAL(.U.),$);\n"
        "#19=IFCPROPERTYENUMERATEDVALUE('E',$,(IFCLABEL('rot'),IFCLABEL(''),IFCLABEL('blau')),$);\n"
        "#20=IFCPROPERTYSINGLEVALUE('Text',$,IFCLABEL(' F90 '),$);\n"
        "#21=IFCPROPERTYSET('G1',$,'Pset',$,(#10,#11,#12,#13,#14,#15,#16,#17,#18,#19,#20));\n"
        "#30=IFCQUANTITYAREA('Flaeche',$,$,25.,$);\n#31=IFCQUANTITYVOLUME('Volumen',$,$,2.5,$);\n"
        "#32=IFCQUANTITYWEIGHT('Gewicht',$,$,12.,$);\n#33=IFCQUANTITYLENGTH('Hoehe',$,$,2500.,$);\n"
        "#34=IFCQUANTITYCOUNT('Anzahl',$,$,3.,$);\n"
        "#35=IFCELEMENTQUANTITY('G2',$,'Qto',$,$,(#30,#31,#32,#33,#34));\n"
        "#36=IFCRELDEFINESBYPROPERTIES('G3',$,$,$,(#5),#21);\n#37=IFCRELDEFINESBYPROPERTIES('G4',$,$,$,(#5),#35);\n"
        // A type whose set gives a value for a property the element has too, and one more.
        "#40=IFCPROPERTYSINGLEVALUE('Text',$,IFCLABEL('F30'),$);\n#41=IFCPROPERTYSINGLEVALUE('Neu',$,IFCLABEL('x'),$);"
        "\n"
        "#42=IFCPROPERTYSET('G5',$,'Pset',$,(#40,#41));\n"
        "#43=IFCWALLTYPE('G6',$,'Typname',$,$,(#42),$,$,$,.STANDARD.);\n"
        "#44=IFCRELDEFINESBYTYPE('G7',$,$,$,(#5),#43);\n"
        "#50=IFCMATERIAL('Beton',$,$);\n#51=IFCMATERIAL('D\\X2\\00E4\\X0\\mmung',$,$);\n"
        "#52=IFCMATERIALLAYER(#50,200.,$,$,$,$,$);\n#53=IFCMATERIALLAYER(#51,100.,$,$,$,$,$);\n"
        "#54=IFCMATERIALLAYERSET((#52,#53),$,$);\n#55=IFCMATERIALLAYERSETUSAGE(#54,.AXIS2.,.POSITIVE.,0.,$);\n"
        "#56=IFCRELASSOCIATESMATERIAL('G8',$,$,$,(#5),#55);\n";
    const IfcModelSummary summary = IfcModelReader::read(oneWall(more));
    ASSERT_EQ(summary.elements.size(), 1);
    const IfcElementInfo& wall = summary.elements[0];
    // Lengths are scaled, 3000 mm to "3 m", but an area stays 25 and gets its unit only as a
    // quantity. Numbers keep three decimals at most: 2.0004 gives "2", 2.0006 gives "2.001", and
    // -0.0001 gives "0" without a sign. The empty label drops out of the enumeration. The type's
    // F30 replaces the element's F90 in its old place, while the new property from the type goes
    // to the end.
    const std::pair<const char*, QString> expected[] = {
        {"Pset.Laenge", "3 m"},    {"Pset.Flaeche", "25"},   {"Pset.A", "2"},        {"Pset.B", "2.001"},
        {"Pset.C", "-1.5"},        {"Pset.D", "0"},          {"Pset.T", "Ja"},       {"Pset.F", "Nein"},
        {"Pset.U", "–"},           {"Pset.E", "rot, blau"},  {"Pset.Text", "F30"},   {"Qto.Flaeche", "25 m²"},
        {"Qto.Volumen", "2.5 m³"}, {"Qto.Gewicht", "12 kg"}, {"Qto.Hoehe", "2.5 m"}, {"Qto.Anzahl", "3"},
        {"Pset.Neu", "x"},
    };
    // Must be an ASSERT, as the loop below reads the list by index. There are 11 properties, 5
    // quantities and 1 property added by the type.
    ASSERT_EQ(wall.properties.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(wall.properties[i].first, QString::fromLatin1(expected[i].first));
        EXPECT_EQ(wall.properties[i].second, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(wall.material, QStringLiteral("Beton / Dämmung"));
    // The wall's own ObjectType is null here, so the name of its type fills in.
    EXPECT_EQ(wall.objectType, QStringLiteral("Typname"));
    EXPECT_EQ(wall.tag, QStringLiteral("T1"));
    EXPECT_EQ(summary.storeys[0].elevation.value_or(0), 3.0);
    EXPECT_EQ(summary.storeys[0].elementCount, 1);

    // The element's own ObjectType wins over its type's name.
    const IfcModelSummary own = IfcModelReader::read(oneWall(more, "'W1',$,'Wand',$,'Eigener Typ',$,$,$"));
    EXPECT_EQ(own.elements[0].objectType, QStringLiteral("Eigener Typ"));
}

TEST(IfcModelReader, KeepsSixtyPropertiesAtMost)
{
    // Properties P0 to P60 are 61, one more than the limit, and the type adds another that finds
    // no room either.
    QByteArray more;
    QByteArray refs;
    for (int i = 0; i < 61; ++i) {
        more += "#" + QByteArray::number(100 + i) + "=IFCPROPERTYSINGLEVALUE('P" + QByteArray::number(i) +
                "',$,IFCINTEGER(" + QByteArray::number(i) + "),$);\n";
        // The comma goes before each reference but the first, giving #100,#101 and so on; a
        // leading or trailing comma would spoil the list.
        refs += (i ? ",#" : "#") + QByteArray::number(100 + i);
    }
    more += "#200=IFCPROPERTYSET('G1',$,'S',$,(" + refs +
            "));\n#201=IFCRELDEFINESBYPROPERTIES('G2',$,$,$,(#5),#200);\n"
            "#202=IFCPROPERTYSINGLEVALUE('Typ',$,IFCLABEL('x'),$);\n#203=IFCPROPERTYSET('G3',$,'T',$,(#202));\n"
            "#204=IFCWALLTYPE('G4',$,'Typ',$,$,(#203),$,$,$,.STANDARD.);\n#205=IFCRELDEFINESBYTYPE('G5',$,$,$,(#5),#"
            "204);\n";
    const IfcModelSummary summary = IfcModelReader::read(oneWall(more));
    ASSERT_EQ(summary.elements[0].properties.size(), 60u);
    // The first sixty are kept in file order. P60 and the type's property are dropped, and nothing
    // already read is pushed out.
    EXPECT_EQ(summary.elements[0].properties.back().first, QStringLiteral("S.P59"));
}

TEST(IfcModelReader, ReadsLengthUnits)
{
    // A conversion-based unit beats the SI unit beside it, and its name is matched without regard
    // to letter case: FOOT gives 0.3048 and inch gives 0.0254. The records #8 and #9 they refer to
    // do not exist, so the name has to be enough.
    const struct {
        QByteArray units;
        double length;
    } cases[] = {
        {"#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n#2=IFCUNITASSIGNMENT((#1));\n", 0.001},
        {"#1=IFCSIUNIT(*,.LENGTHUNIT.,.CENTI.,.METRE.);\n#2=IFCUNITASSIGNMENT((#1));\n", 0.01},
        {"#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#7=IFCCONVERSIONBASEDUNIT(#8,.LENGTHUNIT.,'FOOT',#9);\n"
         "#2=IFCUNITASSIGNMENT((#1,#7));\n",
         0.3048},
        {"#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n#7=IFCCONVERSIONBASEDUNIT(#8,.LENGTHUNIT.,'inch',#9);\n"
         "#2=IFCUNITASSIGNMENT((#1,#7));\n",
         0.0254},
        // Without an assignment every unit of the file counts; the first SI length unit sets it.
        {"#1=IFCSIUNIT(*,.LENGTHUNIT.,.KILO.,.METRE.);\n#7=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n", 1000.0},
        // Only the assigned metre counts, not a decimetre of lower number that nothing assigns.
        {"#1=IFCSIUNIT(*,.LENGTHUNIT.,.DECI.,.METRE.);\n#7=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"
         "#2=IFCUNITASSIGNMENT((#7));\n",
         1.0},
    };
    for (const auto& c : cases) {
        // The project refers to the assignment #2 only where the case has one. Otherwise the
        // argument is null, which leads to the search through the units of the file.
        QByteArray records = c.units + "#3=IFCPROJECT('P',$,'P',$,$,$,$,$," +
                             (c.units.contains("IFCUNITASSIGNMENT") ? QByteArray("#2") : QByteArray("$")) + ");\n";
        EXPECT_DOUBLE_EQ(IfcModelReader::read(stepFile(records)).lengthUnit, c.length) << c.units.constData();
    }
    // The two houses differ in their angle unit: degrees give π / 180, about 0.01745, and radians
    // give 1.
    IfcStepFile degrees = IfcStepFile::parse(IfcFixture::house4());
    EXPECT_DOUBLE_EQ(ifcModelUnits(degrees).planeAngle, 0.017453292519943295);
    IfcStepFile radians = IfcStepFile::parse(IfcFixture::house2x3());
    EXPECT_DOUBLE_EQ(ifcModelUnits(radians).planeAngle, 1.0);
}

TEST(IfcModelReader, PutsSpacesUnderTheirStoreyOrTheLowest)
{
    // Three spaces are aggregated under OG, and 0.1 belongs to no storey. The elevations are 3, 0
    // and none, in that file order, so the storeys have to be sorted. One quantity and one
    // property offer areas to the spaces.
    const QByteArray records =
        "#1=IFCBUILDINGSTOREY('S1',$,'OG',$,$,$,$,$,.ELEMENT.,3.);\n"
        "#2=IFCBUILDINGSTOREY('S2',$,'EG',$,$,$,$,'EG',.ELEMENT.,0.);\n"
        "#3=IFCBUILDINGSTOREY('S3',$,'UG',$,$,$,$,$,.ELEMENT.,$);\n"
        "#10=IFCSPACE('R1',$,'1.9',$,$,$,$,'Bad',.ELEMENT.,.SPACE.,$);\n"
        "#11=IFCSPACE('R2',$,'1.10',$,$,$,$,'Kueche',.ELEMENT.,.SPACE.,$);\n"
        "#12=IFCSPACE('R3',$,'1.2',$,$,$,$,'Wohnen',.ELEMENT.,.SPACE.,$);\n"
        "#13=IFCSPACE('R4',$,'0.1',$,$,$,$,'Ohne',.ELEMENT.,.SPACE.,$);\n"
        "#20=IFCRELAGGREGATES('A1',$,$,$,#1,(#10,#11,#12));\n"
        "#30=IFCPROPERTYSINGLEVALUE('NetFloorArea',$,IFCAREAMEASURE(12.5),$);\n"
        "#31=IFCPROPERTYSET('P1',$,'Pset',$,(#30));\n"
        "#32=IFCQUANTITYAREA('GrossFloorArea',$,$,14.,$);\n#33=IFCELEMENTQUANTITY('P2',$,'Qto',$,$,(#32));\n"
        "#34=IFCRELDEFINESBYPROPERTIES('P3',$,$,$,(#10),#33);\n#35=IFCRELDEFINESBYPROPERTIES('P4',$,$,$,(#10,#11),#31);"
        "\n";
    const IfcModelSummary summary = IfcModelReader::read(stepFile(records));
    ASSERT_EQ(summary.storeys.size(), 3);
    // Equal elevations (none counts as 0) keep the file order.
    EXPECT_EQ(summary.storeys[0].name, QStringLiteral("EG"));
    // Name and long name are both EG here, so the label does not repeat it.
    EXPECT_EQ(summary.storeys[0].label(), QStringLiteral("EG"));
    EXPECT_EQ(summary.storeys[1].name, QStringLiteral("UG"));
    // An absent elevation counts as 0 for sorting but stays absent in the result.
    EXPECT_FALSE(summary.storeys[1].elevation.has_value());
    const QList<IfcSpaceInfo>& og = summary.storeys[2].spaces;
    ASSERT_EQ(og.size(), 3);
    // The numbers are compared as text: at the third character 1 comes before 2 and 2 before 9, so
    // 1.10 leads although it was recorded second.
    EXPECT_EQ(og[0].number, QStringLiteral("1.10"));
    EXPECT_EQ(og[1].number, QStringLiteral("1.2"));
    EXPECT_EQ(og[2].number, QStringLiteral("1.9"));
    // The quantity came first for 1.9, the property for 1.10.
    EXPECT_EQ(og[2].area.value_or(0), 14.0);
    EXPECT_EQ(og[0].area.value_or(0), 12.5);
    // No relation gives space 1.2 an area, and it is left absent instead of becoming 0.
    EXPECT_FALSE(og[1].area.has_value());
    ASSERT_EQ(summary.storeys[0].spaces.size(), 1);
    // The space without a storey goes to the lowest one. EG and UG both sort as 0, and EG, first
    // in the file, takes it.
    EXPECT_EQ(summary.storeys[0].spaces[0].storeyGuid, QStringLiteral("S2"));
    EXPECT_EQ(summary.spaceCount(), 4);

    // Without any storey there is nowhere to put the space, so it does not appear or count.
    const IfcModelSummary none =
        IfcModelReader::read(stepFile("#13=IFCSPACE('R4',$,'0.1',$,$,$,$,'Ohne',.ELEMENT.,.SPACE.,$);\n"));
    EXPECT_TRUE(none.storeys.isEmpty());
    EXPECT_EQ(none.spaceCount(), 0);
}

TEST(IfcModelReader, WalksContainedElementsAndTheirPartsOnce)
{
    // #5 is contained twice; #7 and #12 are openings; #8 has no GlobalId; #20.. is a chain of nine levels.
    QByteArray records = "#1=IFCBUILDINGSTOREY('S1',$,'EG',$,$,$,$,$,.ELEMENT.,0.);\n"
                         "#5=IFCWALL('W1',$,'Wand',$,$,$,$,$);\n#7=IFCOPENINGELEMENT('O1',$,$,$,$,$,$,$);\n"
                         "#8=IFCWALL($,$,'Ohne',$,$,$,$,$);\n#9=IFCSLAB('D1',$,'Decke',$,$,$,$,$,.FLOOR.);\n"
                         "#12=IFCOPENINGSTANDARDCASE('O2',$,$,$,$,$,$,$,.OPENING.);\n"
                         "#10=IFCRELCONTAINEDINSPATIALSTRUCTURE('R1',$,$,$,(#5,#7,#8,#12,#20),#1);\n"
                         "#11=IFCRELCONTAINEDINSPATIALSTRUCTURE('R2',$,$,$,(#9,#5),#1);\n";
    // Level n is element #(20 + n). From level 1 on, relation #(40 + n) hangs it under the element
    // before: level 3 is #23 under #22. Only level 0 is contained in the storey; the others are
    // reached through their parent.
    for (int level = 0; level < 9; ++level) {
        records += "#" + QByteArray::number(20 + level) + "=IFCELEMENTASSEMBLY('E" + QByteArray::number(level) +
                   "',$,'Ebene " + QByteArray::number(level) + "',$,$,$,$,$,$,$);\n";
        if (level > 0)
            records += "#" + QByteArray::number(40 + level) + "=IFCRELAGGREGATES('A" + QByteArray::number(level) +
                       "',$,$,$,#" + QByteArray::number(19 + level) + ",(#" + QByteArray::number(20 + level) + "));\n";
    }
    const IfcModelSummary summary = IfcModelReader::read(stepFile(records));
    QStringList guids;
    for (const IfcElementInfo& e : summary.elements)
        guids.append(e.guid);
    // W1 appears once, at its first place, although the second relation names it again. Both
    // openings and the wall without a GlobalId are skipped. Parts follow their parent directly,
    // before D1 from the next relation, and the walk stops after E6, so E7 and E8 are left out.
    EXPECT_EQ(guids, QStringList({"W1", "E0", "E1", "E2", "E3", "E4", "E5", "E6", "D1"}));
    EXPECT_EQ(summary.elements[1].ifcType, QStringLiteral("IfcElementAssembly"));
    // Index 6 is E5, which no containment relation names; it takes the storey of the element at
    // the top of its chain.
    EXPECT_EQ(summary.elements[6].storeyGuid, QStringLiteral("S1"));
    // E0 to E6 make seven, which puts the type first although a wall was read before it.
    EXPECT_EQ(summary.typeCounts.front(), (std::pair<QString, int>{QStringLiteral("IfcElementAssembly"), 7}));
}

TEST(IfcModelReader, NamesProjectAndMaterialsWithoutLoopingForever)
{
    EXPECT_EQ(IfcModelReader::read(stepFile("#1=IFCWALL('W',$,$,$,$,$,$,$);\n")).project, QString());
    // An empty name counts as none, so the long name takes its place. Without a project record the
    // name stays empty.
    EXPECT_EQ(IfcModelReader::read(stepFile("#1=IFCPROJECT('P',$,'',$,$,'Langer Name',$,$,$);\n")).project,
              QStringLiteral("Langer Name"));
    // A usage that refers to itself, and a list holding itself beside a real material.
    const IfcModelSummary cyclic =
        IfcModelReader::read(oneWall("#10=IFCMATERIALLAYERSETUSAGE(#10,.AXIS2.,.POSITIVE.,0.,$);\n"
                                     "#11=IFCRELASSOCIATESMATERIAL('M1',$,$,$,(#5),#10);\n"));
    // Following the usage leads back to itself, so the search has to end with no name instead of
    // running on.
    EXPECT_EQ(cyclic.elements[0].material, QString());
    const IfcModelSummary list = IfcModelReader::read(oneWall("#10=IFCMATERIAL('Holz',$,$);\n"
                                                              "#12=IFCMATERIALLIST((#12,#10));\n"
                                                              "#11=IFCRELASSOCIATESMATERIAL('M1',$,$,$,(#5),#12);\n"));
    // The list's reference to itself adds nothing, not even a separator, and the material after it
    // is still read.
    EXPECT_EQ(list.elements[0].material, QStringLiteral("Holz"));
}

TEST(IfcModelReader, ReadableTypeNamesAndLabels)
{
    // Word boundaries cannot be derived from capitals alone. Known names get theirs, while an
    // unknown one such as IFCSLABELEMENTEDCASE keeps one capital after the prefix. A name without
    // the prefix gets it added.
    const std::pair<const char*, const char*> pretty[] = {
        {"IFCWALL", "IfcWall"},
        {"IFCWALLSTANDARDCASE", "IfcWallStandardCase"},
        {"IFCSLABELEMENTEDCASE", "IfcSlabelementedcase"},
        {"IFCSPACEHEATER", "IfcSpaceHeater"},
        {"IFC", "Ifc"},
        {"WALL", "IfcWall"},
    };
    for (const auto& [upper, readable] : pretty)
        EXPECT_EQ(IfcModelReader::pretty(QString::fromLatin1(upper)), QString::fromLatin1(readable));
    // The two functions differ in how they match. ifcTypeLabel expects the mixed-case form and
    // returns IFCWALLSTANDARDCASE unchanged, while ifcTypeLabelUpper ignores case and gives Wand.
    // Names without a translation lose the prefix: the first keeps the rest as written, the second
    // leaves one capital, as in Openingelement. IFC alone, the empty name and a name without the
    // prefix come back unchanged.
    const struct {
        const char* name;
        QString label;
        QString upper;
    } labels[] = {
        {"IfcWall", "Wand", "Wand"},
        {"IfcWallStandardCase", "Wand", "Wand"},
        {"IFCWALLSTANDARDCASE", "IFCWALLSTANDARDCASE", "Wand"},
        {"ifcwall", "ifcwall", "Wand"},
        {"IfcSpace", "Space", "Space"},
        {"IFCOPENINGELEMENT", "IFCOPENINGELEMENT", "Openingelement"},
        {"IfcOpeningElement", "OpeningElement", "Openingelement"},
        {"IFC", "IFC", "IFC"},
        {"", "", ""},
        {"IfcProxy", "Platzhalter", "Platzhalter"},
        {"IfcRailing", "Geländer", "Geländer"},
        {"Wand", "Wand", "Wand"},
    };
    for (const auto& c : labels) {
        EXPECT_EQ(ifcTypeLabel(QString::fromLatin1(c.name)), c.label) << c.name;
        EXPECT_EQ(ifcTypeLabelUpper(QString::fromLatin1(c.name)), c.upper) << c.name;
    }
}

TEST(IfcModelReader, ReadsFilesOnTheTaskRunner)
{
    const QString dir = ZarnTestEnv::freshDir();
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString house = write(QStringLiteral("haus.ifc"), IfcFixture::house2x3());
    const QString text = write(QStringLiteral("text.ifc"), "Nur ein Text.");
    QObject receiver;
    // The results are delivered through this thread's event loop, so waiting has to process
    // events. After 20 seconds it gives up, and the checks that follow fail.
    const auto wait = [](const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };

    std::optional<IfcModelSummary> summary;
    QString error;
    std::vector<ZarnTask::Progress> reports;
    IfcModelReader::readFile(
        house, &receiver, [&](IfcModelSummary s) { summary = std::move(s); }, [&](const QString& m) { error = m; })
        .onProgress([&](const ZarnTask::Progress& p) { reports.push_back(p); });
    // Waiting for either outcome lets a failed read end at once, with its message shown by the
    // assertion below.
    wait([&] { return summary.has_value() || !error.isEmpty(); });
    ASSERT_TRUE(summary.has_value()) << error.toStdString();
    EXPECT_EQ(summary->elements.size(), 14);
    // The latest report arrives before the result: all contained elements read.
    ASSERT_FALSE(reports.empty());
    // Needs the check above it, since back() on an empty vector is undefined.
    EXPECT_EQ(reports.back().text, QStringLiteral("Bauteile lesen …"));
    EXPECT_EQ(reports.back().done, reports.back().total);

    // The waits below end as soon as error is filled, so it must be emptied first or they would
    // return at once with the old message.
    error.clear();
    // An unexpected success writes a marker into error. That ends the wait early and makes the
    // comparison fail with a visible reason.
    IfcModelReader::readFile(
        text, &receiver, [&](IfcModelSummary) { error = QStringLiteral("<summary>"); },
        [&](const QString& m) { error = m; });
    wait([&] { return !error.isEmpty(); });
    EXPECT_EQ(error, QStringLiteral("Keine IFC-Datei (Abschnitt DATA fehlt)."));

    error.clear();
    IfcModelReader::readFile(
        dir + QStringLiteral("/fehlt.ifc"), &receiver, [&](IfcModelSummary) {}, [&](const QString& m) { error = m; });
    wait([&] { return !error.isEmpty(); });
    // Only the start of the message is compared, because the rest contains the path of the
    // temporary folder.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Die IFC-Datei „"))) << error.toStdString();

    // A cancelled read delivers nothing.
    bool delivered = false;
    // Both callbacks set the flag, since a cancelled read must report neither a summary nor an
    // error.
    const ZarnTask::Handle handle = IfcModelReader::readFile(
        house, &receiver, [&](IfcModelSummary) { delivered = true; }, [&](const QString&) { delivered = true; });
    handle.cancel();
    // The order matters: first the task has to finish, then the event loop runs once to deliver
    // whatever it may have queued. Checked earlier, the flag would be false even if a result were
    // still on its way.
    ZarnTask::waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

} // namespace
