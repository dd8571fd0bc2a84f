// The LV list's content: what each position lists and counts, and its total.
#include "core/plan/lv_list.h"

#include <gtest/gtest.h>

namespace {

const QString planA = QStringLiteral("/p/A.pdf");
const QString planB = QStringLiteral("/p/B.pdf");

ZarnRoom room(const QString& id, const QString& plan, double area)
{
    ZarnRoom r;
    r.id = id;
    r.planPath = plan;
    r.boundary = {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)};
    r.areaSquareMeters = area;
    r.perimeterMeters = 14;
    return r;
}

// "01" Parkett in m² with an area on each plan, a count and a length assigned to it, and room
// assignments to a room that exists, one that was deleted and one without height (no volume).
PlanStateDocument document()
{
    PlanStateDocument doc;
    doc.lvPositions.emplace_back(QStringLiteral("lv1"), QStringLiteral("01"), QStringLiteral("Parkett"), QString(),
                                 QStringLiteral("m²"));
    doc.lvPositions.emplace_back(QStringLiteral("lv2"), QString(), QStringLiteral("Leer"), QString(),
                                 QStringLiteral("Stk."));
    auto onA = std::make_shared<AreaMeasurement>();
    onA->id = QStringLiteral("a1");
    onA->areaSquareMeters = 10.004;
    auto count = std::make_shared<CountMeasurement>();
    count->id = QStringLiteral("c1");
    count->count = 3;
    auto length = std::make_shared<LengthMeasurement>();
    length->id = QStringLiteral("l1");
    length->lengthMeters = 4;
    auto onB = std::make_shared<AreaMeasurement>();
    onB->id = QStringLiteral("b1");
    onB->areaSquareMeters = 2.5;
    for (const PlanMeasurementPtr& m :
         {PlanMeasurementPtr(onA), PlanMeasurementPtr(count), PlanMeasurementPtr(length), PlanMeasurementPtr(onB)})
        m->lvPositionId = QStringLiteral("lv1");
    doc.measurementsByPlan.insert(planA, makePlanList<PlanMeasurementPtr>({onA, count, length}));
    doc.measurementsByPlan.insert(planB, makePlanList<PlanMeasurementPtr>({onB}));
    doc.roomsByPlan.insert(planB, makePlanList<ZarnRoom>({room(QStringLiteral("r1"), planB, 20)}));
    for (const char* roomId : {"r1", "deleted"})
        doc.roomLvAssignments.push_back(
            {QStringLiteral("a"), QString::fromLatin1(roomId), QStringLiteral("floorArea"), QStringLiteral("lv1"), {}});
    doc.roomLvAssignments.push_back(
        {QStringLiteral("b"), QStringLiteral("r1"), QStringLiteral("volume"), QStringLiteral("lv1"), {}});
    doc.roomLvAssignments.push_back(
        {QStringLiteral("c"), QStringLiteral("r1"), QStringLiteral("perimeter"), QStringLiteral("lv1"), {}});
    return doc;
}

QStringList idsOf(const std::vector<PlanMeasurementPtr>& list)
{
    QStringList ids;
    for (const PlanMeasurementPtr& m : list)
        ids << m->id;
    return ids;
}

} // namespace

TEST(LvListLogic, APositionListsOnlyQuantitiesOfItsUnitAndOfRoomsThatExist)
{
    PlanStateDocument doc = document();
    const LvPosition& parkett = doc.lvPositions[0];
    // The count and the length on the m² position are neither listed nor counted.
    EXPECT_EQ(idsOf(LvListLogic::measurementsFor(doc, parkett)), (QStringList{"a1", "b1"}));
    // The deleted room, the room without volume and the metric in metres are left out.
    const std::vector<LvRoomQuantity> rooms = LvListLogic::roomQuantitiesFor(doc, parkett);
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].metric, QStringLiteral("floorArea"));
    EXPECT_EQ(rooms[0].room.id, QStringLiteral("r1"));
    EXPECT_EQ(rooms[0].unit, QStringLiteral("m²"));
    EXPECT_EQ(rooms[0].value, 20);

    const std::vector<LvCardContent> cards = LvListLogic::cards(doc);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].count(), 3);
    EXPECT_EQ(idsOf(cards[0].measurements), (QStringList{"a1", "b1"}));
    // Room quantities count towards the total only through their recorded states.
    EXPECT_EQ(cards[0].result, LvQuantityResults::of(doc, parkett));
    EXPECT_DOUBLE_EQ(cards[0].result.total(), 12.5);
    EXPECT_EQ(cards[1].count(), 0);
    EXPECT_EQ(cards[1].result.unit, QStringLiteral("Stk."));
}
