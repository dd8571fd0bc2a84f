/*
 * Checks room figures, corner edits and click hits on small hand-made outlines whose results can
 * be worked out on paper. Outlines are corner lists in drawing points; the quantity service turns
 * them into metres at a scale, and the editing service changes corners and refreshes those figures
 * in the same call. The hit tests take rooms and a click, and for corners and stamps also a
 * function that maps drawing points to view pixels. Limits are probed just inside and just
 * outside, because they decide what a click selects.
 */
#include "core/plan/zarn_room.h"
#include "core/quantities/room_editing_service.h"
#include "core/quantities/room_quantity_service.h"

#include <gtest/gtest.h>
#include <tuple>

namespace {

// Sets just the id and the outline; area and perimeter are not computed until a service call does
// it.
ZarnRoom roomOf(const QString& id, const QList<QPointF>& boundary)
{
    ZarnRoom room;
    room.id = id;
    room.boundary = boundary;
    return room;
}

// 100 × 50 points.
const QList<QPointF> rectangle{{0, 0}, {100, 0}, {100, 50}, {0, 50}};

} // namespace

TEST(RoomQuantityService, FiguresFromTheOutlineAtTheScale)
{
    // A point is 1/72 inch, 0.35278 mm on paper, so at 1:100 it stands for 0.035278 m. That gives
    // 5000 × 0.035278² ≈ 6.2226 m² and 300 × 0.035278 ≈ 10.583 m.
    const RoomGeometryResult at100 = RoomQuantityService::geometry(rectangle, 100);
    EXPECT_NEAR(at100.areaSquareMeters, 6.2226, 5e-5);
    EXPECT_NEAR(at100.perimeterMeters, 10.583, 5e-4);
    // The scale counts squared in the area and once in the perimeter.
    const RoomGeometryResult at50 = RoomQuantityService::geometry(rectangle, 50);
    EXPECT_NEAR(at50.areaSquareMeters, at100.areaSquareMeters / 4, 1e-12);
    EXPECT_NEAR(at50.perimeterMeters, at100.perimeterMeters / 2, 1e-12);

    ZarnRoom room = roomOf(QStringLiteral("r"), rectangle);
    RoomQuantityService::recalculate(room, 100);
    EXPECT_DOUBLE_EQ(room.areaSquareMeters, at100.areaSquareMeters);
    EXPECT_DOUBLE_EQ(room.perimeterMeters, at100.perimeterMeters);
    // Two corners are no outline: the figures stay.
    room.boundary = {{0, 0}, {10, 0}};
    RoomQuantityService::recalculate(room, 100);
    EXPECT_DOUBLE_EQ(room.areaSquareMeters, at100.areaSquareMeters);
}

TEST(RoomEditingService, DeleteVertexKeepsThreeCorners)
{
    ZarnRoom triangle = roomOf(QStringLiteral("t"), {{0, 0}, {100, 0}, {0, 50}});
    EXPECT_FALSE(RoomEditingService::deleteVertex(triangle, 0, 100));
    EXPECT_EQ(triangle.boundary.size(), 3);

    ZarnRoom room = roomOf(QStringLiteral("r"), rectangle);
    // 99 is no area this outline can give, so a refused deletion that still recalculated would
    // show up.
    room.areaSquareMeters = 99;
    // Valid indexes run from 0 to 3; these two lie directly outside.
    for (int index : {-1, 4})
        EXPECT_FALSE(RoomEditingService::deleteVertex(room, index, 100)) << index;
    EXPECT_EQ(room.areaSquareMeters, 99);
    ASSERT_TRUE(RoomEditingService::deleteVertex(room, 2, 100));
    EXPECT_EQ(room.boundary, (QList<QPointF>{{0, 0}, {100, 0}, {0, 50}}));
    // Without (100, 50) a right triangle of half the rectangle remains: 2500 of 5000 square
    // points.
    EXPECT_NEAR(room.areaSquareMeters, 6.2226 / 2, 5e-5);

    // Inserting recalculates as well.
    RoomEditingService::insertVertex(room, 2, QPointF(100, 50), 100);
    // Index 2 places the corner before (0, 50), which restores the original order.
    EXPECT_EQ(room.boundary, rectangle);
    EXPECT_NEAR(room.areaSquareMeters, 6.2226, 5e-5);
}

TEST(RoomEditingService, HitTestsTakeTheTopRoomAndTheFirstCornerInReach)
{
    // Position in the vector is the stacking order, the last room on top. The two-corner room
    // encloses nothing, so it must not hide the rooms before it.
    const std::vector<ZarnRoom> rooms{roomOf(QStringLiteral("below"), rectangle),
                                      roomOf(QStringLiteral("above"), {{50, 0}, {150, 0}, {150, 50}, {50, 50}}),
                                      roomOf(QStringLiteral("line"), {{0, 0}, {200, 200}})};
    EXPECT_EQ(RoomEditingService::hitTestRoom(rooms, QPointF(75, 25))->id, QStringLiteral("above"));
    EXPECT_EQ(RoomEditingService::hitTestRoom(rooms, QPointF(25, 25))->id, QStringLiteral("below"));
    EXPECT_EQ(RoomEditingService::hitTestRoom(rooms, QPointF(175, 25)), nullptr);

    // Zoom 2 with the view shifted by (10, 10): the reach is 14 view pixels at any zoom.
    const RoomEditingService::ToView toView = [](const QPointF& d) { return std::optional(d * 2 + QPointF(10, 10)); };
    const ZarnRoom& room = rooms[0];
    // Corner 1 at (100, 0) maps to (210, 10), so this click is exactly 14 pixels away and still
    // counts.
    EXPECT_EQ(RoomEditingService::hitTestVertex(QPointF(210, 10 + 14), room, toView), 1);
    EXPECT_EQ(RoomEditingService::hitTestVertex(QPointF(210, 10 + 14.01), room, toView), std::nullopt);
    EXPECT_EQ(RoomEditingService::hitTestVertex(QPointF(10, 10), room, toView), 0);
    // The first corner of this room also maps to (10, 10), but with two corners it is no outline
    // and offers no vertex to grab.
    EXPECT_EQ(RoomEditingService::hitTestVertex(QPointF(10, 10), rooms[2], toView), std::nullopt);
    // A mapping may return nothing for a point; such a corner cannot be hit.
    const RoomEditingService::ToView hidden = [](const QPointF&) { return std::optional<QPointF>(); };
    EXPECT_EQ(RoomEditingService::hitTestVertex(QPointF(10, 10), room, hidden), std::nullopt);
}

TEST(RoomEditingService, StampsAreHitInTheirLabelBoxTheLastRoomFirst)
{
    ZarnRoom far = roomOf(QStringLiteral("far"), {});
    far.stampPosition = QPointF(400, 300);
    ZarnRoom stamped = roomOf(QStringLiteral("stamped"), {});
    stamped.stampPosition = QPointF(100, 60);
    ZarnRoom contoured = roomOf(QStringLiteral("contoured"), {{0, 0}, {60, 0}, {60, 60}, {0, 60}}); // mean (30, 30)
    ZarnRoom bare = roomOf(QStringLiteral("bare"), {{500, 500}, {520, 500}});
    const std::vector<ZarnRoom> rooms{far, stamped, contoured, bare};
    const RoomEditingService::ToView toView = [](const QPointF& d) { return std::optional(d); };
    // Turns a miss into an empty string, which is distinct from a hit because each room here has
    // an id.
    const auto hit = [&](const QPointF& at) {
        const ZarnRoom* room = RoomEditingService::hitTestStamp(rooms, at, toView);
        return room ? room->id : QString();
    };
    // The box is 205 × 82 around the anchor: left and top edges inside, right and bottom outside.
    EXPECT_EQ(hit(QPointF(400 - 102.5, 300 - 41)), QStringLiteral("far"));
    // The box of "far" spans x from 297.5 to 502.5 and y from 259 to 341.
    EXPECT_EQ(hit(QPointF(400 + 102.5, 300)), QString());
    EXPECT_EQ(hit(QPointF(400, 300 + 41)), QString());
    // Where two boxes lie the later room wins; the mean of the corners stands in for a stamp.
    EXPECT_EQ(hit(QPointF(60, 40)), QStringLiteral("contoured"));
    // Here x = 150 is beyond the right edge of the contoured box, 30 + 102.5 = 132.5, so the
    // earlier room is reached. The next click lies above that room's outline but inside its box,
    // which starts at y = 30 − 41 = −11.
    EXPECT_EQ(hit(QPointF(150, 90)), QStringLiteral("stamped"));
    EXPECT_EQ(hit(QPointF(30, -10)), QStringLiteral("contoured"));
    // Two corners and no stamp: no label.
    EXPECT_EQ(hit(QPointF(510, 500)), QString());
}

TEST(RoomEditingService, TheNearestOpeningWithinReachIsHit)
{
    ZarnRoom room = roomOf(QStringLiteral("r"), rectangle);
    for (const auto& [id, from, to] :
         {std::tuple("a", QPointF(10, 0), QPointF(30, 0)), std::tuple("b", QPointF(10, 0), QPointF(30, 0)),
          std::tuple("c", QPointF(10, 10), QPointF(30, 10))}) {
        RoomOpening opening;
        opening.id = QString::fromLatin1(id);
        opening.boundaryStart = from;
        opening.boundaryEnd = to;
        room.openings.append(opening);
    }
    // Without a start and an end there is no segment to measure against, so this opening must not
    // turn up in a result.
    RoomOpening unplaced;
    unplaced.id = QStringLiteral("unplaced");
    room.openings.append(unplaced);
    const std::vector<ZarnRoom> rooms{room};
    const auto hit = [&](const QPointF& at) {
        const auto found = RoomEditingService::hitTestOpening(rooms, at, 14);
        return found ? found->opening->id : QString();
    };
    // The distance is 3 to a and b, and 7 to c.
    EXPECT_EQ(hit(QPointF(20, 3)), QStringLiteral("a")); // equal to b: the first stays
    EXPECT_EQ(hit(QPointF(20, 7)), QStringLiteral("c"));
    // Exactly 14 from a, which still counts; c is 24 away.
    EXPECT_EQ(hit(QPointF(20, -14)), QStringLiteral("a"));
    EXPECT_EQ(hit(QPointF(20, -14.01)), QString());
}

TEST(RoomEditingService, InsertionGoesOnTheNearestEdge)
{
    // The index is where the new corner goes in the list: edge i runs from corner i to the next,
    // so its insertion index is i + 1.
    struct Case {
        QPointF click;
        int index;
        QPointF point;
    };
    const Case cases[] = {
        {{50, -5}, 1, {50, 0}},    // the top edge
        {{-5, 25}, 4, {0, 25}},    // the closing edge appends at the end
        {{120, 25}, 2, {100, 25}}, // the right edge
        {{105, -5}, 1, {100, 0}},  // the corner: both edges equal, the earlier wins
        {{-3, -3}, 1, {0, 0}},     // likewise at the first corner: edge 0 before the closing one
    };
    for (const Case& c : cases) {
        const std::optional<RoomVertexInsertion> at = RoomEditingService::insertionFor(rectangle, c.click);
        ASSERT_TRUE(at);
        EXPECT_EQ(at->index, c.index) << c.click.x() << "," << c.click.y();
        EXPECT_EQ(at->point, c.point) << c.click.x() << "," << c.click.y();
    }
    EXPECT_FALSE(RoomEditingService::insertionFor({{1, 1}}, QPointF(0, 0)));
    // A zero-length edge projects onto its start.
    EXPECT_EQ(RoomEditingService::insertionFor({{5, 5}, {5, 5}}, QPointF(0, 0))->point, QPointF(5, 5));
}

TEST(RoomEditingService, OffsetListsEqualComparesEveryCoordinate)
{
    EXPECT_TRUE(RoomEditingService::offsetListsEqual({}, {}));
    EXPECT_TRUE(RoomEditingService::offsetListsEqual(rectangle, rectangle));
    // One coordinate of the third corner differs by half a point, which is enough to make the
    // lists unequal.
    EXPECT_FALSE(RoomEditingService::offsetListsEqual(rectangle, {{0, 0}, {100, 0}, {100, 50.5}, {0, 50}}));
    // A shorter list is unequal as well.
    EXPECT_FALSE(RoomEditingService::offsetListsEqual(rectangle, rectangle.mid(1)));
}
