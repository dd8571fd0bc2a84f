/*
 * Builds scenes from small hand-made drawings and from generated DXF plans and checks their
 * geometry, queries and edits. A drawing becomes batches of segments by layer and colour, a flat
 * vertex list, layers and shared texts, with coordinates stored relative to a rounded origin;
 * queries therefore take drawing coordinates less that origin. Edits run from take, which lifts
 * entities out as a chunk, through transformed, which makes a changed copy, to put, which appends
 * the chunk again. On large plans the grid answers are held against plain scans from the fixture,
 * with fixed random seeds so that a failure can be repeated.
 */
#include "core/cad/cad_scene.h"
#include "core/util/zarn_error.h"
#include "dxf_test_drawing.h"
#include "support/cad_fixture.h"
#include "support/worker_settle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <tuple>
#include <unordered_set>

namespace {

// Points are flat x, y pairs. The entity number is what picks and rectangle queries return later.
DxfPolyline scenePolyline(qint64 entity, std::vector<double> points, const QString& layer = QStringLiteral("A"),
                          qint64 color = 1, bool closed = false)
{
    DxfPolyline p;
    p.entity = entity;
    p.points = std::move(points);
    p.layer = layer;
    p.color = color;
    p.closed = closed;
    return p;
}

// Align 0 starts the text at x, 1 centres it there and 2 ends it there. The colour is fixed at 2,
// which resolves to yellow, 0xFFFF00.
DxfText sceneText(qint64 entity, double x, double y, double height, const QString& text,
                  const QString& layer = QStringLiteral("A"), int align = 0)
{
    DxfText t;
    t.entity = entity;
    t.x = x;
    t.y = y;
    t.height = height;
    t.text = text;
    t.layer = layer;
    t.color = 2;
    t.align = align;
    return t;
}

// A drawing of the given polylines and texts with one entity per id.
DxfDrawing sceneDrawing(std::vector<DxfPolyline> polylines, std::vector<DxfText> texts = {})
{
    DxfDrawing d;
    // One more than the highest id in use, so that each id is a valid index into the entities. A
    // single polyline with id 3 yields four entities, the first three without geometry.
    qint64 n = 0;
    for (const DxfPolyline& p : polylines)
        n = std::max(n, p.entity + 1);
    for (const DxfText& t : texts)
        n = std::max(n, t.entity + 1);
    d.entities.resize(size_t(n), DxfEntityRef{QStringLiteral("LINE"), QStringLiteral("A"), 0, 0});
    d.polylines = std::move(polylines);
    d.texts = std::move(texts);
    return d;
}

// Adds up the batches on its own, as a check against the total that the scene reports.
qint64 segmentsOf(const CadScene& s)
{
    qint64 n = 0;
    for (const CadBatch& b : s.batches())
        n += b.segmentCount();
    return n;
}

TEST(CadSceneTest, PolylinesMakeSegmentsVerticesAndCountsAsTheRulesSay)
{
    struct Case {
        const char* name;
        std::vector<double> points;
        bool closed;
        qint64 segments;
    };
    // A closing segment is added only when it would join two different points and not run back
    // over the only segment. So four points whose last equals the first give 3 segments, and two
    // closed points give 1.
    const Case cases[] = {
        {"one point", {5, 5}, true, 0},
        {"open three points", {0, 0, 10, 0, 10, 10}, false, 2},
        {"closed three points", {0, 0, 10, 0, 10, 10}, true, 3},
        {"closed, last equals first", {0, 0, 10, 0, 10, 10, 0, 0}, true, 3},
        {"closed two points", {0, 0, 10, 0}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CadScene s =
            CadScene::build(sceneDrawing({scenePolyline(0, c.points, QStringLiteral("Neu"), 1, c.closed)}));
        EXPECT_EQ(s.segmentCount(), c.segments);
        EXPECT_EQ(segmentsOf(s), c.segments);
        if (c.segments == 0) {
            // Nothing at all: no vertex, no layer, no batch.
            EXPECT_EQ(s.vertexCount(), 0);
            EXPECT_TRUE(s.layers().empty());
            EXPECT_TRUE(s.batches().empty());
        } else {
            // Repeated points count too: the closed case with four points has 4 vertices but 3
            // segments.
            EXPECT_EQ(s.vertexCount(), qsizetype(c.points.size() / 2));
            ASSERT_EQ(s.layers().size(), 1u);
            EXPECT_EQ(s.layers()[0].count, 1);
            // A segment is four floats, x and y of both ends, and has one id.
            EXPECT_EQ(CadFixture::batchSegments(s.batches()[0]).size(),
                      4 * CadFixture::batchIds(s.batches()[0]).size());
        }
    }
    // The closing segment runs from the last point back to the first.
    const CadScene closed = CadScene::build(sceneDrawing({scenePolyline(3, {0, 0, 10, 0, 10, 10}, {}, 1, true)}));
    const std::vector<float> seg = CadFixture::batchSegments(closed.batches()[0]);
    EXPECT_EQ(std::vector<float>(seg.end() - 4, seg.end()), (std::vector<float>{10, 10, 0, 0}));
    // The id is repeated for each segment of the polyline, which lets segments be picked and taken
    // without a look at the polyline.
    EXPECT_EQ(CadFixture::batchIds(closed.batches()[0]), (std::vector<qint32>{3, 3, 3}));
}

TEST(CadSceneTest, BatchesLayersColoursAndTheOriginShift)
{
    // Colour 256 means the layer's own colour. Layer W has colour 1, so polylines 0 and 1 both
    // come out red and end in one batch.
    DxfDrawing d = sceneDrawing({scenePolyline(0, {100, 200, 110, 200}, QStringLiteral("W"), 256),
                                 scenePolyline(1, {101, 201, 111, 201}, QStringLiteral("W"), 1),
                                 scenePolyline(2, {102, 202, 112, 202}, QStringLiteral("W"), 3),
                                 scenePolyline(3, {103, 203, 113, 203}, QStringLiteral("X"), 0x123456),
                                 scenePolyline(4, {104, 204, 114, 204}, QStringLiteral("W"), 3)},
                                {sceneText(5, 0, 0, 1, QStringLiteral("T"), QStringLiteral("Nur Text"))});
    // The two flags are on and frozen. A layer starts visible only if it is on and not frozen,
    // hence Aus and Gefroren are both hidden.
    d.layers.emplace_back(QStringLiteral("Aus"), DxfLayer{5, false, false});
    d.layers.emplace_back(QStringLiteral("W"), DxfLayer{1, true, false});
    d.layers.emplace_back(QStringLiteral("Gefroren"), DxfLayer{2, true, true});
    const CadScene s = CadScene::build(d, QStringLiteral("Plan.dwg"));
    EXPECT_EQ(s.name(), QStringLiteral("Plan.dwg"));
    // Mean of the first points, 102 and 202, rounded.
    EXPECT_EQ(s.originX(), 102);
    EXPECT_EQ(s.originY(), 202);
    // The first x is 100, less the origin 102. The text at 0, 0 has no part in that mean.
    EXPECT_EQ(CadFixture::batchSegments(s.batches()[0]).front(), -2.0f);

    // By layer and colour 1 on layer W share a batch; colour 3 has its own; an RGB value above 256
    // is taken as it is.
    ASSERT_EQ(s.batches().size(), 3u);
    EXPECT_EQ(s.batches()[0].color, 0xFF0000u);
    EXPECT_EQ(s.batches()[0].segmentCount(), 2);
    EXPECT_EQ(s.batches()[1].color, 0x00FF00u);
    // A batch collects across the drawing: polyline 4 joins polyline 2 although one on layer X
    // stands between them.
    EXPECT_EQ(CadFixture::batchIds(s.batches()[1]), (std::vector<qint32>{2, 4}));
    EXPECT_EQ(s.batches()[2].color, 0x123456u);

    // The table's layers first, then polylines' and texts' in order of use.
    ASSERT_EQ(s.layers().size(), 5u);
    const std::pair<const char*, bool> layers[] = {
        {"Aus", false}, {"W", true}, {"Gefroren", false}, {"X", true}, {"Nur Text", true}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(s.layers()[i].name, QString::fromUtf8(layers[i].first));
        EXPECT_EQ(s.layers()[i].visible, layers[i].second) << i;
    }
    EXPECT_EQ(s.layers()[0].color, 0x0000FFu);
    // Layer counts are polylines, here 0, 1, 2 and 4. Texts are not counted, so the layer with
    // nothing but a text has 0.
    EXPECT_EQ(s.layers()[1].count, 4);
    EXPECT_EQ(s.layers()[3].count, 1);
    EXPECT_EQ(s.layers()[4].count, 0);
    // A layer that the table does not list gets black, not the colour of the polyline that brought
    // it in.
    EXPECT_EQ(s.layers()[3].color, 0x000000u);
    EXPECT_EQ(s.texts()[0]->layer, 4);
    EXPECT_EQ(s.texts()[0]->color, 0xFFFF00u);
    // Texts are shifted by the same origin as the segments: 0 - 102.
    EXPECT_EQ(s.texts()[0]->x, -102);
}

TEST(CadSceneTest, ExtentUnitAndCell)
{
    struct Case {
        const char* name;
        std::vector<double> points;
        qint64 units;
        double metersPerUnit;
        double minX, minY, maxX, maxY;
    };
    // Without units the width decides: 2500 is taken for millimetres, 1500 for metres. Given units
    // take precedence over the width, so the same 2500 with unit 6 stays in metres. A vertical
    // line has no width and is widened to 1, which keeps later divisions by the extent from
    // meeting zero.
    const Case cases[] = {
        // One polyline: the origin is its first point.
        {"width 2500 without units", {0, 0, 2500, 100}, 0, 0.001, 0, 0, 2500, 100},
        {"width 1500 without units", {0, 0, 1500, 100}, 0, 1, 0, 0, 1500, 100},
        {"width 2500 in metres", {0, 0, 2500, 100}, 6, 1, 0, 0, 2500, 100},
        {"one vertical line", {7, 0, 7, 50, 7, 80}, 0, 1, 0, 0, 1, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DxfDrawing d = sceneDrawing({scenePolyline(0, c.points)});
        d.units = c.units;
        const CadScene s = CadScene::build(d);
        EXPECT_EQ(s.metersPerUnit(), c.metersPerUnit);
        EXPECT_EQ(s.minX(), c.minX);
        EXPECT_EQ(s.minY(), c.minY);
        EXPECT_EQ(s.maxX(), c.maxX);
        EXPECT_EQ(s.maxY(), c.maxY);
    }
    // Without geometry the extent is the unit square and the cell 1, so the queries below have
    // usable numbers to work with and simply find nothing.
    const CadScene empty = CadScene::build(DxfDrawing{});
    EXPECT_EQ(std::vector<double>({empty.minX(), empty.minY(), empty.maxX(), empty.maxY()}),
              std::vector<double>({0, 0, 1, 1}));
    EXPECT_EQ(empty.cell(), 1);
    EXPECT_EQ(empty.metersPerUnit(), 1);
    EXPECT_TRUE(empty.batches().empty());
    EXPECT_FALSE(empty.nearestVertex(0, 0, 10));
    EXPECT_FALSE(empty.pickEntity(0, 0, 10));
    EXPECT_TRUE(empty.entitiesInRect(-1e9, -1e9, 1e9, 1e9).empty());
    DxfDrawing millimetres;
    // Unit 4 is millimetres. It applies without any geometry, so it does not depend on the width.
    millimetres.units = 4;
    EXPECT_EQ(CadScene::build(millimetres).metersPerUnit(), 0.001);

    // Outliers stay out of the robust extent: 1,000 points in 0…999 and two far away.
    std::vector<double> spread;
    for (int i = 0; i < 1000; ++i)
        spread.insert(spread.end(), {double(i), double(i)});
    spread.insert(spread.end(), {1e7, 1e7, -1e7, -1e7});
    const CadScene robust = CadScene::build(sceneDrawing({scenePolyline(0, spread)}));
    // The first point is 0, 0, so the origin is 0 and the limits can be compared with drawing
    // coordinates. Two points of 1002 must not stretch the extent to 1e7, or nearly all vertices
    // would share one cell.
    EXPECT_GT(robust.minX(), -10);
    EXPECT_LT(robust.maxX(), 1000);
    // About 64 vertices per cell.
    EXPECT_NEAR(robust.cell(),
                std::sqrt((robust.maxX() - robust.minX()) * (robust.maxY() - robust.minY()) / (1002.0 / 64)), 1e-9);
}

TEST(CadSceneTest, SegmentsOutsideTheFloatRangeAreSkippedNotDrawn)
{
    // Three lines with the ids 0, 1 and 2. The second ends at 1e300, far above the largest float
    // of about 3.4e38, and would turn infinite when narrowed.
    const QByteArray bytes = dxfEntities("0\nLINE\n8\nA\n10\n0\n20\n0\n11\n100\n21\n0\n"
                                         "0\nLINE\n8\nA\n10\n100\n20\n0\n11\n1e300\n21\n0\n"
                                         "0\nLINE\n8\nA\n10\n0\n20\n0\n11\n0\n21\n100\n");
    const CadScene s = CadScene::build(DxfReader::read(bytes));
    // Only the far end is lost: two vertices for each good line and the finite start of the
    // skipped one make 5. That start also counts towards the origin, the mean of 0, 100 and 0
    // rounded to 33.
    EXPECT_EQ(s.skipped(), 1);
    EXPECT_EQ(s.segmentCount(), 2);
    EXPECT_EQ(s.vertexCount(), 5);
    for (const CadBatch& b : s.batches())
        for (float v : CadFixture::batchSegments(b))
            EXPECT_TRUE(std::isfinite(v));
    // The far point does not move the origin either.
    EXPECT_EQ(s.originX(), 33);
    EXPECT_TRUE(std::isfinite(s.maxX()) && std::isfinite(s.cell()));
    // The skipped line does not disturb its neighbours: the first one is still picked at its
    // middle.
    EXPECT_EQ(s.pickEntity(50 - s.originX(), -s.originY(), 1), 0);
}

TEST(CadSceneTest, PickPrefersTheNearSegmentOverTheTextUnderThePoint)
{
    const double tol = 10;
    // The limit is half the tolerance. With 0.4 the segment lies 4 below the point and beats the
    // text; with 0.6 it lies 6 below, more than 5, and the text wins although the segment is still
    // within reach.
    for (const auto& [offset, expected] : {std::pair{0.4, 1}, std::pair{0.6, 2}}) {
        SCOPED_TRACE(offset);
        // The text's box spans 0…700 × 0…100; the segment runs below its middle.
        const double y = 50 - offset * tol;
        CadScene s = CadScene::build(sceneDrawing({scenePolyline(1, {-1000, y, 1000, y})},
                                                  {sceneText(2, 0, 0, 100, QStringLiteral("0123456789"))}));
        // The origin comes from the polyline's first point, about -1000 and 46 or 44. Each query
        // has to subtract it to hit the intended place.
        const double ox = s.originX();
        const double oy = s.originY();
        EXPECT_EQ(s.pickEntity(300 - ox, 50 - oy, tol), expected);
        // Away from the text the segment is found within the tolerance, and nothing beyond it.
        EXPECT_EQ(s.pickEntity(-900 - ox, y + 9 - oy, tol), 1);
        // Measured straight across the segment: 9 is within the tolerance of 10, 11 is not.
        EXPECT_FALSE(s.pickEntity(-900 - ox, y + 11 - oy, tol));
        // Hidden layers are not picked.
        s.setLayerVisible(0, false);
        EXPECT_FALSE(s.pickEntity(300 - ox, 50 - oy, tol));
    }
    // Centred, right-aligned and turned texts.
    CadScene turned =
        CadScene::build(sceneDrawing({}, {sceneText(0, 0, 0, 10, QStringLiteral("ab"), QStringLiteral("A"), 1),
                                          sceneText(1, 100, 0, 10, QStringLiteral("ab"), QStringLiteral("A"), 2), [] {
                                              DxfText t = sceneText(2, 200, 0, 10, QStringLiteral("ab"));
                                              t.rotation = std::numbers::pi / 2;
                                              return t;
                                          }()}));
    // A character is 0.7 of the height wide, so ab at height 10 is 14 wide. Centred on 0 it spans
    // -7 to 7: 6 is inside, and 8 is out even with the tolerance of 0.5. Coordinates are passed
    // unshifted, which requires an origin of 0 for a drawing without polylines.
    EXPECT_EQ(turned.pickEntity(-6, 5, 0.5), 0);
    EXPECT_EQ(turned.pickEntity(6, 5, 0.5), 0);
    EXPECT_FALSE(turned.pickEntity(8, 5, 0.5));
    // Right-aligned at 100 the box spans 86 to 100, so 90 hits it.
    EXPECT_EQ(turned.pickEntity(90, 5, 0.5), 1);
    // Turned by a quarter to the left, the text at 200 covers 190 to 200 across and 0 to 14
    // upwards. The point 210, 5 below would hit the unturned box and must miss this one.
    EXPECT_EQ(turned.pickEntity(195, 10, 0.5), 2);
    EXPECT_FALSE(turned.pickEntity(210, 5, 0.5));
    // A later segment wins a tie.
    const CadScene tie =
        CadScene::build(sceneDrawing({scenePolyline(4, {0, 0, 10, 0}), scenePolyline(5, {0, 0, 10, 0})}));
    EXPECT_EQ(tie.pickEntity(5, 1, 2), 5);
}

TEST(CadSceneTest, RectangleFindsEndPointsAndInsertionPointsInOrder)
{
    // The ids are deliberately out of step with the order of creation: results follow the batches
    // and then the texts, not the numbers, so the text with id 0 comes last.
    CadScene s = CadScene::build(sceneDrawing({scenePolyline(3, {-100, 5, 100, 5}), scenePolyline(1, {1, 1, 2, 2}),
                                               scenePolyline(2, {9, 9, 50, 50}, QStringLiteral("B"), 3)},
                                              {sceneText(0, 5, 5, 1, QStringLiteral("T"))}));
    const double ox = s.originX();
    const double oy = s.originY();
    // Takes drawing coordinates and shifts both corners. The corners may come in any order, as the
    // first call with 10, 10 before 0, 0 shows.
    auto rect = [&](double x1, double y1, double x2, double y2) {
        return s.entitiesInRect(x1 - ox, y1 - oy, x2 - ox, y2 - oy);
    };
    // The long line crosses the box without an end inside it.
    EXPECT_EQ(rect(10, 10, 0, 0), (std::vector<qint32>{1, 2, 0}));
    // The long line counts now because its end at -100, 5 lies on the left edge; the text at 5, 5
    // lies on the right one.
    EXPECT_EQ(rect(-100, 0, 5, 10), (std::vector<qint32>{3, 1, 0}));
    EXPECT_EQ(rect(-100, 0, 0, 10), (std::vector<qint32>{3}));
    // Edges count.
    EXPECT_EQ(rect(2, 2, 9, 9), (std::vector<qint32>{1, 2, 0}));
    // Layer 1 is B, so entity 2 drops out although its start lies inside the box.
    s.setLayerVisible(1, false);
    EXPECT_EQ(rect(0, 0, 10, 10), (std::vector<qint32>{1, 0}));
}

TEST(CadSceneTest, SnapAnswersWithin400CellsAndNoFarther)
{
    // Extent 0…100 in both directions and four vertices: the cell is 100.
    const CadScene s = CadScene::build(sceneDrawing({scenePolyline(0, {0, 0, 100, 100, 50, 0, 50, 50})}));
    // With the origin at 0 the numbers below are both drawing and scene coordinates. Vertex 1 at
    // 100, 100 falls into cell 1, 1, since 100 / 100 is 1, which is why cell 0, 0 lists just 0, 2
    // and 3.
    ASSERT_EQ(s.originX(), 0);
    // The limits below rest on this size. Around 50 with radius 950 the search runs from -900 to
    // 1000, cells -9 to 10, so 20 each way and exactly 400. With 990 it runs from -940 to 1040,
    // cells -10 to 10, while around y 0 it covers -10 to 9: 21 × 20 is 420 and too many.
    ASSERT_EQ(s.cell(), 100);
    // 20 × 20 cells, the vertex right under the point.
    EXPECT_EQ(s.nearestVertex(50, 50, 950), (std::pair<double, double>{50, 50}));
    // 21 × 20 cells: refused, even on a vertex.
    EXPECT_FALSE(s.nearestVertex(50, 0, 990));
    // The nearest within the radius, inclusive, or none.
    EXPECT_EQ(s.nearestVertex(90, 90, 15), (std::pair<double, double>{100, 100}));
    // The distance equals the radius of 10 and still counts; one unit more and there is no answer.
    EXPECT_EQ(s.nearestVertex(100, 110, 10), (std::pair<double, double>{100, 100}));
    EXPECT_FALSE(s.nearestVertex(100, 111, 10));
    // The grid holds each vertex once, ascending within its cell.
    EXPECT_EQ(std::vector<quint32>(s.cellVertices(CadScene::cellKey(0, 0)).begin(),
                                   s.cellVertices(CadScene::cellKey(0, 0)).end()),
              (std::vector<quint32>{0, 2, 3}));
    // A far outlier lands in the edge cell instead of overflowing the key, and is still found.
    std::vector<double> spread;
    // A thousand ordinary points, so that the one at 3e15 is rare enough to be left out of the
    // extent. The ASSERT on maxX below makes sure of it, as otherwise nothing would lie beyond the
    // grid.
    for (int i = 0; i < 1000; ++i)
        spread.insert(spread.end(), {double(i), double(i % 100)});
    const CadScene far =
        CadScene::build(sceneDrawing({scenePolyline(0, spread), scenePolyline(1, {0, 0, 3e15, 3e15})}));
    ASSERT_LT(far.maxX(), 1000);
    // Vertices are stored as floats, which at 3e15 are 2^28 apart. The search has to start from
    // the rounded value, because a radius of 100 around the exact one could miss the vertex.
    const double fx = double(float(3e15 - far.originX()));
    const double fy = double(float(3e15 - far.originY()));
    EXPECT_EQ(far.nearestVertex(fx, fy, 100), (std::pair<double, double>{fx, fy}));
    // Being far outside is not enough for a hit: the distance still decides, even where clamped
    // cells bring distant points together.
    EXPECT_FALSE(far.nearestVertex(fx / 2, fy / 2, 100));
}

TEST(CadSceneTest, TakeAndPutMoveWholeArraysAndKeepTheTexts)
{
    CadScene s = CadScene::build(
        sceneDrawing({scenePolyline(0, {0, 0, 1, 0, 2, 0}), scenePolyline(1, {0, 5, 1, 5}),
                      scenePolyline(2, {0, 9, 1, 9}, QStringLiteral("B"), 3), scenePolyline(3, {0, 7, 1, 7})},
                     {sceneText(1, 3, 3, 1, QStringLiteral("Eins")), sceneText(4, 6, 6, 1, QStringLiteral("Vier"))}));
    // A copy of the batch shares its arrays with the scene. It serves as the snapshot that take
    // must leave unchanged.
    const CadBatch before = s.batches()[0];
    const std::vector<float> firstSegments = CadFixture::batchSegments(before);
    const CadTextPtr text = s.texts()[0];

    // Takes what belongs to the id from batches and texts alike: one segment and the text Eins.
    const CadChunk chunk = s.take({1});
    ASSERT_EQ(chunk.parts.size(), 1u);
    EXPECT_EQ(*chunk.parts[0].ids, (std::vector<qint32>{1}));
    // The first points have a mean y of 5.25, rounded to an origin of 5, so this is 0 in the
    // scene.
    const float y5 = float(5 - s.originY());
    EXPECT_EQ(*chunk.parts[0].segments, (std::vector<float>{0, y5, 1, y5}));
    ASSERT_EQ(chunk.texts.size(), 1u);
    EXPECT_EQ(chunk.texts[0], text);
    // The text stays in the scene's list and is merely marked hidden. The chunk and the scene
    // point to the same object, so putting it back clears the mark and adds no second text.
    EXPECT_TRUE(text->hidden);
    // New arrays: what a snapshot of the batch holds stays as it was.
    EXPECT_EQ(CadFixture::batchSegments(before), firstSegments);
    // Entity 0 has two segments and so appears twice; the remaining ids keep their order.
    EXPECT_EQ(CadFixture::batchIds(s.batches()[0]), (std::vector<qint32>{0, 0, 3}));
    // The nearest remaining line is 2 away, far outside the tolerance of 0.1.
    EXPECT_FALSE(s.pickEntity(0.5 - s.originX(), 5 - s.originY(), 0.1));
    EXPECT_FALSE(s.pickEntity(3.1 - s.originX(), 3.1 - s.originY(), 0.1));

    // The segment returns to the end of its batch, not to its old place. Since later segments win
    // ties, an entity that is put back also comes out on top.
    s.put(chunk);
    EXPECT_EQ(CadFixture::batchIds(s.batches()[0]), (std::vector<qint32>{0, 0, 3, 1}));
    const std::vector<float> after = CadFixture::batchSegments(s.batches()[0]);
    EXPECT_EQ(std::vector<float>(after.end() - 4, after.end()), (std::vector<float>{0, y5, 1, y5}));
    EXPECT_EQ(s.texts().size(), 2u);
    EXPECT_EQ(s.texts()[0], text);
    EXPECT_FALSE(text->hidden);
    EXPECT_EQ(s.pickEntity(0.5 - s.originX(), 5 - s.originY(), 0.1), 1);
    EXPECT_EQ(s.batches().size(), 2u);

    // Ids without geometry change nothing; an empty chunk neither.
    const CadChunk none = s.take({77});
    // Unknown ids give an empty chunk, so callers need not check ids beforehand.
    EXPECT_TRUE(none.isEmpty());
    s.put(none);
    EXPECT_EQ(s.batches()[0].segmentCount(), 4);

    // A part of a layer and colour without a batch gets a new one at the end.
    const int layer = s.layerIndex(QStringLiteral("ZARNOVA"), 0xE5484D);
    // The name alone identifies a layer: asking again with another colour returns the same index
    // and adds nothing.
    EXPECT_EQ(s.layerIndex(QStringLiteral("ZARNOVA"), 0), layer);
    EXPECT_EQ(s.layers()[size_t(layer)].count, 0);
    // A chunk built by hand must keep the arrays in step, four floats for each id. Its coordinates
    // are scene coordinates, which is why the queries below subtract no origin.
    CadChunk added;
    added.parts.push_back({layer, 0xE5484D,
                           std::make_shared<const std::vector<float>>(std::vector<float>{40, 40, 50, 50}),
                           std::make_shared<const std::vector<qint32>>(std::vector<qint32>{9})});
    s.put(added);
    EXPECT_EQ(s.batches().size(), 3u);
    // Id 9 lies past the five entities of this drawing. Picking works on the stored ids and does
    // not need an entry there.
    EXPECT_EQ(s.pickEntity(45, 45, 0.1), 9);
    EXPECT_EQ(s.entitiesInRect(39, 39, 41, 41), (std::vector<qint32>{9}));
}

TEST(CadSceneTest, TransformedMovesRelayersAndRenumbersACopy)
{
    CadScene s = CadScene::build(sceneDrawing({scenePolyline(0, {0, 0, 10, 0}, QStringLiteral("A"), 3)},
                                              {sceneText(0, 1, 1, 1, QStringLiteral("T"))}));
    // The polyline and the text share id 0, so the chunk holds both and the copy has to change
    // both.
    const CadChunk chunk = s.take({0});
    const int other = s.layerIndex(QStringLiteral("Neu"), 0x5B7FA6);
    // The arguments are the shift in x and y, the new layer and a function from old to new id,
    // here 0 to 100. The layer must exist first, hence the call to layerIndex before.
    const CadChunk moved = CadScene::transformed(chunk, 0.5, -2, other, [](qint32 id) { return id + 100; });
    ASSERT_EQ(moved.parts.size(), 1u);
    EXPECT_EQ(moved.parts[0].layer, other);
    // The colour stays: a re-layered entity keeps its look.
    EXPECT_EQ(moved.parts[0].color, 0x00FF00u);
    const float ox = float(s.originX());
    const float oy = float(s.originY());
    EXPECT_EQ(*moved.parts[0].segments, (std::vector<float>{0.5f - ox, -2 - oy, 10.5f - ox, -2 - oy}));
    EXPECT_EQ(*moved.parts[0].ids, (std::vector<qint32>{100}));
    ASSERT_EQ(moved.texts.size(), 1u);
    // The copy needs text objects of its own. The chunk's text still belongs to the scene, and a
    // change to it would alter the original as well.
    EXPECT_NE(moved.texts[0], chunk.texts[0]);
    EXPECT_EQ(moved.texts[0]->id, 100);
    EXPECT_EQ(moved.texts[0]->layer, other);
    // The source is hidden because it was taken; the copy has to be visible, or a pasted text
    // would not show.
    EXPECT_FALSE(moved.texts[0]->hidden);
    EXPECT_EQ(moved.texts[0]->x, chunk.texts[0]->x + 0.5);
    // The input is not changed.
    EXPECT_EQ(*chunk.parts[0].ids, (std::vector<qint32>{0}));
    EXPECT_TRUE(chunk.texts[0]->hidden);
    // Without further arguments nothing moves and the layer stays. The default for the layer must
    // therefore mean keep, not layer 0.
    const CadChunk same = CadScene::transformed(chunk);
    EXPECT_EQ(same.parts[0].layer, chunk.parts[0].layer);
    EXPECT_EQ(*same.parts[0].segments, *chunk.parts[0].segments);
}

// Grid answers equal a plain scan, on the drawing as read and after edits.
TEST(CadSceneTest, GridQueriesOnALargePlanEqualAPlainScan)
{
    CadScene s = CadScene::build(DxfReader::read(CadFixture::gross(2 * 1024 * 1024)));
    ASSERT_GT(s.segmentCount(), 50000);
    // A fixed seed makes each run ask the same questions.
    std::mt19937_64 random(185);
    const double w = s.maxX() - s.minX();
    const double h = s.maxY() - s.minY();
    // Holds the scene by reference, so each call tests its state at that moment, including the
    // edits between the calls. A failed ASSERT in here leaves only the lambda, not the test.
    auto compare = [&](int rounds) {
        // Reaches 5 percent past the extent on each side, so that some queries start outside the
        // grid.
        std::uniform_real_distribution<double> ux(s.minX() - 0.05 * w, s.maxX() + 0.05 * w);
        std::uniform_real_distribution<double> uy(s.minY() - 0.05 * h, s.maxY() + 0.05 * h);
        std::uniform_real_distribution<double> tol(1, 400);
        qint64 hits = 0;
        for (int i = 0; i < rounds; ++i) {
            const double x = ux(random);
            const double y = uy(random);
            // Every fiftieth query uses a third of the plan's width, which spans far more cells
            // than the usual 1 to 400.
            const double t = i % 50 == 0 ? w / 3 : tol(random);
            const auto pick = s.pickEntity(x, y, t);
            ASSERT_EQ(pick, CadFixture::scanPick(s, x, y, t)) << x << " " << y << " " << t;
            hits += pick ? 1 : 0;
            // For odd rounds the second corner lies to the left of the first, which covers swapped
            // corners. Every tenth rectangle is as wide and as high as the whole plan.
            const double x2 = x + (i % 10 == 0 ? w : tol(random) * 20) * (i % 2 == 0 ? 1 : -1);
            const double y2 = y + (i % 10 == 0 ? h : tol(random) * 20);
            ASSERT_EQ(s.entitiesInRect(x, y, x2, y2), CadFixture::scanRect(s, x, y, x2, y2)) << x << " " << y;
        }
        // Two empty answers would also be equal, so at least one pick has to find something.
        EXPECT_GT(hits, 0);
    };
    compare(1000);
    // Take, move and put back a few hundred entities: the grids follow.
    std::uniform_int_distribution<qint32> anyId(0, qint32(s.entities().size()) - 1);
    // The draws are independent, so an id can occur twice and take has to cope with that.
    std::vector<qint32> ids;
    for (int i = 0; i < 300; ++i)
        ids.push_back(anyId(random));
    const CadChunk taken = s.take(ids);
    compare(200);
    // The entities return shifted, with their old ids, so the grids must have forgotten the old
    // places and know the new ones.
    s.put(CadScene::transformed(taken, 1234.5, -777));
    compare(300);
    // The inner take runs first, so the scene is without these entities until put appends them
    // unchanged.
    s.put(s.take(ids));
    compare(200);
    s.setLayerVisible(0, false);
    compare(100);
}

TEST(CadSceneTest, GridsFilledInRangesSideBySideAnswerAsAPlainScan)
{
    // Large enough that the vertices and the largest batch are each filled in several ranges.
    const CadScene s = CadScene::build(DxfReader::read(CadFixture::gross(12 * 1024 * 1024)));
    // This and the check of the largest batch are preconditions: with a smaller plan the grids
    // might be filled in a single range, and the test would pass without touching the case it is
    // for.
    ASSERT_GT(s.vertexCount(), 600000);
    qsizetype largest = 0;
    for (const CadBatch& batch : s.batches())
        largest = std::max(largest, batch.segmentCount());
    ASSERT_GT(largest, 300000);
    std::mt19937_64 random(186);
    std::uniform_real_distribution<double> ux(s.minX(), s.maxX());
    std::uniform_real_distribution<double> uy(s.minY(), s.maxY());
    const std::vector<float>& v = s.vertices();
    for (int i = 0; i < 100; ++i) {
        const double x = ux(random);
        const double y = uy(random);
        // Grows from 50 to 2030, from a few cells to large areas.
        const double t = 50 + 20 * i;
        ASSERT_EQ(s.pickEntity(x, y, t), CadFixture::scanPick(s, x, y, t)) << x << " " << y;
        ASSERT_EQ(s.entitiesInRect(x, y, x + 40 * t, y + 20 * t),
                  CadFixture::scanRect(s, x, y, x + 40 * t, y + 20 * t));
        // The plain search for the nearest vertex. Starting at the squared radius and comparing
        // with <= makes the radius inclusive, as it is in nearestVertex.
        double best = t * t;
        bool any = false;
        for (size_t k = 0; k + 1 < v.size(); k += 2) {
            const double d = (v[k] - x) * (v[k] - x) + (v[k + 1] - y) * (v[k + 1] - y);
            if (d <= best) {
                best = d;
                any = true;
            }
        }
        const auto snap = s.nearestVertex(x, y, t);
        ASSERT_EQ(snap.has_value(), any) << x << " " << y;
        if (snap) {
            // Compares distances, not points, because two vertices can be equally near and either
            // is a right answer. Exact equality works since both sides do the same double
            // arithmetic on the same stored floats.
            EXPECT_EQ((snap->first - x) * (snap->first - x) + (snap->second - y) * (snap->second - y), best);
        }
    }
}

TEST(CadSceneTest, EditsAcrossBlocksKeepTheOrderAndAnswerAsAPlainScan)
{
    CadScene s = CadScene::build(DxfReader::read(CadFixture::gross(2 * 1024 * 1024)));
    // With a single block nothing would be taken across block borders, so enough blocks are a
    // precondition.
    ASSERT_GE(s.batches()[0].blocks.size(), 8u);
    // Every 97th entity, from all over the drawing, taken and put back moved.
    std::vector<qint32> ids;
    // Gives 3, 100, 197 and so on, spread thinly, so that blocks lose some of their segments and
    // keep others.
    for (qint32 id = 3; id < qint32(s.entities().size()); id += 97)
        ids.push_back(id);
    const std::unordered_set<qint32> wanted(ids.begin(), ids.end());
    // For each batch the ids that have to survive the take, in their present order. It must be
    // filled before take changes the batches.
    std::vector<std::vector<qint32>> expected;
    for (const CadBatch& b : s.batches()) {
        expected.emplace_back();
        for (qint32 id : CadFixture::batchIds(b))
            if (wanted.count(id) == 0)
                expected.back().push_back(id);
    }
    const std::vector<float> untouched = CadFixture::batchSegments(s.batches()[0]);
    const CadChunk chunk = s.take(ids);
    // One part for each batch. The loop below relies on it when it pairs part b with batch b.
    ASSERT_EQ(chunk.parts.size(), s.batches().size());
    s.put(CadScene::transformed(chunk, 333, -77));
    for (size_t b = 0; b < s.batches().size(); ++b) {
        SCOPED_TRACE(b);
        // The others in their order, then the moved ones.
        expected[b].insert(expected[b].end(), chunk.parts[b].ids->begin(), chunk.parts[b].ids->end());
        EXPECT_EQ(CadFixture::batchIds(s.batches()[b]), expected[b]);
        // Rules each block has to keep after edits: it is not empty, it does not exceed the block
        // size, and its id range is exact. A range left over from segments that are gone would
        // fail here.
        for (const CadBlock& block : s.batches()[b].blocks) {
            ASSERT_GT(block.segmentCount(), 0);
            ASSERT_LE(block.segmentCount(), CadScene::blockSegments);
            const auto [lo, hi] = std::minmax_element(block.ids->begin(), block.ids->end());
            EXPECT_EQ(block.minId, *lo);
            EXPECT_EQ(block.maxId, *hi);
        }
    }
    // A moved segment stands at its offset.
    const std::vector<float> moved = CadFixture::batchSegments(s.batches()[0]);
    // Four from the end is the start x of the last segment. The batch ends with the last moved
    // segment, so it must be the chunk's value plus 333.
    EXPECT_EQ(moved[moved.size() - 4], (*chunk.parts[0].segments)[chunk.parts[0].segments->size() - 4] + 333);

    std::mt19937_64 random(187);
    std::uniform_real_distribution<double> ux(s.minX(), s.maxX());
    std::uniform_real_distribution<double> uy(s.minY(), s.maxY());
    for (int i = 0; i < 200; ++i) {
        const double x = ux(random);
        const double y = uy(random);
        const double t = 20 + 10 * i;
        ASSERT_EQ(s.pickEntity(x, y, t), CadFixture::scanPick(s, x, y, t)) << x << " " << y;
        ASSERT_EQ(s.entitiesInRect(x, y, x + 30 * t, y + 20 * t),
                  CadFixture::scanRect(s, x, y, x + 30 * t, y + 20 * t));
    }
    // The margin of a million puts the whole plan inside the box, so the result is the complete
    // list of visible entities and its order is compared as well.
    ASSERT_EQ(s.entitiesInRect(s.minX() - 1e6, s.minY() - 1e6, s.maxX() + 1e6, s.maxY() + 1e6),
              CadFixture::scanRect(s, s.minX() - 1e6, s.minY() - 1e6, s.maxX() + 1e6, s.maxY() + 1e6));

    // Taken again and the old chunk put back: the drawing as it was, the ids at the batches' ends.
    s.take(ids);
    // The chunk can be used a second time because transformed left it alone. The moved copies were
    // dropped by the take before, so no entity is there twice.
    s.put(chunk);
    // A point from before the edits, where the first segment began; the scan accounts for what
    // lies there now.
    EXPECT_EQ(s.pickEntity(untouched[0], untouched[1], 1), CadFixture::scanPick(s, untouched[0], untouched[1], 1));
    qsizetype segments = 0;
    for (const CadBatch& b : s.batches())
        segments += b.segmentCount();
    EXPECT_EQ(segments, s.segmentCount());
}

TEST(CadSceneTest, ADrawingHandedOverBuildsTheSceneOfALentOne)
{
    // The handed-over build releases the drawing on the way and gives the texts strings of their
    // own; what it makes must not differ in anything.
    DxfDrawing house = DxfReader::read(CadFixture::houseAc1027());
    // One text far outside the float range and one on a layer named by the text itself, so that
    // both builds also have to agree on these special cases. Their ids continue after the last
    // entity.
    house.texts.push_back(sceneText(qint64(house.entities.size()), 1e300, 0, 1, QStringLiteral("Fern")));
    house.texts.push_back(
        sceneText(qint64(house.entities.size()) + 1, 10, 20, 2, QStringLiteral("Läufer"), QStringLiteral("Neu")));
    // The plan must bring texts of its own, beyond the two added here.
    ASSERT_GT(house.texts.size(), 2u);
    const CadScene lent = CadScene::build(house);
    // The copy is a temporary that the build may take apart, while house itself stays whole.
    const CadScene handed = CadScene::build(DxfDrawing(house));

    // The summary is compared first; the arrays below are checked value by value because a summary
    // could hide a difference in them.
    EXPECT_EQ(CadFixture::sceneJson(handed), CadFixture::sceneJson(lent));
    EXPECT_EQ(handed.vertices(), lent.vertices());
    ASSERT_EQ(handed.batches().size(), lent.batches().size());
    for (size_t b = 0; b < lent.batches().size(); ++b) {
        EXPECT_EQ(CadFixture::batchSegments(handed.batches()[b]), CadFixture::batchSegments(lent.batches()[b]));
        EXPECT_EQ(CadFixture::batchIds(handed.batches()[b]), CadFixture::batchIds(lent.batches()[b]));
    }
    ASSERT_EQ(handed.texts().size(), lent.texts().size());
    for (size_t i = 0; i < lent.texts().size(); ++i) {
        const CadText& a = *handed.texts()[i];
        const CadText& b = *lent.texts()[i];
        // Compares the fields as one tuple, with the text's index shown on failure.
        EXPECT_EQ(std::tie(a.x, a.y, a.height, a.rotation, a.text, a.layer, a.color, a.align, a.id),
                  std::tie(b.x, b.y, b.height, b.rotation, b.text, b.layer, b.color, b.align, b.id))
            << i;
    }
}

TEST(CadSceneTest, TheHousesBuildAsTheirTruth)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The files have to be written before they are opened below; the expected values are keyed by
    // the same file names.
    CadFixture::writeAll(dir.path());
    const nlohmann::ordered_json truth = CadFixture::truth();
    for (const char* name : {"haus_ac1027.dxf", "haus_ac1015.dxf", "haus_ac1009.dxf"}) {
        SCOPED_TRACE(name);
        // The scene takes the name passed in, not that of the file.
        const CadScene scene = CadScene::open(dir.filePath(QString::fromLatin1(name)), QStringLiteral("Haus"));
        const nlohmann::ordered_json got = CadFixture::sceneJson(scene);
        const nlohmann::ordered_json& want = truth.at(name).at("scene");
        // Goes through the expected keys, so further keys in the result do no harm.
        for (const auto& [key, value] : want.items()) {
            SCOPED_TRACE(key);
            // Extent and origin are computed from fractions and may differ by 1e-3; counts, names
            // and the rest have to be exact.
            if (key == "extent" || key == "origin") {
                for (size_t i = 0; i < value.size(); ++i)
                    EXPECT_NEAR(got.at(key)[i].get<double>(), value[i].get<double>(), 1e-3) << i;
            } else {
                EXPECT_EQ(got.at(key), value);
            }
        }
        EXPECT_EQ(got.at("name"), "Haus");
        EXPECT_EQ(got.at("version"), truth.at(name).at("version"));
        // The scene keeps exactly the bytes it was built from.
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Stops the test before the next line dereferences it.
        ASSERT_TRUE(scene.sourceBytes());
        EXPECT_EQ(*scene.sourceBytes(), bytes);
        EXPECT_EQ(scene.sourceSha256(),
                  QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    }
    // A segment at 1e300 in a house: one skipped, nothing else changes.
    DxfDrawing house = DxfReader::read(CadFixture::houseAc1027());
    // The start lies at an ordinary place and only the end is out of range, so the single segment
    // is skipped and the expected count of the plan still holds.
    house.polylines.push_back(
        scenePolyline(qint64(house.entities.size()), {5000, 5000, 1e300, 5000}, QStringLiteral("Wände")));
    const CadScene withFar = CadScene::build(house);
    EXPECT_EQ(withFar.skipped(), 1);
    EXPECT_EQ(withFar.segmentCount(), truth.at("haus_ac1027.dxf").at("scene").at("segments").get<qint64>());
    EXPECT_TRUE(std::isfinite(withFar.minX()) && std::isfinite(withFar.maxX()) && std::isfinite(withFar.cell()));
}

TEST(CadSceneTest, LoadingRefusesWhatIsNoAsciiDxfAndDeliversTheScene)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Binary DXF, the start of a DWG under a DXF name, and a file with nothing but a comment: the
    // content decides, not the ending. The length 22 is given because the text holds a zero byte,
    // at which a plain C string would end.
    const std::pair<const char*, QByteArray> refused[] = {
        {"binaer.dxf", QByteArray("AutoCAD Binary DXF\r\n\x1a\x00", 22) + QByteArray(100, '\x01')},
        {"plan.dxf", QByteArray("AC1032") + QByteArray(200, '\x00')},
        {"leer.dxf", QByteArray("999\nnur ein Kommentar\n")},
    };
    // The loader reports back to this object, so it has to outlive the loads.
    QObject receiver;
    for (const auto& [name, bytes] : refused) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is still buffered, before the checks read the file by its path.
        file.close();
        // The direct check supplies the expected message, so the test demands the same words from
        // both ways without repeating them.
        QString expected;
        try {
            DxfReader::checkFile(path);
        } catch (const ZarnError& e) {
            expected = e.message();
        }
        ASSERT_FALSE(expected.isEmpty());
        // Together with the flag below this records which callback ran. Both are captured by
        // reference, so the test must wait for one of them before they go out of scope.
        std::optional<QString> message;
        bool delivered = false;
        CadScene::loadDxf(
            &receiver, path, QString::fromLatin1(name), [&](CadScene) { delivered = true; },
            [&](std::exception_ptr error) {
                // An exception_ptr cannot be looked into; throwing it again is the way to reach
                // the message.
                try {
                    std::rethrow_exception(error);
                } catch (const ZarnError& e) {
                    message = e.message();
                }
            });
        // Waits for either outcome, so a wrongly accepted file fails at once on the next line and
        // not by running out of time.
        ASSERT_TRUE(ZarnSettle::until([&] { return message.has_value() || delivered; }));
        EXPECT_FALSE(delivered);
        EXPECT_EQ(message, expected);
    }
    CadFixture::writeAll(dir.path());
    std::optional<CadScene> scene;
    CadScene::loadDxf(
        &receiver, dir.filePath(QStringLiteral("haus_ac1015.dxf")), QStringLiteral("Haus.dwg"),
        [&](CadScene s) { scene.emplace(std::move(s)); }, [](std::exception_ptr) {});
    // The scene arrives by callback some time after the call returns, so nothing may read it
    // before this wait.
    ASSERT_TRUE(ZarnSettle::until([&] { return scene.has_value(); }));
    EXPECT_EQ(scene->name(), QStringLiteral("Haus.dwg"));
    EXPECT_EQ(scene->version(), QStringLiteral("AC1015"));
    // SHA-256 has 32 bytes, written as 64 hex digits.
    EXPECT_EQ(scene->sourceSha256().size(), 64);
}

} // namespace
