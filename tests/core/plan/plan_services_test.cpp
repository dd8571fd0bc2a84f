/*
 * Checks the figures of rooms and the plan services on small inputs whose results can be worked
 * out by hand. Builders in the unnamed namespace make records with just the members a test needs,
 * and the tests hand them to static service functions or to the record's own methods. Many checks
 * sit on both sides of a limit, such as a hit distance, so a change of the limit or of its
 * strictness shows. Others pin who wins when several records qualify, and that copies share no
 * data with their source. The last test covers holders that look up a record in a shared list by
 * its id.
 */
#include "core/plan/calibration_service.h"
#include "core/plan/markup_preset.h"
#include "core/plan/markup_service.h"
#include "core/plan/measurement_service.h"
#include "core/plan/plan_geometry.h"
#include "core/plan/plan_interaction_service.h"
#include "core/plan/plan_tool_service.h"
#include "core/plan/project_object_service.h"
#include "core/plan/zarn_room.h"
#include "core/util/zarn_error.h"

#include <gtest/gtest.h>

namespace {

// The kind doubles as the id, so two openings of one kind in a room would share an id. It is
// decoded as UTF-8 because kinds such as "Tür" contain umlauts, which a Latin-1 decode would
// garble.
RoomOpening opening(const char* kind, double w, double h, int count = 1)
{
    RoomOpening o;
    o.id = QString::fromUtf8(kind);
    o.kind = QString::fromUtf8(kind);
    o.widthMeters = w;
    o.heightMeters = h;
    o.count = count;
    return o;
}

// The boundary and the figures are independent here: the corners span 10 by 10 units while
// perimeter, area and height are simply set. The expected wall areas and volumes thus come from
// the stored figures, and the corners matter for whether the geometry counts as measured.
ZarnRoom square(double perimeter, std::optional<double> height)
{
    ZarnRoom r;
    r.id = QStringLiteral("r");
    r.planPath = QStringLiteral("p");
    r.boundary = {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)};
    r.perimeterMeters = perimeter;
    r.areaSquareMeters = 25;
    r.heightMeters = height;
    return r;
}

// A number of 0 stands for an object without a number of its own, which then gets its place by
// rank.
PlanProjectObject object(const char* id, ProjectObjectType type, ZarnDateTime createdAt, int number = 0)
{
    PlanProjectObject o;
    o.id = QString::fromLatin1(id);
    o.type = type;
    o.createdAt = createdAt;
    o.projectNumber = number;
    return o;
}

PlanMarkup markup(PlanMarkupKind kind, QPointF start, std::optional<QPointF> end = std::nullopt)
{
    PlanMarkup m(QStringLiteral("m"), QStringLiteral("p"), kind, ZarnDateTime::local(2025, 1, 1), start, 1);
    m.end = end;
    return m;
}

// The fixed id "c" is what the list test at the end looks up.
std::shared_ptr<CountMeasurement> countAt(QPointF p)
{
    auto c = std::make_shared<CountMeasurement>();
    c->id = QStringLiteral("c");
    c->position = p;
    return c;
}

std::shared_ptr<LengthMeasurement> lengthFrom(QPointF a, QPointF b)
{
    auto l = std::make_shared<LengthMeasurement>();
    l->start = a;
    l->end = b;
    return l;
}

} // namespace

TEST(ZarnRoomFigures, WallsOpeningsAndSkirting)
{
    ZarnRoom room = square(20, 2.5);
    // Two doors give 2 × 0.9 × 2.1 = 3.78 and the window 1.2 × 1.5 = 1.8, together 5.58. The wall
    // is 20 × 2.5 = 50, which leaves 44.42 net. Skirting loses door widths alone: 20 − 2 × 0.9 =
    // 18.2. The volume is 25 × 2.5 = 62.5.
    room.openings = {opening("Tür", 0.9, 2.1, 2), opening("Fenster", 1.2, 1.5)};
    EXPECT_DOUBLE_EQ(*room.grossWallAreaSquareMeters(), 50);
    EXPECT_NEAR(room.openingAreaSquareMeters(), 5.58, 1e-12);
    EXPECT_NEAR(*room.netWallAreaSquareMeters(), 44.42, 1e-12);
    EXPECT_NEAR(room.doorWidthMeters(), 1.8, 1e-12);
    EXPECT_NEAR(*room.netSkirtingLengthMeters(), 18.2, 1e-12);
    EXPECT_DOUBLE_EQ(*room.volumeCubicMeters(), 62.5);

    // Too little geometry: the figures that need it are none, the opening area still sums.
    room.boundary.resize(2);
    EXPECT_FALSE(room.hasMeasuredGeometry());
    EXPECT_FALSE(room.grossWallAreaSquareMeters() || room.netWallAreaSquareMeters() || room.volumeCubicMeters() ||
                 room.netSkirtingLengthMeters() || room.measuredFloorAreaSquareMeters());
    EXPECT_NEAR(room.openingAreaSquareMeters(), 5.58, 1e-12);

    // Openings larger than the wall never give negative figures.
    ZarnRoom small = square(2, 1);
    // The wall has 2 × 1 = 2 m² against an opening of 9 m², and the passage is 3 m wide against a
    // perimeter of 2 m, so both differences would be below zero without the lower bound.
    small.openings = {opening("Durchgang", 3, 3)};
    EXPECT_EQ(*small.netWallAreaSquareMeters(), 0);
    EXPECT_EQ(*small.netSkirtingLengthMeters(), 0);
    // Without a height there is no wall figure at all, which is not the same as a wall of 0.
    EXPECT_FALSE(square(20, std::nullopt).grossWallAreaSquareMeters());

    // The match ignores case and finds the word inside a longer one: "Fenstertür" counts as a
    // door, plain "Fenster" does not.
    for (const char* kind : {"Türöffnung", "DOOR", "Durchgang", "Fenstertür"})
        EXPECT_TRUE(opening(kind, 1, 1).isDoorLike()) << kind;
    EXPECT_FALSE(opening("Fenster", 1, 1).isDoorLike());
}

TEST(ProjectObjectServiceTest, DisplayIdsAndNextNumber)
{
    // Unnumbered objects are ranked by creation time and then by id. "c" is an hour older and gets
    // 1; "a" and "b" share a time, so the id puts "a" at 2 and "b" at 3, whatever their order in
    // the list.
    const std::vector<PlanProjectObject> defects = {
        object("b", ProjectObjectType::defect, ZarnDateTime::local(2025, 3, 5, 10, 0)),
        object("a", ProjectObjectType::defect, ZarnDateTime::local(2025, 3, 5, 10, 0)),
        object("c", ProjectObjectType::defect, ZarnDateTime::local(2025, 3, 5, 9, 0)),
    };
    EXPECT_EQ(ProjectObjectService::displayId(defects[0], defects), "M-0003");
    EXPECT_EQ(ProjectObjectService::displayId(defects[1], defects), "M-0002");
    EXPECT_EQ(ProjectObjectService::displayId(defects[2], defects), "M-0001");
    EXPECT_EQ(ProjectObjectService::nextNumber(ProjectObjectType::defect, defects), 4);
    // Numbers run per type: three defects leave the first RFI at 1.
    EXPECT_EQ(ProjectObjectService::nextNumber(ProjectObjectType::rfi, defects), 1);
    // An object that is not in the list has no rank, and its id shows number 0.
    const auto stranger = object("x", ProjectObjectType::rfi, ZarnDateTime::local(2025, 1, 1));
    EXPECT_EQ(ProjectObjectService::displayId(stranger, defects), "RFI-0000");

    const auto t = ZarnDateTime::local(2025, 1, 1);
    // A stored number beats the rank, so the empty list does not matter. Four digits are a minimum
    // width; 12345 is not cut.
    EXPECT_EQ(ProjectObjectService::displayId(object("t", ProjectObjectType::task, t, 12), {}), "A-0012");
    EXPECT_EQ(ProjectObjectService::displayId(object("t", ProjectObjectType::task, t, 12345), {}), "A-12345");
    // Numbered 3 and an unnumbered one that ranks second.
    const std::vector<PlanProjectObject> mixed = {object("a", ProjectObjectType::defect, t, 3),
                                                  object("b", ProjectObjectType::defect, t.addMicros(1))};
    // The next number follows the highest one in use, here 3, and not the count of 2. Counting
    // would give out 3 a second time.
    EXPECT_EQ(ProjectObjectService::nextNumber(ProjectObjectType::defect, mixed), 4);
}

TEST(ProjectObjectServiceTest, HitTestOverdueAndStaleRevision)
{
    auto at = [](double x, double y) {
        PlanProjectObject o;
        o.position = QPointF(x, y);
        return o;
    };
    EXPECT_FALSE(ProjectObjectService::hitTest({at(35, 0)}, QPointF(0, 0)));
    // The nearest object wins, not the last in the list: the distances are 30, 30 and 10, so index
    // 2 is returned.
    EXPECT_EQ(ProjectObjectService::hitTest({at(30, 0), at(0, 30), at(10, 0)}, QPointF(0, 0)), 2u);
    // Both are 20 away, and on a tie the earlier index stays.
    EXPECT_EQ(ProjectObjectService::hitTest({at(0, 20), at(20, 0)}, QPointF(0, 0)), 0u);

    const QDate today(2025, 6, 10);
    PlanProjectObject o;
    o.status = ProjectObjectStatus::waiting;
    // Overdue is decided by calendar day. Due on the 9th at 23:00 is late on the 10th, though
    // little more than an hour may have passed; due on the 10th at 00:00 is not late on that day.
    o.dueDate = ZarnDateTime::local(2025, 6, 9, 23, 0);
    EXPECT_TRUE(ProjectObjectService::isOverdue(o, today));
    o.status = ProjectObjectStatus::done;
    EXPECT_FALSE(ProjectObjectService::isOverdue(o, today));
    o.status = ProjectObjectStatus::open;
    o.dueDate = ZarnDateTime::local(2025, 6, 10, 0, 0);
    EXPECT_FALSE(ProjectObjectService::isOverdue(o, today));
    o.dueDate.reset();
    EXPECT_FALSE(ProjectObjectService::isOverdue(o, today));

    // Surrounding blanks do not make a revision differ, so "B " equals "B". If either side has no
    // revision there is nothing to compare, and the object is not stale.
    o.planRevision = QStringLiteral("B ");
    EXPECT_FALSE(ProjectObjectService::isRevisionStale(o, QStringLiteral("B")));
    o.planRevision = QStringLiteral("A");
    EXPECT_TRUE(ProjectObjectService::isRevisionStale(o, QStringLiteral("B")));
    EXPECT_FALSE(ProjectObjectService::isRevisionStale(o, std::nullopt));
    o.planRevision.clear();
    EXPECT_FALSE(ProjectObjectService::isRevisionStale(o, QStringLiteral("B")));
}

TEST(PlanGeometryTest, AreasPerimetersAndInside)
{
    const QList<QPointF> tri = {QPointF(0, 0), QPointF(100, 0), QPointF(0, 100)};
    // The same corners in the opposite direction. The signed area changes its sign with the
    // direction, so the result has to be the absolute value.
    const QList<QPointF> triReversed = {QPointF(0, 100), QPointF(100, 0), QPointF(0, 0)};
    EXPECT_DOUBLE_EQ(polygonDocumentArea(tri), 5000);
    EXPECT_DOUBLE_EQ(polygonDocumentArea(triReversed), 5000);
    // The long factor is (25.4 / 72)², the square millimetres in one square unit at 72 units per
    // inch. The scale enters squared as 10000, and 1000000 turns mm² into m².
    EXPECT_DOUBLE_EQ(documentAreaToSquareMeters(5000, 100), 5000 * 0.12445216049382714 * 10000 / 1000000);
    EXPECT_NEAR(PlanGeometry::polygonAreaSquareMeters(tri, 100), 6.222608024691357, 1e-12);

    const QList<QPointF> sq = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100)};
    EXPECT_DOUBLE_EQ(polygonPerimeterDocument(sq, false), 300);
    EXPECT_DOUBLE_EQ(polygonPerimeterDocument(sq, true), 400);
    // Two points have no separate closing side: although closed is true, the line of length 5 is
    // counted once and not there and back.
    EXPECT_DOUBLE_EQ(polygonPerimeterDocument({QPointF(0, 0), QPointF(3, 4)}, true), 5);
    EXPECT_NEAR(PlanGeometry::polygonPerimeterMeters(sq, 100), 400 * 25.4 / 72 * 100 / 1000, 1e-12);

    EXPECT_TRUE(pointInPolygon(QPointF(10, 10), sq));
    EXPECT_FALSE(pointInPolygon(QPointF(150, 10), sq));
    // Fewer than three corners enclose nothing, so even a point on the line is outside.
    EXPECT_FALSE(pointInPolygon(QPointF(1, 0), {QPointF(0, 0), QPointF(2, 0)}));
    // Three cases of one distance: a line of zero length is treated as a point (3-4-5 gives 5), a
    // point beyond the end measures to the end (10, 0), and a point beside the line measures
    // straight across. It is the distance to the segment, not to the endless line.
    EXPECT_DOUBLE_EQ(distanceToLine(QPointF(3, 4), QPointF(0, 0), QPointF(0, 0)), 5);
    EXPECT_DOUBLE_EQ(distanceToLine(QPointF(13, 4), QPointF(0, 0), QPointF(10, 0)), 5);
    EXPECT_DOUBLE_EQ(distanceToLine(QPointF(5, 4), QPointF(0, 0), QPointF(10, 0)), 4);
}

TEST(PlanInteractionServiceTest, HitTestMeasurement)
{
    auto area = [](double offset) {
        auto a = std::make_shared<AreaMeasurement>();
        a->points = {QPointF(offset, 0), QPointF(offset + 100, 0), QPointF(offset + 100, 100), QPointF(offset, 100)};
        return a;
    };
    // The click lies inside both overlapping squares, and the later one in the list is returned.
    const std::vector<PlanMeasurementPtr> areas = {area(0), area(50)};
    EXPECT_EQ(PlanInteractionService::hitTestMeasurement(areas, QPointF(75, 50)), areas[1]);
    auto open = std::make_shared<PerimeterMeasurement>();
    open->points = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100)};
    open->closed = false;
    // The click is 45 from the nearest drawn side but about 3.5 from the line that would join the
    // last point to the first. The open measurement is hit there all the same.
    EXPECT_EQ(PlanInteractionService::hitTestMeasurement({open}, QPointF(40, 45)), open);
    // The limit is strict: 39.9 is a hit, exactly 40 is not.
    EXPECT_EQ(PlanInteractionService::hitTestMeasurement({countAt(QPointF(0, 0))}, QPointF(39.9, 0)) != nullptr, true);
    EXPECT_EQ(PlanInteractionService::hitTestMeasurement({countAt(QPointF(0, 0))}, QPointF(40, 0)), nullptr);
}

TEST(PlanInteractionServiceTest, SnapPoint)
{
    const QPointF click(100, 100);
    const std::vector<PlanMarkup> noMarkups;
    const std::vector<ZarnRoom> noRooms;
    // Snapping reaches less than 14 units: 13.9 moves the click onto the vertex, and at 14.0 the
    // click comes back unchanged.
    EXPECT_EQ(PlanInteractionService::snapPoint(click, noMarkups, {countAt(QPointF(113.9, 100))}, noRooms),
              QPointF(113.9, 100));
    EXPECT_EQ(PlanInteractionService::snapPoint(click, noMarkups, {countAt(QPointF(114.0, 100))}, noRooms), click);
    // A vertex 10 away loses against the vertical alignment 5 away.
    EXPECT_EQ(
        PlanInteractionService::snapPoint(click, noMarkups, {countAt(QPointF(110, 100))}, noRooms, QPointF(105, 0)),
        QPointF(105, 100));
    // Two lines crossing 3 units from the click: the crossing wins over ends and midpoints.
    const std::vector<PlanMeasurementPtr> crossing = {lengthFrom(QPointF(53, 0), QPointF(53, 200)),
                                                      lengthFrom(QPointF(0, 100), QPointF(300, 100))};
    EXPECT_EQ(PlanInteractionService::snapPoint(QPointF(50, 100), noMarkups, crossing, noRooms), QPointF(53, 100));
    // Parallel segments have no crossing, so the result is none.
    EXPECT_FALSE(
        PlanInteractionService::segmentIntersection(QPointF(0, 0), QPointF(10, 0), QPointF(0, 1), QPointF(10, 1)));
    // Markup ends and room corners and stamps are candidates too.
    EXPECT_EQ(PlanInteractionService::snapPoint(click, {markup(PlanMarkupKind::line, QPointF(0, 0), QPointF(95, 95))},
                                                {}, noRooms),
              QPointF(95, 95));
    ZarnRoom room;
    // The room has no boundary, so its stamp is the one candidate, about 1.4 units from the click.
    room.stampPosition = QPointF(101, 101);
    EXPECT_EQ(PlanInteractionService::snapPoint(click, noMarkups, {}, {room}), QPointF(101, 101));
}

TEST(MarkupPresetTest, ColoursDefaultsAndStore)
{
    // A real-valued colour is no stored preset colour; on a markup any number is cut to an integer.
    EXPECT_EQ(MarkupPreset::fromJson(ordered_json::parse(R"({"id":"p","kind":"cloud","colorValue":4294901760.0})"))
                  ->colorValue,
              0xFFF57C00);
    EXPECT_EQ(
        MarkupPreset::fromJson(ordered_json::parse(R"({"id":"p","kind":"cloud","colorValue":4294901760})"))->colorValue,
        0xFFFF0000);
    for (const char* color : {"4294901760.0", "4294901760"}) {
        const auto m = PlanMarkup::fromJson(ordered_json::parse(
            std::string(R"({"id":"m","planPath":"p","createdAt":"2025-01-01","start":{"dx":0,"dy":0},"colorValue":)") +
            color + "}"));
        EXPECT_EQ(m.colorValue, 4294901760) << color;
    }

    const auto defaults = MarkupPreset::defaults();
    // Checked before the indexes below are used. Both the number of defaults and their order are
    // fixed by this test.
    ASSERT_EQ(defaults.size(), 6);
    EXPECT_EQ(defaults[0].id, "default-mangel-wolke");
    EXPECT_EQ(defaults[0].name, QStringLiteral("Mangel \u2013 rote Wolke"));
    EXPECT_EQ(defaults[5].fillPattern, AreaFillPattern::diagonal);
    EXPECT_EQ(defaults[3].text, QStringLiteral("GEPRÜFT MIT BEMERKUNG"));

    // A name made of blanks is replaced by "Vorlage". The second entry has no kind and is left
    // out, so one preset remains.
    const auto blank =
        MarkupPreset::decodeList(QStringLiteral(R"([{"id":"a","kind":"note","name":"   "},{"id":"b"}])"));
    ASSERT_EQ(blank.size(), 1);
    EXPECT_EQ(blank[0].name, "Vorlage");
}

TEST(MarkupPresetTest, FromMarkupAndSupports)
{
    PlanMarkup marker = markup(PlanMarkupKind::marker, QPointF(0, 0));
    // A marker's width and opacity are converted, not copied: 15 becomes 3 and 0.35 becomes 1. At
    // 0.7, twice that opacity, the result is still 1, so it does not go past full opacity.
    marker.lineWidth = 15;
    marker.opacity = 0.35;
    auto p = MarkupPreset::fromMarkup(marker, QStringLiteral("id"), QStringLiteral("n"));
    EXPECT_DOUBLE_EQ(p.lineWidth, 3);
    EXPECT_DOUBLE_EQ(p.opacity, 1);
    EXPECT_EQ(p.group, "Meine Vorlagen");
    marker.opacity = 0.7;
    EXPECT_DOUBLE_EQ(MarkupPreset::fromMarkup(marker, {}, {}).opacity, 1);
    // The text is kept for a stamp, where it is part of the template, and dropped for a cloud,
    // where it describes one finding.
    PlanMarkup cloud = markup(PlanMarkupKind::cloud, QPointF(0, 0));
    cloud.text = QStringLiteral("Riss");
    EXPECT_TRUE(MarkupPreset::fromMarkup(cloud, {}, {}).text.isEmpty());
    PlanMarkup stamp = markup(PlanMarkupKind::stamp, QPointF(0, 0));
    stamp.text = QStringLiteral("GEPRÜFT");
    EXPECT_EQ(MarkupPreset::fromMarkup(stamp, {}, {}).text, QStringLiteral("GEPRÜFT"));
    // Runs through the whole enum, so a newly added kind is expected to be supported unless it is
    // entered in the exception here.
    for (int i = 0; i < PlanEnum::count<PlanMarkupKind>(); ++i) {
        const auto kind = static_cast<PlanMarkupKind>(i);
        const bool media = kind == PlanMarkupKind::image || kind == PlanMarkupKind::screenshotRect ||
                           kind == PlanMarkupKind::screenshotEllipse;
        EXPECT_EQ(MarkupPreset::supports(kind), !media) << name(kind).toStdString();
    }
}

TEST(MarkupServiceTest, ResizeBoundsAndHitTest)
{
    PlanMarkup rect = markup(PlanMarkupKind::rectangle, QPointF(0, 0), QPointF(100, 50));
    // The resize works from this snapshot and the old bounds, not from the current state. That is
    // why the second call below gives a clean result although the first has already changed the
    // markup.
    const PlanMarkup snapshot = rect;
    const QRectF b(QPointF(0, 0), QPointF(100, 50));
    // Corner 0 is the top left one, and its opposite (100, 50) stays fixed.
    MarkupService::resizeFromCorner(rect, 0, QPointF(-100, -50), b, snapshot);
    EXPECT_EQ(rect.start, QPointF(-100, -50));
    EXPECT_EQ(*rect.end, QPointF(100, 50));
    // Dragging past the fixed corner scales into the normalised rectangle, not mirrored.
    MarkupService::resizeFromCorner(rect, 3, QPointF(-50, -25), b, snapshot);
    EXPECT_EQ(rect.start, QPointF(-50, -25));
    EXPECT_EQ(*rect.end, QPointF(0, 0));

    const QRectF noteBounds = MarkupService::bounds(markup(PlanMarkupKind::note, QPointF(10, 10)));
    // A note has no size of its own; its bounds reach 7 units to each side of the start, from 3 to
    // 17 here.
    EXPECT_EQ(noteBounds, QRectF(QPointF(3, 3), QPointF(17, 17)));

    PlanMarkup pen = markup(PlanMarkupKind::pen, QPointF(0, 0));
    pen.points = {QPointF(0, 0)};
    // A stroke with a single point cannot be hit, even exactly on that point. With a second point
    // the line is hit closer than 18 units, the limit itself excluded.
    EXPECT_FALSE(MarkupService::hitTest({pen}, QPointF(0, 0)));
    pen.points.push_back(QPointF(100, 0));
    EXPECT_TRUE(MarkupService::hitTest({pen}, QPointF(50, 17.9)));
    EXPECT_FALSE(MarkupService::hitTest({pen}, QPointF(50, 18)));
    const PlanMarkup note = markup(PlanMarkupKind::note, QPointF(0, 0));
    EXPECT_TRUE(MarkupService::hitTest({note}, QPointF(27, 0)));
    EXPECT_FALSE(MarkupService::hitTest({note}, QPointF(28, 0)));
    const PlanMarkup box = markup(PlanMarkupKind::rectangle, QPointF(0, 0), QPointF(100, 100));
    // The box is widened by 14 units, and the borders differ: −14 on the left still counts, 114 on
    // the right does not. QRectF::contains accepts points on both edges, so it would not give this
    // result by itself.
    EXPECT_TRUE(MarkupService::hitTest({box}, QPointF(-14, 50)));
    EXPECT_FALSE(MarkupService::hitTest({box}, QPointF(114, 50)));
    EXPECT_TRUE(
        MarkupService::hitTest({markup(PlanMarkupKind::line, QPointF(0, 0), QPointF(100, 0))}, QPointF(50, 21.9)));
    // Of two identical markups the later index is returned. Project objects do the opposite on a
    // tie and keep the earlier one.
    EXPECT_EQ(MarkupService::hitTest({box, box}, QPointF(50, 50)), 1u);
}

TEST(MarkupServiceTest, TranslateCloneAndSnapshot)
{
    PlanMarkup m = markup(PlanMarkupKind::image, QPointF(1, 1), QPointF(2, 2));
    m.sourceStart = QPointF(0, 0);
    // The source points move along with the markup. An unset optional point stays unset and does
    // not turn into the offset.
    MarkupService::translate(m, QPointF(18, 18));
    EXPECT_EQ(m.start, QPointF(19, 19));
    EXPECT_EQ(*m.end, QPointF(20, 20));
    EXPECT_EQ(*m.sourceStart, QPointF(18, 18));
    EXPECT_FALSE(m.sourceEnd);
    EXPECT_TRUE(m.points.isEmpty());

    m.replies.push_back({QStringLiteral("r"), {}, {}, ZarnDateTime::local(2025, 1, 1), std::nullopt});
    const auto stamp = ZarnDateTime::local(2026, 1, 1);
    // The clone owns its replies: emptying the copy's list must leave the original's single reply
    // in place. Without the optional arguments the id is kept.
    PlanMarkup copy = MarkupService::clone(m, QStringLiteral("new"), stamp);
    EXPECT_EQ(copy.id, "new");
    EXPECT_EQ(copy.createdAt, stamp);
    copy.replies.clear();
    EXPECT_EQ(m.replies.size(), 1);
    EXPECT_EQ(MarkupService::clone(m).id, m.id);

    PlanMarkup target = markup(PlanMarkupKind::note, QPointF(0, 0));
    target.id = QStringLiteral("keep");
    // A snapshot restores the content but not the identity: id and kind stay those of the target,
    // while position and replies come from the source.
    MarkupService::applySnapshot(target, m);
    EXPECT_EQ(target.id, "keep");
    EXPECT_EQ(target.kind, PlanMarkupKind::note);
    EXPECT_EQ(target.start, m.start);
    EXPECT_EQ(target.replies, m.replies);
}

TEST(MeasurementServiceTest, ValuePartsAndCloneTranslated)
{
    auto count = countAt(QPointF(10, 20));
    count->count = 1500;
    count->symbol = CountSymbol::pin;
    // Counts are written without a group separator, areas with one and with two decimals: "1500"
    // against "1.234,50".
    EXPECT_EQ(MeasurementService::valueParts(*count), std::make_pair(QStringLiteral("1500"), QStringLiteral("Stk.")));
    AreaMeasurement area;
    area.areaSquareMeters = 1234.5;
    area.points = {QPointF(0, 0)};
    area.holes = {{QPointF(1, 1)}};
    EXPECT_EQ(MeasurementService::valueParts(area), std::make_pair(QStringLiteral("1.234,50"), QStringLiteral("m²")));

    const auto stamp = ZarnDateTime::local(2026, 1, 1);
    const auto moved = MeasurementService::cloneTranslated(*count, stamp, QStringLiteral("n"));
    const auto& c = static_cast<const CountMeasurement&>(*moved);
    // The copy is shifted by 18 in both directions, so (10, 20) becomes (28, 38). Count and symbol
    // must come along, as they are specific to this measurement type.
    EXPECT_EQ(c.position, QPointF(28, 38));
    EXPECT_EQ(c.count, 1500);
    EXPECT_EQ(c.symbol, CountSymbol::pin);
    EXPECT_EQ(c.id, "n");
    const auto movedArea = MeasurementService::cloneTranslated(area, stamp, QStringLiteral("a"));
    // Holes move with their area, 1 + 18 = 19, and the original's hole stays at (1, 1), so the
    // nested lists are not shared.
    EXPECT_EQ(static_cast<const AreaMeasurement&>(*movedArea).holes[0][0], QPointF(19, 19));
    EXPECT_EQ(area.holes[0][0], QPointF(1, 1));
}

TEST(MeasurementServiceTest, AreaCopiesAndTheirSummaryLines)
{
    AreaMeasurement area;
    area.id = QStringLiteral("a1");
    area.quantityName = QStringLiteral("Estrich");
    area.points = {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)};
    area.areaSquareMeters = 12.5;
    area.perimeterMeters = 14;
    area.depthMeters = 0.1;
    EXPECT_TRUE(MeasurementService::cutoutSummary(area).isEmpty());

    // The stored area is net afterwards: 12.5 − 2.5 = 10. The summary works backwards and adds the
    // hole area to get the gross value. Outline, perimeter and depth are taken over unchanged.
    const auto cut = MeasurementService::withCutout(area, {QPointF(1, 1), QPointF(2, 1), QPointF(2, 2)}, 2.5);
    EXPECT_EQ(cut->id, area.id);
    EXPECT_EQ(cut->quantityName, area.quantityName);
    EXPECT_EQ(cut->points, area.points);
    EXPECT_EQ(cut->perimeterMeters, 14);
    EXPECT_EQ(cut->depthMeters, 0.1);
    EXPECT_EQ(MeasurementService::cutoutSummary(*cut),
              QStringLiteral("Brutto 12,50 m² − 1 Aussparung 2,50 m² = Netto 10,00 m²"));

    MeasurementService::AreaChanges clear;
    clear.clearDepth = true;
    clear.depthMeters = 3; // clearing wins
    EXPECT_FALSE(MeasurementService::copyArea(*cut, clear)->depthMeters);
    // Without a depth there is no volume, and the line is empty instead of showing zero.
    EXPECT_TRUE(MeasurementService::volumeSummary(*MeasurementService::copyArea(*cut, clear)).isEmpty());

    // Large values keep plain digits: the line is no table cell with group separators.
    AreaMeasurement large = *cut;
    // Sets the net area. The gross value becomes 1234.5 + 2.5 = 1237, and the volume uses the net
    // area: 1234.5 × 2 = 2469.
    large.areaSquareMeters = 1234.5;
    large.depthMeters = 2;
    EXPECT_EQ(MeasurementService::cutoutSummary(large),
              QStringLiteral("Brutto 1237,00 m² − 1 Aussparung 2,50 m² = Netto 1234,50 m²"));
    EXPECT_EQ(MeasurementService::volumeSummary(large), QStringLiteral("Volumen: 2469,00 m³"));
    EXPECT_EQ(MeasurementService::depthText(large), QStringLiteral("2,00"));
}

TEST(CalibrationServiceTest, ResolveAndReference)
{
    EXPECT_EQ(CalibrationService::resolveScaleFactor(std::nullopt, QStringLiteral("1:50")), 50);
    // A factor of 0 is treated like none, and the scale text decides. A usable factor wins over
    // the text.
    EXPECT_EQ(CalibrationService::resolveScaleFactor(0, QStringLiteral("1:50")), 50);
    EXPECT_EQ(CalibrationService::resolveScaleFactor(75.5, QStringLiteral("1:50")), 75.5);
    // Text that is not "1:number" gives 100. A bare "50" is not taken as a factor.
    for (const char* text : {"1:50:2", "50", "1:abc"})
        EXPECT_EQ(CalibrationService::resolveScaleFactor(std::nullopt, QString::fromLatin1(text)), 100) << text;
    // 283.46… units are 100 mm at 72 units per inch. If that stands for 5 m, which is 5000 mm, the
    // factor is 5000 / 100 = 50. A zero on either side has no meaningful factor and raises an
    // error.
    EXPECT_NEAR(CalibrationService::scaleFactorFromReference(283.46456692913387, 5), 50, 1e-9);
    EXPECT_THROW(CalibrationService::scaleFactorFromReference(283.46456692913387, 0), ZarnError);
    EXPECT_THROW(CalibrationService::scaleFactorFromReference(0, 5), ZarnError);
}

TEST(PlanToolServiceTest, ColoursAndMeasuringTools)
{
    EXPECT_EQ(PlanToolService::defaultColor(PlanTool::length), 0xFF194D23);
    EXPECT_EQ(PlanToolService::defaultColor(PlanTool::polyline), 0xFF6A1B9A);
    EXPECT_EQ(PlanToolService::defaultColor(PlanTool::select), 0xFF4A4F57);
    // Hand and select have a default colour or a place in the enum like the others, but they do
    // not measure, so callers need this check as well.
    EXPECT_FALSE(PlanToolService::isMeasurementTool(PlanTool::hand));
    EXPECT_FALSE(PlanToolService::isMeasurementTool(PlanTool::select));
    EXPECT_TRUE(PlanToolService::isMeasurementTool(PlanTool::polyline));
}

#include "core/plan/plan_lists.h"

TEST(PlanListsTest, HoldersFindTheirRecordByIdOrNothing)
{
    MarkupList markups = makePlanList<PlanMarkup>({markup(PlanMarkupKind::note, QPointF(0, 0))});
    // The helper gives each markup the id "m". The first one gets its own id, or the lookup could
    // not tell it from those added below.
    markups->front().id = QStringLiteral("a");
    const PlanRecordRef<PlanMarkup> ref{markups, QStringLiteral("a")};
    // The list may grow and move its elements; the holder still finds the record.
    for (int i = 0; i < 100; ++i)
        markups->push_back(markup(PlanMarkupKind::note, QPointF(i, i)));
    ASSERT_NE(ref.get(), nullptr);
    EXPECT_EQ(ref.get()->start, QPointF(0, 0));
    markups->erase(markups->begin());
    // Once the record is erased the holder yields null, and not the element that moved into its
    // place. Callers have to check the result each time they ask.
    EXPECT_EQ(ref.get(), nullptr);

    MeasurementList measurements = makePlanList<PlanMeasurementPtr>({countAt(QPointF(1, 1)), nullptr});
    const PlanRecordRef<PlanMeasurementPtr> mref{measurements, QStringLiteral("c")};
    ASSERT_NE(mref.get(), nullptr);
    // The holder returns a pointer to the list element, which is itself a shared pointer, hence
    // the two steps to reach the measurement.
    EXPECT_EQ((*mref.get())->kind(), MeasurementKind::count);
}
