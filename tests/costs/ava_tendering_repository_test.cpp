/*
 * Checks how invitations, their status days, the offers that grow out of them and a tender's
 * schedule are stored, by calling the repository and reading the rows back. A bidder belongs to
 * the project and an invitation ties it to one tender, so one bidder can appear under several LVs.
 * Most tests invite by name, fetch the row with invitation() and hand that row to setStatus(). The
 * schema test stands apart and upgrades a bare database file of its own.
 */
#include "core/data/ava/ava_tendering_repository.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "support/ava_fixture.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace {

class AvaTenderingRepositoryTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // Seeding stops at the LVs: lv01 has no invitations or offers yet, so the tests can count
        // from zero.
        seed = AvaFixture::seed(service(), QStringLiteral("p1"), AvaFixture::Until::lv);
    }

    // Reads the table on each call, so the row is a snapshot that later changes don't touch. The
    // name must match the stored spelling exactly. A miss marks the test as failed but doesn't
    // stop it; the caller goes on with an empty row.
    ZarnRow invitation(const QString& tenderId, const QString& bidderName)
    {
        for (const ZarnRow& row : repo.invitations(tenderId))
            if (row.text("bidder_name") == bidderName)
                return row;
        ADD_FAILURE() << "no invitation of " << bidderName.toStdString();
        return {};
    }
    // Counts in the table itself, so an offer that no invitation points to would show up too.
    qint64 offers(const QString& tenderId)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ava_offers WHERE tender_id = ?"), {tenderId}).toLongLong();
    }

    AvaFixture::Seed seed;
    AvaTenderingRepository repo{service()};
    CostControllingRepository costs{service()};
    // Makes today 10 March 2026 for the whole test. A test moves the day with a second override in
    // a narrower scope.
    ZarnClock::Override clock{ZarnDateTime::local(2026, 3, 10, 9, 0)};
};

} // namespace

TEST(AvaTenderingSchema, DoesNothingWithoutTendersAndAgainChangesNothing)
{
    ZarnConnection bare(ZarnTestEnv::freshDir("tendering") + "/bare.sqlite");
    AvaTenderingRepository::upgradeSchema(bare);
    // Without ava_tenders the upgrade must not create even its own table.
    EXPECT_EQ(bare.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")).toInt(), 0);

    bare.execute(QStringLiteral("CREATE TABLE ava_tenders (id TEXT PRIMARY KEY, procedure TEXT NOT NULL DEFAULT '')"));
    bare.execute(QStringLiteral("CREATE TABLE ava_bidders (id TEXT PRIMARY KEY)"));
    AvaTenderingRepository::upgradeSchema(bare);
    // Compares the stored SQL as well as the names, so a second run that added a column to an
    // existing table would be noticed.
    const auto schema = [&] {
        return bare.rawQuery(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
    };
    const ZarnRows once = schema();
    AvaTenderingRepository::upgradeSchema(bare);
    EXPECT_EQ(schema(), once);
    QStringList columns;
    for (const ZarnRow& row : bare.rawQuery(QStringLiteral("PRAGMA table_info(ava_tenders)")))
        columns << row.text("name");
    // table_info lists columns in table order: the three new ones follow those that were there
    // before.
    EXPECT_EQ(columns, QStringList({"id", "procedure", "offer_deadline", "opening_at", "binding_until"}));
    EXPECT_EQ(bare.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                                         "('ava_tender_invitations', 'idx_ava_tender_invitations_tender')"))
                  .toInt(),
              2);
}

TEST_F(AvaTenderingRepositoryTest, InvitingAgainInAnyCaseReusesTheBidderAndKeepsTheInvitation)
{
    const QString first = repo.invite("p1", seed.lv01, "Muster Bau AG", "info@muster.at", "");
    // Gives the row a status and a send day, which an invitation reset or created again would
    // lose.
    repo.setStatus(invitation(seed.lv01, "Muster Bau AG"), "sent", costs, "p1");
    const ZarnRow before = invitation(seed.lv01, "Muster Bau AG");
    // Other case and outer spaces still find the same bidder. The empty mail address keeps the
    // stored one, while the phone number fills a gap.
    const QString second = repo.invite("p1", seed.lv01, " muster bau ag ", "", "+43 1 234");
    EXPECT_EQ(second, first);
    const ZarnRows bidders = repo.projectBidders("p1");
    ASSERT_EQ(bidders.size(), 1);
    EXPECT_EQ(bidders.front().text("name"), "Muster Bau AG");
    EXPECT_EQ(bidders.front().text("email"), "info@muster.at") << "an empty field clears nothing";
    EXPECT_EQ(bidders.front().text("phone"), "+43 1 234");
    const ZarnRows rows = repo.invitations(seed.lv01);
    ASSERT_EQ(rows.size(), 1);
    for (const char* column : {"id", "status", "sent_at", "received_at", "created_at"})
        EXPECT_EQ(rows.front().value(column), before.value(column)) << column << " unchanged";
    EXPECT_EQ(rows.front().text("status"), "sent");

    // For another tender the bidder's id comes back again, but with an invitation of its own that
    // has no offer yet.
    EXPECT_EQ(repo.invite("p1", seed.lv02, "MUSTER BAU AG", "", ""), first);
    EXPECT_EQ(repo.invitations(seed.lv02).size(), 1);
    EXPECT_TRUE(repo.invitations(seed.lv02).front().value("offer_id").isNull());
}

TEST_F(AvaTenderingRepositoryTest, SentKeepsTheFirstDayAndMarkAllChangesOnlyInvitedRows)
{
    for (const char* name : {"Anna Bau", "Berta Bau", "Cäsar Bau", "Dora Bau"})
        repo.invite("p1", seed.lv01, QString::fromUtf8(name), "", "");
    repo.setStatus(invitation(seed.lv01, "Anna Bau"), "sent", costs, "p1");
    repo.setStatus(invitation(seed.lv01, "Berta Bau"), "declined", costs, "p1");
    EXPECT_EQ(invitation(seed.lv01, "Anna Bau").text("sent_at"), "2026-03-10");
    {
        ZarnClock::Override later{ZarnDateTime::local(2026, 3, 12, 9, 0)};
        repo.setStatus(invitation(seed.lv01, "Anna Bau"), "sent", costs, "p1");
        EXPECT_EQ(invitation(seed.lv01, "Anna Bau").text("sent_at"), "2026-03-10") << "an earlier send day stays";
        // Back to invited, Anna keeps her day but counts again for markAllSent().
        repo.setStatus(invitation(seed.lv01, "Anna Bau"), "invited", costs, "p1");
        EXPECT_EQ(invitation(seed.lv01, "Anna Bau").text("sent_at"), "2026-03-10") << "dates are never cleared";
        // Berta has declined and is left out; the other three are invited at this point. Anna's
        // kept day, the 10th, is overwritten with the 12th here, whereas setting "sent" on a row
        // already sent left it alone.
        EXPECT_EQ(repo.markAllSent(seed.lv01), 3) << "Anna, Cäsar and Dora";
        EXPECT_EQ(invitation(seed.lv01, "Anna Bau").text("sent_at"), "2026-03-12");
    }
    EXPECT_EQ(invitation(seed.lv01, "Berta Bau").text("status"), "declined");
    EXPECT_EQ(invitation(seed.lv01, "Berta Bau").text("sent_at"), "");
    // The first run left no invited row, so the second finds nothing to change.
    EXPECT_EQ(repo.markAllSent(seed.lv01), 0);
    QStringList order;
    for (const ZarnRow& row : repo.invitations(seed.lv01))
        order << row.text("bidder_name");
    EXPECT_EQ(order, QStringList({"Anna Bau", "Berta Bau", QString::fromUtf8("Cäsar Bau"), "Dora Bau"}));
}

TEST_F(AvaTenderingRepositoryTest, ReceivedMakesOneEmptyOfferAndMovesTheReceiptDay)
{
    repo.invite("p1", seed.lv01, "Muster Bau AG", "", "");
    repo.setStatus(invitation(seed.lv01, "Muster Bau AG"), "received", costs, "p1");
    ASSERT_EQ(offers(seed.lv01), 1);
    // Read after the offer was made, so the row carries its offer_id into the second setStatus()
    // below.
    const ZarnRow row = invitation(seed.lv01, "Muster Bau AG");
    EXPECT_EQ(row.text("received_at"), "2026-03-10");
    ASSERT_FALSE(row.value("offer_id").isNull());
    EXPECT_EQ(scalar("SELECT status FROM ava_offers WHERE id = ?", {row.value("offer_id")}).toString(), "submitted");
    // The new offer has one item for each position of the LV, all of them without a price.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_offer_items WHERE offer_id = ?", {row.value("offer_id")}).toInt(),
              seed.lv01Positions.size());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_offer_items WHERE offer_id = ? AND unit_price IS NOT NULL",
                     {row.value("offer_id")})
                  .toInt(),
              0)
        << "no unit prices";

    ZarnClock::Override later{ZarnDateTime::local(2026, 3, 11, 9, 0)};
    repo.setStatus(row, "received", costs, "p1");
    EXPECT_EQ(offers(seed.lv01), 1) << "no second offer";
    // A repeated "received" moves its day, from the 10th to the 11th, whereas a repeated "sent"
    // keeps the first.
    EXPECT_EQ(invitation(seed.lv01, "Muster Bau AG").text("received_at"), "2026-03-11");
}

TEST_F(AvaTenderingRepositoryTest, AFailedOfferLeavesTheInvitationAsItWas)
{
    repo.invite("p1", seed.lv01, "Muster Bau AG", "", "");
    const ZarnRow before = invitation(seed.lv01, "Muster Bau AG");
    // Makes the insert of the offer fail, so "received" breaks off partway.
    db().execute(QStringLiteral("CREATE TRIGGER no_offers BEFORE INSERT ON ava_offers BEGIN "
                                "SELECT RAISE(ABORT, 'offers refused'); END"));
    EXPECT_ANY_THROW(repo.setStatus(before, "received", costs, "p1"));
    // Compares the whole row: neither the status nor the receipt day may remain from the failed
    // attempt.
    EXPECT_EQ(invitation(seed.lv01, "Muster Bau AG"), before);
}

TEST_F(AvaTenderingRepositoryTest, ScheduleWritesOnlyTheGivenValuesAndRemoveKeepsTheBidder)
{
    // The values are procedure, offer deadline, opening and binding date. nullopt leaves a column
    // as it is, so the second call adds the opening and keeps the first two.
    repo.setSchedule(seed.lv01,
                     {QStringLiteral("Eigenes Verfahren"), QStringLiteral("2026-03-30"), std::nullopt, std::nullopt});
    repo.setSchedule(seed.lv01, {std::nullopt, std::nullopt, QStringLiteral("2026-04-01T10:00"), std::nullopt});
    const ZarnRow tender = repo.tender(seed.lv01);
    EXPECT_EQ(tender.text("procedure"), "Eigenes Verfahren");
    EXPECT_EQ(tender.text("offer_deadline"), "2026-03-30");
    EXPECT_EQ(tender.text("opening_at"), "2026-04-01T10:00");
    EXPECT_EQ(tender.text("binding_until"), "");
    // An unknown id gives an empty row, not an exception.
    EXPECT_TRUE(repo.tender("missing").isEmpty());

    repo.invite("p1", seed.lv01, "Muster Bau AG", "", "");
    // Takes the id of the invitation, not of the bidder, who stays with the project and can be
    // invited again.
    repo.remove(invitation(seed.lv01, "Muster Bau AG").text("id"));
    EXPECT_TRUE(repo.invitations(seed.lv01).isEmpty());
    EXPECT_EQ(repo.projectBidders("p1").size(), 1);
}
