// The controlling page's cashflow and invoice list over a large project.
//
//   bench_controlling_cashflow          the three medians against their goals
//   --rounds=N                          repetitions, the median counts (default 5)
//
// Goals: with 5,000 released invoices and 1,000 approved credit notes, the cashflow query
// (CostControllingRepository::avaInvoiceCashflow) under 150 ms and the evaluation of its rows
// (CashflowFigures::evaluate, on the UI thread, over the rows read into amounts and days on the
// worker) under 10 ms; the invoice list of 5,000 invoices with their approval
// states (the list's database job and its table rows) under 150 ms; the job alone is timed in turns
// with its two statements in the sqlite3 shell (ratio to the shell).
#include "core/ava/controlling_cashflow.h"
#include "bench_env.h"
#include "bench_main.h"
#include "bench_sqlite_shell.h"
#include "bench_timing.h"
#include "core/data/controlling/controlling_execution_read.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "costs/controlling/controlling_execution_view.h"
#include "costs/controlling/controlling_view_parts.h"
#include "support/cost_fixture.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>

namespace {

const QString project = QStringLiteral("bench-project");
constexpr int invoices = 5000;
constexpr int creditNotes = 1000;
const QString item = QStringLiteral("ZRNV-000001");

// The invoice list's database job: its entries, then the approvals of the project's invoices.
const char* const listStatements =
    "SELECT e.id, e.code, e.title, e.status, e.amount, b.name, e.gross_amount FROM ava_invoices e JOIN "
    "ava_contracts c ON c.id = e.contract_id JOIN ava_bidders b ON b.id = c.bidder_id WHERE e.project_id = "
    "'bench-project' ORDER BY e.created_at DESC, e.rowid DESC;\n"
    "SELECT a.id, a.invoice_id, a.stage, a.decision, a.by_name, a.deputy, a.note, a.decided_at FROM "
    "ava_invoice_approvals a JOIN ava_invoices i ON i.id = a.invoice_id WHERE i.project_id = 'bench-project' "
    "ORDER BY a.decided_at, a.rowid;\n";

void fill()
{
    ZarnDatabase& database = ZarnDatabase::instance();
    CostFixture::importItems(database, {{item, QStringLiteral("Rohbau")}});
    database.database().transaction([&](ZarnExecutor& tx) {
        CostFixture fixture(database, project);
        fixture.project();
        CostFixture::Chain chain = fixture.contract();
        const QStringList statuses{QStringLiteral("approved"), QStringLiteral("partially_paid"),
                                   QStringLiteral("paid")};
        for (int i = 0; i < invoices; ++i) {
            if (i % 500 == 0)
                chain = fixture.contract();
            const QDate due = QDate(2024, 1, 1).addDays(i % 900);
            const QString id = fixture.invoice(
                chain, statuses[i % 3], item, 1000.0 + i % 17,
                {{QStringLiteral("payable_gross"), 1190.0 + i % 17},
                 {QStringLiteral("paid_amount"), i % 3 == 2 ? 1190.0 + i % 17 : (i % 3 == 1 ? 500.0 : 0.0)},
                 {QStringLiteral("due_date"), i % 50 == 0 ? QVariant() : QVariant(due.toString(Qt::ISODate))},
                 {QStringLiteral("payment_date"), due.addDays(20).toString(Qt::ISODate)}});
            if (i % 5 == 0 && i / 5 < creditNotes)
                tx.execute(
                    QStringLiteral("INSERT INTO ava_invoice_credit_notes (id, invoice_id, credit_no, "
                                   "credit_date, reason, net_amount, gross_amount, created_at) "
                                   "VALUES (?, ?, ?, '2025-06-01', 'Mangel', 100, 119, ?)"),
                    {QStringLiteral("cn-%1").arg(i), id, QStringLiteral("GS-%1").arg(i), ZarnClock::nowUtcIso()});
            if (i % 2 == 0)
                tx.execute(QStringLiteral("INSERT INTO ava_invoice_approvals (id, invoice_id, stage, decision, "
                                          "by_name, decided_at) VALUES (?, ?, 1, 'approved', 'Bench', ?)"),
                           {QStringLiteral("ap-%1").arg(i), id, ZarnClock::nowUtcIso()});
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    const int rounds = ZarnBenchTiming::roundsOption(argc, argv);
    fill();

    CostControllingRepository repository(ZarnDatabase::instance());
    ZarnRows rows;
    const double query = ZarnBenchTiming::timedMs(rounds, [&] { rows = repository.avaInvoiceCashflow(project); });
    std::vector<ControllingCashflow::Stored> stored;
    const double read = ZarnBenchTiming::timedMs(rounds, [&] { stored = ControllingCashflow::Stored::fromRows(rows); });
    CashflowFigures figures;
    const double evaluate = ZarnBenchTiming::timedMs(
        rounds, [&] { figures = CashflowFigures::evaluate(stored, QDate(2026, 3, 5), 5000000.0); });
    const ControllingExecution::Kind kind = *ControllingExecution::kindOf(ControllingExecution::invoice);
    size_t lines = 0;
    const double list = ZarnBenchTiming::timedMs(rounds, [&] {
        const ControllingExecution::Data data =
            ControllingExecutionRead::load(ZarnDatabase::instance(), project, kind.kind);
        lines = ControllingExecutionView::rowsOf(&data, kind, true, 20).size();
    });
    const ShellPairing job = pairedWithShell(
        ZarnDatabase::instance().databaseFile(), QString::fromLatin1(listStatements), std::max(rounds, 9),
        [&] { ControllingExecutionRead::load(ZarnDatabase::instance(), project, kind.kind); });

    std::printf("cashflow query, %lld invoices with %d credit notes: median %.1f ms (goal < 150 ms)\n",
                static_cast<long long>(rows.size()), creditNotes, query);
    std::printf("cashflow rows read into amounts and days (on the worker, after the query): median %.2f ms\n", read);
    std::printf("cashflow evaluation on the UI thread, %zu months: median %.2f ms (goal < 10 ms)\n",
                figures.months.size(), evaluate);
    std::printf("invoice list with approvals, %zu lines: median %.1f ms (goal < 150 ms)\n", lines, list);
    std::printf("its database job alone (entries and approvals read, no table rows): median %.1f ms\n", job.programMs);
    printShellPairing("database job", job, "its two statements");
    return 0;
}
