// Controlling records over a large project.
//
//   bench_controlling                   every figure with its median
//   --rounds=N                          repetitions, the median counts (default 5)
//
// Goals: with 5,000 positions and 10,000 invoice items controllingRows under 300 ms,
// createControllingSnapshot under 1 s and approveCurrentBudget under 200 ms;
// syncLvCalculationsToProject over 20,000 LV positions under 400 ms; fixCalculationSnapshot of
// 5,000 estimate prices under 400 ms.
#include "bench_env.h"
#include "bench_main.h"
#include "bench_timing.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "support/cost_fixture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

const QString project = QStringLiteral("bench-project");
constexpr int positions = 5000;

QString itemId(int i)
{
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
    CostFixture::importItems(database, items);
    CostControllingRepository repository(database);
    database.database().transaction([&](ZarnExecutor& tx) {
        CostFixture fixture(database, project);
        fixture.project();
        CostFixture::Chain chain = fixture.contract();
        for (int i = 0; i < positions; ++i) {
            const QString id = itemId(i);
            fixture.kept(id, {{QStringLiteral("budget"), 1000.0 + i}});
            if (i % 500 == 0)
                chain = fixture.contract();
            fixture.contractItem(chain, id, 900.0 + i, 900.0 + i);
            const QString invoice = fixture.invoice(chain, QStringLiteral("approved"), id, 0.1);
            fixture.invoiceItem(invoice, id, 0.2);
            for (int k = 0; k < 3; ++k)
                fixture.lvPosition(chain, id, 10.0 + k);
            HistoricalCostPrice price;
            price.id = QStringLiteral("price-%1").arg(i);
            price.zarnId = id;
            price.projectId = project;
            price.priceType = QStringLiteral("estimate");
            price.quantity = 2;
            price.unitPrice = 12.5;
            price.priceDate = ZarnDateTime::utc(2026, 1, 1 + i % 28);
            repository.savePrice(price);
        }
        tx.execute(QStringLiteral("UPDATE ava_lv_nodes SET quantity = 2"));
    });
}

// The same aggregates as controllingRows with SUM, run by the sqlite3 shell on the same file.
const char* const shellAggregates =
    "SELECT zarn_id, SUM(COALESCE(total_price, 0)) FROM calculation_snapshot_items GROUP BY zarn_id;"
    "SELECT n.zarn_id, SUM(COALESCE(n.calculation_total, 0)), COUNT(*) FROM ava_lv_nodes n JOIN ava_tenders t "
    "ON t.id = n.tender_id WHERE t.project_id = 'bench-project' AND n.node_type = 'position' GROUP BY n.zarn_id;"
    "SELECT ai.zarn_id, SUM(ai.total_price) FROM ava_award_items ai GROUP BY ai.zarn_id;"
    "SELECT ci.zarn_id, SUM(ci.total_price) FROM ava_contract_items ci JOIN ava_contracts c ON c.id = ci.contract_id "
    "WHERE c.project_id = 'bench-project' GROUP BY ci.zarn_id;"
    "SELECT i.zarn_id, o.status, SUM(i.amount) FROM ava_change_order_items i JOIN ava_change_orders o "
    "ON o.id = i.change_order_id GROUP BY i.zarn_id, o.status;"
    "SELECT i.zarn_id, SUM(i.amount) FROM ava_daywork_items i GROUP BY i.zarn_id;"
    "SELECT it.zarn_id, SUM(it.amount) FROM ava_invoice_items it JOIN ava_invoices v ON v.id = it.invoice_id "
    "WHERE v.project_id = 'bench-project' GROUP BY it.zarn_id;"
    "SELECT * FROM project_cost_control WHERE project_id = 'bench-project';";

// The shell's time for the aggregates, or a negative value when it is missing.
double shellMs(int rounds)
{
    bool ran = true;
    const double ms = ZarnBenchTiming::timedMs(rounds, [&] {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {ZarnDatabase::instance().databaseFile()});
        shell.write(shellAggregates);
        shell.closeWriteChannel();
        ran = shell.waitForFinished(60000) && shell.exitCode() == 0 && ran;
        shell.readAllStandardOutput();
    });
    return ran ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QGuiApplication app(argc, argv);
    const int rounds = ZarnBenchTiming::roundsOption(argc, argv);
    fill();
    CostControllingRepository repository(ZarnDatabase::instance());
    const qint64 lvPositions =
        ZarnDatabase::instance().database().scalar(QStringLiteral("SELECT COUNT(*) FROM ava_lv_nodes")).toLongLong();

    const double rows = ZarnBenchTiming::timedMs(rounds, [&] {
        if (repository.controllingRows(5000, project, QStringLiteral("ZARNOVA")).size() != positions)
            std::fprintf(stderr, "unexpected row count\n");
    });
    const double snapshot = ZarnBenchTiming::timedMs(rounds, [&] {
        repository.createControllingSnapshot(ZarnDateTime::local(2026, 3, 31), {}, project, QStringLiteral("Bench"));
    });
    const double approve = ZarnBenchTiming::timedMs(
        rounds, [&] { repository.approveCurrentBudget(project, QStringLiteral("Bench"), QStringLiteral("B")); });
    const double shell = shellMs(rounds);
    const double sync = ZarnBenchTiming::timedMs(rounds, [&] { repository.syncLvCalculationsToProject(project); });
    const double fix =
        ZarnBenchTiming::timedMs(rounds, [&] { repository.fixCalculationSnapshot({}, project, QStringLiteral("K")); });

    std::printf("controllingRows, %d positions, %d invoice items: median %.1f ms (goal < 300 ms)\n", positions,
                2 * positions, rows);
    if (shell > 0)
        std::printf("sqlite3 shell, the same aggregates with SUM: median %.1f ms, ratio %.2f\n", shell, rows / shell);
    else
        std::printf("sqlite3 shell not found: no ratio\n");
    std::printf("createControllingSnapshot: median %.1f ms (goal < 1000 ms)\n", snapshot);
    std::printf("approveCurrentBudget: median %.1f ms (goal < 200 ms)\n", approve);
    std::printf("syncLvCalculationsToProject, %lld LV positions: median %.1f ms (goal < 400 ms)\n",
                static_cast<long long>(lvPositions), sync);
    std::printf("fixCalculationSnapshot, %d prices: median %.1f ms (goal < 400 ms)\n", positions, fix);
    return 0;
}
