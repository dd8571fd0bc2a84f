/*
 * Checks the way from a pixel mask to a polygon in two stages: tracing a region's outer boundary,
 * then simplifying the traced points. Tests draw a small mask and compare with exact point lists,
 * so the start corner and direction matter as much as the shape. Coordinates are pixel corners
 * with y downwards. Some cases pass hand-written points straight to the simplification, which
 * checks it apart from tracing.
 */
#include "core/plans/room_geometry_recognizer.h"

#include <gtest/gtest.h>

// Must stay outside the unnamed namespace: in there it would be a different type from a global one
// of the same name.
struct RoomGeometryRecognizerTestAccess {
    static QList<QPointF> rdp(const QList<QPointF>& chain) { return RoomGeometryRecognizer::rdp(chain); }
};

namespace {

// A mask of width × height with the given pixels (column, row) set.
struct Mask {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> bytes;

    Mask(std::int64_t w, std::int64_t h) : width(w), height(h), bytes(std::size_t(w * h), 0) {}

    // Ranges are half-open and unchecked, so callers must stay inside the mask. Later calls
    // overwrite earlier ones; value 0 cuts a hole.
    Mask& rect(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::uint8_t value = 1)
    {
        for (std::int64_t y = y0; y < y1; ++y)
            for (std::int64_t x = x0; x < x1; ++x)
                bytes[std::size_t(y * width + x)] = value;
        return *this;
    }

    QList<QPointF> trace() const { return RoomGeometryRecognizer::traceOuterContour(bytes, width, height); }
};

QList<QPointF> points(std::initializer_list<std::pair<double, double>> list)
{
    QList<QPointF> result;
    for (const auto& [x, y] : list)
        result.append(QPointF(x, y));
    return result;
}

} // namespace

TEST(RoomGeometryRecognizer, SinglePixelTracesToItsFourCorners)
{
    const QList<QPointF> traced = Mask(5, 4).rect(3, 2, 4, 3).trace();
    const QList<QPointF> corners = points({{3, 2}, {4, 2}, {4, 3}, {3, 3}});
    EXPECT_EQ(traced, corners);
    EXPECT_EQ(RoomGeometryRecognizer::simplifyContour(traced), corners);
}

TEST(RoomGeometryRecognizer, RectangleTracesAlongItsEdgesAndSimplifiesToItsCorners)
{
    const QList<QPointF> traced = Mask(14, 9).rect(2, 1, 12, 7).trace();
    // One point per pixel edge: 2 × (10 + 6) = 32. The start is not repeated, so the list ends one
    // step short of it.
    ASSERT_EQ(traced.size(), 32);
    // Clockwise on the screen from the top-left corner.
    EXPECT_EQ(traced.first(), QPointF(2, 1));
    EXPECT_EQ(traced[1], QPointF(3, 1));
    EXPECT_EQ(traced.last(), QPointF(2, 2));
    EXPECT_EQ(RoomGeometryRecognizer::simplifyContour(traced), points({{2, 1}, {12, 1}, {12, 7}, {2, 7}}));
}

TEST(RoomGeometryRecognizer, RingGivesItsOuterBoundaryNotTheHole)
{
    Mask ring(12, 12);
    ring.rect(1, 1, 11, 11).rect(4, 4, 8, 8, 0);
    const QList<QPointF> traced = ring.trace();
    // The outline has 4 × 10 edges; the hole's 16 must not be added.
    EXPECT_EQ(traced.size(), 40);
    EXPECT_EQ(RoomGeometryRecognizer::simplifyContour(traced), points({{1, 1}, {11, 1}, {11, 11}, {1, 11}}));
}

TEST(RoomGeometryRecognizer, DiagonallyTouchingPixelsMakeOneLoopThroughTheSharedCorner)
{
    const QList<QPointF> traced = Mask(2, 2).rect(0, 0, 1, 1).rect(1, 1, 2, 2).trace();
    // (1, 1) appears twice: the loop passes it on the way to the second pixel and again on the way
    // back.
    EXPECT_EQ(traced, points({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}));
}

TEST(RoomGeometryRecognizer, LargestOfSeveralRegionsWins)
{
    Mask mask(20, 10);
    // 56 pixels against 9 and 12. The largest starts on row 2, the others on row 0, so taking the
    // first region in row order would fail.
    mask.rect(0, 0, 3, 3).rect(6, 2, 14, 9).rect(16, 0, 19, 4);
    EXPECT_EQ(RoomGeometryRecognizer::simplifyContour(mask.trace()), points({{6, 2}, {14, 2}, {14, 9}, {6, 9}}));
}

TEST(RoomGeometryRecognizer, EmptyOrMismatchedMaskGivesNothing)
{
    EXPECT_TRUE(Mask(6, 4).trace().isEmpty());
    // Three bytes do not fill 2 × 2 pixels; that gives the same empty list as a mask with nothing
    // set.
    EXPECT_TRUE(RoomGeometryRecognizer::traceOuterContour({1, 1, 1}, 2, 2).isEmpty());
    EXPECT_TRUE(RoomGeometryRecognizer::traceOuterContour({}, 0, 0).isEmpty());
}

TEST(RoomGeometryRecognizer, PixelStaircaseCollapsesToItsEnds)
{
    // One-pixel steps in both directions: no corner lies more than 1.5 pixels off the line.
    QList<QPointF> chain;
    // Each (k + 1, k) is 1/√2 ≈ 0.71 pixels off the diagonal, so only the ends of the 25 points
    // remain.
    for (int k = 0; k < 12; ++k)
        chain << QPointF(k, k) << QPointF(k + 1, k);
    chain << QPointF(12, 12);
    EXPECT_EQ(RoomGeometryRecognizerTestAccess::rdp(chain), points({{0, 0}, {12, 12}}));

    // A triangle of pixel rows traces a staircase that simplifies to three corners.
    Mask triangle(20, 20);
    for (std::int64_t row = 0; row < 20; ++row)
        triangle.rect(0, row, row + 1, row + 1);
    EXPECT_EQ(RoomGeometryRecognizer::simplifyContour(triangle.trace()), points({{0, 0}, {20, 20}, {0, 20}}));
}

TEST(RoomGeometryRecognizer, SimplificationKeepsCornersAndDropsOnlyStraightRuns)
{
    struct Case {
        const char* name;
        QList<QPointF> polygon;
        QList<QPointF> expected;
    };
    // (5, 5) in the triangle and (0, 5) in the L lie on the side from the last point back to the
    // first, so that side must be thinned too.
    const QList<Case> cases = {
        {"four points stay as they are", points({{0, 0}, {5, 0}, {5, 0}, {0, 3}}),
         points({{0, 0}, {5, 0}, {5, 0}, {0, 3}})},
        {"a triangle with points on its sides", points({{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 5}}),
         points({{0, 0}, {10, 0}, {10, 10}})},
        {"an L keeps all six corners",
         points({{0, 0}, {4, 0}, {8, 0}, {8, 3}, {8, 6}, {4, 6}, {4, 10}, {2, 10}, {0, 10}, {0, 5}}),
         points({{0, 0}, {8, 0}, {8, 6}, {4, 6}, {4, 10}, {0, 10}})},
        {"a shallow notch under 1.5 goes",
         points({{0, 0}, {10, 0}, {10, 1}, {11, 1}, {11, 0}, {20, 0}, {20, 10}, {0, 10}}),
         points({{0, 0}, {20, 0}, {20, 10}, {0, 10}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoomGeometryRecognizer::simplifyContour(c.polygon), c.expected) << c.name;
}
