/*
 * Runs budget transfers between cost positions and a project's reserve through the workflow
 * repository against a test database. A request is stored undecided; its approval then checks the
 * cover, moves the budget and records a budget revision, while a rejection only records the
 * decision. The reserve setter works against the same totals, so its lower limit depends on the
 * approvals made before it. Helpers turn a refusal into text and an accepted call into an empty
 * string, and stored columns are read by SQL. The last two tests need no database and check the
 * plain rules for money texts, request checks and display lines.
 */
#include "core/ava/budget_transfer_rules.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_format.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/test_ids.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using ZarnTestIds::project;
const QString itemA = QStringLiteral("ZRNV-000001");
const QString itemB = QStringLiteral("ZRNV-000002");
// Passed as source or target where the reserve is meant instead of a cost position.
const QString reserveKey;
const QString fourEyes =
    QStringLiteral("Vier-Augen-Prinzip: Die Freigabe muss eine andere Person erteilen als die, die beantragt hat.");

// Both items start without a budget row, so budget() gives an invalid value until a transfer or
// saveProjectCostControl writes one.
class BudgetTransferTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{itemA, "Baugrube"}, {itemB, "Rohbau"}});
        fixture.project();
    }
    // The account key is the lower-cased name, so "Müller" and "müller" share "local:müller".
    // Outer spaces are kept, so "Müller " gets a key that ends in a space.
    static ControllingActor as(const QString& name) { return {name, QStringLiteral("local:") + name.toLower()}; }
    // Returns the id that decide() and column() take. It is not wrapped in errorOf, so use it only
    // for requests that must be accepted; refusals are tested by calling the workflow directly.
    QString request(const QString& from, const QString& to, double amount, const QString& by = QStringLiteral("anna"))
    {
        return workflow.requestBudgetTransfer(project, from, to, amount, QStringLiteral("Mehrmengen laut Aufmaß"),
                                              as(by));
    }
    // The refusal, empty when the decision was recorded.
    QString decide(const QString& id, bool approve, const QString& by, bool deputy = false, const QString& note = {})
    {
        // errorOf reports success as "<no error>"; mapping that to an empty text lets a test
        // compare an accepted call with "".
        const QString error = errorOf([&] { workflow.decideBudgetTransfer(id, approve, as(by), deputy, note); });
        return error == u"<no error>" ? QString() : error;
    }
    // Follows the convention of decide(). The note is passed with outer spaces on purpose, so that
    // the stored text shows whether it was trimmed.
    QString setReserve(double amount)
    {
        const QString error =
            errorOf([&] { workflow.setReserve(project, amount, QStringLiteral(" 5 % "), as("anna")); });
        return error == u"<no error>" ? QString() : error;
    }
    // A column name cannot be bound as a parameter, so it is put into the SQL text and must be a
    // literal from the test; the id is bound.
    QVariant column(const QString& id, const QString& name)
    {
        return scalar(QStringLiteral("SELECT %1 FROM controlling_budget_transfers WHERE id = ?").arg(name), {id});
    }
    QVariant budget(const QString& zarnId)
    {
        return scalar(QStringLiteral("SELECT budget FROM project_cost_control WHERE project_id = ? AND zarn_id = ?"),
                      {project, zarnId});
    }
    qint64 revisions()
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM project_budget_revisions WHERE project_id = ?"), {project})
            .toLongLong();
    }

    // gtest constructs these members before it calls SetUp, so service() has to be usable by then,
    // while the items and the project do not exist yet.
    CostFixture fixture{service(), project};
    CostControllingRepository costs{service()};
    ControllingWorkflowRepository workflow{service()};
};

// The tolerance is below one cent: against a reserve of 1000, a transfer of 1000.01 is refused and
// one of 1000.004 passes. The order matters, as the later reserve changes are measured against the
// 1000.004 released here.
TEST_F(BudgetTransferTest, TheReserveCoversWithinHalfACentAndCannotFallBelowWhatLeftIt)
{
    EXPECT_EQ(workflow.reserveStatus(project).reserve, 0);
    EXPECT_EQ(setReserve(-1), "Die Reserve kann nicht negativ sein.");
    // Comparisons with NaN are false, so a check for negative amounts alone would let it through;
    // it has a message of its own.
    EXPECT_EQ(setReserve(std::numeric_limits<double>::quiet_NaN()), "Bitte einen gültigen Betrag eingeben.");
    EXPECT_EQ(setReserve(1000), "");
    EXPECT_EQ(scalar(QStringLiteral("SELECT note || '|' || updated_by FROM controlling_reserve")).toString(),
              "5 %|anna");

    // The request is stored although the reserve cannot cover it, because cover is checked at
    // approval. The refused approval leaves the transfer requested, so it could still be decided
    // later.
    const QString tooMuch = request(reserveKey, itemA, 1000.01);
    EXPECT_EQ(decide(tooMuch, true, "bernd"), "Die Reserve reicht nicht: verfügbar 1000.00.");
    EXPECT_EQ(column(tooMuch, "status").toString(), "requested");
    EXPECT_TRUE(budget(itemA).isNull());
    EXPECT_EQ(revisions(), 0);

    const QString fits = request(reserveKey, itemA, 1000.004);
    EXPECT_EQ(decide(fits, true, "bernd"), "");
    // The target had no row: it gets one with the amount as its budget.
    EXPECT_DOUBLE_EQ(budget(itemA).toDouble(), 1000.004);
    EXPECT_EQ(column(fits, "decided_by").toString(), "bernd");
    const ZarnRows revision = costs.budgetRevisions(project);
    ASSERT_EQ(revision.size(), 1);
    // The refused transfer above took BV-001 and keeps it, so the second request is BV-002.
    EXPECT_EQ(revision.front().text("title"), "Budgetverschiebung BV-002");
    EXPECT_EQ(revision.front().text("reason"), "Freigegeben von bernd");

    const ReserveStatus status = workflow.reserveStatus(project);
    // A release does not lower the stored reserve; what left and what came back are reported
    // separately and available() is worked out from them.
    EXPECT_EQ(status.reserve, 1000);
    EXPECT_DOUBLE_EQ(status.released, 1000.004);
    EXPECT_EQ(status.returned, 0);
    // 999.99 lies 0.014 below the 1000.004 already released, which is more than the tolerance.
    EXPECT_EQ(setReserve(999.99),
              "Aus der Reserve wurden bereits 1000.004 verschoben – sie kann nicht kleiner werden.");
    // Exactly the released amount is accepted and leaves 1000.004 - 1000.004 = 0 available.
    EXPECT_EQ(setReserve(1000.004), "");
    EXPECT_EQ(workflow.reserveStatus(project).available(), 0);
}

// This message keeps at least one decimal and no needless ones: 1500.0 here and 1000.004 in the
// test above, whereas the message about missing cover has two fixed decimals, as in 1000.00.
TEST_F(BudgetTransferTest, TheReserveMessageWritesTheShortestNumber)
{
    ASSERT_EQ(setReserve(2000), "");
    ASSERT_EQ(decide(request(reserveKey, itemA, 1500), true, "bernd"), "");
    EXPECT_EQ(setReserve(1000), "Aus der Reserve wurden bereits 1500.0 verschoben – sie kann nicht kleiner werden.");
}

// Requester and decider are compared without regard to case or outer spaces. The exception needs
// both the deputy flag and a note with visible text; the refused calls in the middle each lack one
// of them, and rejecting is barred just like approving.
TEST_F(BudgetTransferTest, TheRequesterNeitherApprovesNorRejectsUnlessAsDeputyWithANote)
{
    ASSERT_EQ(setReserve(5000), "");
    const QString id = request(reserveKey, itemA, 100, QStringLiteral("Müller "));
    EXPECT_EQ(column(id, "requested_by").toString(), "Müller");
    EXPECT_EQ(decide(id, true, "müller"), fourEyes);
    EXPECT_EQ(decide(id, false, " MÜLLER", false, "zu hoch"), fourEyes);
    EXPECT_EQ(decide(id, true, "müller", true, "  "), fourEyes);
    EXPECT_EQ(decide(id, true, "müller", false, "Urlaub"), fourEyes);
    EXPECT_EQ(column(id, "status").toString(), "requested");
    EXPECT_EQ(decide(id, true, "Müller", true, " Urlaub von bernd "), "");
    // The mark goes into the transfer's decision_note only; the reason of the revision gets the
    // trimmed note without it.
    EXPECT_EQ(column(id, "decision_note").toString(), "[Vertretung] Urlaub von bernd");
    EXPECT_EQ(costs.budgetRevisions(project).front().text("reason"), "Freigegeben von Müller: Urlaub von bernd");

    // Another person may mark a deputy decision too; the note keeps the mark.
    const QString other = request(reserveKey, itemA, 100);
    EXPECT_EQ(decide(other, false, "bernd", true, "zu früh"), "");
    EXPECT_EQ(column(other, "decision_note").toString(), "[Vertretung] zu früh");
    EXPECT_EQ(column(other, "status").toString(), "rejected");
    // Still the one revision from the approval above, since a rejection adds none.
    EXPECT_EQ(costs.budgetRevisions(project).size(), 1);
}

// The stored account key decides who the requester is, so a new display name does not get round
// the four-eyes rule.
TEST_F(BudgetTransferTest, TheRequestersAccountUnderAnotherNameIsStillTheRequester)
{
    ASSERT_EQ(setReserve(5000), "");
    const ControllingActor anna{QStringLiteral("Anna Muster"), QStringLiteral("local:anna")};
    const QString id =
        workflow.requestBudgetTransfer(project, reserveKey, itemA, 100, QStringLiteral("Mehrmengen"), anna);
    EXPECT_EQ(column(id, "requested_by_key").toString(), "local:anna");
    // Each decider has a new name but anna's key. The last case adds a note to an approval, which
    // does not help because the deputy flag passed below is false.
    struct Case {
        ControllingActor decider;
        bool approve;
        QString note;
    };
    // Another display name on the same account, approving or rejecting.
    for (const Case& c : {Case{{QStringLiteral("A. Muster"), anna.key}, true, {}},
                          Case{{QStringLiteral("Bernd"), anna.key}, false, QStringLiteral("zu hoch")},
                          Case{{QStringLiteral("Bernd"), anna.key}, true, QStringLiteral("bitte")}}) {
        EXPECT_EQ(errorOf([&] { workflow.decideBudgetTransfer(id, c.approve, c.decider, false, c.note); }), fourEyes)
            << c.decider.name.toStdString();
    }
    EXPECT_EQ(column(id, "status").toString(), "requested");
    // The refused approvals did not even create an empty budget row for the target.
    EXPECT_FALSE(budget(itemA).isValid());

    // Another key is enough: no deputy flag and no note are needed.
    workflow.decideBudgetTransfer(id, true, {QStringLiteral("Bernd"), QStringLiteral("local:bernd")}, false, {});
    EXPECT_EQ(column(id, "status").toString(), "approved");
    EXPECT_EQ(column(id, "decided_by_key").toString(), "local:bernd");
}

// With no requester stored there is nobody to compare the decider with, so the four-eyes rule does
// not apply. A new request, in contrast, must name its requester.
TEST_F(BudgetTransferTest, ARowWithoutRequesterIsDecidedByAnyone)
{
    ASSERT_EQ(setReserve(500), "");
    // As stored before the requester was the acting person.
    db().execute(QStringLiteral("INSERT INTO controlling_budget_transfers (id, project_id, code, to_zarn_id, amount, "
                                "reason, requested_at) VALUES ('t-old', ?, 'BV-001', ?, 50, 'alte Zeile', ?)"),
                 {project, itemA, QStringLiteral("2026-01-05T08:00:00Z")});
    // The insert gave no status either, so this approval also shows that the column's default
    // counts as undecided.
    EXPECT_EQ(decide("t-old", true, "anna"), "");
    EXPECT_DOUBLE_EQ(budget(itemA).toDouble(), 50);
    EXPECT_EQ(request(reserveKey, itemB, 10).isEmpty(), false);
    EXPECT_EQ(errorOf([&] { workflow.requestBudgetTransfer(project, {}, itemA, 10, "Grund genug", as("  ")); }),
              "Name der beantragenden Person fehlt.");
    // The transfer has been decided by now, yet the missing name is reported, so the name is
    // checked before the status.
    EXPECT_EQ(decide("t-old", true, " "), "Name der freigebenden Person fehlt.");
}

// Approval and rejection are both final, also for a third person. Only a recorded decision uses up
// the transfer; a refused attempt does not.
TEST_F(BudgetTransferTest, ADecisionIsMadeOnceAndARejectionNeedsAReason)
{
    ASSERT_EQ(setReserve(500), "");
    const QString id = request(reserveKey, itemA, 50);
    EXPECT_EQ(decide("fehlt", true, "bernd"), "Budgetverschiebung nicht gefunden.");
    // Spaces do not count as a reason. The transfer stays open after this refusal, which lets the
    // next call reject it.
    EXPECT_EQ(decide(id, false, "bernd", false, "   "), "Bitte die Ablehnung begründen.");
    EXPECT_EQ(decide(id, false, "bernd", false, " zu früh "), "");
    EXPECT_EQ(column(id, "decision_note").toString(), "zu früh");
    EXPECT_FALSE(column(id, "decided_at").isNull());
    EXPECT_EQ(decide(id, true, "carla"), "Die Budgetverschiebung ist bereits entschieden.");
    EXPECT_EQ(decide(id, false, "carla", false, "nochmal"), "Die Budgetverschiebung ist bereits entschieden.");
    EXPECT_TRUE(budget(itemA).isNull());
    EXPECT_EQ(revisions(), 0);
}

// The number in a code comes from the count of the project's transfers whatever their status.
// Counting only open ones would give the eleventh request a code that is already in use.
TEST_F(BudgetTransferTest, CodesCountEveryTransferOfTheProject)
{
    ASSERT_EQ(setReserve(500), "");
    QStringList ids;
    // Odd steps go to itemA and even ones to itemB, ten requests in total. Being requests only,
    // they do not draw on the reserve.
    for (int i = 0; i < 10; ++i)
        ids << request(reserveKey, i % 2 ? itemA : itemB, 1);
    ASSERT_EQ(decide(ids[0], true, "bernd"), "");
    ASSERT_EQ(decide(ids[1], false, "bernd", false, "nein"), "");
    const QString eleventh = request(itemA, itemB, 1);
    // Ten stored transfers plus one, although one of them is approved and one rejected by now.
    EXPECT_EQ(column(eleventh, "code").toString(), "BV-011");
    EXPECT_TRUE(eleventh.startsWith(QStringLiteral("budget-transfer-p1-")));
    EXPECT_EQ(column(eleventh, "status").toString(), "requested");
    const ZarnRows rows = workflow.budgetTransfers(project);
    ASSERT_EQ(rows.size(), 11);
    // The list runs from the newest to the oldest, and the decisions made in between do not change
    // that.
    EXPECT_EQ(rows.front().text("code"), "BV-011");
    EXPECT_EQ(rows.back().text("code"), "BV-001");
    EXPECT_TRUE(workflow.budgetTransfers(QStringLiteral("anderes")).isEmpty());
}

// Approval takes 200 from the item's 500 and leaves 300. The reserve figure itself stays at 1000:
// available is 1000 - 0 + 200 = 1200, and the net amount moved out is 0 - 200 = -200.
TEST_F(BudgetTransferTest, BackIntoTheReserveLowersTheSourceAndRaisesWhatIsAvailable)
{
    ASSERT_EQ(setReserve(1000), "");
    costs.saveProjectCostControl(itemA, project, {{QStringLiteral("budget"), 500.0}});
    const QString back = request(itemA, reserveKey, 200);
    EXPECT_EQ(decide(back, true, "bernd"), "");
    EXPECT_DOUBLE_EQ(budget(itemA).toDouble(), 300);
    const ReserveStatus status = workflow.reserveStatus(project);
    EXPECT_EQ(status.reserve, 1000);
    EXPECT_EQ(status.returned, 200);
    EXPECT_EQ(status.available(), 1200);
    EXPECT_EQ(status.movedOut(), -200);

    // The cover of a source position is checked at approval as well: 300.01 is a whole cent more
    // than the 300 left, while exactly 300 passes and empties the position.
    const QString across = request(itemA, itemB, 300.01);
    EXPECT_EQ(decide(across, true, "bernd"), "Das Budget der Herkunftsposition reicht nicht: verfügbar 300.00.");
    EXPECT_EQ(decide(request(itemA, itemB, 300), true, "bernd"), "");
    EXPECT_EQ(budget(itemA).toDouble(), 0);
    EXPECT_EQ(budget(itemB).toDouble(), 300);
    // One revision for each of the two approvals; the refused one left none.
    EXPECT_EQ(revisions(), 2);
}

// Moving the only 100 into the reserve leaves a project budget of 0. The approval and the new
// budget are still stored, but no revision is written for an empty budget. No reserve has to be
// set for a transfer into it.
TEST_F(BudgetTransferTest, WithoutAnyBudgetLeftOnlyTheRevisionIsLeftOut)
{
    costs.saveProjectCostControl(itemA, project, {{QStringLiteral("budget"), 100.0}});
    const QString id = request(itemA, reserveKey, 100);
    EXPECT_EQ(decide(id, true, "bernd"), "");
    EXPECT_EQ(column(id, "status").toString(), "approved");
    EXPECT_EQ(budget(itemA).toDouble(), 0);
    EXPECT_EQ(revisions(), 0);
}

// Status, budgets and revision must change in one transaction. If the revision were written
// outside it, a failure there would leave money moved under a transfer that has no revision.
TEST_F(BudgetTransferTest, AFailingRevisionLeavesTheTransferUndecidedAndNoBudgetMoved)
{
    ASSERT_EQ(setReserve(1000), "");
    // The trigger aborts inserts into the revision table and so makes the approval fail in the
    // middle of its work.
    db().execute(QStringLiteral("CREATE TRIGGER no_revisions BEFORE INSERT ON project_budget_revisions "
                                "BEGIN SELECT RAISE(ABORT, 'Revision gesperrt'); END"));
    const QString id = request(reserveKey, itemA, 100);
    // Only the fact that an error is reported matters here, not its wording.
    EXPECT_NE(decide(id, true, "bernd"), "");
    EXPECT_EQ(column(id, "status").toString(), "requested");
    EXPECT_EQ(column(id, "decided_by").toString(), "");
    EXPECT_TRUE(budget(itemA).isNull());
    EXPECT_EQ(workflow.reserveStatus(project).available(), 1000);
}

// Amount, route and reason are checked before the insert, so the list is still empty after the
// refused calls. The reason is measured after trimming: "kurz" with four characters is refused,
// "Fünf." with five is accepted.
TEST_F(BudgetTransferTest, RequestsAreCheckedBeforeAnythingIsWritten)
{
    struct Case {
        QString from;
        QString to;
        double amount;
        QString reason;
        QString message;
    };
    const QList<Case> cases{
        {reserveKey, itemA, 0, "Mehrmengen", "Der Betrag muss größer als 0 sein."},
        {reserveKey, itemA, -5, "Mehrmengen", "Der Betrag muss größer als 0 sein."},
        {reserveKey, itemA, std::numeric_limits<double>::infinity(), "Mehrmengen",
         "Bitte einen gültigen Betrag eingeben."},
        {reserveKey, reserveKey, 5, "Mehrmengen", "Herkunft und Ziel müssen verschieden sein."},
        {itemA, itemA, 5, "Mehrmengen", "Herkunft und Ziel müssen verschieden sein."},
        {reserveKey, itemA, 5, "  kurz ", "Bitte die Verschiebung begründen."},
    };
    // The reason and amount are added to the output because several cases expect the same message.
    for (const Case& c : cases) {
        EXPECT_EQ(
            errorOf([&] { workflow.requestBudgetTransfer(project, c.from, c.to, c.amount, c.reason, as("anna")); }),
            c.message)
            << c.reason.toStdString() << " " << c.amount;
    }
    EXPECT_TRUE(workflow.budgetTransfers(project).isEmpty());
    const QString id =
        workflow.requestBudgetTransfer(project, reserveKey, itemA, 5, QStringLiteral("  Fünf. "), as("anna"));
    EXPECT_EQ(column(id, "reason").toString(), "Fünf.");
}

// With both separators the comma is the decimal sign. A single dot is read by what follows it:
// "1234.5" is 1234.5, but "1.234" with three digits after the dot is 1234. Currency signs and
// spaces are dropped, and a text without a finite number gives no value.
TEST(BudgetTransferRulesTest, MoneyTextsAndTheRequestDialogsChecks)
{
    using BudgetTransferRules::readMoney;
    const QList<std::pair<QString, std::optional<double>>> texts{
        {"1.234,50", 1234.5}, {"1234.5", 1234.5},     {"1.234", 1234.0},     {" 1.500 € ", 1500.0},
        {"CHF 20", 20.0},     {"1 000,25", 1000.25},  {"abc", std::nullopt}, {"", std::nullopt},
        {"€", std::nullopt},  {"1e999", std::nullopt}};
    for (const auto& [text, value] : texts)
        EXPECT_EQ(readMoney(text), value) << text.toStdString();

    using BudgetTransferRules::requestRefusal;
    // No value as target means that nothing was chosen, whereas an empty id means the reserve.
    // With the reserve as source too, the second call therefore fails for equal ends, not for a
    // missing target.
    EXPECT_EQ(requestRefusal({}, std::nullopt, "10", "Mehrmengen"), "Bitte das Ziel wählen.");
    EXPECT_EQ(requestRefusal({}, QString(), "10", "Mehrmengen"), "Herkunft und Ziel müssen verschieden sein.");
    // Zero and unreadable text get the same message, so the dialog does not tell them apart.
    EXPECT_EQ(requestRefusal({}, itemA, "0,00", "Mehrmengen"), "Bitte einen Betrag größer als 0 eingeben.");
    EXPECT_EQ(requestRefusal({}, itemA, "zehn", "Mehrmengen"), "Bitte einen Betrag größer als 0 eingeben.");
    EXPECT_EQ(requestRefusal({}, itemA, "10", " vier "), "Bitte die Verschiebung begründen.");
    EXPECT_EQ(requestRefusal(itemA, QString(), "10 €", "Einsparung"), "");
}

TEST(BudgetTransferRulesTest, AnEntryShowsItsRouteRequestAndDecision)
{
    // The id appears twice on purpose: the first match gives the label. An id that is not in the
    // list is shown as it is.
    const QList<CostPositionOption> options{{itemA, "300", "Bauwerk", 0}, {itemA, "doppelt", "nie", 0}};
    EXPECT_EQ(BudgetTransferRules::positionLabel(options, {}), "Reserve");
    EXPECT_EQ(BudgetTransferRules::positionLabel(options, itemA), "300 · Bauwerk");
    EXPECT_EQ(BudgetTransferRules::positionLabel(options, "X-9"), "X-9");
    // The formatter is passed into the rules, so the caller settles how amounts look.
    const auto money = [](double net) { return ZarnFormat::number(net) + QStringLiteral(" €"); };
    EXPECT_EQ(BudgetTransferRules::choiceText(options.front(), money), "300 · Bauwerk  (0,00 €)");

    // The request time cannot be parsed on purpose. It is left out of the subtitle, which explains
    // the two spaces before "von anna" in the expected text.
    ZarnRow row{{"id", "t1"},
                {"code", "BV-001"},
                {"from_zarn_id", ""},
                {"to_zarn_id", itemA},
                {"amount", 1000.0},
                {"reason", "Mehrmengen"},
                {"status", "requested"},
                {"requested_by", "anna"},
                {"requested_at", "kaputt"},
                {"decided_by", ""},
                {"decided_at", QVariant()},
                {"decision_note", ""}};
    using Entry = BudgetTransferRules::BudgetTransferEntry;
    Entry open = Entry::of(row, options, money);
    EXPECT_EQ(open.title, "BV-001 · 1.000,00 € · Reserve → 300 · Bauwerk");
    EXPECT_EQ(open.subtitle, "Mehrmengen · beantragt  von anna");
    EXPECT_EQ(open.chip, "Beantragt");
    EXPECT_EQ(open.chipColor, BudgetTransferRules::orange);
    EXPECT_TRUE(open.open);
    EXPECT_EQ(open.amountLine, "1.000,00 €: Reserve → 300 · Bauwerk");
    EXPECT_EQ(open.reasonLine, "Begründung: Mehrmengen · beantragt von anna");

    // The stored time is UTC and the shown one local, so the expected text is worked out by
    // conversion; a fixed one would hold in a single time zone only. Its 16 characters are ten for
    // the date, a space and five for the time.
    const QString at = QStringLiteral("2026-03-14T09:05:00Z");
    const QString local = BudgetTransferRules::timeText(at);
    EXPECT_EQ(local, ZarnDateTime::parse(at)->toLocal().toQDateTime().toString("dd.MM.yyyy HH:mm"));
    EXPECT_EQ(local.size(), 16);
    row["requested_at"] = at;
    row["status"] = "rejected";
    row["decided_at"] = at;
    row["decided_by"] = "bernd";
    row["decision_note"] = "zu früh";
    const Entry rejected = Entry::of(row, options, money);
    EXPECT_EQ(rejected.subtitle,
              QStringLiteral("Mehrmengen · beantragt %1 von anna · abgelehnt %1 von bernd: zu früh").arg(local));
    EXPECT_EQ(rejected.chip, "Abgelehnt");
    EXPECT_FALSE(rejected.open);
    // Without a decision note the subtitle ends at the decider's name, with no colon after it.
    row["status"] = "approved";
    row["decision_note"] = "";
    EXPECT_TRUE(
        Entry::of(row, options, money).subtitle.endsWith(QStringLiteral("freigegeben %1 von bernd").arg(local)));
    EXPECT_EQ(Entry::of(row, options, money).chipColor, BudgetTransferRules::green);
}

} // namespace
