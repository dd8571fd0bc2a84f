// The fee store where it grows with the office's history: the next invoice number with 10,000
// invoices in the year (target under 5 ms: it runs inside every invoice's transaction) and the
// invoice list of 2,000 invoices with its joins (under 50 ms: the fee page loads it on each open).
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/fees/fee_repository.h"
#include "support/fee_fixture.h"

#include <QCoreApplication>
#include <QDate>
#include <benchmark/benchmark.h>

namespace {

// `count` invoices of the SIA agreement, RE-<year>-001 onwards, written in one transaction.
FeeFixture::Ids storeWithInvoices(const QString& projectId, int year, int count)
{
    ZarnDatabase& database = ZarnDatabase::instance();
    const FeeFixture::Ids ids = FeeFixture::seed(database, projectId);
    database.database().transaction([&](ZarnExecutor& tx) {
        for (int k = 1; k <= count; ++k) {
            const QString number = QStringLiteral("RE-%1-%2").arg(year).arg(k, 3, 10, QLatin1Char('0'));
            tx.execute(QStringLiteral("INSERT INTO fee_invoices (id, agreement_id, project_id, invoice_no, kind, "
                                      "invoice_date, due_date, net_amount, created_at, updated_at) "
                                      "VALUES (?, ?, ?, ?, 'akonto', ?, ?, ?, ?, ?)"),
                       {projectId + number, ids.sia, projectId, number, QStringLiteral("2026-03-10"),
                        QStringLiteral("2026-04-09"), 100.0 + k, QStringLiteral("2026-03-10T12:00:00Z"),
                        QStringLiteral("2026-03-10T12:00:00Z")});
        }
    });
    return ids;
}

void fees_next_invoice_number(benchmark::State& state)
{
    static const FeeFixture::Ids ids = storeWithInvoices(QStringLiteral("bench-numbers"), 2026, 10'000);
    ZarnConnection& db = ZarnDatabase::instance().database();
    QString number;
    for (auto _ : state)
        benchmark::DoNotOptimize(number = FeeRepository::nextInvoiceNo(db, QDate(2026, 6, 1)));
    state.SetLabel(number.toStdString());
}
BENCHMARK(fees_next_invoice_number)->Unit(benchmark::kMillisecond);

void fees_invoice_list(benchmark::State& state)
{
    static const FeeFixture::Ids ids = storeWithInvoices(QStringLiteral("bench-list"), 2025, 2'000);
    FeeRepository fees(ZarnDatabase::instance());
    qsizetype rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = fees.invoices({}, QStringLiteral("bench-list")).size());
    state.counters["rows"] = double(rows);
}
BENCHMARK(fees_invoice_list)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QCoreApplication>(argc, argv);
}
