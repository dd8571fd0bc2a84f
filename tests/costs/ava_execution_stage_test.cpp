/*
 * Tests the lists of change orders, dayworks and invoices on the AVA page, and the state's flows
 * that add entries and change their status. Most tests seed a project with contracts, write
 * entries straight through the repository, then open the page and read the model, tiles and footer
 * of the loaded stage. Others leave the page out and give the state a host that lives on the
 * test's stack, which must be detached before the test ends. Work runs on background workers, so
 * results are read after drainWorkers or inside a settle loop.
 */
#include "costs/ava_execution_stage.h"

#include "core/ava/ava_page_rules.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/master_classification_service.h"
#include "core/format/zarn_format.h"
#include "core/ui/zarn_table_view.h"
#include "core/util/zarn_clock.h"
#include "costs/ava_page.h"
#include "costs/ava_test_support.h"
#include "costs/controlling/invoice_details_editor.h"
#include "support/ava_fixture.h"
#include "support/database_fixture.h"

#include <QAbstractButton>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

// The scripted host with the new entry dialog answered by `entry` (none: cancelled) and the review
// editor recorded.
class ExecutionHost : public ScriptedAvaHost {
public:
    using ScriptedAvaHost::ScriptedAvaHost;

    // Stays in place after an answer, so the same input serves every later request until a test
    // changes it.
    std::optional<ExecutionEntryInput> entry;
    QList<ExecutionEntryRequest> asked;
    QStringList editors;

    void askExecutionEntry(const ExecutionEntryRequest& request,
                           std::function<void(std::optional<ExecutionEntryInput>)> answer) override
    {
        // The request is recorded before it is answered, so it can be checked even when the answer
        // is a cancel.
        asked.append(request);
        answer(entry);
    }
    void editInvoiceDetails(const InvoiceDetailsRequest& request, std::function<void(bool)>) override
    {
        // The callback is not called. The tests see which invoice was opened, and nothing that
        // would follow the closing of the editor takes place.
        editors << request.invoiceId;
    }
};

class AvaExecutionStageTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnFormat::useCurrency(QStringLiteral("EUR"));
    }
    void TearDown() override
    {
        // The page is destroyed before the workers are drained, and both happen before the base
        // class tears the database fixture down.
        shown.reset();
        drainWorkers();
        ZarnDatabaseFixture::TearDown();
    }
    void seed(AvaFixture::Until until = AvaFixture::Until::contracts)
    {
        material = AvaFixture::seed(service(), QStringLiteral("p1"), until);
        CostControllingRepository costs(service());
        // An entry needs a cost position from the classification, so that is seeded here and its
        // first ZARNOVA row serves all entries of the test.
        MasterClassificationService(costs).ensureSeeded();
        item = costs.classificationRows(1, {}, QStringLiteral("ZARNOVA")).front();
    }
    // Writes past the state, so no reload is raised. An entry created after the page is open shows
    // up once the test calls raiseReload. `contract` is an index into the seeded contracts, so the
    // seed must have got as far as contracts.
    QString create(const QString& kind, const QString& title, double amount, int contract = 0)
    {
        return CostControllingRepository(service()).createAvaExecutionEntry(
            material.contracts[contract], item.text("zarn_id"), kind, "p1", title, amount);
    }
    void setInvoice(const QString& id, const QString& status, const QVariant& due = {}, const QVariant& gross = {})
    {
        // COALESCE keeps the stored value where null is passed, so an omitted due date or gross
        // amount stays as it was. A gross amount of 0.0 is not null and is written.
        db().execute("UPDATE ava_invoices SET status = ?, due_date = COALESCE(?, due_date), gross_amount = "
                     "COALESCE(?, gross_amount) WHERE id = ?",
                     {status, due, gross, id});
    }
    // The page on stage 8, 9 or 10 once its list has arrived.
    AvaExecutionStage* open(int stage)
    {
        // A fresh state is made for each opened page. The host goes to the page, and `host` stays
        // as a plain pointer for setting answers and reading records.
        state = std::make_shared<AvaPageState>(AvaProject{QStringLiteral("p1"), {}, {}});
        auto owned = std::make_unique<ExecutionHost>(log);
        host = owned.get();
        shown = std::make_unique<AvaPage>(state, std::move(owned));
        shown->resize(1280, 800);
        shown->show();
        shown->findChild<QAbstractButton*>("ava.nav." + QString::number(stage))->click();
        return loadedStage();
    }
    AvaExecutionStage* loadedStage()
    {
        // Gives the visible stage once its list is loaded, or null when the wait runs out. `found`
        // is cleared in each round so that no stage from an earlier round is returned.
        AvaExecutionStage* found = nullptr;
        settle([&] {
            found = nullptr;
            for (AvaExecutionStage* s : shown->findChildren<AvaExecutionStage*>())
                if (s->isVisibleTo(shown.get()) && s->loaded())
                    found = s;
            return found != nullptr;
        });
        return found;
    }
    // Waits for the stage's next answer after a change.
    bool reloaded(AvaExecutionStage* stage, const std::function<bool()>& until)
    {
        // The stage may still count as loaded with its old list, so `until` has to name the
        // expected change. Draining in each round lets the workers' results arrive.
        return settle([&] {
            drainWorkers();
            return until() && stage->loaded();
        });
    }
    static QString visibleText(AvaExecutionStage* stage)
    {
        // The stack shows either a message label or the table. An empty result means that
        // something other than a label is in front.
        auto* stack = stage->findChild<QStackedWidget*>();
        if (auto* label = qobject_cast<QLabel*>(stack->currentWidget()))
            return label->text();
        return {};
    }
    static QStringList tileTexts(AvaExecutionStage* stage)
    {
        QStringList texts;
        for (auto* tile : stage->findChildren<AvaExecutionTile*>())
            texts << tile->tile().label + ": " + tile->valueText();
        return texts;
    }
    // Looks the column up by its kind, so the tests do not depend on the order of columns, which
    // can differ between stages.
    int column(AvaExecutionStage* stage, AvaExecutionColumn kind) const { return stage->model()->columnOf(kind); }
    QPoint cellPoint(AvaExecutionStage* stage, int row, AvaExecutionColumn kind, int dx = -1)
    {
        // With a negative `dx` the point is the middle of the cell. Otherwise it lies `dx` pixels
        // from the left edge, which lets a test hit one of several icons in the same cell.
        const QRect cell = stage->table()->visualRect(stage->model()->index(row, column(stage, kind)));
        return dx < 0 ? cell.center() : QPoint(cell.left() + dx, cell.center().y());
    }

    AvaFixture::Seed material;
    ZarnRow item;
    std::shared_ptr<AvaHostLog> log = std::make_shared<AvaHostLog>();
    ExecutionHost* host = nullptr;
    std::shared_ptr<AvaPageState> state;
    std::unique_ptr<AvaPage> shown;
};

} // namespace

TEST_F(AvaExecutionStageTest, InvoiceListWithOneEntryAndWithNone)
{
    seed();
    AvaExecutionStage* stage = open(10);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(visibleText(stage), "Noch keine Rechnungen vorhanden.");
    EXPECT_EQ(stage->footerText(), "0 Einträge · Stornierte und abgelehnte zählen nicht");
    EXPECT_EQ(tileTexts(stage),
              QStringList({"Freigegeben/bezahlt netto: 0,00 €", "Summe netto: 0,00 €", "Summe brutto: 0,00 €"}));

    create("invoice", "Abschlag 1", 1000);
    // The entry was written past the state, so the open page has to be told to load again.
    state->raiseReload();
    ASSERT_TRUE(reloaded(stage, [&] { return stage->model()->rowCount() == 1; }));
    EXPECT_EQ(stage->footerText(), "1 Eintrag · Stornierte und abgelehnte zählen nicht");
    EXPECT_EQ(stage->findChild<QStackedWidget*>()->currentWidget(), stage->table());
    const AvaPageRules::ExecutionLine& line = stage->model()->at(0);
    EXPECT_EQ(line.code, "RE-001");
    EXPECT_EQ(line.subline, "Teilrechnung");
    EXPECT_EQ(stage->model()->index(0, 0).data(zarnRole(AvaExecutionRole::approvalKey)).toString(),
              "ava.approval.RE-001");
    // The new invoice has a net amount of 1000 and no gross amount set by the test, and the gross
    // tile shows 1000 as well. It is not approved yet, so the first tile stays at zero.
    EXPECT_EQ(tileTexts(stage), QStringList({"Freigegeben/bezahlt netto: 0,00 €", "Summe netto: 1.000,00 €",
                                             "Summe brutto: 1.000,00 €"}));
}

TEST_F(AvaExecutionStageTest, CancelledAndPartlyPaidInvoicesInTheTilesAndTheApprovalColumn)
{
    seed();
    const QString cancelled = create("invoice", "Storniert", 500);
    const QString partly = create("invoice", "Teilbezahlt", 200);
    const QString zeroGross = create("invoice", "Ohne Brutto", 40);
    setInvoice(cancelled, "cancelled", {}, 600.0);
    setInvoice(partly, "partially_paid", {}, 240.0);
    // The gross amount is stored as zero here, not left out, to see what the list makes of it.
    setInvoice(zeroGross, "received", {}, 0.0);
    AvaExecutionStage* stage = open(10);
    ASSERT_NE(stage, nullptr);
    ASSERT_EQ(stage->model()->rowCount(), 3);
    // The footer counts all three rows, although the cancelled one is left out of the sums.
    EXPECT_EQ(stage->footerText(), "3 Einträge · Stornierte und abgelehnte zählen nicht");
    // Net is 200 + 40 = 240, without the cancelled 500. Gross is 240 + 40 = 280, because the
    // stored gross of 0 gives way to the net amount of 40. The partly paid invoice does not count
    // as approved or paid.
    EXPECT_EQ(tileTexts(stage),
              QStringList({"Freigegeben/bezahlt netto: 0,00 €", "Summe netto: 240,00 €", "Summe brutto: 280,00 €"}));
    const int at = stage->model()->indexOf(cancelled);
    // The empty key means that a cancelled invoice offers no approval, so the click below falls
    // through to the editor.
    EXPECT_TRUE(stage->model()->index(at, 0).data(zarnRole(AvaExecutionRole::approvalKey)).toString().isEmpty());
    EXPECT_FALSE(stage->model()->at(at).overdue);
    // A tap on the cancelled invoice's approval cell opens no dialog but its editor.
    QTest::mouseClick(stage->table()->viewport(), Qt::LeftButton, {},
                      cellPoint(stage, at, AvaExecutionColumn::approval));
    EXPECT_TRUE(log->approvals.isEmpty());
    EXPECT_EQ(host->editors, QStringList({cancelled}));
    EXPECT_EQ(stage->model()->at(stage->model()->indexOf(zeroGross)).gross, 40);
}

TEST_F(AvaExecutionStageTest, OverdueByAFixedClockAndADraftShownAsReceived)
{
    seed();
    // The clock is fixed before the page loads, because overdue is judged against this day, 10
    // March.
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 3, 10, 9, 30));
    const QString late = create("invoice", "Freigegeben, gestern fällig", 10);
    const QString paid = create("invoice", "Bezahlt, gestern fällig", 10);
    const QString today = create("invoice", "Heute fällig", 10);
    const QString draft = create("invoice", "Entwurf", 10);
    // The three dated invoices cover the limits of the rule: approved and due on the 9th is
    // overdue, paid and due on the 9th is not, and approved and due on the 10th, the current day,
    // is not yet.
    setInvoice(late, "approved", "2026-03-09");
    setInvoice(paid, "paid", "2026-03-09");
    setInvoice(today, "approved", "2026-03-10");
    setInvoice(draft, "draft");
    AvaExecutionStage* stage = open(10);
    ASSERT_NE(stage, nullptr);
    // Finds the line by invoice id, since the order of rows in the list is not what is tested
    // here.
    const auto line = [&](const QString& id) { return stage->model()->at(stage->model()->indexOf(id)); };
    EXPECT_TRUE(line(late).overdue);
    EXPECT_EQ(line(late).due, "09.03.2026");
    EXPECT_FALSE(line(paid).overdue);
    EXPECT_FALSE(line(today).overdue);
    // The stored status is still "draft", and the list shows it as "received".
    EXPECT_EQ(line(draft).status, "received");
    EXPECT_EQ(line(draft).due, "–");

    // The caller owns the menu, so it is held in a unique_ptr.
    std::unique_ptr<QMenu> menu(stage->statusMenu(stage->model()->indexOf(draft)));
    QStringList entries;
    // The star marks the entry flagged as current. For the draft that is "received", and "draft"
    // itself is not on offer.
    for (QWidget* entry : menu->findChildren<QWidget*>(QRegularExpression("^ava\\.status\\.")))
        entries << entry->objectName() + (entry->property("current").toBool() ? "*" : "");
    EXPECT_EQ(entries, QStringList({"ava.status.received*", "ava.status.in_review", "ava.status.corrected",
                                    "ava.status.approved", "ava.status.partially_paid", "ava.status.paid",
                                    "ava.status.cancelled"}));
    // The shown status chosen again does nothing.
    const int counter = state->reloadCounter();
    // The choice is compared with the shown status and not with the stored "draft", so nothing is
    // written and no reload is raised.
    stage->chooseStatus(stage->model()->indexOf(draft), "received");
    drainWorkers();
    EXPECT_EQ(state->reloadCounter(), counter);
}

TEST_F(AvaExecutionStageTest, ChangeOrdersOfAnAllocationShareTheLinkAndTheirStatus)
{
    seed();
    create("change", "Mehrmengen", 300);
    ControllingWorkflowRepository workflow(service());
    // One allocation yields two change orders, a claim on the first contract and a charge on the
    // second.
    DamageAllocationInput input;
    input.projectId = "p1";
    input.claimContractId = material.contracts[0];
    input.chargeContractId = material.contracts[1];
    input.title = "Estrich erneuern";
    input.cause = "Leitungsschaden";
    input.zarnId = item.text("zarn_id");
    input.amount = 1200;
    const DamageAllocationIds ids = workflow.createDamageAllocation(input, {"Anna", "local:anna"});

    AvaExecutionStage* stage = open(8);
    ASSERT_NE(stage, nullptr);
    EXPECT_NE(stage->findChild<QAbstractButton*>("ava.notices"), nullptr);
    EXPECT_NE(stage->findChild<QAbstractButton*>("ava.damage"), nullptr);
    AvaExecutionModel* model = stage->model();
    // The three rows are the plain change order made above and the two from the allocation. Just
    // those two carry the link mark.
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_TRUE(model->at(model->indexOf(ids.claimId)).linked);
    EXPECT_TRUE(model->at(model->indexOf(ids.chargeId)).linked);
    EXPECT_EQ(std::count_if(model->rows().begin(), model->rows().end(), [](const auto& l) { return l.linked; }), 2);
    // The claim and its charge cancel out.
    EXPECT_EQ(tileTexts(stage), QStringList({"Freigegeben netto: 0,00 €", "Summe netto: 300,00 €"}));

    // The list stays the same model across the reload: selection and rows by id, no reset.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    // The row is selected before the change, to see that the selection follows the entry through
    // the reload.
    stage->table()->selectRow(model->indexOf(ids.chargeId));
    stage->chooseStatus(model->indexOf(ids.claimId), "approved");
    // The status was set on the claim, but the wait looks at the charge, so it ends when the
    // change has reached the partner. Rows are looked up by id again each time because a reload
    // may move them.
    ASSERT_TRUE(reloaded(stage, [&] { return model->at(model->indexOf(ids.chargeId)).status == "approved"; }));
    EXPECT_EQ(model->at(model->indexOf(ids.claimId)).status, "approved");
    EXPECT_EQ(resets.count(), 0);
    // The stage widget also survives the reload, so the pointers to it and its model stay usable
    // for the second change.
    EXPECT_EQ(stage, loadedStage());
    EXPECT_EQ(stage->table()->selectionModel()->selectedRows().value(0).row(), model->indexOf(ids.chargeId));

    // A status chosen on the charge reaches the claim too.
    stage->chooseStatus(model->indexOf(ids.chargeId), "rejected");
    ASSERT_TRUE(reloaded(stage, [&] { return model->at(model->indexOf(ids.claimId)).status == "rejected"; }));
    EXPECT_EQ(model->at(model->indexOf(ids.chargeId)).status, "rejected");
}

TEST_F(AvaExecutionStageTest, InvoiceCellsLeadToApprovalDocumentAndEditor)
{
    seed();
    const QString id = create("invoice", "Abschlag", 100);
    AvaExecutionStage* stage = open(10);
    ASSERT_NE(stage, nullptr);
    QWidget* viewport = stage->table()->viewport();
    // A newly received invoice can be approved, so a click on this cell asks for the approval and
    // does not open the editor.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellPoint(stage, 0, AvaExecutionColumn::approval));
    ASSERT_EQ(log->approvals.size(), 1);
    EXPECT_EQ(log->approvals[0].invoiceId, id);
    // The icon 20 pixels from the left opens the document. This invoice has none, and the message
    // can be read after the workers are drained.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellPoint(stage, 0, AvaExecutionColumn::actions, 20));
    drainWorkers();
    EXPECT_EQ(log->snacks.value(0), "Noch kein Rechnungsdokument hinterlegt.");
    // The icon at 52 pixels opens the editor, and so does a click on the title cell, which is why
    // the id is recorded twice below.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellPoint(stage, 0, AvaExecutionColumn::actions, 52));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellPoint(stage, 0, AvaExecutionColumn::title));
    EXPECT_EQ(host->editors, QStringList({id, id}));
}

TEST_F(AvaExecutionStageTest, NewEntriesAreNumberedPerKindWithTheStageLabelAsTitle)
{
    seed();
    AvaExecutionStage* stage = open(8);
    ASSERT_NE(stage, nullptr);
    // Plays one complete entry: it sets the dialog's answer, runs the flow to its end and returns
    // the first row of that kind. The second call gets NT-002 back, so the newest entry is
    // expected in front.
    const auto save = [&](const QString& kind, const QString& label, const QString& title, const QString& amount) {
        ExecutionEntryInput input;
        input.contractId = material.contracts[0];
        input.title = title;
        input.amountText = amount;
        input.costItem = item;
        input.invoiceDate = ZarnClock::nowLocal();
        host->entry = input;
        state->createExecutionEntry(kind, label);
        drainWorkers();
        const ZarnRows rows = CostControllingRepository(service()).avaExecutionEntries("p1", kind);
        return rows.isEmpty() ? ZarnRow() : rows.front();
    };
    const ZarnRow first = save("change", "Nachträge", "  ", "1.234,50");
    EXPECT_EQ(first.text("code"), "NT-001");
    // A title of blanks counts as empty and is replaced by the stage label.
    EXPECT_EQ(first.text("title"), "Nachträge");
    // The typed text is read in German notation, with a point for thousands and a comma for
    // decimals, so 1.234,50 becomes 1234.5.
    EXPECT_DOUBLE_EQ(first.real("amount"), 1234.5);
    EXPECT_EQ(first.text("status"), "open");
    const ZarnRow second = save("change", "Nachträge", "Minderung", "-20");
    EXPECT_EQ(second.text("code"), "NT-002");
    EXPECT_DOUBLE_EQ(second.real("amount"), -20);
    // Each kind has its own count, so the first daywork is number 001 even after two change
    // orders.
    EXPECT_EQ(save("daywork", "Regie", "", "5").text("code"), "RG-001");
    EXPECT_EQ(save("daywork", "Regie", "", "5").text("title"), "Regie");
    // The editor belongs to invoices, so change orders and dayworks do not open it.
    EXPECT_TRUE(host->editors.isEmpty());
    // The shown list got the new change orders without a rebuild.
    ASSERT_TRUE(reloaded(stage, [&] { return stage->model()->rowCount() == 2; }));
    EXPECT_EQ(host->asked.value(0).label, "Nachträge");
    EXPECT_EQ(host->asked.value(0).contracts.size(), 2);
    // An amount that gives no number stores nothing.
    const int before = state->reloadCounter();
    // The dialog is scripted here and passes on any text, so the empty amount has to be caught by
    // the state's own flow.
    save("change", "Nachträge", "Leer", "");
    EXPECT_EQ(state->reloadCounter(), before);
    EXPECT_EQ(CostControllingRepository(service()).avaExecutionEntries("p1", "change").size(), 2);
}

TEST_F(AvaExecutionStageTest, ANewInvoiceIsReceivedWithItsDocumentAndOpensTheEditor)
{
    seed();
    state = std::make_shared<AvaPageState>(AvaProject{"p1", {}, {}});
    // The host lives on the stack and the state outlasts it, so the state must be detached at the
    // end of the test.
    ExecutionHost scripted(log);
    state->setHost(&scripted);
    ExecutionEntryInput input;
    input.contractId = material.contracts[1];
    input.amountText = "800";
    // The blanks around the number are there to be trimmed, as the check on the stored invoice_no
    // shows.
    input.invoiceNo = " RE-2026-014 ";
    input.invoiceDate = ZarnDateTime::local(2026, 3, 1);
    input.dueDate = ZarnDateTime::local(2026, 3, 31);
    input.documentPath = "/tmp/rechnung.pdf";
    input.costItem = item;
    scripted.entry = input;
    state->createExecutionEntry("invoice", "Rechnungen");
    drainWorkers();
    const ZarnRows rows = CostControllingRepository(service()).avaExecutionEntries("p1", "invoice");
    ASSERT_EQ(rows.size(), 1);
    const ZarnRow& invoice = rows.front();
    EXPECT_EQ(invoice.text("code"), "RE-001");
    // The input has no title, so the label passed with the request is stored.
    EXPECT_EQ(invoice.text("title"), "Rechnungen");
    EXPECT_EQ(invoice.text("status"), "received");
    EXPECT_EQ(invoice.text("invoice_type"), "Teilrechnung");
    EXPECT_EQ(invoice.text("invoice_no"), "RE-2026-014");
    EXPECT_DOUBLE_EQ(invoice.real("vat_pct"), 0);
    EXPECT_EQ(AvaPageRules::executionDateLabel(invoice.value("due_date")), "31.03.2026");
    EXPECT_EQ(AvaPageRules::executionDateLabel(invoice.value("invoice_date")), "01.03.2026");
    const ZarnRows documents = CostControllingRepository(service()).avaInvoiceDocuments(invoice.text("id"));
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0].int64("version_no"), 1);
    EXPECT_EQ(documents[0].text("file_name"), "rechnung.pdf");
    EXPECT_EQ(documents[0].text("file_path"), "/tmp/rechnung.pdf");
    EXPECT_EQ(scripted.editors, QStringList({invoice.text("id")}));
    // Invoice and document are stored in one flow and raise a single reload.
    EXPECT_EQ(state->reloadCounter(), 1);

    // Only the document fails: the invoice stays, the failure is shown, the editor still opens.
    db().execute("CREATE TRIGGER refuse_documents BEFORE INSERT ON ava_invoice_documents BEGIN "
                 "SELECT RAISE(ABORT, 'Datenträger voll'); END");
    // The scripted answer is unchanged, so this adds a second invoice with the same input, and its
    // document insert hits the trigger. The abort undoes that insert, while the invoice itself is
    // kept.
    state->createExecutionEntry("invoice", "Rechnungen");
    drainWorkers();
    EXPECT_EQ(CostControllingRepository(service()).avaExecutionEntries("p1", "invoice").size(), 2);
    ASSERT_FALSE(log->snacks.isEmpty());
    EXPECT_TRUE(log->snacks.last().startsWith("Dokument hinzufügen fehlgeschlagen: "))
        << log->snacks.last().toStdString();
    EXPECT_EQ(scripted.editors.size(), 2);
    // The second invoice was stored, so the list is reloaded even though its document failed.
    EXPECT_EQ(state->reloadCounter(), 2);
    state->setHost(nullptr);
}

TEST_F(AvaExecutionStageTest, WithoutAContractTheSnackAndNoDialog)
{
    // This seed has tenders but no contracts, and an entry has to belong to a contract.
    seed(AvaFixture::Until::lv);
    state = std::make_shared<AvaPageState>(AvaProject{"p1", {}, {}});
    ExecutionHost scripted(log);
    state->setHost(&scripted);
    state->createExecutionEntry("invoice", "Rechnungen");
    drainWorkers();
    EXPECT_EQ(log->snacks, QStringList({"Zuerst muss ein Auftrag vorhanden sein."}));
    // The contracts are checked before the dialog is opened, so the host is not asked at all.
    EXPECT_TRUE(scripted.asked.isEmpty());
    state->setHost(nullptr);
}

TEST_F(AvaExecutionStageTest, AFailedStatusChangeIsReportedAndNothingReloads)
{
    seed();
    const QString id = create("daywork", "Stunden", 10);
    state = std::make_shared<AvaPageState>(AvaProject{"p1", {}, {}});
    ExecutionHost scripted(log);
    state->setHost(&scripted);
    // The trigger makes the database refuse every update of a daywork, so the status change fails
    // in the store and not in an earlier check.
    db().execute(
        "CREATE TRIGGER refuse_status BEFORE UPDATE ON ava_dayworks BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    // The row holds just the id and the current status. The new status differs from it, so the
    // call is not dropped as unchanged.
    ZarnRow row;
    row.insert("id", id);
    row.insert("status", "open");
    state->changeExecutionStatus("daywork", row, "approved");
    drainWorkers();
    ASSERT_EQ(log->snacks.size(), 1);
    EXPECT_TRUE(log->snacks[0].startsWith("Status ändern fehlgeschlagen: ")) << log->snacks[0].toStdString();
    // Nothing was stored, so the list has no reason to load again.
    EXPECT_EQ(state->reloadCounter(), 0);
    state->setHost(nullptr);
}
