/*
 * Checks how the quantity of an LV position is put together from a plan state: measurements on the
 * plans, recorded room links and manual adjustments. Measurements and room links add up to the
 * measured part, adjustments are summed separately, and total() joins the two. The position's id
 * and unit decide what counts, and a room link also needs a matching room assignment. The last
 * test holds the calculation for one position against the one that covers the whole document.
 */
#include "core/plan/lv_quantity_results.h"
#include "core/plan/plan_state_document.h"

#include <gtest/gtest.h>

namespace {

const QString planA = QStringLiteral("/p/A.pdf");
const QString planB = QStringLiteral("/p/B.pdf");

LvPosition position(const QString& id, const QString& unit)
{
    return LvPosition(id, QStringLiteral("01"), QStringLiteral("Pos"), QString(), unit);
}

// Creates a measurement of the wanted kind already tied to a position; the callers add the
// quantity field that belongs to that kind.
template <class M> std::shared_ptr<M> linked(const QString& lvId)
{
    auto m = std::make_shared<M>();
    // The object's address serves as id, which is distinct as long as the measurements are alive
    // together.
    m->id = QStringLiteral("m%1").arg(qintptr(m.get()));
    m->lvPositionId = lvId;
    return m;
}

PlanMeasurementPtr area(const QString& lvId, double squareMeters)
{
    auto m = linked<AreaMeasurement>(lvId);
    m->areaSquareMeters = squareMeters;
    return m;
}

PlanMeasurementPtr length(const QString& lvId, double meters)
{
    auto m = linked<LengthMeasurement>(lvId);
    m->lengthMeters = meters;
    return m;
}

PlanMeasurementPtr count(const QString& lvId, int n)
{
    auto m = linked<CountMeasurement>(lvId);
    m->count = n;
    return m;
}

// sourceId has the form "room|metric", for example "r1|floorArea". The time decides which of
// several links with the same source counts.
QuantitySourceLink roomLink(const QString& sourceId, const QString& lvId, double value, qint64 atSeconds)
{
    QuantitySourceLink l;
    l.lvPositionId = lvId;
    l.sourceKind = QuantitySourceKind::room;
    l.sourceId = sourceId;
    l.value = value;
    l.unit = QStringLiteral("m²");
    // Seconds are turned into microseconds, so 100 becomes 100000000.
    l.createdAt = ZarnDateTime::fromMicrosSinceEpoch(atSeconds * 1000000, false);
    return l;
}

// An empty lvId stands for an adjustment that belongs to no position.
QuantityAdjustment adjustment(const std::optional<QString>& lvId, double value, const QString& unit)
{
    QuantityAdjustment a;
    a.lvPositionId = lvId;
    a.value = value;
    a.unit = unit;
    return a;
}

} // namespace

TEST(LvQuantityResults, MeasurementsCountWithTheirShownValueAndOnlyInThePositionsUnit)
{
    PlanStateDocument d;
    d.lvPositions = {position("floor", "m²"), position("doors", "Stk.")};
    // For "floor" the length and the count drop out because their units are not m², and the area
    // of "other" because its id differs.
    d.measurementsByPlan.insert(
        planA, makePlanList<PlanMeasurementPtr>({area("floor", 12.345), area("floor", 7.5), length("floor", 4),
                                                 count("floor", 3), count("doors", 3), area("other", 9)}));
    d.measurementsByPlan.insert(planB, makePlanList<PlanMeasurementPtr>({count("doors", 2)}));

    const LvQuantityResult floor = LvQuantityResults::of(d, d.lvPositions[0]);
    // 12.35 + 7.50, not 19.845.
    EXPECT_DOUBLE_EQ(floor.measured, 19.85);
    EXPECT_EQ(floor.unit, "m²");
    // Three doors on plan A and two on plan B: measurements are summed across plans.
    EXPECT_DOUBLE_EQ(LvQuantityResults::of(d, d.lvPositions[1]).measured, 5);
}

TEST(LvQuantityResults, RoomLinksCountTheNewestOfASourceWhileTheAssignmentExists)
{
    PlanStateDocument d;
    d.lvPositions = {position("floor", "m²")};
    // Each assignment names a room, a metric and a position; the first one covers the source
    // "r1|floorArea".
    d.roomLvAssignments = {
        {QStringLiteral("a1"), QStringLiteral("r1"), QStringLiteral("floorArea"), QStringLiteral("floor"), {}},
        {QStringLiteral("a2"), QStringLiteral("r2"), QStringLiteral("floorArea"), QStringLiteral("floor"), {}}};
    d.quantitySourceLinks = {
        roomLink("r1|floorArea", "floor", 20, 100),
        roomLink("r1|floorArea", "floor", 25.123, 200), // newer: replaces 20, unrounded
        roomLink("r2|floorArea", "floor", 4, 50),
        roomLink("r2|floorArea", "floor", 6, 50), // same time: the earlier one counts
        roomLink("|floorArea", "floor", 100, 300),
        roomLink("r1|", "floor", 100, 300),
        roomLink("r1|netWallArea", "floor", 100, 300), // no assignment of this metric
    };
    // 25.123 from r1 plus 4 from r2. The three links of 100 add nothing, two for a blank room or
    // metric and one for want of an assignment, even though they are the newest.
    EXPECT_DOUBLE_EQ(LvQuantityResults::of(d, d.lvPositions[0]).measured, 29.123);

    // The links stay stored, but without assignments none of them counts any more.
    d.roomLvAssignments.clear();
    EXPECT_DOUBLE_EQ(LvQuantityResults::of(d, d.lvPositions[0]).measured, 0);
}

TEST(LvQuantityResults, AdjustmentsOfEveryPlanInThePositionsUnitAreHeldApart)
{
    PlanStateDocument d;
    d.lvPositions = {position("floor", "m²")};
    d.measurementsByPlan.insert(planA, makePlanList<PlanMeasurementPtr>({area("floor", 10)}));
    // Of these three only -3 counts: 5 is in metres and 7 has no position. Plan B adds 1.5, which
    // gives -1.5.
    d.adjustmentsByPlan.insert(planA, makePlanList<QuantityAdjustment>({adjustment(QStringLiteral("floor"), -3, "m²"),
                                                                        adjustment(QStringLiteral("floor"), 5, "m"),
                                                                        adjustment(std::nullopt, 7, "m²")}));
    d.adjustmentsByPlan.insert(planB,
                               makePlanList<QuantityAdjustment>({adjustment(QStringLiteral("floor"), 1.5, "m²")}));

    const LvQuantityResult r = LvQuantityResults::of(d, d.lvPositions[0]);
    EXPECT_DOUBLE_EQ(r.measured, 10);
    EXPECT_DOUBLE_EQ(r.adjustments, -1.5);
    EXPECT_DOUBLE_EQ(r.total(), 8.5);
}

TEST(LvQuantityResults, AllRowsAtOnceEqualEachRowAlone)
{
    PlanStateDocument d;
    d.lvPositions = {position("floor", "m²"), position("wall", "m"), position("empty", "m²")};
    d.measurementsByPlan.insert(
        planA, makePlanList<PlanMeasurementPtr>({area("floor", 3.333), length("wall", 2.006), length("floor", 1)}));
    d.roomLvAssignments = {
        {QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("floorArea"), QStringLiteral("floor"), {}}};
    d.quantitySourceLinks = {roomLink("r|floorArea", "floor", 2, 1)};
    d.adjustmentsByPlan.insert(planB, makePlanList<QuantityAdjustment>({adjustment(QStringLiteral("wall"), -1, "m")}));

    const QHash<QString, LvQuantityResult> all = LvQuantityResults::all(d);
    // QHash::value returns a default result for a missing key, so the size is checked first;
    // "empty" has an entry too, although nothing is measured for it.
    ASSERT_EQ(all.size(), 3);
    for (const LvPosition& p : d.lvPositions)
        EXPECT_EQ(all.value(p.id), LvQuantityResults::of(d, p)) << p.id.toStdString();
    // 3.333 counts as 3.33 and the room link adds 2; the length of 1 m on an m² position is
    // skipped.
    EXPECT_DOUBLE_EQ(all.value("floor").measured, 5.33);
    // 2.006 is rounded to 2.01 before the adjustment of -1 is applied.
    EXPECT_DOUBLE_EQ(all.value("wall").total(), 1.01);
}
