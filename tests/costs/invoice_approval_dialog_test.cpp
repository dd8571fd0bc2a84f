/*
 * Runs the three-stage invoice approval dialog against a test database, and also checks the page
 * state that requests it and the dots that summarise its stages. The fixture books one invoice
 * under an active contract, opens the dialog over a visible window and reaches its widgets by
 * object name. A button press hands work to a worker, so the tests wait for idle before they read
 * labels or stored approvals. The value passed to the close callback lands in an optional, which
 * lets a test tell a dialog still open from one closed without a decision. The last two tests need
 * no database and feed hand-made rows to the page state and the dots.
 */
#include "costs/controlling/invoice_approval_dialog.h"
#include "costs/controlling/invoice_approval_dots.h"

#include "core/data/controlling/controlling_workflow_repository.h"
#include "costs/ava_page_state.h"
#include "costs/ava_test_support.h"
#include "shell/shell_support.h"
#include "support/account_names.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/fake_cloud.h"
#include "support/test_ids.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;

class InvoiceApprovalDialogTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The order follows the references: the invoice below names the contract, the item and the
        // project, so these are set up before it.
        CostFixture::importItems(service(), {{item, "Baugrube"}});
        fixture.project();
        const CostFixture::Chain chain = fixture.contract(QStringLiteral("active"), QStringLiteral("Bau AG"), 100000);
        invoice = CostControllingRepository(service()).createAvaExecutionEntry(
            chain.contractId, item, QStringLiteral("invoice"), project, QStringLiteral("Abschlag"), 1000);
        window.show();
    }
    void TearDown() override
    {
        // Tests that end without closing the dialog leave it alive. It has to go before the base
        // fixture tears down the database; after a close that destroyed it, the pointer is null
        // and nothing is deleted.
        if (dialog)
            delete dialog.data();
        ZarnDatabaseFixture::TearDown();
    }
    // Opens the dialog and waits until it is shown.
    void open()
    {
        showInvoiceApprovalDialog(&window,
                                  {invoice, project, QStringLiteral("Abschlag"), QStringLiteral("RE-001 · Bau AG")},
                                  [this](bool decided) { result = decided; });
        // The dialog is a top-level widget, so it is looked up among the application's windows by
        // object name. The pointer is set once the widget is visible, which is also what ends the
        // wait.
        settle([this] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == QLatin1String("invoiceApproval") && widget->isVisible())
                    dialog = widget;
            return !dialog.isNull();
        });
        ASSERT_TRUE(dialog);
    }
    // Gives null when no descendant has both this name and this type.
    template <class T> T* child(const QString& name) { return dialog->findChild<T*>(name); }
    // A hidden label counts as no error, whatever text it still holds, so an empty result means
    // that the user sees no message.
    QString error()
    {
        return child<QLabel>("invoiceApproval.error")->isVisible() ? child<QLabel>("invoiceApproval.error")->text()
                                                                   : QString();
    }
    // Presses a button and waits for the worker's answer.
    void press(const QString& name)
    {
        // Two rounds are needed when handling the first answer starts more work, such as a reload.
        // After a single round a test could read the widgets before that second result has
        // arrived.
        child<QPushButton>(name)->click();
        ZarnAsync::waitForIdle();
        settle([] { return true; });
        ZarnAsync::waitForIdle();
        settle([] { return true; });
    }
    // Takes the stage number from 1 to 3. The badge shows a tick for a confirmed stage and
    // otherwise the number itself.
    QString badge(int stage)
    {
        return child<QLabel>(QStringLiteral("invoiceApproval.stage%1.badge").arg(stage))->text();
    }

    // Makes anna the acting person, whose name the dialog shows and records in the local case.
    AccountNames names{"anna", "anna"};
    CostFixture fixture{service(), project};
    ControllingWorkflowRepository workflow{service()};
    QString invoice;
    QWidget window;
    // Becomes null by itself when the dialog is destroyed, so TearDown cannot delete it twice.
    QPointer<QWidget> dialog;
    // Stays empty until the close callback has run; false then means closed without a decision.
    std::optional<bool> result;
};

// One person goes through all three stages. Stage 1 needs nothing special, while stages 2 and 3
// pass with the deputy box ticked, because anna has already confirmed an earlier stage.
TEST_F(InvoiceApprovalDialogTest, TheActingPersonConfirmsAndTheFourEyesRuleKeepsTheFields)
{
    open();
    auto* name = child<QLineEdit>("invoiceApproval.name");
    EXPECT_EQ(name->text(), "anna");
    // The approver comes from the account and cannot be typed over.
    EXPECT_TRUE(name->isReadOnly());
    EXPECT_EQ(child<QPushButton>("invoiceApproval.approve")->text(), "Stufe 1 bestätigen");
    press("invoiceApproval.approve");
    EXPECT_EQ(error(), "");
    EXPECT_EQ(badge(1), "✓");
    EXPECT_EQ(child<QPushButton>("invoiceApproval.approve")->text(), "Stufe 2 bestätigen");

    // Typed before an attempt that will be refused, to show that a refusal leaves the input in
    // place.
    child<QPlainTextEdit>("invoiceApproval.note")->setPlainText(QStringLiteral("Urlaub PL"));
    press("invoiceApproval.approve");
    EXPECT_TRUE(error().startsWith("Vier-Augen-Prinzip: anna hat bereits Stufe 1 bestätigt.")) << error().toStdString();
    EXPECT_EQ(child<QPlainTextEdit>("invoiceApproval.note")->toPlainText(), "Urlaub PL");
    child<QCheckBox>("invoiceApproval.deputy")->setChecked(true);
    press("invoiceApproval.approve");
    EXPECT_EQ(error(), "");
    // A successful confirmation clears the note and the deputy box, so neither carries over to
    // stage 3 and both have to be entered again below.
    EXPECT_EQ(child<QPlainTextEdit>("invoiceApproval.note")->toPlainText(), "");
    EXPECT_FALSE(child<QCheckBox>("invoiceApproval.deputy")->isChecked());
    EXPECT_TRUE(child<QLabel>("invoiceApproval.stage2.confirmed")->text().startsWith("anna (Vertretung) · "));
    child<QPlainTextEdit>("invoiceApproval.note")->setPlainText(QStringLiteral("Kasse vertreten"));
    child<QCheckBox>("invoiceApproval.deputy")->setChecked(true);
    press("invoiceApproval.approve");

    EXPECT_TRUE(child<QLabel>("invoiceApproval.complete")->isVisible());
    EXPECT_EQ(child<QLabel>("invoiceApproval.complete")->text(),
              "Alle drei Stufen sind bestätigt – die Zahlung darf angewiesen werden.");
    // With three stages confirmed there is nothing left to decide, and just the close button
    // remains.
    EXPECT_FALSE(child<QPushButton>("invoiceApproval.approve")->isVisible());
    EXPECT_FALSE(child<QPushButton>("invoiceApproval.reject")->isVisible());
    EXPECT_TRUE(child<QPushButton>("invoiceApproval.close")->isVisible());
    child<QPushButton>("invoiceApproval.close")->click();
    settle([this] { return result.has_value(); });
    EXPECT_EQ(result, true);
}

TEST_F(InvoiceApprovalDialogTest, ARejectionShowsTheNoticeNumbersOnEveryTileAndARedFirstDot)
{
    // Both decisions are written through the repository before the dialog opens, under two
    // different account ids, so the four-eyes rule does not get in the way.
    workflow.approveInvoiceStage(invoice, 1, {QStringLiteral("anna"), QStringLiteral("local:anna")}, false, {});
    workflow.rejectInvoice(invoice, 2, {QStringLiteral("bernd"), QStringLiteral("local:bernd")},
                           QStringLiteral("Preis falsch"));
    open();
    auto* notice = child<QLabel>("invoiceApproval.rejection");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().startsWith("Zurückgewiesen von bernd (")) << notice->text().toStdString();
    EXPECT_TRUE(
        notice->text().endsWith("): Preis falsch\nNach der Korrektur beginnt die Kontrolle wieder bei Stufe 1."));
    // Stage 1 had been confirmed, yet its badge is back to the number 1: the rejection at stage 2
    // sends the whole check back to the start.
    EXPECT_EQ(QStringList({badge(1), badge(2), badge(3)}), QStringList({"1", "2", "3"}));

    const InvoiceApprovalState state = workflow.invoiceApprovals(invoice);
    EXPECT_EQ(InvoiceApprovalDotsPainter::toolTip(state),
              "1. Bauleitung: offen\n2. Projektleitung: offen\n3. Buchhaltung: offen\nZurückgewiesen: Preis falsch");
    // A new QImage holds uninitialised pixels, so it is filled with white before anything is drawn
    // or measured.
    QImage image(InvoiceApprovalDotsPainter::size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        InvoiceApprovalDotsPainter::paint(painter, QRectF(QPointF(0, 0), QSizeF(image.size())), state);
    }
    // The first dot's left border is red, the second's grey.
    EXPECT_EQ(image.pixelColor(4, 12).red() > 150 && image.pixelColor(4, 12).green() < 120, true);
    // The dots repeat every 25 pixels, so x = 29 hits the same part of the second dot as x = 4
    // does of the first.
    EXPECT_EQ(image.pixelColor(4 + 25, 12).blue() > 150, true);
    child<QPushButton>("invoiceApproval.close")->click();
    settle([this] { return result.has_value(); });
    // The rejection was stored earlier, not made in this dialog, so closing reports false.
    EXPECT_EQ(result, false);
}

// Eva holds the function for stage 1 and the acting account holds just "kosten", so the dialog
// treats the confirmation as a deputy one without being asked.
TEST_F(InvoiceApprovalDialogTest, InASharedProjectWithoutTheStageFunctionTheConfirmationIsADeputyOne)
{
    FakeCloud cloud;
    // Carries the fixture's project id, which ties the shared project to the one the invoice
    // belongs to.
    CloudProject shared{project, ordered_json::object(), {}, {}};
    shared.members = {
        {QStringLiteral("u-9"), QStringLiteral("Eva"), {}, QStringLiteral("Bau GmbH"), {QStringLiteral("bauleitung")}}};
    shared.ownFunctions = {QStringLiteral("kosten")};
    cloud.cloudProjects = {shared};
    open();
    auto* hint = child<QLabel>("invoiceApproval.deputyHint");
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(),
              "Zuständig für Bauleitung ist Bau GmbH (Eva). Du bestätigst in Vertretung – bitte im Vermerk "
              "begründen.");
    // The choice is already made here, so the box is hidden instead of being offered.
    EXPECT_FALSE(child<QCheckBox>("invoiceApproval.deputy")->isVisible());
    press("invoiceApproval.approve");
    EXPECT_EQ(error(), "");
    const std::optional<InvoiceApproval> first = workflow.invoiceApprovals(invoice).approvalOf(1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->deputy);
    // The hint asks for a reason, but a confirmation with an empty note is still accepted.
    EXPECT_EQ(first->note, "");
    EXPECT_EQ(first->byName, "a@b.ch");
    // No one holds the next stage's function: no deputy needed, the check box is back.
    EXPECT_FALSE(hint->isVisible());
    EXPECT_TRUE(child<QCheckBox>("invoiceApproval.deputy")->isVisible());
}

// A host that records the approval request and answers it as a dialog with a decision would.
class ApprovingHost : public ScriptedAvaHost {
public:
    using ScriptedAvaHost::ScriptedAvaHost;
    void approveInvoice(const InvoiceApprovalRequest& request, std::function<void(bool)> closed) override
    {
        // The callback runs inside this call, so the test can check the reload counter right after
        // openInvoiceApproval without waiting.
        requests.append(request);
        closed(decided);
    }
    QList<InvoiceApprovalRequest> requests;
    // False at first, so the first request in the test stands for a dialog closed without a
    // decision.
    bool decided = false;
};

TEST(AvaPageStateApprovalTest, AnInvoiceRowOpensTheDialogAndADecisionReloadsTheLists)
{
    AvaPageState state(AvaProject{QStringLiteral("p1"), QStringLiteral("24-001"), QStringLiteral("Projekt")});
    ApprovingHost host(std::make_shared<AvaHostLog>());
    state.setHost(&host);
    ZarnRow row;
    row.insert(QStringLiteral("id"), QStringLiteral("invoice-1"));
    row.insert(QStringLiteral("code"), QStringLiteral("RE-001"));
    row.insert(QStringLiteral("title"), QStringLiteral("Abschlag"));
    row.insert(QStringLiteral("bidder_name"), QStringLiteral("Bau AG"));
    state.openInvoiceApproval(row);
    ASSERT_EQ(host.requests.size(), 1);
    EXPECT_EQ(host.requests[0].invoiceId, "invoice-1");
    EXPECT_EQ(host.requests[0].projectId, "p1");
    EXPECT_EQ(host.requests[0].detail, "Abschlag");
    // Built from the row's code and bidder name, while the plain title travels separately as the
    // detail.
    EXPECT_EQ(host.requests[0].titleSuffix, "RE-001 · Bau AG");
    // Closing without a decision reloads nothing; the second call answers true and raises the
    // counter from 0 to 1.
    EXPECT_EQ(state.reloadCounter(), 0);
    host.decided = true;
    state.openInvoiceApproval(row);
    EXPECT_EQ(state.reloadCounter(), 1);
}

TEST(InvoiceApprovalDotsTest, ConfirmedStagesNameTheirApproverAndDate)
{
    ZarnRow row;
    row.insert(QStringLiteral("id"), QStringLiteral("a"));
    row.insert(QStringLiteral("invoice_id"), QStringLiteral("i"));
    row.insert(QStringLiteral("stage"), 1);
    row.insert(QStringLiteral("decision"), QStringLiteral("approved"));
    row.insert(QStringLiteral("by_name"), QStringLiteral("anna"));
    // The tooltip drops the time and turns the date around, so this value appears as 05.03.2026.
    row.insert(QStringLiteral("decided_at"), QStringLiteral("2026-03-05T09:00:00"));
    const InvoiceApprovalState state({InvoiceApproval::fromRow(row)});
    int taps = 0;
    InvoiceApprovalDots dots(state, [&taps] { ++taps; });
    EXPECT_EQ(dots.toolTip(), "1. Bauleitung: anna, 05.03.2026\n2. Projektleitung: offen\n3. Buchhaltung: offen");
    // A state without any approvals still lists the three stages, each as open.
    EXPECT_EQ(InvoiceApprovalDotsPainter::toolTip({}).count("offen"), 3);
}

} // namespace
