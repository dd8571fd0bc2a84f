/*
 * Checks the plane geometry used on plans: snapping a point to a segment or contour, averaging
 * points, and measuring what a cut-out removes from an area. A contour is a list of corners that
 * closes itself, so its last segment runs from the last corner back to the first. The cases are
 * tables with results that can be worked out by hand, mostly on one 100 by 100 square.
 */
#include "core/plan/plan_geometry.h"

#include <gtest/gtest.h>

namespace {

// Compares with a tolerance because projections divide. Failures are reported from in here, so
// callers set SCOPED_TRACE to show which case they belong to.
void expectPoint(const QPointF& actual, const QPointF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

// Segment i starts at corner i: 0 lies at y = 0, 1 at x = 100, 2 at y = 100, and 3 closes along x
// = 0.
const QList<QPointF> square = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100)};

} // namespace

TEST(PlanGeometryTest, NearestOnSegmentStaysBetweenTheEnds)
{
    struct Case {
        const char* name;
        QPointF point, a, b, expected;
    };
    // The share along the segment is limited to 0 to 1. For the slanted case it is (10·10 + 0·10)
    // / 200 = 0.5, hence (5, 5). A segment of zero length would make that division 0 / 0, so its
    // single point is the answer.
    const Case cases[] = {
        {"on the start", QPointF(0, 0), QPointF(0, 0), QPointF(10, 0), QPointF(0, 0)},
        {"on the end", QPointF(10, 0), QPointF(0, 0), QPointF(10, 0), QPointF(10, 0)},
        {"beside the middle", QPointF(4, 7), QPointF(0, 0), QPointF(10, 0), QPointF(4, 0)},
        {"before the start", QPointF(-5, 3), QPointF(0, 0), QPointF(10, 0), QPointF(0, 0)},
        {"beyond the end", QPointF(14, -2), QPointF(0, 0), QPointF(10, 0), QPointF(10, 0)},
        {"slanted", QPointF(10, 0), QPointF(0, 0), QPointF(10, 10), QPointF(5, 5)},
        {"zero length", QPointF(9, 9), QPointF(2, 3), QPointF(2, 3), QPointF(2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectPoint(PlanGeometry::nearestOnSegment(c.point, c.a, c.b), c.expected);
    }
}

TEST(PlanGeometryTest, NearestOnContourFindsOrKeepsTheSegment)
{
    struct Case {
        const char* name;
        QList<QPointF> contour;
        QPointF point;
        // Empty means search for the nearest segment; a number forces that segment even if another
        // is closer.
        std::optional<int> segment;
        int expectedSegment;
        QPointF expected;
    };
    // The point (103, -4) is exactly 5 away from segments 0 and 1, both times at the corner, and
    // the lower index wins. A forced index outside 0 to 3 is handed back together with the
    // unchanged point. An empty contour also returns the point itself, with index 0.
    const Case cases[] = {
        {"first segment", square, QPointF(50, -10), std::nullopt, 0, QPointF(50, 0)},
        {"second segment", square, QPointF(110, 50), std::nullopt, 1, QPointF(100, 50)},
        {"closing segment", square, QPointF(-5, 40), std::nullopt, 3, QPointF(0, 40)},
        {"corner goes to the earlier segment", square, QPointF(103, -4), std::nullopt, 0, QPointF(100, 0)},
        {"forced far segment", square, QPointF(50, -10), 2, 2, QPointF(50, 100)},
        {"forced closing segment", square, QPointF(50, 50), 3, 3, QPointF(0, 50)},
        {"forced index past the end", square, QPointF(50, -10), 4, 4, QPointF(50, -10)},
        {"forced negative index", square, QPointF(50, -10), -1, -1, QPointF(50, -10)},
        {"empty contour", {}, QPointF(7, 8), std::nullopt, 0, QPointF(7, 8)},
        {"single point", {QPointF(3, 4)}, QPointF(7, 8), std::nullopt, 0, QPointF(3, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [segment, point] = PlanGeometry::nearestOnContour(c.contour, c.point, c.segment);
        EXPECT_EQ(segment, c.expectedSegment);
        expectPoint(point, c.expected);
    }
}

TEST(PlanGeometryTest, MeanPoint)
{
    expectPoint(PlanGeometry::meanPoint({}), QPointF(0, 0));
    // Plain average of the corners: (0 + 40 + 200) / 3 = 80 and (0 + 40 + 20) / 3 = 20. The empty
    // list must not divide by zero and gives the origin.
    expectPoint(PlanGeometry::meanPoint({QPointF(0, 0), QPointF(40, 40), QPointF(200, 20)}), QPointF(80, 20));
}

// What a new cut-out takes off the 100 × 100 square: only its part inside the outline that the
// earlier cut-outs have not taken yet.
TEST(PlanGeometryTest, CutoutOverlapCountsOnlyWhatIsLeftInsideTheOutline)
{
    // Lists the corners in the same turning direction as the square; one case below reverses it on
    // purpose.
    const auto box = [](double x, double y, double w, double h) {
        return QList<QPointF>{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    };
    // The notch is the part where both x and y are above 40.
    const QList<QPointF> lShape = {{0, 0}, {100, 0}, {100, 40}, {40, 40}, {40, 100}, {0, 100}};
    struct Case {
        const char* name;
        QList<QPointF> outline;
        QList<QList<QPointF>> holes;
        QList<QPointF> cutout;
        // Area of the cut-out within the outline, with earlier cut-outs ignored.
        double inside;
        // The same area less what earlier cut-outs already cover, so nothing is deducted twice.
        double taken;
    };
    // For two overlapping holes, 2500 - 900 - 900 takes their common 10 by 10 corner off twice, so
    // 100 is added back: 800. On the L, the box of 400 loses the 10 by 10 part in the notch,
    // leaving 300. Reversed winding must still give a positive area.
    const Case cases[] = {
        {"wholly inside", square, {}, box(10, 10, 20, 20), 400, 400},
        {"wholly outside", square, {}, box(400, 10, 20, 20), 0, 0},
        {"touching the outline from outside", square, {}, box(100, 10, 20, 20), 0, 0},
        {"half outside", square, {}, box(90, 10, 20, 20), 200, 200},
        {"the same twice", square, {box(10, 10, 20, 20)}, box(10, 10, 20, 20), 400, 0},
        {"inside an earlier, larger one", square, {box(5, 5, 40, 40)}, box(10, 10, 20, 20), 400, 0},
        {"half over an earlier one", square, {box(10, 10, 20, 20)}, box(20, 10, 20, 20), 400, 200},
        {"round an earlier one", square, {box(40, 40, 20, 20)}, box(30, 30, 40, 40), 1600, 1200},
        {"over two overlapping earlier ones",
         square,
         {box(0, 0, 30, 30), box(20, 20, 30, 30)},
         box(0, 0, 50, 50),
         2500,
         2500 - 900 - 900 + 100},
        {"wound the other way", square, {}, {{90, 10}, {90, 30}, {110, 30}, {110, 10}}, 200, 200},
        {"across the notch of an L", lShape, {}, box(30, 30, 20, 20), 300, 300},
        {"larger than the whole outline", square, {}, box(-10, -10, 120, 120), 10000, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanGeometry::CutoutOverlap overlap = PlanGeometry::cutoutOverlap(c.outline, c.holes, c.cutout);
        EXPECT_NEAR(overlap.insideOutline, c.inside, 1e-6);
        EXPECT_NEAR(overlap.newlyCut, c.taken, 1e-6);
    }
    // Wholly inside keeps the cut-out's own figure exactly.
    const QList<QPointF> slanted = {{12.3, 17.1}, {61.7, 22.9}, {48.2, 77.4}};
    // EXPECT_EQ instead of a tolerance: the result has to equal the polygon's own area to the last
    // digit, which recomputing it from clipped pieces would not guarantee.
    EXPECT_EQ(PlanGeometry::cutoutOverlap(square, {}, slanted).newlyCut, PlanGeometry::polygonDocumentArea(slanted));
}
