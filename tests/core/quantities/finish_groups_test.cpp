/*
 * Checks how traced rooms become groups of equal finish, and how those groups are assigned to LV
 * positions. Rooms are first picked from the plans, one for each room number, then grouped by
 * surface and finish text. A FinishTakeoff proposes a position for a group and keeps the user's
 * choices, and FinishGroups::apply writes them into the document's assignments and updates the
 * quantities. Because apply changes the document and not the takeoff, refresh has to follow before
 * the rows show the new state.
 */
#include "core/quantities/finish_groups.h"

#include "core/plan/room_lv_ticks.h"
#include "core/plan/room_metrics.h"

#include <gtest/gtest.h>

namespace {

// A traced square room: side metres wide, so side² of floor and 4 × side around; 2.5 m high.
ZarnRoom room(const QString& id, const QString& number, double side, const QString& floor,
              const QString& wall = QString(), const QString& ceiling = QString())
{
    // Area and perimeter are set from side, whatever the outline says, so expected totals can be
    // worked out from side alone. A side of 2 gives 4 m² of floor, 8 m of skirting and 8 × 2.5 =
    // 20 m² of wall.
    ZarnRoom r;
    r.id = id;
    r.planPath = QStringLiteral("/p/EG.pdf");
    r.number = number;
    // The same 10 × 10 outline for each room; it is there to make the room count as traced. The
    // take-off test cuts it to two points to get a room that does not.
    r.boundary = {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)};
    r.areaSquareMeters = side * side;
    r.perimeterMeters = 4 * side;
    r.heightMeters = 2.5;
    r.floorFinish = floor;
    r.wallFinish = wall;
    r.ceilingFinish = ceiling;
    return r;
}

// The position in the outer list becomes the key, so the first plan is "/p/plan0.pdf". The
// proposal test uses that key to reach into the document and add a window.
PlanStateDocument documentWith(const QList<QList<ZarnRoom>>& plans)
{
    PlanStateDocument doc;
    int n = 0;
    for (const QList<ZarnRoom>& rooms : plans)
        doc.roomsByPlan.insert(QStringLiteral("/p/plan%1.pdf").arg(n++),
                               makePlanList<ZarnRoom>(std::vector<ZarnRoom>(rooms.begin(), rooms.end())));
    return doc;
}

// "key: finish, rooms, total, missing" of each group in order.
QStringList describe(const std::vector<FinishGroup>& groups)
{
    // Prints a group as one line, so a failed comparison shows key, rooms, total and missing count
    // together. Numbers take the short default form, which is why a total of 16.0 reads 16.
    QStringList out;
    for (const FinishGroup& g : groups) {
        QStringList ids;
        for (const ZarnRoom& r : g.rooms)
            ids << r.id;
        out << QStringLiteral("%1: %2 [%3] %4 (%5)")
                   .arg(g.key(), g.finish, ids.join(QLatin1Char(',')))
                   .arg(g.total)
                   .arg(g.missing);
    }
    return out;
}

LvPosition position(const QString& id, const QString& number, const QString& title, const QString& unit)
{
    return LvPosition(id, number, title, QString(), unit);
}

// Hands out a reference into the takeoff's own groups, so it should not be kept across a refresh.
// An unknown key is recorded as a failure and the first group stands in, which lets the test run
// on but needs at least one group.
const FinishGroup& groupOf(const FinishTakeoff& takeoff, const QString& key)
{
    for (const FinishGroup& g : takeoff.groups())
        if (g.key() == key)
            return g;
    ADD_FAILURE() << "no group " << key.toStdString();
    return takeoff.groups().front();
}

} // namespace

TEST(FinishGroups, FinishesGroupBySurfaceAndTextInAnyCaseButNotByUmlaut)
{
    // This room has a wall finish but no height, so its wall area cannot be worked out. It still
    // belongs to the wall group, where it is counted as missing and adds nothing to the total.
    ZarnRoom noHeight =
        room(QStringLiteral("e"), QStringLiteral("5"), 1, QStringLiteral("Fussboden"), QStringLiteral("Anstrich"));
    noHeight.heightMeters.reset();
    // Texts that stand for no finish are mixed in: "ohne", a hyphen, a dash, blanks and "Kein
    // Ausbau", also with words after it. None of them may form a group, so the ceiling is left
    // with "Akustikdecke" and the wall with "Anstrich".
    const std::vector<ZarnRoom> rooms{
        room(QStringLiteral("a"), QStringLiteral("1"), 2, QStringLiteral("Parkett"), QStringLiteral("Anstrich"),
             QStringLiteral("ohne")),
        room(QStringLiteral("b"), QStringLiteral("2"), 3, QStringLiteral(" parkett "), QStringLiteral("-"),
             QStringLiteral("Kein Ausbau")),
        room(QStringLiteral("c"), QStringLiteral("3"), 1, QStringLiteral("PARKETT"), QStringLiteral("–"),
             QStringLiteral("kein Ausbau lt. Plan")),
        room(QStringLiteral("d"), QStringLiteral("4"), 4, QStringLiteral("Fußboden"), QStringLiteral("  "),
             QStringLiteral("Akustikdecke")),
        noHeight,
    };
    // Spaces and case are ignored, so a, b and c share one group shown with the first room's
    // spelling: 4 + 9 + 1 = 14 m² of floor and 8 + 12 + 4 = 24 m of skirting. "ß" and "ss" stay
    // apart. Floor, skirting, wall and ceiling follow each other, and within a surface the larger
    // total comes first. The wall total of 20 is room a alone; room e is the one missing.
    EXPECT_EQ(describe(FinishGroups::groups(rooms)),
              (QStringList{"floor|fußboden: Fußboden [d] 16 (0)", "floor|parkett: Parkett [a,b,c] 14 (0)",
                           "floor|fussboden: Fussboden [e] 1 (0)", "skirting|parkett: Parkett [a,b,c] 24 (0)",
                           "skirting|fußboden: Fußboden [d] 16 (0)", "skirting|fussboden: Fussboden [e] 4 (0)",
                           "wall|anstrich: Anstrich [a,e] 20 (1)", "ceiling|akustikdecke: Akustikdecke [d] 16 (0)"}));
    // Skirting has no finish of its own and takes that of the floor. The second check shows that
    // finishOf returns the text as entered, even "ohne"; such texts are left out later, when the
    // groups are formed.
    EXPECT_EQ(FinishGroups::finishOf(rooms[0], RoomSurface::skirting), "Parkett");
    EXPECT_EQ(FinishGroups::finishOf(rooms[0], RoomSurface::ceiling), "ohne");
}

TEST(FinishGroups, TheTakeOffCountsEachNumberOnceKeepingTheRoomNearestItsStamp)
{
    // Overrides the measured area and sets the area declared on the plan's stamp. How far these
    // two lie apart decides which of several rooms with the same number is counted.
    const auto stamped = [](const QString& id, const QString& number, double area, std::optional<double> stamp) {
        ZarnRoom r = room(id, number, 1, QStringLiteral("Parkett"));
        r.areaSquareMeters = area;
        r.declaredAreaSquareMeters = stamp;
        return r;
    };
    // Two points enclose no surface, so this room must not appear in the result although it has a
    // number and an area.
    ZarnRoom untraced = stamped(QStringLiteral("x"), QStringLiteral("9"), 5, std::nullopt);
    untraced.boundary = {QPointF(0, 0), QPointF(10, 0)};
    // The numbers 1.01, 1.02 and 1.03 occur more than once, across both plans and within the
    // second one. " 1.01 " has to match "1.01" despite the spaces. Rooms with an empty or blank
    // number cannot be told to be the same, so u1 and u2 are both kept and come after the numbered
    // ones.
    const PlanStateDocument doc = documentWith({
        {stamped(QStringLiteral("u1"), QString(), 3, std::nullopt), stamped(QStringLiteral("a1"), "1.01", 21, 20),
         stamped(QStringLiteral("b1"), "1.02", 21, 20), untraced},
        {stamped(QStringLiteral("c1"), "1.03", 8, 0), stamped(QStringLiteral("a2"), " 1.01 ", 20.4, 20),
         stamped(QStringLiteral("b2"), "1.02", 19, 20), stamped(QStringLiteral("u2"), "  ", 4, std::nullopt),
         stamped(QStringLiteral("c2"), "1.03", 9, std::nullopt)},
    });
    QStringList ids;
    for (const ZarnRoom& r : FinishGroups::roomsForTakeoff(doc))
        ids << r.id;
    // 20.4 lies 2 % off, 21 lies 5 %; 19 and 21 lie equally far, so the first stays; without a
    // stamp area (or with 0) a room deviates by 0 and the first stays.
    EXPECT_EQ(ids, (QStringList{"a2", "b1", "c1", "u1", "u2"}));
}

TEST(FinishGroups, ProposalsChoicesAndTheRowsTexts)
{
    PlanStateDocument doc = documentWith(
        {{room(QStringLiteral("a"), QStringLiteral("1"), 2, QStringLiteral("Parkett Eiche"),
               QStringLiteral("Innenputz")),
          room(QStringLiteral("b"), QStringLiteral("2"), 4, QStringLiteral("Linoleum"), QStringLiteral("Innenputz"))}});
    // The wall row further down quotes VOB/C for its opening rule, which goes with the German
    // profile set here; another country would change the expected rule texts and totals.
    doc.projectStandardProfile = ProjectStandardProfile::builtIn(ProjectCountry::germany);
    // The units are spelled in different ways on purpose: "qm" has to count as m² and "lfm" as m,
    // while "h" fits no surface. The numbers are not in order, so the sorting of the options can
    // be seen.
    doc.lvPositions = {
        position(QStringLiteral("p1"), QStringLiteral("02.10"), QStringLiteral("Parkett verlegen"),
                 QStringLiteral("m²")),
        position(QStringLiteral("p2"), QStringLiteral("02.01"), QStringLiteral("Bodenbelag"), QStringLiteral("qm")),
        position(QStringLiteral("s1"), QStringLiteral("03.01"), QStringLiteral("Sockelleiste Holz"),
                 QStringLiteral("lfm")),
        position(QStringLiteral("w1"), QStringLiteral("04.01"), QStringLiteral("Innenputz Q2"), QStringLiteral("m²")),
        position(QStringLiteral("w2"), QStringLiteral("04.02"), QStringLiteral("Reinigung"), QStringLiteral("m²")),
        position(QStringLiteral("x"), QStringLiteral("00.01"), QStringLiteral("Stunden"), QStringLiteral("h"))};
    // A 1.25 × 2.0 window in room a: 2.5 m², measured over by the plaster rule.
    RoomOpening window;
    window.id = QStringLiteral("f");
    window.kind = QStringLiteral("Fenster");
    window.widthMeters = 1.25;
    window.heightMeters = 2.0;
    (*doc.roomsByPlan.find(QStringLiteral("/p/plan0.pdf")))->at(0).openings = {window};

    FinishTakeoff takeoff(doc);
    EXPECT_EQ(takeoff.roomCount(), 2);
    // Works the row out anew on each call. A row fetched before a choose call keeps its old
    // values, which is why the wall row is fetched again after each change below.
    const auto rowOf = [&](const QString& key) { return takeoff.row(groupOf(takeoff, key)); };

    // No choice has been made yet, so the proposal already fills the row and can be applied
    // straight away. The status gives the word that led to it, "parkett", found in the finish and
    // in the position's title.
    const FinishRow parkett = rowOf(QStringLiteral("floor|parkett eiche"));
    EXPECT_EQ(parkett.rooms, "1 Raum");
    EXPECT_EQ(parkett.total, "4,00 m²");
    EXPECT_EQ(parkett.choice, QStringLiteral("p1"));
    EXPECT_EQ(parkett.choiceText, "02.10 · Parkett verlegen · m²");
    EXPECT_EQ(parkett.status, "Vorschlag (parkett)");
    EXPECT_EQ(parkett.applyText, "Übernehmen");
    EXPECT_TRUE(parkett.applyEnabled);
    // The proposals first, then the positions of a fitting unit by number.
    QStringList options;
    // 02.10 comes before 02.01 because it is the proposal. The rest follow by number, and the
    // positions in lfm and h are missing since their units do not fit an area.
    for (const LvPosition& p : takeoff.options(groupOf(takeoff, QStringLiteral("floor|parkett eiche"))))
        options << p.number;
    EXPECT_EQ(options, (QStringList{"02.10", "02.01", "04.01", "04.02"}));

    // Skirting: the only plain skirting position for a linoleum floor.
    const FinishRow linoleumSkirting = rowOf(QStringLiteral("skirting|linoleum"));
    EXPECT_EQ(linoleumSkirting.status, "Vorschlag (einzige Sockel-Position)");
    EXPECT_EQ(linoleumSkirting.total, "16,00 m");

    // The wall total follows the chosen position's opening rule.
    const QString wall = QStringLiteral("wall|innenputz");
    // The walls measure 20 + 40 = 60 m². The window has exactly 2.5 m² and the rule covers
    // openings up to and including 2.50 m², so nothing is deducted.
    FinishRow plaster = rowOf(wall);
    EXPECT_EQ(plaster.choice, QStringLiteral("w1"));
    EXPECT_EQ(plaster.rooms, "2 Räume");
    EXPECT_EQ(plaster.total, "60,00 m²") << "the window is measured over";
    EXPECT_EQ(plaster.ruleLine, "Öffnungen bis 2,50 m² übermessen");
    EXPECT_EQ(plaster.tooltip, "VOB/C DIN 18350 – Putz- und Stuckarbeiten: Öffnungen bis 2,5 m² übermessen · "
                               "Leibungen gesondert (bis 1 m Tiefe in m)");
    // The same rooms with another position give another total: "Reinigung" carries no opening
    // rule, so the window comes off and 60 − 2.5 = 57.5 m² remain. The status changes from
    // proposal to chosen.
    takeoff.choose(wall, QStringLiteral("w2"));
    plaster = rowOf(wall);
    EXPECT_EQ(plaster.total, "57,50 m²") << "no rule: every opening is deducted";
    EXPECT_EQ(plaster.status, "gewählt");
    EXPECT_TRUE(plaster.ruleLine.isEmpty() && plaster.tooltip.isEmpty());
    // Choosing nothing is not the same as not having chosen: the proposal w1 does not come back,
    // and with no position there is nothing to apply.
    takeoff.choose(wall, std::nullopt);
    plaster = rowOf(wall);
    EXPECT_EQ(plaster.total, "57,50 m²") << "without a choice the room's net wall area";
    EXPECT_EQ(plaster.choiceText, "— keine —");
    EXPECT_EQ(plaster.status, "");
    EXPECT_FALSE(plaster.applyEnabled);

    // A group no position fits; a choice whose position is gone counts as none.
    doc.lvPositions.clear();
    // A second takeoff on the same document, now without positions. The groups still exist, as
    // they depend on the rooms, but there is nothing to offer, apply or list as pending.
    FinishTakeoff empty(doc);
    for (const FinishGroup& g : empty.groups()) {
        const FinishRow row = empty.row(g);
        EXPECT_EQ(row.status, "kein passendes LV") << row.key.toStdString();
        EXPECT_FALSE(row.applyEnabled);
        EXPECT_TRUE(empty.options(g).empty());
    }
    EXPECT_TRUE(empty.pending().empty());
    // The first takeoff was not refreshed, yet its proposal p1 has vanished along with the
    // positions. It therefore looks positions up in the document on each call, so the document has
    // to outlive it.
    EXPECT_EQ(takeoff.choice(QStringLiteral("floor|parkett eiche")), std::nullopt);
}

TEST(FinishGroups, ApplyingAllAssignsEachGroupAloneAndLosenReleasesIt)
{
    // Three groups result: floor and skirting "Parkett" with rooms a and b, and wall "Anstrich"
    // with room b alone. That makes 2 + 2 + 1 = 5 room assignments.
    PlanStateDocument doc = documentWith(
        {{room(QStringLiteral("a"), QStringLiteral("1"), 2, QStringLiteral("Parkett")),
          room(QStringLiteral("b"), QStringLiteral("2"), 3, QStringLiteral("Parkett"), QStringLiteral("Anstrich"))}});
    doc.lvPositions = {
        position(QStringLiteral("p1"), QStringLiteral("1"), QStringLiteral("Parkett"), QStringLiteral("m²")),
        position(QStringLiteral("s1"), QStringLiteral("2"), QStringLiteral("Sockelleiste Parkett"),
                 QStringLiteral("m")),
        position(QStringLiteral("w1"), QStringLiteral("3"), QStringLiteral("Wandanstrich"), QStringLiteral("m²")),
        position(QStringLiteral("old"), QStringLiteral("4"), QStringLiteral("Alt"), QStringLiteral("m²"))};
    // Room a's floor already counts towards another position, which applying releases.
    doc.roomLvAssignments = {
        {QStringLiteral("keep"), QStringLiteral("a"), QStringLiteral("perimeter"), QStringLiteral("old"), {}},
        {QStringLiteral("release"), QStringLiteral("a"), QStringLiteral("floorArea"), QStringLiteral("old"), {}}};
    // A counter in place of the clock. Assignment ids contain its value, so a fixed start makes
    // them predictable.
    RoomLvTicks ticks{5000};
    FinishTakeoff takeoff(doc);
    // Holds pairs of group key and chosen position. The list is taken once before the loop, so
    // applying one group does not alter what is still to be done.
    const auto pending = takeoff.pending();
    ASSERT_EQ(pending.size(), 3u);

    // Each group's call takes its time, then each of its rooms' synchronisation its own; every room
    // synchronises all its assignments, so room a's perimeter gets its first state too.
    FinishApplyCounts sum;
    for (const auto& [key, choice] : pending)
        for (const FinishGroup& g : takeoff.groups())
            if (g.key() == key) {
                RoomLvSync sync(doc, ticks.source());
                // The call itself takes 5000 and the synchronisation of its two rooms 5001 and
                // 5002, so the second group starts at 5003 and the third at 5006. These are the
                // numbers in the ids expected below.
                const FinishApplyCounts counts = FinishGroups::apply(doc, g, choice, ticks.next++, sync);
                sum.assignments += counts.assignments;
                sum.states += counts.states;
            }
    // The 6 quantities are the five new assignments plus the perimeter of room a, which had an
    // assignment but no state until now.
    EXPECT_EQ(FinishGroups::applyMessage(int(pending.size()), sum),
              "Aufmaß nach Ausbau: 3 Gruppen · 5 Raum-Zuordnungen neu · 6 Mengen ins LV übernommen.");
    QStringList ids;
    for (const RoomLvAssignment& a : doc.roomLvAssignments)
        ids << a.id + QLatin1Char(' ') + a.roomId + QLatin1Char(':') + a.metric + QLatin1Char('>') + a.lvPositionId;
    // An id is made of the call's time, the room's place within the group and the metric. The time
    // alone would not do, because both rooms of a group are assigned in the same call.
    EXPECT_EQ(ids, (QStringList{"keep a:perimeter>old", "rlv_finish_5000_0_floorArea a:floorArea>p1",
                                "rlv_finish_5000_1_floorArea b:floorArea>p1",
                                "rlv_finish_5003_0_netSkirting a:netSkirting>s1",
                                "rlv_finish_5003_1_netSkirting b:netSkirting>s1",
                                "rlv_finish_5006_0_netWallArea b:netWallArea>w1"}));

    // The assignments were written to the document, past the takeoff. After refresh the assigned
    // position equals the choice in each group, so nothing is pending.
    takeoff.refresh(doc);
    EXPECT_TRUE(takeoff.pending().empty());
    for (const FinishGroup& g : takeoff.groups()) {
        const FinishRow row = takeoff.row(g);
        EXPECT_EQ(row.status, "zugeordnet ✓") << row.key.toStdString();
        EXPECT_TRUE(row.assigned);
        EXPECT_FALSE(row.applyEnabled);
    }
    // Applying again changes nothing.
    const std::vector<RoomLvAssignment> before = doc.roomLvAssignments;
    const size_t states = doc.quantitySourceLinks.size();
    RoomLvSync again(doc, ticks.source());
    // Room a and room b already have p1, so neither counter rises. The assignments must also
    // compare equal, which means the existing entries keep their ids although this call has a
    // later time.
    const FinishApplyCounts repeat =
        FinishGroups::apply(doc, takeoff.groups().front(), QStringLiteral("p1"), ticks.next++, again);
    EXPECT_EQ(repeat.assignments + repeat.states, 0);
    EXPECT_EQ(doc.roomLvAssignments, before);

    // "Lösen": no choice with an assigned position; it releases the metric and adds no state.
    const QString floor = QStringLiteral("floor|parkett");
    takeoff.choose(floor, std::nullopt);
    // Used up to the next refresh only; after that the group is fetched from the takeoff again.
    const FinishGroup& group = takeoff.groups().front();
    ASSERT_EQ(group.key(), floor);
    FinishRow release = takeoff.row(group);
    EXPECT_EQ(release.applyText, "Lösen");
    EXPECT_TRUE(release.applyEnabled);
    RoomLvSync sync(doc, ticks.source());
    // Applying without a position deletes the floorArea assignments of the group's rooms. The
    // counts cover what is added, so both stay 0, and the number of stored quantity links does not
    // change either.
    const FinishApplyCounts released = FinishGroups::apply(doc, group, std::nullopt, ticks.next++, sync);
    EXPECT_EQ(released.assignments + released.states, 0);
    EXPECT_EQ(doc.quantitySourceLinks.size(), states);
    for (const RoomLvAssignment& a : doc.roomLvAssignments)
        EXPECT_NE(a.metric, "floorArea");
    takeoff.refresh(doc);
    // The choice of none survives the refresh. If it were forgotten, p1 would be proposed again
    // and the button enabled; instead there is neither a choice nor an assignment left to act on.
    release = takeoff.row(takeoff.groups().front());
    EXPECT_EQ(release.applyText, "Übernehmen");
    EXPECT_FALSE(release.applyEnabled);
    // The group word follows the number, "1 Gruppe" against "3 Gruppen" above, while the other two
    // nouns keep their plural form. Counts that were never set read as 0.
    EXPECT_EQ(FinishGroups::applyMessage(1, {}),
              "Aufmaß nach Ausbau: 1 Gruppe · 0 Raum-Zuordnungen neu · 0 Mengen ins LV übernommen.");
}

TEST(FinishGroups, AGroupIsAssignedOnlyWhenEveryRoomHasTheSamePositionAlone)
{
    PlanStateDocument doc =
        documentWith({{room(QStringLiteral("a"), QStringLiteral("1"), 2, QStringLiteral("Parkett")),
                       room(QStringLiteral("b"), QStringLiteral("2"), 3, QStringLiteral("Parkett"))}});
    // The groups are formed once, before any assignment exists; they depend on the rooms and not
    // on the assignments, so they stay valid while the document changes below.
    const std::vector<FinishGroup> groups = FinishGroups::groups(FinishGroups::roomsForTakeoff(doc));
    const auto assign = [&](const QString& roomId, const QString& lv) {
        doc.roomLvAssignments.push_back({roomId + lv, roomId, QStringLiteral("floorArea"), lv, {}});
    };
    // Reads the document on each call, so it sees the assignments added in between. The first
    // entry is the floor group, as floors come first in the order of groups.
    const auto floorAssigned = [&] { return FinishGroups::assignedLvs(doc, groups).front(); };
    assign(QStringLiteral("a"), QStringLiteral("p1"));
    EXPECT_EQ(floorAssigned(), std::nullopt) << "room b has none";
    assign(QStringLiteral("b"), QStringLiteral("p1"));
    EXPECT_EQ(floorAssigned(), QStringLiteral("p1"));
    assign(QStringLiteral("b"), QStringLiteral("p1"));
    EXPECT_EQ(floorAssigned(), QStringLiteral("p1")) << "the same position twice is one";
    // A room with two different positions gives no clear answer, so the group counts as
    // unassigned, although p1 is still set in both rooms.
    assign(QStringLiteral("b"), QStringLiteral("p2"));
    EXPECT_EQ(floorAssigned(), std::nullopt) << "room b has two";
}
