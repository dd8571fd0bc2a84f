// Money as decimals where it is hot: the invoice calculation, audit appends and the decimal sum.
//
//   bench_invoice_money        all three with their figures
//   --rows=N                   rows of the summed column (default 100000)
//
// Goals: calculate with 20 deductions under 5 µs (the review form calls it for every figure on
// every redraw); 1,000 appends on one invoice under 2 ms each; zarn_dsum over 100,000 rows under
// three times the sqlite3 shell's SUM over the same rows.
#include "bench_env.h"
#include "bench_sqlite_shell.h"
#include "core/ava/invoice_calculation.h"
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

// Three measurements run one after the other: the calculation purely in memory, audit appends on a
// seeded invoice, and sums over a table that main fills. Calculation and queries report the median
// of an odd number of rounds, which this function takes from its own copy of a list that must not
// be empty. The appends report a mean instead, because the trail grows with each one. The invoice
// must be seeded before the appends, and the table filled and checkpointed before the sums.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

InvoiceCalculationInput twentyDeductions()
{
    InvoiceCalculationInput input;
    input.performanceNet = 482315.47;
    input.discount = {InvoiceValueType::percent, 2.5};
    input.previousNet = 210000;
    input.vatPct = 19;
    input.skonto = {InvoiceValueType::percent, 3};
    input.skontoApplied = true;
    for (int i = 0; i < 20; ++i) {
        // The basis repeats every three deductions and the fixed type every four, so within 20
        // deductions each basis occurs with both fixed and percent values.
        const InvoiceDeductionBasis basis = i % 3 == 0   ? InvoiceDeductionBasis::performanceNet
                                            : i % 3 == 1 ? InvoiceDeductionBasis::afterDiscount
                                                         : InvoiceDeductionBasis::custom;
        // The rate is computed in whole hundredths and divided once, which gives the same double
        // as the typed decimal: i = 3 gives 30 / 100.0 = 0.3. Adding steps of 0.05 could drift in
        // the last digits.
        input.deductions.append(
            {QStringLiteral("sonstige_umlage"),
             QStringLiteral("Umlage %1").arg(i),
             // rates as typed: 0.15, 0.2, 0.25 …
             {i % 4 == 0 ? InvoiceValueType::fixed : InvoiceValueType::percent, (15 + i * 5) / 100.0},
             basis,
             12500.5 + i});
    }
    return input;
}

double calculateMicros()
{
    const InvoiceCalculationInput input = twentyDeductions();
    std::vector<double> rounds;
    // Adding up the results keeps them in use, so the compiler can't drop the calls; the check
    // after the rounds reads the sum.
    double sink = 0;
    for (int round = 0; round < 9; ++round) {
        // One call is too short for the timer, so a round times 20,000 and divides: 80 ms per
        // round is 4 µs per call.
        constexpr int calls = 20000;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < calls; ++i)
            sink += InvoiceCalculator::calculate(input).payableGross;
        rounds.push_back(timer.nsecsElapsed() / 1e3 / calls);
    }
    if (sink == 0)
        std::fprintf(stderr, "no payable amount\n");
    return median(rounds);
}

// Mean time of one append, each a call of its own. A second run on the same invoice continues its
// trail, so it starts with the first run's events already there.
double appendMillis(const QString& invoiceId, int appends)
{
    CostControllingRepository repository(ZarnDatabase::instance());
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= appends; ++i)
        repository.appendInvoiceAuditEvent(invoiceId, QStringLiteral("approval_stage"),
                                           QStringLiteral("Stufe %1 freigegeben").arg(i),
                                           {{"stage", i}, {"by", "Müller"}, {"amount", 15000.0}});
    // Taken before the trail is read back, so the chain check below is not counted. A broken chain
    // is reported on stderr and the figure still returned.
    const double each = timer.nsecsElapsed() / 1e6 / appends;
    const QStringList findings = CostFixture::auditChainFindings(repository.avaInvoiceAudit(invoiceId));
    if (!findings.isEmpty())
        std::fprintf(stderr, "broken chain: %s\n", qPrintable(findings.first()));
    return each;
}

QString seedInvoice()
{
    ZarnDatabase& database = ZarnDatabase::instance();
    CostFixture::importItems(database, {{QStringLiteral("ZRNV-000001"), QStringLiteral("Baugrube")}});
    // One transaction around the whole fixture, so its many writes share a single commit; the
    // lambda's result, the invoice id, is passed on.
    return database.database().transaction([&](ZarnExecutor&) {
        CostFixture fixture(database, QStringLiteral("bench-project"));
        fixture.project();
        return fixture.reviewedInvoice(fixture.contract(), QStringLiteral("in_review"), QStringLiteral("ZRNV-000001"),
                                       15000, 20);
    });
}

// The median of seven rounds keeps a slow first read from a cold cache out of the figure.
double queryMillis(const QString& sql)
{
    ZarnConnection& db = ZarnDatabase::instance().database();
    std::vector<double> rounds;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        db.scalar(sql);
        rounds.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(rounds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 100000;
    for (int i = 1; i < argc; ++i) {
        // atoi gives 0 for text that is no number, and max lifts that to 1, so the table is never
        // empty.
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            rows = std::max(1, std::atoi(argv[i] + 7));
    }

    std::printf("calculate, 20 deductions: median %.2f µs per call (goal < 5 µs)\n", calculateMicros());

    const QString invoiceId = seedInvoice();
    std::printf("audit append, 1000 on one invoice: %.3f ms each (goal < 2 ms)\n", appendMillis(invoiceId, 1000));
    // The same without waiting for the disk at each commit, to tell the append from the sync.
    ZarnDatabase::instance().database().execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
    std::printf("audit append, 1000 more, synchronous NORMAL: %.3f ms each\n", appendMillis(invoiceId, 1000));
    // Set back so that the table below is written under the same setting as before the comparison.
    ZarnDatabase::instance().database().execute(QStringLiteral("PRAGMA synchronous = FULL"));

    ZarnConnection& db = ZarnDatabase::instance().database();
    // One transaction for all rows; with a commit per row, filling the table would take far longer
    // than the queries measured.
    db.transaction([&](ZarnExecutor& tx) {
        tx.execute(QStringLiteral("CREATE TABLE bench_money (amount REAL NOT NULL)"));
        // The amounts run from 0.01 to 996 * 1.37 + 0.01 = 1364.53 and repeat after 997 rows.
        for (int i = 0; i < rows; ++i)
            tx.execute(QStringLiteral("INSERT INTO bench_money (amount) VALUES (?)"), {(i % 997) * 1.37 + 0.01});
    });
    // Moves the rows from the write-ahead log into the database file and empties the log, so this
    // connection and the shell read the same plain file.
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const double dsum = queryMillis(QStringLiteral("SELECT zarn_dsum(amount) FROM bench_money"));
    const double sum = queryMillis(QStringLiteral("SELECT SUM(amount) FROM bench_money"));
    const double shell = sqliteShellMillis(db.path(), QStringLiteral("SELECT SUM(amount) FROM bench_money;"));
    std::printf("zarn_dsum, %d rows: median %.2f ms; SUM on the same connection %.2f ms\n", rows, dsum, sum);
    // A value of zero or less means the shell gave no timing; the ratio is then left out, which
    // also avoids dividing by zero.
    if (shell > 0)
        std::printf("SUM in the sqlite3 shell: median %.2f ms; ratio zarn_dsum / shell SUM %.2f (goal < 3)\n", shell,
                    dsum / shell);
    else
        std::printf("SUM in the sqlite3 shell: no sqlite3 shell or no timing from it, ratio not measured\n");
    return 0;
}
