// The reserve panel's two reads over a project with 2,000 budget transfers (a third approved out of
// the reserve, a third approved back into it, the rest still requested or rejected): the reserve
// status in one query and the transfer list, newest first (target under 20 ms each: the panel
// reads both after every action).
// The lifecycle facts of a project with 500 contracts, 1,000 change orders and 5,000 invoices
// (target under 100 ms: the controlling page reads them in every reload, the closing panel after
// every closing).
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "support/cost_fixture.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// Times repository reads over data written once per process. Each benchmark calls its seeder
// before it builds the repository, so filling the tables stays outside the timed loop. The
// lifecycle seeder runs the transfer seeder first, because its change orders and invoices name the
// cost item imported there. Each benchmark keeps a figure from its last read and reports it as a
// counter, so an empty seed shows up beside the time.
const QString project = QStringLiteral("workflow-bench");
constexpr int transfers = 2000;

// Other projects' transfers stand beside them, as in a real office database.
void seed()
{
    ZarnDatabase& database = ZarnDatabase::instance();
    CostFixture::importItems(database, {{QStringLiteral("ZRNV-000001"), QStringLiteral("Baugrube")}});
    // One transaction around the 6,000 inserts spares a commit for each row.
    database.database().transaction([&](ZarnExecutor& tx) {
        for (const QString& id : {project, QStringLiteral("other-a"), QStringLiteral("other-b")}) {
            CostFixture(database, id).project(QStringLiteral("N-") + id);
            for (int i = 0; i < transfers; ++i) {
                // The remainder sets both status and direction. Kinds 0 to 3 are approved, 4 is
                // requested, 5 is rejected; an even kind moves money to the item, an odd one takes
                // it from the item, and the null side stands for the reserve. So i = 3 is an
                // approved return of 103 to the reserve, and i = 4 a requested withdrawal of 104.
                const int kind = i % 6;
                const QString status = kind < 4    ? QStringLiteral("approved")
                                       : kind == 4 ? QStringLiteral("requested")
                                                   : QStringLiteral("rejected");
                // The id carries the project id because the codes repeat in each of the three
                // projects. The request times rise by a second per row, which gives the
                // newest-first list a definite order: i = 1999 becomes 08:33:19. They stay
                // distinct up to 3,600 rows.
                tx.execute(QStringLiteral("INSERT INTO controlling_budget_transfers (id, project_id, code, "
                                          "from_zarn_id, to_zarn_id, amount, reason, status, requested_by, "
                                          "requested_at, decided_by, decided_at) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'anna', ?, 'bernd', ?)"),
                           {QStringLiteral("%1-%2").arg(id).arg(i), id,
                            QStringLiteral("BV-%1").arg(i + 1, 3, 10, QLatin1Char('0')),
                            kind % 2 ? QStringLiteral("ZRNV-000001") : QString(),
                            kind % 2 ? QString() : QStringLiteral("ZRNV-000001"), 100.0 + i,
                            QStringLiteral("Mehrmengen laut Aufmaß"), status,
                            QStringLiteral("2026-01-01T08:%1:%2.000Z")
                                .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                .arg(i % 60, 2, 10, QLatin1Char('0')),
                            QStringLiteral("2026-02-01T08:00:00.000Z")});
            }
        }
    });
    // The project's 2,000 amounts add up to 2,199,000, so a reserve of ten million covers them
    // whatever their status.
    ControllingWorkflowRepository(database).setReserve(project, 1e7, QStringLiteral("Bench"), {"anna", {}});
}

void seedOnce()
{
    // The benchmark library may enter a benchmark function several times while it looks for an
    // iteration count. The static initialiser runs once per process, so the inserts do not meet
    // their own ids again.
    static const bool seeded = (seed(), true);
    benchmark::DoNotOptimize(seeded);
}

void workflow_reserve_status(benchmark::State& state)
{
    seedOnce();
    ControllingWorkflowRepository repository(ZarnDatabase::instance());
    double available = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(available = repository.reserveStatus(project).available());
    // The value of the last iteration, set outside the loop so that the counter costs no measured
    // time.
    state.counters["available"] = available;
}
BENCHMARK(workflow_reserve_status)->Unit(benchmark::kMillisecond);

void workflow_budget_transfers(benchmark::State& state)
{
    seedOnce();
    ControllingWorkflowRepository repository(ZarnDatabase::instance());
    qsizetype rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = repository.budgetTransfers(project).size());
    state.counters["rows"] = double(rows);
}
BENCHMARK(workflow_budget_transfers)->Unit(benchmark::kMillisecond);

const QString lifecycleProject = QStringLiteral("lifecycle-bench");
constexpr int contracts = 500;
constexpr int changeOrders = 1000;
constexpr int invoices = 5000;

// Runs after seedOnce because the documents below refer to ZRNV-000001. The chains are kept in a
// list so that change orders and invoices can be dealt out over the contracts by remainder.
void seedLifecycle()
{
    seedOnce();
    ZarnDatabase& database = ZarnDatabase::instance();
    CostFixture fixture(database, lifecycleProject);
    fixture.project(QStringLiteral("N-lifecycle"));
    database.database().transaction([&](ZarnExecutor&) {
        const QStringList changeStatus{QStringLiteral("submitted"), QStringLiteral("approved"),
                                       QStringLiteral("rejected")};
        const QStringList invoiceStatus{QStringLiteral("received"), QStringLiteral("approved"), QStringLiteral("paid"),
                                        QStringLiteral("cancelled")};
        QList<CostFixture::Chain> chains;
        for (int i = 0; i < contracts; ++i)
            chains << fixture.contract();
        // Each contract gets two change orders: contract 0 receives numbers 0 and 500, one
        // submitted and one rejected (500 % 3 = 2).
        for (int i = 0; i < changeOrders; ++i)
            fixture.changeOrder(chains[i % contracts], changeStatus[i % 3], QStringLiteral("ZRNV-000001"), 100);
        // Each contract gets ten invoices. As 500 is divisible by both 4 and 10, the ten share
        // status and type: contract 10 holds ten paid invoices of type Schlussrechnung. Changing
        // one of the counts shifts this mix.
        for (int i = 0; i < invoices; ++i) {
            QVariantMap values;
            if (i % 10 == 0)
                values.insert(QStringLiteral("invoice_type"), QStringLiteral("Schlussrechnung"));
            fixture.invoice(chains[i % contracts], invoiceStatus[i % 4], QStringLiteral("ZRNV-000001"), 100, values);
        }
    });
}

void workflow_lifecycle_facts(benchmark::State& state)
{
    // A guard of its own, so a run filtered to this benchmark still seeds both data sets, and a
    // full run writes each of them once.
    static const bool seeded = (seedLifecycle(), true);
    benchmark::DoNotOptimize(seeded);
    ControllingWorkflowRepository repository(ZarnDatabase::instance());
    double invoiceCount = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(invoiceCount =
                                     repository.lifecycleFacts(lifecycleProject).value(QStringLiteral("invoices")));
    state.counters["invoices"] = invoiceCount;
}
BENCHMARK(workflow_lifecycle_facts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // These reads draw nothing, so a core application without a window system is enough.
    return ZarnBenchMain::run<QCoreApplication>(argc, argv);
}
