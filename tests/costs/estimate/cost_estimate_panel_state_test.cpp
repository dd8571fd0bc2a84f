/*
 * Drives CostEstimatePanelState without widgets: a scripted host answers its questions, and the
 * fixture's database holds the estimates. Most tests write rows straight through the repository,
 * open a state, call one of its actions, let the background work finish with settle(), and then
 * check the state, the host's records or the table itself. The state learns of rows written behind
 * its back only at a reload, so such writes are followed by reload() and settle(). Failures are
 * provoked with SQL triggers that abort a chosen statement, which shows what is rolled back and
 * what stays on screen.
 */
#include "costs/estimate/cost_estimate_panel_state.h"

#include "core/data/zarn_database.h"
#include "core/estimate/cost_estimate_repository.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ZarnTestIds::project;

// Answers the panel's dialogs by script and records what it shows.
class ScriptHost : public CostEstimateHost {
public:
    void snack(const QString& text) override { snacks << text; }
    // Calls the answer before returning, so the panel meets a dialog that closes at once. The
    // host's script members must therefore be set before the action that asks.
    void askNewEstimate(const CostEstimateDraft& defaults,
                        std::function<void(std::optional<CostEstimateDraft>)> answer) override
    {
        // Keeps the proposal as the panel made it; the edit below works on a copy, so a test can
        // check the defaults and the changed result separately.
        shownDraft = defaults;
        CostEstimateDraft draft = defaults;
        if (edit)
            edit(draft);
        answer(cancelNew ? std::nullopt : std::optional(draft));
    }
    void confirmDelete(const QString& text, std::function<void(bool)> answer) override
    {
        deleteText = text;
        answer(confirm);
    }
    void openFile(const QString& path) override { opened << path; }
    void askLineCode(CostSystem, const QString& prefill, std::function<void(std::optional<QString>)> answer) override
    {
        // Kept even when the answer is empty. An unset lineCode answers with nullopt, as a
        // dismissed dialog would.
        shownPrefill = prefill;
        answer(lineCode);
    }
    void chooseFile(const QString&, const QStringList&, std::function<void(std::optional<QString>)> chosen) override
    {
        chosen(file);
    }
    void showBudgetTransfer(const CostBudgetTransfer& transfer,
                            std::function<void(const CostBudgetTransfer&)> apply) override
    {
        shownTransfer = transfer;
        // Without an editTransfer script the dialog is only looked at: apply is not called, so no
        // budget is written. With one, the edited copy goes to apply and shownTransfer keeps what
        // was offered.
        if (editTransfer) {
            CostBudgetTransfer chosen = transfer;
            editTransfer(chosen);
            apply(chosen);
        }
    }
    std::optional<CostBudgetTransfer> shownTransfer;
    std::function<void(CostBudgetTransfer&)> editTransfer;
    std::optional<QString> lineCode;
    std::optional<QString> file;
    QString shownPrefill;

    QStringList snacks;
    QStringList opened;
    std::optional<CostEstimateDraft> shownDraft;
    std::function<void(CostEstimateDraft&)> edit;
    bool cancelNew = false;
    bool confirm = true;
    QString deleteText;
};

class CostEstimatePanelStateTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture(service(), project).project(QStringLiteral("24-001"), QStringLiteral("Neubau Nord"));
    }

    // Returns a state whose first load has run. The country decides the proposed cost system and
    // VAT rate; the other parameters match the project made in SetUp.
    std::unique_ptr<CostEstimatePanelState> open(const QString& country = QStringLiteral("DE"))
    {
        auto state = std::make_unique<CostEstimatePanelState>(
            CostEstimatePanelParams{.projectId = project,
                                    .projectName = QStringLiteral("Neubau Nord"),
                                    .projectNumber = QStringLiteral("24-001"),
                                    .countryCode = country});
        // The host is a fixture member and the state a local of the test, so the pointer stays
        // valid until the state is destroyed.
        state->setHost(&host);
        settle();
        return state;
    }

    static void settle()
    {
        // One pass is not enough: a finished task can post an event whose handler starts the next
        // task, such as a save followed by a reload. Each round drains the workers first and then
        // delivers their results.
        for (int i = 0; i < 6; ++i) {
            ZarnTask::waitForIdle();
            ZarnAsync::waitForIdle();
            QCoreApplication::processEvents();
        }
    }

    // Writes through the repository, not the panel, and by default without starter lines, so that
    // line counts and sums come from the test's own rows alone.
    CostEstimate stored(const QString& title, CostBasis basis = {}, bool withStarter = false)
    {
        return store.createEstimate(QStringLiteral("EUR"), project, CostSystem::din276, title,
                                    {.basis = basis, .withStarter = withStarter});
    }

    // Reads the stored value past the state's own copy. A column name cannot be a bound parameter,
    // so it is put into the SQL text; pass only literal names. The row must exist, since first()
    // is read without a check.
    double column(const QString& estimateId, const QString& name)
    {
        return service()
            .database()
            .rawQuery(QStringLiteral("SELECT %1 AS v FROM cost_estimates WHERE id = ?").arg(name), {estimateId})
            .first()
            .real(QStringLiteral("v"));
    }

    ScriptHost host;
    // Initialised while the fixture object is constructed, after its base class but before SetUp
    // runs, so service() has to work at that point.
    CostEstimateRepository store{service()};
};

TEST_F(CostEstimatePanelStateTest, TheDefaultNewEstimateFollowsTheProjectAndBecomesCurrent)
{
    auto state = open();
    EXPECT_FALSE(state->loading());
    EXPECT_FALSE(state->current());
    state->newEstimate();
    settle();
    // ASSERT rather than EXPECT, because the lines below dereference the current estimate.
    ASSERT_TRUE(state->current());
    EXPECT_EQ(host.shownDraft->title, "Kostenschätzung Neubau Nord");
    EXPECT_EQ(state->current()->title, "Kostenschätzung Neubau Nord");
    EXPECT_EQ(state->current()->stage, "Kostenschätzung");
    EXPECT_EQ(state->chip(), "Kostenschätzung · DIN 276");
    // These are the starter lines a new estimate gets from the default draft; estimates made by
    // stored() have none.
    EXPECT_EQ(state->lines().size(), 18);

    // A cancelled dialog creates nothing.
    host.cancelNew = true;
    state->newEstimate();
    settle();
    EXPECT_EQ(state->estimates().size(), 1);
}

TEST_F(CostEstimatePanelStateTest, TheCountryPicksSystemAndVat)
{
    struct Case {
        const char* country;
        CostSystem system;
        double vat;
        const char* vatRow;
    };
    // The lower-case "ch" shows that case does not matter, and the empty code that an unset
    // country gets the German values. The estimates pile up in one project, so each round also
    // shows that the draft follows the country and not the estimate already there.
    for (const Case& c :
         {Case{"ch", CostSystem::ebkpH, 8.1, "MwSt 8,1 %"}, Case{"AT", CostSystem::oenormB1801, 20, "MwSt 20,0 %"},
          Case{"DE", CostSystem::din276, 19, "MwSt 19,0 %"}, Case{"", CostSystem::din276, 19, "MwSt 19,0 %"}}) {
        auto state = open(QString::fromLatin1(c.country));
        EXPECT_EQ(state->newDraft().system, c.system) << c.country;
        state->newEstimate();
        settle();
        ASSERT_TRUE(state->current()) << c.country;
        EXPECT_EQ(state->current()->system, c.system) << c.country;
        EXPECT_DOUBLE_EQ(state->current()->vatPct, c.vat) << c.country;
        // Row 1 is the VAT row only while the risk percentage is zero; otherwise the reserve takes
        // that place, as the result card test shows.
        EXPECT_EQ(state->sumRows().value(1).label, QString::fromUtf8(c.vatRow)) << c.country;
    }
}

TEST_F(CostEstimatePanelStateTest, AnEmptyTitleNamesTheEstimateAfterItsStageAndDeletingFallsBackToTheNewest)
{
    const CostEstimate older = stored(QStringLiteral("Alt"));
    const CostEstimate newer = stored(QStringLiteral("Neuer"));
    auto state = open();
    // A freshly opened panel shows the estimate created last.
    EXPECT_EQ(state->current()->id, newer.id);
    state->switchEstimate(older.id);
    settle();
    EXPECT_EQ(state->current()->id, older.id);

    // The title is blank but not empty, so it must be trimmed before the stage can stand in for
    // it. The dot in "1.200" groups thousands, giving 1200 and not 1.2.
    host.edit = [](CostEstimateDraft& draft) {
        draft.title = QStringLiteral("  ");
        draft.stage = QStringLiteral("Kostenrahmen");
        draft.bgf = QStringLiteral("1.200");
    };
    state->newEstimate();
    settle();
    ASSERT_EQ(state->estimates().size(), 3);
    EXPECT_EQ(state->current()->title, "Kostenrahmen");
    EXPECT_EQ(state->current()->basis.bgf, 1200);
    // The next dialog proposes the current BGF.
    EXPECT_EQ(state->newDraft().bgf, "1.200,00");

    // Counted before the deletion, because the question names the lines of the estimate that is
    // about to go.
    const qsizetype lines = state->lines().size();
    state->deleteEstimate();
    settle();
    EXPECT_EQ(host.deleteText, QStringLiteral("„Kostenrahmen“ mit %1 Zeilen wird gelöscht.").arg(lines));
    EXPECT_EQ(state->estimates().size(), 2);
    // The estimate viewed before this one was the older, yet the newest remaining one becomes
    // current: the choice goes by creation and not by viewing history.
    EXPECT_EQ(state->current()->id, newer.id);

    host.confirm = false;
    state->deleteEstimate();
    settle();
    EXPECT_EQ(state->estimates().size(), 2);
}

TEST_F(CostEstimatePanelStateTest, SaveHeadReadsTheFieldsAndRefreshesReferenceQuantitiesOnlyForABasisChange)
{
    CostBasis basis;
    basis.bgf = 1000;
    const CostEstimate e = stored(QStringLiteral("Neubau"), basis);
    // The quantity 999 differs from the BGF of 1000 on purpose. A refresh would overwrite it, so a
    // surviving 999 proves that none took place.
    const QString bgfLine = store.addLine(e.id, QStringLiteral("331"), 999, QStringLiteral("Wände"),
                                          QStringLiteral("m² BGF"), {.unitPrice = 100});
    store.addLine(e.id, QStringLiteral("410"), 5, QStringLiteral("Pumpen"), QStringLiteral("Stk"), {});
    auto state = open();
    // Looks the line up afresh on each call, since a save reloads the list. Nullopt stands for
    // both a missing line and a line without a quantity.
    const auto quantity = [&](const QString& id) {
        for (const CostLine& line : state->lines()) {
            if (line.id == id)
                return line.quantity;
        }
        return std::optional<double>();
    };

    // Factors alone leave the quantity typed by hand.
    state->setHeadText(QStringLiteral("region"), QStringLiteral("1,1"));
    state->setHeadText(QStringLiteral("index"), QStringLiteral("1,05"));
    // The typed factors do not count yet: the line is worked out from the stored estimate, so it
    // still reads 1,000 until saveHead() and the reload have run.
    EXPECT_TRUE(state->factorLine().startsWith(QStringLiteral("Faktor gesamt 1,000 ")));
    state->saveHead();
    settle();
    EXPECT_EQ(quantity(bgfLine), 999);
    // 1.1 × 1.05 × an exchange factor of 1 gives 1.155.
    EXPECT_TRUE(state->factorLine().startsWith(QStringLiteral("Faktor gesamt 1,155 = Regional × Index × Kurs.")));

    // Unreadable text does not stop the save. The region factor becomes 1, which is neutral in the
    // product, VAT 19 and risk 0, while the valid BGF beside them is stored.
    state->setHeadText(QStringLiteral("region"), QStringLiteral("abc"));
    state->setHeadText(QStringLiteral("vat"), QStringLiteral("abc"));
    state->setHeadText(QStringLiteral("risk"), QStringLiteral("abc"));
    state->setHeadText(QStringLiteral("bgf"), QStringLiteral("1.234,5"));
    state->saveHead();
    settle();
    EXPECT_EQ(column(e.id, QStringLiteral("region_factor")), 1);
    EXPECT_EQ(column(e.id, QStringLiteral("vat_pct")), 19);
    EXPECT_EQ(column(e.id, QStringLiteral("risk_pct")), 0);
    EXPECT_EQ(column(e.id, QStringLiteral("bgf")), 1234.5);
    // The line is measured in m² BGF, so its hand-typed 999 is replaced now that the BGF itself
    // has changed to 1234.5.
    EXPECT_EQ(quantity(bgfLine), 1234.5);
    // After the save the field shows the stored number in the panel's own format, not the text as
    // typed.
    EXPECT_EQ(state->headText(QStringLiteral("bgf")), "1.234,50");

    // A cleared BGF clears the value; the result card asks for it.
    state->setHeadText(QStringLiteral("bgf"), QString());
    state->saveHead();
    settle();
    // Empty means no value here, in contrast to the factors, which fall back to a default. With no
    // BGF there is nothing to divide by, so the card shows a request and no figure.
    EXPECT_FALSE(state->current()->basis.bgf);
    EXPECT_EQ(state->perBgfText(), "BGF eintragen für Kosten je m²");

    // Unsaved text goes at the next reload.
    state->setHeadText(QStringLiteral("nuf"), QStringLiteral("77"));
    state->reload();
    settle();
    EXPECT_EQ(state->headText(QStringLiteral("nuf")), QString());
}

TEST_F(CostEstimatePanelStateTest, TheResultCardShowsNetVatGrossAndTheBuildingCostPerBgf)
{
    CostBasis basis;
    basis.bgf = 1200;
    const CostEstimate e = stored(QStringLiteral("Neubau"), basis);
    store.addLine(e.id, QStringLiteral("331"), 1200, QStringLiteral("Wände"), QStringLiteral("m² BGF"),
                  {.unitPrice = 1500});
    store.addLine(e.id, QStringLiteral("410"), 1200, QStringLiteral("Abwasser"), QStringLiteral("m² BGF"),
                  {.unitPrice = 425});
    auto state = open();
    const QList<CostEstimateSumRow> rows = state->sumRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].label, "Summe netto");
    // 1200 × 1500 = 1,800,000 and 1200 × 425 = 510,000 make 2,310,000 net. VAT of 19 % is 438,900,
    // which gives 2,748,900 gross.
    EXPECT_EQ(rows[0].amount, "2.310.000,00 €");
    EXPECT_EQ(rows[1].label, "MwSt 19,0 %");
    EXPECT_EQ(rows[1].amount, "438.900,00 €");
    EXPECT_EQ(rows[2].label, "Gesamt brutto");
    EXPECT_EQ(rows[2].amount, "2.748.900,00 €");
    EXPECT_TRUE(rows[2].emphasised);
    // 2,310,000 / 1200 = 1925. Both lines, from groups 300 and 400, count towards the building
    // cost, and the figure is net.
    EXPECT_EQ(state->perBgfText(), "Bauwerk 1.925,00 € / m² BGF netto");
    // The cached result is the same object until a reload.
    EXPECT_EQ(&state->result(), &state->result());

    state->setHeadText(QStringLiteral("risk"), QStringLiteral("5"));
    state->saveHead();
    settle();
    // A risk above zero puts the reserve directly after the net sum and moves VAT down a row: 5 %
    // of 2,310,000 is 115,500.
    EXPECT_EQ(state->sumRows().value(1).label, "Reserve 5,0 %");
    EXPECT_EQ(state->sumRows().value(1).amount, "115.500,00 €");
}

TEST_F(CostEstimatePanelStateTest, SelectionSurvivesOnlyWhileTheLineExists)
{
    const CostEstimate e = stored(QStringLiteral("Neubau"));
    const QString line =
        store.addLine(e.id, QStringLiteral("331"), 12.5, QStringLiteral("Wände"), QStringLiteral("m²"), {});
    auto state = open();
    state->select(line);
    EXPECT_EQ(state->lineText(QStringLiteral("quantity")), "12,50");
    state->reload();
    settle();
    EXPECT_EQ(state->selectedId(), line);
    // Deleted behind the panel's back, so the selection still points at the line until the reload
    // finds it missing and clears it.
    store.deleteLine(line);
    state->reload();
    settle();
    EXPECT_FALSE(state->selectedId());
    EXPECT_EQ(state->lineText(QStringLiteral("code")), QString());
    // collapsed() hands out the live set, so the insert changes the state itself. Switching to the
    // estimate that is already current must not empty it.
    state->collapsed().insert(QStringLiteral("300"));
    state->switchEstimate(e.id);
    settle();
    EXPECT_TRUE(state->collapsed().contains(QStringLiteral("300")));
}

TEST_F(CostEstimatePanelStateTest, OnlyTheNewestReloadIsTakenOverAndNothingAfterClosing)
{
    const CostEstimate first = stored(QStringLiteral("Eins"));
    auto state = open();
    int applied = 0;
    // Connected after open() has settled, so the first load is not counted and only the reloads
    // below are.
    QObject::connect(state.get(), &CostEstimatePanelState::changed, [&](CostEstimatePanelChanges changes) {
        if (changes.testFlag(CostEstimatePanelChange::estimates))
            ++applied;
    });
    {
        // While the worker is held both reloads are outstanding together. The inner scope ends the
        // hold before settle(), which waits for that same work.
        ZarnTestDatabase::HeldWorker held;
        state->reload();
        // Added between the two reloads, so the result has to come from the second request for the
        // list to be reliably complete.
        stored(QStringLiteral("Zwei"));
        state->reload();
    }
    settle();
    EXPECT_EQ(state->estimates().size(), 2);
    // Two reloads but one change: the result of the overtaken one is dropped without a signal.
    EXPECT_EQ(applied, 1);

    ZarnTestDatabase::HeldWorker held;
    // The save is still waiting when close() comes. Once released, its outcome must neither touch
    // the closed state nor show a snack.
    state->setHeadText(QStringLiteral("bgf"), QStringLiteral("10"));
    state->saveHead();
    state->close();
    held.release();
    settle();
    EXPECT_EQ(state->estimates().size(), 2);
    EXPECT_TRUE(host.snacks.isEmpty());
    (void)first;
}

TEST_F(CostEstimatePanelStateTest, FailuresShowASnackAndKeepTheScreen)
{
    const CostEstimate e = stored(QStringLiteral("Neubau"));
    auto state = open();
    // The trigger aborts every update of an estimate row while reads go on working, so the save
    // fails and the panel stays usable.
    service().database().execute(QStringLiteral("CREATE TRIGGER locked BEFORE UPDATE ON cost_estimates BEGIN "
                                                "SELECT RAISE(ABORT, 'gesperrt'); END"));
    state->setHeadText(QStringLiteral("vat"), QStringLiteral("7"));
    state->saveHead();
    settle();
    ASSERT_EQ(host.snacks.size(), 1);
    EXPECT_TRUE(host.snacks[0].startsWith(QStringLiteral("Kostenermittlung speichern fehlgeschlagen: ")));
    // The typed 7 stays in the field for another try, while current() keeps the stored 19.
    // Reloading after a failed save would lose the input.
    EXPECT_EQ(state->headText(QStringLiteral("vat")), "7");
    EXPECT_EQ(state->current()->vatPct, 19);

    // A first load that fails shows its failure in place of the progress indicator.
    service().database().execute(QStringLiteral("DROP TABLE cost_estimate_lines"));
    auto broken = open();
    // Nothing has ever been loaded, so loading() stays true and loadFailure() tells a failed first
    // load from one still running.
    EXPECT_TRUE(broken->loading());
    ASSERT_TRUE(broken->loadFailure());
    EXPECT_TRUE(broken->loadFailure()->startsWith(QStringLiteral("Kostenermittlung laden fehlgeschlagen: ")));
    (void)e;
}

TEST_F(CostEstimatePanelStateTest, ThePdfIsFiledUnderTheStageAndDayAndOpened)
{
    // Fixes the clock for the rest of the test; the file name contains the day and could not be
    // predicted otherwise.
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 3, 5, 10, 0));
    stored(QStringLiteral("Neubau"));
    auto state = open();
    state->exportPdf();
    settle();
    ASSERT_EQ(host.opened.size(), 1);
    // The folder comes from the project number and the name from the stage, not from the
    // estimate's title "Neubau".
    EXPECT_TRUE(host.opened[0].endsWith(QStringLiteral("Berichte/24-001/Kostenschätzung_2026-03-05.pdf")))
        << host.opened[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(host.opened[0]));
    EXPECT_EQ(host.snacks.value(0), QStringLiteral("PDF gespeichert: ") + host.opened[0]);

    // The same day again replaces the file.
    state->exportPdf();
    settle();
    // The file is opened again under the same path, with no counter added to the name.
    EXPECT_EQ(host.opened.value(1), host.opened[0]);
}

TEST_F(CostEstimatePanelStateTest, AddSaveAndDeleteLines)
{
    CostBasis basis;
    basis.bgf = 1200;
    const CostEstimate e = stored(QStringLiteral("Neubau"), basis);
    auto state = open();
    state->collapsed().insert(QStringLiteral("400"));

    // The "KG" prefix is stripped and leaves 330. A known second-level code also brings its title
    // and unit, and since that unit is m² BGF the quantity is taken from the basis, 1200.
    host.lineCode = QStringLiteral("KG 330");
    state->addLine();
    settle();
    ASSERT_TRUE(state->selected());
    EXPECT_EQ(state->selected()->code, "330");
    EXPECT_EQ(state->selected()->title, "Außenwände / Vertikale Baukonstruktionen, außen");
    EXPECT_EQ(state->selected()->unit, "m² BGF");
    EXPECT_EQ(state->selected()->quantity, 1200);
    EXPECT_EQ(state->result()->groups.value(0).code, "300");
    // Open because it has no unit price yet; the quantity alone does not make a line complete.
    EXPECT_TRUE(CostEstimatePanelState::isOpen(*state->selected()));
    // The next dialog proposes the selected line's second level.
    host.lineCode = QStringLiteral("331");
    state->addLine();
    settle();
    EXPECT_EQ(host.shownPrefill, "330");
    EXPECT_EQ(state->selected()->code, "331");
    // A third-level code is accepted, but it gets no title of its own here, unlike 330 above.
    EXPECT_EQ(state->selected()->title, QString());
    // Blank input counts as no code, so the list stays at the two lines added so far.
    host.lineCode = QStringLiteral("  ");
    state->addLine();
    settle();
    EXPECT_EQ(state->lines().size(), 2);

    // A price shown with two decimals and stored with more: saving without touching it stores
    // it as shown and marks the line as typed by hand; a second save keeps the source.
    const QString id = *state->selectedId();
    // Sets price and source directly, as if a benchmark had been applied, to give the save
    // something to compare the shown text with.
    store.updateLine(id, {{QStringLiteral("unit_price"), 123.456}, {QStringLiteral("source"), QStringLiteral("BKI")}});
    state->reload();
    settle();
    EXPECT_EQ(state->lineText(QStringLiteral("price")), "123,46");
    // An unreadable quantity is stored as none, not as zero and not as the previous value.
    state->setLineText(QStringLiteral("quantity"), QStringLiteral("abc"));
    state->saveLine();
    settle();
    EXPECT_EQ(state->selected()->unitPrice, 123.46);
    EXPECT_EQ(state->selected()->source, "manuell");
    EXPECT_FALSE(state->selected()->quantity);
    store.updateLine(id, {{QStringLiteral("source"), QStringLiteral("BKI")}});
    state->reload();
    settle();
    // The stored 123.46 now equals what the field shows, so the price counts as untouched and the
    // source stays BKI.
    state->saveLine();
    settle();
    EXPECT_EQ(state->selected()->source, "BKI");
    EXPECT_TRUE(state->collapsed().contains(QStringLiteral("400")));

    state->deleteLine();
    settle();
    EXPECT_FALSE(state->selectedId());
    EXPECT_EQ(state->lines().size(), 1);
    (void)e;
}

// The library states that its values include 19 % VAT, so the mid value 119 becomes 119 / 1.19 =
// 100 before it enters the line. The note "(netto)" in the source records the conversion.
TEST_F(CostEstimatePanelStateTest, ABenchmarkWithVatIsTakenOverNet)
{
    CostBasis basis;
    basis.bgf = 1000;
    const CostEstimate e = stored(QStringLiteral("Neubau"), basis);
    // Starts without quantity, title and unit. The 1000 checked below therefore comes from the
    // benchmark's unit m² BGF together with the estimate's basis.
    const QString line = store.addLine(e.id, QStringLiteral("330"), std::nullopt, QString(), QString(), {});
    CostBenchmark value;
    value.code = QStringLiteral("330");
    value.title = QStringLiteral("Außenwände");
    value.unit = QStringLiteral("m² BGF");
    value.mid = 119;
    store.importLibrary({.title = QStringLiteral("BKI 2024"), .source = QStringLiteral("BKI"), .vatIncludedPct = 19},
                        {value});
    auto state = open();
    state->select(line);
    // The benchmarks belong to the selected line's code and have arrived only once this has run.
    settle();
    ASSERT_EQ(state->benchmarks().size(), 1);
    state->applyBenchmark(state->benchmarks()[0], QStringLiteral("mid"));
    settle();
    ASSERT_TRUE(state->selected());
    // Compared with a tolerance, as dividing by 1.19 need not give exactly 100 in binary floating
    // point.
    EXPECT_NEAR(*state->selected()->unitPrice, 100, 1e-9);
    EXPECT_EQ(state->selected()->quantity, 1000);
    EXPECT_TRUE(state->selected()->source.endsWith(QStringLiteral("Mittel (netto)")))
        << state->selected()->source.toStdString();
}

TEST_F(CostEstimatePanelStateTest, GaebCostItemsBecomeLines)
{
    // The three items cover quantity with unit price, total with quantity, and total alone.
    const char* const gaeb = R"(<?xml version="1.0" encoding="UTF-8"?>
<GAEB xmlns="http://www.gaeb.de/GAEB_DA_XML/DA51/3.2">
  <Award><DP>51</DP>
    <ElmtCost>
      <CostElement><ERNo>331</ERNo><LblTx>Tragende Außenwände</LblTx><Qty>100</Qty><QU>m²</QU><UP>240</UP></CostElement>
      <CostElement><ERNo>341</ERNo><LblTx>Innenwände</LblTx><IT>24000</IT><Qty>100</Qty></CostElement>
      <CostElement><ERNo>351</ERNo><LblTx>Decken</LblTx><IT>5000</IT></CostElement>
    </ElmtCost>
  </Award>
</GAEB>)";
    // Without an estimate one is made for the file.
    auto state = open();
    state->importGaebText(QString::fromUtf8(gaeb), QStringLiteral("kosten.x51"));
    settle();
    ASSERT_TRUE(state->current());
    EXPECT_EQ(state->current()->title, "Kostenermittlung aus kosten.x51");
    ASSERT_EQ(state->lines().size(), 3);
    EXPECT_EQ(host.snacks.last(), "3 Kostenzeilen aus kosten.x51 übernommen.");
    for (const CostLine& line : state->lines()) {
        EXPECT_EQ(line.source, "GAEB kosten.x51");
        if (line.code == u"341") {
            // The file gives no unit price for this item, so it is derived from the total: 24000 /
            // 100 = 240.
            EXPECT_EQ(line.unitPrice, 240);
        }
        if (line.code == u"351") {
            // With no quantity to divide by, the line gets quantity 1 and no price, and so counts
            // as open.
            EXPECT_EQ(line.quantity, 1);
            EXPECT_FALSE(line.unitPrice);
            EXPECT_TRUE(CostEstimatePanelState::isOpen(line));
        }
    }
    // A second file adds to the lines already there.
    state->importGaebText(QString::fromUtf8(gaeb), QStringLiteral("kosten.x51"));
    settle();
    EXPECT_EQ(state->lines().size(), 6);

    // A failure part way adds nothing.
    service().database().execute(QStringLiteral("CREATE TRIGGER no_351 BEFORE INSERT ON cost_estimate_lines WHEN "
                                                "NEW.code = '351' BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
    state->importGaebText(QString::fromUtf8(gaeb), QStringLiteral("kosten.x51"));
    settle();
    // The codes before 351 could be inserted, so only a transaction around the whole file keeps
    // them out.
    EXPECT_TRUE(host.snacks.last().startsWith(QStringLiteral("GAEB übernehmen fehlgeschlagen: ")));
    // Reads the table again; without it the check would only show that the screen had not changed.
    state->reload();
    settle();
    EXPECT_EQ(state->lines().size(), 6);

    // The tags do not match, so this is not well-formed XML. The snack is there without settle(),
    // because the text is parsed within the call and no background work is started for it.
    state->importGaebText(QStringLiteral("<GAEB><ERNo>331</GAEB>"), QStringLiteral("kaputt.x51"));
    EXPECT_TRUE(host.snacks.last().startsWith(QStringLiteral("GAEB-Datei nicht lesbar: ")));
    // Well-formed but without a single cost element, which gets its own message and adds no lines.
    state->importGaebText(QStringLiteral("<GAEB><Award><DP>51</DP></Award></GAEB>"), QStringLiteral("leer.x51"));
    EXPECT_EQ(host.snacks.last(), "In leer.x51 keine Kostengruppen nach DIN 276 gefunden.");
    settle();
    EXPECT_EQ(state->lines().size(), 6);
}

TEST_F(CostEstimatePanelStateTest, TheTransferAddsLinesOfOneCodeToTheirChosenPosition)
{
    CostFixture::importItems(service(), {{"ZRNV-000001", "Rohbau", "300", "Baukonstruktionen"},
                                         {"ZRNV-000003", "Technik", "400", "Technik"}});
    const CostEstimate e = store.createEstimate(QStringLiteral("CHF"), project, CostSystem::ebkpH,
                                                QStringLiteral("Umbau"), {.withStarter = false});
    CostEstimate withRisk = e;
    withRisk.riskPct = 10;
    store.saveEstimate(withRisk);
    // Two lines share the code C1: a target is chosen per code, so one choice has to cover both.
    store.addLine(e.id, QStringLiteral("C1"), 1, QStringLiteral("A"), QStringLiteral("Stk"), {.unitPrice = 1000});
    store.addLine(e.id, QStringLiteral("C1"), 1, QStringLiteral("B"), QStringLiteral("Stk"), {.unitPrice = 500});
    store.addLine(e.id, QStringLiteral("C2"), 1, QStringLiteral("offen"), QStringLiteral("Stk"), {});
    auto state = open();
    // No editTransfer is scripted yet, so this run only shows the proposal and writes nothing.
    state->transferToBudget();
    settle();
    ASSERT_TRUE(host.shownTransfer);
    // Refers into the host's record, which the next transfer overwrites, so its checks must come
    // before that.
    const CostBudgetTransfer& shown = *host.shownTransfer;
    ASSERT_EQ(shown.mapping.size(), 2); // the open line is not listed
    EXPECT_EQ(shown.unassigned(), 2);
    // The reserve is part of the budget: (1000 + 500) × 1.10 = 1650.
    EXPECT_DOUBLE_EQ(shown.sum(), 1650);
    // Not applicable because neither listed line has a target yet.
    EXPECT_FALSE(shown.canApply());
    EXPECT_EQ(shown.targets.size(), 2);

    host.editTransfer = [](CostBudgetTransfer& t) {
        t.choices.insert(QStringLiteral("C1"), QStringLiteral("ZRNV-000003"));
    };
    state->transferToBudget();
    settle();
    // Both C1 lines end up on the same position, so their sum is reported for one position and not
    // two.
    EXPECT_EQ(host.snacks.last(), "Budget 1.650,00 CHF auf 1 Controlling-Positionen übernommen.");
    const double budget =
        service()
            .database()
            .rawQuery(QStringLiteral("SELECT budget FROM project_cost_control WHERE project_id = ? AND "
                                     "zarn_id = 'ZRNV-000003'"),
                      {project})
            .first()
            .real(QStringLiteral("budget"));
    EXPECT_DOUBLE_EQ(budget, 1650);

    // With an approved budget the revision comes with the budgets; a failing revision undoes them.
    ZarnTestDatabase::insertRow(service().database(), QStringLiteral("project_budget_revisions"),
                                {{"id", "b1"}, {"project_id", project}, {"revision_no", 1}});
    // Must follow the row inserted above, since the trigger aborts every later insert into this
    // table, including that one.
    service().database().execute(QStringLiteral("CREATE TRIGGER no_revision BEFORE INSERT ON project_budget_revisions "
                                                "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
    // Chooses the other position this time, so a budget that was only partly undone would show as
    // a change. An approved budget also has a reason for its revision.
    host.editTransfer = [](CostBudgetTransfer& t) {
        t.choices.insert(QStringLiteral("C1"), QStringLiteral("ZRNV-000001"));
        t.reason = QStringLiteral("Neue Schätzung");
    };
    state->transferToBudget();
    settle();
    EXPECT_TRUE(host.shownTransfer->approved);
    EXPECT_TRUE(host.snacks.last().startsWith(QStringLiteral("Budget übernehmen fehlgeschlagen: ")));
    // The earlier 1650 is still in place, so the budgets and the revision are written as one unit.
    EXPECT_DOUBLE_EQ(service()
                         .database()
                         .rawQuery(QStringLiteral("SELECT budget FROM project_cost_control WHERE project_id = ? AND "
                                                  "zarn_id = 'ZRNV-000003'"),
                                   {project})
                         .first()
                         .real(QStringLiteral("budget")),
                     1650);

    // Nothing listed: nothing to apply, whatever the flags.
    CostBudgetTransfer empty;
    EXPECT_FALSE(empty.canApply());
    empty.approved = true;
    empty.reason = QStringLiteral("   ");
    EXPECT_FALSE(empty.canApply());
}

} // namespace
