/*
 * Builds small sets of IFC records as text, hands them to geometryOf and compares the values,
 * placements and scales read back with numbers worked out by hand. The groups build on each other:
 * argument reading, points and directions, transform algebra, then axis placements, placement
 * chains and operators that use it. Placements are remembered inside one IfcGeometry, so where
 * several are asked of the same object, the order of the calls is part of what is tested.
 */
#include "core/bim/ifc_geometry.h"

#include "core/bim/ifc_step.h"
#include "support/ifc_fixture.h"
#include "support/ifc_sink_measure.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using IfcSinkMeasure::geometryOf;

// Compares component by component within 1e-12, for results that pass through normalising or
// products. EXPECT rather than ASSERT lets a failure report the other components too.
void expectNear(const IfcVec3& actual, const IfcVec3& expected, const char* what)
{
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-12) << what << " component " << k;
}

// Columns 0 to 2 hold the images of the x, y and z axes, scale included, and column 3 holds the
// origin. An expected axis is therefore not a unit vector where a scale applies.
void expectTransform(const IfcTransform& t, const IfcVec3& x, const IfcVec3& y, const IfcVec3& z, const IfcVec3& o)
{
    expectNear(t.column(0), x, "x axis");
    expectNear(t.column(1), y, "y axis");
    expectNear(t.column(2), z, "z axis");
    expectNear(t.column(3), o, "origin");
}

TEST(IfcGeometryValues, ReadNumbersTextsAndReferencesWithTheirDefaults)
{
    // Argument positions count from 0: typed number, null, text, typed text, mixed list, typed
    // list, typed empty list, plain number. Reordering them shifts the indices used below.
    IfcGeometry g = geometryOf("#1=IFCX(IFCLENGTHMEASURE(2.5),$,'a',IFCLABEL('  Wand '),(#2,'x',#3),IFCX((7.,8.)),"
                               "IFCX(()),12);\n");
    const IfcListPtr args = g.file().args(1);
    EXPECT_EQ(IfcGeometry::num(IfcGeometry::at(*args, 0)), 2.5);
    EXPECT_EQ(IfcGeometry::num(IfcGeometry::at(*args, 1), 4), 4);
    EXPECT_EQ(IfcGeometry::num(IfcGeometry::at(*args, 2), 4), 4);
    // A typed value is unwrapped and a list gives its first number, so IFCX((7.,8.)) reads as 7.
    // The empty list has no first number and takes the default 3.
    EXPECT_EQ(IfcGeometry::num(IfcGeometry::at(*args, 5)), 7);
    EXPECT_EQ(IfcGeometry::num(IfcGeometry::at(*args, 6), 3), 3);
    EXPECT_EQ(IfcGeometry::num(IfcGeometry::at(*args, 7)), 12);
    EXPECT_EQ(IfcGeometry::str(IfcGeometry::at(*args, 3)), QStringLiteral("Wand"));
    // Text is read only from text: the number 2.5 becomes an empty string, not "2.5".
    EXPECT_EQ(IfcGeometry::str(IfcGeometry::at(*args, 0)), QString());
    // Entries that are not references are skipped, so (#2,'x',#3) gives 2 and 3. The single-value
    // ref does not look into a list and returns nothing for the same argument.
    EXPECT_EQ(IfcGeometry::refs(IfcGeometry::at(*args, 4)), (std::vector<qint64>{2, 3}));
    EXPECT_TRUE(IfcGeometry::refs(IfcGeometry::at(*args, 2)).empty());
    EXPECT_EQ(IfcGeometry::ref(IfcGeometry::at(*args, 4)), std::nullopt);
    EXPECT_TRUE(IfcGeometry::at(*args, 99).isNull());
}

TEST(IfcGeometryValues, PointsAndDirectionsFallBackWhereValuesAreMissingOrBad)
{
    IfcGeometry g = geometryOf("#1=IFCCARTESIANPOINT((1.,2.));\n"
                               "#2=IFCCARTESIANPOINT(('a',2.,3.));\n"
                               "#3=IFCCARTESIANPOINT($);\n"
                               "#4=IFCDIRECTION(());\n"
                               "#5=IFCDIRECTION((0.,3.));\n");
    // A two-dimensional point gets z = 0. A bad coordinate becomes 0 by itself and keeps its
    // neighbours, as in ('a',2.,3.) giving (0, 2, 3).
    EXPECT_EQ(g.point(1), (IfcVec3{1, 2, 0}));
    EXPECT_EQ(g.point(2), (IfcVec3{0, 2, 3}));
    EXPECT_EQ(g.point(3), (IfcVec3{0, 0, 0}));
    EXPECT_EQ(g.point(99), (IfcVec3{0, 0, 0}));
    EXPECT_EQ(g.point(std::nullopt), (IfcVec3{0, 0, 0}));
    // Unlike a point, a direction without values has no substitute, so the caller must handle
    // nullopt and choose its own default.
    EXPECT_EQ(g.dir(4), std::nullopt);
    EXPECT_EQ(g.dir(std::nullopt), std::nullopt);
    // dir returns the stored length, 3 here; making it a unit vector is left to norm.
    EXPECT_EQ(g.dir(5), (IfcVec3{0, 3, 0}));
    EXPECT_EQ(IfcGeometry::norm({0, 3, 4}), (IfcVec3{0, 0.6, 0.8}));
    // A vector this short has no usable direction. Dividing by its length would blow up rounding
    // noise, so norm answers with the z axis.
    EXPECT_EQ(IfcGeometry::norm({1e-13, 0, 0}), (IfcVec3{0, 0, 1}));
    EXPECT_EQ(IfcGeometry::cross({1, 0, 0}, {0, 1, 0}), (IfcVec3{0, 0, 1}));
}

TEST(IfcTransform, ComposesWithTheRightOperandActingFirst)
{
    // A quarter turn about z: x goes to y and y goes to -x. The whole-number entries let the
    // results be compared exactly.
    const IfcTransform rotate = IfcTransform::frame({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0});
    const IfcTransform shift = IfcTransform::frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0});
    EXPECT_EQ((rotate * shift).apply(1, 0, 0), rotate.apply(shift.apply(1, 0, 0)));
    // The shift acts first: (1, 0, 0) moves to (6, 0, 0) and then turns to (0, 6, 0). In the
    // opposite order it turns to (0, 1, 0) and then moves to (5, 1, 0).
    EXPECT_EQ((rotate * shift).apply(1, 0, 0), (IfcVec3{0, 6, 0}));
    EXPECT_EQ((shift * rotate).apply(1, 0, 0), (IfcVec3{5, 1, 0}));
    // The scale multiplies the axes but not the origin: 2 * 1 + 1 = 3, then 4 and 5. For a
    // direction the origin drops out, leaving (2, 2, 2).
    EXPECT_EQ(IfcTransform::frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, 2).apply(1, 1, 1), (IfcVec3{3, 4, 5}));
    EXPECT_EQ(IfcTransform::frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, 2).dir(1, 1, 1), (IfcVec3{2, 2, 2}));
    EXPECT_EQ(IfcTransform() * rotate, rotate);
}

TEST(IfcPlacements, AxisPlacementsFollowTheirAxisAndReferenceDirection)
{
    IfcGeometry g = geometryOf("#1=IFCCARTESIANPOINT((0.,0.,0.));\n"
                               "#2=IFCDIRECTION((0.,0.,1.));\n"
                               "#3=IFCDIRECTION((0.,1.,0.));\n"
                               "#4=IFCDIRECTION((1.,0.,1.));\n"
                               "#5=IFCDIRECTION((0.,0.,2.));\n"
                               "#6=IFCCARTESIANPOINT((5.,2.));\n"
                               "#10=IFCAXIS2PLACEMENT3D(#1,#2,$);\n"
                               "#11=IFCAXIS2PLACEMENT3D(#1,#3,$);\n"
                               "#12=IFCAXIS2PLACEMENT3D(#1,#2,#4);\n"
                               "#13=IFCAXIS2PLACEMENT3D(#1,#2,#5);\n"
                               "#14=IFCAXIS2PLACEMENT2D(#6,$);\n"
                               "#15=IFCAXIS2PLACEMENT2D(#6,#3);\n"
                               "#16=IFCAXIS2PLACEMENT3D(#6,$,$);\n");
    expectTransform(g.axis3(10), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});
    // With the axis along y and no reference direction, x comes out as (0, 0, 1), and y = z × x
    // gives (1, 0, 0). The frame stays right-handed.
    expectTransform(g.axis3(11), {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0});
    // The slanted reference direction loses its part along the axis.
    expectTransform(g.axis3(12), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});
    // A reference direction along the axis leaves nothing: x falls back to (0, 0, 1).
    expectNear(g.axis3(13).column(0), {0, 0, 1}, "x axis");
    expectTransform(g.axis3(14), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 2, 0});
    // In a 2D placement the second argument is the reference direction, not the axis. So #3
    // becomes x, z stays (0, 0, 1), and y = z × x is (-1, 0, 0).
    expectTransform(g.axis3(15), {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 2, 0});
    expectTransform(g.axis3(16), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 2, 0});
    EXPECT_EQ(g.axis3(std::nullopt), IfcTransform());
    EXPECT_EQ(g.axis3(99), IfcTransform());
}

// Local placements: #20 under #21 under the world, each moving by its own offset along x.
QByteArray placements(const QByteArray& more)
{
    // The offsets 1, 10 and 100 make each sum show which placements took part: 11 means #4 and #5,
    // 101 means #4 and #6.
    return "#1=IFCCARTESIANPOINT((1.,0.,0.));\n"
           "#2=IFCCARTESIANPOINT((10.,0.,0.));\n"
           "#3=IFCCARTESIANPOINT((100.,0.,0.));\n"
           "#4=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
           "#5=IFCAXIS2PLACEMENT3D(#2,$,$);\n"
           "#6=IFCAXIS2PLACEMENT3D(#3,$,$);\n" +
           more;
}

TEST(IfcPlacements, ChainsComposeUpToTheWorldAndEndAtARepeatedLinkOrAGrid)
{
    // The records are appended to the shared points and axis placements, asked is the id to
    // resolve, and x is the expected offset of its origin.
    struct Case {
        const char* name;
        QByteArray records;
        qint64 asked;
        double x;
    };
    const std::vector<Case> cases{
        {"relative to the world", "#20=IFCLOCALPLACEMENT($,#4);\n", 20, 1},
        {"parent acts last", "#20=IFCLOCALPLACEMENT(#21,#4);\n#21=IFCLOCALPLACEMENT($,#5);\n", 20, 11},
        // A → B → A: B sees the identity in place of A, A is B's result with its own placement.
        {"cycle from A", "#20=IFCLOCALPLACEMENT(#21,#4);\n#21=IFCLOCALPLACEMENT(#20,#5);\n", 20, 11},
        {"self reference", "#20=IFCLOCALPLACEMENT(#20,#4);\n", 20, 1},
        {"grid parent", "#20=IFCLOCALPLACEMENT(#21,#4);\n#21=IFCGRIDPLACEMENT($,$);\n", 20, 1},
        {"grid itself", "#21=IFCGRIDPLACEMENT($,$);\n", 21, 0},
        {"missing parent", "#20=IFCLOCALPLACEMENT(#77,#4);\n", 20, 1},
        {"missing relative placement", "#20=IFCLOCALPLACEMENT($,#77);\n", 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IfcGeometry g = geometryOf(placements(c.records));
        // The axes are checked as well, since no link of these chains may turn or scale anything.
        expectTransform(g.placement(c.asked), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {c.x, 0, 0});
    }
    // Asked from B first, the cycle breaks at B instead.
    IfcGeometry g = geometryOf(placements("#20=IFCLOCALPLACEMENT(#21,#4);\n#21=IFCLOCALPLACEMENT(#20,#5);\n"));
    // B asks A, whose parent B is already under way and counts as the identity: A is 1 and B is 1
    // + 10 = 11. A keeps that 1 when asked afterwards, although it gives 11 when asked first on a
    // new object.
    EXPECT_EQ(g.placement(21).column(3), (IfcVec3{11, 0, 0}));
    EXPECT_EQ(g.placement(20).column(3), (IfcVec3{1, 0, 0}));
    EXPECT_EQ(g.placement(std::nullopt), IfcTransform());
}

TEST(IfcPlacements, AChainOfAMillionPlacementsEndsWithoutExhaustingTheStack)
{
    // The ids run from #10 to #(9 + count), which is exactly count placements. Each moves by 1, so
    // the last lies at x = count. A resolver that recursed once per link would need a million
    // nested calls.
    constexpr int count = 1'000'000;
    QByteArray records = placements("#10=IFCLOCALPLACEMENT($,#4);\n");
    // A record with six-digit ids takes 39 bytes, so 40 per record spares nearly all regrowth
    // while appending.
    records.reserve(count * 40);
    for (int i = 11; i < 10 + count; ++i)
        records += "#" + QByteArray::number(i) + "=IFCLOCALPLACEMENT(#" + QByteArray::number(i - 1) + ",#4);\n";
    IfcGeometry g = geometryOf(records);
    EXPECT_EQ(g.placement(9 + count).column(3), (IfcVec3{double(count), 0, 0}));
    // The links below were cached on the way.
    EXPECT_EQ(g.placement(10 + count / 2).column(3), (IfcVec3{double(count / 2 + 1), 0, 0}));
}

TEST(IfcPlacements, SharedParentsAreComputedOncePerRun)
{
    IfcGeometry g = geometryOf(placements("#20=IFCLOCALPLACEMENT(#22,#4);\n#21=IFCLOCALPLACEMENT(#22,#5);\n"
                                          "#22=IFCLOCALPLACEMENT($,#6);\n"));
    EXPECT_EQ(g.placement(20).column(3), (IfcVec3{101, 0, 0}));
    // The cache answers for the storey even after its record has gone from the file's cache.
    g.file().clearCache();
    // #21 was not asked before the clear, so its own offset 10 is added now to the parent's 100.
    EXPECT_EQ(g.placement(21).column(3), (IfcVec3{110, 0, 0}));
    EXPECT_EQ(g.placement(22).column(3), (IfcVec3{100, 0, 0}));
}

TEST(IfcPlacements, OperatorsScaleTheAxesAndMirrorByTheirSecondAxis)
{
    IfcGeometry g = geometryOf("#1=IFCCARTESIANPOINT((1.,2.,3.));\n"
                               "#2=IFCDIRECTION((0.,-1.,0.));\n"
                               "#3=IFCDIRECTION((0.,1.,0.));\n"
                               "#4=IFCDIRECTION((0.,1.,0.));\n"
                               "#10=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#1,2.,$);\n"
                               "#11=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,$,#1,3.,$,$,$);\n"
                               "#12=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,#2,$,$,$);\n"
                               "#13=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,#3,$,$,$);\n"
                               "#14=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,#2,$,2.,$,4.,5.);\n"
                               "#15=IFCCARTESIANTRANSFORMATIONOPERATOR3D(#4,$,$,$,$);\n");
    // The single scale 2 applies to the three axes alike and leaves the origin at (1, 2, 3). In
    // the non-uniform operator after it, the second and third scales are null and take over the
    // first, 3.
    expectTransform(g.operator3(10), {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 2, 3});
    expectTransform(g.operator3(11), {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {1, 2, 3});
    // The second axis points against y, so y is flipped while z stays (0, 0, 1). The result is a
    // mirror, not a rotation; deriving z from x × y would lose that.
    expectTransform(g.operator3(12), {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, 0});
    expectTransform(g.operator3(13), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});
    expectTransform(g.operator3(14), {2, 0, 0}, {0, -4, 0}, {0, 0, 5}, {0, 0, 0});
    expectTransform(g.operator3(15), {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0});
    EXPECT_EQ(g.operator3(std::nullopt), IfcTransform());
}

TEST(IfcGeometry, TakesItsScalesFromTheFileUnits)
{
    IfcGeometry g = geometryOf("#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
                               "#2=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n"
                               "#3=IFCCONVERSIONBASEDUNIT(#4,.PLANEANGLEUNIT.,'DEGREE',#5);\n");
    // Both scales stay at 1 until useFileUnits is called, so lengths read before it are in raw
    // file units.
    EXPECT_EQ(g.lengthScale(), 1);
    EXPECT_EQ(g.angleScale(), 1);
    g.useFileUnits();
    EXPECT_DOUBLE_EQ(g.lengthScale(), 0.001);
    EXPECT_DOUBLE_EQ(g.angleScale(), 3.14159265358979323846 / 180);
}

} // namespace
