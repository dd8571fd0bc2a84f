/*
 * Drives the offer check, award and contracts stages of the AVA page against a seeded project
 * database. A test starts with seedUntil, which fills the database and builds the page state with
 * a scripted host that answers questions and logs what it was told. Award and contract flows can
 * then run straight on the state, or openPage hands the host to a real AvaPage and clicks to a
 * stage, where loaded waits for a view that has finished loading. Results are checked in the
 * widgets, in the host log and in the rows read back through CostControllingRepository.
 */
#include "costs/ava_award_stage.h"

#include "core/ava/ava_page_rules.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/format/zarn_format.h"
#include "costs/ava_offer_check_view.h"
#include "costs/ava_page.h"
#include "costs/ava_test_support.h"
#include "support/ava_fixture.h"
#include "support/database_fixture.h"
#include "support/widget_texts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

// Whether a shown label of `root` reads `text` once the layout has shown what was added to it.
bool shows(QWidget* root, const QString& text)
{
    return settle([&] { return shownLabelTexts(root).contains(text); });
}

// The members are built in steps and not in a SetUp, because the tests need different seeds.
// seedUntil has to come before any flow, and openPage uses up the host that seedUntil made.
class AvaAwardStageTest : public ZarnDatabaseFixture {
protected:
    void TearDown() override
    {
        // The page goes first because it owns the host and works on the state. Draining the
        // workers before the base class tears down lets queued work end while the database fixture
        // is still in place.
        shown.reset();
        state.reset();
        drainWorkers();
        ZarnDatabaseFixture::TearDown();
    }
    // `until` sets how far the seeded project has got, from a bare tender up to finished
    // contracts. The host confirms every question unless a test sets `confirm` to false
    // afterwards.
    void seedUntil(AvaFixture::Until until)
    {
        seed = AvaFixture::seed(service(), QStringLiteral("p1"), until);
        ZarnFormat::useCurrency(QStringLiteral("EUR"));
        state = std::make_shared<AvaPageState>(AvaProject{QStringLiteral("p1"), {}, {}});
        auto owned = std::make_unique<ScriptedAvaHost>(log);
        host = owned.get();
        host->confirm = true;
        ownedHost = std::move(owned);
        // Without a page the state talks to the host through this plain pointer, so flows can be
        // run and checked before any widget exists.
        state->setHost(host);
    }
    // The page on stage `stage` for the tender (stages 4 and 6 pick it).
    void openPage(int stage, const QString& tenderId)
    {
        // The state lets go of the host before its ownership moves into the page. ownedHost is
        // empty from then on, so openPage can be called once for each seedUntil.
        state->setHost(nullptr);
        shown = std::make_unique<AvaPage>(state, std::move(ownedHost));
        shown->resize(1500, 860);
        shown->show();
        // The tender is chosen before the click, so the stage already opens on it.
        state->chooseStageTender(tenderId);
        shown->findChild<QAbstractButton*>("ava.nav." + QString::number(stage))->click();
    }
    template <class View> View* loaded() const
    {
        // Gives the visible view of this type once it is no longer loading, or null when the wait
        // runs out, which is why callers assert on the result. `found` is cleared in each round so
        // that a view replaced by a reload is not handed out from an earlier round.
        View* found = nullptr;
        settle([&] {
            found = nullptr;
            for (View* v : shown->findChildren<View*>())
                if (v->isVisibleTo(shown.get()) && !v->loading())
                    found = v;
            return found != nullptr;
        });
        return found;
    }
    // Runs one flow of the state to its end.
    template <class Start> void run(Start start)
    {
        // `start` gets a callback that marks the end of the flow, and the workers are drained in
        // each round so that their results can lead to that callback. A failed ASSERT leaves just
        // this helper, and the calling test goes on.
        bool ended = false;
        start([&] { ended = true; });
        ASSERT_TRUE(settle([&] {
            drainWorkers();
            return ended;
        }));
    }
    // Looks the id up in the seed's own list and gives an empty string when no offer matches, so
    // it covers seeded offers but not offers a test adds later.
    QString offerOf(const QString& tender, const QString& bidder) const
    {
        for (const AvaFixture::Offer& o : seed.offers)
            if (o.tenderId == tender && o.bidder == bidder)
                return o.id;
        return {};
    }
    // Reads the offer from the database and not from the seed, because awardOffer takes a whole
    // row and a test may have added or changed offers since seeding.
    ZarnRow offerRow(const QString& tender, const QString& bidder)
    {
        for (const ZarnRow& row : CostControllingRepository(service()).avaOffersForTender(tender))
            if (row.text("bidder_name") == bidder)
                return row;
        return {};
    }
    std::optional<ZarnRow> awardOf(const QString& tender)
    {
        return CostControllingRepository(service()).avaAwardForTender(tender);
    }
    // The flow has to call `done` on a cancelled or refused award too, since the tests for those
    // paths wait through this same helper.
    void award(const QString& tender, const QString& bidder)
    {
        const ZarnRow offer = offerRow(tender, bidder);
        run([&](std::function<void()> done) { state->awardOffer(offer, done); });
    }
    // Needs an existing award, as the optional is dereferenced unchecked. The row is read anew on
    // each call, so a second call passes the award with its status "contracted".
    void contract(const QString& tender)
    {
        const ZarnRow row = *awardOf(tender);
        run([&](std::function<void()> done) { state->createContractFromAward(row, done); });
    }

    AvaFixture::Seed seed;
    std::shared_ptr<AvaHostLog> log = std::make_shared<AvaHostLog>();
    // Points to the object held by ownedHost and later by the page. It stays valid across that
    // move and ends with the page.
    ScriptedAvaHost* host = nullptr;
    std::unique_ptr<AvaPageHost> ownedHost;
    std::shared_ptr<AvaPageState> state;
    std::unique_ptr<AvaPage> shown;
};

} // namespace

TEST_F(AvaAwardStageTest, OfferCheckOnTheSeedRanksTheIncompleteOfferLastAndFiltersItsFindings)
{
    seedUntil(AvaFixture::Until::offers);
    CostControllingRepository costs(service());
    // Probe Ausbau KG: one price far above the others, one far below.
    const ZarnRows probe = costs.avaOfferItems(offerOf(seed.lv01, "Probe Ausbau KG"));
    // The prices are changed before the page opens, so the first load of the view already judges
    // them.
    costs.updateAvaOfferItemPrice(probe[1].text("id"), 6.0);
    costs.updateAvaOfferItemPrice(probe[3].text("id"), 9.0);
    openPage(4, seed.lv01);
    AvaOfferCheckView* view = loaded<AvaOfferCheckView>();
    ASSERT_TRUE(view);
    EXPECT_TRUE(shows(view, OfferCheckSummary::explanation()));
    const QList<OfferCheckSummary::Row>& rows = view->summary();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].bidder, "Beispiel Hochbau GmbH");
    EXPECT_TRUE(rows[2].incomplete);
    // The incomplete offer has a lower net sum than the first-ranked one and still comes last, so
    // the rank does not follow the net sum alone.
    EXPECT_LT(rows[2].net, rows[0].net);
    EXPECT_EQ(OfferCheckSummary::rankText(rows[0]), "1.");
    // Every row carries its key; the first offer of the list (the lowest offer total) is selected.
    for (const OfferCheckSummary::Row& row : rows)
        EXPECT_TRUE(view->findChild<AvaOfferCheckRow*>("offercheck.row." + row.offerId)) << row.bidder.toStdString();
    const QString beispiel = offerOf(seed.lv01, "Beispiel Hochbau GmbH");
    EXPECT_EQ(view->selectedId(), beispiel);
    EXPECT_TRUE(view->findChild<AvaOfferCheckRow*>("offercheck.row." + beispiel)->isChecked());
    ASSERT_TRUE(view->findingsModel());
    // In the findings table column 2 holds the kind and column 3 the message.
    EXPECT_EQ(view->findingsModel()->index(0, 3).data().toString(), "Kein Einheitspreis angeboten.");
    EXPECT_EQ(view->findingsModel()->index(0, 2).data().toString(), "Preis fehlt");

    // "Rechenfehler" on the offer that only lacks a price.
    view->findChild<QPushButton*>("offercheck.chip.1")->click();
    ASSERT_TRUE(settle([&] { return view->kindFilter() == OfferFindingKind::arithmetic; }));
    EXPECT_TRUE(shows(view, "Keine Auffälligkeiten dieser Art."));

    // The clean offer.
    const QString muster = offerOf(seed.lv01, "Muster Bau AG");
    view->findChild<AvaOfferCheckRow*>("offercheck.row." + muster)->click();
    view->findChild<QPushButton*>("offercheck.chip.0")->click();
    // Both clicks must have taken effect before the text is read. With a filter set, an empty list
    // speaks of findings "dieser Art", and without one it speaks of the whole offer.
    ASSERT_TRUE(settle([&] { return view->selectedId() == muster && !view->kindFilter(); }));
    EXPECT_TRUE(shows(view, "Keine Auffälligkeiten. Das Angebot ist rechnerisch in Ordnung."));

    // "Auffällige Preise" lists both the high and the low price.
    view->select(offerOf(seed.lv01, "Probe Ausbau KG"));
    view->findChild<QPushButton*>("offercheck.chip.3")->click();
    ASSERT_TRUE(settle([&] { return view->kindFilter() == OfferFindingKind::high && view->findingsModel(); }));
    QStringList kinds;
    QStringList messages;
    for (int r = 0; r < view->findingsModel()->rowCount(); ++r) {
        kinds << view->findingsModel()->index(r, 2).data().toString();
        messages << view->findingsModel()->index(r, 3).data().toString();
    }
    // The price of 6.0 is reported as high and the price of 9.0 as low, because each one is
    // compared with the other offers' prices for the same position and not with its neighbours in
    // the offer.
    EXPECT_EQ(kinds, QStringList({"Auffällig hoch", "Auffällig niedrig"}));
    EXPECT_TRUE(messages[0].startsWith("EP 6,00 liegt ")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(" % neben dem Mittel der anderen Angebote (")) << messages[0].toStdString();

    // After a reload the view starts afresh: the first offer, no filter.
    state->raiseReload();
    AvaOfferCheckView* fresh = nullptr;
    ASSERT_TRUE(settle([&] {
        fresh = loaded<AvaOfferCheckView>();
        return fresh && fresh != view;
    }));
    EXPECT_EQ(fresh->selectedId(), beispiel);
    EXPECT_FALSE(fresh->kindFilter());
}

TEST_F(AvaAwardStageTest, OfferCheckShowsArithmeticErrorsAndTheDifferenceCells)
{
    seedUntil(AvaFixture::Until::offers);
    // Muster's first item 0,20 € above quantity × EP, Probe's 0,05 € above.
    const auto shift = [&](const QString& offer, double by) {
        // Plain SQL changes the stored total alone. Quantity and unit price stay as they were, so
        // the total no longer matches their product.
        const ZarnRow item = CostControllingRepository(service()).avaOfferItems(offer).front();
        db().execute("UPDATE ava_offer_items SET total_price = total_price + ? WHERE id = ?", {by, item.text("id")});
    };
    shift(offerOf(seed.lv01, "Muster Bau AG"), 0.20);
    shift(offerOf(seed.lv01, "Probe Ausbau KG"), 0.05);
    openPage(4, seed.lv01);
    AvaOfferCheckView* view = loaded<AvaOfferCheckView>();
    ASSERT_TRUE(view);
    // The summary comes in rank order, so the rows are looked up by bidder and not by position.
    QHash<QString, OfferCheckSummary::Row> byBidder;
    for (const OfferCheckSummary::Row& row : view->summary())
        byBidder.insert(row.bidder, row);
    const OfferCheckSummary::Row muster = byBidder.value("Muster Bau AG");
    const OfferCheckSummary::Row probe = byBidder.value("Probe Ausbau KG");
    // The difference is recomputed minus offered, so a stored total that is 0.20 too high shows as
    // -0,20 €. That much is marked as danger while 0.05 stays muted, yet both offers count one
    // arithmetic finding below, so the tone and the count do not share one threshold.
    EXPECT_EQ(OfferCheckSummary::difference(muster.recomputed, muster.offered),
              (OfferCheckSummary::Cell{"-0,20 €", OfferCheckSummary::Tone::danger}));
    EXPECT_EQ(OfferCheckSummary::difference(probe.recomputed, probe.offered),
              (OfferCheckSummary::Cell{"-0,05 €", OfferCheckSummary::Tone::muted}));
    EXPECT_EQ(muster.arithmetic, 1);
    EXPECT_EQ(probe.arithmetic, 1);
    EXPECT_EQ(OfferCheckSummary::discountCell(muster.discount).text, "–");
    EXPECT_EQ(OfferCheckSummary::discountCell(probe.discount).text, "5,00 %");
    view->select(muster.offerId);
    ASSERT_TRUE(view->findingsModel());
    // 8500,20 is the stored total after the shift by 0.20, and 8500,00 is the product worked out
    // again.
    EXPECT_EQ(view->findingsModel()->index(0, 3).data().toString(), "GP 8500,20 statt 8500,00 (Menge × EP).");
    EXPECT_EQ(view->findingsModel()->index(0, 0).data().toString(), "01.01");
}

TEST_F(AvaAwardStageTest, ATenderWithoutOffersSaysSo)
{
    // This seed stops once the tenders exist, before any offer is made for them.
    seedUntil(AvaFixture::Until::lv);
    openPage(4, seed.lv01);
    AvaOfferCheckView* view = loaded<AvaOfferCheckView>();
    ASSERT_TRUE(view);
    EXPECT_TRUE(shows(view, OfferCheckSummary::noOffers));
}

TEST_F(AvaAwardStageTest, AwardNumbersTheSumAndTheBox)
{
    seedUntil(AvaFixture::Until::offers);
    CostControllingRepository costs(service());
    // A tender of 2000 normal and 500 eventual, offered at 5 % discount.
    const QString tender = costs.createManualAvaTender("p1", "DE_DIN", "Dach", {}, "LV03").text(QStringLiteral("id"));
    costs.createAvaLvNode(tender, "position", "01", "Dachdeckung", 1.0, "PA", 2000.0);
    const QString eventual = costs.createAvaLvNode(tender, "position", "02", "Notdach", 1.0, "PA", 500.0);
    // The kind is set before the offer is made from this tender, and the award below has to leave
    // the position out of its sum.
    costs.updateAvaLvNode(eventual, {{"position_kind", "eventual"}});
    const QString offer = costs.createAvaOfferFromLv("Dach GmbH", "p1", tender);
    costs.updateAvaOfferDiscount(offer, 5);

    award(seed.lv01, "Muster Bau AG");
    EXPECT_EQ(awardOf(seed.lv01)->text("award_code"), "VG-001");
    ASSERT_EQ(log->questions.size(), 1);
    EXPECT_EQ(log->questions[0].title, "Vergabe bestätigen");
    EXPECT_EQ(log->questions[0].confirmLabel, "Vergabe erteilen");
    EXPECT_TRUE(log->questions[0].text.startsWith("Angebot von Muster Bau AG über "));
    ASSERT_FALSE(log->timedSnacks.isEmpty());
    EXPECT_EQ(log->timedSnacks.last(),
              (std::pair<QString, int>("Vergabe gespeichert und ins Controlling übernommen.", 4000)));
    // One stored award raises exactly one reload.
    EXPECT_EQ(state->reloadCounter(), 1);

    award(seed.lv02, "Probe Ausbau KG");
    // Leaves a gap in the numbers on purpose. The next award becomes VG-008, one above the highest
    // code, whereas counting the awards would give VG-003.
    db().execute("UPDATE ava_awards SET award_code = 'VG-007' WHERE tender_id = ?", {seed.lv02});
    award(tender, "Dach GmbH");
    const ZarnRow third = *awardOf(tender);
    EXPECT_EQ(third.text("award_code"), "VG-008");
    // 2000 less 5 % is 1900. With the eventual position counted in, the sum would be 2500 less 5
    // %, which is 2375.
    EXPECT_DOUBLE_EQ(third.real("total_amount"), 1900);
    EXPECT_EQ(scalar("SELECT total_price FROM ava_award_items WHERE award_id = ? AND lv_node_id = ?",
                     {third.text("id"), eventual})
                  .toDouble(),
              0.0);

    openPage(6, tender);
    AvaAwardStage* stage = loaded<AvaAwardStage>();
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->findChild<QLabel*>("award.box.line")->text(), "VG-008 · Dach GmbH · 1.900,00 €");
    EXPECT_EQ(stage->findChild<QLabel*>("award.box.state")->text(), "vergeben");
    EXPECT_FALSE(stage->findChild<QLabel*>("award.box.reason"));
    auto* button = stage->findChild<QPushButton*>("award.offer." + offer + ".button");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Vergeben");
    // The offer that holds the award cannot be awarded again, so its button turns into a disabled
    // label.
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(AvaAwardStageTest, AwardingAnotherOfferWithoutContractReplacesTheAwardAndFreesItsNumber)
{
    seedUntil(AvaFixture::Until::offers);
    openPage(6, seed.lv01);
    AvaAwardStage* stage = loaded<AvaAwardStage>();
    ASSERT_TRUE(stage);
    // As long as the tender has no award there is no box, and each offer can be chosen.
    EXPECT_FALSE(stage->findChild<QWidget*>("award.box"));
    for (const ZarnRow& offer : stage->offers())
        EXPECT_EQ(stage->findChild<QPushButton*>("award.offer." + offer.text("id") + ".button")->text(),
                  "Vergabe erteilen");
    const QString muster = offerOf(seed.lv01, "Muster Bau AG");
    stage->findChild<QPushButton*>("award.offer." + muster + ".button")->click();
    AvaAwardStage* after = nullptr;
    // The stage is fetched anew in every round because the reload after the award may replace it.
    // The earlier pointer is not used past this point.
    ASSERT_TRUE(settle([&] {
        after = loaded<AvaAwardStage>();
        return after && after->award();
    }));
    EXPECT_EQ(after->award()->text("award_code"), "VG-001");
    EXPECT_FALSE(after->findChild<QPushButton*>("award.offer." + muster + ".button")->isEnabled());

    const QString probe = offerOf(seed.lv01, "Probe Ausbau KG");
    after->findChild<QPushButton*>("award.offer." + probe + ".button")->click();
    // Waiting for an award alone would end at once, since the first one is already there. The
    // offer id shows that it has changed hands.
    ASSERT_TRUE(settle([&] {
        AvaAwardStage* now = loaded<AvaAwardStage>();
        return now && now->award() && now->award()->text("offer_id") == probe;
    }));
    // The old award is gone before the new number is worked out, so VG-001 is given again and the
    // tender still has a single award.
    EXPECT_EQ(awardOf(seed.lv01)->text("award_code"), "VG-001");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_awards WHERE tender_id = ?", {seed.lv01}).toInt(), 1);
}

TEST_F(AvaAwardStageTest, ACancelledConfirmationStoresNothing)
{
    seedUntil(AvaFixture::Until::offers);
    host->confirm = false;
    award(seed.lv01, "Muster Bau AG");
    EXPECT_FALSE(awardOf(seed.lv01));
    // A "no" ends the flow before anything is written, so there is neither a reload nor a message.
    EXPECT_EQ(state->reloadCounter(), 0);
    EXPECT_TRUE(log->snacks.isEmpty());
}

TEST_F(AvaAwardStageTest, ContractsStageBadgeOpenAwardsAndEntries)
{
    seedUntil(AvaFixture::Until::offers);
    award(seed.lv01, "Muster Bau AG");
    award(seed.lv02, "Probe Ausbau KG");
    // Just one of the two awards gets a contract here, so that the stage has both an entry and an
    // open award to show.
    contract(seed.lv01);
    EXPECT_EQ(log->questions.last().title, "Auftrag erstellen");
    EXPECT_EQ(log->timedSnacks.last().first,
              "Auftrag erstellt und als eigener Kostenstand ins Controlling übernommen.");
    const ZarnRows first = CostControllingRepository(service()).avaContracts("p1");
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].text("contract_code"), "AU-001");
    EXPECT_EQ(awardOf(seed.lv01)->text("status"), "contracted");
    // A second call adds nothing.
    contract(seed.lv01);
    EXPECT_EQ(CostControllingRepository(service()).avaContracts("p1").size(), 1);

    openPage(7, seed.lv01);
    AvaContractsStage* stage = loaded<AvaContractsStage>();
    ASSERT_TRUE(stage);
    ASSERT_TRUE(shows(stage, "Vergaben ohne Auftrag"));
    const QStringList texts = shownLabelTexts(stage);
    const double total = first[0].real("total_amount");
    EXPECT_TRUE(texts.contains("1 Auftrag · " + ZarnFormat::money(total))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Vergaben ohne Auftrag"));
    const QString lv01Award = awardOf(seed.lv01)->text("id");
    const QString lv02Award = awardOf(seed.lv02)->text("id");
    // Open entries are named by the award's id. The award that already has a contract is missing
    // from them and the other one is listed.
    EXPECT_FALSE(stage->findChild<QWidget*>("contracts.open." + lv01Award));
    EXPECT_TRUE(stage->findChild<QWidget*>("contracts.open." + lv02Award));
    EXPECT_TRUE(texts.contains(AvaPageRules::contractLine(first[0])));
    // The line above compares the page with the same rule function the page can use, so this one
    // pins the end of the text as a literal.
    EXPECT_TRUE(AvaPageRules::contractLine(first[0]).endsWith(" · Rohbau · Aktiv"));

    stage->findChild<QPushButton*>("contracts.open." + lv02Award + ".button")->click();
    ASSERT_TRUE(settle([&] {
        AvaContractsStage* now = loaded<AvaContractsStage>();
        return now && now->contracts().size() == 2;
    }));
    AvaContractsStage* now = loaded<AvaContractsStage>();
    // The wait for a shown contract line comes before the check for the missing heading, which
    // would also hold for a view that has not laid out its labels yet.
    ASSERT_TRUE(shows(now, AvaPageRules::contractLine(now->contracts().front())));
    EXPECT_FALSE(shownLabelTexts(now).contains("Vergaben ohne Auftrag"));
    // The badge switches to the plural with the second contract, after "1 Auftrag" above.
    EXPECT_TRUE(AvaPageRules::contractsBadge(now->contracts()).startsWith("2 Aufträge · "));
}

TEST_F(AvaAwardStageTest, ASecondAwardOnAContractedTenderIsRefusedBeforeTheStore)
{
    seedUntil(AvaFixture::Until::contracts);
    const ZarnRow before = *awardOf(seed.lv01);
    // The count is taken before the attempt, because the refusal has to come before the
    // confirmation question and not after it.
    const int questions = int(log->questions.size());
    award(seed.lv01, "Probe Ausbau KG");
    EXPECT_EQ(log->errorSnacks, QStringList({AvaPageRules::awardRefusal}));
    EXPECT_EQ(log->questions.size(), questions);
    EXPECT_EQ(awardOf(seed.lv01)->text("id"), before.text("id"));
    EXPECT_EQ(awardOf(seed.lv01)->text("status"), "contracted");
    // Both contracts come from the seed, and the refused award has added none.
    EXPECT_EQ(CostControllingRepository(service()).avaContracts("p1").size(), 2);
    EXPECT_EQ(state->reloadCounter(), 0);
}

TEST_F(AvaAwardStageTest, StoreFailuresAreReportedUnderTheirActionAndChangeNothing)
{
    seedUntil(AvaFixture::Until::offers);
    ZarnRow gone = offerRow(seed.lv01, "Muster Bau AG");
    // Every other field is genuine, so the flow gets as far as the store, which then finds no
    // offer under this id.
    gone.insert("id", "offer-gone");
    run([&](std::function<void()> done) { state->awardOffer(gone, done); });
    ZarnRow missing;
    missing.insert("id", "award-gone");
    missing.insert("award_code", "VG-009");
    run([&](std::function<void()> done) { state->createContractFromAward(missing, done); });
    // Each message starts with the name of the action and ends with the store's own reason.
    EXPECT_EQ(log->errorSnacks, QStringList({"Vergabe fehlgeschlagen: Angebot nicht gefunden.",
                                             "Auftrag erstellen fehlgeschlagen: Vergabe nicht gefunden."}));
    EXPECT_FALSE(awardOf(seed.lv01));
    EXPECT_EQ(state->reloadCounter(), 0);
}
