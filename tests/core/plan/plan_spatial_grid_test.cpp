/*
 * Holds the grid's results against a plain scan of the boxes and against a few hand-placed edge
 * cases. The scan defines what counts as a hit and lists ids in ascending order, and whole lists
 * are compared, so the grid must return sorted ids without repeats whatever its cell size. In the
 * random test a box's id is its index in the list, which makes the two results comparable.
 */
#include "core/plan/plan_spatial_grid.h"

#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

QList<int> bruteForce(const QList<QRectF>& boxes, const QRectF& rect)
{
    const QRectF r = rect.normalized();
    QList<int> result;
    for (int i = 0; i < boxes.size(); ++i) {
        const QRectF b = boxes[i].normalized();
        // Closed comparisons: a shared edge or corner is a hit, and a rectangle of zero size can
        // still hit. A box from 0 to 10 meets the point 10, since 10 <= 10.
        if (b.left() <= r.right() && r.left() <= b.right() && b.top() <= r.bottom() && r.top() <= b.bottom())
            result.append(i);
    }
    return result;
}

} // namespace

TEST(PlanSpatialGridTest, QueriesAgreeWithLookingAtEveryItem)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> position(-200, 3400);
    std::uniform_real_distribution<double> extent(0, 80);
    QList<QRectF> boxes;
    for (int i = 0; i < 3000; ++i) {
        // Mostly small boxes, some lines of zero width, a few spanning most of the page.
        const double w = i % 97 == 0 ? 3000 : (i % 5 == 0 ? 0 : extent(random));
        boxes.append(QRectF(position(random), position(random), w, extent(random)));
    }
    // Results must not depend on the cell size: at 1.0 a box 3000 wide crosses about 3000 columns,
    // while 5000.0 exceeds the whole range of start positions.
    for (double cell : {1.0, 16.0, PlanSpatialGrid::cellSizeFor(QRectF(0, 0, 3370, 2384), boxes.size()), 5000.0}) {
        PlanSpatialGrid grid(cell);
        for (int i = 0; i < boxes.size(); ++i)
            grid.insert(i, boxes[i]);
        for (int q = 0; q < 200; ++q) {
            // The negative height turns these rectangles upside down, so the query has to
            // normalize them as the scan does. Every tenth one may be up to 80 * 40 = 3200 wide.
            const QRectF rect(position(random), position(random), extent(random) * (q % 10 == 0 ? 40 : 1),
                              -extent(random));
            ASSERT_EQ(grid.query(rect), bruteForce(boxes, rect)) << "cell " << cell << " query " << q;
        }
        const QPointF point(100, 100);
        EXPECT_EQ(grid.at(point), bruteForce(boxes, QRectF(point, point)));
    }
}

TEST(PlanSpatialGridTest, EdgesDegenerateBoxesAndOddCoordinates)
{
    // Ids go in as 4, 2, 9, 7, 8, so the ascending lists below show that the grid sorts.
    PlanSpatialGrid grid(10);
    grid.insert(4, QRectF(0, 0, 10, 10));                     // exactly one cell
    grid.insert(2, QRectF(QPointF(30, 30), QPointF(20, 20))); // given upside down
    grid.insert(9, QRectF(50, 50, 0, 0));                     // a point
    grid.insert(7, QRectF(-1e300, -5, 2e300, 10));            // too wide for cells
    // Id 8 is in none of the expected lists: a box with a NaN coordinate is not found.
    grid.insert(8, QRectF(std::numeric_limits<double>::quiet_NaN(), 0, 1, 1));

    EXPECT_EQ(grid.at(QPointF(10, 10)), QList<int>({4})); // touching corner counts
    EXPECT_EQ(grid.at(QPointF(20, 20)), QList<int>({2}));
    EXPECT_EQ(grid.at(QPointF(50, 50)), QList<int>({9}));
    EXPECT_EQ(grid.at(QPointF(0, 0)), QList<int>({4, 7})); // sorted, each once
    EXPECT_EQ(grid.query(QRectF(-100, -100, 1000, 1000)), QList<int>({2, 4, 7, 9}));
    EXPECT_TRUE(grid.at(QPointF(60, 60)).isEmpty());

    grid.clear();
    EXPECT_TRUE(grid.isEmpty());
    EXPECT_TRUE(grid.query(QRectF(0, 0, 100, 100)).isEmpty());
}
