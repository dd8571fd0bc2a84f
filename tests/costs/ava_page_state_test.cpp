/*
 * These tests exercise the page state without a page: its stage, the open LV or library, the
 * selected offer, the reload counter and the project's country. Calls that read the database
 * return at once, and their results take effect when drain() runs the worker's jobs, so a test can
 * look at the state before and after or slip another call in between. A signal spy counts the
 * change notices, and the scripted host records pickers and snack bar texts.
 */
#include "costs/ava_page_state.h"

#include "core/data/unified_core/unified_core_repository.h"
#include "costs/ava_test_support.h"
#include "support/ava_fixture.h"
#include "support/database_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

// Builds the smallest row a tap can pass on. An empty profile leaves the column out instead of
// storing an empty text.
ZarnRow row(const QString& id, const QString& profile = {})
{
    ZarnRow r;
    r.insert(QStringLiteral("id"), id);
    if (!profile.isEmpty())
        r.insert(QStringLiteral("standard_profile"), profile);
    return r;
}

class AvaPageStateTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The database has to be ready first. The host is then attached because pickers and snack
        // bar texts go through it.
        ZarnDatabaseFixture::SetUp();
        state.setHost(&host);
    }
    // Runs the database worker's jobs and delivers their results.
    static void drain() { drainWorkers(); }

    std::shared_ptr<AvaHostLog> log = std::make_shared<AvaHostLog>();
    // The order of these members matters: the host takes the log when it is built, and the state,
    // declared last, is destroyed before the host it points to.
    ScriptedAvaHost host{log};
    AvaPageState state{{QStringLiteral("p1"), QStringLiteral("24-001"), QStringLiteral("Projekt")}};
};

} // namespace

TEST_F(AvaPageStateTest, StageTapsCloseTheLvAndKeepALibraryOnlyForTheLibraryStage)
{
    QSignalSpy spy(&state, &AvaPageState::changed);
    state.openLibraryDetail(row("lib-1"));
    EXPECT_EQ(state.stage(), 1);
    // Tapping the library stage while it is already shown keeps the open library; moving to stage
    // 5 and back loses it.
    state.tapStage(1);
    ASSERT_TRUE(state.openLibrary());
    EXPECT_EQ(state.openLibrary()->text("id"), "lib-1");
    state.tapStage(5);
    EXPECT_EQ(state.stage(), 5);
    EXPECT_FALSE(state.openLibrary());
    state.tapStage(1);
    EXPECT_FALSE(state.openLibrary()) << "back on the libraries the list shows";
    EXPECT_EQ(state.reloadCounter(), 0) << "taps raise no counter";

    spy.clear();
    // Both values lie just outside the valid range of 0 to 10. They are ignored without a notice,
    // and the stage stays at 1.
    state.tapStage(11);
    state.tapStage(-1);
    EXPECT_EQ(spy.count(), 0) << "no stage outside the table";
    EXPECT_EQ(state.stage(), 1);
}

TEST_F(AvaPageStateTest, ATenderTapOpensItOnTheLvStageWithFreshColumns)
{
    const AvaFixture::Seed seed = AvaFixture::seed(service(), QStringLiteral("p1"), AvaFixture::Until::lv);
    state.tapStage(4);
    // The tapped row carries an outdated title and a column the database does not have. The stored
    // title must win, while the extra column must survive the merge.
    ZarnRow listed = row(seed.lv02);
    listed.insert(QStringLiteral("title"), QStringLiteral("veraltet"));
    listed.insert(QStringLiteral("listed_only"), 1);
    QSignalSpy spy(&state, &AvaPageState::changed);
    state.tapNavTender(listed);
    EXPECT_FALSE(state.openTender()) << "the state changes only once the tender is read";
    drain();
    ASSERT_TRUE(state.openTender());
    EXPECT_EQ(state.stage(), 0);
    EXPECT_EQ(state.openTender()->text("title"), "Ausbau");
    EXPECT_EQ(state.openTender()->int64("listed_only"), 1);
    EXPECT_EQ(state.reloadCounter(), 0);
    // Stage and tender change together in one notice, so a listener never sees the new stage
    // without its tender.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy[0][0].value<AvaChanges>().testFlag(AvaChange::openLv));
    // A tap on the first stage closes the editor and shows the list.
    state.tapStage(0);
    EXPECT_FALSE(state.openTender());
}

TEST_F(AvaPageStateTest, AnotherTenderInAPickerClearsTheOfferAndRaisesTheCounterInOneChange)
{
    QSignalSpy spy(&state, &AvaPageState::changed);
    state.chooseStageTender(QStringLiteral("t1"));
    EXPECT_EQ(state.stageTenderId(), "t1");
    EXPECT_FALSE(state.selectedOfferId());
    EXPECT_EQ(state.reloadCounter(), 1);
    // Both flags arrive in one notice, so a listener handles the cleared offer and the reload
    // together.
    ASSERT_EQ(spy.count(), 1);
    const AvaChanges changes = spy[0][0].value<AvaChanges>();
    EXPECT_TRUE(changes.testFlag(AvaChange::reload));
    EXPECT_TRUE(changes.testFlag(AvaChange::selection));
}

TEST_F(AvaPageStateTest, TendersForAnOlderCounterOrAGoneReceiverAreDropped)
{
    AvaFixture::seed(service(), QStringLiteral("p1"), AvaFixture::Until::lv);
    int delivered = 0;
    QObject receiver;
    state.tenders(&receiver, [&](const ZarnRows&) { ++delivered; });
    // Raising the counter before the answer is delivered makes the request outdated, so its
    // callback must not run.
    state.raiseReload();
    drain();
    EXPECT_EQ(delivered, 0) << "the counter moved on before the answer came";

    ZarnRows listed;
    state.tenders(&receiver, [&](ZarnRows rows) { listed = std::move(rows); });
    auto gone = std::make_unique<QObject>();
    state.tenders(gone.get(), [&](const ZarnRows&) { ++delivered; });
    // The receiver is destroyed while its request is still pending. The other request, made at the
    // same counter, is still answered.
    gone.reset();
    drain();
    EXPECT_EQ(delivered, 0);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].text("tender_code"), "LV02") << "newest first";
}

TEST_F(AvaPageStateTest, CountryIsReadAgainForAnotherProjectWhileStageAndOpenLvStay)
{
    AvaFixture::seed(service(), QStringLiteral("p1"), AvaFixture::Until::lv, QStringLiteral("li"));
    AvaFixture::seed(service(), QStringLiteral("p2"), AvaFixture::Until::lv, QStringLiteral("DE"));
    state.start();
    drain();
    // The profile was seeded with "li" in lower case, and the state reports it in capitals.
    EXPECT_EQ(state.projectCountry(), "LI");

    // A row with nothing but an id is enough to open a tender here.
    state.tapNavTender(row(QStringLiteral("whatever")));
    drain();
    ASSERT_TRUE(state.openTender());
    const int counter = state.reloadCounter();
    state.setProject({QStringLiteral("p2"), QStringLiteral("24-002"), QStringLiteral("Zwei")});
    drain();
    EXPECT_EQ(state.projectCountry(), "DE");
    EXPECT_EQ(state.stage(), 0);
    EXPECT_TRUE(state.openTender());
    EXPECT_GT(state.reloadCounter(), counter) << "every list reads the new project";

    // A project without profile has no country; an older load's answer does not win.
    state.setProject({QStringLiteral("p3"), {}, {}});
    // Both loads are pending when the worker runs. The answer for p3 must not clear the country
    // that belongs to p1.
    state.setProject({QStringLiteral("p1"), {}, {}});
    drain();
    EXPECT_EQ(state.projectCountry(), "LI");
    state.setProject({QStringLiteral("unknown"), {}, {}});
    drain();
    EXPECT_FALSE(state.projectCountry());
}

TEST_F(AvaPageStateTest, CountryLoadFailureIsSwallowedAndKeepsTheCountry)
{
    AvaFixture::seed(service(), QStringLiteral("p1"), AvaFixture::Until::lv, QStringLiteral("AT"));
    state.loadProjectCountry();
    drain();
    ASSERT_EQ(state.projectCountry(), "AT");
    // With these tables out of reach the next load fails. A failure keeps the last known country,
    // whereas a project without a profile, as in the test before, clears it.
    db().execute(QStringLiteral("DROP TABLE project_standard_profiles"));
    db().execute(QStringLiteral("ALTER TABLE projects RENAME TO projects_gone"));
    state.loadProjectCountry();
    drain();
    EXPECT_EQ(state.projectCountry(), "AT");
    EXPECT_TRUE(log->snacks.isEmpty());
}

TEST_F(AvaPageStateTest, PickerSystemFollowsTheOpenLvsProfile)
{
    std::optional<ZarnRow> answer;
    ZarnRow item = row(QStringLiteral("Z-1"));
    host.pick = item;
    // No LV is open, so the picker uses the default system. The second logged value is the text
    // handed in, and the host's answer arrives without a drain.
    state.pickMasterCostItem(QStringLiteral("Beton"), [&](std::optional<ZarnRow> r) { answer = std::move(r); });
    ASSERT_EQ(log->pickers.size(), 1);
    EXPECT_EQ(log->pickers[0], std::pair(QStringLiteral("ZARNOVA"), QStringLiteral("Beton")));
    EXPECT_EQ(answer, item);

    const AvaFixture::Seed seed = AvaFixture::seed(service(), QStringLiteral("p1"), AvaFixture::Until::lv);
    // The profile is changed before the tap, because opening the tender reads its stored columns;
    // the tapped row has no profile of its own.
    db().execute(QStringLiteral("UPDATE ava_tenders SET standard_profile = 'CH_SIA' WHERE id = ?"), {seed.lv01});
    state.tapNavTender(row(seed.lv01));
    drain();
    EXPECT_EQ(state.pickerSystem(), "BKP");
    state.tapStage(10);
    EXPECT_EQ(state.pickerSystem(), "ZARNOVA") << "a stage tap closes the LV";
}

TEST_F(AvaPageStateTest, AFailedTenderTapSaysSoInTheSnackBar)
{
    // Without this table the tender cannot be read. Unlike a failed country load, this failure is
    // reported, since the user is waiting for the tapped tender.
    db().execute(QStringLiteral("DROP TABLE ava_lv_nodes"));
    state.tapNavTender(row(QStringLiteral("t1")));
    drain();
    EXPECT_FALSE(state.openTender());
    ASSERT_EQ(log->snacks.size(), 1);
    // Just the beginning is compared, because the rest depends on the database error.
    EXPECT_TRUE(log->snacks[0].startsWith("LV öffnen fehlgeschlagen: ")) << log->snacks[0].toStdString();
}
