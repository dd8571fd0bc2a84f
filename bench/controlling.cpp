// Controlling records over a large project.
//
//   bench_controlling                   every figure with its median
//   --rounds=N                          repetitions, the median counts (default 5; controllingRows
//                                       and the shell at least 9 pairs)
//
// Goals: with 5,000 positions and 10,000 invoice items controllingRows under 300 ms,
// createControllingSnapshot under 1 s and approveCurrentBudget under 200 ms;
// syncLvCalculationsToProject over 20,000 LV positions under 400 ms; fixCalculationSnapshot of
// 5,000 estimate prices under 400 ms.
#include "bench_env.h"
#include "bench_main.h"
#include "bench_sqlite_shell.h"
#include "bench_timing.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "support/cost_fixture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The shell statements below spell this id out as 'bench-project'; a change here must be made
// there too, or the shell reads another project's rows.
const QString project = QStringLiteral("bench-project");
// The row limit passed to controllingRows and the LIMIT in the shell statements are both written
// as 5000. With more positions than that, the limit would cut the result and the row count check
// in main would fail.
constexpr int positions = 5000;

QString itemId(int i)
{
    // Pads the number to six digits, so 42 gives ZRNV-000042 and sorting the ids as text keeps
    // their numeric order.
    return QStringLiteral("ZRNV-%1").arg(i, 6, 10, QLatin1Char('0'));
}

// 5,000 positions with budgets, a contract item each and two invoice items each; 20,000 LV
// positions with calculation figures; 5,000 estimate prices.
void fill()
{
    ZarnDatabase& database = ZarnDatabase::instance();
    QList<CostFixture::Item> items;
    for (int i = 0; i < positions; ++i)
        items.append({itemId(i), QStringLiteral("Kostenposition %1").arg(i)});
    // The cost items are imported first, because budgets, contract items, invoices and prices
    // below all refer to them by id.
    CostFixture::importItems(database, items);
    CostControllingRepository repository(database);
    // All project data is written in one transaction, which avoids a commit for each of the many
    // thousand rows.
    database.database().transaction([&](ZarnExecutor& tx) {
        CostFixture fixture(database, project);
        fixture.project();
        CostFixture::Chain chain = fixture.contract();
        for (int i = 0; i < positions; ++i) {
            const QString id = itemId(i);
            // Budgets and contract sums rise with the index, so each position has its own figures:
            // position 7 gets a budget of 1007 and a contract item of 907.
            fixture.kept(id, {{QStringLiteral("budget"), 1000.0 + i}});
            // A new contract starts at 0, 500, 1000 and so on up to 4500, which spreads the
            // positions over ten contracts of 500 each. The chain must be replaced before the
            // items below are written to it.
            if (i % 500 == 0)
                chain = fixture.contract();
            fixture.contractItem(chain, id, 900.0 + i, 900.0 + i);
            // The invoice brings the position's first item and the next call adds the second. As
            // doubles, 0.1 + 0.2 is not exactly 0.3, so the shell's SUM and a decimal sum can
            // differ in the last digits.
            const QString invoice = fixture.invoice(chain, QStringLiteral("approved"), id, 0.1);
            fixture.invoiceItem(invoice, id, 0.2);
            // Adds 15,000 LV positions, three for each cost position, with the figures 10, 11 and
            // 12.
            for (int k = 0; k < 3; ++k)
                fixture.lvPosition(chain, id, 10.0 + k);
            HistoricalCostPrice price;
            price.id = QStringLiteral("price-%1").arg(i);
            price.zarnId = id;
            price.projectId = project;
            // These are the estimate prices that fixCalculationSnapshot is timed over, one for
            // each position, each 2 × 12.5 = 25.
            price.priceType = QStringLiteral("estimate");
            price.quantity = 2;
            price.unitPrice = 12.5;
            // The day stays between 1 and 28, which is valid in any month: i = 27 gives 28 January
            // and i = 28 starts again at 1 January.
            price.priceDate = ZarnDateTime::utc(2026, 1, 1 + i % 28);
            repository.savePrice(price);
        }
        // Has no WHERE clause, so it sets the quantity of every node in the table. It must follow
        // the loop, since nodes inserted later would keep their own quantity.
        tx.execute(QStringLiteral("UPDATE ava_lv_nodes SET quantity = 2"));
    });
}

// The statements controllingRows runs, in its order, with SUM for the program's decimal sum, for
// the sqlite3 shell on the same file (the first adds the missing structure rows: none here).
const char* const shellStatements =
    "INSERT INTO project_cost_structure (project_id, zarn_id, active, custom_code, custom_title, "
    "sort_order, note, created_at, updated_at) SELECT 'bench-project', i.zarn_id, 1, '', '', "
    "i.sort_order, '', 'x', 'x' FROM zarn_cost_items i WHERE i.active = 1 AND NOT EXISTS (SELECT 1 FROM "
    "project_cost_structure p WHERE p.project_id = 'bench-project' AND p.zarn_id = i.zarn_id) AND EXISTS "
    "(SELECT 1 FROM projects WHERE id = 'bench-project');\n"
    "SELECT i.zarn_id, i.parent_zarn_id, i.name, i.unit, i.level, i.sort_order, i.legacy_id, "
    "i.object_type, i.mapping_status, i.mapping_note, i.master_version, i.zarn_id AS display_code, i.name "
    "AS display_title, NULL AS mapping_type, NULL AS mapping_confidence FROM zarn_cost_items i WHERE "
    "i.active = 1 ORDER BY i.sort_order, i.zarn_id LIMIT 5000;\n"
    "SELECT zarn_id, budget, cost_calculation, award_amount, contract_amount, approved_changes, "
    "open_changes, provision, invoices_checked, paid, remaining_cost, progress, status, comment FROM "
    "project_cost_control WHERE project_id = 'bench-project';\n"
    "SELECT zarn_id, SUM(COALESCE(total_price, 0)) FROM calculation_snapshot_items WHERE snapshot_id = "
    "(SELECT id FROM calculation_snapshots WHERE project_id = 'bench-project' AND status = 'fixed' ORDER "
    "BY revision_no DESC LIMIT 1) GROUP BY zarn_id ORDER BY zarn_id;\n"
    "SELECT n.zarn_id, SUM(COALESCE(n.calculation_total, COALESCE(n.quantity, 0) * "
    "COALESCE(n.calculation_unit_price, 0))), COUNT(*) FROM ava_lv_nodes n JOIN ava_tenders t ON t.id = "
    "n.tender_id WHERE t.project_id = 'bench-project' AND n.node_type = 'position' AND n.zarn_id IS NOT "
    "NULL AND TRIM(n.zarn_id) <> '' AND COALESCE(n.position_kind, 'normal') NOT IN ('eventual', "
    "'alternative') GROUP BY n.zarn_id ORDER BY n.zarn_id;\n"
    "SELECT ai.zarn_id, SUM(ai.total_price) FROM ava_award_items ai JOIN ava_awards a ON a.id = "
    "ai.award_id JOIN ava_tenders t ON t.id = a.tender_id WHERE t.project_id = 'bench-project' AND "
    "ai.zarn_id IS NOT NULL AND TRIM(ai.zarn_id) <> '' GROUP BY ai.zarn_id ORDER BY ai.zarn_id;\n"
    "SELECT ci.zarn_id, SUM(ci.total_price) FROM ava_contract_items ci JOIN ava_contracts c ON c.id = "
    "ci.contract_id WHERE c.project_id = 'bench-project' AND c.status <> 'cancelled' AND ci.zarn_id IS "
    "NOT NULL AND TRIM(ci.zarn_id) <> '' GROUP BY ci.zarn_id ORDER BY ci.zarn_id;\n"
    "SELECT i.zarn_id, o.status, SUM(i.amount) FROM ava_change_order_items i JOIN ava_change_orders o ON "
    "o.id = i.change_order_id WHERE o.project_id = 'bench-project' AND o.status <> 'rejected' AND "
    "i.zarn_id IS NOT NULL GROUP BY i.zarn_id, o.status ORDER BY i.zarn_id, o.status;\n"
    "SELECT i.zarn_id, SUM(i.amount) FROM ava_daywork_items i JOIN ava_dayworks d ON d.id = i.daywork_id "
    "WHERE d.project_id = 'bench-project' AND d.status <> 'rejected' AND i.zarn_id IS NOT NULL GROUP BY "
    "i.zarn_id ORDER BY i.zarn_id;\n"
    "SELECT invoice_id, SUM(net_amount), SUM(gross_amount) FROM ava_invoice_credit_notes WHERE status = "
    "'approved' GROUP BY invoice_id;\n"
    "SELECT it.rowid, it.invoice_id, it.zarn_id, it.amount, v.status, v.paid_amount, v.payable_gross FROM "
    "ava_invoice_items it JOIN ava_invoices v ON v.id = it.invoice_id WHERE v.project_id = "
    "'bench-project' AND v.status IN ('approved', 'partially_paid', 'paid') ORDER BY it.rowid;\n";

} // namespace

// Fills the database once and then times each operation on that same file, with nothing reset in
// between. The order matters: controllingRows comes first, before the timed calls that store
// snapshots, approve budgets and sync figures can change what it reads. Goals are only printed;
// the exit code does not depend on them.
int main(int argc, char** argv)
{
    // Must come before the application object, because Qt chooses its platform plugin while
    // constructing it.
    ZarnBenchMain::offscreenUnlessNamed();
    QGuiApplication app(argc, argv);
    const int rounds = ZarnBenchTiming::roundsOption(argc, argv);
    fill();
    CostControllingRepository repository(ZarnDatabase::instance());
    // Counted from the table rather than derived from the loops in fill, so the printed number
    // stays right when the fixture changes.
    const qint64 lvPositions =
        ZarnDatabase::instance().database().scalar(QStringLiteral("SELECT COUNT(*) FROM ava_lv_nodes")).toLongLong();

    // In turns with the shell on the same file, both warm (see pairedWithShell).
    const ShellPairing rows = pairedWithShell(
        ZarnDatabase::instance().databaseFile(), QString::fromLatin1(shellStatements), std::max(rounds, 9),
        [&] {
            // Guards against timing an incomplete result. A wrong count is reported on stderr, but
            // the run goes on and still prints its medians.
            if (repository.controllingRows(5000, project, QStringLiteral("ZARNOVA")).size() != positions)
                std::fprintf(stderr, "unexpected row count\n");
        },
        false);
    // Each round creates another snapshot in the same file, so later rounds run beside the ones
    // already stored.
    const double snapshot = ZarnBenchTiming::timedMs(rounds, [&] {
        repository.createControllingSnapshot(ZarnDateTime::local(2026, 3, 31), {}, project, QStringLiteral("Bench"));
    });
    const double approve = ZarnBenchTiming::timedMs(
        rounds, [&] { repository.approveCurrentBudget(project, QStringLiteral("Bench"), QStringLiteral("B")); });
    // From the second round on, the sync runs over a project that an earlier round has already
    // synced, so with the default five rounds the median comes largely from repeated runs.
    const double sync = ZarnBenchTiming::timedMs(rounds, [&] { repository.syncLvCalculationsToProject(project); });
    // Runs last because the shell statements read the latest fixed calculation snapshot: fixing
    // one earlier would give the controllingRows comparison more rows to read.
    const double fix =
        ZarnBenchTiming::timedMs(rounds, [&] { repository.fixCalculationSnapshot({}, project, QStringLiteral("K")); });

    // The invoice item count is derived from fill, which writes two per position: 2 × 5,000 =
    // 10,000.
    std::printf("controllingRows, %d positions, %d invoice items: median %.1f ms (goal < 300 ms)\n", positions,
                2 * positions, rows.programMs);
    // Without a shell time there is nothing to divide by. The two ratios can differ: for pairs of
    // 20/10, 30/10 and 40/40 ms the median of the pairs is 2, while the medians 30 and 10 give 3.
    if (rows.shellMs > 0)
        std::printf("sqlite3 shell, the same statements with SUM, in turns: median %.1f ms; ratio, median of the "
                    "pairs %.2f (%.2f to %.2f), of the medians %.2f\n",
                    rows.shellMs, rows.ratio, rows.lowestRatio, rows.highestRatio, rows.programMs / rows.shellMs);
    else
        std::printf("sqlite3 shell not found: no ratio\n");
    std::printf("createControllingSnapshot: median %.1f ms (goal < 1000 ms)\n", snapshot);
    std::printf("approveCurrentBudget: median %.1f ms (goal < 200 ms)\n", approve);
    std::printf("syncLvCalculationsToProject, %lld LV positions: median %.1f ms (goal < 400 ms)\n",
                static_cast<long long>(lvPositions), sync);
    std::printf("fixCalculationSnapshot, %d prices: median %.1f ms (goal < 400 ms)\n", positions, fix);
    return 0;
}
