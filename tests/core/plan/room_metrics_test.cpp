/*
 * Checks how the figures of a room become quantities and how these are tied to positions. A room
 * yields eight metrics; an assignment links one metric of a room to a position, and a
 * synchronisation run stores its value as a dated state in the same plan document. Whether an
 * assignment is current depends on the room's present figures and the newest stored state, so the
 * tests change the room, check, and only then run again. A hand-driven clock gives the runs
 * predictable times and therefore predictable ids.
 */
#include "core/plan/room_metrics.h"

#include "core/norms/measurement_rules.h"
#include "core/plan/room_lv_ticks.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A 5 × 5 m room (20 m around, 25 m²) on plan /p/EG.pdf, revision A.
ZarnRoom room(std::optional<double> height = 2.5)
{
    ZarnRoom r;
    r.id = QStringLiteral("r1");
    r.planPath = QStringLiteral("/p/EG.pdf");
    r.planRevision = QStringLiteral("A");
    // The blanks around the number are deliberate input: the dialog heading is expected to show it
    // trimmed, as "1.03 · Büro".
    r.number = QStringLiteral(" 1.03 ");
    r.name = QStringLiteral("Büro");
    // The contour is in plan units, 100 by 100. Area and perimeter are set beside it as figures of
    // their own and not computed from it here, so a test can change one of them alone.
    r.boundary = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100)};
    r.areaSquareMeters = 25;
    r.perimeterMeters = 20;
    r.heightMeters = height;
    return r;
}

RoomOpening opening(const QString& kind, double width, double height, int count = 1)
{
    RoomOpening o;
    // Kind and width make up the id, so a door 1.0 wide becomes "Tür1", and two openings that
    // agree in both also share the id.
    o.id = kind + QString::number(width);
    o.kind = kind;
    o.widthMeters = width;
    o.heightMeters = height;
    o.count = count;
    return o;
}

// A missing rule and an empty one are different inputs, and the test of compatible positions tries
// both. The position's number is its id behind "01.", which shows up again in the option titles of
// the dialog.
LvPosition position(const QString& id, const QString& title, const QString& unit,
                    const std::optional<QString>& rule = std::nullopt, const QString& trade = QString())
{
    LvPosition p(id, QStringLiteral("01.") + id, title, trade, unit);
    p.measurementRuleId = rule;
    return p;
}

RoomLvAssignment assignment(const QString& metric, const QString& lv, const QString& roomId = QStringLiteral("r1"))
{
    // The id leaves out the room, so the same metric and position in two rooms give equal ids.
    // Tests that mix rooms have to tell assignments apart by the room id.
    return {QStringLiteral("a-") + metric + lv, roomId, metric, lv, {}};
}

using Ticks = RoomLvTicks;

// One floor position with the floor area of room r1 assigned to it.
PlanStateDocument floorAssigned()
{
    PlanStateDocument doc;
    doc.lvPositions = {position(QStringLiteral("lv1"), QStringLiteral("Parkett"), QStringLiteral("m²"))};
    doc.roomLvAssignments = {assignment(QStringLiteral("floorArea"), QStringLiteral("lv1"))};
    return doc;
}

} // namespace

TEST(RoomMetrics, EightDefinitionsFromTheRoomsFigures)
{
    ZarnRoom r = room();
    r.openings = {opening(QStringLiteral("Tür"), 1.0, 2.0), opening(QStringLiteral("Fenster"), 1.5, 1.0, 2)};
    struct Case {
        const char* key;
        const char* label;
        const char* unit;
        const char* rule;
        std::optional<double> value;
        std::optional<double> withoutHeight;
    };
    // Walls are 20 × 2.5 = 50 m² gross and 50 - 2 - 2 × 1.5 = 45 m² net. The net skirting loses
    // the door's width of 1 m but not that of the windows, which gives 19 m. The volume is 25 ×
    // 2.5 = 62.5 m³.
    const Case cases[] = {
        {"floorArea", "Bodenfläche", "m²", "mr_area_m2", 25, 25},
        {"perimeter", "Raumumfang", "m", "mr_perimeter_m", 20, 20},
        {"ceilingArea", "Deckenfläche", "m²", "mr_area_m2", 25, 25},
        {"grossSkirting", "Sockellänge brutto", "m", "mr_perimeter_m", 20, 20},
        {"netSkirting", "Sockellänge netto", "m", "mr_perimeter_m", 19, 19},
        {"volume", "Raumvolumen", "m³", "mr_volume_m3", 62.5, std::nullopt},
        {"grossWallArea", "Brutto-Wandfläche", "m²", "mr_area_m2", 50, std::nullopt},
        {"netWallArea", "Netto-Wandfläche", "m²", "mr_area_m2", 45, std::nullopt},
    };
    // Without a height, the volume and the two wall areas have no value at all, rather than 0. The
    // other five metrics keep theirs.
    ZarnRoom flat = r;
    flat.heightMeters.reset();
    for (const Case& c : cases) {
        const RoomMetricDefinition d = RoomMetrics::definition(r, QString::fromUtf8(c.key));
        EXPECT_EQ(d.label, QString::fromUtf8(c.label)) << c.key;
        EXPECT_EQ(d.unit, QString::fromUtf8(c.unit)) << c.key;
        EXPECT_EQ(d.measurementRuleId, QString::fromUtf8(c.rule)) << c.key;
        EXPECT_EQ(d.value, c.value) << c.key;
        EXPECT_EQ(RoomMetrics::definition(flat, QString::fromUtf8(c.key)).value, c.withoutHeight) << c.key;
    }
    // The dialog's order differs from the table above. A later test addresses a selection by index
    // and relies on floorArea at 0 and perimeter at 1.
    EXPECT_EQ(RoomMetrics::dialogOrder(), (QStringList{"floorArea", "perimeter", "netWallArea", "ceilingArea",
                                                       "grossSkirting", "netSkirting", "grossWallArea", "volume"}));

    // A room without contour keeps its area and perimeter, nothing else.
    ZarnRoom stamp = r;
    // Height and openings stay set, so the missing contour alone takes the value from the ceiling
    // area and the net skirting.
    stamp.boundary.clear();
    EXPECT_EQ(RoomMetrics::definition(stamp, QStringLiteral("floorArea")).value, 25);
    EXPECT_EQ(RoomMetrics::definition(stamp, QStringLiteral("ceilingArea")).value, std::nullopt);
    EXPECT_EQ(RoomMetrics::definition(stamp, QStringLiteral("netSkirting")).value, std::nullopt);
}

TEST(RoomLvLinks, WallRuleOfTheProjectsCountryDecidesWhichOpeningsAreDeducted)
{
    // 50 m² of wall.
    struct Case {
        ProjectCountry country;
        const char* trade;
        const char* title;
        QList<RoomOpening> openings;
        const char* rule; // none: no rule fits
        double value;
    };
    // One opening lies exactly at 2.5 m² and the other just above it, so a limit of 2.5 treats
    // them differently.
    const RoomOpening window = opening(QStringLiteral("Fenster"), 1.25, 2.0); // 2.5 m²
    const RoomOpening door = opening(QStringLiteral("Tür"), 1.0, 2.6);        // 2.6 m²
    // Under the German plaster rule only the door is deducted: 50 - 2.6 = 47.4, and with three
    // such doors 50 - 7.8 = 42.2. Where no rule fits, window and door both go: 50 - 5.1 = 44.9.
    // The Austrian plaster rule still measures over an opening of 4.0 m² but deducts one of 4.1
    // m², which leaves 45.9.
    const Case cases[] = {
        // Up to the limit (inclusive) measured over, above it deducted whole, times its count.
        {ProjectCountry::germany, "Putz", "Innenputz Q2", {window, door}, "DIN 18350", 47.4},
        {ProjectCountry::germany,
         "",
         "Kalkzementputz",
         {window, opening(QStringLiteral("Tür"), 1.0, 2.6, 3)},
         "DIN 18350",
         42.2},
        {ProjectCountry::germany, "", "Reinigung", {window, door}, nullptr, 44.9},
        {ProjectCountry::switzerland, "Putz", "Innenputz Q2", {window, door}, "SIA 118/242", 44.9},
        {ProjectCountry::liechtenstein, "", "Innenputz", {window, door}, "SIA 118/242", 44.9},
        {ProjectCountry::austria, "Putz", "Innenputz Q2", {window, door}, "ÖNORM B 2210", 50},
        {ProjectCountry::austria,
         "",
         "Innenputz",
         {opening(QStringLiteral("Fenster"), 2.0, 2.0), opening(QStringLiteral("Fenster"), 2.05, 2.0)},
         "ÖNORM B 2210",
         45.9},
        // Austrian painting measures over only up to 0.5 m².
        {ProjectCountry::austria, "Maler", "Dispersionsanstrich", {window, door}, "ÖNORM B 2230-1", 44.9},
    };
    for (const Case& c : cases) {
        PlanStateDocument doc;
        doc.projectStandardProfile = ProjectStandardProfile::builtIn(c.country);
        // Several cases leave the trade empty. The title alone then has to lead to the rule, as
        // "Kalkzementputz" does.
        doc.lvPositions = {position(QStringLiteral("lv"), QString::fromUtf8(c.title), QStringLiteral("m²"),
                                    std::nullopt, QString::fromUtf8(c.trade))};
        ZarnRoom r = room();
        r.openings = c.openings;
        const Norms::MeasurementRule* rule = RoomLvLinks::wallRuleFor(doc, QStringLiteral("lv"));
        const QString what = QString::fromUtf8(c.title) + QLatin1Char('/') + ProjectCountryX::shortCode(c.country);
        // The value 44.9 occurs both with a rule and without one, so the value alone would not
        // show which rule was picked; its code is compared as well.
        EXPECT_EQ(rule ? rule->code : QString(), QString::fromUtf8(c.rule ? c.rule : "")) << what.toStdString();
        const std::optional<double> value =
            RoomLvLinks::assignmentValue(doc, r, QStringLiteral("netWallArea"), QStringLiteral("lv"));
        ASSERT_TRUE(value) << what.toStdString();
        EXPECT_NEAR(*value, c.value, 1e-9) << what.toStdString();
        // Every other metric is the metric's own value.
        EXPECT_EQ(RoomLvLinks::assignmentValue(doc, r, QStringLiteral("grossWallArea"), QStringLiteral("lv")), 50);
    }

    PlanStateDocument doc;
    doc.lvPositions = {position(QStringLiteral("lv"), QStringLiteral("Innenputz"), QStringLiteral("m²"))};
    // An id that matches no position gives a null pointer, the same answer as a position that no
    // rule fits.
    EXPECT_EQ(RoomLvLinks::wallRuleFor(doc, QStringLiteral("gone")), nullptr);
    ZarnRoom big = room();
    // The gate would take 60 m² from a wall of 50 m², so the result stops at 0. That 0 is a real
    // value, unlike the empty result for a room without height below.
    big.openings = {opening(QStringLiteral("Tor"), 10, 6)};
    EXPECT_EQ(RoomLvLinks::assignmentValue(doc, big, QStringLiteral("netWallArea"), QStringLiteral("lv")), 0)
        << "not below 0";
    EXPECT_EQ(
        RoomLvLinks::assignmentValue(doc, room(std::nullopt), QStringLiteral("netWallArea"), QStringLiteral("lv")),
        std::nullopt);
}

TEST(RoomLvLinks, CompatiblePositionsByExactUnitAndRule)
{
    struct Case {
        const char* unit;
        std::optional<QString> rule;
        QStringList offeredFor;
    };
    // The unit has to match character for character, so "m2" and "lfm" are offered for nothing.
    // With no rule or an empty one the unit decides alone. A rule of another kind blocks the
    // position, as the area rule does on "m", while mr_length_m is accepted for metrics that carry
    // mr_perimeter_m themselves.
    const Case cases[] = {
        {"m2", std::nullopt, {}},
        {"m²", std::nullopt, {"floorArea", "netWallArea", "ceilingArea", "grossWallArea"}},
        {"m²", QString(), {"floorArea", "netWallArea", "ceilingArea", "grossWallArea"}},
        {"m²", QStringLiteral("mr_area_m2"), {"floorArea", "netWallArea", "ceilingArea", "grossWallArea"}},
        {"m", QStringLiteral("mr_length_m"), {"perimeter", "grossSkirting", "netSkirting"}},
        {"m", QStringLiteral("mr_perimeter_m"), {"perimeter", "grossSkirting", "netSkirting"}},
        {"m", QStringLiteral("mr_area_m2"), {}},
        {"lfm", std::nullopt, {}},
        {"m³", std::nullopt, {"volume"}},
        {"m³", QStringLiteral("mr_volume_m3"), {"volume"}},
    };
    for (const Case& c : cases) {
        const std::vector<LvPosition> positions{
            position(QStringLiteral("lv"), QStringLiteral("Position"), QString::fromUtf8(c.unit), c.rule)};
        // The metrics are gathered in dialog order, so the lists in the table have to be written
        // in that order too.
        QStringList offered;
        for (const QString& metric : RoomMetrics::dialogOrder())
            if (!RoomLvLinks::compatiblePositions(positions, metric).empty())
                offered << metric;
        EXPECT_EQ(offered, c.offeredFor) << c.unit << " " << c.rule.value_or(QStringLiteral("-")).toStdString();
    }
}

TEST(RoomLvLinks, AnAssignmentStaysCurrentWithinHalfAThousandthAndEachSynchronisationAddsTheNewState)
{
    PlanStateDocument doc = floorAssigned();
    ZarnRoom r = room();
    // The time source keeps a pointer to this object, which therefore has to outlive the
    // synchronisations using it. Sharing one object lets the time count on from one
    // synchronisation to the next.
    Ticks ticks;
    RoomLvSync first(doc, ticks.source());
    EXPECT_FALSE(RoomLvLinks::assignmentIsCurrent(doc, r, doc.roomLvAssignments[0])) << "no state yet";
    EXPECT_EQ(first.run(r, doc.roomLvAssignments), 1);

    struct Step {
        const char* what;
        std::function<void(ZarnRoom&)> change;
        bool current;
        int added;
        double newest;
    };
    // The changes build on one another in the same room. 25.0003 is close enough to the stored 25
    // and adds nothing, so 25.001 is still measured against 25. Going back to 25.001 after 30 adds
    // a state again, because the newest state counts and not an older equal one. A new plan
    // revision adds a state even though the value is unchanged.
    const Step steps[] = {
        {"+0.0003", [](ZarnRoom& x) { x.areaSquareMeters = 25.0003; }, true, 0, 25},
        {"+0.001", [](ZarnRoom& x) { x.areaSquareMeters = 25.001; }, false, 1, 25.001},
        {"B", [](ZarnRoom& x) { x.areaSquareMeters = 30; }, false, 1, 30},
        {"back to A", [](ZarnRoom& x) { x.areaSquareMeters = 25.001; }, false, 1, 25.001},
        {"unchanged", [](ZarnRoom&) {}, true, 0, 25.001},
        {"new plan revision", [](ZarnRoom& x) { x.planRevision = QStringLiteral("B"); }, false, 1, 25.001},
    };
    for (const Step& step : steps) {
        step.change(r);
        // This check has to come before the run, while the newest state is still the one left by
        // the previous step.
        EXPECT_EQ(RoomLvLinks::assignmentIsCurrent(doc, r, doc.roomLvAssignments[0]), step.current) << step.what;
        EXPECT_EQ(RoomLvLinks::staleAssignmentCount(doc, r), step.current ? 0 : 1) << step.what;
        // Each step a synchronisation of its own, as the inspector's action runs one.
        RoomLvSync sync(doc, ticks.source());
        EXPECT_EQ(sync.run(r, RoomLvLinks::roomAssignments(doc, r)), step.added) << step.what;
        // Looked up after the run, so a state just added is the one found; if nothing was added,
        // it is the previous one.
        const QuantitySourceLink* newest =
            RoomLvLinks::newestState(doc.quantitySourceLinks, r.id, QStringLiteral("floorArea"), QStringLiteral("lv1"));
        ASSERT_TRUE(newest);
        EXPECT_DOUBLE_EQ(newest->value, step.newest) << step.what;
        EXPECT_TRUE(RoomLvLinks::assignmentIsCurrent(doc, r, doc.roomLvAssignments[0])) << step.what;
    }
    // States are only added: all five stay as history, oldest first.
    QList<double> history;
    for (const QuantitySourceLink& s : RoomLvLinks::roomStates(doc, r))
        history << s.value;
    // The first run and four of the six steps each added a state. 25.001 appears once for the
    // change, once for the return from 30 and once for the new plan revision.
    EXPECT_EQ(history, (QList<double>{25, 25.001, 30, 25.001, 25.001}));
    const QuantitySourceLink& last = doc.quantitySourceLinks.back();
    EXPECT_EQ(last.planRevision, "B");
    EXPECT_EQ(last.planPath, "/p/EG.pdf");
    // The source id joins the room id and the metric with a bar. The metric of a state is read
    // back from it, as a later test shows.
    EXPECT_EQ(last.sourceId, "r1|floorArea");
    EXPECT_EQ(last.unit, "m²");
    EXPECT_EQ(last.sourceKind, QuantitySourceKind::room);
}

TEST(RoomLvLinks, WithoutHeightTheVolumeAndWallMetricsHaveNoValueAndStayStale)
{
    PlanStateDocument doc;
    doc.lvPositions = {position(QStringLiteral("vol"), QStringLiteral("Raumluft"), QStringLiteral("m³")),
                       position(QStringLiteral("wall"), QStringLiteral("Anstrich"), QStringLiteral("m²"))};
    // Two metrics go to the same position. States are kept per metric and position, so the first
    // run leaves three of them.
    doc.roomLvAssignments = {assignment(QStringLiteral("volume"), QStringLiteral("vol")),
                             assignment(QStringLiteral("netWallArea"), QStringLiteral("wall")),
                             assignment(QStringLiteral("floorArea"), QStringLiteral("wall"))};
    ZarnRoom r = room();
    Ticks ticks;
    RoomLvSync(doc, ticks.source()).run(r, doc.roomLvAssignments);
    ASSERT_EQ(doc.quantitySourceLinks.size(), 3u);
    EXPECT_EQ(RoomLvLinks::staleAssignmentCount(doc, r), 0);

    // The height goes: the wall and volume states stay as history, their assignments are stale and
    // no synchronisation adds anything for them.
    r.heightMeters.reset();
    // The floor area does not need the height, so only two of the three assignments go stale.
    EXPECT_EQ(RoomLvLinks::staleAssignmentCount(doc, r), 2);
    // An assignment whose metric has no value is passed over, so running again cannot make it
    // current. A caller must not expect the stale count to reach 0 after a run.
    EXPECT_EQ(RoomLvSync(doc, ticks.source()).run(r, doc.roomLvAssignments), 0);
    EXPECT_EQ(RoomLvLinks::staleAssignmentCount(doc, r), 2);
    EXPECT_EQ(doc.quantitySourceLinks.size(), 3u);

    const RoomLvDialogContent content = RoomLvLinks::dialogContent(doc, r);
    EXPECT_EQ(content.heading, "1.03 · Büro");
    QStringList cards;
    for (const RoomLvDialogContent::Card& card : content.cards)
        cards << card.label + QStringLiteral(": ") + card.valueText + (card.available ? "" : " (gesperrt)") +
                     QStringLiteral(" [") + QString::number(card.options.size()) + QLatin1Char(']');
    // A locked card still lists its options, because these depend on unit and rule and not on a
    // value: the net wall area offers one position without having a figure. The cards in metres
    // offer none, since neither position is measured in "m". The room has no openings, so net and
    // gross skirting are equal.
    EXPECT_EQ(cards, (QStringList{"Bodenfläche: 25,00 m² [1]", "Raumumfang: 20,00 m [0]",
                                  "Netto-Wandfläche: nicht verfügbar (gesperrt) [1]", "Deckenfläche: 25,00 m² [1]",
                                  "Sockellänge brutto: 20,00 m [0]", "Sockellänge netto: 20,00 m [0]",
                                  "Brutto-Wandfläche: nicht verfügbar (gesperrt) [1]",
                                  "Raumvolumen: nicht verfügbar (gesperrt) [1]"}));
    EXPECT_EQ(content.cards[0].options[0].title, "01.wall · Anstrich");
    // The position was made without a trade, so nothing stands before the separator.
    EXPECT_EQ(content.cards[0].options[0].subtitle, " · m²");
}

TEST(RoomLvLinks, SavingTheSelectionReplacesTheRoomsAssignmentsAndSynchronises)
{
    PlanStateDocument doc;
    doc.lvPositions = {position(QStringLiteral("lv1"), QStringLiteral("Parkett"), QStringLiteral("m²")),
                       position(QStringLiteral("lv2"), QStringLiteral("Sockelleiste"), QStringLiteral("m"))};
    ZarnRoom r = room();
    // Another room's assignment and a key outside the eight.
    doc.roomLvAssignments = {assignment(QStringLiteral("floorArea"), QStringLiteral("lv1"), QStringLiteral("r2")),
                             assignment(QStringLiteral("weird"), QStringLiteral("lv1"))};
    Ticks ticks;
    // The selection has one entry for each of the eight metrics, ticked or not. The key "weird"
    // has no entry, so saving this selection drops its assignment.
    RoomLvSelection selection = RoomLvLinks::selectionOf(doc, r);
    ASSERT_EQ(selection.size(), 8u);
    selection[0].second << QStringLiteral("lv1"); // floorArea
    selection[1].second << QStringLiteral("lv2"); // perimeter

    RoomLvSync sync(doc, ticks.source());
    // 777 is the time of saving in microseconds and goes into the ids and creation times of the
    // new assignments. The states take their time from the synchronisation's own source instead,
    // hence the 1000 in their ids.
    const RoomLvSaveCounts saved = RoomLvLinks::saveSelection(doc, r, selection, 777, sync);
    // The two ticked positions are both new, and the one removed is the assignment with the
    // unknown key. The other room's assignment enters none of the counts and stays in place.
    EXPECT_EQ(RoomLvLinks::saveMessage(saved),
              "Raum-LV: 2 Zuordnung(en) gespeichert · 2 neu · 1 entfernt · 2 Mengenstand/-stände aktualisiert.");
    QStringList ids;
    for (const RoomLvAssignment& a : doc.roomLvAssignments)
        ids << a.id + QLatin1Char('=') + a.roomId + QLatin1Char(':') + a.metric;
    EXPECT_EQ(ids,
              (QStringList{"a-floorArealv1=r2:floorArea", "rlv_777_0_lv1=r1:floorArea", "rlv_777_1_lv2=r1:perimeter"}));
    EXPECT_EQ(doc.roomLvAssignments[1].createdAt, ZarnDateTime::fromMicrosSinceEpoch(777, false));
    QStringList states;
    for (const QuantitySourceLink& s : doc.quantitySourceLinks)
        states << s.id;
    // One run takes a single time for its states, so both carry 1000 and differ in running number,
    // metric and position.
    EXPECT_EQ(states, (QStringList{"qsrc_room_1000_0_floorArea_lv1", "qsrc_room_1000_1_perimeter_lv2"}));

    // Unchanged: nothing new, nothing removed, nothing to update.
    RoomLvSync again(doc, ticks.source());
    EXPECT_EQ(
        RoomLvLinks::saveMessage(RoomLvLinks::saveSelection(doc, r, RoomLvLinks::selectionOf(doc, r), 778, again)),
        "Raum-LV: 2 Zuordnung(en) gespeichert · 0 neu · 0 entfernt · 0 Mengenstand/-stände aktualisiert.");

    // A ticked position the metric no longer offers stays; an unticked one goes.
    doc.lvPositions[0].unit = QStringLiteral("m2");
    // The floor area no longer offers a position with the unit "m2". The selection still holds it,
    // because it is read from the stored assignments and not from the compatible positions;
    // otherwise the next save would silently drop it.
    selection = RoomLvLinks::selectionOf(doc, r);
    EXPECT_EQ(selection[0].second, QStringList{"lv1"});
    selection[1].second.clear();
    RoomLvSync third(doc, ticks.source());
    const RoomLvSaveCounts unticked = RoomLvLinks::saveSelection(doc, r, selection, 779, third);
    EXPECT_EQ(unticked.selected, 1);
    EXPECT_EQ(unticked.removed, 1);
    EXPECT_EQ(RoomLvLinks::assignedLvIds(doc, r, QStringLiteral("floorArea")), QStringList{"lv1"});
    EXPECT_TRUE(RoomLvLinks::assignedLvIds(doc, r, QStringLiteral("perimeter")).isEmpty());
}

TEST(RoomLvLinks, StatesOfARoomTheirCurrencyLabelAndRemoval)
{
    PlanStateDocument doc = floorAssigned();
    ZarnRoom r = room();
    Ticks ticks;
    // Three runs at areas 25, 30 and 25 leave three states. The clock moves on between them, so
    // their ids differ and a single state can be removed by its id further down.
    RoomLvSync(doc, ticks.source()).run(r, doc.roomLvAssignments);
    r.areaSquareMeters = 30;
    RoomLvSync(doc, ticks.source()).run(r, doc.roomLvAssignments);
    r.areaSquareMeters = 25;
    RoomLvSync(doc, ticks.source()).run(r, doc.roomLvAssignments);
    // Another room whose id begins alike, and a measurement link.
    QuantitySourceLink other = doc.quantitySourceLinks.front();
    other.id = QStringLiteral("other");
    // "r10" begins with "r1", so matching the room id without the bar behind it would count this
    // state as one of room r1.
    other.sourceId = QStringLiteral("r10|floorArea");
    doc.quantitySourceLinks.push_back(other);
    QuantitySourceLink measured = other;
    measured.id = QStringLiteral("m");
    measured.sourceKind = QuantitySourceKind::measurement;
    // This source id equals that of a state of r1, so only the kind keeps the link out of the
    // room's states.
    measured.sourceId = QStringLiteral("r1|floorArea");
    doc.quantitySourceLinks.push_back(measured);

    const std::vector<QuantitySourceLink> states = RoomLvLinks::roomStates(doc, r);
    ASSERT_EQ(states.size(), 3u);
    // Each state by itself: the oldest has the present value too.
    QList<bool> current;
    for (const QuantitySourceLink& s : states)
        current << RoomLvLinks::stateIsCurrent(doc, s, r);
    // Each value is held against the room's present 25, whichever state is newest. That differs
    // from assignmentIsCurrent, which goes by the newest state.
    EXPECT_EQ(current, (QList<bool>{true, false, true}));
    EXPECT_EQ(RoomLvLinks::stateLabel(states[0], r), "Bodenfläche");
    // The source names another room, so no metric is found for r1 and a general label is used
    // instead of the metric's name.
    EXPECT_EQ(RoomLvLinks::stateLabel(other, r), "Raummenge");
    EXPECT_EQ(RoomLvLinks::metricOfState(QStringLiteral("r1|netWallArea"), r), QStringLiteral("netWallArea"));
    EXPECT_EQ(RoomLvLinks::metricOfState(QStringLiteral("r10|netWallArea"), r), std::nullopt);

    // Without its assignment no state is current.
    const std::vector<RoomLvAssignment> kept = doc.roomLvAssignments;
    doc.roomLvAssignments.clear();
    EXPECT_FALSE(RoomLvLinks::stateIsCurrent(doc, states[0], r));
    doc.roomLvAssignments = kept;

    EXPECT_EQ(RoomLvLinks::removeState(doc, states[1].id), 1);
    EXPECT_EQ(RoomLvLinks::roomStates(doc, r).size(), 2u);
    // There were five links, and one is gone. The four left are two states of r1, the state of r10
    // and the measurement link.
    EXPECT_EQ(doc.quantitySourceLinks.size(), 4u);
}

TEST(RoomLvSync, EachRoomsRunTakesItsOwnTimeAndNumbersItsAssignments)
{
    PlanStateDocument doc;
    doc.lvPositions = {position(QStringLiteral("lv1"), QStringLiteral("Parkett"), QStringLiteral("m²")),
                       position(QStringLiteral("lv2"), QStringLiteral("Raumluft"), QStringLiteral("m³"))};
    ZarnRoom a = room();
    ZarnRoom b = room(std::nullopt);
    b.id = QStringLiteral("r2");
    // The volume of r2 has no value: skipped, but it keeps its place in the numbering.
    doc.roomLvAssignments = {assignment(QStringLiteral("floorArea"), QStringLiteral("lv1")),
                             assignment(QStringLiteral("volume"), QStringLiteral("lv2"), QStringLiteral("r2")),
                             assignment(QStringLiteral("floorArea"), QStringLiteral("lv1"), QStringLiteral("r2"))};
    Ticks ticks;
    RoomLvSync sync(doc, ticks.source());
    // Room a takes the time 1000 and room b 1001. The numbering starts again with each room: in r2
    // the volume holds number 0 without producing a state, so the floor area gets 1. Three
    // assignments therefore give two states.
    EXPECT_EQ(sync.runRooms({a, b}), 2);
    QStringList ids;
    for (const QuantitySourceLink& s : doc.quantitySourceLinks)
        ids << s.id + QLatin1Char(' ') + s.createdAt.toIso8601();
    const QString at = ZarnDateTime::fromMicrosSinceEpoch(1000, false).toIso8601();
    const QString next = ZarnDateTime::fromMicrosSinceEpoch(1001, false).toIso8601();
    EXPECT_EQ(ids, (QStringList{"qsrc_room_1000_0_floorArea_lv1 " + at, "qsrc_room_1001_1_floorArea_lv1 " + next}));
    // The same object knows the states it added.
    EXPECT_EQ(sync.runRooms({a, b}), 0);
}
