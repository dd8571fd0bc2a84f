/*
 * Tests how an acceptance protocol is stored and found again: its data inside the protocol's JSON
 * payload, its defects as rows of zarn_entity_links, and the way back from an issue or plan object
 * to the protocols. A protocol is made and saved with saved() under a fixed clock, saved again
 * with another defect list by relink(), and the rows are then read raw with links() or through
 * issueIdsOf. As the tests set the clock for these saves, a link's timestamps tell which save
 * wrote it.
 */
#include "core/data/site_records/acceptance_protocol_repository.h"
#include "support/database_fixture.h"
#include "support/error_of.h"

#include <QStringList>

namespace {

// What a test needs to see whether a save inserted, revived, removed or left a link: the row's
// identity, the text of its last change, and whether deleted_at is null.
struct LinkRow {
    QString id;
    QString updatedAt;
    bool live = false;
};

class AcceptanceProtocolRepositoryTest : public ZarnDatabaseFixture {
protected:
    // The base set-up runs first, because the project row goes into the database it prepares.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
    }

    // A new acceptance protocol saved with those defects at that time.
    AcceptanceProtocol saved(const QStringList& issueIds, const ZarnDateTime& at,
                             const ZarnDateTime& date = ZarnDateTime::local(2025, 3, 14))
    {
        // The override lasts until the function returns, so the draft and the save both take this
        // time.
        ZarnClock::Override clock(at);
        ProjectProtocolChanges changes;
        changes.protocolDate = date;
        // The title is what marks the protocol as an acceptance; isAcceptance compares it exactly.
        AcceptanceProtocol acceptance{protocols.draft("p1", "Abnahmeprotokoll").copyWith(changes), {}, issueIds};
        repository.save(acceptance);
        return acceptance;
    }

    void relink(AcceptanceProtocol& acceptance, const QStringList& issueIds, const ZarnDateTime& at)
    {
        // Saving the same object again keeps the protocol id, so the repository has to compare the
        // new list with the links already stored for it.
        ZarnClock::Override clock(at);
        acceptance.issueIds = issueIds;
        repository.save(acceptance);
    }

    // Removed links are read too, since the query does not filter on deleted_at. The map is keyed
    // by issue, so it suits tests with a single protocol: links of two protocols to the same issue
    // would overwrite each other here.
    static QMap<QString, LinkRow> links()
    {
        QMap<QString, LinkRow> rows;
        for (const ZarnRow& row : db().rawQuery("SELECT id, target_id, updated_at, deleted_at FROM zarn_entity_links "
                                                "WHERE relation_type = 'acceptance_defect'"))
            rows.insert(row.text("target_id"),
                        LinkRow{row.text("id"), row.text("updated_at"), row.value("deleted_at").isNull()});
        return rows;
    }

    static QStringList ids(const QList<ProjectProtocol>& list)
    {
        QStringList result;
        for (const ProjectProtocol& protocol : list)
            result.append(protocol.id);
        return result;
    }

    ProjectProtocolRepository protocols{service()};
    AcceptanceProtocolRepository repository{service()};
};

const ZarnDateTime t0 = ZarnDateTime::utc(2025, 3, 14, 9, 0);

ZarnDateTime later(int minutes)
{
    // Minutes become microseconds: later(1) adds 60,000,000 and gives 09:01. The LL suffix makes
    // the product 64 bits wide; with a 32-bit int, 36 minutes would already overflow.
    return t0.addMicros(minutes * 60'000'000LL);
}

TEST_F(AcceptanceProtocolRepositoryTest, SaveWritesTheDataIntoThePayloadBesideOtherKeys)
{
    ProjectProtocol protocol = protocols.draft("p1", "Abnahmeprotokoll");
    ProjectProtocolChanges changes;
    changes.payload = ordered_json{{"fremd", "bleibt"}};
    protocol = protocol.copyWith(changes);
    EXPECT_TRUE(AcceptanceProtocolRepository::isAcceptance(protocol));
    // One trailing space is enough for the title not to match.
    EXPECT_FALSE(AcceptanceProtocolRepository::isAcceptance(protocols.draft("p1", "Abnahmeprotokoll ")));
    // No "acceptance" entry yet, or one that is no object: the default data.
    EXPECT_EQ(AcceptanceProtocolRepository::dataOf(protocol).toJson(), AcceptanceData().toJson());
    changes.payload = ordered_json{{"acceptance", "kaputt"}};
    EXPECT_EQ(AcceptanceProtocolRepository::dataOf(protocol.copyWith(changes)).toJson(), AcceptanceData().toJson());

    AcceptanceData data;
    data.basis = AcceptanceBasis::oenorm;
    data.company = "Dach Huber GmbH";
    repository.save({protocol, data, {"issue-1"}});

    const ProjectProtocol read = protocols.listForProject("p1").value(0);
    EXPECT_EQ(read.payload["fremd"], "bleibt");
    // The data sits under its own key, so the foreign key read above survives the save.
    EXPECT_EQ(read.payload["acceptance"], data.toJson());
    const AcceptanceProtocol loaded = repository.load(read);
    EXPECT_EQ(loaded.acceptance.basis, AcceptanceBasis::oenorm);
    EXPECT_EQ(loaded.acceptance.company, "Dach Huber GmbH");
    EXPECT_EQ(loaded.issueIds, QStringList{"issue-1"});
}

TEST_F(AcceptanceProtocolRepositoryTest, LinksFollowTheIssueListAndARemovedLinkIsRevivedInItsOwnRow)
{
    AcceptanceProtocol acceptance = saved({"A", "B"}, t0);
    const QMap<QString, LinkRow> first = links();
    ASSERT_EQ(first.size(), 2);
    EXPECT_TRUE(first["A"].id.startsWith("link_"));

    // One minute later A is dropped, B is kept and C is new, so a single save has to remove, leave
    // alone and insert.
    relink(acceptance, {"B", "C"}, later(1));
    const QMap<QString, LinkRow> second = links();
    EXPECT_FALSE(second["A"].live);
    EXPECT_EQ(second["A"].updatedAt, "2025-03-14T09:01:00.000000Z");
    EXPECT_TRUE(second["B"].live);
    EXPECT_EQ(second["B"].updatedAt, first["B"].updatedAt); // untouched
    EXPECT_TRUE(second["C"].live);
    EXPECT_EQ(repository.issueIdsOf(acceptance.protocol), (QStringList{"B", "C"}));

    relink(acceptance, {"A", "B", "C"}, later(2));
    const QMap<QString, LinkRow> third = links();
    EXPECT_EQ(third.size(), 3);
    EXPECT_TRUE(third["A"].live);
    // The same id as in the first save shows that A's old row was revived instead of a second one
    // being inserted.
    EXPECT_EQ(third["A"].id, first["A"].id);
    EXPECT_EQ(third["C"].id, second["C"].id);
    // By the time each link was first made.
    EXPECT_EQ(repository.issueIdsOf(acceptance.protocol), (QStringList{"A", "B", "C"}));

    relink(acceptance, {}, later(3));
    EXPECT_TRUE(repository.issueIdsOf(acceptance.protocol).isEmpty());
    // Removed links are only marked as deleted, so the three rows remain although the list is
    // empty.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM zarn_entity_links").toInt(), 3);
}

TEST_F(AcceptanceProtocolRepositoryTest, AnIssueNamedTwiceGetsOneLink)
{
    // The repeated A is dropped and the first mention keeps its place, giving A, B.
    const AcceptanceProtocol acceptance = saved({"A", "B", "A"}, t0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM zarn_entity_links").toInt(), 2);
    EXPECT_EQ(repository.issueIdsOf(acceptance.protocol), (QStringList{"A", "B"}));
    const ZarnRow row = db().rawQuery("SELECT * FROM zarn_entity_links WHERE target_id = 'A'").value(0);
    EXPECT_EQ(row.text("project_id"), "p1");
    EXPECT_EQ(row.text("source_type"), "protocol");
    EXPECT_EQ(row.text("source_id"), acceptance.protocol.id);
    EXPECT_EQ(row.text("target_type"), "issue");
    EXPECT_EQ(row.text("metadata_json"), "{}");
    EXPECT_EQ(row.text("created_at"), "2025-03-14T09:00:00.000000Z");
}

TEST_F(AcceptanceProtocolRepositoryTest, AFailingLinkTransactionLeavesTheProtocolSavedAndTheLinksAsTheyWere)
{
    AcceptanceProtocol acceptance = saved({"A"}, t0);
    // The trigger refuses inserts and nothing else. Marking A's link as deleted would still
    // succeed, so A can stay live only if the whole link change is undone together.
    db().execute("CREATE TRIGGER refuse_links BEFORE INSERT ON zarn_entity_links "
                 "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    AcceptanceDataChanges changes;
    changes.company = "Neu GmbH";
    acceptance.acceptance = acceptance.acceptance.copyWith(changes);
    acceptance.issueIds = {"B"};
    EXPECT_NE(errorOf([&] { repository.save(acceptance); }), "<no error>");

    const ProjectProtocol read = protocols.listForProject("p1").value(0);
    // The new company name is stored although save threw: the protocol is written outside the link
    // transaction and is not rolled back with it.
    EXPECT_EQ(AcceptanceProtocolRepository::dataOf(read).company, "Neu GmbH");
    EXPECT_EQ(repository.issueIdsOf(read), QStringList{"A"});
}

TEST_F(AcceptanceProtocolRepositoryTest, ProtocolsOfAnIssueAreTheLiveOnesWithALiveLinkLatestDayFirst)
{
    // The protocol dates rise from March to June, while one of the later two loses its link to X
    // and the other is deleted.
    const AcceptanceProtocol march = saved({"X"}, t0, ZarnDateTime::local(2025, 3, 1));
    const AcceptanceProtocol april = saved({"X", "Y"}, later(1), ZarnDateTime::local(2025, 4, 1));
    AcceptanceProtocol unlinked = saved({"X"}, later(2), ZarnDateTime::local(2025, 5, 1));
    const AcceptanceProtocol deleted = saved({"X"}, later(3), ZarnDateTime::local(2025, 6, 1));
    relink(unlinked, {"Y"}, later(4));
    protocols.deleteProtocol(deleted.protocol.id);

    EXPECT_EQ(ids(repository.protocolsForIssue("p1", "X")), (QStringList{april.protocol.id, march.protocol.id}));
    // The May protocol was relinked from X to Y, so it turns up here, ahead of April's because its
    // day is later.
    EXPECT_EQ(ids(repository.protocolsForIssue("p1", "Y")), (QStringList{unlinked.protocol.id, april.protocol.id}));
    EXPECT_TRUE(repository.protocolsForIssue("p2", "X").isEmpty());
    // The protocol's own deletion leaves its links.
    EXPECT_EQ(repository.issueIdsOf(deleted.protocol), QStringList{"X"});
}

TEST_F(AcceptanceProtocolRepositoryTest, APlanObjectFindsTheProtocolsOfItsMirroredIssueAndNoneWithout)
{
    // The issue mirrors a plan object: legacy_source names the plan viewer and legacy_id holds the
    // object's id. The lookup goes from pin-7 to issue-7 and from there over the links to the
    // protocol.
    ZarnTestDatabase::insertRow(db(), "project_issues",
                                {{"id", "issue-7"},
                                 {"project_id", "p1"},
                                 {"kind", "defect"},
                                 {"sequence_number", 7},
                                 {"legacy_source", "planviewer"},
                                 {"legacy_id", "pin-7"}});
    const AcceptanceProtocol acceptance = saved({"issue-7"}, t0);
    EXPECT_EQ(ids(repository.protocolsForPlanObject("p1", "pin-7")), QStringList{acceptance.protocol.id});
    EXPECT_TRUE(repository.protocolsForPlanObject("p2", "pin-7").isEmpty());

    // An object never mirrored does not reach the link table at all.
    db().execute("DROP TABLE zarn_entity_links");
    // With the table gone, a query on it would raise an error, so an empty answer proves that the
    // lookup stopped at the missing issue.
    EXPECT_TRUE(repository.protocolsForPlanObject("p1", "pin-8").isEmpty());
}

} // namespace
