// The contract's invoice chain where it is hot: a status change and an accounting save each
// recalculate every invoice of the contract, and the execution screens list all invoices.
//
//   bench_invoice_chain        the three figures
//   --invoices=N               invoices of the listed project (default 5000)
//
// Goals: a status change and an accounting save on a contract of 100 invoices with 10
// deductions each under 60 ms; avaExecutionEntries over 5,000 invoices under 80 ms.
#include "bench_env.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "support/cost_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const QString item = QStringLiteral("ZRNV-000001");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QList<QVariantMap> tenDeductions()
{
    QList<QVariantMap> list;
    for (int i = 0; i < 10; ++i)
        list.append(
            {{QStringLiteral("label"), QStringLiteral("Umlage %1").arg(i)},
             {QStringLiteral("calc_type"), i % 3 == 0 ? QStringLiteral("fixed") : QStringLiteral("percent")},
             {QStringLiteral("rate"), 0.1 + i * 0.05},
             {QStringLiteral("basis"), i % 2 ? QStringLiteral("performance_net") : QStringLiteral("after_discount")}});
    return list;
}

AvaInvoiceAccounting review(double performance)
{
    AvaInvoiceAccounting values = CostFixture::review(performance);
    values.discountValue = 2;
    values.deductions = tenDeductions();
    return values;
}

// A contract of `count` reviewed invoices, all approved but the last, which stays in review.
QString seedChain(CostControllingRepository& repository, int count)
{
    ZarnDatabase& database = ZarnDatabase::instance();
    CostFixture fixture(database, QStringLiteral("chain-project"));
    fixture.project();
    const CostFixture::Chain chain = fixture.contract(QStringLiteral("active"), QStringLiteral("Bau"), 1e9);
    QString last;
    for (int i = 1; i <= count; ++i) {
        last = repository.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("invoice"),
                                                  QStringLiteral("chain-project"), QStringLiteral("AR %1").arg(i),
                                                  10000.0 * i, {.status = QStringLiteral("in_review")});
        repository.updateAvaInvoiceAccounting(last, review(10000.0 * i));
        if (i < count) {
            fixture.approvals(last, 2);
            repository.updateAvaExecutionStatus(QStringLiteral("invoice"), last, QStringLiteral("approved"));
        }
    }
    return last;
}

void seedListing(int invoices)
{
    ZarnDatabase& database = ZarnDatabase::instance();
    database.database().transaction([&](ZarnExecutor&) {
        CostFixture fixture(database, QStringLiteral("list-project"));
        fixture.project(QStringLiteral("24-002"));
        const CostFixture::Chain chain = fixture.contract();
        for (int i = 0; i < invoices; ++i)
            fixture.invoice(chain, QStringLiteral("approved"), item, 100.0 + i);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int invoices = 5000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--invoices=", 11) == 0)
            invoices = std::max(1, std::atoi(argv[i] + 11));
    }
    CostFixture::importItems(ZarnDatabase::instance(), {{item, QStringLiteral("Baugrube")}});
    CostControllingRepository repository(ZarnDatabase::instance());
    const QString last = seedChain(repository, 100);

    std::vector<double> status;
    std::vector<double> save;
    for (int round = 0; round < 9; ++round) {
        QElapsedTimer timer;
        timer.start();
        repository.updateAvaExecutionStatus(QStringLiteral("invoice"), last,
                                            round % 2 ? QStringLiteral("in_review") : QStringLiteral("corrected"));
        status.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        repository.updateAvaInvoiceAccounting(last, review(1000000.0 + round));
        save.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("status change, 100 invoices x 10 deductions: median %.2f ms (goal < 60 ms)\n", median(status));
    std::printf("accounting save, 100 invoices x 10 deductions: median %.2f ms (goal < 60 ms)\n", median(save));

    seedListing(invoices);
    std::vector<double> listing;
    qsizetype rows = 0;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Kept past the timer: the call is measured, not freeing its rows afterwards.
        const ZarnRows listed =
            repository.avaExecutionEntries(QStringLiteral("list-project"), QStringLiteral("invoice"));
        listing.push_back(timer.nsecsElapsed() / 1e6);
        rows = listed.size();
    }
    std::printf("avaExecutionEntries, %lld invoices: median %.2f ms (goal < 80 ms)\n", static_cast<long long>(rows),
                median(listing));
    // The listing's statement stepped without building row maps, to tell the SQL from the maps.
    std::vector<double> stepped;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        qint64 seen = 0;
        ZarnDatabase::instance().database().forEach(
            QStringLiteral("SELECT e.*, c.contract_code AS contract_code, b.name AS bidder_name FROM ava_invoices e "
                           "JOIN ava_contracts c ON c.id = e.contract_id JOIN ava_bidders b ON b.id = c.bidder_id "
                           "WHERE e.project_id = ? ORDER BY e.created_at DESC, e.rowid DESC"),
            {QStringLiteral("list-project")}, [&](const ZarnRowView&) { ++seen; });
        stepped.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("the same statement without row maps: median %.2f ms\n", median(stepped));
    return 0;
}
