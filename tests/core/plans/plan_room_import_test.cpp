/*
 * Checks how room stamps read from a plan become rooms in the JSON document and how they are taken
 * out again. merge writes proposals into the plan's list under roomsByPlan and notes their numbers
 * under importedStampRoomsByPlan; remove takes back unconfirmed proposals and drops that note. A
 * number counts as known when a room carries it or the note lists it, so a room the user deleted
 * stays away until remove has run. The helpers build entries and hand-drawn rooms with fixed
 * values, from which the expected numbers follow.
 */
#include "core/plans/plan_room_import.h"

#include "core/format/zarn_json.h"
#include "core/plans/plan_room_contours.h"
#include "core/util/zarn_error.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Case and slashes matter: later tests name the same plan as c:\plaene\grundriss.pdf or in
// capitals and must reach the same list.
const QString plan = QStringLiteral("C:/Plaene/Grundriss.pdf");

// The number is stored as given, blanks included, so trimming is left to the import.
PlanRoomContourEntry entry(const QString& number, bool traced, int windows = 0)
{
    PlanRoomContourEntry e;
    e.stamp.number = number;
    e.stamp.name = QStringLiteral("Wohnen");
    e.stamp.area = 28.4;
    e.stamp.clearHeight = 2.5;
    e.stamp.wallFinish = QStringLiteral("Putz");
    e.stamp.floorFinish = QStringLiteral("Parkett");
    e.stamp.box = PlanPageBox{100, 100, 140, 120};
    if (traced) {
        // 100 × 50 points: 6.2226 m² at 1:100.
        e.contour = QList<QPointF>{{50, 50}, {150, 50}, {150, 100}, {50, 100}};
        e.ratio = 1.01;
    }
    // Windows lie on the contour's upper side, which runs from x = 50 to 150: the first from 60 to
    // 80, the second from 90 to 110. A fourth would start at 150 and leave that side. The width
    // 1.234 is given, not measured; 20 points at 1:100 would be about 0.71 m.
    for (int i = 0; i < windows; ++i)
        e.windows.append({{60.0 + i * 30, 50}, {80.0 + i * 30, 50}, 1.234});
    return e;
}

PlanRoomContours contoursOf(const QList<PlanRoomContourEntry>& entries, const QString& path = plan)
{
    // Scale and offset shape the stored values: a point is 25.4 / 72 mm on paper, so about 0.03528
    // m at 1:100, and the corner (50, 50) is stored as (60, 58).
    PlanRoomContours c;
    c.path = path;
    c.scale = 100;
    c.offset = QPointF(10, 8);
    c.rooms = entries;
    return c;
}

// The key "extra" means nothing to the import and has to survive it. The area 1.0 does not come
// from the boundary, so a recalculated area is easy to tell from an untouched one.
ordered_json manualRoom(const std::string& id, const std::string& number, int corners,
                        const ordered_json& openings = ordered_json::array(), const char* status = "draft")
{
    ordered_json boundary = ordered_json::array();
    // Corners zigzag: (0, 0), (1, 2), (2, 0) and so on. The count is what matters: the import
    // replaces an outline of 2 corners and keeps one of 4 or 5.
    for (int i = 0; i < corners; ++i)
        boundary.push_back({{"dx", 1.0 * i}, {"dy", 2.0 * (i % 2)}});
    return {{"id", id},
            {"number", number},
            {"boundary", boundary},
            {"areaSquareMeters", 1.0},
            {"openings", openings},
            {"reviewStatus", status},
            {"extra", "bleibt"}};
}

// The state without the two keys the import writes, as text.
std::string othersOf(ordered_json state)
{
    // The parameter is a copy, so the caller's document stays whole. Erasing an absent key does
    // nothing, which lets this run before the first merge too.
    state.erase("roomsByPlan");
    state.erase("importedStampRoomsByPlan");
    return ZarnJson::write(state);
}

// Returns a copy that later merges do not change. Both keys must exist: the const operator[] does
// not create them, and looking up a missing one is undefined.
ordered_json roomsOn(const ordered_json& state, const std::string& key = plan.toStdString())
{
    return state["roomsByPlan"][key];
}

} // namespace

TEST(PlanRoomImport, MergeAddsProposalsOnceAndLeavesEveryOtherKey)
{
    ordered_json state = {{"version", 16},
                          {"openPdfPaths", {"a.pdf"}},
                          {"roomsByPlan", {{"other.pdf", ordered_json::array({manualRoom("r1", "9", 4)})}}},
                          {"zoomByPlan", {{"a.pdf", 1.5}}}};
    const std::string others = othersOf(state);
    const PlanRoomContours contours =
        contoursOf({entry(QStringLiteral(" 1.02 "), true, 2), entry(QStringLiteral("1.03"), false)});

    // The counts are rooms added, outlines set and windows added; the second stamp has no contour
    // and so raises only the first.
    EXPECT_EQ(PlanRoomImport::merge(state, contours, QStringLiteral("B")), (PlanRoomImportCounts{2, 1, 2}));
    EXPECT_EQ(othersOf(state), others);
    EXPECT_EQ(state["roomsByPlan"]["other.pdf"], ordered_json::array({manualRoom("r1", "9", 4)}));
    // Key order of the document unchanged; the import's map comes last when it was missing.
    QStringList keys;
    for (auto it = state.begin(); it != state.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"version", "openPdfPaths", "roomsByPlan", "zoomByPlan", "importedStampRoomsByPlan"}));

    const ordered_json rooms = roomsOn(state);
    ASSERT_EQ(rooms.size(), 2u);
    const ordered_json& traced = rooms[0];
    // The middle part is the trimmed number with its dot turned into a hyphen; the tail depends on
    // the plan path.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^stamp-1-02-[0-9a-z]+$"))
                    .match(QString::fromStdString(traced["id"].get<std::string>()))
                    .hasMatch())
        << traced["id"];
    EXPECT_EQ(traced["number"], "1.02");
    EXPECT_EQ(traced["planPath"], plan.toStdString());
    EXPECT_EQ(traced["planRevision"], "B");
    EXPECT_EQ(traced["captureSource"], "ai");
    EXPECT_EQ(traced["reviewStatus"], "proposed");
    EXPECT_EQ(traced["recognitionConfidence"], 0.9);
    EXPECT_EQ(traced["declaredAreaSquareMeters"], 28.4);
    EXPECT_EQ(traced["boundary"][0], (ordered_json{{"dx", 60.0}, {"dy", 58.0}}));
    // 100 points are 3.5278 m and 50 points 1.7639 m, which gives 6.2226 m² and a perimeter of 2 ×
    // 5.2917 = 10.583 m. The stamp's own 28.4 is kept apart as the declared area.
    EXPECT_NEAR(traced["areaSquareMeters"].get<double>(), 6.2226, 1e-4);
    EXPECT_NEAR(traced["perimeterMeters"].get<double>(), 10.583, 1e-3);
    // Centre of the stamp box, (120, 110), plus the offset (10, 8).
    EXPECT_EQ(traced["stampPosition"], (ordered_json{{"dx", 130.0}, {"dy", 118.0}}));
    EXPECT_EQ(traced["stampRawText"], "Wohnen\nNr: 1.02\nNGF 28,40 m²\nl.Rh 2,50 m\nW: Putz\nB: Parkett");
    ASSERT_EQ(traced["openings"].size(), 2u);
    // The second window starts at x = 90, stored as 100; its width is rounded to two decimals and
    // its id ends in an index counted from 0. Height and sill do not come from the entry, hence
    // the remark.
    const ordered_json& window = traced["openings"][1];
    EXPECT_EQ(window["id"], "win--1-02--1"); // the number as stored, blanks and all
    EXPECT_EQ(window["kind"], "Fenster");
    EXPECT_EQ(window["widthMeters"], 1.23);
    EXPECT_EQ(window["heightMeters"], 1.5);
    EXPECT_EQ(window["sillHeightMeters"], 0.9);
    EXPECT_EQ(window["count"], 1);
    EXPECT_EQ(window["remark"], "Aus dem Grundriss erkannt – Höhe und Brüstung prüfen");
    EXPECT_EQ(window["boundaryStart"], (ordered_json{{"dx", 100.0}, {"dy", 58.0}}));
    EXPECT_EQ(window["soundInsulationDb"], nullptr);

    // Without a contour the stamp's area stands in for the measured one, the perimeter is 0 and
    // the confidence is lower. The number is still noted as imported.
    const ordered_json& bare = rooms[1];
    EXPECT_EQ(bare["boundary"], ordered_json::array());
    EXPECT_EQ(bare["areaSquareMeters"], 28.4);
    EXPECT_EQ(bare["perimeterMeters"], 0.0);
    EXPECT_EQ(bare["recognitionConfidence"], 0.7);
    EXPECT_EQ(bare["openings"], ordered_json::array());
    EXPECT_EQ(state["importedStampRoomsByPlan"][plan.toStdString()], ordered_json::array({"1.02", "1.03"}));

    // The second merge finds every number and adds nothing.
    const std::string once = ZarnJson::write(state);
    EXPECT_EQ(PlanRoomImport::merge(state, contours), (PlanRoomImportCounts{0, 0, 0}));
    EXPECT_EQ(ZarnJson::write(state), once);
    // Nothing to merge leaves the document alone.
    EXPECT_EQ(PlanRoomImport::merge(state, contoursOf({})), (PlanRoomImportCounts{0, 0, 0}));
    EXPECT_EQ(ZarnJson::write(state), once);
}

TEST(PlanRoomImport, ExistingRoomsKeepWhatTheUserDrew)
{
    ordered_json door = {{"id", "d1"}, {"kind", "Tür"}};
    ordered_json window = {{"id", "f1"}, {"kind", "Fenster 2-flg."}};
    // The stored key differs in case and slashes; numbers in case and blanks.
    const std::string key = "c:\\plaene\\grundriss.pdf";
    // Each item stands for one rule: five corners are kept, two are replaced, an existing window
    // keeps new ones out, a door alone does not, and a string is dropped from the list.
    ordered_json planRooms =
        ordered_json::array({manualRoom("hand", "A1", 5), manualRoom("empty", " a2", 2, ordered_json::array({door})),
                             manualRoom("windowed", "A3", 4, ordered_json::array({window})),
                             manualRoom("doors", "a4", 4, ordered_json::array({door})), "kein Raum"});
    ordered_json state = ordered_json::object();
    state["roomsByPlan"][key] = planRooms;
    const PlanRoomContours contours = contoursOf(
        {entry(QStringLiteral("a1"), true), entry(QStringLiteral("A2 "), true, 1),
         entry(QStringLiteral("A3"), false, 1), entry(QStringLiteral("A4"), true, 2), entry(QStringLiteral("A5"), true),
         entry(QStringLiteral("a5"), true, 1), entry(QStringLiteral("  "), true)});

    // A2 gets its outline and a window, A4 two windows; A5 is new once, its second stamp counts
    // as the existing room and brings a window.
    EXPECT_EQ(PlanRoomImport::merge(state, contours), (PlanRoomImportCounts{1, 2, 4}));
    // The stored spelling of the key is reused; a second list under the contours' own path would
    // split the plan's rooms.
    ASSERT_EQ(state["roomsByPlan"].size(), 1u);
    const ordered_json rooms = roomsOn(state, key);
    ASSERT_EQ(rooms.size(), 5u); // the item that is no room is gone
    EXPECT_EQ(rooms[0], manualRoom("hand", "A1", 5));
    EXPECT_EQ(rooms[1]["boundary"].size(), 4u);
    EXPECT_NEAR(rooms[1]["areaSquareMeters"].get<double>(), 6.2226, 1e-4);
    EXPECT_EQ(rooms[1]["extra"], "bleibt");
    EXPECT_EQ(rooms[1]["openings"].size(), 2u);
    // "Fenster 2-flg." counts as a window although it is more than the plain kind, so the stamp's
    // window is not added.
    EXPECT_EQ(rooms[2], manualRoom("windowed", "A3", 4, ordered_json::array({window})));
    ASSERT_EQ(rooms[3]["openings"].size(), 3u);
    // Index 2 follows the door and the window ending in 0.
    EXPECT_EQ(rooms[3]["openings"][2]["id"], "win-a4-1");
    EXPECT_EQ(rooms[4]["number"], "A5");
    EXPECT_EQ(rooms[4]["planPath"], key);
    EXPECT_EQ(rooms[4]["openings"].size(), 1u);
    // Numbers are noted trimmed, in lower case and once each. A1 is listed although its room was
    // left as it was; the blank number is skipped.
    EXPECT_EQ(state["importedStampRoomsByPlan"][key], ordered_json::array({"a1", "a2", "a3", "a4", "a5"}));
}

TEST(PlanRoomImport, NumbersSharingASlugGetTheirOwnIds)
{
    ordered_json state = ordered_json::object();
    // Three different numbers, but each has the slug 1-02. Ids must differ within the list, so
    // later rooms get a counter in the order of the entries.
    PlanRoomImport::merge(state, contoursOf({entry(QStringLiteral("1.02"), true), entry(QStringLiteral("1-02"), true),
                                             entry(QStringLiteral("1 02"), false)}));
    const ordered_json rooms = roomsOn(state);
    ASSERT_EQ(rooms.size(), 3u);
    const QString first = QString::fromStdString(rooms[0]["id"].get<std::string>());
    EXPECT_EQ(first, PlanRoomImport::roomId(QStringLiteral("1.02"), plan));
    EXPECT_EQ(rooms[1]["id"], (first + QStringLiteral("-2")).toStdString());
    EXPECT_EQ(rooms[2]["id"], (first + QStringLiteral("-3")).toStdString());
    // The same key in any case gives the same id; another plan another.
    EXPECT_EQ(PlanRoomImport::roomId(QStringLiteral("1.02"), plan.toUpper()), first);
    EXPECT_NE(PlanRoomImport::roomId(QStringLiteral("1.02"), QStringLiteral("C:/Plaene/OG.pdf")), first);
    // A run of other characters becomes one hyphen: the blank, Ä and blank before the 1 collapse
    // into a single one.
    EXPECT_EQ(PlanRoomImport::slug(QStringLiteral("WC-Damen Ä 1")), QStringLiteral("wc-damen-1"));
}

TEST(PlanRoomImport, DeletedProposalsStayDeletedUntilRemoveForgetsThem)
{
    ordered_json state = ordered_json::object();
    const PlanRoomContours contours = contoursOf(
        {entry(QStringLiteral("1"), true), entry(QStringLiteral("2"), true), entry(QStringLiteral("3"), false)});
    PlanRoomImport::merge(state, contours);
    // A reference into the document, so the edits below act on the state that the next merge
    // reads.
    ordered_json& rooms = state["roomsByPlan"][plan.toStdString()];
    rooms[1]["reviewStatus"] = "confirmed";
    rooms.erase(2); // the user deleted room 3
    rooms.push_back(manualRoom("hand", "4", 4));
    rooms.push_back(manualRoom("stamp-alt", "5", 4));
    rooms.push_back({{"number", "6"}});
    // Rooms 1 and 2 are found in the list; room 3 is known only from the noted numbers.
    EXPECT_EQ(PlanRoomImport::merge(state, contours), (PlanRoomImportCounts{0, 0, 0}));
    EXPECT_EQ(roomsOn(state).size(), 5u);

    // remove takes every stamp room that is not confirmed; a path of another spelling counts.
    EXPECT_EQ(PlanRoomImport::remove(state, QStringLiteral("c:\\PLAENE\\grundriss.pdf")), 2);
    // Gone are 1, still proposed, and 5, whose id starts with "stamp-" though its status is draft.
    // Room 2 is confirmed, 4 has another kind of id and 6 has none.
    QStringList left;
    for (const ordered_json& room : roomsOn(state))
        left << QString::fromStdString(room.value("number", ""));
    EXPECT_EQ(left, (QStringList{"2", "4", "6"}));
    EXPECT_FALSE(state["importedStampRoomsByPlan"].contains(plan.toStdString()));

    // Room 1 and room 3 come back; 2 is there already.
    EXPECT_EQ(PlanRoomImport::merge(state, contours), (PlanRoomImportCounts{2, 1, 0}));
    EXPECT_EQ(PlanRoomImport::remove(state, QStringLiteral("/unbekannt.pdf")), 0);
    // With nothing to remove, the document must not gain empty maps.
    ordered_json empty = ordered_json::object();
    EXPECT_EQ(PlanRoomImport::remove(empty, plan), 0);
    EXPECT_EQ(empty, ordered_json::object());
}

TEST(PlanRoomImport, WrongKindsFailBeforeAnythingIsWritten)
{
    const std::string key = plan.toStdString();
    // In the fifth case the first room is valid and would take an outline and a window; the bad
    // boundary comes only in the second. The state stays equal only if the whole list is checked
    // before the first change.
    const ordered_json cases[] = {
        {{"roomsByPlan", ordered_json::array()}},
        {{"importedStampRoomsByPlan", "1.02"}},
        {{"roomsByPlan", {{key, {{"id", "x"}}}}}},
        {{"importedStampRoomsByPlan", {{key, 5}}}},
        {{"roomsByPlan", {{key, {manualRoom("a", "1", 0), {{"id", "b"}, {"number", "2"}, {"boundary", "x"}}}}}}},
        {{"roomsByPlan",
          {{key, {{{"id", "c"}, {"number", "1"}, {"boundary", ordered_json::array()}, {"openings", 3}}}}}}},
        ordered_json::array(),
    };
    const PlanRoomContours contours =
        contoursOf({entry(QStringLiteral("1"), true, 1), entry(QStringLiteral("2"), true)});
    for (const ordered_json& original : cases) {
        ordered_json state = original;
        EXPECT_THROW(PlanRoomImport::merge(state, contours), ZarnError) << original;
        EXPECT_EQ(state, original);
    }
    // remove is tried with a wrong rooms map, a wrong note map and an object in place of the
    // plan's room list.
    for (const ordered_json& original : {cases[0], cases[1], cases[2]}) {
        ordered_json state = original;
        EXPECT_THROW(PlanRoomImport::remove(state, plan), ZarnError) << original;
        EXPECT_EQ(state, original);
    }
}
