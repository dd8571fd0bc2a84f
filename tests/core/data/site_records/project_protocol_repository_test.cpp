/*
 * Drives the protocol repository against a fixture database that holds one project and checks
 * drafting, saving, listing, deleting and restoring. A draft lives in memory until save() writes
 * it; after that the tests look at it either through listForProject() or as raw column text
 * through scalar(). Where a time matters, a clock override pins it until the enclosing scope ends,
 * so the order of scopes decides which time a save records. One test leaves the repository aside
 * and feeds rows straight to fromDatabaseMap().
 */
#include "core/data/site_records/project_protocol_repository.h"
#include "core/domain/record_time.h"
#include "local_zone.h"
#include "support/database_fixture.h"
#include "support/error_of.h"

#include <QStringList>

namespace {

class ProjectProtocolRepositoryTest : public ZarnDatabaseFixture {
protected:
    // The base set-up goes first because the project row is written to the database it provides.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
    }

    // A stored protocol of that day, saved at `at`.
    ProjectProtocol stored(const QString& title, const ZarnDateTime& date, const ZarnDateTime& at)
    {
        // The override lasts until the function returns, so the draft and its save both happen at
        // `at`.
        ZarnClock::Override clock(at);
        ProjectProtocolChanges changes;
        changes.title = title;
        changes.protocolDate = date;
        const ProjectProtocol protocol = repository.draft("p1", "Jour fixe").copyWith(changes);
        repository.save(protocol);
        // This is the copy from before the save; tests use its id, or save it again later as an
        // outdated record.
        return protocol;
    }

    QStringList titles() const
    {
        QStringList result;
        for (const ProjectProtocol& protocol : repository.listForProject("p1"))
            result.append(protocol.title);
        return result;
    }

    // Mutable so that the const helper titles() can call the repository.
    mutable ProjectProtocolRepository repository{service()};
};

// Local midnight of that day in March 2025, the form in which a protocol date is compared after
// reading.
ZarnDateTime day(int d)
{
    return ZarnDateTime::local(2025, 3, d);
}

TEST_F(ProjectProtocolRepositoryTest, DraftJustAfterLocalMidnightCarriesTheLocalDay)
{
    LocalZone zone; // 00:30 in Berlin is still the day before in UTC
    // Berlin is one hour ahead of UTC in mid-March, so this instant is 23:30 UTC on 13 March. The
    // day column must still say the 14th, while created_at says the 13th.
    ZarnClock::Override clock(ZarnDateTime::local(2025, 3, 14, 0, 30));
    const ProjectProtocol draft = repository.draft("p1", "Baubesprechung");
    EXPECT_TRUE(draft.id.startsWith("protocol_"));
    EXPECT_EQ(draft.title, "Baubesprechung");
    EXPECT_EQ(draft.status, "Entwurf");
    EXPECT_EQ(draft.protocolDate, ZarnDateTime::local(2025, 3, 14));
    EXPECT_TRUE(draft.createdAt.isUtc());
    EXPECT_EQ(draft.createdAt, draft.updatedAt);
    // Drafting must not write; the row appears only with the save below.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_protocols").toInt(), 0);

    repository.save(draft);
    EXPECT_EQ(scalar("SELECT protocol_date FROM project_protocols").toString(), "2025-03-14");
    EXPECT_EQ(scalar("SELECT created_at FROM project_protocols").toString(), "2025-03-13T23:30:00.000000Z");
    const QList<ProjectProtocol> listed = repository.listForProject("p1");
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(RecordTime::dayText(listed[0].protocolDate), "2025-03-14");
    EXPECT_EQ(listed[0].protocolDate, ZarnDateTime::local(2025, 3, 14));
}

TEST_F(ProjectProtocolRepositoryTest, SavingAgainUpdatesTheOneRowAndKeepsKeysNobodyReads)
{
    // The single microsecond shows that stored times keep six decimal places: it must come back as
    // .000001Z.
    const ZarnDateTime created = ZarnDateTime::utc(2025, 3, 14, 8, 0, 0, 0, 1);
    ProjectProtocol protocol;
    {
        ZarnClock::Override clock(created);
        protocol = repository.create("p1", "Jour fixe");
    }
    ordered_json payload = ordered_json::object();
    payload["fremd"] = {{"version", 3}, {"liste", {1, 2}}};
    ProjectProtocolChanges changes;
    changes.payload = payload;
    changes.summary = "Termine besprochen";
    protocol = protocol.copyWith(changes);
    for (int minute : {5, 10}) {
        // The two saves fall at 08:05 and 08:10. Only the last one may show in updatedAt, and
        // createdAt has to stay at 08:00.
        ZarnClock::Override clock(created.addMicros(minute * 60'000'000LL));
        repository.save(protocol);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_protocols").toInt(), 1);
    const ProjectProtocol read = repository.listForProject("p1").value(0);
    EXPECT_EQ(read.createdAt, created);
    EXPECT_EQ(read.updatedAt, created.addMicros(10 * 60'000'000LL));
    EXPECT_EQ(read.summary, "Termine besprochen");
    EXPECT_EQ(read.payload, payload);
    EXPECT_EQ(scalar("SELECT created_at FROM project_protocols").toString(), "2025-03-14T08:00:00.000001Z");

    // A read protocol saved again keeps the key as well.
    repository.save(read);
    EXPECT_EQ(repository.listForProject("p1").value(0).payload, payload);
}

TEST_F(ProjectProtocolRepositoryTest, APayloadThatIsNoJsonObjectReadsEmpty)
{
    repository.create("p1", "Jour fixe");
    for (const char* text : {"[]", "{kaputt", "42", ""}) {
        // The column is written directly, past the repository, and without a WHERE since the table
        // holds one row. Valid JSON of another type, such as an array or a number, must read like
        // text that does not parse: as an empty object, without an error.
        db().execute("UPDATE project_protocols SET payload_json = ?", {QString::fromLatin1(text)});
        const ProjectProtocol read = repository.listForProject("p1").value(0);
        EXPECT_TRUE(read.payload.is_object() && read.payload.empty()) << text;
    }
}

TEST_F(ProjectProtocolRepositoryTest, RowsReadWithTheirDefaultsAndRefuseMissingRequiredColumns)
{
    // The nullable columns are null and payload_json is absent altogether, so both ways of lacking
    // a value are covered.
    const QVariantMap row{{"id", "protocol_1_1"},
                          {"project_id", "p1"},
                          {"protocol_type", QVariant()},
                          {"status", QVariant()},
                          {"protocol_date", "2025-03-14"},
                          {"created_at", "2025-03-14T08:00:00.000000Z"},
                          {"updated_at", "2025-03-14T09:00:00.000000Z"}};
    const ProjectProtocol read = ProjectProtocol::fromDatabaseMap(row);
    EXPECT_EQ(read.status, "Entwurf");
    EXPECT_EQ(read.protocolType, "");
    EXPECT_TRUE(read.payload.empty());
    for (const char* column : {"id", "project_id", "protocol_date", "created_at", "updated_at"}) {
        // Each round starts from a fresh copy, so exactly one column is missing and each proves to
        // be required by itself.
        QVariantMap broken = row;
        broken.remove(column);
        EXPECT_NE(errorOf([&] { ProjectProtocol::fromDatabaseMap(broken); }), "<no error>") << column;
    }
    QVariantMap badDay = row;
    // A day written in German order is refused rather than read as some other date.
    badDay.insert("protocol_date", "14.03.2025");
    EXPECT_NE(errorOf([&] { ProjectProtocol::fromDatabaseMap(badDay); }), "<no error>");
}

TEST_F(ProjectProtocolRepositoryTest, DeletedProtocolsLeaveTheListAndComeBackAtTheirDay)
{
    const ZarnDateTime at = ZarnDateTime::utc(2025, 3, 20, 12, 0);
    stored("Erster", day(1), at);
    const ProjectProtocol middle = stored("Mitte", day(5), at.addMicros(1));
    stored("Letzter", day(10), at.addMicros(2));
    ASSERT_EQ(titles(), (QStringList{"Letzter", "Mitte", "Erster"}));

    repository.deleteProtocol(middle.id);
    EXPECT_EQ(titles(), (QStringList{"Letzter", "Erster"}));
    // Saving a deleted protocol does not bring it back.
    repository.save(middle);
    EXPECT_EQ(titles(), (QStringList{"Letzter", "Erster"}));

    repository.restore(middle.id);
    // The restored protocol returns to the place its date gives it, day 5 between day 10 and day
    // 1, and not to the top.
    EXPECT_EQ(titles(), (QStringList{"Letzter", "Mitte", "Erster"}));
    EXPECT_TRUE(scalar("SELECT deleted_at FROM project_protocols WHERE id = ?", {middle.id}).isNull());

    // Unknown ids change nothing and raise nothing.
    repository.deleteProtocol("protocol_0_0");
    repository.restore("protocol_0_0");
    EXPECT_EQ(titles().size(), 3);
}

TEST_F(ProjectProtocolRepositoryTest, OfTwoProtocolsOfOneDayTheOneChangedLastComesFirst)
{
    const ZarnDateTime at = ZarnDateTime::utc(2025, 3, 20, 12, 0);
    const ProjectProtocol first = stored("A", day(5), at);
    // One microsecond apart, and the first on a whole second: the stored texts still sort as the times.
    stored("B", day(5), at.addMicros(1));
    EXPECT_EQ(titles(), (QStringList{"B", "A"}));
    {
        ZarnClock::Override clock(at.addMicros(2));
        // `first` still carries its old updatedAt, so it can only overtake B if save() stamps the
        // time from the clock: two microseconds after `at` against B's one.
        repository.save(first);
    }
    EXPECT_EQ(titles(), (QStringList{"A", "B"}));
}

} // namespace
