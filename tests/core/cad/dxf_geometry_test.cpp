/*
 * Checks how DXF records become point lists, texts and bounds, and that hostile or huge input
 * stays bounded. The tests build DXF bytes from pairs of group code and value, read them with
 * DxfReader and compare the numbers in the resulting DxfDrawing; a few call the matrix and curve
 * helpers directly. Two tests read the same bytes twice, streamed and in one pass, and demand
 * equal drawings, because streaming must change neither the order of the records nor the point at
 * which a budget runs out.
 */
#include "core/cad/dxf_geometry.h"
#include "core/cad/dxf_reader.h"
#include "dxf_test_drawing.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string_view>

namespace {

// Wraps loose records into a complete DXF with an entities section, and block definitions if
// given, so a test states only what it is about.
DxfDrawing drawingOf(const QByteArray& records, const QByteArray& blocks = {})
{
    return DxfReader::read(dxfEntities(records, blocks));
}

size_t pointsOf(const DxfPolyline& p)
{
    // Points lie flat as x, y, x, y, so point i is at 2 * i and 2 * i + 1.
    return p.points.size() / 2;
}

// Arcs, circles and ellipses are cut into steps of 5 degrees, bulges into steps of 7.5, and n
// steps make n + 1 points: the circle has 360 / 5 + 1 = 73, the quarter arc 90 / 5 + 1 = 19, the
// half circle bulge 180 / 7.5 + 1 = 25. Short sweeps have a floor: 20 degrees would be 4 steps,
// but the arc gets 8 and so 9 points, and the tiny ellipse gets 12 steps and 13 points.
TEST(DxfGeometryTest, CurvesAreSampledByTheirSweep)
{
    struct Case {
        const char* name;
        QByteArray record;
        size_t points;
        bool closed;
    };
    // The arc from 350 to 10 crosses zero and sweeps 20 degrees, not 340, which would give 69
    // points; equal angles mean a full turn, as does an ellipse without 41 and 42. Five control
    // points are used although a fit point is there too. With a single control point the fit
    // points serve instead, and the third of them, lacking its y, is dropped.
    const Case cases[] = {
        {"half circle bulge", dxfPairs({{0, "LWPOLYLINE"}, {10, "0"}, {20, "0"}, {42, "1"}, {10, "10"}, {20, "0"}}), 25,
         false},
        {"closed half circle",
         dxfPairs({{0, "LWPOLYLINE"}, {70, "1"}, {10, "0"}, {20, "0"}, {42, "1"}, {10, "10"}, {20, "0"}}), 26, true},
        {"circle", dxfPairs({{0, "CIRCLE"}, {10, "5"}, {20, "5"}, {40, "2"}}), 73, true},
        {"arc 0-90", dxfPairs({{0, "ARC"}, {40, "2"}, {50, "0"}, {51, "90"}}), 19, false},
        {"arc 350-10", dxfPairs({{0, "ARC"}, {40, "2"}, {50, "350"}, {51, "10"}}), 9, false},
        {"arc equal angles", dxfPairs({{0, "ARC"}, {40, "2"}, {50, "30"}, {51, "30"}}), 73, false},
        {"full ellipse", dxfPairs({{0, "ELLIPSE"}, {11, "4"}, {21, "0"}, {40, "0.5"}}), 73, false},
        {"quarter ellipse", dxfPairs({{0, "ELLIPSE"}, {11, "4"}, {21, "0"}, {41, "0"}, {42, "1.5707963267948966"}}), 19,
         false},
        {"tiny ellipse", dxfPairs({{0, "ELLIPSE"}, {11, "4"}, {21, "0"}, {41, "0"}, {42, "0.001"}}), 13, false},
        {"spline through control points",
         dxfPairs({{0, "SPLINE"},
                   {10, "0"},
                   {20, "0"},
                   {10, "1"},
                   {20, "1"},
                   {10, "2"},
                   {20, "0"},
                   {10, "3"},
                   {20, "1"},
                   {10, "4"},
                   {20, "0"},
                   {11, "9"},
                   {21, "9"}}),
         5, false},
        {"spline through fit points",
         dxfPairs({{0, "SPLINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}, {11, "2"}, {21, "2"}, {11, "3"}}), 2,
         false},
        {"solid", dxfPairs({{0, "SOLID"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {12, "0"}, {22, "1"}}), 4, true},
        {"mline closed",
         dxfPairs({{0, "MLINE"}, {71, "3"}, {11, "0"}, {21, "0"}, {11, "1"}, {21, "0"}, {11, "1"}, {21, "1"}}), 3,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DxfDrawing d = drawingOf(c.record);
        // Each case is one record and has to give exactly one polyline; the lines below index it,
        // so a wrong count must stop here.
        ASSERT_EQ(d.polylines.size(), 1u);
        // A closed bulge outline repeats its first point, 25 + 1 = 26 for the half circle, while
        // the closed MLINE keeps its three points and relies on the flag.
        EXPECT_EQ(pointsOf(d.polylines[0]), c.points);
        EXPECT_EQ(d.polylines[0].closed, c.closed);
    }
}

TEST(DxfGeometryTest, BulgesTurnCounterClockwiseAndClosedOutlinesEndOnTheirFirstPoint)
{
    // A bulge is the tangent of a quarter of the arc's angle, so 1 stands for 4 * atan(1), half a
    // turn. A positive one runs counter-clockwise.
    const DxfDrawing d =
        drawingOf(dxfPairs({{0, "LWPOLYLINE"}, {70, "1"}, {10, "0"}, {20, "0"}, {42, "1"}, {10, "10"}, {20, "0"}}));
    // Index 24 is point 12 of the 24 steps, halfway round the arc, and index 48 is point 24, the
    // arc's end. The closing point comes after it as the 26th.
    const std::vector<double>& p = d.polylines[0].points;
    // From (0, 0) to (10, 0) counter-clockwise: through the bottom of the circle around (5, 0).
    EXPECT_NEAR(p[24], 5, 1e-9);
    EXPECT_NEAR(p[25], -5, 1e-9);
    // Compared exactly: the end of an arc is the vertex itself, not a value from sine and cosine
    // that could miss it by a rounding error.
    EXPECT_EQ(p[48], 10);
    EXPECT_EQ(p[49], 0);
    EXPECT_EQ(p[p.size() - 2], 0);
    EXPECT_EQ(p[p.size() - 1], 0);
    // The bounds come from the sampled arc. The two vertices alone would give a minimum of 0.
    EXPECT_NEAR(d.minY, -5, 1e-9);
}

TEST(DxfGeometryTest, HatchesAndFills)
{
    // The first pair of a HATCH does not belong to its outline, and what is left of these two
    // pairs is too little for a polyline.
    const DxfDrawing seedOnly =
        drawingOf(dxfPairs({{0, "HATCH"}, {2, "SOLID"}, {10, "0"}, {20, "0"}, {10, "5"}, {20, "5"}}));
    EXPECT_TRUE(seedOnly.polylines.empty());
    const DxfDrawing solid = drawingOf(dxfPairs({{0, "HATCH"},
                                                 {2, " solid "},
                                                 {10, "0"},
                                                 {20, "0"},
                                                 {10, "1"},
                                                 {20, "1"},
                                                 {10, "2"},
                                                 {20, "1"},
                                                 {10, "2"},
                                                 {20, "2"}}));
    ASSERT_EQ(solid.polylines.size(), 1u);
    EXPECT_TRUE(solid.polylines[0].filled);
    EXPECT_EQ(pointsOf(solid.polylines[0]), 3u);
    // The first pair (0, 0) was left out, or the minimum would be 0. The pattern name counts as
    // solid despite its spaces and lower case.
    EXPECT_EQ(solid.minX, 1);
    const DxfDrawing trace = drawingOf(dxfPairs({{0, "TRACE"}, {11, "1"}, {12, "1"}, {13, "1"}}));
    EXPECT_FALSE(trace.polylines[0].filled);
}

TEST(DxfGeometryTest, InsertsExpandArraysAndStopAtNineLevels)
{
    const QByteArray line = dxfPairs({{0, "LINE"}, {11, "1"}, {21, "0"}});
    // 100 columns are cut to 50, and 0 rows count as one. The last column starts at 49 * 10 = 490
    // and its line ends at 491; with a single row the row spacing has no effect.
    const DxfDrawing array = drawingOf(
        dxfPairs({{0, "INSERT"}, {2, "L"}, {70, "100"}, {71, "0"}, {44, "10"}, {45, "10"}}), dxfBlock("L", line));
    EXPECT_EQ(array.polylines.size(), 50u);
    EXPECT_EQ(array.maxX, 491);
    EXPECT_EQ(array.maxY, 0);

    // A block that inserts itself, shifted by one each level: depths 0 to 8 expand.
    const QByteArray self = line + dxfPairs({{0, "INSERT"}, {2, "S"}, {10, "0"}, {20, "1"}});
    const DxfDrawing nested = drawingOf(dxfPairs({{0, "INSERT"}, {2, "S"}}), dxfBlock("S", self));
    // One line for each of the nine levels. The deepest is shifted eight times, which puts the top
    // at 8.
    EXPECT_EQ(nested.polylines.size(), 9u);
    EXPECT_EQ(nested.maxY, 8);

    // Blocks inserting each other end the same way.
    const DxfDrawing cycle =
        drawingOf(dxfPairs({{0, "INSERT"}, {2, "A"}}), dxfBlock("A", line + dxfPairs({{0, "INSERT"}, {2, "B"}})) +
                                                           dxfBlock("B", line + dxfPairs({{0, "INSERT"}, {2, "A"}})));
    EXPECT_EQ(cycle.polylines.size(), 9u);
    // Reaching the depth limit ends the expansion quietly; it is not reported as truncation the
    // way a spent budget is.
    EXPECT_TRUE(cycle.truncated.isEmpty());
}

TEST(DxfGeometryTest, BlockContentInheritsLayerAndColour)
{
    const QByteArray blocks =
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nRot\n62\n1\n0\nLAYER\n2\nGruen\n62\n"
        "3\n0\nENDTAB\n0\nENDSEC\n";
    // Four lines that differ only in how they name layer and colour. Colour 0 means the colour of
    // the insert, a missing colour that of the layer, and layer 0 or none the layer of the insert.
    const QByteArray content = dxfPairs({{0, "LINE"},
                                         {8, "0"},
                                         {62, "0"},
                                         {11, "1"},
                                         {21, "1"}, // layer & colour inherited
                                         {0, "LINE"},
                                         {8, "0"},
                                         {11, "1"},
                                         {21, "1"}, // by layer: the inherited one
                                         {0, "LINE"},
                                         {8, "Gruen"},
                                         {62, "0"},
                                         {11, "1"},
                                         {21, "1"}, // own layer, block colour
                                         {0, "LINE"},
                                         {11, "1"},
                                         {21, "1"}}); // no layer: inherited
    // The block is inserted twice on layer Rot: once with its own colour 5 and once without a
    // colour. The layer table comes first and gives Rot the colour 1 and Gruen the colour 3.
    const DxfDrawing d = DxfReader::read(
        blocks +
        dxfEntities(dxfPairs({{0, "INSERT"}, {8, "Rot"}, {62, "5"}, {2, "K"}, {0, "INSERT"}, {8, "Rot"}, {2, "K"}}),
                    dxfBlock("K", content)));
    ASSERT_EQ(d.polylines.size(), 8u);
    // The first four belong to the insert with colour 5, which reaches only the lines with colour
    // 0; the others take Rot's 1. In the second group the insert has no colour to pass on, so a
    // line with colour 0 falls back to its own layer: the one on Gruen gets 3, not Rot's 1.
    const std::pair<const char*, qint64> expected[] = {{"Rot", 5}, {"Rot", 1}, {"Gruen", 5}, {"Rot", 1},
                                                       {"Rot", 1}, {"Rot", 1}, {"Gruen", 3}, {"Rot", 1}};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(d.polylines[i].layer, QString::fromLatin1(expected[i].first)) << i;
        EXPECT_EQ(d.polylines[i].color, expected[i].second) << i;
    }
}

TEST(DxfGeometryTest, TextsTakeTheirPlaceAlignmentAndScale)
{
    const QByteArray blocks = dxfBlock("T", dxfPairs({{0, "TEXT"}, {10, "1"}, {20, "0"}, {40, "10"}, {1, "Raum"}}));
    const QByteArray records = dxfPairs(
        {{0, "TEXT"}, {10, "3"},   {20, "4"}, {72, "1"},  {1, "Mitte"},  {0, "TEXT"}, {10, "3"},    {20, "4"},
         {11, "7"},   {21, "8"},   {72, "2"}, {50, "90"}, {1, "Rechts"}, {0, "TEXT"}, {1, "  "},    {0, "INSERT"},
         {2, "T"},    {10, "100"}, {20, "0"}, {41, "2"},  {42, "3"},     {50, "90"},  {0, "MTEXT"}, {10, "1"},
         {20, "2"},   {71, "6"},   {11, "0"}, {21, "1"},  {3, "Teil "},  {1, "zwei"}});
    const DxfDrawing d = drawingOf(records, blocks);
    // Five texts go in and four come out: the one made of blanks is dropped.
    ASSERT_EQ(d.texts.size(), 4u);
    EXPECT_EQ(d.texts[0].text, QStringLiteral("Mitte"));
    // Centred, but without a second point, so it stays at its first one. The next text has the
    // second point (7, 8) and is placed there.
    EXPECT_EQ(d.texts[0].x, 3);
    EXPECT_EQ(d.texts[0].align, 1);
    EXPECT_EQ(d.texts[1].x, 7);
    EXPECT_EQ(d.texts[1].y, 8);
    EXPECT_EQ(d.texts[1].align, 2);
    EXPECT_NEAR(d.texts[1].rotation, std::numbers::pi / 2, 1e-12);
    // A text has one height, so unequal scales 2 and 3 are joined by their geometric mean, the
    // root of 2 * 3.
    EXPECT_NEAR(d.texts[2].height, 10 * std::sqrt(6.0), 1e-9);
    // Inside the block the text is at (1, 0). Scaling makes that (2, 0), the quarter turn (0, 2)
    // and the shift (100, 2).
    EXPECT_NEAR(d.texts[2].x, 100, 1e-9);
    EXPECT_NEAR(d.texts[2].y, 2, 1e-9);
    EXPECT_NEAR(d.texts[2].rotation, std::numbers::pi / 2, 1e-12);
    // The pieces under code 3 come before the end under code 1, and the blank at the seam is kept.
    EXPECT_EQ(d.texts[3].text, QStringLiteral("Teil zwei"));
    // Attachment 6 is the right-hand one of its row of three, hence 2. The rotation comes from the
    // direction vector (0, 1) instead of an angle.
    EXPECT_EQ(d.texts[3].align, 2);
    EXPECT_NEAR(d.texts[3].rotation, std::numbers::pi / 2, 1e-12);
}

TEST(DxfGeometryTest, MatricesComposeAndMeasure)
{
    const DxfMatrix parent{0, 1, -1, 0, 10, 0}; // a quarter turn, then 10 to the right
    const DxfMatrix local{2, 0, 0, 3, 1, 1};
    // The argument is applied first, then the parent: (1, 1) goes to (3, 4) by local, and parent
    // turns that to (-4, 3) and shifts it to (6, 3). The other order would give another point.
    const DxfMatrix m = parent.after(local);
    EXPECT_DOUBLE_EQ(m.x(1, 1), parent.x(local.x(1, 1), local.y(1, 1)));
    EXPECT_DOUBLE_EQ(m.y(1, 1), parent.y(local.x(1, 1), local.y(1, 1)));
    EXPECT_DOUBLE_EQ(m.scale(), std::sqrt(6.0));
    EXPECT_DOUBLE_EQ(m.rotation(), std::numbers::pi / 2);
    // The second axis is a multiple of the first, so the area 1 * 4 - 2 * 2 is 0. The scale has to
    // come out as 0, not as NaN.
    EXPECT_EQ((DxfMatrix{1, 2, 2, 4, 0, 0}).scale(), 0);
}

// Hostile input ends with a drawing, bounded: no stall, no endless expansion, no lost bounds.
TEST(DxfGeometryTest, HostileValuesEmitNothingOrStayFinite)
{
    const DxfDrawing angles =
        drawingOf(dxfPairs({{0, "ARC"},        {40, "1"}, {50, "1e308"},  {51, "0"},   {0, "ARC"}, {40, "1"},
                            {50, "nan"},       {51, "0"}, {0, "ELLIPSE"}, {11, "1"},   {41, "0"},  {42, "1e308"},
                            {0, "ELLIPSE"},    {11, "1"}, {41, "-inf"},   {0, "TEXT"}, {1, "x"},   {50, "nan"},
                            {0, "LWPOLYLINE"}, {10, "0"}, {20, "0"},      {42, "nan"}, {10, "1"},  {20, "0"},
                            {0, "INSERT"},     {2, "X"},  {50, "inf"}}),
                  dxfBlock("X", dxfPairs({{0, "LINE"}, {11, "1"}})));
    EXPECT_TRUE(angles.polylines.empty());
    EXPECT_TRUE(angles.texts.empty());
    // All seven records are still listed as entities although none of them draws anything. The
    // line inside the block is not a record of the model space and is not counted.
    EXPECT_EQ(angles.entities.size(), 7u);
    // Without any point the bounds fall back to a fixed extent instead of staying infinite; the
    // noise below ends with the same value.
    EXPECT_EQ(angles.maxX, 1);

    // A huge bulge: the segment becomes its chord, every point finite.
    const DxfDrawing bulge =
        drawingOf(dxfPairs({{0, "LWPOLYLINE"}, {10, "0"}, {20, "0"}, {42, "1e300"}, {10, "1"}, {20, "0"}}));
    ASSERT_EQ(bulge.polylines.size(), 1u);
    for (double v : bulge.polylines[0].points)
        EXPECT_TRUE(std::isfinite(v));

    // A cut inside a record keeps what came before.
    QByteArray whole = dxfEntities(dxfPairs({{0, "LINE"}, {11, "1"}, {21, "1"}, {0, "LINE"}, {10, "5"}, {20, "5"}}));
    // The cut falls right after the code 20, before its value. The second line has its x by then
    // and is still drawn.
    const DxfDrawing cut = DxfReader::read(whole.left(whole.indexOf("20\n5") + 3));
    EXPECT_EQ(cut.polylines.size(), 2u);
    EXPECT_EQ(cut.entities.size(), 2u);

    QByteArray noise(1 << 20, '\0');
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    QRandomGenerator rng(184);
    for (char& c : noise)
        c = char(rng.bounded(256));
    const DxfDrawing random = DxfReader::read(noise);
    EXPECT_EQ(random.maxX, 1);
}

TEST(DxfGeometryTest, SelfInsertingArraysStopAtTheBounds)
{
    // Each level inserts 2,500 copies of itself; without bounds this never ends.
    const QByteArray self = dxfPairs(
        {{0, "LINE"}, {11, "1"}, {21, "1"}, {0, "INSERT"}, {2, "S"}, {70, "50"}, {71, "50"}, {44, "1"}, {45, "1"}});
    const DxfDrawing d = drawingOf(dxfPairs({{0, "INSERT"}, {2, "S"}}), dxfBlock("S", self));
    EXPECT_EQ(d.truncated, QStringList{QStringLiteral("points")});
    EXPECT_GT(d.pointCount(), DxfReader::maxPoints);
    // The budget is checked before a polyline is added, not within it, so the count can pass the
    // bound by at most the two points of one line.
    EXPECT_LE(d.pointCount(), DxfReader::maxPoints + 2);

    // With a text in the block, texts go on after the points are spent, up to their own bound.
    const QByteArray withText = self + dxfPairs({{0, "TEXT"}, {1, "t"}});
    const DxfDrawing t = drawingOf(dxfPairs({{0, "INSERT"}, {2, "S"}}), dxfBlock("S", withText));
    // Points and texts have separate budgets. Texts fill theirs exactly, while the points may run
    // over by the polyline that was let in last.
    EXPECT_EQ(qint64(t.texts.size()), DxfReader::maxTexts);
    EXPECT_TRUE(t.truncated.contains(QStringLiteral("texts")));
}

// Compares two reads of the same bytes. Coordinates are compared exactly, without tolerance, since
// both reads should do the same arithmetic. The ASSERT lines return from this function only, so
// the caller's loop goes on to its next case.
void expectSameDrawing(const DxfDrawing& a, const DxfDrawing& b, const char* name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(a.truncated, b.truncated);
    EXPECT_EQ(a.minX, b.minX);
    EXPECT_EQ(a.minY, b.minY);
    EXPECT_EQ(a.maxX, b.maxX);
    EXPECT_EQ(a.maxY, b.maxY);
    EXPECT_EQ(a.entityCounts, b.entityCounts);
    EXPECT_EQ(a.layers.size(), b.layers.size());
    // The sizes have to agree before the loop uses one index for both lists; the texts and
    // entities below do the same.
    ASSERT_EQ(a.polylines.size(), b.polylines.size());
    for (size_t i = 0; i < a.polylines.size(); ++i) {
        const DxfPolyline &p = a.polylines[i], &q = b.polylines[i];
        ASSERT_TRUE(p.entity == q.entity && p.points == q.points && p.layer == q.layer && p.color == q.color &&
                    p.closed == q.closed)
            << i;
    }
    ASSERT_EQ(a.texts.size(), b.texts.size());
    for (size_t i = 0; i < a.texts.size(); ++i) {
        const DxfText &t = a.texts[i], &u = b.texts[i];
        ASSERT_TRUE(t.entity == u.entity && t.x == u.x && t.y == u.y && t.text == u.text && t.layer == u.layer) << i;
    }
    ASSERT_EQ(a.entities.size(), b.entities.size());
    for (size_t i = 0; i < a.entities.size(); ++i) {
        const DxfEntityRef &e = a.entities[i], &f = b.entities[i];
        // The line numbers have to agree too, so a record read while streaming still points at its
        // place in the whole file.
        ASSERT_TRUE(e.type == f.type && e.layer == f.layer && e.startLine == f.startLine && e.endLine == f.endLine)
            << i;
    }
}

TEST(DxfGeometryTest, StreamedRecordsGiveWhatTheStoredReadGives)
{
    // read emits each model-space record as the scan reaches it; readInOnePass keeps them all.
    const QByteArray block = dxfBlock("L", dxfPairs({{0, "LINE"}, {11, "7"}, {21, "7"}}));
    const QByteArray insert = dxfPairs({{0, "INSERT"}, {2, "L"}, {10, "100"}});
    const QByteArray vertex = dxfPairs({{0, "VERTEX"}, {10, "1"}, {20, "2"}});
    // A line stands between the vertices of the first polyline, which must nevertheless gather
    // both of them and keep its place before that line. The last polyline has no SEQEND and is
    // closed by what follows it.
    const QByteArray records = dxfPairs({{0, "POLYLINE"}, {8, "P"}, {70, "1"}}) + vertex + dxfLine(0, 0, 3, 3) +
                               dxfPairs({{0, "VERTEX"}, {10, "5"}, {20, "6"}, {42, "1"}}) + dxfPairs({{0, "SEQEND"}}) +
                               insert + dxfPairs({{0, "POLYLINE"}}) + vertex + vertex;
    const QByteArray head = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n";
    const QByteArray entities = "0\nSECTION\n2\nENTITIES\n" + records + "0\nENDSEC\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        size_t polylines;
    };
    const Case cases[] = {
        // The merged polyline waits for its later vertices; the last one ends with the file.
        {"blocks first", dxfEntities(records, block), 4},
        // The block comes after the records that insert it: the read starts again, keeping all.
        {"blocks after the records", head + entities + "0\nSECTION\n2\nBLOCKS\n" + block + "0\nENDSEC\n0\nEOF\n", 4},
        {"two model-space sections", dxfEntities(records, block) + entities, 8},
    };
    for (const Case& c : cases) {
        const DxfDrawing streamed = DxfReader::read(c.bytes);
        const DxfDrawing stored = DxfReader::readInOnePass(c.bytes);
        EXPECT_EQ(streamed.polylines.size(), c.polylines) << c.name;
        expectSameDrawing(streamed, stored, c.name);
    }
    const DxfDrawing late = DxfReader::read(cases[1].bytes);
    ASSERT_EQ(late.polylines.size(), 4u);
    // Two vertices and 24 points for the bulge: it sits on the last vertex of a closed outline and
    // so bends the segment back to the start.
    EXPECT_EQ(late.polylines[0].points.size(), 2u * 26);
    // The insert is the third polyline, after the merged one and the loose line. The block's line
    // to (7, 7) has moved by 100, which shows that the late block was found.
    EXPECT_EQ(late.polylines[2].points, (std::vector<double>{100, 0, 107, 7}));
    EXPECT_EQ(late.entities.size(), 6u);
}

TEST(DxfGeometryTest, ALargeModelSpaceStreamedGivesWhatTheStoredReadGives)
{
    // 60,000 records: lines, texts and inserts of a block with a text; arrays of a circle block
    // (182,500 points each) spend the point budget where a case puts them.
    const QByteArray blocks = dxfBlock("C", dxfPairs({{0, "CIRCLE"}, {40, "1"}})) +
                              dxfBlock("T", dxfPairs({{0, "LINE"}, {11, "2"}, {0, "TEXT"}, {1, "im Block"}})) +
                              dxfBlock("E", QByteArray());
    // A single record with 70,000 points on a grid 500 wide, big enough to carry a nearly spent
    // budget over its bound in one go.
    QByteArray last = dxfPairs({{0, "LWPOLYLINE"}});
    for (int i = 0; i < 70000; ++i)
        last += dxfPairs({{10, QByteArray::number(i % 500)}, {20, QByteArray::number(i / 500)}});
    // Puts an array of circles at each arrayEvery-th record until the given number is used up. The
    // remaining records are texts, inserts and lines, chosen by their index, so the same arguments
    // give the same bytes.
    const auto model = [&](int arrays, int arrayEvery, const QByteArray& tail) {
        QByteArray out;
        for (int i = 0; i < 60000; ++i) {
            const QByteArray x = QByteArray::number(i * 10);
            if (arrays > 0 && i % arrayEvery == arrayEvery - 1) {
                --arrays;
                out += dxfPairs({{0, "INSERT"}, {2, "C"}, {10, x}, {70, "50"}, {71, "50"}, {44, "3"}, {45, "3"}});
            } else if (i % 7 == 0) {
                out += dxfPairs({{0, "TEXT"}, {8, "Text"}, {10, x}, {20, "5"}, {1, "T" + x}});
            } else if (i % 11 == 0) {
                out += dxfPairs({{0, "INSERT"}, {2, "T"}, {10, x}, {20, "-5"}});
            } else {
                out += dxfPairs({{0, "LINE"}, {8, "Wand"}, {10, x}, {11, x}, {21, QByteArray::number(i % 97)}});
            }
        }
        return dxfEntities(out + tail, blocks);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList truncated;
    };
    // Thirty arrays at every 1,500th record make 30 * 182,500 = 5,475,000 points, the last at
    // record 45,000. Twenty-one at every 2,800th make 3,832,500 and reach to record 58,800, so the
    // budget is nearly used when the tail arrives. The empty block adds no point, yet as a record
    // after the spent budget it is enough for the report.
    const Case cases[] = {
        {"within the budget", model(0, 1, {}), {}},
        {"spent in the middle", model(30, 1500, {}), {"points"}},
        // Spent by the very last record: one pass reports the bound only for what follows.
        {"spent by the last record", model(21, 2800, last), {}},
        {"spent, then an empty block", model(21, 2800, last + dxfPairs({{0, "INSERT"}, {2, "E"}})), {"points"}},
    };
    for (const Case& c : cases) {
        const DxfDrawing streamed = DxfReader::read(c.bytes);
        const DxfDrawing one = DxfReader::readInOnePass(c.bytes);
        EXPECT_EQ(one.truncated, c.truncated) << c.name;
        // In all cases but the first the count passes the bound, also in the one that reports no
        // truncation. The string_view makes this a comparison of text rather than of pointers.
        EXPECT_EQ(one.pointCount() > DxfReader::maxPoints, c.name != std::string_view("within the budget")) << c.name;
        expectSameDrawing(streamed, one, c.name);
    }
}

TEST(DxfGeometryTest, ArcAndBulgeHelpersHandleDegenerateInput)
{
    EXPECT_TRUE(DxfEmitter::arcPoints(0, 0, 1, 0, std::nan("")).empty());
    EXPECT_TRUE(DxfEmitter::arcPoints(0, 0, 1, 0, 1e9).empty()); // wider than 64 turns
    // Exactly 64 turns are still allowed. Steps of 5 degrees would be 4,608, but the number is
    // capped at 96, which gives 97 points.
    EXPECT_EQ(DxfEmitter::arcPoints(0, 0, 1, 0, 64 * 2 * std::numbers::pi).size(), 2u * 97);
    // A segment is returned without its start, which the polyline already holds. Start and end
    // coincide here, so there is no circle to compute and just the end comes back.
    EXPECT_EQ(DxfEmitter::bulgeSegment(0, 0, 0, 0, 1), (std::vector<double>{0, 0}));
    // With so flat a bulge the radius would be enormous, so the segment is drawn as its chord and
    // only the end is returned.
    EXPECT_EQ(DxfEmitter::bulgeSegment(0, 0, 1, 0, 1e-10), (std::vector<double>{1, 0}));
    // A bulge near a full turn: 48 segments.
    EXPECT_EQ(DxfEmitter::bulgeSegment(0, 0, 1, 0, 1e6).size(), 2u * 48);
}

} // namespace
