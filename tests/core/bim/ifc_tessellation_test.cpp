/*
 * Builds small IFC models as text, meshes them with IfcGeometry and checks boxes, storeys,
 * colours, skip counts and error texts. Several cases join the fixed records of frameRecords with
 * boxes from boxItem and a few records that tie a shape to a product, then pass the bytes to
 * IfcGeometry::tessellate. The last two cases call parse and run() themselves, so that a limit or
 * a cancelled token can be put in between. The records are Z up in file units, while the mesh is Y
 * up in metres and shifted by its origin, so boxOf turns vertices back before they are compared.
 * The two house models are checked against a JSON truth from the fixture, and no state passes from
 * one test to the next.
 */
#include "core/bim/ifc_geometry.h"

#include "core/bim/ifc_model.h"
#include "core/bim/ifc_step.h"
#include "core/util/zarn_error.h"
#include "support/error_of.h"
#include "support/ifc_fixture.h"

#include <QSet>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

using nlohmann::ordered_json;

// The extents of an element in model metres (Z up), the origin added back.
std::array<double, 6> boxOf(const IfcMesh& mesh, const IfcMeshElement& e)
{
    // The box starts inside out, so the first vertex sets both ends on each axis. An element
    // without indices would return these start values unchanged.
    std::array<double, 6> b{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    for (std::uint64_t j = e.firstIndex; j < e.firstIndex + e.indexCount; ++j) {
        // An index counts vertices and a vertex takes three floats, hence the factor 3; the cast
        // widens the index before it is multiplied.
        const float* p = &mesh.positions[3 * std::size_t(mesh.indices[j])];
        // Undoes the turn from Z up to Y up: mesh y is model height, and mesh z is model y with
        // its sign reversed. With the origin (105, 210, 5), the vertex (5, 10, -10) becomes (110,
        // 220, 15). The origin is double, so the sums keep digits that a float could not hold at
        // large coordinates.
        const double model[3] = {p[0] + mesh.origin[0], mesh.origin[1] - p[2], p[1] + mesh.origin[2]};
        for (int k = 0; k < 3; ++k) {
            b[k] = std::min(b[k], model[k]);
            b[k + 3] = std::max(b[k + 3], model[k]);
        }
    }
    return b;
}

// A product of the records below: a proxy with the given shape in storey #30.
QByteArray frameRecords(const QByteArray& units, const QByteArray& more)
{
    // The prefix goes in as raw STEP text: "$" leaves it unset for plain metres, ".MILLI." makes
    // the file millimetres. Records in the second argument must avoid the numbers used here (1 to
    // 3 and 10 to 12), and their products refer to #12 for a placement without offset.
    return IfcFixture::records("#1=IFCPROJECT('p',$,'P',$,$,$,$,$,#3);\n"
                               "#2=IFCSIUNIT(*,.LENGTHUNIT.," +
                               units +
                               ",.METRE.);\n"
                               "#3=IFCUNITASSIGNMENT((#2));\n"
                               "#10=IFCCARTESIANPOINT((0.,0.,0.));\n"
                               "#11=IFCAXIS2PLACEMENT3D(#10,$,$);\n"
                               "#12=IFCLOCALPLACEMENT($,#11);\n" +
                               more);
}

// A w × d × h box at (x, y, z) as an extrusion item #n, numbers n to n + 4.
QByteArray boxItem(int n, double x, double y, double z, double w, double d, double h)
{
    // A rectangle profile is centred on its placement, so the point is the middle of the base: x =
    // 100 and w = 10 give 105. The height is not halved, because the extrusion starts at z and
    // runs upwards. The solid a shape must list is number n + 4, so boxItem(100, …) is used as
    // #104. Three decimals are written, so finer input would be rounded.
    return QStringLiteral("#%1=IFCCARTESIANPOINT((%2,%3,%4));\n"
                          "#%5=IFCAXIS2PLACEMENT3D(#%1,$,$);\n"
                          "#%6=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,%7,%8);\n"
                          "#%9=IFCDIRECTION((0.,0.,1.));\n"
                          "#%10=IFCEXTRUDEDAREASOLID(#%6,#%5,#%9,%11);\n")
        .arg(n)
        .arg(x + w / 2, 0, 'f', 3)
        .arg(y + d / 2, 0, 'f', 3)
        .arg(z, 0, 'f', 3)
        .arg(n + 1)
        .arg(n + 2)
        .arg(w, 0, 'f', 3)
        .arg(d, 0, 'f', 3)
        .arg(n + 3)
        .arg(n + 4)
        .arg(h, 0, 'f', 3)
        .toUtf8();
}

// Meshes both schema versions of the house and compares each element with the truth at the same
// index. The order of the elements is therefore part of what is checked, not only their set.
TEST(IfcTessellation, TheHousesMeshWhatTheirTruthDraws)
{
    const ordered_json truth = IfcFixture::truth();
    for (const auto& [name, bytes] :
         {std::pair{"haus_ifc2x3.ifc", IfcFixture::house2x3()}, std::pair{"haus_ifc4.ifc", IfcFixture::house4()}}) {
        SCOPED_TRACE(name);
        const ordered_json& t = truth[name];
        const IfcMesh mesh = IfcGeometry::tessellate(bytes);
        // A fatal check, because the loop below indexes the truth's list with the mesh's index.
        ASSERT_EQ(mesh.elements.size(), t["meshed"].size());
        EXPECT_EQ(mesh.skipped, t["skipped"].get<int>());
        std::map<QString, QString> storeyOfGuid;
        for (const ordered_json& e : t["elements"])
            storeyOfGuid[QString::fromStdString(e["guid"])] = QString::fromStdString(e["storeyGuid"]);
        // Collects the union of the truth's element boxes, which is compared with the whole mesh's
        // box after the loop.
        double modelLo[3] = {1e300, 1e300, 1e300}, modelHi[3] = {-1e300, -1e300, -1e300};
        for (std::size_t i = 0; i < mesh.elements.size(); ++i) {
            const IfcMeshElement& e = mesh.elements[i];
            const ordered_json& m = t["meshed"][i];
            SCOPED_TRACE(m["name"].get<std::string>());
            EXPECT_EQ(e.guid.toStdString(), m["guid"]);
            EXPECT_EQ(e.type.toStdString(), m["type"]);
            const std::array<double, 6> b = boxOf(mesh, e);
            for (int k = 0; k < 3; ++k) {
                // Plan extents and heights within 1 %, positions within a millimetre.
                const double extent = m["max"][k].get<double>() - m["min"][k].get<double>();
                // The tolerance is relative, with a small fixed part so that a flat extent of 0
                // still has some room. An extent of 10 m may be off by 0.1 m.
                EXPECT_NEAR(b[k + 3] - b[k], extent, 0.01 * extent + 1e-6) << k;
                EXPECT_NEAR(b[k], m["min"][k].get<double>(), 1e-3) << k;
                modelLo[k] = std::min(modelLo[k], m["min"][k].get<double>());
                modelHi[k] = std::max(modelHi[k], m["max"][k].get<double>());
            }
            // The swept disk's tube is open: it encloses no volume to compare.
            if (!m["volume"].is_null() && e.type != u"IFCRAILING") {
                EXPECT_NEAR(e.quantities.volume, m["volume"].get<double>(), 0.02 * m["volume"].get<double>());
            }
            // The storey is compared only for elements that the truth lists under "elements"; for
            // others there is nothing to compare with.
            if (const auto s = storeyOfGuid.find(e.guid); s != storeyOfGuid.end()) {
                EXPECT_EQ(e.storey, s->second);
            }
            if (e.type.startsWith(u"IFCWALL") && e.name.contains(u"Nord")) {
                // Must stop the test on failure, since the next line reads the first opening.
                // Openings are areas: 1.5 × 1.2 is 1.8 m².
                ASSERT_EQ(e.openings.size(), 2u);
                EXPECT_NEAR(e.openings[0], 1.5 * 1.2, 1e-6);
            }
            if (e.type.startsWith(u"IFCWALL") && e.name.contains(u"Süd")) {
                EXPECT_EQ(e.openings.size(), 1u);
            }
            ASSERT_TRUE(e.center.has_value());
        }
        // Model extents: the box of the shifted mesh is the truth's, the lowest point at 0.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(mesh.bboxMax[k == 1 ? 1 : k] - mesh.bboxMin[k == 1 ? 1 : k],
                        k == 0   ? modelHi[0] - modelLo[0]
                        : k == 1 ? modelHi[2] - modelLo[2]
                                 : modelHi[1] - modelLo[1],
                        0.01 * (modelHi[k] - modelLo[k]) + 1e-6);
        // Only the height uses the lowest value as its origin; the plan axes use the middle, as
        // the frame test below shows with numbers.
        EXPECT_NEAR(mesh.origin[2], modelLo[2], 1e-6);
        ASSERT_EQ(mesh.storeys.size(), 2u);
        EXPECT_EQ(mesh.storeys[0].name, QStringLiteral("EG"));
        // A difference is compared because storey elevations are relative to the mesh origin,
        // whose height depends on the lowest vertex.
        EXPECT_NEAR(mesh.storeys[1].elevation - mesh.storeys[0].elevation, 3.0, 1e-9);
        EXPECT_EQ(mesh.spaces.size(), t["spaces"].size());
        for (const IfcMeshSpace& s : mesh.spaces)
            EXPECT_NEAR(s.area(), 4.5 * 3.5, 1e-6) << s.number.toStdString();
        // Every vertex belongs to its element's run.
        ASSERT_EQ(mesh.elementIds.size(), mesh.positions.size() / 3);
        // Walks each element's index range and looks up the id stored for every vertex it touches.
        // Ids are the element's position as a float, so a vertex shared by two elements would fail
        // for one of them.
        for (std::size_t i = 0; i < mesh.elements.size(); ++i)
            for (std::uint64_t j = mesh.elements[i].firstIndex;
                 j < mesh.elements[i].firstIndex + mesh.elements[i].indexCount; ++j)
                ASSERT_EQ(mesh.elementIds[mesh.indices[j]], float(i));
    }
}

// Checks the colour lookup alone, without a mesh. Walls appear with concrete, with glass and with
// no material, and each gives another colour, so a known material outranks the type and an empty
// one leaves the choice to the type.
TEST(IfcTessellation, ColoursGoByMaterialFirstThenByType)
{
    struct Case {
        const char* type;
        const char* material;
        std::uint32_t color;
    };
    // The upper-case "LÄRCHE" row expects the same colour as "Brettsperrholz", so the match must
    // ignore case for the rest of the word and for the umlaut too. "Baustahl S235" shows that text
    // after the material's word does not prevent a match.
    const Case cases[] = {
        {"IFCWALL", "Stahlbeton", 0xB9BCC0},
        {"IFCWALL", "", 0xE4E1DA},
        {"IFCSLAB", "Brettsperrholz", 0xD8B27A},
        {"IFCBUILDINGELEMENTPROXY", "", 0xD2CEC6},
        {"IFCSLAB", "", 0xC9C9C9},
        {"IFCWALL", "Verbundglas", 0x9CC9E8},
        {"IFCBEAM", "Baustahl S235", 0x8C96A3},
        {"IFCPLATE", "LÄRCHE", 0xD8B27A},
        {"IFCDOOR", "Dämmung", 0xA8794F},
        {"IFCCABLESEGMENT", "", 0xE0A43A},
    };
    // The material is decoded as UTF-8 because some rows hold umlauts, which Latin-1 would split
    // into two characters each. The type names are plain ASCII, so Latin-1 is enough for them.
    for (const Case& c : cases)
        EXPECT_EQ(IfcGeometry::colorFor(QString::fromLatin1(c.type), QString::fromUtf8(c.material)), c.color)
            << c.type << " " << c.material;
}

TEST(IfcTessellation, TheRepresentationChoice)
{
    // Each product gets two representations; a box item under each, of a different height so
    // that the drawn one shows.
    const auto file = [](const char* first, const char* second) {
        // The first box is 1 m high and the second 2 m, so the mesh height alone tells which
        // representation was drawn.
        QByteArray r = boxItem(100, 0, 0, 0, 1, 1, 1) + boxItem(110, 0, 0, 0, 1, 1, 2);
        r += QStringLiteral("#120=IFCSHAPEREPRESENTATION($,%1,'SweptSolid',(#104));\n"
                            "#121=IFCSHAPEREPRESENTATION($,%2,'SweptSolid',(#114));\n"
                            "#122=IFCPRODUCTDEFINITIONSHAPE($,$,(#120,#121));\n"
                            "#130=IFCBUILDINGELEMENTPROXY('g',$,'P',$,$,#12,#122,$,$);\n")
                 .arg(QLatin1String(first), QLatin1String(second))
                 .toUtf8();
        return IfcGeometry::tessellate(frameRecords("$", r));
    };
    // The identifiers carry their STEP quotes, which lets a row also pass "$" for a value that is
    // not set.
    struct Case {
        const char* first;
        const char* second;
        double height; // 0: skipped
    };
    // The rows fix the order of preference. A body wins in either place and in any case, and an
    // unset or empty identifier beats a box. A box is still drawn when only an axis stands beside
    // it, and of two boxes the second is taken. Of two other names such as 'Plan' and 'Annotation'
    // the first is drawn, while an axis with a footprint leaves nothing to draw.
    const Case cases[] = {{"'Axis'", "'body'", 2},       {"'Box'", "$", 2},      {"'Box'", "''", 2},
                          {"'AXIS'", "'FootPrint'", 0},  {"'Body'", "'Box'", 1}, {"'Plan'", "'Body'", 2},
                          {"'Plan'", "'Annotation'", 1}, {"'Box'", "'Axis'", 1}, {"'Box'", "'Box'", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.second);
        const IfcMesh mesh = file(c.first, c.second);
        if (c.height == 0) {
            // A product that has representations but none to draw is counted as skipped, rather
            // than dropped without a trace.
            EXPECT_TRUE(mesh.elements.empty());
            EXPECT_EQ(mesh.skipped, 1);
            continue;
        }
        ASSERT_EQ(mesh.elements.size(), 1u);
        // Mesh y is height and the lowest point lies at 0, so the upper bound on that axis is the
        // height of the drawn box.
        EXPECT_NEAR(mesh.bboxMax[1], c.height, 1e-6);
    }
}

// Runs the same solid in metres and in millimetres and expects equal results, so the unit must
// reach coordinates, lengths and storey elevations alike.
TEST(IfcTessellation, TheFrameShiftsToTheOriginInMetres)
{
    // Vertices over x 100–110, y 200–220, z 5–15 m, a storey at 5 m; the same in millimetres.
    for (const auto& [unit, scale] : {std::pair{"$", 1.0}, std::pair{".MILLI.", 1000.0}}) {
        SCOPED_TRACE(unit);
        QByteArray r = boxItem(100, 100 * scale, 200 * scale, 5 * scale, 10 * scale, 20 * scale, 10 * scale);
        r += QStringLiteral("#120=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#104));\n"
                            "#122=IFCPRODUCTDEFINITIONSHAPE($,$,(#120));\n"
                            "#130=IFCBUILDINGELEMENTPROXY('g',$,'P',$,$,#12,#122,$,$);\n"
                            "#30=IFCBUILDINGSTOREY('s',$,'EG',$,$,#12,$,$,.ELEMENT.,%1);\n"
                            "#31=IFCRELCONTAINEDINSPATIALSTRUCTURE('r',$,$,$,(#130),#30);\n")
                 .arg(5 * scale, 0, 'f', 1)
                 .toUtf8();
        const IfcMesh mesh = IfcGeometry::tessellate(frameRecords(unit, r));
        ASSERT_EQ(mesh.elements.size(), 1u);
        // The origin is the middle of the plan and the lowest height: (100 + 110) / 2, (200 + 220)
        // / 2 and 5. The comparison is exact, so the millimetre run may not leave a rounding rest
        // either.
        EXPECT_EQ(mesh.origin, (std::array<double, 3>{105, 210, 5}));
        EXPECT_EQ(mesh.bboxMin, (std::array<double, 3>{-5, 0, -10}));
        EXPECT_EQ(mesh.bboxMax, (std::array<double, 3>{5, 10, 10}));
        // The bounds alone would not show a mirrored plan, since the box is symmetric about its
        // middle; finding one vertex with its three values at least ties height and plan together.
        // 110 - 105 is 5, 15 - 5 is 10 and 210 - 220 is -10.
        bool found = false;
        for (std::size_t v = 0; v < mesh.positions.size(); v += 3)
            found = found ||
                    (mesh.positions[v] == 5.0f && mesh.positions[v + 1] == 10.0f && mesh.positions[v + 2] == -10.0f);
        EXPECT_TRUE(found) << "the vertex (110, 220, 15)";
        ASSERT_EQ(mesh.storeys.size(), 1u);
        // The file gives 5 m and the origin's height is 5 m, so the shifted elevation is 0.
        EXPECT_EQ(mesh.storeys[0].elevation, 0.0);
        // Elements name their storey by its GUID 's', not by its name 'EG'.
        EXPECT_EQ(mesh.elements[0].storey, QStringLiteral("s"));
        EXPECT_NEAR(mesh.elements[0].quantities.volume, 2000, 1e-6);
        // Unlike the vertices, the centre stays in model coordinates: 10 is the middle of the
        // heights 5 to 15, with no shift taken off.
        EXPECT_NEAR((*mesh.elements[0].center)[2], 10, 1e-9);
    }
}

// A float near 2,600,000 moves in steps of 0.25, so the 0.125 in these coordinates is lost if
// vertices become float before the shift. Around the origin at x = 2600015.375 the same corners
// lie at ±15.25, where float steps are about a millionth of a metre.
TEST(IfcTessellation, AModelFarFromItsCoordinatesOriginKeepsItsMillimetres)
{
    // National grid coordinates: two small boxes 30 m apart around (2,600,000, 1,200,000).
    QByteArray r = boxItem(100, 2600000.125, 1200000.5, 400.25, 0.25, 0.5, 1) +
                   boxItem(110, 2600030.375, 1200000.5, 400.25, 0.25, 0.5, 1);
    r += "#120=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#104));\n"
         "#121=IFCPRODUCTDEFINITIONSHAPE($,$,(#120));\n"
         "#122=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#114));\n"
         "#123=IFCPRODUCTDEFINITIONSHAPE($,$,(#122));\n"
         "#130=IFCBUILDINGELEMENTPROXY('a',$,'A',$,$,#12,#121,$,$);\n"
         "#131=IFCBUILDINGELEMENTPROXY('b',$,'B',$,$,#12,#123,$,$);\n";
    const IfcMesh mesh = IfcGeometry::tessellate(frameRecords("$", r));
    ASSERT_EQ(mesh.elements.size(), 2u);
    // The coordinates are multiples of one eighth, so they pass through the three written decimals
    // and through double without rounding. What the tolerance of 1e-5 allows for is the meshing
    // alone.
    const std::array<std::array<double, 6>, 2> expected{{
        {2600000.125, 1200000.5, 400.25, 2600000.375, 1200001.0, 401.25},
        {2600030.375, 1200000.5, 400.25, 2600030.625, 1200001.0, 401.25},
    }};
    for (std::size_t e = 0; e < 2; ++e) {
        const std::array<double, 6> b = boxOf(mesh, mesh.elements[e]);
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(b[k], expected[e][k], 1e-5) << e << " " << k;
    }
}

// The wall has a placement but "$" as its shape. Such a product is passed over and not counted as
// skipped, unlike one whose shape cannot be drawn.
TEST(IfcTessellation, AFileWithoutProductsGivesAnEmptyMeshWithItsStoreys)
{
    const IfcMesh mesh = IfcGeometry::tessellate(
        frameRecords(".MILLI.", "#30=IFCBUILDINGSTOREY('s2',$,'OG',$,$,#12,$,$,.ELEMENT.,3000.);\n"
                                "#31=IFCBUILDINGSTOREY('s1',$,'EG',$,$,#12,$,$,.ELEMENT.,0.);\n"
                                "#32=IFCWALL('w',$,'ohne Form',$,$,#12,$,$);\n"));
    EXPECT_TRUE(mesh.positions.empty());
    EXPECT_TRUE(mesh.indices.empty());
    EXPECT_TRUE(mesh.elements.empty());
    EXPECT_EQ(mesh.skipped, 0);
    // With no vertices, origin and bounds must be plain zeros and not the extreme start values of
    // a minimum search.
    EXPECT_EQ(mesh.origin, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(mesh.bboxMin, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(mesh.bboxMax, (std::array<double, 3>{0, 0, 0}));
    ASSERT_EQ(mesh.storeys.size(), 2u);
    // The upper storey comes first in the file, yet the lower one comes first in the result. The
    // elevation 3000 is in millimetres and becomes 3.0.
    EXPECT_EQ(mesh.storeys[0].name, QStringLiteral("EG"));
    EXPECT_EQ(mesh.storeys[1].elevation, 3.0);
    EXPECT_NO_THROW(mesh.metaJson());
}

TEST(IfcTessellation, AFailingItemKeepsWhatWasDrawnAndFailuresStayPerProduct)
{
    // #130 draws a box, then a polygonal face set without points for its face; #131 only the bad set;
    // #132 a boolean whose first operand is the box and whose second is never subtracted.
    QByteArray r = boxItem(100, 0, 0, 0, 1, 1, 1);
    // The face asks for points 7 to 9 of an empty list, which makes #112 the failing item.
    // Products #134 to #136 share the shape of #130, which can be drawn, so only their type or
    // placement keeps them out of the mesh.
    r += "#110=IFCCARTESIANPOINTLIST3D(());\n"
         "#111=IFCINDEXEDPOLYGONALFACE((7,8,9));\n"
         "#112=IFCPOLYGONALFACESET(#110,.T.,(#111),$);\n"
         "#113=IFCHALFSPACESOLID($,.F.);\n"
         "#114=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#104,#113);\n"
         "#115=IFCREVOLVEDAREASOLID($,$,$,1.);\n"
         "#120=IFCSHAPEREPRESENTATION($,'Body','X',(#104,#112));\n"
         "#121=IFCPRODUCTDEFINITIONSHAPE($,$,(#120));\n"
         "#122=IFCSHAPEREPRESENTATION($,'Body','X',(#112));\n"
         "#123=IFCPRODUCTDEFINITIONSHAPE($,$,(#122));\n"
         "#124=IFCSHAPEREPRESENTATION($,'Body','X',(#114));\n"
         "#125=IFCPRODUCTDEFINITIONSHAPE($,$,(#124));\n"
         "#126=IFCSHAPEREPRESENTATION($,'Body','X',(#115));\n"
         "#127=IFCPRODUCTDEFINITIONSHAPE($,$,(#126));\n"
         "#130=IFCWALL('a',$,'A',$,$,#12,#121,$,$);\n"
         "#131=IFCWALL('b',$,'B',$,$,#12,#123,$,$);\n"
         "#132=IFCWALL('c',$,'C',$,$,#12,#125,$,$);\n"
         "#133=IFCWALL('d',$,'D',$,$,#12,#127,$,$);\n"
         "#134=IFCOPENINGSTANDARDCASE('e',$,'E',$,$,#12,#121,$,$);\n"
         "#135=IFCWALLTYPE('f',$,'F',$,$,#12,#121,$,$);\n"
         "#136=IFCWALL('h',$,'H',$,$,#11,#121,$,$);\n";
    const IfcMesh mesh = IfcGeometry::tessellate(frameRecords("$", r));
    // A box has 36 indices: six sides of two triangles with three corners each. The second element
    // starts at 36, right behind the first, so the failed product between them left no indices in
    // the mesh.
    ASSERT_EQ(mesh.elements.size(), 2u);
    EXPECT_EQ(mesh.elements[0].guid, QStringLiteral("a"));
    EXPECT_EQ(mesh.elements[0].indexCount, 36u);
    EXPECT_EQ(mesh.elements[1].guid, QStringLiteral("c"));
    EXPECT_EQ(mesh.elements[1].indexCount, 36u);
    EXPECT_EQ(mesh.elements[1].firstIndex, 36u);
    // b (the failing set) and d (a revolved solid) are skipped; the opening, the type and the
    // product on an axis placement are passed over.
    EXPECT_EQ(mesh.skipped, 2);
}

// Each model here must come back from tessellate in reasonable time and without an exception,
// whether or not it yields a mesh.
TEST(IfcTessellation, HostileModelsMeshOrFailQuietly)
{
    // A product at a huge entity number is reached without visiting the numbers below it;
    // placement, mapping and boolean cycles end at their bounds.
    QByteArray far = boxItem(100, 0, 0, 0, 1, 1, 1);
    // The number is above 4,294,967,295, so it does not fit into 32 bits, and a table or loop
    // sized by the highest number would not be workable.
    far += "#120=IFCSHAPEREPRESENTATION($,'Body','X',(#104));\n"
           "#121=IFCPRODUCTDEFINITIONSHAPE($,$,(#120));\n"
           "#99999999999=IFCWALL('far',$,'W',$,$,#12,#121,$,$);\n";
    const IfcMesh farMesh = IfcGeometry::tessellate(frameRecords("$", far));
    ASSERT_EQ(farMesh.elements.size(), 1u);
    EXPECT_EQ(farMesh.elements[0].guid, QStringLiteral("far"));

    // Three loops in one model: #201 and #202 are each other's parent placement, #203 to #205 form
    // a map that contains itself, and #206 is its own operand twice. The real box #104 stands last
    // in the list, so it is reached only if the loops before it end without giving up the product.
    const QByteArray cycles = "#201=IFCLOCALPLACEMENT(#202,$);\n"
                              "#202=IFCLOCALPLACEMENT(#201,$);\n"
                              "#203=IFCREPRESENTATIONMAP($,#204);\n"
                              "#204=IFCSHAPEREPRESENTATION($,'Body','X',(#205,#206,#104));\n"
                              "#205=IFCMAPPEDITEM(#203,$);\n"
                              "#206=IFCBOOLEANRESULT(.UNION.,#206,#206);\n"
                              "#207=IFCPRODUCTDEFINITIONSHAPE($,$,(#204));\n"
                              "#208=IFCWALL('w',$,'W',$,$,#201,#207,$,$);\n";
    const IfcMesh cycleMesh = IfcGeometry::tessellate(frameRecords("$", boxItem(100, 0, 0, 0, 1, 1, 1) + cycles));
    ASSERT_EQ(cycleMesh.elements.size(), 1u);
    // The box once per mapping level that is still drawn.
    EXPECT_EQ(cycleMesh.elements[0].indexCount % 36, 0u);

    // Ten mapped items of one map that holds them again: 10^9 visits at the depth bound, ended
    // by the product's budget of items.
    const QByteArray fan = "#301=IFCREPRESENTATIONMAP($,#302);\n"
                           "#302=IFCSHAPEREPRESENTATION($,'Body','X',(#310,#310,#310,#310,#310,#310,#310,#310,"
                           "#310,#310));\n"
                           "#303=IFCPRODUCTDEFINITIONSHAPE($,$,(#302));\n"
                           "#310=IFCMAPPEDITEM(#301,$);\n"
                           "#320=IFCWALL('fan',$,'W',$,$,#12,#303,$,$);\n";
    // No item in this model has geometry of its own, so the product ends up empty and is counted
    // once, however many items were visited.
    const IfcMesh fanMesh = IfcGeometry::tessellate(frameRecords("$", fan));
    EXPECT_TRUE(fanMesh.elements.empty());
    EXPECT_EQ(fanMesh.skipped, 1);

    const QByteArray head = "ISO-10303-21;\nHEADER;\nFILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n";
    // Each tail breaks off in a different state of the reader: after a number, inside 100,000 open
    // brackets, inside a string and inside a comment. The brackets would exhaust the stack of a
    // reader that recursed once per level without a bound.
    for (const QByteArray& tail :
         {QByteArray("#99999999999="), "#1=IFCWALL(" + QByteArray(100000, '(') + ";\n#2=IFCY(1);\n",
          QByteArray("#1=IFCWALL('open string;\n#2=IFCY(1);\n"), QByteArray("/* open comment #2=IFCY(1);")}) {
        const IfcMesh mesh = IfcGeometry::tessellate(head + tail);
        EXPECT_TRUE(mesh.elements.empty()) << tail.left(20).constData();
    }
}

// Runs the class step by step, because the limit has to be set after parsing and before run().
TEST(IfcTessellation, TheLimitsSkipLaterProducts)
{
    const IfcMesh whole = IfcGeometry::tessellate(IfcFixture::house2x3());
    IfcGeometry g(IfcStepFile::parse(IfcFixture::house2x3()));
    g.useFileUnits();
    g.setLimits({1'000'000, 3});
    const IfcMesh limited = g.run();
    ASSERT_EQ(limited.elements.size(), 3u);
    // Products beyond the limit count as skipped on top of those skipped anyway. With 10 drawn and
    // 2 skipped in the full run, a limit of 3 gives 2 + 10 - 3 = 9. The cast keeps the sum signed,
    // as size() is unsigned.
    EXPECT_EQ(limited.skipped, whole.skipped + qint64(whole.elements.size()) - 3);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(limited.elements[i].guid, whole.elements[i].guid);
}

TEST(IfcTessellation, ACancelledTokenEndsTheRun)
{
    // The token is cancelled before run() begins, so the test does not depend on timing. Parsing
    // gets no token here; the message comes from run().
    ZarnTask::Token token;
    token.cancel();
    IfcGeometry g(IfcStepFile::parse(IfcFixture::house4()));
    EXPECT_EQ(errorOf([&] { g.run(token); }), IfcStepFile::cancelledMessage());
    EXPECT_EQ(errorOf([] { IfcGeometry::tessellate("kein IFC"); }),
              QStringLiteral("Keine IFC-Datei (Abschnitt DATA fehlt)."));
}

} // namespace
