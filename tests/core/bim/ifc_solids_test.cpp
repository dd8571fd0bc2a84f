/*
 * Checks what the kernel draws from profile and solid records: rings of profiles, extrusions,
 * revolutions, boxes, shells and the products of two test houses. The tests build an IfcGeometry
 * from STEP text or fixture bytes, take rings from profile() or let item() append triangles to an
 * IfcSink, then compare counts, extents and volume. The volume is signed, so a positive value also
 * shows that faces turn outwards. Several tests share one set of records in which the solid #20
 * extrudes whatever profile a case supplies as #10; a case with its own solid names it #24.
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
using IfcSinkMeasure::measure;

// Shoelace sum over all edges, the last one back to the first point through the modulo, so a ring
// need not repeat its start. Counter-clockwise rings are positive: the square #6 to #9 gives 16.
// An empty ring gives 0.
double signedArea(const IfcRing2& ring)
{
    double sum = 0;
    for (size_t i = 0, n = ring.size(); i < n; ++i)
        sum += ring[i][0] * ring[(i + 1) % n][1] - ring[(i + 1) % n][0] * ring[i][1];
    return sum / 2;
}

// Starts inside out, so the first point sets all four limits; an empty ring leaves x0 above x1.
struct Bounds2 {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
};

Bounds2 boundsOf(const IfcRing2& ring)
{
    Bounds2 b;
    for (const IfcVec2& p : ring) {
        b.x0 = std::min(b.x0, p[0]), b.x1 = std::max(b.x1, p[0]);
        b.y0 = std::min(b.y0, p[1]), b.y1 = std::max(b.y1, p[1]);
    }
    return b;
}

// The profile is #10; its placement #3 lies at (2, 1); every extrusion of it runs 3 along +z.
const QByteArray frame =
    "#1=IFCCARTESIANPOINT((2.,1.));\n#2=IFCCARTESIANPOINT((0.,0.,0.));\n"
    "#3=IFCAXIS2PLACEMENT2D(#1,$);\n#4=IFCAXIS2PLACEMENT3D(#2,$,$);\n#5=IFCDIRECTION((0.,0.,1.));\n"
    "#6=IFCCARTESIANPOINT((0.,0.));\n#7=IFCCARTESIANPOINT((4.,0.));\n"
    "#8=IFCCARTESIANPOINT((4.,4.));\n#9=IFCCARTESIANPOINT((0.,4.));\n"
    "#11=IFCPOLYLINE((#6,#7,#8,#9));\n"
    "#12=IFCCARTESIANPOINT((1.,1.));\n#13=IFCCARTESIANPOINT((2.,1.));\n"
    "#14=IFCCARTESIANPOINT((1.,2.));\n#15=IFCPOLYLINE((#12,#14,#13));\n"
    "#16=IFCPOLYLINE((#12,#13));\n"
    "#20=IFCEXTRUDEDAREASOLID(#10,#4,#5,3.);\n";

TEST(IfcProfiles, EachKindGivesItsOutlineAndHoles)
{
    const double r = 0.5;
    // The area of a 24-gon of circumradius r.
    const auto polygon = [](double radius) { return 12 * radius * radius * std::sin(std::numbers::pi / 12); };
    struct Case {
        const char* name;
        QByteArray profile;
        size_t outerPoints;
        size_t holes;
        double area; // outer ring's signed area minus the holes' areas
        Bounds2 bounds;
    };
    const std::vector<Case> cases{
        {"rectangle", "IFCRECTANGLEPROFILEDEF(.AREA.,$,#3,4.,0.25)", 4, 0, 1, {0, 0.875, 4, 1.125}},
        {"rounded rectangle", "IFCROUNDEDRECTANGLEPROFILEDEF(.AREA.,$,#3,4.,2.,0.1)", 4, 0, 8, {0, 0, 4, 2}},
        {"hollow rectangle", "IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,#3,4.,2.,0.5,$,$)", 4, 1, 8 - 3, {0, 0, 4, 2}},
        {"circle", "IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.5)", 24, 0, polygon(r), {-r, -r, r, r}},
        {"hollow circle",
         "IFCCIRCLEHOLLOWPROFILEDEF(.AREA.,$,$,1.,0.1)",
         24,
         1,
         polygon(1) - polygon(0.9),
         {-1, -1, 1, 1}},
        {"ellipse", "IFCELLIPSEPROFILEDEF(.AREA.,$,$,2.,1.)", 24, 0, polygon(1) * 2, {-2, -1, 2, 1}},
        {"I",
         "IFCISHAPEPROFILEDEF(.AREA.,$,$,0.2,0.3,0.01,0.02,$,$,$)",
         12,
         0,
         2 * 0.2 * 0.02 + 0.26 * 0.01,
         {-0.1, -0.15, 0.1, 0.15}},
        {"asymmetric I, drawn symmetric",
         "IFCASYMMETRICISHAPEPROFILEDEF(.AREA.,$,$,0.2,0.3,0.01,0.02,$,0.5,0.1,$)",
         12,
         0,
         2 * 0.2 * 0.02 + 0.26 * 0.01,
         {-0.1, -0.15, 0.1, 0.15}},
        {"L",
         "IFCLSHAPEPROFILEDEF(.AREA.,$,$,0.3,0.2,0.01,$,$,$)",
         6,
         0,
         0.2 * 0.01 + 0.29 * 0.01,
         {-0.1, -0.15, 0.1, 0.15}},
        {"L without width has equal legs",
         "IFCLSHAPEPROFILEDEF(.AREA.,$,$,0.3,$,0.01,$,$,$)",
         6,
         0,
         0.3 * 0.01 + 0.29 * 0.01,
         {-0.15, -0.15, 0.15, 0.15}},
        {"U",
         "IFCUSHAPEPROFILEDEF(.AREA.,$,$,0.3,0.2,0.01,0.02,$,$,$)",
         8,
         0,
         2 * 0.2 * 0.02 + 0.26 * 0.01,
         {-0.1, -0.15, 0.1, 0.15}},
        {"T",
         "IFCTSHAPEPROFILEDEF(.AREA.,$,$,0.3,0.2,0.01,0.02,$,$,$,$,$)",
         8,
         0,
         0.2 * 0.02 + 0.28 * 0.01,
         {-0.1, -0.15, 0.1, 0.15}},
        // Flanges, web and lips of the wall's thickness.
        {"C",
         "IFCCSHAPEPROFILEDEF(.AREA.,$,$,0.3,0.2,0.01,0.05,$)",
         12,
         0,
         2 * 0.2 * 0.01 + 0.28 * 0.01 + 2 * 0.04 * 0.01,
         {-0.1, -0.15, 0.1, 0.15}},
        // Each flange 0.2 wide with the web, to either side of it.
        {"Z",
         "IFCZSHAPEPROFILEDEF(.AREA.,$,$,0.3,0.2,0.01,0.02,$,$)",
         8,
         0,
         2 * 0.2 * 0.02 + 0.26 * 0.01,
         {-0.195, -0.15, 0.195, 0.15}},
        {"arbitrary closed, not placed", "IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#11)", 4, 0, 16, {0, 0, 4, 4}},
        {"arbitrary with voids drops voids of two points",
         "IFCARBITRARYPROFILEDEFWITHVOIDS(.AREA.,$,#11,(#15,#16))",
         4,
         1,
         16 - 0.5,
         {0, 0, 4, 4}},
        // Axis1 (0, 1) turns by 90°, Scale 2 doubles, LocalOrigin (1, 1) shifts.
        {"derived", "IFCDERIVEDPROFILEDEF(.AREA.,$,#30,#33,$)", 4, 0, 8, {0.5, -3, 1.5, 5}},
        {"derived without operator", "IFCDERIVEDPROFILEDEF(.AREA.,$,#30,$,$)", 4, 0, 2, {-2, -0.25, 2, 0.25}},
    };
    // A point (x, y) of the 4 by 0.5 rectangle goes to (1 − 2y, 1 + 2x). So x ends at 1 ± 0.5 and
    // y at 1 ± 4, and the area grows by 2² from 2 to 8.
    const QByteArray derived = "#30=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,4.,0.5);\n#31=IFCDIRECTION((0.,1.));\n"
                               "#32=IFCCARTESIANPOINT((1.,1.));\n"
                               "#33=IFCCARTESIANTRANSFORMATIONOPERATOR2D(#31,$,#32,2.);\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IfcGeometry g = geometryOf(frame + derived + "#10=" + c.profile + ";\n");
        const std::vector<IfcProfileArea> areas = g.profile(10);
        ASSERT_EQ(areas.size(), 1u);
        const IfcProfileArea& a = areas.front();
        EXPECT_EQ(a.outer.size(), c.outerPoints);
        ASSERT_EQ(a.holes.size(), c.holes);
        // Hole areas are negative, so adding them subtracts them: 8 + (−3) = 5 for the hollow
        // rectangle.
        double area = signedArea(a.outer);
        for (const IfcRing2& hole : a.holes) {
            // Parameterised holes run clockwise, against their outer ring.
            EXPECT_LT(signedArea(hole), 0);
            area += signedArea(hole);
        }
        EXPECT_NEAR(area, c.area, 1e-12);
        const Bounds2 b = boundsOf(a.outer);
        EXPECT_NEAR(b.x0, c.bounds.x0, 1e-12);
        EXPECT_NEAR(b.y0, c.bounds.y0, 1e-12);
        EXPECT_NEAR(b.x1, c.bounds.x1, 1e-12);
        EXPECT_NEAR(b.y1, c.bounds.y1, 1e-12);

        // The extrusion is closed and faces outwards: its volume is the area times the depth.
        IfcSink sink;
        g.item(20, IfcTransform(), sink);
        EXPECT_NEAR(measure(sink).volume, std::abs(area) * 3, 1e-9);
    }
}

TEST(IfcProfiles, TheHoleOfAHollowCircleAndTheFirstPointOfACircle)
{
    IfcGeometry g = geometryOf("#10=IFCCIRCLEHOLLOWPROFILEDEF(.AREA.,$,$,1.,0.1);\n"
                               "#11=IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.5);\n");
    const std::vector<IfcProfileArea> hollow = g.profile(10);
    ASSERT_EQ(hollow.size(), 1u);
    ASSERT_EQ(hollow[0].holes.size(), 1u);
    for (const IfcVec2& p : hollow[0].holes[0])
        EXPECT_NEAR(std::hypot(p[0], p[1]), 0.9, 1e-12);
    const std::vector<IfcProfileArea> circle = g.profile(11);
    ASSERT_EQ(circle.size(), 1u);
    EXPECT_EQ(circle[0].outer.front(), (IfcVec2{0.5, 0}));
}

TEST(IfcProfiles, CompositeNestingUnknownKindsAndTheDepthLimit)
{
    IfcGeometry g = geometryOf(frame + "#30=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n"
                                       "#31=IFCCIRCLEPROFILEDEF(.AREA.,$,$,1.);\n"
                                       "#32=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#30,#31,#33),$);\n"
                                       "#33=IFCTRAPEZIUMPROFILEDEF(.AREA.,$,$,2.,1.,1.,0.5);\n"
                                       "#34=IFCCENTERLINEPROFILEDEF(.AREA.,$,#11,0.1);\n"
                                       "#35=IFCARBITRARYOPENPROFILEDEF(.AREA.,$,#11);\n"
                                       "#36=IFCMIRROREDPROFILEDEF(.AREA.,$,#30,$,$);\n"
                                       "#37=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#16);\n"
                                       // Derived profiles five deep, and one that derives itself.
                                       "#40=IFCDERIVEDPROFILEDEF(.AREA.,$,#30,$,$);\n"
                                       "#41=IFCDERIVEDPROFILEDEF(.AREA.,$,#40,$,$);\n"
                                       "#42=IFCDERIVEDPROFILEDEF(.AREA.,$,#41,$,$);\n"
                                       "#43=IFCDERIVEDPROFILEDEF(.AREA.,$,#42,$,$);\n"
                                       "#44=IFCDERIVEDPROFILEDEF(.AREA.,$,#43,$,$);\n"
                                       "#45=IFCDERIVEDPROFILEDEF(.AREA.,$,#45,$,$);\n"
                                       "#10=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#32,#30),$);\n");
    // Parts come out depth first in list order: #32 gives the square and the circle, its #33 gives
    // nothing, then #30 gives the square again. A part that yields nothing is left out without
    // losing its neighbours.
    const std::vector<IfcProfileArea> composite = g.profile(10);
    ASSERT_EQ(composite.size(), 3u);
    EXPECT_EQ(composite[0].outer.size(), 4u);
    EXPECT_EQ(composite[1].outer.size(), 24u);
    EXPECT_EQ(composite[2].outer.size(), 4u);
    IfcSink sink;
    g.item(20, IfcTransform(), sink);
    // The three areas overlap around the origin and are still drawn one by one, so their volumes
    // add: (1 + 3.106 + 1) · 3 ≈ 15.3.
    EXPECT_NEAR(measure(sink).volume, (1 + 12 * std::sin(std::numbers::pi / 12) + 1) * 3, 1e-9);
    // #33 to #36 are kinds that yield no area here, #37 has an outline of two points, and #45
    // refers to itself, so a depth limit is what ends it.
    for (const qint64 nothing : {33, 34, 35, 36, 37, 45})
        EXPECT_TRUE(g.profile(nothing).empty()) << nothing;
    // #43 stands four derivations above the rectangle #30 and still resolves; #44 is the fifth and
    // gives nothing.
    EXPECT_EQ(g.profile(43).size(), 1u);
    EXPECT_TRUE(g.profile(44).empty());
    EXPECT_TRUE(g.profile(std::nullopt).empty());
}

TEST(IfcExtrusions, CountsPlacementDirectionAndDepth)
{
    struct Case {
        const char* name;
        QByteArray records; // the solid is #20 on profile #10
        // Caps and walls keep separate vertices: a ring of n points has n per cap and 2n along its
        // walls, 16 for a rectangle and 96 for a circle. Without holes, triangles are n − 2 per
        // cap and two per wall edge, 2 + 2 + 8 = 12 for a rectangle.
        size_t vertices, triangles;
        IfcVec3 lo, hi;
    };
    const QByteArray rect = "#10=IFCRECTANGLEPROFILEDEF(.AREA.,$,#3,4.,0.25);\n";
    const QByteArray shifted = "#10=IFCRECTANGLEPROFILEDEF(.AREA.,$,#21,4.,0.25);\n#21=IFCAXIS2PLACEMENT2D(#22,$);\n"
                               "#22=IFCCARTESIANPOINT((2.,0.));\n";
    const QByteArray circle = "#10=IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.5);\n";
    const double r = 0.5;
    // The direction is not normalised: (0, 0, 2) · 3 rises 6, and (1, 0, 1) · 3 moves the far end
    // by 3 in x and z, so x reaches 7. The tapered solid's end profile is centred on the origin,
    // not on (2, 0), which brings x down to −0.5. A circle has 24 points against 4 and cannot be
    // paired, so the start profile serves both ends. A hollow cap takes 10 vertices, two more than
    // its rings have, and 10 − 2 = 8 triangles.
    const std::vector<Case> cases{
        {"a rectangle placed at (2, 0)", shifted, 16, 12, {0, -0.125, 0}, {4, 0.125, 3}},
        {"a circle: 22 + 22 cap and 48 wall triangles", circle, 48 + 48, 22 + 22 + 48, {-r, -r, 0}, {r, r, 3}},
        {"direction ratios scale the depth",
         shifted + "#23=IFCDIRECTION((0.,0.,2.));\n#24=IFCEXTRUDEDAREASOLID(#10,#4,#23,3.);\n",
         16,
         12,
         {0, -0.125, 0},
         {4, 0.125, 6}},
        {"a slanted direction shears the walls",
         shifted + "#23=IFCDIRECTION((1.,0.,1.));\n#24=IFCEXTRUDEDAREASOLID(#10,#4,#23,3.);\n",
         16,
         12,
         {0, -0.125, 0},
         {7, 0.125, 3}},
        {"the solid's position moves it",
         shifted + "#23=IFCCARTESIANPOINT((0.,0.,5.));\n#25=IFCAXIS2PLACEMENT3D(#23,$,$);\n"
                   "#24=IFCEXTRUDEDAREASOLID(#10,#25,#5,3.);\n",
         16,
         12,
         {0, -0.125, 5},
         {4, 0.125, 8}},
        {"no direction is +z",
         shifted + "#24=IFCEXTRUDEDAREASOLID(#10,$,$,1.);\n",
         16,
         12,
         {0, -0.125, 0},
         {4, 0.125, 1}},
        {"tapered: from the start to the end profile",
         shifted + "#23=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n"
                   "#24=IFCEXTRUDEDAREASOLIDTAPERED(#10,#4,#5,3.,#23);\n",
         16,
         12,
         {-0.5, -0.5, 0},
         {4, 0.5, 3}},
        {"tapered to an end of other points: the start profile all along",
         shifted + "#23=IFCCIRCLEPROFILEDEF(.AREA.,$,$,1.);\n"
                   "#24=IFCEXTRUDEDAREASOLIDTAPERED(#10,#4,#5,3.,#23);\n",
         16,
         12,
         {0, -0.125, 0},
         {4, 0.125, 3}},
        {"a missing depth is flat",
         shifted + "#24=IFCEXTRUDEDAREASOLID(#10,#4,#5,$);\n",
         16,
         12,
         {0, -0.125, 0},
         {4, 0.125, 0}},
        {"a hollow rectangle: walls for both rings",
         "#10=IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,$,4.,2.,0.5,$,$);\n",
         10 * 2 + 16,
         16 + 16,
         {-2, -1, 0},
         {2, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IfcGeometry g = geometryOf(frame + c.records);
        IfcSink sink;
        // The search includes the equals sign so that it finds the record itself, not a reference.
        // Every case also carries the shared #20, which is drawn only when there is no #24.
        g.item(c.records.contains("#24=") ? 24 : 20, IfcTransform(), sink);
        EXPECT_EQ(sink.vertexCount(), c.vertices);
        EXPECT_EQ(sink.triangleCount(), c.triangles);
        const IfcSinkMeasure::Extents e = IfcSinkMeasure::extents(sink);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(e.lo[k], c.lo[k], 1e-12) << k;
            EXPECT_NEAR(e.hi[k], c.hi[k], 1e-12) << k;
        }
    }
    // Profiles that draw nothing and outer rings of fewer than three points.
    for (const QByteArray& profile : {QByteArray("#10=IFCTRAPEZIUMPROFILEDEF(.AREA.,$,$,2.,1.,1.,0.5);\n"),
                                      QByteArray("#10=IFCMIRROREDPROFILEDEF(.AREA.,$,#30,$,$);\n"),
                                      QByteArray("#10=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#16);\n")}) {
        IfcGeometry g = geometryOf(frame + profile);
        IfcSink sink;
        g.item(20, IfcTransform(), sink);
        EXPECT_EQ(sink.vertexCount(), 0u) << profile.constData();
    }
}

TEST(IfcExtrusions, ATaperedSolidEndsInItsEndProfile)
{
    // 2 × 2 to 1 × 1 over a depth of 3: a frustum of (4 + 1 + 2) × 3 / 3.
    IfcGeometry g = geometryOf(frame + "#10=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);\n"
                                       "#23=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n"
                                       "#24=IFCEXTRUDEDAREASOLIDTAPERED(#10,#4,#5,3.,#23);\n");
    IfcSink sink;
    g.item(24, IfcTransform(), sink);
    // Both ends have four corners, so they pair up. A prism of the start profile would give 12
    // instead.
    EXPECT_NEAR(measure(sink).volume, 7, 1e-9);
}

TEST(IfcRevolutions, TheProfileTurnsAboutItsAxisFacingOutwards)
{
    // A 0.2 × 0.5 rectangle from x = 1 to 1.2, turned about the y axis through the origin.
    const QByteArray profile = "#10=IFCRECTANGLEPROFILEDEF(.AREA.,$,#21,0.2,0.5);\n#21=IFCAXIS2PLACEMENT2D(#22,$);\n"
                               "#22=IFCCARTESIANPOINT((1.1,0.25));\n#30=IFCDIRECTION((0.,1.,0.));\n"
                               "#31=IFCAXIS1PLACEMENT(#2,#30);\n#32=IFCAXIS1PLACEMENT(#2,#5);\n";
    // Each step of the polygon sweeps a wedge of (r2² − r1²) / 2 · sin(step) · height.
    const auto swept = [](int steps, double step) { return steps * (1.44 - 1.0) / 2 * std::sin(step) * 0.5; };
    // A quarter turn takes six steps of 15°. The polygon stays within the arc: 6 · 0.22 · sin 15°
    // · 0.5 ≈ 0.1708 against π/2 · 0.22 · 0.5 ≈ 0.1728 for the true ring, so the volume also shows
    // the step count.
    const double quarter = std::numbers::pi / 2;
    struct Case {
        const char* name;
        QByteArray solid;
        size_t vertices, triangles;
        double volume;
    };
    // With end faces there are seven rings of 4 points plus 4 vertices per end, 36 in all, and 6 ·
    // 4 · 2 wall triangles plus 2 per end, 52. A whole turn has 24 rings, not 25, as the last step
    // joins the first ring again. A negative angle needs the winding reversed, or its volume would
    // come out negative. The axis #32 stands at right angles to the profile's plane, so turning
    // about it would only slide the profile within that plane.
    const std::vector<Case> cases{
        {"a quarter turn in six steps with two end faces", "#24=IFCREVOLVEDAREASOLID(#10,#4,#31,1.5707963267948966);\n",
         4 * 7 + 8, 6 * 8 + 4, swept(6, quarter / 6)},
        {"the other way round", "#24=IFCREVOLVEDAREASOLID(#10,#4,#31,-1.5707963267948966);\n", 4 * 7 + 8, 6 * 8 + 4,
         swept(6, quarter / 6)},
        {"a whole turn closes on its first ring without end faces",
         "#24=IFCREVOLVEDAREASOLID(#10,#4,#31,6.283185307179586);\n", 4 * 24, 24 * 8, swept(24, quarter / 6)},
        {"an axis out of the profile's plane sweeps nothing", "#24=IFCREVOLVEDAREASOLID(#10,#4,#32,1.);\n", 0, 0, 0},
        {"no angle sweeps nothing", "#24=IFCREVOLVEDAREASOLID(#10,#4,#31,$);\n", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IfcGeometry g = geometryOf(frame + profile + c.solid);
        IfcSink sink;
        g.item(24, IfcTransform(), sink);
        EXPECT_EQ(sink.vertexCount(), c.vertices);
        EXPECT_EQ(sink.triangleCount(), c.triangles);
        // Positive: closed and every face outwards.
        EXPECT_NEAR(measure(sink).volume, c.volume, 1e-9);
    }
    // The quarter turn about +y carries +x to −z.
    IfcGeometry g = geometryOf(frame + profile + cases[0].solid);
    IfcSink sink;
    g.item(24, IfcTransform(), sink);
    const IfcSinkMeasure::Extents e = IfcSinkMeasure::extents(sink);
    // The start face lies at z = 0 with x up to 1.2, and the end face at x = 0 with z down to
    // −1.2. Turning the wrong way would give z from 0 to 1.2, which counts and volume cannot tell.
    const IfcVec3 lo{0, 0, -1.2}, hi{1.2, 0.5, 0};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(e.lo[k], lo[k], 1e-12) << k;
        EXPECT_NEAR(e.hi[k], hi[k], 1e-12) << k;
    }
}

// Every face of an extrusion turns outwards, whichever way its rings run and whichever side of
// the profile it is extruded to: each triangle's normal points away from the solid's centre.
TEST(IfcExtrusions, FacesTurnOutwardsForEveryRingOrderAndDirection)
{
    // A 4 × 4 square with a 1 × 1 void in its middle, both as polylines in either order.
    const QByteArray rings = "#30=IFCCARTESIANPOINT((1.5,1.5));\n#31=IFCCARTESIANPOINT((2.5,1.5));\n"
                             "#32=IFCCARTESIANPOINT((2.5,2.5));\n#33=IFCCARTESIANPOINT((1.5,2.5));\n"
                             "#34=IFCPOLYLINE((#30,#31,#32,#33));\n#35=IFCPOLYLINE((#33,#32,#31,#30));\n"
                             "#36=IFCPOLYLINE((#9,#8,#7,#6));\n#40=IFCDIRECTION((0.,0.,-1.));\n";
    struct Case {
        const char* name;
        const char* outer;
        const char* hole;
        const char* direction;
    };
    // #11 and #34 run counter-clockwise, #35 and #36 clockwise. The last case reverses the outer
    // ring, the void and the direction at once, so that reversals acting together are covered as
    // well as single ones.
    const std::vector<Case> cases{
        {"as the caps run, along +z", "#11", "#35", "#5"}, {"a clockwise outer ring", "#36", "#35", "#5"},
        {"a counter-clockwise void", "#11", "#34", "#5"},  {"against the profile's normal", "#11", "#35", "#40"},
        {"all turned round", "#36", "#34", "#40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IfcGeometry g =
            geometryOf(frame + rings + QByteArray("#10=IFCARBITRARYPROFILEDEFWITHVOIDS(.AREA.,$,") + c.outer + ",(" +
                       c.hole + "));\n#24=IFCEXTRUDEDAREASOLID(#10,#4," + c.direction + ",3.);\n");
        IfcSink sink;
        g.item(24, IfcTransform(), sink);
        EXPECT_EQ(sink.triangleCount(), 8u * 2 + 16);
        EXPECT_NEAR(measure(sink).volume, 15 * 3, 1e-9);
        // The names are compared as strings, because two char pointers compare by address.
        // Extruded along −z, the solid's middle lies at z = −1.5.
        const double zc = std::string(c.direction) == "#5" ? 1.5 : -1.5;
        const std::vector<IfcVec3> normals = IfcSinkMeasure::normals(sink);
        for (size_t k = 0; k < normals.size(); ++k) {
            const IfcVec3 centroid = IfcSinkMeasure::centroid(sink, k);
            // Away from the void's axis on its walls, away from the middle elsewhere.
            const bool voidWall = std::abs(centroid[0] - 2) <= 0.5 && std::abs(centroid[1] - 2) <= 0.5 &&
                                  std::abs(centroid[2] - zc) < 1.5 - 1e-9;
            // Outwards from the material means into the void on its walls: on the wall x = 1.5 the
            // vector has 0.5 along x, so the normal must point to +x. Cap triangles do not enter
            // this branch, since their centroids lie 1.5 from zc. The other faces use the vector
            // from the solid's middle, which gives 1.5 along z on the upper cap.
            const IfcVec3 away = voidWall ? IfcVec3{2 - centroid[0], 2 - centroid[1], 0}
                                          : IfcVec3{centroid[0] - 2, centroid[1] - 2, centroid[2] - zc};
            EXPECT_GT(IfcGeometry::dot(normals[k], away), 0) << k;
        }
    }
}

TEST(IfcBoxes, BlocksUnderTheirPositionAndBoundingBoxesFromTheirCorner)
{
    IfcGeometry g = geometryOf("#1=IFCCARTESIANPOINT((1.,1.,1.));\n#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
                               "#10=IFCBLOCK($,1.,2.,3.);\n#11=IFCBLOCK(#2,1.,2.,3.);\n"
                               "#12=IFCBOUNDINGBOX(#1,1.,2.,3.);\n#13=IFCBOUNDINGBOX($,$,$,$);\n"
                               "#14=IFCBOOLEANRESULT(.DIFFERENCE.,#10,#12);\n");
    struct Case {
        qint64 item;
        IfcVec3 lo, hi;
        double volume;
    };
    // Blocks and boxes share their eight corners between faces, where an extruded rectangle keeps
    // 16 vertices. #13 lacks its corner and all its sizes and still draws its twelve triangles,
    // shrunk to the origin. #14 shows its first operand's box; #12 only touches that box at x = 1,
    // so cutting it off would leave 6 as well.
    const std::vector<Case> cases{{10, {0, 0, 0}, {1, 2, 3}, 6},
                                  {11, {1, 1, 1}, {2, 3, 4}, 6},
                                  {12, {1, 1, 1}, {2, 3, 4}, 6},
                                  {13, {0, 0, 0}, {0, 0, 0}, 0},
                                  {14, {0, 0, 0}, {1, 2, 3}, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        IfcSink sink;
        g.item(c.item, IfcTransform(), sink);
        EXPECT_EQ(sink.vertexCount(), 8u);
        EXPECT_EQ(sink.triangleCount(), 12u);
        const IfcSinkMeasure::Extents e = IfcSinkMeasure::extents(sink);
        EXPECT_EQ(e.lo, c.lo);
        EXPECT_EQ(e.hi, c.hi);
        EXPECT_NEAR(measure(sink).volume, c.volume, 1e-12);
    }
}

TEST(IfcShells, AFacetedBrepWithVoidsShowsItsOuterShell)
{
    // Two tetrahedra: the outer one of volume 1/6 · 8, the void inside of 1/6.
    const auto tetra = [](int base, double s) {
        // Ids are offsets from base: points 0 to 3, loops from 10, bounds from 20, faces from 30
        // and the shell at 40. Two bodies in one text need bases further apart than that, as 100
        // and 200 are.
        QByteArray r;
        const auto id = [&](int k) { return "#" + QByteArray::number(base + k); };
        const double pts[4][3] = {{0, 0, 0}, {s, 0, 0}, {0, s, 0}, {0, 0, s}};
        // The dot added after each number makes it a STEP real, so s must be a small whole number:
        // 2 is written as "2.", while 0.5 would get a second dot.
        for (int k = 0; k < 4; ++k)
            r += id(k) + "=IFCCARTESIANPOINT((" + QByteArray::number(pts[k][0]) + ".," + QByteArray::number(pts[k][1]) +
                 ".," + QByteArray::number(pts[k][2]) + ".));\n";
        // Each face lists its corners counter-clockwise seen from outside: 0, 2, 1 in the plane z
        // = 0 has its normal along −z. The bound's .T. keeps that order.
        const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
        QByteArray list;
        for (int f = 0; f < 4; ++f) {
            r += id(10 + f) + "=IFCPOLYLOOP((" + id(faces[f][0]) + "," + id(faces[f][1]) + "," + id(faces[f][2]) +
                 "));\n";
            r += id(20 + f) + "=IFCFACEOUTERBOUND(" + id(10 + f) + ",.T.);\n";
            r += id(30 + f) + "=IFCFACE((" + id(20 + f) + "));\n";
            list += (f ? "," : "") + id(30 + f);
        }
        r += id(40) + "=IFCCLOSEDSHELL((" + list + "));\n";
        return r;
    };
    IfcGeometry g = geometryOf(tetra(100, 2) + tetra(200, 1) + "#1=IFCFACETEDBREPWITHVOIDS(#140,(#240));\n");
    IfcSink sink;
    g.item(1, IfcTransform(), sink);
    EXPECT_EQ(sink.triangleCount(), 4u);
    // With the void drawn as well there would be 8 triangles, and the volume would be 9/6, because
    // both shells turn outwards.
    EXPECT_NEAR(measure(sink).volume, 8.0 / 6, 1e-12);
}

// Every drawn product of both test houses, through its placement and all its body items: the
// extents and volumes that the generator knows.
TEST(IfcItems, TheTestHousesProductsFillTheirKnownBoxes)
{
    const nlohmann::ordered_json truth = IfcFixture::truth();
    for (const auto& [name, bytes] :
         {std::pair("haus_ifc2x3.ifc", IfcFixture::house2x3()), std::pair("haus_ifc4.ifc", IfcFixture::house4())}) {
        IfcGeometry g(IfcStepFile::parse(bytes));
        // The file's units are taken over before lengthScale is read and before anything is drawn;
        // s then turns drawn lengths into those of the expected values.
        g.useFileUnits();
        const double s = g.lengthScale();
        std::map<QString, qint64> productOf;
        for (const QString& type : g.file().typeNames())
            for (const qint64 id : g.file().idsOf(type)) {
                const IfcListPtr args = g.file().args(id);
                // The first attribute, a product's guid, becomes the key to its id. More than six
                // arguments are required because a product's placement and representation are read
                // at 5 and 6 further down. The filter also admits other entities with a leading
                // text; the lookup by guid picks the wanted ones.
                if (args->size() > 6 && IfcGeometry::at(*args, 0).kind() == IfcValue::Kind::text)
                    productOf[IfcGeometry::str(IfcGeometry::at(*args, 0))] = id;
            }
        for (const auto& expected : truth.at(name).at("meshed")) {
            const std::string productName = expected.at("name").get<std::string>();
            SCOPED_TRACE(std::string(name) + " " + productName);
            const qint64 id = productOf.at(QString::fromStdString(expected.at("guid").get<std::string>()));
            const IfcListPtr args = g.file().args(id);
            const IfcTransform placed = g.placement(IfcGeometry::ref(IfcGeometry::at(*args, 5)));
            const IfcListPtr shape = g.file().args(*IfcGeometry::ref(IfcGeometry::at(*args, 6)));
            IfcSink sink;
            // The path runs from the product's shape (6) to its representations (2) and on to
            // their items (3). All items go into one sink under the same placement, so extents and
            // volume are those of the whole product.
            for (const qint64 rep : IfcGeometry::refs(IfcGeometry::at(*shape, 2)))
                for (const qint64 item : IfcGeometry::refs(IfcGeometry::at(*g.file().args(rep), 3)))
                    g.item(item, placed, sink);
            ASSERT_GT(sink.triangleCount(), 0u);
            // The railing's box is the generator's estimate: the tube's ends turn with the last
            // chord of the arc, a few millimetres off the true circle's tangent.
            const bool railing = productName == "Geländer";
            const double tolerance = railing ? 0.005 : 1e-9;
            const IfcSinkMeasure::Extents e = IfcSinkMeasure::extents(sink);
            for (size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(e.lo[k] * s, expected.at("min")[k].get<double>(), tolerance) << k;
                EXPECT_NEAR(e.hi[k] * s, expected.at("max")[k].get<double>(), tolerance) << k;
            }
            // Closed and turned one way (outwards, or all inwards under a mirror).
            if (!railing) {
                // Volume scales with the cube of s: with millimetres, s = 0.001 and 10⁹ cubic
                // units make 1.
                EXPECT_NEAR(std::abs(measure(sink).volume) * s * s * s, expected.at("volume").get<double>(), 1e-9);
            }
        }
    }
}

} // namespace
