/*
 * Tests the tabs for change orders, dayworks, invoices, awards and cashflow, mostly as single
 * views on a bare page state with a scripted host in place of real dialogs. A test seeds contracts
 * and bookings, opens the state, shows a view and compares its cards, cells and totals. The views
 * share one execution store per state, and its read counter tells whether a step asked the
 * database again or only redrew. Views refer to the state and the state to the host, so they have
 * to go in that order. One test runs the whole page, and the last one the position picker without
 * a database.
 */
#include "costs/controlling/controlling_execution_view.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/ui/zarn_table_view.h"
#include "costs/controlling/controlling_awards_view.h"
#include "costs/controlling/controlling_cashflow_view.h"
#include "costs/controlling/controlling_execution_store.h"
#include "costs/controlling/controlling_page.h"
#include "costs/controlling/controlling_page_state.h"
#include "costs/controlling/controlling_view_parts.h"
#include "costs/controlling/controlling_widget_host.h"
#include "costs/controlling/cost_position_picker.h"
#include "costs/controlling/kpi_card.h"
#include "support/controlling_host_script.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"
#include "support/worker_settle.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ZarnTestIds::project;
const QString first = QStringLiteral("ZRNV-000001");
const QString second = QStringLiteral("ZRNV-000002");

class ControllingExecutionViewTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The codes matter: in the DIN system "300" is a heading and "331" a position below it,
        // which the damage allocation test relies on.
        CostFixture::importItems(service(), {{first, "Baugrube", QStringLiteral("300"), QStringLiteral("Bauwerk")},
                                             {second, "Rohbau", QStringLiteral("331"), QStringLiteral("Wände")}});
        fixture.project();
    }
    void TearDown() override
    {
        // The views hold a reference to the state and the state loads from the database, so they
        // are taken down in exactly this order.
        views.clear();
        state.reset();
        ZarnDatabaseFixture::TearDown();
    }
    ControllingPageState& open()
    {
        state = std::make_unique<ControllingPageState>(
            ControllingProject{project, QStringLiteral("Neubau"), QStringLiteral("24-001")});
        // The host is set before initialize() starts the first load, so that it is in place for
        // whatever the state asks or reports.
        state->setHost(&host);
        state->initialize();
        // EXPECT and not ASSERT, because the function returns a reference and ASSERT would need a
        // void return. The reference is valid until TearDown() or another open() replaces the
        // state.
        EXPECT_TRUE(ZarnSettle::until([this] { return state->started() && !state->loading(); }));
        return *state;
    }
    void settle()
    {
        // The condition is true from the start, so these calls wait for nothing in particular;
        // only the last one waits for the state to finish loading. Its result is dropped, so a
        // timeout shows only in the test's next check. Reads of the execution store have their own
        // pending flags, which tests wait for separately.
        for (int i = 0; i < 3; ++i)
            ZarnSettle::until([] { return true; });
        ZarnSettle::until([this] { return !state->loading(); });
    }
    template <class View> View& show(View* view)
    {
        // Takes ownership first and keeps the view until TearDown(), so several views can be alive
        // on one state. The returned reference stays valid when the vector grows, since only the
        // pointers move.
        views.emplace_back(view);
        view->resize(1100, 640);
        view->show();
        settle();
        // Painted once with its data (the total band and the cells).
        view->grab();
        return *view;
    }
    ControllingExecutionView& execution(const QString& tab)
    {
        // The cast is unchecked: pass only tabs for which the factory builds this class, as the
        // tests do with "Nachträge", "Regie" and "Rechnungen". Awards and cashflow have classes of
        // their own and are created directly.
        return show(static_cast<ControllingExecutionView*>(makeControllingExecutionView(*state, tab)));
    }
    static QStringList cardTexts(const QList<KpiCard*>& cards)
    {
        // Gives one string per card, such as "Genehmigt|1.200,00 €|Kostenstand", so one comparison
        // covers the texts, the order and the number of cards.
        QStringList texts;
        for (const KpiCard* card : cards)
            texts << card->figure().title + QLatin1Char('|') + card->figure().value + QLatin1Char('|') +
                         card->figure().subtitle;
        return texts;
    }
    static QString cellText(const ControllingTableCard* table, int row, int column)
    {
        const ControllingCell* cell = table->model()->cell(row, column);
        // A cell that does not exist gives a marker text, so the comparison fails readably and no
        // null pointer is followed.
        return cell ? cell->text : QStringLiteral("<keine>");
    }
    void link(const QString& claim, const QString& charge)
    {
        // Writes the link directly to the table. The first argument is the claim and the second
        // the charge, and both ids joined form the link's own id.
        db().execute(QStringLiteral("INSERT INTO ava_change_order_links (id, project_id, claim_change_id, "
                                    "charge_change_id, created_at) VALUES (?, ?, ?, ?, '2026-03-01T00:00:00Z')"),
                     {claim + charge, project, claim, charge});
    }
    void decision(const QString& invoice, int stage, const char* decided, const char* at)
    {
        // The id is built from invoice, stage and decision, so several stages of one invoice get
        // different ids. The same three values twice would give the same id.
        db().execute(QStringLiteral("INSERT INTO ava_invoice_approvals (id, invoice_id, stage, decision, by_name, "
                                    "decided_at) VALUES (?, ?, ?, ?, 'Prüfer', ?)"),
                     {invoice + QString::number(stage) + QString::fromLatin1(decided), invoice, stage,
                      QString::fromLatin1(decided), QString::fromLatin1(at)});
    }

    CostFixture fixture{service(), project};
    // Declared before the state, which keeps a pointer to it, and so destroyed after it.
    ControllingHostScript host;
    std::unique_ptr<ControllingPageState> state;
    std::vector<std::unique_ptr<QWidget>> views;
};

TEST_F(ControllingExecutionViewTest, ChangeOrdersWithLinksPillsAndTheGrossBasis)
{
    const CostFixture::Chain a = fixture.contract(QStringLiteral("active"), QStringLiteral("Erdbau GmbH"));
    const CostFixture::Chain b = fixture.contract(QStringLiteral("active"), QStringLiteral("Maler AG"));
    const QString approved = fixture.changeOrder(a, QStringLiteral("approved"), second, 1000, QStringLiteral("Fels"));
    const QString open = fixture.changeOrder(b, QStringLiteral("open"), second, -200, QStringLiteral("Belastung"));
    fixture.changeOrder(a, QStringLiteral("rejected"), second, 300, QStringLiteral("Abgelehnt"));
    link(approved, open);
    // The local string named "open" hides the member function here, hence the explicit this.
    ControllingPageState& page = this->open();
    // The host's scripted answer to editVat(); it has to be set before the call. From here on
    // gross means net times 1.2.
    host.vat = QStringLiteral("20");
    page.editVat();
    page.setGross(true);
    ControllingExecutionView& view = execution(QStringLiteral("Nachträge"));

    // The first card adds up all three entries, including the rejected one: 1000 - 200 + 300 =
    // 1100 net, times 1.2 gives 1320. The second counts only the approved 1000, which gives 1200.
    EXPECT_EQ(cardTexts(view.cards()), (QStringList{QStringLiteral("Nachträge|1.320,00 €|3 Vorgänge"),
                                                    QStringLiteral("Genehmigt|1.200,00 €|Kostenstand")}));
    const ControllingTableCard* table = view.table();
    ASSERT_EQ(table->model()->rowCount(), 3);
    QStringList titles, pills, links;
    for (int row = 0; row < 3; ++row) {
        // The row count asserted above makes it possible to use the cells without a null check.
        // Column 1 holds the title with the link's tip, column 4 the status pill.
        const ControllingCell* title = table->model()->cell(row, 1);
        titles << title->text;
        links << title->leadTip;
        pills << table->model()->cell(row, 4)->text;
    }
    // Newest first.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Abgelehnt"), QStringLiteral("Belastung"), QStringLiteral("Fels")}));
    EXPECT_EQ(pills,
              (QStringList{QStringLiteral("Abgelehnt"), QStringLiteral("Offen"), QStringLiteral("Freigegeben")}));
    // The link is stored once but must show on both of its ends. The rejected entry has none, so
    // its tip is empty.
    EXPECT_EQ(links, (QStringList{QString(), QStringLiteral("Schadensumlage: Nachtrag und Belastung sind verknüpft"),
                                  QStringLiteral("Schadensumlage: Nachtrag und Belastung sind verknüpft")}));
    EXPECT_EQ(table->model()->cell(1, 4)->color, 0xFFF09A28u);
    EXPECT_EQ(table->model()->cell(0, 4)->color, 0xFFD43D3Du);
    EXPECT_EQ(cellText(table, 1, 3), QStringLiteral("-240,00 €"));
    // The charge of -200 net shows as -240 and has a colour of its own; a positive amount carries
    // 0 instead.
    EXPECT_EQ(table->model()->cell(1, 3)->color, 0xFFC0392Bu);
    EXPECT_EQ(table->model()->cell(2, 3)->color, 0u);
    EXPECT_EQ(cellText(table, 2, 2), QStringLiteral("Erdbau GmbH"));
    ASSERT_EQ(table->totals().size(), 4u);
    EXPECT_EQ(table->totals()[3].text, QStringLiteral("1.320,00 €"));

    // The net basis redraws from what was read.
    const int reads = ControllingExecutionStore::of(page).reads();
    page.setGross(false);
    settle();
    // Switching the basis must only recalculate: the read count stays, and the same table now
    // shows 1000 and the net total of 1100.
    EXPECT_EQ(ControllingExecutionStore::of(page).reads(), reads);
    EXPECT_EQ(cellText(table, 2, 3), QStringLiteral("1.000,00 €"));
    EXPECT_EQ(table->totals()[3].text, QStringLiteral("1.100,00 €"));
}

TEST_F(ControllingExecutionViewTest, EmptyListsAndAFailingLoad)
{
    ControllingPageState& page = open();
    ControllingExecutionView& changes = execution(QStringLiteral("Nachträge"));
    EXPECT_EQ(changes.table()->emptyLabel()->text(), QStringLiteral("Noch keine Nachträge vorhanden."));
    EXPECT_EQ(changes.table()->model()->rowCount(), 0);
    EXPECT_EQ(cardTexts(changes.cards()).first(), QStringLiteral("Nachträge|0,00 €|0 Vorgänge"));
    // An empty list is a normal result, so no message may appear.
    EXPECT_TRUE(host.snacks.isEmpty());

    // The tables are dropped after the page has loaded and before the "Regie" view exists, so the
    // failure hits the read that this view starts.
    db().execute(QStringLiteral("DROP TABLE ava_daywork_items"));
    db().execute(QStringLiteral("DROP TABLE ava_dayworks"));
    ControllingExecutionView& dayworks = execution(QStringLiteral("Regie"));
    // After a failed read the table looks just like an empty one; the host's message is what tells
    // the two apart.
    EXPECT_EQ(dayworks.table()->emptyLabel()->text(), QStringLiteral("Noch keine Regie vorhanden."));
    ASSERT_EQ(host.snacks.size(), 1);
    // Only the beginning is compared, because the database's own error text follows it.
    EXPECT_TRUE(host.snacks.first().text.startsWith(QStringLiteral("Regie laden fehlgeschlagen: ")))
        << host.snacks.first().text.toStdString();
    EXPECT_EQ(cardTexts(dayworks.cards()),
              (QStringList{QStringLiteral("Regie|0,00 €|0 Vorgänge"), QStringLiteral("Gesamt|0,00 €|Kostenstand")}));
    // A rebuild of the same version does not ask again.
    const int reads = ControllingExecutionStore::of(page).reads();
    // A second view of the same kind must make do with the outcome already held, even though it
    // was a failure. Otherwise each rebuild would repeat the failing read and its message.
    execution(QStringLiteral("Regie"));
    EXPECT_EQ(ControllingExecutionStore::of(page).reads(), reads);
}

TEST_F(ControllingExecutionViewTest, InvoicesApprovalDotsAndTheDecisionReloads)
{
    const CostFixture::Chain a = fixture.contract(QStringLiteral("active"), QStringLiteral("Erdbau GmbH"));
    // This invoice brings its own gross amount, 1190, which must win over net times the rate. The
    // two below have none, so theirs is calculated.
    const QString received = fixture.invoice(
        a, QStringLiteral("received"), second, 1000,
        {{QStringLiteral("gross_amount"), 1190.0}, {QStringLiteral("title"), QStringLiteral("Abschlag 1")}});
    const QString done = fixture.invoice(a, QStringLiteral("approved"), second, 1000);
    fixture.invoice(a, QStringLiteral("cancelled"), second, 500);
    decision(done, 1, "approved", "2026-03-01T08:00:00Z");
    decision(done, 2, "approved", "2026-03-01T09:00:00Z");
    decision(done, 3, "approved", "2026-03-01T10:00:00Z");
    ControllingPageState& page = open();
    host.vat = QStringLiteral("20");
    page.editVat();
    page.setGross(true);
    ControllingExecutionView& view = execution(QStringLiteral("Rechnungen"));
    // 1190 as stored, 1000 x 1.2 = 1200 and the cancelled 500 x 1.2 = 600 make 2990. Only the
    // approved 1200 counts as released. One invoice is under review: the approved one has passed
    // all its stages and the cancelled one is not counted.
    EXPECT_EQ(cardTexts(view.cards()),
              (QStringList{QStringLiteral("Rechnungen|2.990,00 €|3 Vorgänge"),
                           QStringLiteral("Freigegeben|1.200,00 €|wirksam im Controlling"),
                           QStringLiteral("In Kontrolle|1|Rechnungen mit offener Prüfstufe")}));
    ControllingTableCard* table = view.table();
    ASSERT_EQ(table->model()->rowCount(), 3);
    // Newest first: the cancelled one shows the dash, the others their dots.
    EXPECT_EQ(cellText(table, 0, 4), QStringLiteral("Storniert"));
    EXPECT_EQ(cellText(table, 0, 5), QStringLiteral("–"));
    EXPECT_FALSE(table->model()->cell(0, 5)->dots);
    ASSERT_TRUE(table->model()->cell(1, 5)->dots);
    // All three stages have been approved, so there is no next one. The received invoice below has
    // no decision yet and starts at stage 1.
    EXPECT_FALSE(table->model()->cell(1, 5)->dots->nextStage());
    ASSERT_TRUE(table->model()->cell(2, 5)->dots);
    EXPECT_EQ(table->model()->cell(2, 5)->dots->nextStage(), 1);
    EXPECT_EQ(cellText(table, 2, 3), QStringLiteral("1.190,00 €"));
    EXPECT_EQ(cellText(table, 1, 3), QStringLiteral("1.200,00 €"));

    // A tap on the cancelled one's dash opens nothing; on the dots the dialog with its lines.
    emit table->tapped(0, 5);
    EXPECT_TRUE(host.approvals.isEmpty());
    // Column 4 of the same row is the status pill; only column 5, the one with the dots, opens the
    // dialog.
    emit table->tapped(2, 4);
    EXPECT_TRUE(host.approvals.isEmpty());
    emit table->tapped(2, 5);
    ASSERT_EQ(host.approvals.size(), 1);
    EXPECT_EQ(host.approvals[0].invoiceId, received);
    EXPECT_EQ(host.approvals[0].projectId, project);
    EXPECT_EQ(host.approvals[0].detail, QStringLiteral("Abschlag 1 · 1.190,00 €"));
    EXPECT_TRUE(host.approvals[0].titleSuffix.endsWith(QStringLiteral(" · Erdbau GmbH")));
    settle();
    // Read after the first dialog, which ended without a decision, so the comparison below covers
    // the second tap only.
    const int version = page.executionVersion();

    // A recorded decision: a new version, a reload and one new read that shows it.
    decision(received, 1, "approved", "2026-03-02T08:00:00Z");
    // The decision's row is already in the table when the tap comes; this flag makes the scripted
    // host answer that something was decided. The read that follows can therefore show the new
    // stage.
    host.decide = true;
    const int reads = ControllingExecutionStore::of(page).reads();
    emit table->tapped(2, 5);
    // Checked before settle(): the version rises within the tap itself, and the reload follows
    // from it.
    EXPECT_EQ(page.executionVersion(), version + 1);
    settle();
    // settle() watches only the state's loading, while the store reads the invoices on its own, so
    // its pending flag needs a separate wait.
    ZarnSettle::until([&] { return !ControllingExecutionStore::of(page).pending(QStringLiteral("invoice")); });
    EXPECT_EQ(ControllingExecutionStore::of(page).reads(), reads + 1);
    // The table is still the one from before the decision; the new read is shown in it, and with
    // stage 1 approved the next one is 2.
    ASSERT_TRUE(table->model()->cell(2, 5)->dots);
    EXPECT_EQ(table->model()->cell(2, 5)->dots->nextStage(), 2);
}

TEST_F(ControllingExecutionViewTest, ListEntriesReadTheValuesAsTheRowMapsDo)
{
    const CostFixture::Chain a = fixture.contract(QStringLiteral("active"), QStringLiteral("Erdbau GmbH"));
    const CostFixture::Chain b = fixture.contract(QStringLiteral("active"), QStringLiteral("Maler AG"));
    const QString whole = fixture.invoice(a, QStringLiteral("received"), second, 1000);
    const QString texts = fixture.invoice(b, QStringLiteral("approved"), second, 1000);
    fixture.invoice(b, QStringLiteral("paid"), second, 1000, {{QStringLiteral("gross_amount"), 1190.5}});
    const QString change = fixture.changeOrder(a, QStringLiteral("open"), second, 10);
    // Values the columns' types do not hold: an integer, texts with and without a number, a blob.
    db().execute(QStringLiteral("UPDATE ava_invoices SET amount = 12, gross_amount = 'brutto' WHERE id = ?"), {whole});
    db().execute(QStringLiteral("UPDATE ava_invoices SET amount = '1e3 €', gross_amount = X'3132', status = 7, "
                                "title = X'C3A4' WHERE id = ?"),
                 {texts});
    db().execute(QStringLiteral("UPDATE ava_change_orders SET amount = ' 2.5' WHERE id = ?"), {change});
    // Finds the bidder by name, so it has to run after the contract that creates it. The name is
    // stored as a blob, which both ways of reading must turn into text.
    db().execute(QStringLiteral("UPDATE ava_bidders SET name = X'4DC3A46C6572' WHERE name = 'Maler AG'"));

    CostControllingRepository repository(service());
    for (const QString& kind : {QStringLiteral("invoice"), QStringLiteral("change")}) {
        // The same data is read twice, once as generic row maps and once as typed entries.
        // Whatever conversion the maps apply to odd values, the entries must come to the same
        // result, in the same order.
        const ZarnRows rows = repository.avaExecutionEntries(project, kind);
        const QList<ControllingExecution::Entry> entries = repository.avaExecutionListEntries(project, kind);
        ASSERT_EQ(entries.size(), rows.size()) << kind.toStdString();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const ZarnRow& row = rows[i];
            const ControllingExecution::Entry& entry = entries[i];
            // Names the kind and the index in each failure message, since the checks run in a
            // nested loop.
            const std::string where = kind.toStdString() + " " + std::to_string(i);
            EXPECT_EQ(entry.id, row.text(QStringLiteral("id"))) << where;
            EXPECT_EQ(entry.code, row.text(QStringLiteral("code"))) << where;
            EXPECT_EQ(entry.title, row.text(QStringLiteral("title"))) << where;
            EXPECT_EQ(entry.status, row.text(QStringLiteral("status"))) << where;
            EXPECT_EQ(entry.amount, row.real(QStringLiteral("amount"))) << where;
            EXPECT_EQ(entry.grossAmount, row.real(QStringLiteral("gross_amount"))) << where;
            EXPECT_EQ(entry.bidderName, row.text(QStringLiteral("bidder_name"))) << where;
        }
    }
    // The loop proves only that both ways agree; they could still be wrong together, so some
    // values are fixed here. Newest come first: index 0 is the paid invoice, 1 the one with texts
    // and blobs, 2 the one whose amount was set to the integer 12.
    const QList<ControllingExecution::Entry> invoices = repository.avaExecutionListEntries(project, "invoice");
    ASSERT_EQ(invoices.size(), 3);
    EXPECT_EQ(invoices[0].grossAmount, 1190.5);
    EXPECT_EQ(invoices[1].title, QStringLiteral("ä"));
    EXPECT_EQ(invoices[1].status, QStringLiteral("7"));
    EXPECT_EQ(invoices[1].bidderName, QStringLiteral("Mäler"));
    EXPECT_EQ(invoices[2].amount, 12.0);
}

TEST_F(ControllingExecutionViewTest, DamageAllocationPicksAmongNonHeadingRowsAndNotices)
{
    fixture.contract(QStringLiteral("active"), QStringLiteral("Erdbau GmbH"));
    ControllingPageState& page = open();
    page.setSystem(QStringLiteral("DIN"));
    settle();
    ControllingExecutionView& view = execution(QStringLiteral("Nachträge"));
    auto* notices = view.findChild<QWidget*>(QStringLiteral("controlling.notices"));
    ASSERT_TRUE(notices);
    ASSERT_TRUE(view.findChild<QWidget*>(QStringLiteral("controlling.damage")));
    ControllingExecutionStore& store = ControllingExecutionStore::of(page);
    // Called on the store directly, so the test depends on what the action does and not on where
    // its button sits. The host records the project it is asked to show notices for.
    store.showNotices();
    EXPECT_EQ(host.notices, QStringList{project});

    // Cancelled picker: nothing reloads.
    const int version = page.executionVersion();
    // No pick is scripted yet, so the picker ends without a choice. The host still records the
    // request and the rows it was offered.
    store.allocateDamage();
    ASSERT_EQ(host.allocations.size(), 1);
    EXPECT_EQ(host.allocations[0].number, QStringLiteral("24-001"));
    ASSERT_EQ(host.pickerCandidates.size(), 1);
    QStringList codes;
    for (const ControllingRow& row : host.pickerCandidates[0])
        codes << row.displayCode;
    // "300" is a heading in this system and must not be offered as a target, while the position
    // "331" must be.
    EXPECT_FALSE(codes.contains(QStringLiteral("300")));
    EXPECT_TRUE(codes.contains(QStringLiteral("331")));
    EXPECT_EQ(page.executionVersion(), version);

    // The pick is an index into the offered rows. The codes were collected from them in the same
    // order, so the position in one list is valid for the other.
    host.pick = codes.indexOf(QStringLiteral("331"));
    host.allocate = true;
    store.allocateDamage();
    ASSERT_TRUE(host.allocationPick);
    EXPECT_EQ(host.allocationPick->zarnId, second);
    EXPECT_EQ(page.executionVersion(), version + 1);
    // Lets the reload started by the allocation finish before TearDown() removes the state.
    settle();
}

TEST_F(ControllingExecutionViewTest, AwardsCardsBannerAndTotals)
{
    const CostFixture::Chain a = fixture.contract();
    fixture.lvPosition(a, first, 400);
    ControllingPageState& page = open();
    // Shown while there is a bill position of 400 but no award, so the table is empty and yet has
    // totals: 400 against 0 gives a difference of -400.
    ControllingAwardsView& none = show(new ControllingAwardsView(page));
    EXPECT_EQ(none.table()->emptyLabel()->text(), QStringLiteral("Noch keine Vergaben aus AVA vorhanden."));
    ASSERT_EQ(none.table()->totals().size(), 5u);
    EXPECT_EQ(none.table()->totals()[2].text, QStringLiteral("400,00 €"));
    EXPECT_EQ(none.table()->totals()[3].text, QStringLiteral("0,00 €"));
    EXPECT_EQ(none.table()->totals()[4].text, QStringLiteral("-400,00 €"));
    auto* banner = none.findChild<QLabel*>(QStringLiteral("controlling.awards.banner.text"));
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->text(),
              QStringLiteral("Kein Budget hinterlegt: Eine belastbare Budgetabweichung kann nicht berechnet werden."));

    fixture.contractItem(a, second, 1500, 1200);
    // Both additions go straight to the database, so the open view can show them only after the
    // reload below.
    CostControllingRepository(service()).saveProjectCostControl(second, project, {{QStringLiteral("budget"), 1000.0}});
    page.reload();
    settle();
    ASSERT_EQ(none.table()->model()->rowCount(), 1);
    EXPECT_EQ(cellText(none.table(), 0, 0), second);
    EXPECT_EQ(cellText(none.table(), 0, 3), QStringLiteral("1.200,00 €"));
    EXPECT_EQ(none.findChild<KpiCard*>(QStringLiteral("controlling.awards.card.0"))->figure().subtitle,
              QStringLiteral("1 Kostenpositionen"));
    // Looked up again after the reload and not taken from the earlier pointer, which would be
    // stale if the banner had been rebuilt.
    banner = none.findChild<QLabel*>(QStringLiteral("controlling.awards.banner.text"));
    ASSERT_TRUE(banner);
    // The excess of 500 over the budget of 1000 means a forecast of 1500. That is the first amount
    // given to contractItem(), not the 1200 shown in the table's amount column.
    EXPECT_EQ(banner->text(), QStringLiteral("Budgetüberschreitung: Die aktuelle Kostenprognose liegt 500,00 € über "
                                             "dem Budget."));
}

TEST_F(ControllingExecutionViewTest, CashflowLoadsOnceAndShowsItsParts)
{
    const CostFixture::Chain a = fixture.contract(QStringLiteral("active"), QStringLiteral("Erdbau GmbH"));
    // The due date lies far in the past, so the coloured date below does not depend on the day the
    // test runs.
    fixture.invoice(a, QStringLiteral("approved"), second, 1000,
                    {{QStringLiteral("payable_gross"), 1190.0},
                     {QStringLiteral("invoice_no"), QStringLiteral("AR-1")},
                     {QStringLiteral("due_date"), QStringLiteral("2020-01-10")}});
    fixture.invoice(a, QStringLiteral("received"), second, 300);
    ControllingPageState& page = open();
    ControllingCashflowView& view = show(new ControllingCashflowView(page));
    // Only the approved invoice is listed; the received one over 300 must not appear.
    ASSERT_EQ(view.table()->model()->rowCount(), 1);
    EXPECT_EQ(cellText(view.table(), 0, 0), QStringLiteral("AR-1 · Rechnung"));
    EXPECT_EQ(cellText(view.table(), 0, 3), QStringLiteral("10.01.2020"));
    EXPECT_EQ(view.table()->model()->cell(0, 3)->color, 0xFFD43D3Du);
    EXPECT_EQ(cellText(view.table(), 0, 5), QStringLiteral("–"));
    EXPECT_EQ(cellText(view.table(), 0, 6), QStringLiteral("Freigegeben"));
    EXPECT_EQ(view.cards()[0]->figure().subtitle, QStringLiteral("1 Rechnungen"));
    EXPECT_EQ(view.cards()[3]->figure().value, QStringLiteral("1.190,00 €"));
    // isVisibleTo() asks whether the notice would show whenever its view does, so the result does
    // not depend on the window itself being visible.
    EXPECT_FALSE(view.notice()->isVisibleTo(&view));
    ASSERT_EQ(view.monthList()->months().size(), 1u);

    // The amount toggle reads nothing again; a reload does.
    ControllingExecutionStore& store = ControllingExecutionStore::of(page);
    const int reads = store.reads();
    page.setGross(true);
    settle();
    EXPECT_EQ(store.reads(), reads);
    EXPECT_EQ(view.cards()[0]->figure().value, QStringLiteral("1.190,00 €"));
    page.reload();
    settle();
    // One reload costs exactly one read, whereas the switch to gross above cost none.
    EXPECT_EQ(store.reads(), reads + 1);

    db().execute(QStringLiteral("DROP TABLE ava_invoice_credit_notes"));
    page.reload();
    settle();
    // The failing read may still be running after settle(), so the store's own flag is awaited.
    // The failure then appears in the view's error label, where the execution lists send a message
    // to the host.
    ZarnSettle::until([&] { return !store.cashflowPending(); });
    EXPECT_TRUE(view.errorLabel()->text().startsWith(QStringLiteral("Cashflow konnte nicht geladen werden:\n")));
}

TEST_F(ControllingExecutionViewTest, ThePageShowsTheFiveTabs)
{
    // A local page with the real widget host and an empty message callback. It is destroyed at the
    // end of the test body and so before TearDown() takes the database away; the fixture's own
    // state stays unused.
    ControllingPage page({project, QStringLiteral("Neubau"), QStringLiteral("24-001")},
                         std::make_unique<ControllingWidgetHost>(nullptr, ControllingWidgetHost::Snack()));
    page.resize(1280, 800);
    page.show();
    ASSERT_TRUE(ZarnSettle::until([&] { return page.state().started() && !page.state().loading(); }));
    const std::pair<const char*, const char*> tabs[] = {{"Vergaben (AVA)", "controlling.view.awards"},
                                                        {"Nachträge", "controlling.view.change"},
                                                        {"Regie", "controlling.view.daywork"},
                                                        {"Rechnungen", "controlling.view.invoice"},
                                                        {"Cashflow", "controlling.view.cashflow"}};
    for (const auto& [tab, name] : tabs) {
        // The tab names contain umlauts and are decoded as UTF-8; the object names are plain
        // ASCII.
        page.state().setTab(QString::fromUtf8(tab));
        ZarnSettle::until([] { return true; });
        ASSERT_TRUE(page.tabView()) << tab;
        EXPECT_EQ(page.tabView()->objectName(), QString::fromLatin1(name)) << tab;
        // Painting is part of the test: each view has to draw itself on an almost empty project
        // without crashing.
        page.grab();
    }
}

TEST(CostPositionPickerTest, FiltersTheFirst200AndReturnsTheTappedRow)
{
    ControllingRows candidates;
    // Makes the codes 400 to 649. Every fiftieth row, at 0, 50, 100, 150 and 200, gets the title
    // searched for below, and the last of these lies beyond the first 200 rows.
    for (int i = 0; i < 250; ++i) {
        ControllingRow row;
        row.zarnId = QStringLiteral("Z-%1").arg(i);
        row.displayCode = QString::number(400 + i);
        row.displayTitle = i % 50 == 0 ? QStringLiteral("Bewehrung KG") : QStringLiteral("Beton");
        candidates.append(row);
    }
    std::optional<ControllingRow> picked;
    bool answered = false;
    // The answer comes through a callback, and an empty optional would be an answer too, so a
    // separate flag records that it was called. Both variables are captured by reference, so the
    // test must not end before the call.
    CostPositionPicker::open(nullptr, candidates, [&](std::optional<ControllingRow> row) {
        answered = true;
        picked = row;
    });
    CostPositionPicker* picker = nullptr;
    // Opened without a parent, the picker can only be found among the application's top-level
    // windows.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<CostPositionPicker*>(top); dialog && dialog->isVisible())
            picker = dialog;
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Kostenposition wählen"));
    EXPECT_EQ(picker->searchField()->placeholderText(), QStringLiteral("Code oder Bezeichnung"));
    EXPECT_EQ(picker->matches().size(), 200);
    EXPECT_EQ(picker->list()->model()->rowCount(), 200);
    picker->searchField()->setText(QStringLiteral("kg"));
    // Five matches, not four: the text is compared with all 250 candidates and the limit of 200
    // applies to the result. Lower-case "kg" also finds "KG".
    ASSERT_EQ(picker->matches().size(), 5);
    // Row 1 of the filtered list is candidate 50, hence code 400 + 50. choose(1) below counts in
    // this filtered list as well and must return "Z-50", not "Z-1".
    EXPECT_EQ(picker->list()->model()->index(1, 0).data().toString(), QStringLiteral("450 · Bewehrung KG"));
    picker->choose(1);
    ZarnSettle::until([&] { return answered; });
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->zarnId, QStringLiteral("Z-50"));
}

} // namespace
