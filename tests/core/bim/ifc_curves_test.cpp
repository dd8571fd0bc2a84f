/*
 * Checks how IFC curve records become lists of points and how disks swept along such curves become
 * triangles. Small STEP texts are parsed by geometryOf, then curve2 resolves a curve by its record
 * number, while item and sweptDisk write meshes into an IfcSink. Many of the expected counts
 * follow from one step: arcs are cut into segments of at most 15 degrees and at least two
 * segments. Records that cannot be drawn give no points, whereas cycles through trimmed curves and
 * sweeps that are endless or not finite throw IfcGeometryError.
 */
#include "core/bim/ifc_geometry.h"

#include "core/bim/ifc_step.h"
#include "support/ifc_fixture.h"
#include "support/ifc_sink_measure.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using IfcSinkMeasure::geometryOf;
using std::numbers::pi;

// Compares each component with a tolerance of 1e-12, because points on arcs come from sines and
// cosines and are rarely exact.
void expectPoint(const IfcVec3& actual, const IfcVec3& expected, const std::string& what)
{
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-12) << what << " component " << k;
}

// The angle of a point about the origin, in degrees.
double degrees(const IfcVec3& p)
{
    // The result lies between -180 and 180, so an end at 270 degrees reads as -90. Expected angles
    // have to be given in that range or compared modulo 360.
    return std::atan2(p[1], p[0]) * 180 / pi;
}

// A circle of radius 2 about (10, 0), an ellipse 3 × 1 turned by 90°, and what trims them.
const QByteArray conics = "#1=IFCCARTESIANPOINT((10.,0.));\n"
                          "#2=IFCAXIS2PLACEMENT2D(#1,$);\n"
                          "#3=IFCCIRCLE(#2,2.);\n"
                          "#4=IFCDIRECTION((0.,1.));\n"
                          "#5=IFCAXIS2PLACEMENT2D(#1,#4);\n"
                          "#6=IFCELLIPSE(#5,3.,1.);\n"
                          "#7=IFCCARTESIANPOINT((0.,0.));\n"
                          "#8=IFCAXIS2PLACEMENT2D(#7,$);\n"
                          "#9=IFCCIRCLE(#8,1.);\n"
                          "#10=IFCCARTESIANPOINT((0.,1.));\n";

// A full turn in steps of 15 degrees gives 24 points, and index 6 is the quarter at 90 degrees.
// The start is not repeated at the end.
TEST(IfcCurves, CirclesAndEllipsesHave24PointsWithoutTheClosingOne)
{
    IfcGeometry g = geometryOf(conics);
    const IfcPolyline3 circle = g.curve2(3);
    ASSERT_EQ(circle.size(), 24u);
    expectPoint(circle[0], {12, 0, 0}, "first");
    expectPoint(circle[6], {10, 2, 0}, "quarter");
    EXPECT_FALSE(IfcGeometry::close(circle.front(), circle.back()));
    const IfcPolyline3 ellipse = g.curve2(6);
    ASSERT_EQ(ellipse.size(), 24u);
    // The placement's axis points to +y, so the semi-axis of 3 runs up from (10, 0) to (10, 3). A
    // quarter on, the semi-axis of 1 points to -x and gives (9, 0).
    expectPoint(ellipse[0], {10, 3, 0}, "first");
    expectPoint(ellipse[6], {9, 0, 0}, "quarter");
    EXPECT_TRUE(g.curve2(std::nullopt).empty());
    // Record 1 is a point and not a curve. It gives an empty list, just like a missing reference.
    EXPECT_TRUE(g.curve2(1).empty());
}

// The number of points is the sweep divided by 15 degrees, rounded up, plus one. A quarter has 90
// / 15 = 6 segments and 7 points. Backwards from 0 to 90 is a clockwise sweep of 270 degrees, so
// 18 segments and 19 points. Ten degrees would need one segment but get two, hence the second
// point at 5.
TEST(IfcCurves, TrimmedConicsFollowTheirTrimsSenseAndAngleUnit)
{
    struct Case {
        const char* name;
        const char* trims; // first trim, second trim, sense
        // Factor from the numbers in the trims to radians: pi / 180 for degrees and 1 for radians.
        double angleScale;
        size_t points;
        double first, second, last; // degrees of the points about the unit circle's centre
    };
    const double degree = pi / 180;
    const std::vector<Case> cases{
        {"a quarter in degrees", "(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(90.)),.T.", degree, 7, 0, 15, 90},
        // 90 radians are 14.3 turns: 344 segments.
        {"the same numbers in radians", "(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(90.)),.T.", 1, 345, 0,
         90.0 / 344 * 180 / pi, std::remainder(90 * 180 / pi, 360)},
        {"equal trims make a full turn", "(IFCPARAMETERVALUE(30.)),(IFCPARAMETERVALUE(30.)),.T.", degree, 25, 30, 45,
         30},
        {"backwards runs clockwise from the first trim", "(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(90.)),.F.", degree,
         19, 0, -15, 90},
        {"a plain number is a parameter too", "(0.),(45.),.T.", degree, 4, 0, 15, 45},
        {"a trim point goes before the parameter", "(IFCPARAMETERVALUE(0.),#10),(IFCPARAMETERVALUE(180.)),.T.", degree,
         7, 90, 105, 180},
        {"missing parameters are 0", "(),(),.T.", degree, 25, 0, 15, 0},
        {"a small sweep has two segments", "(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(10.)),.T.", degree, 3, 0, 5, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trimmed curve lies on circle #9, with radius 1 about the origin, so that degrees()
        // can read the angle of a point directly.
        IfcGeometry g = geometryOf(conics + "#20=IFCTRIMMEDCURVE(#9," + c.trims + ",.PARAMETER.);\n");
        // Must be set before curve2, which uses it to turn the trim parameters into angles.
        g.setAngleScale(c.angleScale);
        const IfcPolyline3 pts = g.curve2(20);
        ASSERT_EQ(pts.size(), c.points);
        EXPECT_NEAR(degrees(pts[0]), c.first, 1e-9);
        EXPECT_NEAR(degrees(pts[1]), c.second, 1e-9);
        // The end is compared modulo a full turn, since a point at 180 degrees may come back as
        // nearly -180 through rounding. The difference of 360 then counts as 0.
        EXPECT_NEAR(std::remainder(degrees(pts.back()) - c.last, 360), 0, 1e-9);
        for (const IfcVec3& p : pts)
            EXPECT_NEAR(std::hypot(p[0], p[1]), 1, 1e-12);
    }
}

// Trim points on an ellipse are turned into angles on its axes, while on a line the trims become
// the two end points. An absent second parameter is 1 on a line, unlike on the conics above, where
// it is 0.
TEST(IfcCurves, TrimmedEllipsesAndLinesReadPointsAndParameters)
{
    IfcGeometry g = geometryOf(conics + "#20=IFCCARTESIANPOINT((10.,3.));\n"
                                        "#21=IFCCARTESIANPOINT((9.,0.));\n"
                                        "#22=IFCTRIMMEDCURVE(#6,(#20),(#21),.T.,.CARTESIAN.);\n"
                                        "#30=IFCDIRECTION((2.,0.,0.));\n"
                                        "#31=IFCVECTOR(#30,3.);\n"
                                        "#32=IFCCARTESIANPOINT((1.,1.,1.));\n"
                                        "#33=IFCLINE(#32,#31);\n"
                                        "#34=IFCTRIMMEDCURVE(#33,(IFCPARAMETERVALUE(1.)),(IFCPARAMETERVALUE(2.)),.T.,"
                                        ".PARAMETER.);\n"
                                        "#35=IFCTRIMMEDCURVE(#33,(#20,IFCPARAMETERVALUE(5.)),(),.F.,.PARAMETER.);\n"
                                        "#36=IFCTRIMMEDCURVE(#33,(#20),(#21),.F.,.CARTESIAN.);\n"
                                        "#37=IFCLINE(#32,$);\n"
                                        "#38=IFCTRIMMEDCURVE(#37,(),(),.T.,.PARAMETER.);\n"
                                        "#39=IFCTRIMMEDCURVE($,(),(),.T.,.PARAMETER.);\n");
    // The ellipse's points by their angles on the semi-axes: from its major vertex a quarter on.
    const IfcPolyline3 arc = g.curve2(22);
    ASSERT_EQ(arc.size(), 7u);
    expectPoint(arc.front(), {10, 3, 0}, "first");
    expectPoint(arc.back(), {9, 0, 0}, "last");
    // Parameters: P + t·m·D with the direction ratios as stored (length 2) and the magnitude 3.
    const IfcPolyline3 line = g.curve2(34);
    ASSERT_EQ(line.size(), 2u);
    // The point (1, 1, 1) plus 1 · 3 · (2, 0, 0) gives x = 7, and with t = 2 it gives 13. A
    // direction scaled to length 1 would give 4 and 7 instead.
    expectPoint(line[0], {7, 1, 1}, "t = 1");
    expectPoint(line[1], {13, 1, 1}, "t = 2");
    // One point alone is not used: parameters 5 and the missing second (1), swapped backwards.
    const IfcPolyline3 back = g.curve2(35);
    ASSERT_EQ(back.size(), 2u);
    expectPoint(back[0], {7, 1, 1}, "t = 1");
    // With t = 5 the x is 1 + 5 · 3 · 2 = 31. The sense .F. puts this end last.
    expectPoint(back[1], {31, 1, 1}, "t = 5");
    const IfcPolyline3 points = g.curve2(36);
    ASSERT_EQ(points.size(), 2u);
    // When both trims have a point, the points are taken as they are, even though (9, 0, 0) does
    // not lie on the line. The sense .F. swaps them.
    expectPoint(points[0], {9, 0, 0}, "second point first");
    const IfcPolyline3 bare = g.curve2(38);
    ASSERT_EQ(bare.size(), 2u);
    // A line without a vector runs along x with length 1, so the missing second parameter of 1
    // ends at x = 2.
    expectPoint(bare[1], {2, 1, 1}, "along x by 1");
    EXPECT_TRUE(g.curve2(39).empty());
}

// The middle point decides which way round the arc goes. The first two cases share their ends, in
// plan, but run over the top and under the bottom. Half a circle gives 180 / 15 = 12 segments and
// 13 points, three quarters give 19.
TEST(IfcCurves, ThreePointArcs)
{
    struct Case {
        const char* name;
        IfcVec3 p1, p2, p3;
        size_t points;
        double second; // degrees about the origin of the second point, when the centre is the origin
    };
    const std::vector<Case> cases{
        {"counter-clockwise over the top", {1, 0, 2}, {0, 1, 0}, {-1, 0, 0}, 13, 15},
        {"clockwise under the bottom", {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, 13, -15},
        {"ten degrees",
         {1, 0, 0},
         {std::cos(pi / 36), std::sin(pi / 36), 0},
         {std::cos(pi / 18), std::sin(pi / 18), 0},
         3,
         5},
        {"three quarters", {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, 19, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IfcPolyline3 pts = IfcGeometry::arc3(c.p1, c.p2, c.p3);
        ASSERT_EQ(pts.size(), c.points);
        expectPoint(pts.front(), c.p1, "first");
        // The arc is flat and takes its height from the first point. In the first case that is 2,
        // although the other two points lie at 0.
        expectPoint(pts.back(), {c.p3[0], c.p3[1], c.p1[2]}, "last at the height of the first");
        EXPECT_NEAR(degrees(pts[1]), c.second, 1e-9);
        // Each case is built around the origin with radius 1, so the distance from the origin
        // tests the centre and the radius that arc3 found.
        for (const IfcVec3& p : pts)
            EXPECT_NEAR(std::hypot(p[0], p[1]), 1, 1e-12);
    }
    // Collinear points, and a first point repeated as the third: g is 0, the points stay.
    const IfcPolyline3 straight = IfcGeometry::arc3({0, 0, 0}, {1, 1, 0}, {2, 2, 0});
    EXPECT_EQ(straight, (IfcPolyline3{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}));
    EXPECT_EQ(IfcGeometry::arc3({1, 0, 0}, {0, 1, 0}, {1, 0, 0}).size(), 3u);
}

// Segment #11 runs backwards, so its points (1, 1), (1, 0) are reversed to continue from the end
// of #10. The shared point is kept once, #13 without a curve adds nothing, and the doubled last
// point of #7 is dropped. That leaves the four corners.
TEST(IfcCurves, CompositeCurvesJoinSharedEndsAndReverseBackwardSegments)
{
    IfcGeometry g = geometryOf("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCCARTESIANPOINT((1.,0.));\n"
                               "#3=IFCCARTESIANPOINT((1.,1.));\n#4=IFCCARTESIANPOINT((0.,1.));\n"
                               "#5=IFCPOLYLINE((#1,#2));\n#6=IFCPOLYLINE((#3,#2));\n#7=IFCPOLYLINE((#3,#4,#4));\n"
                               "#10=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#5);\n"
                               "#11=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.F.,#6);\n"
                               "#12=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#7);\n"
                               "#13=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,$);\n"
                               "#20=IFCCOMPOSITECURVE((#10,#11,#13,#12),.F.);\n"
                               "#21=IFCCOMPOSITECURVEONSURFACE((#10,#11),.F.);\n"
                               // A composite curve that holds itself ends at the depth limit.
                               "#30=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#31);\n"
                               "#31=IFCCOMPOSITECURVE((#10,#30),.F.);\n");
    EXPECT_EQ(g.curve2(20), (IfcPolyline3{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    EXPECT_EQ(g.curve2(21), (IfcPolyline3{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    // The second argument is the depth already reached. At the limit itself a curve is still
    // resolved, one step deeper it is empty.
    EXPECT_EQ(g.curve2(5, IfcGeometry::maxCurveDepth).size(), 2u);
    EXPECT_TRUE(g.curve2(5, IfcGeometry::maxCurveDepth + 1).empty());
    // Each of the six levels above the limit adds its first segment's two points.
    EXPECT_EQ(g.curve2(31).size(), 12u);
    // A polyline keeps repeated points.
    EXPECT_EQ(g.curve2(7).size(), 3u);
}

TEST(IfcCurves, IndexedPolyCurvesTakeTheirSegmentsOrAllPoints)
{
    // Indices count from 1, so 2 and 3 both name (1, 0). The text 'x' is no point and is left out,
    // which is why all points together are five.
    const QByteArray list = "#1=IFCCARTESIANPOINTLIST2D(((0.,0.),(1.,0.),(1.,0.),(2.,1.),(1.,2.),'x'));\n";
    struct Case {
        const char* name;
        const char* segments;
        size_t points;
    };
    // A segment with an index outside the list is dropped as a whole, not cut short. In the arc
    // case the line gives two points and the half circle 13, and the one they share counts once: 1
    // + 13.
    const std::vector<Case> cases{
        {"without segments every point, repeated ones too", "$", 5},
        {"an empty segment list is none", "()", 5},
        {"line segments share their ends once", "(IFCLINEINDEX((1,2)),IFCLINEINDEX((2,4)))", 3},
        {"an arc of three indices", "(IFCLINEINDEX((1,2)),IFCARCINDEX((2,4,5)))", 1 + 13},
        {"a wrapped index list", "(IFCLINEINDEX(((1,2,4))))", 3},
        {"an index 0 leaves its segment out", "(IFCLINEINDEX((1,2)),IFCLINEINDEX((0,4)),IFCLINEINDEX((4,5)))", 4},
        {"an index past the list leaves its segment out", "(IFCLINEINDEX((1,2)),IFCLINEINDEX((2,9)))", 2},
        {"an arc index of two is a line", "(IFCARCINDEX((1,4)))", 2},
        {"a segment that is no typed value is skipped", "((1,2),IFCLINEINDEX((4,5)))", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IfcGeometry g = geometryOf(list + "#2=IFCINDEXEDPOLYCURVE(#1," + c.segments + ",.F.);\n");
        EXPECT_EQ(g.curve2(2).size(), c.points);
    }
    // Record 4, used by #3 in place of a point list, is a single point, so that curve stays empty.
    IfcGeometry g = geometryOf(list + "#2=IFCINDEXEDPOLYCURVE(#1,(IFCARCINDEX((2,4,5))),.F.);\n"
                                      "#3=IFCINDEXEDPOLYCURVE(#4,$,.F.);\n#4=IFCCARTESIANPOINT((1.,2.));\n");
    // The arc from (1, 0) over (2, 1) to (1, 2) about (1, 1): a half circle bulging to +x.
    const IfcPolyline3 arc = g.curve2(2);
    ASSERT_EQ(arc.size(), 13u);
    // The half circle has 12 segments, so index 6 is its middle and must be the given point in the
    // middle of the arc.
    expectPoint(arc[6], {2, 1, 0}, "middle");
    EXPECT_TRUE(g.curve2(3).empty());
}

// A composite curve that holds itself ends quietly at the depth limit, but a cycle with a trimmed
// curve in it throws. So does a sweep too long to draw: 10^12 turns at 24 segments each would need
// about 2.4 · 10^13 points. A sweep from -1.7E308 to 1.7E308 is beyond the largest double and
// becomes infinite.
TEST(IfcCurves, CyclesThroughTrimmedCurvesAndEndlessTrimsEndTheProduct)
{
    const QByteArray arc = "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCAXIS2PLACEMENT2D(#1,$);\n#3=IFCCIRCLE(#2,1.);\n";
    struct Case {
        const char* name;
        QByteArray records; // the curve is #10
    };
    const std::vector<Case> cases{
        {"a trimmed curve that trims itself", "#10=IFCTRIMMEDCURVE(#10,(),(),.T.,.PARAMETER.);\n"},
        {"a cycle through a composite curve",
         "#10=IFCTRIMMEDCURVE(#12,(),(),.T.,.PARAMETER.);\n#11=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#10);\n"
         "#12=IFCCOMPOSITECURVE((#11),.F.);\n"},
        {"a trim of 10^12 turns", arc + "#10=IFCTRIMMEDCURVE(#3,(0.),(6.3E12),.T.,.PARAMETER.);\n"},
        {"a backward trim of 10^12 turns", arc + "#10=IFCTRIMMEDCURVE(#3,(6.3E12),(0.),.F.,.PARAMETER.);\n"},
        // The file cannot hold an infinite number, but differences of large ones overflow.
        {"a sweep beyond the doubles", arc + "#10=IFCTRIMMEDCURVE(#3,(-1.7E308),(1.7E308),.T.,.PARAMETER.);\n"},
        {"a trim point beyond the doubles",
         arc + "#4=IFCCARTESIANPOINT((1.7E308,0.));\n#5=IFCCARTESIANPOINT((-1.7E308,0.));\n"
               "#6=IFCAXIS2PLACEMENT2D(#5,$);\n#7=IFCCIRCLE(#6,1.);\n"
               "#10=IFCTRIMMEDCURVE(#7,(#4),(0.),.T.,.CARTESIAN.);\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IfcGeometry g = geometryOf(c.records);
        EXPECT_THROW(g.curve2(10), IfcGeometryError);
    }
    // An arc index through points at infinity has no finite sweep either.
    EXPECT_THROW(IfcGeometry::arc3({0, 0, 0}, {1e308, 1e308, 0}, {-1e308, 1e308, 0}), IfcGeometryError);
    // 64 full turns are still drawn.
    IfcGeometry g = geometryOf(arc + "#10=IFCTRIMMEDCURVE(#3,(0.),(402.),.T.,.PARAMETER.);\n");
    // 402 radians are just under 64 turns. Divided by pi / 12 they give about 1535.5, rounded up
    // to 1536 segments, so 1537 points.
    EXPECT_EQ(g.curve2(10).size(), size_t(std::ceil(402 / (pi / 12))) + 1);
}

// Each straight piece of the directrix gets its own tube of eight sides. Two rings of eight make
// 16 vertices, and eight walls of two triangles make 16 triangles. The ends stay open, since caps
// would add to the count.
TEST(IfcSweptDisks, TubesOfEightSidesPerDirectrixSegment)
{
    const QByteArray path = "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((2.,0.,0.));\n"
                            "#3=IFCCARTESIANPOINT((2.,0.,3.));\n#4=IFCPOLYLINE((#1,#2,#3));\n"
                            "#5=IFCAXIS2PLACEMENT3D(#1,$,$);\n#6=IFCCIRCLE(#5,1.);\n";
    struct Case {
        const char* name;
        const char* solid; // #10
        size_t segments;
    };
    // Without a usable radius or with fewer than two points the sink stays empty and nothing is
    // thrown. The circle has 24 points without a closing one, hence 23 segments.
    const std::vector<Case> cases{
        {"three points make two segments", "#10=IFCSWEPTDISKSOLID(#4,0.1,$,$,$);\n", 2},
        {"the polygonal form alike", "#10=IFCSWEPTDISKSOLIDPOLYGONAL(#4,0.1,$,$,$,$);\n", 2},
        {"radius 0 draws nothing", "#10=IFCSWEPTDISKSOLID(#4,0.,$,$,$);\n", 0},
        {"a missing radius draws nothing", "#10=IFCSWEPTDISKSOLID(#4,$,$,$,$);\n", 0},
        {"a directrix of one point draws nothing", "#7=IFCPOLYLINE((#1));\n#10=IFCSWEPTDISKSOLID(#7,0.1,$,$,$);\n", 0},
        {"a circle leaves the gap between its last and first point", "#10=IFCSWEPTDISKSOLID(#6,0.1,$,$,$);\n", 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IfcGeometry g = geometryOf(path + c.solid);
        IfcSink sink;
        g.item(10, IfcTransform(), sink);
        EXPECT_EQ(sink.vertexCount(), 16 * c.segments);
        EXPECT_EQ(sink.triangleCount(), 16 * c.segments);
    }

    // Under a transform that doubles and shifts, the tube follows the mapped directrix with twice
    // the radius; every wall faces away from its axis.
    IfcGeometry g = geometryOf(path + "#10=IFCSWEPTDISKSOLID(#4,0.1,$,$,$);\n");
    // Scale 2 and a shift of 5 along x move the first piece from x = 0 to 2 onto 5 to 9, and the
    // radius from 0.1 to 0.2.
    const IfcTransform t = IfcTransform::frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}, 2.0);
    IfcSink sink;
    // Called directly with the record's arguments, past the choice by type that item() makes.
    g.sweptDisk(*g.file().args(10), t, sink);
    ASSERT_EQ(sink.vertexCount(), 32u);
    for (size_t i = 0; i < 16; ++i) {
        const IfcVec3 p = sink.vertex(i);
        EXPECT_NEAR(std::hypot(p[1], p[2]), 0.2, 1e-12) << i;
        // The vertices of the two rings alternate: even indices lie at the start, x = 5, and odd
        // ones at the end, x = 9.
        EXPECT_EQ(p[0], i % 2 ? 9 : 5) << i;
    }
    // The first 16 triangles belong to the first segment and the rest to the second. A positive
    // product with the direction away from the axis shows that the corners are wound so that the
    // normal points outwards.
    const std::vector<IfcVec3> normals = IfcSinkMeasure::normals(sink);
    for (size_t k = 0; k < normals.size(); ++k) {
        const IfcVec3 centroid = IfcSinkMeasure::centroid(sink, k);
        // The axis of the first segment is the x line at y = z = 0, of the second the z line at x = 9.
        const IfcVec3 out = k < 16 ? IfcVec3{0, centroid[1], centroid[2]} : IfcVec3{centroid[0] - 9, centroid[1], 0};
        EXPECT_GT(IfcGeometry::dot(normals[k], out), 0) << k;
    }
}

// The railing of both test houses: a straight piece and a quarter circle trimmed in degrees in
// the IFC4 house and in radians (and millimetres) in the IFC2X3 house.
TEST(IfcSweptDisks, TheHousesRailingIsTheSameInDegreesAndRadians)
{
    std::vector<IfcSinkMeasure::Extents> extents;
    for (const QByteArray& bytes : {IfcFixture::house4(), IfcFixture::house2x3()}) {
        IfcGeometry g(IfcStepFile::parse(bytes));
        // Has to come before the solid is drawn: the quarter circle's trims are read with the
        // file's angle unit, and lengthScale() is needed below.
        g.useFileUnits();
        const IfcIdRange solids = g.file().idsOf(QStringLiteral("IFCSWEPTDISKSOLID"));
        // Must be an assertion, since the first id is read through begin() further down.
        ASSERT_FALSE(solids.empty());
        IfcSink sink;
        g.item(*solids.begin(), IfcTransform(), sink);
        // One segment of the straight piece and six of the quarter circle.
        EXPECT_EQ(sink.triangleCount(), 16u * 7);
        IfcSinkMeasure::Extents e = IfcSinkMeasure::extents(sink);
        // The mesh is drawn with an identity transform and so stays in the file's own length unit.
        // Scaling the corners brings millimetres and metres to the same measure before they are
        // compared.
        for (size_t k = 0; k < 3; ++k) {
            e.lo[k] *= g.lengthScale();
            e.hi[k] *= g.lengthScale();
        }
        extents.push_back(e);
    }
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(extents[0].lo[k], extents[1].lo[k], 1e-9) << k;
        EXPECT_NEAR(extents[0].hi[k], extents[1].hi[k], 1e-9) << k;
    }
    // One house is enough here, because the loop above ties the corners of both together within
    // 1e-9.
    expectPoint(extents[0].lo, {0, -0.025, 0.975}, "lower corner");
}

} // namespace
