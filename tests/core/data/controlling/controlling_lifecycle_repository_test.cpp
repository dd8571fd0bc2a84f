/*
 * Covers the end of a project's controlling: figures gathered from the project's rows, the open
 * points derived from them, and the closing that stores a snapshot. Closing refuses while open
 * points exist unless the caller overrides them, in which case they are written into the
 * snapshot's note. A project without controlling rows cannot be closed even with the override.
 * Contracts and invoices come from the cost fixture, while notices and earlier snapshots are
 * inserted by SQL.
 */
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/zarn_database.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/test_ids.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;
const QString noContracts = QStringLiteral("Noch keine Aufträge vergeben – es gibt nichts abzuschließen");
const QString finalInvoice = QStringLiteral("Schlussrechnung");

class ControllingLifecycleRepositoryTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        fixture.project();
    }
    static ControllingActor as(const QString& name) { return {name, QStringLiteral("local:") + name.toLower()}; }
    // The invoice type is what makes this a final invoice for the facts and blockers; no cost
    // position is given, so the helper works without imported items.
    QString finalOf(const CostFixture::Chain& chain, const QString& status)
    {
        return fixture.invoice(chain, status, {}, 100, {{QStringLiteral("invoice_type"), finalInvoice}});
    }
    void notice(const QString& status)
    {
        // Static, so the ids stay distinct over repeated calls. The number also runs on from test
        // to test, so no test should expect a particular id.
        static int number = 0;
        db().execute(QStringLiteral("INSERT INTO controlling_notices (id, project_id, status, created_at) "
                                    "VALUES (?, ?, ?, '2026-03-01T08:00:00Z')"),
                     {QStringLiteral("notice-%1").arg(++number), project, status});
    }
    void snapshot(const QString& title)
    {
        static int number = 0;
        // Raised before use because id, snapshot_no and code share the number; 3 gives "snap-3", 3
        // and "KS-003".
        ++number;
        db().execute(QStringLiteral("INSERT INTO project_controlling_snapshots (id, project_id, snapshot_no, "
                                    "snapshot_code, title, cutoff_date, snapshot_json, checksum, created_at) "
                                    "VALUES (?, ?, ?, ?, ?, '2026-03-01', '{}', '', '2026-03-01')"),
                     {QStringLiteral("snap-%1").arg(number), project, number,
                      QStringLiteral("KS-%1").arg(number, 3, 10, QLatin1Char('0')), title});
    }
    qint64 snapshots()
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM project_controlling_snapshots")).toLongLong();
    }

    CostFixture fixture{service(), project};
    ControllingWorkflowRepository workflow{service()};
};

// An empty project still reports each key, with 0, in the order of keys(). The amounts are sums
// over the positions, the other figures are counts, and rows of project p2 must not enter either.
TEST_F(ControllingLifecycleRepositoryTest, FactsCountTheProjectsRowsInTheirOrder)
{
    const ControllingLifecycleFacts empty = workflow.lifecycleFacts(project);
    QStringList keys;
    for (const auto& [key, value] : empty.entries()) {
        keys << key;
        EXPECT_EQ(value, 0) << key.toStdString();
    }
    EXPECT_EQ(keys, ControllingLifecycleFacts::keys());

    CostFixture::importItems(service(), {{item, "Baugrube"}, {"ZRNV-000002", "Rohbau"}});
    CostControllingRepository costs(service());
    // The fractions are exact in binary, so the sums 800.5 + 0.25 = 800.75 and 1000 + 250 = 1250
    // can be compared with == further down.
    costs.saveProjectCostControl(item, project, {{"budget", 1000.0}, {"cost_calculation", 800.5}});
    costs.saveProjectCostControl("ZRNV-000002", project, {{"budget", 250.0}, {"cost_calculation", 0.25}});
    costs.approveCurrentBudget(project, QStringLiteral("Freigabe Bauherr"), QStringLiteral("Budget"));
    const CostFixture::Chain a = fixture.contract();
    const CostFixture::Chain b = fixture.contract();
    const CostFixture::Chain c = fixture.contract();
    // Two final invoices of one contract count once, a cancelled one not at all.
    finalOf(a, "paid");
    finalOf(a, "approved");
    finalOf(b, "cancelled");
    fixture.invoice(c, "received", item, 10);
    fixture.changeOrder(a, "submitted", item, 5);
    fixture.changeOrder(a, "approved", item, 5);
    fixture.changeOrder(b, "rejected", item, 5);
    fixture.daywork(a, "open", item, 5);
    fixture.daywork(a, "approved", item, 5);
    workflow.requestBudgetTransfer(project, {}, item, 10, QStringLiteral("Mehrmengen laut Aufmaß"), as("anna"));
    notice("draft");
    notice("sent");
    // A snapshot counts as a closing if its title begins with "Abschluss" in any case. That holds
    // for the first two; "Zwischenabschluss" merely contains the word, so "closed" is 2.
    snapshot("Abschluss Rohbau");
    snapshot("ABSCHLUSS");
    snapshot("Monat März");
    snapshot("Zwischenabschluss");
    // Another project's rows stand beside them.
    CostFixture other(service(), QStringLiteral("p2"));
    other.project(QStringLiteral("24-002"));
    other.invoice(other.contract(), "received", item, 10);

    const ControllingLifecycleFacts facts = workflow.lifecycleFacts(project);
    // Four invoices were made and the cancelled one is dropped, which leaves 3. Of these the
    // approved and the received one are unpaid, hence 2 open. Each chain brings one tender, one
    // award and one contract.
    QList<std::pair<QString, double>> expected{
        {"calculation", 800.75}, {"budget", 1250},      {"budget_revisions", 1}, {"tenders", 3},  {"awards", 3},
        {"contracts", 3},        {"changes_open", 1},   {"dayworks_open", 1},    {"invoices", 3}, {"invoices_open", 2},
        {"final_invoices", 1},   {"transfers_open", 1}, {"notices_draft", 1},    {"closed", 2},
    };
    EXPECT_EQ(facts.entries(), expected);
}

// Without a contract that is the only blocker. Afterwards four contracts with three final invoices
// leave 1 without, and two partially paid invoices plus the received one make 3 unpaid.
TEST_F(ControllingLifecycleRepositoryTest, BlockersOfTheStoredFacts)
{
    EXPECT_EQ(workflow.closingBlockers(project), QStringList{noContracts});

    QList<CostFixture::Chain> chains;
    for (int i = 0; i < 4; ++i)
        chains << fixture.contract();
    for (int i = 0; i < 3; ++i)
        finalOf(chains[i], i == 0 ? "paid" : "partially_paid");
    fixture.invoice(chains[3], "received", {}, 10);
    workflow.requestBudgetTransfer(project, {}, item, 10, QStringLiteral("Mehrmengen laut Aufmaß"), as("anna"));
    notice("draft");
    notice("draft");
    EXPECT_EQ(workflow.closingBlockers(project),
              QStringList({"1 Auftrag/Aufträge ohne Schlussrechnung", "3 Rechnung(en) nicht vollständig bezahlt",
                           "1 Budgetverschiebung(en) nicht entschieden",
                           "2 Mitteilung(en) noch nicht als versendet markiert"}));
}

// Closing first without and then with the override shows that the same open points appear once as
// the refusal and once in the stored note.
TEST_F(ControllingLifecycleRepositoryTest, ClosingWithOpenPointsNeedsTheOverrideAndRecordsThem)
{
    CostFixture::importItems(service(), {{item, "Baugrube"}});
    CostControllingRepository(service()).saveProjectCostControl(item, project, {{"budget", 1000.0}});
    const CostFixture::Chain chain = fixture.contract();
    fixture.invoice(chain, "received", item, 10);

    // A reason alone does not replace the override, and the refusal must not leave a snapshot
    // behind.
    EXPECT_EQ(errorOf([&] { workflow.closeControlling(project, as("Anna Berg"), false, "egal"); }),
              "Abschluss noch nicht möglich:\n• 1 Auftrag/Aufträge ohne Schlussrechnung\n"
              "• 1 Rechnung(en) nicht vollständig bezahlt");
    EXPECT_EQ(snapshots(), 0);

    const QString id = workflow.closeControlling(project, as("Anna Berg"), true, "  Bauherr nimmt ab  ");
    const ZarnRows rows = db().rawQuery(QStringLiteral("SELECT * FROM project_controlling_snapshots"));
    ASSERT_EQ(rows.size(), 1);
    const ZarnRow& row = rows.front();
    EXPECT_EQ(row.text("id"), id);
    EXPECT_EQ(row.text("title"), "Abschluss Controlling");
    EXPECT_EQ(row.text("snapshot_code"), "KS-001");
    // Open points are joined by semicolons on the first line; the caller's reason follows trimmed
    // on a line of its own.
    EXPECT_EQ(row.text("note"), "Abgeschlossen von Anna Berg trotz offener Punkte: 1 Auftrag/Aufträge ohne "
                                "Schlussrechnung; 1 Rechnung(en) nicht vollständig bezahlt\nBauherr nimmt ab");
    // The checksum is the SHA-256 of the stored JSON text in UTF-8, so it can be recomputed from
    // the row alone.
    EXPECT_EQ(row.text("checksum"),
              QString::fromLatin1(
                  QCryptographicHash::hash(row.text("snapshot_json").toUtf8(), QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(workflow.lifecycleFacts(project).value("closed"), 1);

    // Without open points no override is needed, and a closing again adds a snapshot.
    finalOf(chain, "paid");
    // The earlier received invoice is still unpaid and would block the closing, so the update
    // marks it paid as well.
    db().execute(QStringLiteral("UPDATE ava_invoices SET status = 'paid'"));
    EXPECT_EQ(workflow.closingBlockers(project), QStringList());
    // With nothing open, the reason may be empty and the note holds just the name.
    workflow.closeControlling(project, as("bernd"), false, "");
    EXPECT_EQ(scalar(QStringLiteral("SELECT note || '|' || snapshot_code FROM project_controlling_snapshots "
                                    "ORDER BY snapshot_no DESC LIMIT 1"))
                  .toString(),
              "Abgeschlossen von bernd|KS-002");
    EXPECT_EQ(workflow.lifecycleFacts(project).value("closed"), 2);
}

TEST_F(ControllingLifecycleRepositoryTest, WithoutControllingRowsNothingIsStored)
{
    // No master cost items: the project has no controlling rows, with open points or without.
    EXPECT_EQ(errorOf([&] { workflow.closeControlling(project, as("anna"), true, "Grund"); }),
              "Es sind noch keine Controlling-Daten vorhanden.");
    // Now the contract has a paid final invoice and no blocker is left, so the second refusal can
    // only come from the missing controlling rows.
    finalOf(fixture.contract(), "paid");
    ASSERT_EQ(workflow.closingBlockers(project), QStringList());
    EXPECT_EQ(errorOf([&] { workflow.closeControlling(project, as("anna"), false, ""); }),
              "Es sind noch keine Controlling-Daten vorhanden.");
    EXPECT_EQ(snapshots(), 0);
}

} // namespace
