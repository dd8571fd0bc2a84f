// The AVA page's invoice list with 5,000 invoices, most of them with approval decisions.
// Targets: the list's load (the entries and the approval map in one database job) under 300 ms;
// the model update after a reload (the lines, built on the worker, handed to the model by id: 50
// changed and one new) under 50 ms; one scrolled frame of the painted list under 16 ms. Also timed:
// building the lines on the worker, and a reload from the raised counter to the updated list.
#include "bench_env.h"
#include "bench_main.h"
#include "bench_timing.h"
#include "core/ava/ava_page_rules.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/master_classification_service.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_format.h"
#include "core/ui/zarn_table_view.h"
#include "core/util/zarn_clock.h"
#include "costs/ava_execution_stage.h"
#include "costs/ava_page_state.h"
#include "support/ava_fixture.h"

#include <QApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

constexpr int invoices = 5000;
const QString project = QStringLiteral("bench");

// Writes the invoices once, in one transaction: every fourth without a decision, the others with
// one to three approvals, some rejected, some cancelled, due dates around today.
void seed()
{
    static const bool done = [] {
        ZarnDatabase& database = ZarnDatabase::instance();
        const AvaFixture::Seed material = AvaFixture::seed(database, project, AvaFixture::Until::contracts);
        CostControllingRepository costs(database);
        MasterClassificationService(costs).ensureSeeded();
        const QString zarnId = costs.classificationRows(1, {}, QStringLiteral("ZARNOVA")).front().text("zarn_id");
        const QString now = ZarnClock::nowUtcIso();
        const QDate today = ZarnClock::today();
        static const QStringList statuses = {"received",       "in_review", "approved",
                                             "partially_paid", "paid",      "cancelled"};
        database.database().transaction([&](ZarnExecutor& tx) {
            for (int i = 0; i < invoices; ++i) {
                const QString id = QStringLiteral("bench-invoice-%1").arg(i, 5, 10, QLatin1Char('0'));
                const double amount = 1000.0 + i % 97 * 13.5;
                tx.insert(QStringLiteral("ava_invoices"),
                          {{"id", id},
                           {"project_id", project},
                           {"contract_id", material.contracts[i % 2]},
                           {"code", QStringLiteral("RE-%1").arg(i + 1, 3, 10, QLatin1Char('0'))},
                           {"title", QStringLiteral("Abschlagsrechnung %1 Rohbau und Ausbau").arg(i + 1)},
                           {"status", statuses[i % statuses.size()]},
                           {"amount", amount},
                           {"note", QString()},
                           {"created_at", now},
                           {"updated_at", now},
                           {"invoice_sequence", i / 2 + 1},
                           {"invoice_date", now},
                           {"invoice_no", i % 3 ? QStringLiteral("RE-2026-%1").arg(i) : QString()},
                           {"invoice_type", QStringLiteral("Teilrechnung")},
                           {"due_date", today.addDays(i % 30 - 15).toString(Qt::ISODate)},
                           {"performance_net", amount},
                           {"approved_net", amount},
                           {"vat_pct", 20.0},
                           {"vat_amount", amount * 0.2},
                           {"gross_amount", amount * 1.2},
                           {"payable_gross", amount * 1.2},
                           {"paid_amount", 0.0}});
                tx.execute(
                    QStringLiteral("INSERT INTO ava_invoice_items (id, invoice_id, zarn_id, description, amount) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {id + QStringLiteral("-1"), id, zarnId, QStringLiteral("Abschlag"), amount});
                if (i % 4 == 0)
                    continue;
                for (int stage = 1; stage <= i % 4; ++stage)
                    tx.execute(QStringLiteral("INSERT INTO ava_invoice_approvals (id, invoice_id, stage, decision, "
                                              "by_name, decided_at) VALUES (?, ?, ?, ?, ?, ?)"),
                               {QStringLiteral("%1-a%2").arg(id).arg(stage), id, stage,
                                i % 13 == 0 && stage == 1 ? QStringLiteral("rejected") : QStringLiteral("approved"),
                                stage == 1 ? QStringLiteral("Bauleitung") : QStringLiteral("Projektleitung"), now});
            }
        });
        return true;
    }();
    Q_UNUSED(done);
}

struct Loaded {
    ZarnRows entries;
    QMap<QString, InvoiceApprovalState> approvals;
};

// What the list's database job reads.
Loaded load()
{
    ZarnDatabase& database = ZarnDatabase::instance();
    return {CostControllingRepository(database).avaExecutionEntries(project, QStringLiteral("invoice")),
            ControllingWorkflowRepository(database).invoiceApprovalsForProject(project)};
}

void ava_execution_list_load(benchmark::State& state)
{
    seed();
    for (auto _ : state) {
        const Loaded loaded = load();
        benchmark::DoNotOptimize(loaded.entries.size() + loaded.approvals.size());
    }
    state.counters["invoices"] = invoices;
    state.counters["withApprovals"] = static_cast<double>(load().approvals.size());
}
BENCHMARK(ava_execution_list_load)->Unit(benchmark::kMillisecond)->Iterations(5);

// The next answer: 50 invoices changed their status and one is new.
ZarnRows nextEntries(const ZarnRows& entries)
{
    ZarnRows next = entries;
    for (int i = 0; i < 50; ++i)
        next[i * 97].insert(QStringLiteral("status"), QStringLiteral("in_review"));
    ZarnRow fresh = next.front();
    fresh.insert(QStringLiteral("id"), QStringLiteral("bench-invoice-new"));
    fresh.insert(QStringLiteral("code"), QStringLiteral("RE-9999"));
    next.prepend(fresh);
    return next;
}

// On the UI thread: the lines arrive built (on the database worker) and go to the model by id.
void ava_execution_list_model_update(benchmark::State& state)
{
    seed();
    const Loaded loaded = load();
    const QSet<QString> none;
    const QDate today = ZarnClock::today();
    const std::vector<AvaPageRules::ExecutionLine> before =
        AvaPageRules::executionLines("invoice", loaded.entries, loaded.approvals, none, today);
    const std::vector<AvaPageRules::ExecutionLine> after =
        AvaPageRules::executionLines("invoice", nextEntries(loaded.entries), loaded.approvals, none, today);
    AvaExecutionModel model(QStringLiteral("invoice"));
    for (auto _ : state) {
        state.PauseTiming();
        model.setRows(before);
        std::vector<AvaPageRules::ExecutionLine> next = after;
        state.ResumeTiming();
        model.setRows(std::move(next));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(ava_execution_list_model_update)->Unit(benchmark::kMillisecond)->Iterations(10);

// The lines alone, as the database job builds them after its reads.
void ava_execution_list_lines(benchmark::State& state)
{
    seed();
    const Loaded loaded = load();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            AvaPageRules::executionLines("invoice", loaded.entries, loaded.approvals, {}, ZarnClock::today()).size());
}
BENCHMARK(ava_execution_list_lines)->Unit(benchmark::kMillisecond)->Iterations(10);

// The whole stage on a page state: the list loaded through the database worker, then scrolled a
// page at a time and painted.
void ava_execution_list_scroll_frame(benchmark::State& state)
{
    seed();
    AvaPageState page({project, {}, {}});
    AvaExecutionStage stage(page, *AvaPageRules::executionKindOfStage(AvaPageRules::invoiceStage));
    stage.resize(1500, 800);
    stage.show();
    if (!ZarnBenchTiming::waitUntil([&] { return stage.loaded(); })) {
        state.SkipWithError("Die Rechnungsliste wurde nicht geladen.");
        return;
    }
    QApplication::processEvents();
    QScrollBar* bar = stage.table()->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        stage.table()->viewport()->repaint();
    }
    state.counters["rows"] = stage.model()->rowCount();
}
BENCHMARK(ava_execution_list_scroll_frame)->Unit(benchmark::kMillisecond);

// From a reload to the updated list on screen: the database job, the lines and the model update.
void ava_execution_list_reload(benchmark::State& state)
{
    seed();
    AvaPageState page({project, {}, {}});
    AvaExecutionStage stage(page, *AvaPageRules::executionKindOfStage(AvaPageRules::invoiceStage));
    stage.resize(1500, 800);
    stage.show();
    ZarnBenchTiming::waitUntil([&] { return stage.loaded(); });
    for (auto _ : state) {
        bool shown = false;
        const auto connection =
            QObject::connect(stage.model(), &QAbstractItemModel::dataChanged, [&] { shown = true; });
        ZarnDatabase::instance().database().execute(
            QStringLiteral("UPDATE ava_invoices SET status = CASE status WHEN 'received' THEN 'in_review' ELSE "
                           "'received' END WHERE id = 'bench-invoice-00000'"));
        page.raiseReload();
        stage.reload();
        ZarnBenchTiming::waitUntil([&] { return shown; });
        QObject::disconnect(connection);
    }
}
BENCHMARK(ava_execution_list_reload)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    ZarnFormat::useCurrency(QStringLiteral("EUR"));
    return ZarnBenchMain::runRegistered(argc, argv);
}
