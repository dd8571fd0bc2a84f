/*
 * These tests drive the offers and price comparison stages of the AVA page against a seeded
 * database, with a scripted host in place of the dialogs. The usual path is open(), which seeds
 * the data, builds the state and the page and clicks a stage button, then loaded(), which waits
 * for the offers. After that a test acts through the page state or a button, waits with settle()
 * for the asynchronous result, and checks the widgets, the host's log or the stored rows. Tests of
 * pure storage or of a single dialog skip the page and call the repository, the state or the
 * dialog directly.
 */
#include "costs/ava_offers_stage.h"

#include "core/ava/ava_page_rules.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/format/zarn_format.h"
#include "costs/ava_offer_dialogs.h"
#include "costs/ava_page.h"
#include "costs/ava_price_comparison_stage.h"
#include "costs/ava_test_support.h"
#include "shell/shell_file_dialogs.h"
#include "support/ava_fixture.h"
#include "support/database_fixture.h"
#include "support/widget_texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

class AvaOffersStageTest : public ZarnDatabaseFixture {
protected:
    // The order matters: the page goes first so that it starts no more work, then pending worker
    // jobs finish while the database is still there, and the base class cleans up last.
    void TearDown() override
    {
        shown.reset();
        drainWorkers();
        ZarnDatabaseFixture::TearDown();
    }
    // The until value sets how far the seeded project has progressed. The text "lv01" picks the
    // first seeded tender and any other text picks the second. Stage 3 holds the offers, and the
    // price comparison tests pass 5.
    void open(AvaFixture::Until until, const QString& tender, int stage = 3)
    {
        seed = AvaFixture::seed(service(), QStringLiteral("p1"), until);
        ZarnFormat::useCurrency(QStringLiteral("EUR"));
        state = std::make_shared<AvaPageState>(AvaProject{QStringLiteral("p1"), {}, {}});
        // Ownership moves into the page, while the raw pointer stays behind so that a test can
        // change the scripted answers later. It must not be used once the page is gone.
        auto owned = std::make_unique<ScriptedAvaHost>(log);
        host = owned.get();
        shown = std::make_unique<AvaPage>(state, std::move(owned));
        shown->resize(1280, 800);
        shown->show();
        // The tender is chosen before the click, so the stage opens on it directly instead of
        // loading another one first.
        state->chooseStageTender(tender == "lv01" ? seed.lv01 : seed.lv02);
        shown->findChild<QAbstractButton*>("ava.nav." + QString::number(stage))->click();
    }
    // The shown offers stage once its offers have arrived.
    AvaOffersStage* offers() const
    {
        // The page can hold more than one stage of this type, so hidden ones and those still
        // loading are passed over. Null therefore means "not yet", which is what loaded() polls
        // for.
        for (AvaOffersStage* v : shown->findChildren<AvaOffersStage*>())
            if (v->isVisibleTo(shown.get()) && !v->loading())
                return v;
        return nullptr;
    }
    // Call this before using offers(), whose result the tests dereference without a null check. It
    // is needed again after whatever makes the stage reload.
    bool loaded()
    {
        return settle([&] { return offers() != nullptr; });
    }
    QString focusedBidder() const
    {
        const ZarnRow* focus = offers()->focused();
        return focus ? focus->text("bidder_name") : QString();
    }

    AvaFixture::Seed seed;
    // Shared with the scripted host, so questions and snack bar texts can be read here whoever
    // owns the host.
    std::shared_ptr<AvaHostLog> log = std::make_shared<AvaHostLog>();
    ScriptedAvaHost* host = nullptr;
    std::shared_ptr<AvaPageState> state;
    std::unique_ptr<AvaPage> shown;
};

} // namespace

TEST_F(AvaOffersStageTest, ATenderWithoutOffersShowsBothEmptyTexts)
{
    // Seeding stops at the LV, so the tender has positions but no offers.
    open(AvaFixture::Until::lv, "lv01");
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(settle([&] {
        const QStringList texts = shownLabelTexts(offers());
        return texts.contains("Noch keine Angebote erfasst.") && texts.contains("Wähle ein Angebot aus.");
    }));
    // Both ways to add an offer must exist while the list is still empty, as the first offer has
    // to come from one of them.
    EXPECT_NE(shown->findChild<QPushButton*>("ava.offers.import"), nullptr);
    EXPECT_NE(shown->findChild<QPushButton*>("ava.offers.new"), nullptr);
}

TEST_F(AvaOffersStageTest, TheCheapestIsInFocusAndMarkedUntilAnotherIsTapped)
{
    open(AvaFixture::Until::offers, "lv01");
    ASSERT_TRUE(loaded());
    const ZarnRows& list = offers()->offers();
    ASSERT_EQ(list.size(), 3);
    // Neighbours are compared with "less or equal", so equal totals are allowed; their order is
    // checked in the test on bidder names.
    for (int i = 1; i < list.size(); ++i)
        EXPECT_LE(list[i - 1].real("offer_total"), list[i].real("offer_total"));
    const QString cheapest = list.front().text("id");
    // Nothing has been selected yet, so the focus falls to the first and thus cheapest offer. The
    // addresses are compared because focused() points into the stage's own list.
    EXPECT_EQ(offers()->focused(), &list.front());
    auto* entry = offers()->findChild<AvaOfferEntry*>("ava.offers.entry." + cheapest);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isChecked());
    // The positions of the focused offer arrive separately from the offers, hence a second wait
    // after loaded().
    EXPECT_TRUE(settle([&] { return offers()->items().size() == 8; }));

    const QString last = list.back().text("id");
    // The tap stores the id in the page state, and the focus and the check marks follow from
    // there. Taking the last match yields one widget even if several carry the name.
    offers()->findChildren<AvaOfferEntry*>("ava.offers.entry." + last).last()->click();
    EXPECT_EQ(state->selectedOfferId(), last);
    EXPECT_EQ(offers()->focused()->text("id"), last);
    EXPECT_TRUE(offers()->findChildren<AvaOfferEntry*>("ava.offers.entry." + last).last()->isChecked());
    EXPECT_FALSE(offers()->findChildren<AvaOfferEntry*>("ava.offers.entry." + cheapest).last()->isChecked());

    // An id no listed offer has: none in focus.
    state->selectOffer("gone");
    // The reload makes the stage look up the unknown id in a fresh list. The fallback to the
    // cheapest offer applies when no id is selected, not when the selected one is missing.
    state->raiseReload();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(offers()->focused(), nullptr);
    // Another tender picked: the selection is cleared.
    state->chooseStageTender(seed.lv02);
    EXPECT_FALSE(state->selectedOfferId().has_value());
}

TEST_F(AvaOffersStageTest, EqualTotalsStandByBidderName)
{
    seed = AvaFixture::seed(service(), QStringLiteral("p1"), AvaFixture::Until::lv);
    CostControllingRepository costs(service());
    // Zeta is recorded first, so an order by creation would put it on top. Both offers take the
    // same prices from the LV, which leaves the bidder name to decide.
    costs.createAvaOfferFromLv("Zeta Bau", "p1", seed.lv02);
    costs.createAvaOfferFromLv("Alpha Bau", "p1", seed.lv02);
    const ZarnRows list = costs.avaOffersForTender(seed.lv02);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].text("bidder_name"), "Alpha Bau");
    EXPECT_DOUBLE_EQ(list[0].real("offer_total"), list[1].real("offer_total"));
}

TEST_F(AvaOffersStageTest, RecordingAnOfferReusesTheBidderAndASecondIsRefused)
{
    open(AvaFixture::Until::offers, "lv02");
    ASSERT_TRUE(loaded());
    CompanyDirectoryRepository directory(service());
    // This company has no offer; it is added to check that the bidder dialog also proposes names
    // from the company directory.
    directory.addCompany("Verzeichnis Firma GmbH");
    // Spaces around the name and lower case are deliberate: the name must still match the bidder
    // stored as "Muster Bau AG" and take over that spelling.
    host->bidder = QStringLiteral(" muster bau ag ");
    bool done = false;
    // The host answers the dialog with the name above, and the callback runs once the offer is
    // stored. The test waits for it because the lambda writes to a local variable.
    state->createOfferDialog(seed.lv02, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_TRUE(log->bidderNames.contains("Verzeichnis Firma GmbH"));
    EXPECT_TRUE(log->snacks.isEmpty()) << log->snacks.join("; ").toStdString();
    // Recording an offer reloads the stage, so the list has to arrive again before the new offer
    // can be found in focus.
    ASSERT_TRUE(loaded());
    const ZarnRow* focus = offers()->focused();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->text("id"), state->selectedOfferId().value_or(""));
    EXPECT_EQ(focus->text("bidder_name"), "Muster Bau AG");
    // Comparing in lower case also counts a second bidder whose name differs just in its capitals.
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM ava_bidders WHERE project_id = 'p1' AND lower(name) = 'muster bau ag'").toInt(),
        1);
    EXPECT_EQ(focus->text("status"), "submitted");
    // The calculation prices are prefilled.
    for (const ZarnRow& item : CostControllingRepository(service()).avaOfferItems(focus->text("id")))
        EXPECT_DOUBLE_EQ(item.real("unit_price"), item.real("calculation_unit_price"));

    const qint64 before = scalar("SELECT COUNT(*) FROM ava_offers").toLongLong();
    done = false;
    // The same bidder already has an offer for this tender. The refusal must still run the
    // callback, report one snack bar text and leave the number of offers as it was.
    state->createOffer(seed.lv02, "MUSTER BAU AG", [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    ASSERT_EQ(log->snacks.size(), 1);
    EXPECT_TRUE(log->snacks.front().startsWith("Angebot konnte nicht angelegt werden: "))
        << log->snacks.front().toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_offers").toLongLong(), before);

    // A blank name and a cancelled dialog record nothing.
    done = false;
    // A blank name is turned down before any database work, so the callback has already run when
    // the call returns and no wait is needed.
    state->createOffer(seed.lv02, "   ", [&] { done = true; });
    EXPECT_TRUE(done);
    // An empty answer from the host stands for a cancelled dialog.
    host->bidder.reset();
    done = false;
    state->createOfferDialog(seed.lv02, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_offers").toLongLong(), before);
}

TEST_F(AvaOffersStageTest, UnitPriceAndDiscountFlows)
{
    seed = AvaFixture::seed(service(), QStringLiteral("p1"), AvaFixture::Until::lv);
    ZarnFormat::useCurrency(QStringLiteral("EUR"));
    CostControllingRepository costs(service());
    // With false the offer starts without the calculation prices, which is why the first price
    // question below shows "0,00".
    const QString offerId = costs.createAvaOfferFromLv("Muster Bau AG", "p1", seed.lv01, false);
    state = std::make_shared<AvaPageState>(AvaProject{QStringLiteral("p1"), {}, {}});
    // This host lives on the stack and the state merely points to it, unlike in open(), where the
    // page receives it.
    ScriptedAvaHost scripted(log);
    state->setHost(&scripted);
    const ZarnRows items = costs.avaOfferItems(offerId);
    ASSERT_FALSE(items.isEmpty());
    // Reads the positions from the database on each call, so it shows what was stored and not an
    // older copy. If the kind does not occur, the row is empty.
    auto find = [&](const QString& kind) {
        for (const ZarnRow& item : costs.avaOfferItems(offerId))
            if (item.text("position_kind") == kind)
                return item;
        return ZarnRow();
    };

    // "1.234,5" as the dialog reads it.
    scripted.number = ZarnFormat::parseNumber("1.234,5");
    ZarnRow normal = find("normal");
    bool done = false;
    const int counter = state->reloadCounter();
    state->editOfferItem(normal, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    ASSERT_EQ(log->numberQuestions.size(), 1);
    EXPECT_EQ(log->numberQuestions[0].label, "Angebots-EP");
    EXPECT_EQ(log->numberQuestions[0].text, "0,00");
    EXPECT_EQ(log->numberQuestions[0].suffix, normal.text("unit"));
    // One stored price raises the counter by exactly one, so the lists read their data again once
    // per edit.
    EXPECT_EQ(state->reloadCounter(), counter + 1);
    // The row from before the edit still has the old price, so it is fetched again.
    normal = find("normal");
    EXPECT_DOUBLE_EQ(normal.real("unit_price"), 1234.5);
    EXPECT_DOUBLE_EQ(normal.real("total_price"), normal.real("quantity") * 1234.5);

    // An eventual position's price changes its item total, not the offer total.
    const double totalBefore = costs.avaOffersForTender(seed.lv01).front().real("offer_total");
    ZarnRow eventual = find("eventual");
    ASSERT_FALSE(eventual.isEmpty());
    scripted.number = 99.0;
    done = false;
    state->editOfferItem(eventual, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_DOUBLE_EQ(find("eventual").real("total_price"), eventual.real("quantity") * 99.0);
    EXPECT_DOUBLE_EQ(costs.avaOffersForTender(seed.lv01).front().real("offer_total"), totalBefore);

    // A cancelled dialog stores nothing.
    scripted.number.reset();
    done = false;
    state->editOfferItem(normal, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_DOUBLE_EQ(find("normal").real("unit_price"), 1234.5);

    // Discount 10 on normal items worth 1000 gives 900; 150 is stored as entered.
    for (const ZarnRow& item : costs.avaOfferItems(offerId))
        costs.updateAvaOfferItemPrice(item.text("id"), 0);
    costs.updateAvaOfferItemPrice(normal.text("id"), 1000 / normal.real("quantity"));
    const ZarnRow offer = costs.avaOffersForTender(seed.lv01).front();
    // The first round takes 10 percent off 1000, leaving 900. The second shows that a discount
    // above 100 is neither refused nor cut down.
    for (const double percent : {10.0, 150.0}) {
        scripted.number = percent;
        done = false;
        state->editOfferDiscount(offer, [&] { done = true; });
        ASSERT_TRUE(settle([&] { return done; }));
        const ZarnRow now = costs.avaOffersForTender(seed.lv01).front();
        EXPECT_DOUBLE_EQ(now.real("discount_pct"), percent);
        if (percent == 10.0) {
            // Comparing the formatted amount ignores tiny rounding remainders from the division by
            // the quantity.
            EXPECT_EQ(AvaPageRules::money(now.real("offer_total")), "900,00 €");
        }
    }
    EXPECT_EQ(log->numberQuestions.last().title, "Nachlass · Muster Bau AG");
    EXPECT_EQ(log->numberQuestions.last().suffix, "%");
    EXPECT_EQ(log->numberQuestions.last().width, 360);
    // The state is a member of the fixture and outlives the local host, so the pointer has to be
    // cleared before the host is destroyed.
    state->setHost(nullptr);
}

TEST_F(AvaOffersStageTest, ImportOpensTheEditorWithTheOfferActionOnceAndItsEndReturns)
{
    // The editor's import asks for the file first: cancelled here.
    const auto picks = ShellTest::AnsweredFilePicks::install({std::nullopt});
    open(AvaFixture::Until::offers, "lv01");
    ASSERT_TRUE(loaded());
    std::optional<QString> actionWhenShown;
    // The action is read at the moment the opened LV is reported, because the editor takes it up
    // soon afterwards and a later look would find it empty.
    QObject::connect(state.get(), &AvaPageState::changed, shown.get(), [&](AvaChanges changes) {
        if (changes & AvaChange::openLv)
            actionWhenShown = state->editorAction();
    });
    shown->findChildren<QPushButton*>("ava.offers.import").last()->click();
    // Opening the tender reads it from the database first, so the switch to the editor on stage 0
    // comes with a delay.
    ASSERT_TRUE(settle([&] { return state->openTender().has_value(); }));
    EXPECT_EQ(state->stage(), 0);
    EXPECT_EQ(state->openTender()->text("id"), seed.lv01);
    EXPECT_EQ(state->openTender()->text("tender_code"), "LV01");
    EXPECT_EQ(actionWhenShown, QStringLiteral("offer"));
    EXPECT_TRUE(settle([&] { return !state->editorAction().has_value(); })) << "the import starts once";
    // A cancelled file dialog ends the import too: the offers show again.
    EXPECT_TRUE(settle([&] { return state->stage() == 3; }));
    // A single file request confirms that the import ran once, even though the page changed stages
    // twice.
    EXPECT_EQ(picks->requests.size(), 1);
    EXPECT_FALSE(state->openTender().has_value());
    picks->uninstall();
}

TEST_F(AvaOffersStageTest, DialogsStayOpenOnInputThatGivesNothing)
{
    QWidget parent;
    std::optional<double> number;
    bool answered = false;
    // The callback receives a number after a valid confirmation. The start text is shown exactly
    // as given, without being reformatted.
    QDialog* dialog = AvaOfferDialogs::number(&parent, {"01.01 · Aushub", "Angebots-EP", "m3", "1234,50", 420},
                                              [&](std::optional<double> value) {
                                                  answered = true;
                                                  number = value;
                                              });
    auto* edit = dialog->findChild<QLineEdit*>("ava.offerNumber.value");
    EXPECT_EQ(edit->text(), "1234,50");
    edit->setText("abc");
    dialog->findChild<QPushButton*>("ava.offerNumber.confirm")->click();
    // Text that is not a number keeps the dialog open with an error and leaves the callback
    // uncalled, so the user can correct the entry and confirm again.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(answered);
    EXPECT_EQ(dialog->findChild<QLabel*>("ava.offerNumber.error")->text(), "Bitte eine Zahl eingeben.");
    edit->setText("1.234,5");
    dialog->findChild<QPushButton*>("ava.offerNumber.confirm")->click();
    EXPECT_TRUE(answered);
    EXPECT_EQ(number, 1234.5);

    std::optional<QString> name;
    answered = false;
    QDialog* bidder = AvaOfferDialogs::bidder(&parent, {"Muster Bau AG"}, [&](std::optional<QString> value) {
        answered = true;
        name = value;
    });
    auto* field = bidder->findChild<QLineEdit*>();
    field->setText("   ");
    bidder->findChild<QPushButton*>("ava.offerNew.confirm")->click();
    EXPECT_FALSE(answered);
    EXPECT_EQ(bidder->findChild<QLabel*>("ava.offerNew.error")->text(), "Bitte einen Firmennamen eingeben.");
    // The name is handed over without the spaces around it, and a name made of nothing but spaces
    // counts as missing.
    field->setText(" Neu Bau ");
    bidder->findChild<QPushButton*>("ava.offerNew.confirm")->click();
    EXPECT_EQ(name, QStringLiteral("Neu Bau"));
}

TEST_F(AvaOffersStageTest, PriceComparisonStageShowsTheTableOrItsEmptyText)
{
    open(AvaFixture::Until::lv, "lv01", 5);
    // The stage is looked up anew on each call, so the test does not hold on to one that a reload
    // may have replaced.
    auto stage = [&] {
        const QList<AvaPriceComparisonStage*> found = shown->findChildren<AvaPriceComparisonStage*>();
        return found.isEmpty() ? nullptr : found.last();
    };
    EXPECT_TRUE(settle(
        [&] { return stage() && shownLabelTexts(stage()).contains("Noch keine Angebote für den Preisspiegel."); }));
    CostControllingRepository costs(service());
    costs.createAvaOfferFromLv("Muster Bau AG", "p1", seed.lv01);
    state->raiseReload();
    // There is no model to wait for until the first offer exists; before that the stage shows its
    // empty text.
    ASSERT_TRUE(settle([&] { return stage() && stage()->model(); }));
    AvaPriceComparisonModel* model = stage()->model();
    EXPECT_EQ(model->comparison().width(), 720);
    // Rows 0 to 7 are the positions and row 8 is the total. Columns 0 to 2 come before the offers,
    // so the first bidder stands in column 3.
    EXPECT_EQ(model->rowCount(), 9);
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "Muster Bau AG");
    EXPECT_EQ(model->index(8, 0).data().toString(), "Gesamt");
}

TEST_F(AvaOffersStageTest, PriceComparisonMarksMissingPricesAndPutsTheirOfferLast)
{
    open(AvaFixture::Until::lv, "lv01", 5);
    CostControllingRepository costs(service());
    // Without prices its total is 0, the lowest: the store lists it first.
    costs.createAvaOfferFromLv("Leer Bau", "p1", seed.lv01, false);
    costs.createAvaOfferFromLv("Muster Bau AG", "p1", seed.lv01, true);
    // The order of the store is confirmed first, so that the reversed order in the table can be
    // put down to the comparison itself.
    ASSERT_EQ(costs.avaOffersForTender(seed.lv01).front().text("bidder_name"), "Leer Bau");
    state->raiseReload();
    const auto model = [&]() -> AvaPriceComparisonModel* {
        const QList<AvaPriceComparisonStage*> found = shown->findChildren<AvaPriceComparisonStage*>();
        return found.isEmpty() ? nullptr : found.last()->model();
    };
    // Five columns are the three leading ones plus one for each of the two offers, so the wait
    // ends when both have arrived.
    ASSERT_TRUE(settle([&] { return model() && model()->columnCount() == 5; }));
    AvaPriceComparisonModel* table = model();
    EXPECT_EQ(table->headerData(3, Qt::Horizontal).toString(), "Muster Bau AG");
    EXPECT_EQ(table->headerData(4, Qt::Horizontal).toString(), "Leer Bau");
    const QModelIndex complete = table->index(0, 3);
    const QModelIndex missing = table->index(0, 4);
    // A missing price appears as a dash with an icon and a tooltip, so it cannot be mistaken for a
    // price of zero.
    EXPECT_EQ(missing.data().toString(), "–");
    EXPECT_EQ(missing.data(Qt::ToolTipRole).toString(), "Preis fehlt");
    EXPECT_EQ(missing.data(Qt::DecorationRole).userType(), QMetaType::QIcon);
    EXPECT_FALSE(complete.data(Qt::DecorationRole).isValid());
    // The total of the incomplete offer is marked too, since a sum with missing prices would look
    // cheaper than it is.
    const QModelIndex total = table->index(table->rowCount() - 1, 4);
    EXPECT_EQ(total.data(Qt::ToolTipRole).toString(), "Unvollständig: nicht alle Preise angeboten");
    EXPECT_EQ(total.data(Qt::DecorationRole).userType(), QMetaType::QIcon);
    EXPECT_FALSE(table->index(table->rowCount() - 1, 3).data(Qt::DecorationRole).isValid());
}
