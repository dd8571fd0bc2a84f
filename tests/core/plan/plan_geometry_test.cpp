#include "core/plan/plan_geometry.h"

#include <gtest/gtest.h>

namespace {

void expectPoint(const QPointF& actual, const QPointF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

const QList<QPointF> square = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100)};

} // namespace

TEST(PlanGeometryTest, NearestOnSegmentStaysBetweenTheEnds)
{
    struct Case {
        const char* name;
        QPointF point, a, b, expected;
    };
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
        std::optional<int> segment;
        int expectedSegment;
        QPointF expected;
    };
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
    expectPoint(PlanGeometry::meanPoint({QPointF(0, 0), QPointF(40, 40), QPointF(200, 20)}), QPointF(80, 20));
}
