/*
 * Checks how a project's budget reserve is set and how transfers out of it are requested, approved
 * and refused. A test prepares rows through the workflow repository, opens the panel with the cost
 * positions on offer, works its dialogs by object name, and compares tiles, snack bar and stored
 * rows. The panel acts for whoever CurrentUser holds, so changing that user is how a second person
 * comes in. Input a dialog can judge itself is refused inside the dialog, while refusals that come
 * with saving appear in the snack bar.
 */
#include "costs/controlling/budget_reserve_panel.h"

#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/workspace/current_user.h"
#include "core/format/zarn_format.h"
#include "core/ui/zarn_snack_bar.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"
#include "support/worker_settle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;
// The refusal expected whenever the requester decides on their own transfer, for approval and
// rejection alike.
const QString fourEyes =
    QStringLiteral("Vier-Augen-Prinzip: Die Freigabe muss eine andere Person erteilen als die, die beantragt hat.");

class BudgetReservePanelTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{item, "Baugrube"}});
        fixture.project();
        CurrentUser::save(QStringLiteral("anna"));
    }
    void TearDown() override
    {
        // The panel goes first, while the database it works on is still there.
        panel.reset();
        ZarnDatabaseFixture::TearDown();
    }
    void open(QList<CostPositionOption> options)
    {
        // The options are moved into the panel. The last callback counts reported changes, which
        // lets tests tell an approved transfer from a refused or merely requested one.
        panel = std::make_unique<BudgetReservePanel>(
            project, std::move(options), [](double net) { return ZarnFormat::money(net, QStringLiteral("€")); },
            [this] { ++changes; });
        panel->resize(1000, 600);
        panel->show();
        // The tiles are filled only after the first load, which shows as status() having a value.
        // Reading them earlier would test an unloaded panel.
        ASSERT_TRUE(ZarnSettle::until([this] { return panel->status().has_value(); }));
    }
    // Lets the panel's jobs and their loads finish.
    void settle()
    {
        // There is no condition to wait for here, because a refusal leaves changes as it was.
        // Several rounds are run since a finished job may be followed by a load.
        for (int i = 0; i < 4; ++i)
            ZarnSettle::until([] { return true; });
    }
    // Takes the middle part of the object name: "open" reads the label
    // budgetReserve.tile.open.value. The name must exist, as the result is not checked for null.
    QString tile(const char* name) const
    {
        return panel->findChild<QLabel*>(QStringLiteral("budgetReserve.tile.%1.value").arg(QLatin1String(name)))
            ->text();
    }
    QString tileStyle(const char* name) const
    {
        return panel->findChild<QLabel*>(QStringLiteral("budgetReserve.tile.%1.value").arg(QLatin1String(name)))
            ->styleSheet();
    }
    // Approval and rejection use the same object name, and a closed dialog can still be a child of
    // the panel. Only the visible one is the dialog just opened; null means none is open.
    QDialog* dialog(const QString& name) const
    {
        for (QDialog* d : panel->findChildren<QDialog*>(name))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Returns null for a missing widget, which the test uses to show that the rejection dialog has
    // no deputy box.
    template <class T> T* in(QDialog* d, const QString& name) const { return d->findChild<T*>(name); }
    void click(const QString& name) { panel->findChild<QPushButton*>(name)->click(); }
    QString snack() const { return panel->snackBar()->text(); }

    CostFixture fixture{service(), project};
    ControllingWorkflowRepository workflow{service()};
    std::unique_ptr<BudgetReservePanel> panel;
    int changes = 0;
};

TEST_F(BudgetReservePanelTest, TheRequesterIsRefusedAndASecondPersonMovesTheBudget)
{
    // Anna both sets the reserve and requests the transfer, and she is also the current user from
    // SetUp, so the first decision is made by the requester.
    workflow.setReserve(project, 1000, {}, {QStringLiteral("anna"), {}});
    workflow.requestBudgetTransfer(project, {}, item, 1000, QStringLiteral("Mehrmengen laut Aufmaß"),
                                   {QStringLiteral("anna"), {}});
    open({{item, QStringLiteral("300"), QStringLiteral("Baugrube"), 0}});
    EXPECT_EQ(tile("reserve"), "1.000,00 €");
    EXPECT_EQ(tile("movedOut"), "0,00 €");
    // An open request does not lower what is available: 1000 - 0 = 1000. Only the approval below
    // moves the money, and then 1000 - 1000 = 0 is left.
    EXPECT_EQ(tile("available"), "1.000,00 €");
    EXPECT_EQ(tile("open"), "1");
    // The open tile is orange while a request waits and turns grey once the count is 0.
    EXPECT_TRUE(tileStyle("open").contains(css(BudgetTransferRules::orange)));
    EXPECT_TRUE(tileStyle("reserve").contains(css(BudgetTransferRules::slateBlue)));
    ASSERT_EQ(panel->entries().size(), 1u);
    // An empty source id is shown as "Reserve", and the target as its code and title.
    EXPECT_EQ(panel->entries().front().title, "BV-001 · 1.000,00 € · Reserve → 300 · Baugrube");

    click("transfer.approve.BV-001");
    QDialog* decision = dialog("transfer.decision");
    ASSERT_TRUE(decision);
    EXPECT_EQ(decision->windowTitle(), "Budgetverschiebung BV-001 freigeben");
    EXPECT_EQ(in<QLineEdit>(decision, "transfer.decider")->text(), "anna");
    EXPECT_TRUE(in<QLineEdit>(decision, "transfer.decider")->isReadOnly());
    in<QPushButton>(decision, "transfer.decide")->click();
    settle();
    EXPECT_EQ(snack(), fourEyes);
    EXPECT_TRUE(panel->snackBar()->messages().front().error);
    // A refused decision reports no change, and the request stays open for someone else.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(tile("open"), "1");

    // The rejection dialog has no deputy box; the requester is refused there too.
    click("transfer.reject.BV-001");
    QDialog* rejection = dialog("transfer.decision");
    ASSERT_TRUE(rejection);
    EXPECT_FALSE(in<QCheckBox>(rejection, "transfer.deputy"));
    // The note is filled in, so the refusal that follows comes from the same-person rule and not
    // from an empty field.
    in<QPlainTextEdit>(rejection, "transfer.decisionNote")->setPlainText(QStringLiteral("zu hoch"));
    in<QPushButton>(rejection, "transfer.decide")->click();
    settle();
    EXPECT_EQ(snack(), fourEyes);

    // The panel stays open while the user changes; the next decision already counts as Bernd's.
    CurrentUser::save(QStringLiteral("bernd"));
    click("transfer.approve.BV-001");
    in<QPushButton>(dialog("transfer.decision"), "transfer.decide")->click();
    settle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tile("movedOut"), "1.000,00 €");
    EXPECT_EQ(tile("available"), "0,00 €");
    EXPECT_EQ(tile("open"), "0");
    EXPECT_TRUE(tileStyle("open").contains(css(BudgetTransferRules::grey)));
    EXPECT_EQ(panel->entries().front().chip, "Freigegeben");
    EXPECT_FALSE(panel->findChild<QPushButton*>("transfer.approve.BV-001"));
    // The approval also leaves a budget revision that carries the transfer's number.
    EXPECT_EQ(CostControllingRepository(service()).budgetRevisions(project).front().text("title"),
              "Budgetverschiebung BV-001");
}

TEST_F(BudgetReservePanelTest, WithoutOptionsNoRequestPassesTheDialog)
{
    open({});
    EXPECT_TRUE(panel->findChild<QLabel*>("budgetReserve.empty")->isVisible());
    click("transfer.request");
    QDialog* request = dialog("transfer.dialog");
    ASSERT_TRUE(request);
    auto* to = in<QComboBox>(request, "transfer.to");
    // Without options the reserve is the only target left, and it is the source as well, so no
    // valid pair can be chosen.
    EXPECT_EQ(to->count(), 1);
    EXPECT_EQ(to->itemText(0), "Reserve");
    in<QLineEdit>(request, "transfer.amount")->setText(QStringLiteral("100"));
    in<QPlainTextEdit>(request, "transfer.reason")->setPlainText(QStringLiteral("Mehrmengen"));
    in<QPushButton>(request, "transfer.ok")->click();
    EXPECT_EQ(in<QLabel>(request, "transfer.dialog.error")->text(), "Bitte das Ziel wählen.");
    // Typed text that matches an entry counts as a choice. The target is now set, so the next
    // check applies: source and target are both the reserve.
    to->setEditText(QStringLiteral("Reserve"));
    in<QPushButton>(request, "transfer.ok")->click();
    EXPECT_EQ(in<QLabel>(request, "transfer.dialog.error")->text(), "Herkunft und Ziel müssen verschieden sein.");
    EXPECT_TRUE(request->isVisible());
    request->reject();
}

TEST_F(BudgetReservePanelTest, ARequestTakesTheTypedChoicesAndMoneyText)
{
    open({{item, QStringLiteral("300"), QStringLiteral("Baugrube"), 250}});
    click("transfer.request");
    QDialog* request = dialog("transfer.dialog");
    ASSERT_TRUE(request);
    auto* from = in<QComboBox>(request, "transfer.from");
    auto* to = in<QComboBox>(request, "transfer.to");
    // Index 0 is the reserve, so the first option is at 1. The two spaces before the bracket
    // belong to the entry, and the text typed further down repeats them to match it.
    EXPECT_EQ(from->itemText(1), "300 · Baugrube  (250,00 €)");
    // A text without match keeps the source and clears the target.
    from->setEditText(QStringLiteral("gibt es nicht"));
    to->setEditText(QStringLiteral("gibt es nicht"));
    in<QLineEdit>(request, "transfer.amount")->setText(QStringLiteral("1.234,50 €"));
    in<QPlainTextEdit>(request, "transfer.reason")->setPlainText(QStringLiteral("Bauherrenwunsch"));
    in<QPushButton>(request, "transfer.ok")->click();
    EXPECT_EQ(from->currentText(), "Reserve");
    EXPECT_EQ(to->currentText(), "");
    EXPECT_EQ(in<QLabel>(request, "transfer.dialog.error")->text(), "Bitte das Ziel wählen.");
    to->setEditText(QStringLiteral("300 · Baugrube  (250,00 €)"));
    in<QPushButton>(request, "transfer.ok")->click();
    settle();
    const ZarnRows rows = workflow.budgetTransfers(project);
    ASSERT_EQ(rows.size(), 1);
    // The amount is read in German notation: the point groups thousands, the comma starts the
    // decimals and the euro sign is ignored, so "1.234,50 €" becomes 1234.5.
    EXPECT_EQ(rows.front().real("amount"), 1234.5);
    EXPECT_EQ(rows.front().text("to_zarn_id"), item);
    EXPECT_EQ(rows.front().text("requested_by"), "anna");
    EXPECT_EQ(tile("open"), "1");
    // A request alone moves no budget, so no change is reported.
    EXPECT_EQ(changes, 0);
}

TEST_F(BudgetReservePanelTest, TheReserveDialogKeepsUnreadableTextAndShowsRefusals)
{
    open({});
    click("reserve.edit");
    QDialog* edit = dialog("reserve.dialog");
    ASSERT_TRUE(edit);
    auto* amount = in<QLineEdit>(edit, "reserve.amount");
    EXPECT_EQ(amount->text(), "0,00");
    amount->setText(QStringLiteral("viel"));
    in<QPushButton>(edit, "reserve.ok")->click();
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(in<QLabel>(edit, "reserve.dialog.error")->text(), "Bitte einen gültigen Betrag eingeben.");
    // The point groups thousands here too: this is 1500, not 1.5.
    amount->setText(QStringLiteral("1.500"));
    in<QLineEdit>(edit, "reserve.note")->setText(QStringLiteral(" 5 % "));
    in<QPushButton>(edit, "reserve.ok")->click();
    settle();
    EXPECT_EQ(tile("reserve"), "1.500,00 €");
    EXPECT_EQ(scalar("SELECT updated_by FROM controlling_reserve").toString(), "anna");

    click("reserve.edit");
    edit = dialog("reserve.dialog");
    ASSERT_TRUE(edit);
    // The field shows the amount without the thousands point, unlike the tile with its "1.500,00
    // €".
    EXPECT_EQ(in<QLineEdit>(edit, "reserve.amount")->text(), "1500,00");
    // "-1" is a readable number, so it passes the dialog's own check and is refused on saving. The
    // message therefore appears in the snack bar, and the stored 1500 remains.
    in<QLineEdit>(edit, "reserve.amount")->setText(QStringLiteral("-1"));
    in<QPushButton>(edit, "reserve.ok")->click();
    settle();
    EXPECT_EQ(snack(), "Die Reserve kann nicht negativ sein.");
    EXPECT_EQ(tile("reserve"), "1.500,00 €");
}

} // namespace
