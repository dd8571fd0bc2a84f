/*
 * Checks how the storeys and spaces of a building model become a proposed structure of levels and
 * rooms. The mapping from text to level code is tested alone first, without a database. The
 * fixture tests then insert storey and space rows for model m1, ask the repository for the whole
 * proposal and pass it or its levels to BimStructureChoice, which forms titles and tells whether
 * there is something to confirm.
 */
#include "core/bim/bim_structure.h"
#include "core/data/bim/bim_repository.h"
#include "core/data/zarn_connection.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

namespace {

class BimProposal : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertRow(db(), QStringLiteral("bim_models"),
                                    {{"id", "m1"}, {"project_id", "p1"}, {"name", "Haus"}, {"building", "A"}});
    }
    // The element and space counts are stored as given and not derived from space rows, so a test
    // has to keep them in step with its calls to space(). The guid follows from the id: "s1" gives
    // "G-s1".
    static void storey(const char* id, const char* name, const char* longName, int elements, int spaces, int order)
    {
        ZarnTestDatabase::insertRow(db(), QStringLiteral("bim_storeys"),
                                    {{"id", id},
                                     {"model_id", "m1"},
                                     {"guid", QStringLiteral("G-") + QString::fromUtf8(id)},
                                     {"name", QString::fromUtf8(name)},
                                     {"long_name", QString::fromUtf8(longName)},
                                     {"element_count", elements},
                                     {"space_count", spaces},
                                     {"sort_order", order}});
    }
    static void space(const char* id, const char* storeyId, const char* number, const char* name)
    {
        ZarnTestDatabase::insertRow(db(), QStringLiteral("bim_spaces"),
                                    {{"id", id},
                                     {"model_id", "m1"},
                                     {"storey_id", storeyId},
                                     {"number", QString::fromUtf8(number)},
                                     {"name", QString::fromUtf8(name)}});
    }
    // The building letter of the proposal comes from this record, not from the bim_models row:
    // that row always says "A", yet an empty letter here gives a proposal without a building.
    static BimModelRecord model(const QString& building = QStringLiteral("A"))
    {
        BimModelRecord record;
        record.id = QStringLiteral("m1");
        record.building = building;
        return record;
    }
};

} // namespace

TEST(BimLevelCode, TableTokensThenPlanLevelWordsThenTheText)
{
    // Codes are also found inside longer text, so "Ebene-O2 Wohnen" gives "2.OG". "  Ebene 1 "
    // matches nothing and comes back trimmed, and an empty text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"00_E0", "EG"},
        {"u3", "3.UG"},
        {"Ebene-O2 Wohnen", "2.OG"},
        {"Haus·KG", "UG"},
        {"DA", "DG"},
        {"Erdgeschoss", "EG"},
        {"2. Obergeschoss", "2.OG"},
        {"Keller", "UG"},
        {"  Ebene 1 ", "Ebene 1"},
        {"OG", "OG"},
        {"", ""},
        {"1.OG Wohnen", "1.OG"},
    };
    for (const auto& [text, level] : cases)
        EXPECT_EQ(BimRepository::levelCode(QString::fromUtf8(text)), QString::fromUtf8(level)) << text;
}

TEST_F(BimProposal, StoreysOfOneLevelLabelFormOneLevelWithTheirRooms)
{
    storey("s1", "EG", "", 5, 1, 0);
    storey("s2", "Erdgeschoss", "", 2, 1, 1);
    // "Ebene 1" holds no level word, so the long name decides and gives "1.OG".
    storey("s3", "Ebene 1", "1.OG Wohnen", 3, 0, 2);
    storey("s4", "00_E0", "", 1, 0, 3);
    storey("s5", "Technik", "", 0, 0, 4); // neither elements nor spaces
    // No name at all, but four elements: the storey is kept and gets the general name "Geschoss".
    storey("s6", "", "", 4, 0, 5);
    storey("s7", "Zwischen", "Galerie", 1, 0, 6);
    // Inserted before r1 on purpose: the rooms are expected as r1, r2, so insertion order must not
    // show through.
    space("r2", "s2", "0.02", "Küche");
    space("r1", "s1", "0.01", "Wohnen");

    const BimStructureProposal proposal = BimRepository().structureProposal(model());
    EXPECT_EQ(proposal.modelId, "m1");
    EXPECT_EQ(proposal.buildingCode, "A");
    EXPECT_EQ(proposal.buildingName, "Haus A");
    // Of seven storeys s1, s2 and s4 merge into EG, s5 drops out, and s3, s6 and s7 stand alone,
    // which makes four. EG keeps the place of its first storey although s3 lies between s2 and s4.
    ASSERT_EQ(proposal.levels.size(), 4);
    const BimLevelProposal& eg = proposal.levels[0];
    EXPECT_EQ(eg.code, "EG");
    EXPECT_EQ(eg.name, "EG");
    EXPECT_EQ(eg.storeyIds, (QStringList{"s1", "s2", "s4"}));
    ASSERT_EQ(eg.rooms.size(), 2);
    EXPECT_EQ(eg.rooms[0].spaceId, "r1");
    EXPECT_EQ(eg.rooms[1].number, "0.02");
    EXPECT_EQ(BimStructureChoice::levelTitle(eg), "EG (3 IFC-Geschosse)");
    EXPECT_EQ(proposal.levels[1].name, "1.OG");
    EXPECT_EQ(proposal.levels[2].name, "Geschoss");
    // A name without level words stays when the long name has none either.
    EXPECT_EQ(proposal.levels[3].name, "Zwischen");
    EXPECT_TRUE(proposal.levels[1].rooms.isEmpty());
}

TEST_F(BimProposal, EmptyStoreysGiveNoLevelAndNoLetterNoBuilding)
{
    // The names are clear level codes, but with both counts at 0 they still give no level.
    storey("s1", "EG", "", 0, 0, 0);
    storey("s2", "OG", "", 0, 0, 1);
    const BimStructureProposal proposal = BimRepository().structureProposal(model(QString()));
    EXPECT_TRUE(proposal.levels.isEmpty());
    EXPECT_TRUE(proposal.buildingCode.isEmpty());
    EXPECT_TRUE(proposal.buildingName.isEmpty());
    const BimStructureChoice choice(proposal);
    EXPECT_FALSE(choice.canConfirm());
    EXPECT_FALSE(choice.hasRooms());
}
