/*
 * Checks how the measured quantities of a plan document are filtered, sorted, turned into row
 * texts and summed by name, and how rooms yield quantities of their own. Most tests start from
 * quantities(), which builds a new document on each call, so a test may alter its copy freely.
 * Rows made from that document are what the sums are built from. Rooms take a separate path
 * through roomsByPlan and their LV assignments, and a transfer is tied to a measurement only by
 * the measurement's id.
 */
#include "core/plan/quantity_list.h"

#include <gtest/gtest.h>

namespace {

// The minute is the only part of the creation time that differs, so it alone decides the order of
// measurements on one plan.
template <class T> std::shared_ptr<T> measurement(const QString& id, const QString& plan, int minute)
{
    auto m = std::make_shared<T>();
    m->id = id;
    m->planPath = plan;
    m->createdAt = ZarnDateTime::local(2026, 3, 5, 10, minute);
    return m;
}

// The path serves as id and file name too; the tests look at title, number and revision.
PlanRecord record(const QString& path, const QString& title, const QString& number, const QString& revision)
{
    PlanRecord r;
    r.id = path;
    r.path = path;
    r.fileName = path;
    r.title = title;
    r.planNumber = number;
    r.revision = revision;
    return r;
}

// Three plans: "a-plan" (lower case, sorts after upper case), "B-Plan", and one without record
// whose file name "C.pdf" sorts between them.
PlanStateDocument quantities()
{
    PlanStateDocument doc;
    // The blanks around the title are deliberate: the row is expected to show "a-plan" without
    // them.
    doc.planRecords.insert(QStringLiteral("/p/a.pdf"), record(QStringLiteral("/p/a.pdf"), QStringLiteral(" a-plan "),
                                                              QStringLiteral("A-101"), QStringLiteral("C")));
    doc.planRecords.insert(QStringLiteral("/p/b.pdf"), record(QStringLiteral("/p/b.pdf"), QStringLiteral("B-Plan"),
                                                              QString(), QStringLiteral("A")));
    doc.lvPositions.push_back(LvPosition(QStringLiteral("lv1"), QStringLiteral("01.02"), QStringLiteral("Estrich"),
                                         QString(), QStringLiteral("m²")));

    auto length = measurement<LengthMeasurement>(QStringLiteral("len"), QStringLiteral("/p/a.pdf"), 5);
    length->lengthMeters = 2.5;
    length->quantityName = QStringLiteral("Wand");
    // The only measurement with an LV position. Together with the transfer below, this makes "len"
    // the one hit for the assigned and the transferred filters.
    length->lvPositionId = QStringLiteral("lv1");
    auto area = measurement<AreaMeasurement>(QStringLiteral("area"), QStringLiteral("/p/a.pdf"), 1);
    area->areaSquareMeters = 10;
    auto closed = measurement<PerimeterMeasurement>(QStringLiteral("closed"), QStringLiteral("/p/b.pdf"), 3);
    auto open = measurement<PerimeterMeasurement>(QStringLiteral("open"), QStringLiteral("/p/b.pdf"), 2);
    // Left as a perimeter by kind, but labelled "Polylinie" because it is not closed.
    open->closed = false;
    // A path with backslashes and no plan record: the title must still come out as "C.pdf", on
    // whichever platform the test runs.
    auto count = measurement<CountMeasurement>(QStringLiteral("count"), QStringLiteral("D:\\plans\\C.pdf"), 0);
    count->count = 3;
    // On both plans the newer measurement is put in first (minute 5 before 1, and 3 before 2), so
    // the expected oldest-first order can't come from the insertion order.
    doc.measurementsByPlan.insert(QStringLiteral("/p/a.pdf"), makePlanList<PlanMeasurementPtr>({length, area}));
    doc.measurementsByPlan.insert(QStringLiteral("/p/b.pdf"), makePlanList<PlanMeasurementPtr>({closed, open}));
    doc.measurementsByPlan.insert(QStringLiteral("D:\\plans\\C.pdf"), makePlanList<PlanMeasurementPtr>({count}));

    QuantityTransferRecord transfer;
    transfer.id = QStringLiteral("t1");
    transfer.measurementId = QStringLiteral("len");
    doc.quantityTransfers.push_back(transfer);
    return doc;
}

QStringList idsOf(const std::vector<PlanMeasurementPtr>& list)
{
    QStringList ids;
    for (const PlanMeasurementPtr& m : list)
        ids << m->id;
    return ids;
}

ZarnRoom room(const QString& id, const QString& plan, int points, const QString& number, const QString& name)
{
    // Area and perimeter are fixed values and don't follow from the contour, whose points zigzag
    // as (0,0), (10,10), (20,0). Only the number of points matters here. No height is set, which
    // the room tests rely on.
    ZarnRoom r;
    r.id = id;
    r.planPath = plan;
    r.number = number;
    r.name = name;
    for (int i = 0; i < points; ++i)
        r.boundary << QPointF(i * 10, (i % 2) * 10);
    r.areaSquareMeters = 12;
    r.perimeterMeters = 14;
    return r;
}

} // namespace

TEST(QuantityListLogic, FiltersSearchAndOrderOfTheMeasuredQuantities)
{
    const PlanStateDocument doc = quantities();
    struct Case {
        const char* what;
        QuantityListFilter filter;
        QStringList ids;
    };
    // Starts from a default filter, which lets everything through, so each case names just the one
    // field it restricts.
    auto with = [](auto change) {
        QuantityListFilter f;
        change(f);
        return f;
    };
    // The fields lv and status take the fixed words UNASSIGNED, OPEN and TRANSFERRED; lv also
    // takes a position id. As only "len" has both a position and a transfer, the two filters split
    // the list in the same way.
    const std::vector<Case> cases = {
        // "B-Plan" < "C.pdf" < "a-plan" by code units; equal titles oldest first.
        {"all", {}, {"open", "closed", "count", "area", "len"}},
        {"one plan", with([](auto& f) { f.plan = QStringLiteral("/p/b.pdf"); }), {"open", "closed"}},
        {"perimeter keeps polylines", with([](auto& f) { f.kind = QStringLiteral("perimeter"); }), {"open", "closed"}},
        {"polyline by search in any case",
         with([](auto& f) { f.searchText = QStringLiteral("  POLYLINIE "); }),
         {"open"}},
        {"unassigned", with([](auto& f) { f.lv = QStringLiteral("UNASSIGNED"); }), {"open", "closed", "count", "area"}},
        {"one position", with([](auto& f) { f.lv = QStringLiteral("lv1"); }), {"len"}},
        {"open ones", with([](auto& f) { f.status = QStringLiteral("OPEN"); }), {"open", "closed", "count", "area"}},
        {"transferred", with([](auto& f) { f.status = QStringLiteral("TRANSFERRED"); }), {"len"}},
        {"plan number", with([](auto& f) { f.searchText = QStringLiteral("a-101"); }), {"area", "len"}},
        {"LV label", with([](auto& f) { f.searchText = QStringLiteral("01.02 estrich"); }), {"len"}},
        {"file name of a plan without record",
         with([](auto& f) { f.searchText = QStringLiteral("c.pdf"); }),
         {"count"}},
        {"nothing", with([](auto& f) { f.searchText = QStringLiteral("xyz"); }), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(QuantityListLogic::filtered(doc, c.filter)), c.ids) << c.what;
}

TEST(QuantityListLogic, RowTextsAndSumsPerName)
{
    PlanStateDocument doc = quantities();
    const std::vector<QuantityListRow> rows = QuantityListLogic::rows(doc, {});
    // The rows are picked by index below, in the order open, closed, count, area, len, so the size
    // must be right first.
    ASSERT_EQ(rows.size(), 5u);
    const QuantityListRow& len = rows[4];
    EXPECT_EQ(len.planTitle, QStringLiteral("a-plan"));
    EXPECT_EQ(len.planNumber, QStringLiteral("A-101"));
    EXPECT_EQ(len.lvLabel, QStringLiteral("01.02 Estrich"));
    EXPECT_EQ(len.value, QStringLiteral("2,50"));
    EXPECT_TRUE(len.transfer.has_value());
    EXPECT_EQ(len.date, QStringLiteral("05.03.2026"));
    const QuantityListRow& count = rows[2];
    EXPECT_EQ(count.planTitle, QStringLiteral("C.pdf"));
    // In the list a missing number, revision or position shows as a dash. The CSV leaves number
    // and revision empty instead.
    EXPECT_EQ(count.planNumber, QStringLiteral("—"));
    EXPECT_EQ(count.revision, QStringLiteral("—"));
    EXPECT_EQ(count.lvLabel, QStringLiteral("—"));
    EXPECT_EQ(rows[0].kindLabel, QStringLiteral("Polylinie"));

    // A length of 2.5 m and an area of 10 m² of one name add up under the unit of the last one.
    auto* length =
        static_cast<LengthMeasurement*>(doc.measurementsByPlan.find(QStringLiteral("/p/a.pdf"))->get()->at(0).get());
    // This changes the measurement inside the document through its shared pointer. The length was
    // inserted first on this plan, which is why element 0 can be cast to it. The area never got a
    // name and is counted under "Menge", so both now share one name.
    length->quantityName = QStringLiteral("Menge");
    QuantityListFilter areaPlan;
    areaPlan.plan = QStringLiteral("/p/a.pdf");
    // The area is older and comes first, the length last: 10 + 2.5 = 12.50, shown in the length's
    // unit m.
    std::vector<QuantitySum> sums = QuantityListLogic::sums(QuantityListLogic::rows(doc, areaPlan));
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_EQ(sums[0].text(), QStringLiteral("Menge: 12,50 m"));

    // Names are compared as stored, in the order they first occur.
    length->quantityName = QStringLiteral("Menge ");
    // The trailing blank is enough to split the sum in two, unlike in the quantity legend, which
    // trims names.
    sums = QuantityListLogic::sums(QuantityListLogic::rows(doc, areaPlan));
    ASSERT_EQ(sums.size(), 2u);
    EXPECT_EQ(sums[0].text(), QStringLiteral("Menge: 10,00 m²"));
    EXPECT_EQ(sums[1].text(), QStringLiteral("Menge : 2,50 m"));
}

TEST(QuantityListLogic, RoomQuantitiesComeFromRoomsWithAContour)
{
    PlanStateDocument doc;
    doc.planRecords.insert(QStringLiteral("/p/z.pdf"),
                           record(QStringLiteral("/p/z.pdf"), QStringLiteral("Zeta"), QString(), QStringLiteral("A")));
    // Room r1 has four contour points, r2 two and r3 three, which tests the limit from both sides:
    // three points are enough, two are not. r3 also has no number and a blank name.
    doc.roomsByPlan.insert(
        QStringLiteral("/p/z.pdf"),
        makePlanList<ZarnRoom>(
            {room(QStringLiteral("r1"), QStringLiteral("/p/z.pdf"), 4, QStringLiteral("2.01"), QStringLiteral("Bad")),
             room(QStringLiteral("r2"), QStringLiteral("/p/z.pdf"), 2, QStringLiteral("2.02"), QStringLiteral("Flur")),
             room(QStringLiteral("r3"), QStringLiteral("/p/z.pdf"), 3, QString(), QStringLiteral("  "))}));
    doc.roomsByPlan.insert(QStringLiteral("/x/alpha.pdf"),
                           makePlanList<ZarnRoom>({room(QStringLiteral("r4"), QStringLiteral("/x/alpha.pdf"), 3,
                                                        QStringLiteral("1"), QStringLiteral("Küche"))}));

    // Two contour points give nothing, whatever the stored area.
    QStringList rows;
    // The key joins room id and metric with "|", so comparing keys checks rooms, metrics and their
    // order at once.
    for (const RoomQuantityRow& row : QuantityListLogic::roomRows(doc))
        rows << QuantityListLogic::roomQuantityKey(row.room, row.metric);
    // Without height there is no wall area and no volume.
    QStringList expected;
    // Three rooms with five metrics each make fifteen rows. They keep the order of the document,
    // so r4 comes last although its plan title would sort first.
    for (const char* id : {"r1", "r3", "r4"})
        for (const char* metric : {"floorArea", "ceilingArea", "perimeter", "grossSkirting", "netSkirting"})
            expected << QString::fromLatin1(id) + QLatin1Char('|') + QString::fromLatin1(metric);
    EXPECT_EQ(rows, expected);

    // Cards: by plan title, lower-cased ("/x/alpha.pdf" has no record), then number and name.
    QStringList cards;
    // Lower-cased, "alpha.pdf" comes before "zeta". Within Zeta the empty number of r3 sorts
    // before "2.01", and with neither number nor name its label falls back to "Raum".
    for (const ZarnRoom& r : QuantityListLogic::sortedMeasuredRooms(doc))
        cards << QuantityListLogic::roomLabel(r) + QStringLiteral(" @ ") +
                     QuantityListLogic::planLabel(doc, r.planPath);
    EXPECT_EQ(cards, (QStringList{"1 · Küche @ alpha.pdf", "Raum @ Zeta", "2.01 · Bad @ Zeta"}));

    // The newest assignment of a room metric wins.
    for (const char* lv : {"lv-old", "lv-new"})
        doc.roomLvAssignments.push_back(
            {QStringLiteral("a"), QStringLiteral("r1"), QStringLiteral("floorArea"), QString::fromLatin1(lv), {}});
    // Both assignments carry the same empty time, so it is the later place in the list that makes
    // "lv-new" the newest.
    EXPECT_EQ(QuantityListLogic::roomMetricLvId(doc, QStringLiteral("r1"), QStringLiteral("floorArea")),
              QStringLiteral("lv-new"));
    // A metric without an assignment gives no value, even when another metric of the same room has
    // one.
    EXPECT_EQ(QuantityListLogic::roomMetricLvId(doc, QStringLiteral("r1"), QStringLiteral("perimeter")), std::nullopt);
}

TEST(RoomMetrics, DefinitionsOfTheEightKeys)
{
    // The fixture's area of 12 and perimeter of 14 must come back unchanged as metric values.
    const ZarnRoom r = room(QStringLiteral("r"), QStringLiteral("/p.pdf"), 4, QString(), QString());
    const RoomMetricDefinition floor = RoomMetrics::definition(r, QStringLiteral("floorArea"));
    EXPECT_EQ(floor.label, QStringLiteral("Bodenfläche"));
    EXPECT_EQ(floor.measurementRuleId, QStringLiteral("mr_area_m2"));
    EXPECT_EQ(floor.value, 12);
    EXPECT_EQ(RoomMetrics::definition(r, QStringLiteral("perimeter")).value, 14);
    EXPECT_EQ(RoomMetrics::definition(r, QStringLiteral("volume")).unit, QStringLiteral("m³"));
    // Without a height the volume keeps its unit but has no value, so a caller must be ready for a
    // definition without a number.
    EXPECT_EQ(RoomMetrics::definition(r, QStringLiteral("volume")).value, std::nullopt);
    // An unknown key is no error: it comes back as its own label, with no unit, rule or value.
    const RoomMetricDefinition other = RoomMetrics::definition(r, QStringLiteral("weird"));
    EXPECT_EQ(other.label, QStringLiteral("weird"));
    EXPECT_TRUE(other.unit.isEmpty() && other.measurementRuleId.isEmpty() && !other.value);
}

TEST(QuantityListLogic, TransferLookupAndTooltip)
{
    PlanStateDocument doc = quantities();
    // A second transfer for "len", added after t1, to which the fixture gives no time. Both the
    // lookup and the rows must pick this one.
    QuantityTransferRecord newer;
    newer.id = QStringLiteral("t2");
    newer.measurementId = QStringLiteral("len");
    newer.planTitle = QStringLiteral("a-plan");
    newer.planRevision = QStringLiteral("C");
    // The last argument is milliseconds: 45 has to appear as ".045" in the tooltip, padded to
    // three digits.
    newer.transferredAt = ZarnDateTime::local(2026, 3, 5, 14, 7, 9, 45);
    doc.quantityTransfers.push_back(newer);
    const QuantityTransferRecord* found = QuantityListLogic::transferFor(doc, QStringLiteral("len"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, QStringLiteral("t2"));
    // No plan number was set on the record, so a dash stands in for it. The time goes down to
    // milliseconds, on a line of its own.
    EXPECT_EQ(QuantityListLogic::transferTooltip(*found),
              QStringLiteral("a-plan · Plan — · Rev. C\n2026-03-05 14:07:09.045"));
    // "len" is the last row in the list order, so back() reaches it.
    EXPECT_EQ(QuantityListLogic::rows(doc, {}).back().transfer->id, QStringLiteral("t2"));
    EXPECT_EQ(QuantityListLogic::transferFor(doc, QStringLiteral("area")), nullptr);
}
