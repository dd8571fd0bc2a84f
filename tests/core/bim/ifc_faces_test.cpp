/*
 * Checks how faces turn into triangles, from plain 2D rings up to whole bodies read from IFC
 * records. The lower tests hand rings straight to triangulate and face3; the later ones parse
 * short record texts, or the house fixtures, and enter through faces, faceSet or item. Those calls
 * write into an IfcSink, whose positions and indices are compared directly or reduced to area,
 * volume and normals. Areas stay the same however a face is cut up, so exact index lists appear
 * just where the order of cutting is itself the rule under test. The record texts share fixed ids,
 * so a row and its helper must agree on the numbers.
 */
#include "core/bim/ifc_geometry.h"

#include "core/bim/ifc_step.h"
#include "support/error_of.h"
#include "support/ifc_fixture.h"
#include "support/ifc_sink_measure.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using Triangles = std::vector<std::array<int, 3>>;

// Turns the flat index list into triples so that a failed comparison shows whole triangles.
// Indices left over after the last full triple are dropped, so a test that needs the exact count
// has to check it separately.
Triangles grouped(const std::vector<int>& indices)
{
    Triangles out;
    // The bound is written as t + 2 < size() because size() - 2 would wrap around for an empty
    // list, size_t being unsigned.
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        out.push_back({indices[t], indices[t + 1], indices[t + 2]});
    return out;
}

// Sums the signed areas of the triangles: counter-clockwise ones add, clockwise ones subtract. A
// flipped triangle therefore lowers the sum instead of hiding in it. The indices must count from
// the start of pts, so the list may hold nothing before the triangulated ring.
double area2(const IfcRing2& pts, const Triangles& triangles)
{
    double sum = 0;
    for (const auto& [a, b, c] : triangles) {
        const IfcVec2 &p = pts[size_t(a)], &q = pts[size_t(b)], &r = pts[size_t(c)];
        // Half the cross product of the edges p to q and p to r. For (0, 0), (1, 0), (1, 1) it is
        // (1 * 1 - 1 * 0) / 2 = 0.5.
        sum += ((q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1])) / 2;
    }
    return sum;
}

using IfcSinkMeasure::geometryOf;
using IfcSinkMeasure::measure;
using IfcSinkMeasure::normals;

TEST(IfcTriangulate, KeepsTheRulesOfOrientationBridgingEarsAndFan)
{
    struct Case {
        const char* name;
        IfcRing2 outer;
        std::vector<IfcRing2> holes;
        // The expected merged ring: the outer ring, reversed if it was clockwise, with each
        // bridged hole spliced in. A bridge repeats its two end points, so a four-point hole in a
        // four-point ring gives 4 + 4 + 2 = 10 points.
        IfcRing2 points;
        // Indices into the merged ring, in the order of output. A ring of n points gives n - 2
        // triangles, and none below three points.
        Triangles triangles;
    };
    // Starts at (0, 0) because the clockwise row, read backwards, must give exactly this list.
    // Another starting corner would change both the expected points and the indices.
    const IfcRing2 square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // In the row with the hole on the right, the hole walked clockwise reads (5, 1), (5, 2), (6,
    // 2), (6, 1), so (6, 2) is the first vertex at the largest x. Its squared distance is 8 to (4,
    // 0) as well as to (4, 4), which makes the row a real tie. In the row with the repeated first
    // point the last triangle, {0, 3, 4}, has no area, since points 0 and 4 coincide, yet it is
    // still expected.
    const std::vector<Case> cases{
        {"counter-clockwise square", square, {}, square, {{3, 0, 1}, {1, 2, 3}}},
        {"clockwise square is reversed", {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, {}, square, {{3, 0, 1}, {1, 2, 3}}},
        {"five points with the first repeated",
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}},
         {},
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}},
         {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
        {"collinear points end in the fan",
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
         {},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
         {{0, 1, 2}, {0, 2, 3}}},
        {"two points give no triangle", {{0, 0}, {1, 0}}, {}, {{0, 0}, {1, 0}}, {}},
        {"two points and a two-point hole", {{0, 0}, {1, 0}}, {{{0.2, 0.2}, {0.4, 0.2}}}, {{0, 0}, {1, 0}}, {}},
        {"a two-point hole is ignored", square, {{{0.2, 0.5}, {0.8, 0.5}}}, square, {{3, 0, 1}, {1, 2, 3}}},
        // The rightmost hole vertex (3, 3), the first of its x, to the nearest ring vertex at or
        // right of it, (4, 4); the counter-clockwise hole is walked clockwise.
        {"square with a centred square hole",
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}},
         {{{1, 1}, {3, 1}, {3, 3}, {1, 3}}},
         {{0, 0}, {4, 0}, {4, 4}, {3, 3}, {3, 1}, {1, 1}, {1, 3}, {3, 3}, {4, 4}, {0, 4}},
         {{1, 2, 3}, {1, 3, 4}, {0, 1, 4}, {0, 4, 5}, {9, 0, 5}, {9, 5, 6}, {9, 6, 7}, {7, 8, 9}}},
        // No ring vertex lies at or right of x = 6: the plain nearest, the earlier of (4, 0) and
        // (4, 4), takes the bridge.
        {"a hole right of every outer vertex",
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}},
         {{{6, 1}, {6, 2}, {5, 2}, {5, 1}}},
         {{0, 0}, {4, 0}, {6, 2}, {6, 1}, {5, 1}, {5, 2}, {6, 2}, {4, 0}, {4, 4}, {0, 4}},
         {{9, 0, 1}, {7, 8, 9}, {1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {1, 6, 7}, {1, 7, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seed point makes the list non-empty, so the test can tell appending from
        // overwriting. An implementation that cleared the list, or offset its indices by the old
        // length, would fail below.
        IfcRing2 points{{-9, -9}};
        const Triangles triangles = grouped(IfcGeometry::triangulate(c.outer, c.holes, points));
        // The merged ring is appended after what the list held; indices count from there.
        ASSERT_EQ(points.size(), c.points.size() + 1);
        // Skips the seed point. The coordinates are compared exactly, which works because merging
        // copies the input points and computes no new ones.
        EXPECT_EQ(IfcRing2(points.begin() + 1, points.end()), c.points);
        EXPECT_EQ(triangles, c.triangles);
    }
}

TEST(IfcTriangulate, TheHoleIsCoveredAroundAndLeftOpen)
{
    // Left empty on purpose: area2 looks the indices up from the start of the list, which matches
    // the merged ring just when nothing stands before it.
    IfcRing2 points;
    const Triangles triangles =
        grouped(IfcGeometry::triangulate({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{{1, 1}, {3, 1}, {3, 3}, {1, 3}}}, points));
    EXPECT_EQ(points.size(), 10u);
    EXPECT_EQ(triangles.size(), 8u);
    // The 4 × 4 square less the 2 × 2 hole: 16 - 4 = 12. Covering the hole as well would give 16.
    EXPECT_DOUBLE_EQ(area2(points, triangles), 12);
}

// A regular polygon of n points, counter-clockwise.
IfcRing2 circle(int n)
{
    IfcRing2 ring;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / n;
        ring.push_back({100 * std::cos(a), 100 * std::sin(a)});
    }
    return ring;
}

TEST(IfcTriangulate, EarsWithinTheWorkBudgetAndTheFanPastIt)
{
    // Within the budget, every ear of a convex ring is cut at the first candidate: the ring's last
    // point with each edge in turn.
    {
        const int n = 200;
        IfcRing2 points;
        const Triangles triangles = grouped(IfcGeometry::triangulate(circle(n), {}, points));
        ASSERT_EQ(triangles.size(), size_t(n - 2));
        // Cutting the ear {n - 1, k, k + 1} removes point k, so the next candidate again joins the
        // last point with the first two left. For n = 200 that makes 197 ears, k from 0 to 196.
        for (int k = 0; k < n - 3; ++k)
            EXPECT_EQ(triangles[size_t(k)], (std::array<int, 3>{n - 1, k, k + 1}));
        // After the last cut three points remain, and they come out in ring order: {197, 198, 199}
        // for n = 200. This is why the last triangle does not begin with n - 1 as the ears do.
        EXPECT_EQ(triangles.back(), (std::array<int, 3>{n - 3, n - 2, n - 1}));
    }
    // 20,000 points spend the budget long before the end; the fan finishes the face.
    {
        const int n = 20000;
        const IfcRing2 ring = circle(n);
        IfcRing2 points;
        const Triangles triangles = grouped(IfcGeometry::triangulate(ring, {}, points));
        ASSERT_EQ(triangles.size(), size_t(n - 2));
        EXPECT_EQ(triangles.front(), (std::array<int, 3>{n - 1, 0, 1}));
        // Each ear removes the lowest point left, so after f ears the ring begins at point f, and
        // the fan turns around it. The first index of the last triangle is thus f, the number of
        // ears cut. The exact value depends on the work budget, so the test does not fix it. Ears
        // and fan together still give f + (n - f - 2) = n - 2 triangles.
        const int fanned = triangles.back()[0];
        EXPECT_GT(fanned, 0);
        EXPECT_EQ(triangles.back(), (std::array<int, 3>{fanned, n - 2, n - 1}));
        // The shoelace sum over the ring itself, with the modulo closing it from the last point to
        // the first. It does not depend on the triangles, so it is a separate check that they
        // cover the whole polygon.
        double expected = 0;
        for (int i = 0; i < n; ++i)
            expected += (ring[size_t(i)][0] * ring[size_t((i + 1) % n)][1] -
                         ring[size_t((i + 1) % n)][0] * ring[size_t(i)][1]) /
                        2;
        // The area is near 31,416 and both sides add up about 20,000 rounded terms in different
        // orders, so they are compared with a tolerance and not for equality.
        EXPECT_NEAR(area2(points, triangles), expected, 1e-6);
    }
}

TEST(IfcFace3, ThreePointsAsStoredAndProjectionsKeepTheStoredWinding)
{
    // Three collinear points: one triangle in the stored order, nothing tested.
    IfcSink line;
    // The points lie on one line, so any test for area or orientation would have thrown the
    // triangle away. Getting it back unchanged shows that three points skip those steps.
    IfcGeometry::face3({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, line);
    EXPECT_EQ(line.positions, (std::vector<double>{0, 0, 0, 1, 0, 0, 2, 0, 0}));
    EXPECT_EQ(line.indices, (std::vector<std::uint32_t>{0, 1, 2}));

    // Faces in the three axis planes, each facing both ways: the triangles turn as the ring does.
    struct Case {
        const char* name;
        IfcRing3 ring;
        IfcVec3 normal;
    };
    // Each rectangle is 2 × 1, so every row has area 2, and the rows of a pair list the same
    // corners in opposite order. Projecting onto a plane can mirror a ring; without allowing for
    // that, one of the two directions would come out with its normal flipped.
    const std::vector<Case> cases{
        {"up", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {0, 0, 1}},
        {"down", {{0, 1, 0}, {2, 1, 0}, {2, 0, 0}, {0, 0, 0}}, {0, 0, -1}},
        {"along -y, projected to (z, -x)", {{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {0, 0, 1}}, {0, -1, 0}},
        {"along +y", {{0, 0, 1}, {2, 0, 1}, {2, 0, 0}, {0, 0, 0}}, {0, 1, 0}},
        {"along +x", {{0, 0, 0}, {0, 2, 0}, {0, 2, 1}, {0, 0, 1}}, {1, 0, 0}},
        {"along -x", {{0, 0, 1}, {0, 2, 1}, {0, 2, 0}, {0, 0, 0}}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IfcSink sink;
        IfcGeometry::face3(c.ring, {}, sink);
        ASSERT_EQ(sink.triangleCount(), 2u);
        // The two triangles share the corners on their diagonal, so there are four vertices and
        // not six.
        EXPECT_EQ(sink.vertexCount(), 4u);
        for (const IfcVec3& n : normals(sink))
            EXPECT_EQ(n, c.normal);
        EXPECT_DOUBLE_EQ(measure(sink).area, 2);
    }
    // Along -y the square keeps its vertices as stored: (3, 0, 1) and (1, 2, 3) of the ring.
    IfcSink wall;
    // Picks the "along -y" row by position, so a row inserted before it would change the face
    // checked here. Projected to (z, -x) its ring is (0, 0), (0, -2), (1, -2), (1, 0), which is
    // already counter-clockwise and so is not reversed. The first triangle is therefore {3, 0, 1}
    // of the stored ring.
    IfcGeometry::face3(cases[2].ring, {}, wall);
    EXPECT_EQ(wall.vertex(wall.indices[0]), (IfcVec3{0, 0, 1}));
    EXPECT_EQ(wall.vertex(wall.indices[1]), (IfcVec3{0, 0, 0}));
    EXPECT_EQ(wall.vertex(wall.indices[2]), (IfcVec3{2, 0, 0}));
}

TEST(IfcFace3, BridgeVerticesBecomeTwoSinkVerticesAtOnePlace)
{
    IfcSink sink;
    IfcGeometry::face3({{0, 0, 5}, {4, 0, 5}, {4, 4, 5}, {0, 4, 5}}, {{{1, 1, 5}, {3, 1, 5}, {3, 3, 5}, {1, 3, 5}}},
                       sink);
    // There are 8 distinct corners, but the two ends of the bridge are written twice. Merging
    // vertices by position would give 8 here.
    EXPECT_EQ(sink.vertexCount(), 10u);
    EXPECT_EQ(sink.triangleCount(), 8u);
    EXPECT_DOUBLE_EQ(measure(sink).area, 12);
    for (const IfcVec3& n : normals(sink))
        EXPECT_EQ(n, (IfcVec3{0, 0, 1}));
}

// A face of the given bounds: #1 to #4 the corners of a 4 × 4 square, #5 to #8 of a 2 × 2 square
// inside it, both counter-clockwise in z = 0.
QByteArray faceRecords(const QByteArray& bounds)
{
    // The loops carry the ids #10 to #12, and the callers add bounds and faces from #20 upwards.
    // The empty edge loop #12 stands for a loop that has no polygon to offer.
    return "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((4.,0.,0.));\n"
           "#3=IFCCARTESIANPOINT((4.,4.,0.));\n#4=IFCCARTESIANPOINT((0.,4.,0.));\n"
           "#5=IFCCARTESIANPOINT((1.,1.,0.));\n#6=IFCCARTESIANPOINT((3.,1.,0.));\n"
           "#7=IFCCARTESIANPOINT((3.,3.,0.));\n#8=IFCCARTESIANPOINT((1.,3.,0.));\n"
           "#10=IFCPOLYLOOP((#1,#2,#3,#4));\n#11=IFCPOLYLOOP((#5,#6,#7,#8));\n"
           "#12=IFCEDGELOOP(());\n" +
           bounds;
}

TEST(IfcFaces, BoundsGiveTheOuterRingAndItsHoles)
{
    struct Case {
        const char* name;
        QByteArray bounds;
        double area;
        double normalZ;
    };
    // The first row lists the inner bound before the outer one, so the outer ring must be found by
    // its record type and not by its place. Without an IFCFACEOUTERBOUND the order decides
    // instead. The flag .F. reverses the loop, which turns the normal from 1 to -1 while the area
    // stays 16.
    const std::vector<Case> cases{
        {"outer and inner bound",
         "#20=IFCFACEOUTERBOUND(#10,.T.);\n#21=IFCFACEBOUND(#11,.T.);\n#30=IFCFACE((#21,#20));\n", 12, 1},
        {"outer bound reversed", "#20=IFCFACEOUTERBOUND(#10,.F.);\n#30=IFCFACE((#20));\n", 16, -1},
        {"no outer bound: the first bound is the outer ring",
         "#20=IFCFACEBOUND(#10,.T.);\n#21=IFCFACEBOUND(#11,.T.);\n#30=IFCFACE((#20,#21));\n", 12, 1},
        {"an edge loop gives no ring",
         "#20=IFCFACEOUTERBOUND(#10,.T.);\n#21=IFCFACEBOUND(#12,.T.);\n#30=IFCFACE((#20,#21));\n", 16, 1},
        {"an outer edge loop gives no face", "#20=IFCFACEOUTERBOUND(#12,.T.);\n#30=IFCFACE((#20));\n", 0, 0},
        {"a face without bounds", "#30=IFCFACE(());\n", 0, 0},
        {"a missing bound", "#30=IFCFACE((#77));\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IfcGeometry g = geometryOf(faceRecords(c.bounds));
        IfcSink sink;
        g.faces({30}, IfcTransform(), sink);
        EXPECT_DOUBLE_EQ(measure(sink).area, c.area);
        for (const IfcVec3& n : normals(sink))
            EXPECT_EQ(n[2], c.normalZ);
    }
}

TEST(IfcFaces, TheTransformPlacesTheRing)
{
    IfcGeometry g = geometryOf(faceRecords("#20=IFCFACEOUTERBOUND(#10,.T.);\n#30=IFCFACE((#20));\n"));
    IfcSink sink;
    // The arguments are the x, y and z axes and then the origin, so a corner (x, y, 0) lands at
    // (10 + x, 0, y). The axes are right-handed: (1, 0, 0) × (0, 0, 1) = (0, -1, 0). The normal +z
    // thus becomes -y without a mirror.
    g.faces({30}, IfcTransform::frame({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {10, 0, 0}), sink);
    for (size_t i = 0; i < sink.vertexCount(); ++i)
        EXPECT_EQ(sink.vertex(i)[1], 0);
    EXPECT_EQ(sink.vertex(0)[0], 10);
    EXPECT_DOUBLE_EQ(measure(sink).area, 16);
    for (const IfcVec3& n : normals(sink))
        EXPECT_EQ(n, (IfcVec3{0, -1, 0}));
}

// Points #1: a unit square at z = 0 and one point above it.
const QByteArray squarePoints =
    "#1=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(1.,1.,0.),(0.,1.,0.),(0.,0.,9.)));\n";

struct FaceSetRun {
    IfcSink sink;
    // The message of a caught IfcGeometryError, and empty when the call returned normally. The
    // sink beside it keeps whatever was written before the error.
    QString error;
};

// Runs one face set record, #2 unless told otherwise, with an identity transform. Just
// IfcGeometryError is turned into a value; another exception would leave the helper and fail the
// test. The records must contain the id, since its arguments are dereferenced without a check.
FaceSetRun faceSet(const QByteArray& records, qint64 id = 2)
{
    IfcGeometry g = geometryOf(records);
    FaceSetRun run;
    try {
        g.faceSet(g.file().typeOf(id), *g.file().args(id), IfcTransform(), run.sink);
    } catch (const IfcGeometryError& e) {
        run.error = e.message();
    }
    return run;
}

TEST(IfcFaceSets, TriangulatedSetsShareVerticesRemapAndDropBadIndices)
{
    struct Case {
        const char* name;
        QByteArray set;
        std::vector<double> positions;
        std::vector<std::uint32_t> indices;
    };
    // Indices in the records count from 1, those in the sink from 0. In the second row only
    // (2,3,4,1) yields a triangle, from its first three entries; the expected positions also show
    // that dropped triangles leave no vertices behind. In the PnIndex row (1,2,5) runs through the
    // list (4,3,2): 1 becomes 4, 2 becomes 3, and 5 lies past its three entries and stays 5, the
    // point at z = 9.
    const std::vector<Case> cases{
        {"shared vertices in first-use order",
         "#2=IFCTRIANGULATEDFACESET(#1,$,.T.,((1,2,3),(1,3,4)),$);\n",
         {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
         {0, 1, 2, 0, 2, 3}},
        {"index 0, beyond the list, 1e300 and a text drop their triangle",
         "#2=IFCTRIANGULATEDFACESET(#1,$,.T.,((0,1,2),(1,2,6),(1,2,1.E300),(1,2,'x'),(2,3,4,1),(1,2)),$);\n",
         {1, 0, 0, 1, 1, 0, 0, 1, 0},
         {0, 1, 2}},
        {"PnIndex remaps inside its list, beyond it the index is used as is",
         "#2=IFCTRIANGULATEDFACESET(#1,$,.T.,((1,2,5)),(4,3,2));\n",
         {0, 1, 0, 1, 1, 0, 0, 0, 9},
         {0, 1, 2}},
        {"a PnIndex entry beyond the points drops the triangle",
         "#2=IFCTRIANGULATEDFACESET(#1,$,.T.,((1,2,3),(2,3,4)),(9,2,3,4));\n",
         {1, 0, 0, 1, 1, 0, 0, 1, 0},
         {0, 1, 2}},
        {"an empty PnIndex remaps nothing",
         "#2=IFCTRIANGULATEDIRREGULARNETWORK(#1,$,.T.,((3,2,1)),());\n",
         {1, 1, 0, 1, 0, 0, 0, 0, 0},
         {0, 1, 2}},
        {"CoordIndex that is no list", "#2=IFCTRIANGULATEDFACESET(#1,$,.T.,$,$);\n", {}, {}},
        {"no coordinates", "#2=IFCTRIANGULATEDFACESET($,$,.T.,((1,2,3)),$);\n", {}, {}},
        {"an empty coordinate list",
         "#3=IFCCARTESIANPOINTLIST3D(());\n#2=IFCTRIANGULATEDFACESET(#3,$,.T.,((1,2,3)),$);\n",
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FaceSetRun run = faceSet(squarePoints + c.set);
        EXPECT_EQ(run.error, QString());
        EXPECT_EQ(run.sink.positions, c.positions);
        EXPECT_EQ(run.sink.indices, c.indices);
    }
}

TEST(IfcFaceSets, PolygonalFacesTakeTheFirstPointForBadIndicesAndKeepTheirVoids)
{
    struct Case {
        const char* name;
        QByteArray faces;
        double area;
    };
    // Unlike a triangulated set, a polygonal face is not dropped for a bad index. The value 1e300
    // has its own row because converting a double that does not fit the integer type is undefined
    // in C++, so the range has to be checked before the conversion.
    const std::vector<Case> cases{
        {"one square", "#3=IFCINDEXEDPOLYGONALFACE((1,2,3,4));\n", 1},
        // The fourth index stands for the first point: a triangle of half the square.
        {"an index beyond the list", "#3=IFCINDEXEDPOLYGONALFACE((1,2,3,9));\n", 0.5},
        {"index 0", "#3=IFCINDEXEDPOLYGONALFACE((1,2,3,0));\n", 0.5},
        {"an index of 1e300", "#3=IFCINDEXEDPOLYGONALFACE((1,2,3,1.E300));\n", 0.5},
        {"a face that is no list", "#3=IFCINDEXEDPOLYGONALFACE($);\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FaceSetRun run = faceSet(squarePoints + c.faces + "#2=IFCPOLYGONALFACESET(#1,.T.,(#3),$);\n");
        EXPECT_EQ(run.error, QString());
        EXPECT_DOUBLE_EQ(measure(run.sink).area, c.area);
    }

    const QByteArray ring = "#1=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(4.,0.,0.),(4.,4.,0.),(0.,4.,0.),"
                            "(1.,1.,0.),(3.,1.,0.),(3.,3.,0.),(1.,3.,0.)));\n";
    // The void (5,6) has just two points and must take nothing away, so the area is 16 - 4 = 12
    // from the first void alone.
    const FaceSetRun withVoid = faceSet(ring + "#3=IFCINDEXEDPOLYGONALFACEWITHVOIDS((1,2,3,4),((5,6,7,8),(5,6)));\n"
                                               "#2=IFCPOLYGONALFACESET(#1,.T.,(#3),$);\n");
    EXPECT_DOUBLE_EQ(measure(withVoid.sink).area, 12);
    // The inner list of a face without voids is not read.
    const FaceSetRun plain =
        faceSet(ring + "#3=IFCINDEXEDPOLYGONALFACE((1,2,3,4),((5,6,7,8)));\n#2=IFCPOLYGONALFACESET(#1,.T.,(#3),$);\n");
    EXPECT_DOUBLE_EQ(measure(plain.sink).area, 16);
    // PnIndex (positions 3) maps the face onto the inner square.
    const FaceSetRun remapped =
        faceSet(ring + "#3=IFCINDEXEDPOLYGONALFACE((1,2,3,4));\n#2=IFCPOLYGONALFACESET(#1,.T.,(#3),(5,6,7,8));\n");
    // The face indices 1 to 4 become 5 to 8, so the 2 × 2 square is drawn instead of the 4 × 4
    // one.
    EXPECT_DOUBLE_EQ(measure(remapped.sink).area, 4);
}

TEST(IfcFaceSets, APolygonalSetWithoutCoordinatesIsAProductError)
{
    // The triangulated set with an empty coordinate list gives an empty result and no error; the
    // polygonal set differs because its bad indices fall back on the first point, and here there
    // is none.
    const FaceSetRun run = faceSet("#1=IFCCARTESIANPOINTLIST3D(());\n#3=IFCINDEXEDPOLYGONALFACE((1,2,3));\n"
                                   "#4=IFCINDEXEDPOLYGONALFACE((1,2,3));\n#2=IFCPOLYGONALFACESET(#1,.T.,(#3,#4),$);\n");
    EXPECT_FALSE(run.error.isEmpty());
    EXPECT_EQ(run.sink.triangleCount(), 0u);
    // Without any face there is nothing to fail on.
    EXPECT_EQ(faceSet("#1=IFCCARTESIANPOINTLIST3D(());\n#2=IFCPOLYGONALFACESET(#1,.T.,(),$);\n").error, QString());
}

// The face-based bodies of the test houses enclose the volumes their truth gives for the products.
TEST(IfcItems, TheTestHousesFaceBodiesEncloseTheirVolumes)
{
    struct Case {
        const char* file;
        const char* itemType;
        const char* product;
    };
    const std::vector<Case> cases{
        {"haus_ifc2x3.ifc", "IFCFACETEDBREP", "Stütze"},
        {"haus_ifc4.ifc", "IFCFACETEDBREP", "Stütze"},
        {"haus_ifc4.ifc", "IFCTRIANGULATEDFACESET", "Bodenplatte"},
        {"haus_ifc4.ifc", "IFCPOLYGONALFACESET", "Decke über EG"},
    };
    const nlohmann::ordered_json truth = IfcFixture::truth();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.itemType);
        // Stays at -1 if the truth names no such product, so the assertion below stops the test
        // instead of comparing with a made-up volume. If a name occurs twice, the last entry
        // counts.
        double expected = -1;
        for (const auto& product : truth.at(c.file).at("meshed"))
            if (product.at("name").get<std::string>() == c.product)
                expected = product.at("volume").get<double>();
        ASSERT_GT(expected, 0);
        // Any name other than haus_ifc4.ifc selects the IFC2x3 house, so a row for a third file
        // needs this choice extended too.
        IfcGeometry g(
            IfcStepFile::parse(std::string(c.file) == "haus_ifc4.ifc" ? IfcFixture::house4() : IfcFixture::house2x3()));
        g.useFileUnits();
        const IfcIdRange items = g.file().idsOf(QString::fromLatin1(c.itemType));
        ASSERT_FALSE(items.empty());
        IfcSink sink;
        // Takes just the first item of the type. It has to be the body of the product named in the
        // row, since nothing but the volume links the two.
        g.item(*items.begin(), IfcTransform(), sink);
        const double s = g.lengthScale();
        // The sink is in file units, so the volume takes the length scale cubed: a scale of 0.001
        // means a factor of 1e-9.
        EXPECT_NEAR(measure(sink).volume * s * s * s, expected, 1e-9);
    }
}

TEST(IfcItems, ShellsSurfaceModelsBooleansAndMappedItemsReachTheirFaces)
{
    const QByteArray face = faceRecords("#20=IFCFACEOUTERBOUND(#10,.T.);\n#30=IFCFACE((#20));\n");
    const QByteArray more = "#40=IFCOPENSHELL((#30));\n"
                            "#41=IFCSHELLBASEDSURFACEMODEL((#40,#40));\n"
                            "#42=IFCFACEBASEDSURFACEMODEL((#40));\n"
                            "#43=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#40,#44);\n"
                            "#44=IFCFACETEDBREP(#40);\n"
                            "#45=IFCCARTESIANPOINT((0.,0.,0.));\n"
                            "#46=IFCAXIS2PLACEMENT3D(#45,$,$);\n"
                            "#47=IFCSHAPEREPRESENTATION($,'Body','Brep',(#44));\n"
                            "#48=IFCREPRESENTATIONMAP(#46,#47);\n"
                            "#49=IFCCARTESIANPOINT((0.,0.,7.));\n"
                            "#50=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#49,2.,$);\n"
                            "#51=IFCMAPPEDITEM(#48,#50);\n"
                            "#52=IFCMAPPEDITEM(#48,$);\n"
                            "#53=IFCMAPPEDITEM($,#50);\n"
                            "#54=IFCREVOLVEDAREASOLID($,$,$,$);\n"
                            "#60=IFCBOOLEANRESULT(.UNION.,#61,$);\n"
                            "#61=IFCBOOLEANRESULT(.UNION.,#60,$);\n";
    struct Case {
        qint64 item;
        double area;
        double z;
    };
    // #41 names the same shell twice and so counts 2 × 16 = 32. #43 gives 16 and not 32, so just
    // one of its operands adds faces. #51 scales by 2, which makes the area 16 * 4 = 64, and moves
    // the face to z = 7; #52 has no operator and stays in place. #60 and #61 name each other as
    // operands, so following them must come to an end and give nothing.
    const std::vector<Case> cases{{40, 16, 0}, {41, 32, 0}, {42, 16, 0}, {43, 16, 0}, {44, 16, 0},
                                  {51, 64, 7}, {52, 16, 0}, {53, 0, 0},  {54, 0, 0},  {60, 0, 0}};
    // One geometry object serves all rows. #44 is drawn on its own and again through #51 and #52,
    // so whatever is remembered to stop a cycle must not keep a later item from being drawn.
    IfcGeometry g = geometryOf(face + more);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        IfcSink sink;
        g.item(c.item, IfcTransform(), sink);
        EXPECT_DOUBLE_EQ(measure(sink).area, c.area);
        for (size_t i = 0; i < sink.vertexCount(); ++i)
            EXPECT_EQ(sink.vertex(i)[2], c.z);
    }
}

} // namespace

namespace {

TEST(IfcItems, BadValuesGiveTheDefaultsOrAProductErrorNeverACrash)
{
    struct Case {
        const char* name;
        QByteArray records; // the item is #2
        // Counts triangles without regard to their area, since a fallback for bad values can give
        // triangles whose corners coincide.
        size_t triangles;
        bool error;
    };
    const QByteArray face = faceRecords("#20=IFCFACEOUTERBOUND(#10,.T.);\n#30=IFCFACE((#20));\n");
    // A loop of three unreadable points still gives 1 triangle: the points get a default and are
    // not left out, so the ring keeps its length, and three points pass untested. The polygonal
    // index 1e300 works alike: (1, 2, 1e300) becomes (1, 2, 1). In the last row the count follows
    // from the four corners, 4 - 2 = 2, whatever their coordinates have become.
    const std::vector<Case> cases{
        {"a brep without its shell", "#2=IFCFACETEDBREP(#77);\n", 0, false},
        {"a shell whose faces are a text", "#2=IFCCLOSEDSHELL('Flächen');\n", 0, false},
        {"a face whose bounds are a number", "#3=IFCFACE(5.);\n#2=IFCOPENSHELL((#3));\n", 0, false},
        {"a loop whose points are one reference",
         "#4=IFCPOLYLOOP(#1);\n#5=IFCFACEOUTERBOUND(#4,.T.);\n#3=IFCFACE((#5));\n#2=IFCOPENSHELL((#3));\n", 0, false},
        {"a loop point that is missing or a text",
         "#4=IFCPOLYLOOP((#1,#77,#3));\n#3=IFCCARTESIANPOINT(('x','y','z'));\n#5=IFCFACEOUTERBOUND(#4,.T.);\n"
         "#6=IFCFACE((#5));\n#2=IFCOPENSHELL((#6));\n",
         1, false},
        {"coordinates that are a text",
         "#3=IFCCARTESIANPOINTLIST3D('a');\n#2=IFCTRIANGULATEDFACESET(#3,$,.T.,((1,2,3)),$);\n", 0, false},
        {"a PnIndex that is a text",
         "#3=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.)));\n"
         "#2=IFCTRIANGULATEDFACESET(#3,$,.T.,((1,2,3)),'x');\n",
         1, false},
        {"an index of 1e300 in a polygonal face",
         "#3=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.)));\n#4=IFCINDEXEDPOLYGONALFACE((1,2,1.E300));\n"
         "#2=IFCPOLYGONALFACESET(#3,.T.,(#4),$);\n",
         1, false},
        {"a polygonal set without coordinates",
         "#3=IFCCARTESIANPOINTLIST3D(());\n#4=IFCINDEXEDPOLYGONALFACE((1,2,3));\n#2=IFCPOLYGONALFACESET(#3,.T.,(#4),$);"
         "\n",
         0, true},
        {"a mapped item whose map is missing", "#2=IFCMAPPEDITEM(#77,#78);\n", 0, false},
        // Coordinates of 1e300 scaled by 1e300 become infinite and then NaN in the projection.
        {"coordinates beyond the doubles",
         face + "#40=IFCOPENSHELL((#30));\n#41=IFCFACETEDBREP(#40);\n#42=IFCSHAPEREPRESENTATION($,$,$,(#41));\n"
                "#43=IFCREPRESENTATIONMAP($,#42);\n#44=IFCCARTESIANPOINT((1.E300,-1.E300,1.E300));\n"
                "#45=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,$,#44,1.E300,$,1.E300,-1.E300);\n"
                "#2=IFCMAPPEDITEM(#43,#45);\n",
         2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IfcGeometry g = geometryOf(c.records);
        IfcSink sink;
        bool failed = false;
        try {
            g.item(2, IfcTransform(), sink);
        } catch (const IfcGeometryError&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.error);
        EXPECT_EQ(sink.triangleCount(), c.triangles);
        // Checked after an error too, because the sink may then be partly filled: an index past
        // the vertices would make any reader of the mesh run out of bounds.
        for (const std::uint32_t i : sink.indices)
            EXPECT_LT(i, sink.vertexCount());
    }
}

} // namespace
