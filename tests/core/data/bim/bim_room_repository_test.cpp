/*
 * Checks how elements of an IFC model are linked to the rooms of a project. Geometry first places
 * an element in a space, the room linked to that space then becomes the element's room, and the
 * link is stored in zarn_entity_links together with its source, manual or ifc_space. Labels,
 * geometry and metadata parsing are checked without a database; the BimRooms tests share one small
 * project and compare what roomsOfModel reports with the raw link rows. Manual links take
 * precedence over automatic ones throughout.
 */
#include "core/bim/ifc_mesh.h"
#include "core/data/bim/bim_room_repository.h"
#include "core/data/zarn_connection.h"
#include "support/database_fixture.h"

#include <QJsonArray>
#include <gtest/gtest.h>

TEST(BimRoomRef, LabelsDropBlanksAndARepeatedName)
{
    // The first five texts are id, number, name, level and building. Parts holding only spaces are
    // dropped along with their separator, so number "  " and name " " give an empty label and a
    // full label of just "EG". Number and name both "12" are shown once.
    const struct {
        BimRoomRef room;
        const char* label;
        const char* full;
    } cases[] = {
        {{"r", "0.14", "Flur", "EG", "Haus A", "manual"}, "0.14 · Flur", "0.14 · Flur · EG · Haus A"},
        {{"r", "12", "12", "", "", "manual"}, "12", "12"},
        {{"r", "", "Flur", "", "Haus A", "manual"}, "Flur", "Flur · Haus A"},
        {{"r", "  ", " ", "EG", "", "manual"}, "", "EG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.room.label(), QString::fromUtf8(c.label)) << c.label;
        EXPECT_EQ(c.room.fullLabel(), QString::fromUtf8(c.full)) << c.full;
    }
}

namespace {

// A rectangle footprint from (x0, y0) to (x1, y1) as two triangles.
IfcMeshSpace roomSpace(const QString& guid, double x0, double y0, double x1, double y1, double bottom = 0,
                       double top = 3)
{
    // The footprint is a flat list of x, y pairs, three points per triangle, so a rectangle takes
    // 12 numbers. Both triangles share the diagonal from (x0, y0) to (x1, y1).
    IfcMeshSpace space;
    space.guid = guid;
    space.footprint = {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1};
    space.bottom = bottom;
    space.top = top;
    return space;
}

BimRoomElement roomElement(const QString& guid, const QString& type, QList<double> center)
{
    return {guid, type, center};
}

} // namespace

TEST(BimRoomSpaces, ElementsGoToTheSmallestSpaceHoldingTheirCentre)
{
    // "small" and "twin" have the same outline, so the tie between them must go to the earlier
    // one. "side" stands apart for the height checks.
    const std::vector<IfcMeshSpace> spaces{roomSpace("big", 0, 0, 10, 10), roomSpace("small", 2, 2, 4, 4),
                                           roomSpace("twin", 2, 2, 4, 4), roomSpace("side", 20, 0, 24, 4)};
    // The chair at (3, 3) lies in "big" with area 100 and in "small" with area 4, so it goes to
    // "small". Walls and slabs are left out by type, in whatever case it is written, even when
    // their centre lies inside. A centre slightly below the floor still counts: -0.04 is accepted
    // and -0.06 is not. An element with two coordinates, with no centre or outside all spaces gets
    // no entry.
    QList<BimRoomElement> elements{
        roomElement("door", "IFCDOOR", {1, 1, 1}),      roomElement("wall", "IfcWallStandardCase", {1, 1, 1}),
        roomElement("slab", "ifcslab", {1, 1, 0}),      roomElement("chair", "IFCFURNISHINGELEMENT", {3, 3, 1}),
        roomElement("low", "IFCDOOR", {21, 1, -0.04}),  roomElement("lower", "IFCDOOR", {22, 1, -0.06}),
        roomElement("flat", "IFCDOOR", {1, 1}),         {"none", "IFCDOOR", std::nullopt},
        roomElement("outside", "IFCDOOR", {50, 50, 1}),
    };
    const BimElementSpaces found = BimRoomRepository::spacesOfElements(spaces, elements);
    EXPECT_EQ(found, (BimElementSpaces{{"door", "big"}, {"chair", "small"}, {"low", "side"}}));
    EXPECT_TRUE(BimRoomRepository::spacesOfElements({}, elements).isEmpty());
}

TEST(BimRoomSpaces, ElementRecordsFromTheMeshMetadata)
{
    const BimRoomElement full =
        BimRoomElement::fromMeta(QJsonObject{{"g", "G1"}, {"t", "IFCDOOR"}, {"p", QJsonArray{1, 2.5, 3}}});
    EXPECT_EQ(full.guid, "G1");
    EXPECT_EQ(full.type, "IFCDOOR");
    EXPECT_EQ(full.center, (QList<double>{1, 2.5, 3}));
    // A missing type becomes empty text, but a missing position stays unset instead of becoming
    // the origin, which could lie inside a space.
    const BimRoomElement bare = BimRoomElement::fromMeta(QJsonObject{{"g", "G2"}});
    EXPECT_EQ(bare.type, "");
    EXPECT_FALSE(bare.center.has_value());
}

namespace {

// Sets up one building with one level, three rooms and the bare model m1. Spaces and links are
// left to each test.
class BimRooms : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so it has to be called here, and before the
        // inserts that need the database.
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        ZarnTestDatabase::insertRow(db(), "buildings", {{"id", "b-a"}, {"project_id", "p1"}, {"name", "Haus A"}});
        ZarnTestDatabase::insertRow(db(), "levels", {{"id", "l-eg"}, {"building_id", "b-a"}, {"name", "EG"}});
        room("r-flur", "0.14", "Flur", 1);
        room("r-bad", "0.15", "Bad", 2);
        room("r-12", "12", "12", 3);
        ZarnTestDatabase::insertRow(db(), "bim_models", {{"id", "m1"}, {"project_id", "p1"}});
    }

    static void room(const QString& id, const QString& number, const QString& name, int order)
    {
        ZarnTestDatabase::insertRow(db(), "rooms",
                                    {{"id", id},
                                     {"project_id", "p1"},
                                     {"building_id", "b-a"},
                                     {"level_id", "l-eg"},
                                     {"number", number},
                                     {"name", name},
                                     {"sort_order", order}});
    }

    // The id follows the same pattern of model id, colon and GUID as an imported space. An empty
    // roomId stands for a space not linked to a room.
    static void space(const QString& guid, const QString& roomId)
    {
        ZarnTestDatabase::insertRow(db(), "bim_spaces",
                                    {{"id", "m1:" + guid}, {"model_id", "m1"}, {"guid", guid}, {"room_id", roomId}});
    }

    // Room id and source per element.
    static QMap<QString, QString> links()
    {
        // Reads through the repository, so only links it regards as valid appear, each in the form
        // "r-flur/manual".
        QMap<QString, QString> out;
        const QMap<QString, BimRoomRef> rooms = BimRoomRepository().roomsOfModel("p1", "m1");
        for (auto it = rooms.cbegin(); it != rooms.cend(); ++it)
            out.insert(it.key(), it->roomId + "/" + it->source);
        return out;
    }

    // Counts the stored rows directly, including those marked as deleted unless liveOnly is set.
    // This shows whether a move reused a row or added one, which links() cannot reveal.
    static qint64 rowsOf(const QString& guid, bool liveOnly)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM zarn_entity_links WHERE source_id = ? AND relation_type = "
                                     "'in_room'") +
                          (liveOnly ? QStringLiteral(" AND deleted_at IS NULL") : QString()),
                      {"m1:" + guid})
            .toLongLong();
    }
};

} // namespace

TEST_F(BimRooms, AssignMovesElementsAndRevivesTheRowOfAFormerRoom)
{
    BimRoomRepository repo;
    repo.assign("p1", "m1", {"G1", "G2"}, "r-bad");
    repo.assign("p1", "m1", {"G1", "G2", "G3"}, "r-flur");
    EXPECT_EQ(links(),
              (QMap<QString, QString>{{"G1", "r-flur/manual"}, {"G2", "r-flur/manual"}, {"G3", "r-flur/manual"}}));
    // Moving G1 leaves its r-bad row marked as deleted and adds a live one for r-flur, so there
    // are two rows, one of them live.
    EXPECT_EQ(rowsOf("G1", false), 2);
    EXPECT_EQ(rowsOf("G1", true), 1);

    // The id of the deleted r-bad row is kept to prove later that the same row came back.
    const QString firstId = scalar("SELECT id FROM zarn_entity_links WHERE source_id = 'm1:G1' AND "
                                   "target_id = 'r-bad'")
                                .toString();
    // A GUID without a link may be in the list; it is passed over without an error.
    repo.unassign("p1", "m1", {"G1", "G-unlinked"});
    EXPECT_FALSE(links().contains("G1"));
    // G1 returns to a former room, which revives its old row, so the total stays at two. G2 stays
    // in its room and only its source changes from manual to ifc_space.
    repo.assign("p1", "m1", {"G1"}, "r-bad", "ifc_space");
    repo.assign("p1", "m1", {"G2"}, "r-flur", "ifc_space");
    EXPECT_EQ(links().value("G1"), "r-bad/ifc_space");
    EXPECT_EQ(links().value("G2"), "r-flur/ifc_space");
    EXPECT_EQ(rowsOf("G1", false), 2);
    EXPECT_EQ(rowsOf("G1", true), 1);
    EXPECT_EQ(rowsOf("G2", true), 1);
    EXPECT_EQ(scalar("SELECT id FROM zarn_entity_links WHERE source_id = 'm1:G1' AND deleted_at IS NULL").toString(),
              firstId);

    const QMap<QString, BimRoomRef> rooms = repo.roomsOfModel("p1", "m1");
    EXPECT_EQ(rooms.value("G2").label(), "0.14 · Flur");
    EXPECT_EQ(rooms.value("G2").fullLabel(), "0.14 · Flur · EG · Haus A");
}

TEST_F(BimRooms, AnAssignThatFailsMovesNothing)
{
    BimRoomRepository repo;
    repo.assign("p1", "m1", {"G1"}, "r-bad");
    // G2 has no row yet, so linking it needs the insert that the trigger refuses. G1 could be
    // moved on its own, yet it must still be in r-bad afterwards: one call takes effect for all
    // its elements or for none.
    db().execute("CREATE TRIGGER refuse BEFORE INSERT ON zarn_entity_links WHEN NEW.source_id = 'm1:G2' "
                 "BEGIN SELECT RAISE(ABORT, 'nein'); END");
    EXPECT_ANY_THROW(repo.assign("p1", "m1", {"G1", "G2"}, "r-flur"));
    EXPECT_EQ(links(), (QMap<QString, QString>{{"G1", "r-bad/manual"}}));
}

TEST_F(BimRooms, ReadingLinksOfTheModelOnly)
{
    BimRoomRepository repo;
    repo.assign("p1", "m1", {"G1", "G2", "G3"}, "r-flur");
    // The id m10 begins with m1, so selecting by prefix must include the colon or G4 would show up
    // here. G5 points to a room that does not exist and must be left out as well.
    repo.assign("p1", "m10", {"G4"}, "r-flur");
    repo.assign("p1", "m1", {"G5"}, "r-gone");
    // Metadata that is not JSON, an object without the source and an array in place of an object
    // must all be read as manual. Elements with such links therefore stay in the result.
    db().execute("UPDATE zarn_entity_links SET metadata_json = 'kein json' WHERE source_id = 'm1:G1'");
    db().execute("UPDATE zarn_entity_links SET metadata_json = '{\"x\":1}' WHERE source_id = 'm1:G2'");
    db().execute("UPDATE zarn_entity_links SET metadata_json = '[\"ifc_space\"]' WHERE source_id = 'm1:G3'");
    EXPECT_EQ(links(),
              (QMap<QString, QString>{{"G1", "r-flur/manual"}, {"G2", "r-flur/manual"}, {"G3", "r-flur/manual"}}));

    QStringList labels;
    // These rooms have no links at all, and their source still reads manual.
    for (const BimRoomRef& room : repo.projectRooms("p1"))
        labels << room.label() + "/" + room.source;
    EXPECT_EQ(labels, (QStringList{"0.14 · Flur/manual", "0.15 · Bad/manual", "12/manual"}));
}

TEST_F(BimRooms, AutomaticAssignmentFollowsTheModelSpacesAndKeepsManualLinks)
{
    space("S-flur", "r-flur");
    space("S-bad", "r-bad");
    space("S-open", "");
    BimRoomRepository repo;
    // S-open has no room and is left out of the map, so a lookup tells linked spaces from unlinked
    // ones.
    EXPECT_EQ(repo.spaceRooms("m1"), (QMap<QString, QString>{{"S-bad", "r-bad"}, {"S-flur", "r-flur"}}));
    repo.assign("p1", "m1", {"hand"}, "r-12");

    // "hand" lies in S-bad by geometry but was put in r-12 by hand, and "desk" lies in the space
    // without a room.
    const BimElementSpaces input{
        {"door", "S-flur"}, {"lamp", "S-flur"}, {"sink", "S-bad"}, {"hand", "S-bad"}, {"desk", "S-open"}};
    const BimRoomAutoResult first = repo.autoAssign("p1", "m1", input);
    // The three assigned are door, lamp and sink. The spaces counted are the different ones in the
    // input: S-flur, S-bad and S-open. "desk" accounts for withoutRoom and "hand" for kept.
    EXPECT_EQ(first.assigned, 3);
    EXPECT_EQ(first.spaces, 3);
    EXPECT_EQ(first.withoutRoom, 1);
    EXPECT_EQ(first.kept, 1);
    EXPECT_EQ(links(), (QMap<QString, QString>{{"door", "r-flur/ifc_space"},
                                               {"hand", "r-12/manual"},
                                               {"lamp", "r-flur/ifc_space"},
                                               {"sink", "r-bad/ifc_space"}}));

    // The same input again changes nothing: assigned counts only links that are new or different,
    // while a manual link is reported as kept on each run.
    const BimRoomAutoResult second = repo.autoAssign("p1", "m1", input);
    EXPECT_EQ(second.assigned, 0);
    EXPECT_EQ(second.kept, 1);

    // A space linked to another room afterwards moves its elements.
    db().execute("UPDATE bim_spaces SET room_id = 'r-12' WHERE guid = 'S-bad'");
    // Only "sink" is moved, from r-bad to r-12, because its link came from the space. "hand" is
    // also in S-bad but has a manual link, so it is not counted.
    EXPECT_EQ(repo.autoAssign("p1", "m1", input).assigned, 1);
    EXPECT_EQ(links().value("sink"), "r-12/ifc_space");

    // With no spaces and no elements the geometry step yields an empty map, and the assignment
    // must accept it and report zeros, even though the model has spaces and links in the database.
    const BimRoomAutoResult empty = repo.autoAssign("p1", "m1", BimRoomRepository::spacesOfElements({}, {}));
    EXPECT_EQ(std::tie(empty.assigned, empty.spaces, empty.withoutRoom, empty.kept),
              std::make_tuple(qint64(0), qint64(0), qint64(0), qint64(0)));
}
