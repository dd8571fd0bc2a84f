/*
 * Paints rooms, a wall trace and revision boxes onto a small transparent image and checks single
 * pixels for colour and opacity, so a change in line width, radius or fill shows up as a wrong
 * pixel. A shared sample room gives the coordinates most room tests rely on, and the painter is
 * built anew from its inputs for each picture. Tests change one input at a time and compare the
 * same pixel before and after. Both painters are also asked when a repaint is due, which depends
 * on whether they hold the same list, not on equal content.
 */
#include "planviewer/revisions/revision_change_painter.h"
#include "planviewer/rooms/room_overlay_painter.h"

#include "planviewer/support/overlay_image.h"

#include <gtest/gtest.h>

using namespace OverlayImage;

namespace {

// Both wall points are set here, even for {}, which gives the point (0, 0) and not a missing one.
// A caller that needs a missing point has to reset it afterwards.
RoomOpening opening(const QString& id, const QString& kind, const QString& component, QPointF a, QPointF b)
{
    RoomOpening o;
    o.id = id;
    o.kind = kind;
    o.component = component;
    o.boundaryStart = a;
    o.boundaryEnd = b;
    return o;
}

// The outline is a rectangle 200 wide and 140 high with its centre at (120, 110). The window lies
// on the top edge and the door on the bottom edge, both from x 60 to 100. Pixel positions in the
// tests are derived from these numbers, so moving a corner means recalculating them.
ZarnRoom room()
{
    ZarnRoom r;
    r.id = QStringLiteral("r1");
    r.number = QStringLiteral(" 1.01 ");
    r.name = QStringLiteral("Küche");
    r.boundary = {{20, 40}, {220, 40}, {220, 180}, {20, 180}};
    r.openings = {opening(QStringLiteral("w"), QStringLiteral("Fenster"), QString(), {60, 40}, {100, 40}),
                  opening(QStringLiteral("d"), QStringLiteral("Tür"), QString(), {60, 180}, {100, 180}),
                  opening(QStringLiteral("x"), QStringLiteral("Tür"), QStringLiteral("Tür"), {220, 60}, {})};
    r.openings.last().boundaryEnd.reset(); // skipped: only one wall point
    return r;
}

// The inputs are taken by value, so a test can keep its own copy, change one field and paint
// again.
QImage drawRooms(RoomOverlayPainter::Inputs inputs)
{
    return paint(240, 200, [&](QPainter& p) { RoomOverlayPainter(std::move(inputs)).paint(p); });
}

} // namespace

TEST(RoomOverlayPainterTest, StampTextAndOpeningTags)
{
    ZarnRoom r = room();
    EXPECT_EQ(RoomOverlayPainter::stampText(r), QStringLiteral("1.01 · Küche\nRaumkontur: gemessen"));
    r.number.clear();
    r.name = QStringLiteral("  ");
    // Two points enclose no area, so the contour counts as not measured, and with number and name
    // both blank the stamp falls back to "Raum".
    r.boundary = {{0, 0}, {10, 0}};
    EXPECT_EQ(RoomOverlayPainter::stampText(r), QStringLiteral("Raum\nRaumkontur: nicht gemessen"));

    // A component of spaces counts as none, so the tag is the first letter of the kind;
    // "Fenster.F03" below gives the part after the dot instead.
    EXPECT_EQ(RoomOverlayPainter::openingTag(opening({}, QStringLiteral("FENSTER"), QStringLiteral(" "), {}, {})),
              QStringLiteral("F"));
    EXPECT_EQ(RoomOverlayPainter::openingTag(opening({}, QStringLiteral("Tür"), QString(), {}, {})),
              QStringLiteral("T"));
    EXPECT_EQ(RoomOverlayPainter::openingTag(opening({}, QStringLiteral("Tür"), QStringLiteral("Fenster.F03"), {}, {})),
              QStringLiteral("F03"));
}

TEST(RoomOverlayPainterTest, OutlineOpeningsAndTheChosenOpening)
{
    RoomOverlayPainter::Inputs in;
    in.rooms = {room()};
    const QImage image = drawRooms(in);
    // 20 of 255 is about 8 % opacity. The point lies inside the room but away from the stamp at
    // the centre, which would darken it.
    EXPECT_NEAR(alphaAt(image, 180, 100), 20, 1); // light fill
    EXPECT_TRUE(near(colorAt(image, 220, 120), QColor::fromRgba(0xFF2E7D32), 20));
    EXPECT_TRUE(near(colorAt(image, 66, 40), QColor::fromRgba(0xFF1565C0), 10));  // window
    EXPECT_TRUE(near(colorAt(image, 66, 180), QColor::fromRgba(0xFFD32F2F), 10)); // door
    EXPECT_FALSE(blank(image, QRect(74, 20, 12, 14)));                            // "F" above the window
    EXPECT_EQ(alphaAt(image, 66, 182), 0);                                        // 4 wide
    EXPECT_FALSE(blank(image, QRect(90, 100, 60, 24)));                           // stamp at the centre

    in.selectedOpeningId = QStringLiteral("d");
    const QImage chosen = drawRooms(in);
    EXPECT_TRUE(near(colorAt(chosen, 66, 180), QColor::fromRgba(0xFF0B2A4A), 10));
    EXPECT_GT(alphaAt(chosen, 66, 182), 200); // 7 wide
}

TEST(RoomOverlayPainterTest, HandlesOnlyOnTheSelectedRoom)
{
    RoomOverlayPainter::Inputs in;
    in.rooms = {room()};
    const QImage plain = drawRooms(in);
    // This pixel lies 5 left of the corner (20, 40) and outside the wall line, so a handle is what
    // can colour it.
    EXPECT_EQ(alphaAt(plain, 15, 40), 0);

    in.selectedRoomId = QStringLiteral("r1");
    const QImage selected = drawRooms(in);
    EXPECT_NEAR(alphaAt(selected, 180, 100), 41, 1);
    EXPECT_TRUE(near(colorAt(selected, 15, 40), QColor::fromRgba(0xFF194D23), 30)); // ring of radius 4.5
    EXPECT_TRUE(near(colorAt(selected, 21, 41), Qt::white, 10));
    EXPECT_EQ(alphaAt(selected, 13, 40), 0);

    in.selectedVertexIndex = 0;
    const QImage vertex = drawRooms(in);
    EXPECT_TRUE(near(colorAt(vertex, 21, 41), QColor::fromRgba(0xFF194D23), 10));
    // The pixel's middle, x 14.5, is 5.5 from the corner: outside the normal radius of 4.5, inside
    // the larger 6.5.
    EXPECT_GT(alphaAt(vertex, 14, 40), 200); // radius 6.5
}

TEST(RoomOverlayPainterTest, RoomWithoutOutlineShowsOnlyItsStamp)
{
    ZarnRoom r = room();
    r.boundary = {{20, 40}, {220, 40}};
    RoomOverlayPainter::Inputs in;
    in.rooms = {r};
    EXPECT_TRUE(blank(drawRooms(in)));
    r.stampPosition = QPointF(120, 120);
    in.rooms = {r};
    const QImage image = drawRooms(in);
    // The strip covers y 30 to 49, where the two-point wall and the window would be, so neither is
    // drawn without a full outline.
    EXPECT_TRUE(blank(image, QRect(0, 30, 240, 20)));
    EXPECT_FALSE(blank(image, QRect(80, 105, 80, 30)));
}

TEST(RoomOverlayPainterTest, TraceAndRepaintRule)
{
    RoomOverlayPainter::Inputs in;
    in.tracePoints = {{40, 40}, {140, 40}};
    const QImage trace = drawRooms(in);
    EXPECT_TRUE(near(colorAt(trace, 90, 40), QColor::fromRgba(0xFF194D23), 10));
    EXPECT_TRUE(near(colorAt(trace, 40, 40), Qt::white, 10));

    in.rooms = {room()};
    // Copying the inputs keeps the lists shared, which is how the painter can tell an unchanged
    // state without comparing every room.
    const RoomOverlayPainter first(in);
    EXPECT_FALSE(RoomOverlayPainter(in).shouldRepaint(first)); // the very same lists
    RoomOverlayPainter::Inputs rebuilt = in;
    rebuilt.rooms = QList<ZarnRoom>{room()};
    EXPECT_TRUE(RoomOverlayPainter(rebuilt).shouldRepaint(first)); // equal but rebuilt
    RoomOverlayPainter::Inputs other = in;
    other.selectedVertexIndex = 2;
    EXPECT_TRUE(RoomOverlayPainter(other).shouldRepaint(first));
    EXPECT_TRUE(RoomOverlayPainter(in, QTransform::fromScale(2, 2)).shouldRepaint(first));
}

TEST(RevisionChangePainterTest, GreenAddedAndRedRemovedBoxes)
{
    const QList<RevisionChangeRegion> changes = {{QRectF(20, 20, 80, 60), true}, {QRectF(120, 100, 80, 60), false}};
    const QImage image = paint(240, 200, [&](QPainter& p) { RevisionChangePainter(changes).paint(p); });
    EXPECT_NEAR(alphaAt(image, 60, 50), 26, 1);
    EXPECT_NEAR(alphaAt(image, 160, 130), 26, 1);
    EXPECT_TRUE(near(colorAt(image, 60, 50), QColor::fromRgba(0xFF00A85A), 6));
    EXPECT_TRUE(near(colorAt(image, 160, 130), QColor::fromRgba(0xFFE53935), 6));
    // The line around x 20 runs from 18.9 to 21.1, so it fills pixel column 20 completely and
    // leaves column 17 empty.
    EXPECT_EQ(alphaAt(image, 20, 50), 255); // outline 2.2 wide centred on the edge
    EXPECT_TRUE(near(colorAt(image, 120, 130), QColor::fromRgba(0xFFE53935), 6));
    EXPECT_EQ(alphaAt(image, 17, 50), 0);

    // Page points mapped into the view.
    const QImage zoomed =
        paint(240, 200, [&](QPainter& p) { RevisionChangePainter(changes, QTransform::fromScale(0.5, 0.5)).paint(p); });
    // At half size the first box starts at x 10. The pixel is fully covered because the line keeps
    // its width of 2.2; scaled to 1.1 it would end at 10.55 and cover only half of it.
    EXPECT_EQ(alphaAt(zoomed, 10, 25), 255);

    const RevisionChangePainter first(changes);
    EXPECT_FALSE(RevisionChangePainter(changes).shouldRepaint(first));
    EXPECT_TRUE(
        RevisionChangePainter(QList<RevisionChangeRegion>(changes.begin(), changes.end())).shouldRepaint(first));
}
