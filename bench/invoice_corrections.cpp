// What may still happen to a released invoice, on a contract of 100 reviewed invoices with 10
// deductions each: a cancellation (with its snapshot and the chain recalculation), a credit
// note (with its snapshot), a correction invoice (a copy with its deductions and items) and a
// payment reversal.
//
//   bench_invoice_corrections
//
// Goals: each of the four operations under 60 ms.
#include "bench_env.h"
#include "bench_timing.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "support/cost_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using ZarnBenchTiming::timed;

// The contract is seeded through the same repository whose operations are timed, and its last
// invoice is then paid in parts. Each round runs the four operations once, with a fresh invoice to
// cancel and a fresh booking to reverse, so no round meets what an earlier one has already
// cancelled or reversed. Nothing is rolled back: later rounds work on a contract that earlier
// rounds have changed.
const QString item = QStringLiteral("ZRNV-000001");
const QString projectId = QStringLiteral("corrections-project");
// Also the number of partial payments, since round n reverses booking n. Above 40 the cancelled
// invoices, ids[10] onwards, would reach ids[50], which the credit notes need.
constexpr int rounds = 9;

// Sorts its own copy. The list must not be empty; with nine values index 4 is the true middle,
// with an even count it would be the upper of the two middle ones.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

AvaInvoiceAccounting review(double performance)
{
    // Starts from the fixture's values and appends ten deductions: 0, 3, 6 and 9 are fixed, the
    // other six percent, with rates from 0.1 to 0.55.
    AvaInvoiceAccounting values = CostFixture::review(performance);
    for (int i = 0; i < 10; ++i)
        values.deductions.append(
            {{QStringLiteral("label"), QStringLiteral("Umlage %1").arg(i)},
             {QStringLiteral("calc_type"), i % 3 == 0 ? QStringLiteral("fixed") : QStringLiteral("percent")},
             {QStringLiteral("rate"), 0.1 + i * 0.05}});
    return values;
}

// A contract of 100 approved cumulative invoices; their ids in chain order.
QStringList seedChain(CostControllingRepository& repository)
{
    CostFixture fixture(ZarnDatabase::instance(), projectId);
    fixture.project();
    const CostFixture::Chain chain = fixture.contract(QStringLiteral("active"), QStringLiteral("Bau"), 1e9);
    QStringList ids;
    for (int i = 1; i <= 100; ++i) {
        // The amounts are cumulative: 10,000 for the first invoice, 20,000 for the second,
        // 1,000,000 for the last.
        const QString id = repository.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("invoice"),
                                                              projectId, QStringLiteral("AR %1").arg(i), 10000.0 * i,
                                                              {.status = QStringLiteral("in_review")});
        repository.updateAvaInvoiceAccounting(id, review(10000.0 * i));
        // The order matters: figures are saved while the invoice is in review, the approvals are
        // recorded next, and only then does the status become approved.
        fixture.approvals(id);
        repository.updateAvaExecutionStatus(QStringLiteral("invoice"), id, QStringLiteral("approved"));
        ids << id;
    }
    return ids;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CostFixture::importItems(ZarnDatabase::instance(), {{item, QStringLiteral("Baugrube")}});
    CostControllingRepository repository(ZarnDatabase::instance());
    const QStringList ids = seedChain(repository);

    // The last invoice paid in `rounds` partial payments, one booking each.
    const QString paid = ids.back();
    // The amount passed rises with each step, 100, 200 up to 900, so no two steps pass the same
    // figure.
    for (int i = 1; i <= rounds; ++i)
        repository.updateAvaExecutionStatus(QStringLiteral("invoice"), paid, QStringLiteral("partially_paid"),
                                            {.paidAmount = 100.0 * i});
    // Read once before the rounds, so finding the bookings is not part of the reversal's time.
    const ZarnRows bookings = repository.avaInvoicePayments(paid);

    std::vector<double> cancel;
    std::vector<double> credit;
    std::vector<double> correct;
    std::vector<double> reverse;
    const ZarnDateTime date = ZarnDateTime::local(2026, 6, 1);
    for (int round = 0; round < rounds; ++round) {
        // Invoices 11 to 19 of the chain. Being early, they leave between 89 and 81 later invoices
        // behind them for the recalculation.
        const QString invoice = ids[10 + round];
        cancel.push_back(timed([&] { repository.cancelAvaInvoice(invoice, QStringLiteral("Doppelt erfasst")); }));
        // Every credit note goes to the 51st invoice, which no round cancels; the numbers GS-0 to
        // GS-8 keep the notes apart.
        credit.push_back(timed([&] {
            repository.createAvaInvoiceCreditNote(date, QStringLiteral("GS-%1").arg(round), ids[50],
                                                  QStringLiteral("Minderleistung"), 10);
        }));
        // Copies the invoice that this round has just cancelled, so it has to follow the
        // cancellation.
        correct.push_back(timed([&] { repository.createAvaInvoiceCorrection(invoice, QStringLiteral("Neu")); }));
        reverse.push_back(timed([&] {
            repository.reverseAvaInvoicePayment(paid, bookings[round].text(QStringLiteral("id")),
                                                QStringLiteral("Irrtum"), date);
        }));
    }
    std::printf("cancellation, 100 invoices x 10 deductions: median %.2f ms (goal < 60 ms)\n", median(cancel));
    std::printf("credit note: median %.2f ms (goal < 60 ms)\n", median(credit));
    std::printf("correction invoice with 10 deductions: median %.2f ms (goal < 60 ms)\n", median(correct));
    std::printf("payment reversal: median %.2f ms (goal < 60 ms)\n", median(reverse));
    return 0;
}
