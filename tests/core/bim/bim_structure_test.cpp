/*
 * Checks how the storeys and rooms found in a model are merged into a project structure that may
 * already hold typed entries. mergeStructure changes the structure in place and returns maps from
 * model ids to structure ids along with a message of counts. BimStructureChoice comes before that
 * step: it holds a proposal, takes a building abbreviation and ticks per level, and hands out the
 * confirmed proposal.
 */
#include "core/bim/bim_structure.h"
#include "core/domain/workspace_records.h"

#include <gtest/gtest.h>

namespace {

BimRoomProposal takeOverSpace(const char* id, const char* number, const char* name)
{
    return BimRoomProposal{QString::fromUtf8(id), QString::fromUtf8(number), QString::fromUtf8(name)};
}

// The rooms are chosen for their edge cases: a number with blanks around it, a space without a
// number, one without a name, and "1.01" beside "101". The second level joins two storeys of the
// model, so two storey ids have to lead to one level.
BimStructureProposal takeOverHouseA()
{
    BimStructureProposal proposal;
    proposal.modelId = QStringLiteral("m-1");
    proposal.buildingCode = QStringLiteral("A");
    proposal.buildingName = QStringLiteral("Haus A");
    proposal.levels = {
        BimLevelProposal{{QStringLiteral("s-eg")},
                         QStringLiteral("EG"),
                         QStringLiteral("EG"),
                         {takeOverSpace("sp-1", "0.01", "Wohnen"), takeOverSpace("sp-2", " 0.02 ", "Küche")}},
        BimLevelProposal{{QStringLiteral("s-og"), QStringLiteral("s-og2")},
                         QStringLiteral("OG"),
                         QStringLiteral("OG"),
                         {takeOverSpace("sp-3", "", "Bad"), takeOverSpace("sp-4", "1.01", "Zimmer"),
                          takeOverSpace("sp-5", "101", "")}},
    };
    return proposal;
}

// A structure as the user typed it: "Gebäude A" with "Erdgeschoss" holding room "001".
ProjectStructure typedStructure()
{
    RoomInfo room;
    room.id = QStringLiteral("r-old");
    room.number = QStringLiteral("001");
    room.name = QStringLiteral("Wohnzimmer");
    return ProjectStructure(QStringLiteral("p-1"),
                            {BuildingInfo(QStringLiteral("b-1"), QStringLiteral("GA"), QStringLiteral("Gebäude A"),
                                          {LevelInfo(QStringLiteral("l-eg"), QStringLiteral("E0"),
                                                     QStringLiteral("Erdgeschoss"), {room})})});
}

} // namespace

TEST(BimStructureMerge, ModelStructureIsMatchedByNameKeyAndOnlyWhatIsMissingIsAdded)
{
    // The same structure goes through both merges below, so the second run meets what the first
    // one added.
    ProjectStructure structure = typedStructure();
    const BimStructureResult first = mergeStructure(structure, takeOverHouseA());
    ASSERT_EQ(structure.buildings.size(), 1); // "Haus A" and "Gebäude A" are both "hausa"
    const BuildingInfo& house = structure.buildings[0];
    EXPECT_EQ(house.name, "Gebäude A");
    ASSERT_EQ(house.levels.size(), 2);
    EXPECT_EQ(house.levels[0].name, "Erdgeschoss"); // EG matched, not renamed
    // A matched level keeps its id, while an added one gets a fresh id with this prefix.
    EXPECT_TRUE(house.levels[1].id.startsWith("level-"));
    EXPECT_EQ(house.levels[1].code, "OG");

    // 0.01 is room 001; 0.02 is new and keeps its trimmed number; a space without number is
    // named and numbered after its name; 1.01 and 101 are one room.
    const QList<RoomInfo>& eg = house.levels[0].rooms;
    ASSERT_EQ(eg.size(), 2);
    EXPECT_EQ(eg[0].name, "Wohnzimmer");
    EXPECT_EQ(eg[1].number, "0.02");
    EXPECT_EQ(eg[1].name, "Küche");
    EXPECT_FALSE(eg[1].area.has_value());
    const QList<RoomInfo>& og = house.levels[1].rooms;
    ASSERT_EQ(og.size(), 2);
    EXPECT_EQ(og[0].number, "Bad");
    EXPECT_EQ(og[0].name, "Bad");
    EXPECT_EQ(og[1].number, "1.01");

    // The maps cover matched and added entries alike, so a caller can look up each storey or space
    // without knowing which of the two happened.
    EXPECT_EQ(first.levelIds.value("s-eg"), "l-eg");
    EXPECT_EQ(first.levelIds.value("s-og"), house.levels[1].id);
    EXPECT_EQ(first.levelIds.value("s-og2"), house.levels[1].id);
    EXPECT_EQ(first.roomIds.value("sp-1"), "r-old");
    // sp-5 finds the room that sp-4 added a moment earlier, so the search has to include rooms
    // created in the same run.
    EXPECT_EQ(first.roomIds.value("sp-5"), og[1].id);
    // The three new rooms are 0.02, Bad and 1.01; the two linked ones are sp-1 and sp-5.
    EXPECT_EQ(first.message, "Projektstruktur: 1 Geschoss neu, 3 Räume neu, 1 Geschosse und 2 Räume verknüpft.");

    // The same model again adds nothing and links everything.
    const BimStructureResult second = mergeStructure(structure, takeOverHouseA());
    // Links are counted per space, not per room: five spaces are linked although the house has
    // four rooms.
    EXPECT_EQ(second.message, "Projektstruktur: 0 Geschosse neu, 0 Räume neu, 2 Geschosse und 5 Räume verknüpft.");
    EXPECT_EQ(second.roomIds, first.roomIds);
    EXPECT_EQ(second.levelIds, first.levelIds);
}

TEST(BimStructureMerge, WithoutBuildingCodeTheHouseIsCalledGesamt)
{
    BimStructureProposal proposal = takeOverHouseA();
    proposal.buildingCode.clear();
    proposal.buildingName.clear();
    // Only the ground floor stays, which explains the one level and two rooms in the message.
    proposal.levels.resize(1);
    ProjectStructure structure(QStringLiteral("p-1"));
    const BimStructureResult result = mergeStructure(structure, proposal);
    ASSERT_EQ(structure.buildings.size(), 1);
    EXPECT_EQ(structure.buildings[0].code, "Gesamt");
    EXPECT_EQ(structure.buildings[0].name, "Gesamt");
    EXPECT_TRUE(structure.buildings[0].id.startsWith("building-"));
    // The part about the house appears because the building had to be created; the test above,
    // where it was matched, has no such part.
    EXPECT_EQ(
        result.message,
        "Projektstruktur: Haus „Gesamt“ angelegt, 1 Geschoss neu, 2 Räume neu, 0 Geschosse und 0 Räume verknüpft.");
}

TEST(BimStructureChoiceTest, TheAbbreviationNamesTheBuildingAndUntickedLevelsStayOut)
{
    BimStructureProposal proposal = takeOverHouseA();
    proposal.buildingCode = QStringLiteral("A");
    // Typed text is trimmed and put in capitals. "A" and "B2" get "Haus" in front, while "NORD" is
    // its own name. An empty text clears code and name, the case that mergeStructure then calls
    // "Gesamt".
    const struct {
        const char* typed;
        const char* code;
        const char* name;
    } cases[] = {{" a ", "A", "Haus A"}, {"nord", "NORD", "NORD"}, {"", "", ""}, {"b2", "B2", "Haus B2"}};
    for (const auto& c : cases) {
        // Each case starts from a new choice, so no typed text carries over to the next.
        BimStructureChoice choice(proposal);
        EXPECT_EQ(choice.building(), "A");
        choice.setBuilding(QString::fromUtf8(c.typed));
        const BimStructureProposal confirmed = choice.confirmed();
        EXPECT_EQ(confirmed.buildingCode, QString::fromUtf8(c.code)) << c.typed;
        EXPECT_EQ(confirmed.buildingName, QString::fromUtf8(c.name)) << c.typed;
        EXPECT_EQ(confirmed.levels.size(), 2);
    }

    // A level is known by its first storey; without a ticked level nothing can be confirmed.
    BimStructureChoice choice(proposal);
    // "s-og" stands for the whole level, so its other storey "s-og2" leaves with it.
    choice.setTicked(QStringLiteral("s-og"), false);
    ASSERT_EQ(choice.confirmed().levels.size(), 1);
    EXPECT_EQ(choice.confirmed().levels[0].storeyIds, QStringList{"s-eg"});
    EXPECT_TRUE(choice.canConfirm());
    choice.setTicked(QStringLiteral("s-eg"), false);
    EXPECT_FALSE(choice.canConfirm());
    EXPECT_TRUE(choice.confirmed().levels.isEmpty());
    // Unticking does not lose a level; ticking it again makes the choice confirmable once more.
    choice.setTicked(QStringLiteral("s-og"), true);
    EXPECT_TRUE(choice.canConfirm());

    EXPECT_EQ(BimStructureChoice::levelTitle(proposal.levels[0]), "EG");
    // The number of storeys is added to the title only where a level joins more than one.
    EXPECT_EQ(BimStructureChoice::levelTitle(proposal.levels[1]), "OG (2 IFC-Geschosse)");
    EXPECT_EQ(BimStructureChoice::levelSubtitle(proposal.levels[1]), "3 Räume");
    // Asked before the rooms are cleared below, so the answer does not depend on whether the
    // choice holds its own copy of the proposal.
    EXPECT_TRUE(choice.hasRooms());
    for (BimLevelProposal& level : proposal.levels)
        level.rooms.clear();
    EXPECT_EQ(BimStructureChoice::levelSubtitle(proposal.levels[0]), "keine Räume im Modell");
    EXPECT_FALSE(BimStructureChoice(proposal).hasRooms());
    EXPECT_FALSE(BimStructureChoice(BimStructureProposal{}).canConfirm());
}
