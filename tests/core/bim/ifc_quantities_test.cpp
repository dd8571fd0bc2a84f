/*
 * Checks how a triangle mesh is measured into volume, surface area, main face area, plan length
 * and width, and height, and how wall openings are then deducted. Bodies come from the real kernel
 * through IfcGeometry::item into an IfcSink, or as hand-written arrays, and go to
 * IfcElementQuantities::measure with a factor that turns their units into metres. The opening
 * tests start from a measured wall, since openingArea needs its main normal and net works on its
 * volume and main area.
 */
#include "core/bim/ifc_quantities.h"

#include "core/bim/ifc_geometry.h"
#include "core/util/zarn_error.h"
#include "support/ifc_sink_measure.h"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <numbers>

namespace {

using IfcSinkMeasure::geometryOf;

// An axis-aligned box from lo to hi as the kernel draws blocks: eight corners, twelve outward
// triangles, the y = lo face (x by z) first among the side faces.
IfcSink boxSink(const IfcVec3& lo, const IfcVec3& hi, const IfcTransform& t = IfcTransform())
{
    IfcGeometry g = geometryOf("#1=IFCBLOCK($,1.,1.,1.);\n");
    // The frame's axes are the edge vectors, so the unit block stretches to the wanted size before
    // t moves it: lo (1, −0.1, 0.5) and hi (2, 0.4, 2) give edges 1, 0.5 and 1.5. hi must exceed
    // lo on each axis, as a single negative edge would mirror the block and turn its faces
    // inwards.
    const IfcTransform place =
        t * IfcTransform::frame({hi[0] - lo[0], 0, 0}, {0, hi[1] - lo[1], 0}, {0, 0, hi[2] - lo[2]}, lo);
    IfcSink sink;
    g.item(1, place, sink);
    return sink;
}

IfcElementQuantities measured(const IfcSink& sink, double scale = 1)
{
    return IfcElementQuantities::measure(sink.positions, sink.indices, scale);
}

// The order is volume, area, main area, length, width, height. The main normal is not in the list,
// so tests check it apart.
void expectList(const IfcElementQuantities& q, const std::array<double, 6>& expected)
{
    const std::array<double, 6> list = q.toList();
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(list[i], expected[i], 1e-12) << i;
}

TEST(IfcQuantities, ABoxMeasuresItsVolumeAreasAndExtents)
{
    const IfcElementQuantities q = measured(boxSink({0, 0, 0}, {2, 1, 3}));
    expectList(q, {6, 22, 6, 2, 1, 3});
    // The two 2 × 3 faces point apart: two groups of 6, and the first met, facing −y, wins.
    ASSERT_TRUE(q.mainNormal);
    EXPECT_EQ(*q.mainNormal, (IfcVec3{0, -1, 0}));

    // Turned by 45° in plan the principal axes keep length and width.
    const double c = std::cos(std::numbers::pi / 4);
    // An axis-aligned plan box would now be 3 · cos 45° ≈ 2.12 both ways, so 2 and 1 show that the
    // extents follow the body's own axes.
    const IfcTransform turn = IfcTransform::frame({c, c, 0}, {-c, c, 0}, {0, 0, 1}, {5, 7, 1});
    expectList(measured(boxSink({0, 0, 0}, {2, 1, 3}, turn)), {6, 22, 6, 2, 1, 3});

    // Millimetres: the scale makes metres of every quantity.
    expectList(measured(boxSink({0, 0, 0}, {2000, 1000, 3000}), 0.001), {6, 22, 6, 2, 1, 3});
}

TEST(IfcQuantities, PlanLengthAndWidthCountEachPlanPointOnce)
{
    // Rectangles in millimetres as exporters write them: an arbitrary profile whose polyline
    // repeats its first point, extruded, so that corner has more stored copies than the others.
    const auto extruded = [](double x, double y, double turn) {
        // Each arg call fills the lowest-numbered marker wherever it stands, so x reaches both #2
        // and #3, and the order of the calls matters.
        const QString records = QStringLiteral("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCCARTESIANPOINT((%1,0.));\n"
                                               "#3=IFCCARTESIANPOINT((%1,%2));\n#4=IFCCARTESIANPOINT((0.,%2));\n"
                                               "#5=IFCPOLYLINE((#1,#2,#3,#4,#1));\n"
                                               "#6=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#5);\n"
                                               "#7=IFCCARTESIANPOINT((1000.,2000.,0.));\n#8=IFCDIRECTION((0.,0.,1.));\n"
                                               "#9=IFCDIRECTION((%3,%4,0.));\n#10=IFCAXIS2PLACEMENT3D(#7,#8,#9);\n"
                                               "#11=IFCEXTRUDEDAREASOLID(#6,#10,#8,250.);\n")
                                    .arg(x)
                                    .arg(y)
                                    .arg(std::cos(turn), 0, 'r', 17)
                                    .arg(std::sin(turn), 0, 'r', 17);
        IfcGeometry g = geometryOf(records.toLatin1());
        IfcSink sink;
        g.item(11, IfcTransform(), sink);
        return measured(sink, 0.001);
    };
    struct Case {
        const char* name;
        double x, y, turn, length, width;
    };
    // Were the repeated corner weighted more, the spread would lean towards its diagonal: the 80
    // square would then measure 80 · √2 ≈ 113 instead of 80.
    const Case cases[] = {
        {"slab", 2928, 1964, 0, 2.928, 1.964},
        {"slab turned by 30°", 2928, 1964, std::numbers::pi / 6, 2.928, 1.964},
        // A square spreads alike in all directions: the model's axes, not its diagonal.
        {"column", 80, 80, 0, 0.080, 0.080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IfcElementQuantities q = extruded(c.x, c.y, c.turn);
        EXPECT_NEAR(q.length, c.length, 1e-9);
        EXPECT_NEAR(q.width, c.width, 1e-9);
        EXPECT_NEAR(q.height, 0.25, 1e-12);
    }
}

TEST(IfcQuantities, TrianglesAloneDegenerateOnesAndNothing)
{
    // One triangle: the tetrahedron it makes with the origin.
    const IfcElementQuantities one = IfcElementQuantities::measure({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 2}, 2);
    EXPECT_NEAR(one.volume, 8.0 / 6, 1e-12);
    EXPECT_NEAR(one.area, std::sqrt(3.0) / 2 * 4, 1e-12);
    EXPECT_NEAR(one.mainArea, one.area, 1e-12);
    EXPECT_NEAR(one.height, 2, 1e-12);

    // A degenerate triangle counts for no area and no group.
    const IfcElementQuantities flat = IfcElementQuantities::measure({0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 1, 2}, 1);
    EXPECT_EQ(flat.area, 0);
    EXPECT_EQ(flat.mainArea, 0);
    EXPECT_FALSE(flat.mainNormal);
    // The points still count for the extents: in plan they run from (0, 0) to (2, 2), √8 along the
    // diagonal.
    EXPECT_NEAR(flat.length, std::sqrt(8.0), 1e-12);
    IfcSink box = boxSink({0, 0, 0}, {2, 1, 3});
    // Put in front, the degenerate triangle would be the first group met if it were counted, and
    // the −y normal below would change.
    box.indices.insert(box.indices.begin(), {0, 0, 1});
    const IfcElementQuantities withDegenerate = measured(box);
    expectList(withDegenerate, {6, 22, 6, 2, 1, 3});
    EXPECT_EQ(*withDegenerate.mainNormal, (IfcVec3{0, -1, 0}));

    EXPECT_EQ(IfcElementQuantities::measure({}, {}, 1), IfcElementQuantities());
}

TEST(IfcQuantities, TheListReadsWhatItHasAndNothingButNumbers)
{
    using nlohmann::ordered_json;
    EXPECT_EQ(IfcElementQuantities::fromList(ordered_json()), IfcElementQuantities());
    EXPECT_EQ(IfcElementQuantities::fromList(ordered_json::array()), IfcElementQuantities());
    // Missing entries stay 0 and, on the next line, a seventh is ignored; a text entry throws even
    // when it spells a number.
    expectList(IfcElementQuantities::fromList(ordered_json{1, 2.5, 3, 4}), {1, 2.5, 3, 4, 0, 0});
    expectList(IfcElementQuantities::fromList(ordered_json{1, 2, 3, 4, 5, 6, 7}), {1, 2, 3, 4, 5, 6});
    EXPECT_THROW(IfcElementQuantities::fromList(ordered_json{1, "2"}), ZarnError);
    IfcElementQuantities q;
    q.volume = 1, q.area = 2, q.mainArea = 3, q.length = 4, q.width = 5, q.height = 6;
    EXPECT_EQ(q.toList(), (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
}

// A wall of 4 × 0.3 × 3 and opening bodies of 1 × 0.5 × 1.5 crossing it along y.
TEST(IfcQuantities, OpeningsCountTheirPartAcrossTheMainFace)
{
    const IfcSink wall = boxSink({0, 0, 0}, {4, 0.3, 3});
    const IfcElementQuantities q = measured(wall);
    ASSERT_TRUE(q.mainNormal);
    EXPECT_NEAR(q.mainArea, 12, 1e-12);
    EXPECT_NEAR(q.volume, 3.6, 1e-12);
    struct Case {
        const char* name;
        IfcVec3 lo, hi;
        double area;
    };
    // The second body spans z = 2 to 3.5 with its centre at 2.75, inside the wall's height, and
    // counts 1 · (3 − 2) = 1.0. The third has its centre at 3.85, above the wall.
    const std::vector<Case> cases{
        {"through the wall", {1, -0.1, 0.5}, {2, 0.4, 2}, 1.5},
        {"reaching 0.5 above the top", {1, -0.1, 2}, {2, 0.4, 3.5}, 1.0},
        {"its centre above the wall", {1, -0.1, 3.1}, {2, 0.4, 4.6}, 0},
        {"beside the wall", {5, -0.1, 0.5}, {6, 0.4, 2}, 0},
        // The line through its centre runs both ways without limit.
        {"in front of the wall", {1, -3, 0.5}, {2, -2.5, 2}, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IfcSink opening = boxSink(c.lo, c.hi);
        // Indices come before positions here, the reverse of measure and lineHits.
        EXPECT_NEAR(IfcElementQuantities::openingArea(wall.indices, wall.positions, *q.mainNormal, opening.indices,
                                                      opening.positions, 1),
                    c.area, 1e-12);
    }
    const IfcSink mm = boxSink({1000, -100, 500}, {2000, 400, 2000});
    const IfcSink wallMm = boxSink({0, 0, 0}, {4000, 300, 3000});
    EXPECT_NEAR(IfcElementQuantities::openingArea(wallMm.indices, wallMm.positions, *q.mainNormal, mm.indices,
                                                  mm.positions, 0.001),
                1.5, 1e-12);
    EXPECT_EQ(IfcElementQuantities::openingArea(wall.indices, wall.positions, *q.mainNormal, {0, 1}, {0, 0, 0}, 1), 0);
    // A line along a face's plane meets nothing of it.
    EXPECT_FALSE(IfcElementQuantities::lineHits({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {0.2, 0.2, 0}, {1, 0, 0}));
    // The triangle lies 5 behind the start point along +z and is still met, because a line has no
    // start.
    EXPECT_TRUE(IfcElementQuantities::lineHits({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {0.2, 0.2, 5}, {0, 0, 1}));
}

TEST(IfcQuantities, NetDeductsOpeningsAboveTheLimits)
{
    const IfcElementQuantities wall = measured(boxSink({0, 0, 0}, {4, 0.3, 3}));
    struct Case {
        const char* name;
        std::vector<double> openings;
        std::optional<double> volumeLimit;
        double areaLimit;
        double mainArea, volume;
    };
    // The wall is 3.6 / 12 = 0.3 thick, which turns an opening's area into volume: 2.0 gives 0.6
    // and 2.6 gives 0.78. Without a volume limit the area limit decides both deductions; with one,
    // 0.7 takes only the 0.78 off the volume and 0.5 takes both. For 10 + 10 the volume loses
    // min(20, 12) · 0.3 = 3.6, hence 0.
    const std::vector<Case> cases{
        {"one opening above the limit", {1.5}, std::nullopt, 0.5, 10.5, 3.15},
        {"2.0 stays, 2.6 comes off", {2.0, 2.6}, std::nullopt, 2.5, 12 - 2.6, 3.6 - 2.6 * 0.3},
        {"a volume limit decides the volume alone", {2.0, 2.6}, 0.7, 2.5, 12 - 2.6, 3.6 - 2.6 * 0.3},
        {"a volume limit lets the smaller through", {2.0, 2.6}, 0.5, 2.5, 12 - 2.6, 3.6 - 4.6 * 0.3},
        {"a volume limit above every opening", {2.0, 2.6}, 1.0, 1.0, 12 - 4.6, 3.6},
        {"never below 0, the volume deduction at most the main area", {10, 10}, std::nullopt, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IfcElementQuantities q = wall.net(c.openings, c.volumeLimit, c.areaLimit);
        EXPECT_NEAR(q.mainArea, c.mainArea, 1e-12);
        EXPECT_NEAR(q.volume, c.volume, 1e-12);
        // Surface area and height stay gross; the main normal is dropped once something has been
        // deducted.
        EXPECT_EQ(q.area, wall.area);
        EXPECT_EQ(q.height, wall.height);
        EXPECT_FALSE(q.mainNormal);
    }
    // Nothing to deduct: the value itself, main normal included.
    EXPECT_EQ(wall.net({0.4, 0.5}, std::nullopt, 0.5), wall);
    EXPECT_EQ(wall.net({}, 0.1, 0), wall);
}

} // namespace
