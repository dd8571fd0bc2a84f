// The controlling rows and the cost report over a large project.
//
//   bench_cost_report                   both with their medians
//   --positions=N                       cost positions with figures (default 5000)
//   --rounds=N                          repetitions, the median counts (default 7)
//
// Goals with 5,000 positions: controllingRows under 300 ms, the report (load and PDF) under 3 s.
#include "core/reports/cost_report.h"
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "support/cost_fixture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Fills one project, then alternates two measurements over it: the controlling rows, and the
// report from loading to finished PDF. The data is written once before the first round, so the
// rounds read the same tables. It runs without the benchmark library: main reads the options,
// collects milliseconds per round and prints the medians beside their goals. A missed goal or a
// failed check does not change the exit code, which stays 0.
const QString project = QStringLiteral("bench-project");

// Takes a copy, because sorting would otherwise reorder the caller's rounds. An even count yields
// the upper of the two middle values: of four, the third smallest. The list must not be empty,
// which main ensures by running at least one round.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void fill(int positions)
{
    ZarnDatabase& database = ZarnDatabase::instance();
    QList<CostFixture::Item> items;
    for (int i = 0; i < positions; ++i) {
        const QString id = QStringLiteral("ZRNV-%1").arg(i, 6, 10, QLatin1Char('0'));
        items.append({id, QStringLiteral("Kostenposition %1").arg(i), QStringLiteral("%1").arg(100 + i),
                      QStringLiteral("DIN-Titel %1").arg(i)});
    }
    // The items come first, as the budgets and documents below refer to them by id.
    CostFixture::importItems(database, items);
    database.database().transaction([&](ZarnExecutor&) {
        CostFixture fixture(database, project);
        fixture.project();
        CostFixture::Chain chain = fixture.contract();
        for (int i = 0; i < positions; ++i) {
            const QString& id = items[i].id;
            fixture.kept(id, {{QStringLiteral("budget"), 1000.0 + i}});
            // A new contract begins at positions 0, 500, 1000 and so on, so none carries more than
            // 500 items.
            if (i % 500 == 0)
                chain = fixture.contract();
            fixture.contractItem(chain, id, 900.0 + i, 900.0 + i);
            // The remainders overlap on purpose to mix the cases: position 40 gets an approved
            // change order, an invoice with 240 of 480 paid and a credit note; position 4 gets a
            // submitted change order alone; position 5 gets an invoice without a credit note.
            if (i % 4 == 0)
                fixture.changeOrder(chain, i % 8 == 0 ? QStringLiteral("approved") : QStringLiteral("submitted"), id,
                                    50);
            if (i % 5 == 0) {
                const QString invoice =
                    fixture.invoice(chain, QStringLiteral("partially_paid"), id, 400,
                                    {{QStringLiteral("payable_gross"), 480.0}, {QStringLiteral("paid_amount"), 240.0}});
                if (i % 10 == 0)
                    fixture.creditNote(invoice, QStringLiteral("approved"), 10, 12);
            }
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the application object, since Qt chooses its platform plugin while constructing
    // it.
    ZarnBenchMain::offscreenUnlessNamed();
    QGuiApplication app(argc, argv);
    int positions = 5000;
    int rounds = 7;
    for (int i = 1; i < argc; ++i) {
        // The offsets 12 and 9 are the lengths of the option names with their equals sign. atoi
        // turns text without a number into 0, which max lifts to 1.
        if (std::strncmp(argv[i], "--positions=", 12) == 0)
            positions = std::max(1, std::atoi(argv[i] + 12));
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
    }
    fill(positions);

    std::vector<double> rowsMs;
    std::vector<double> reportMs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const ControllingRows rows =
            CostControllingRepository(ZarnDatabase::instance()).controllingRows(5000, project, QStringLiteral("DIN"));
        rowsMs.push_back(timer.nsecsElapsed() / 1e6);
        // Checked after the time is stored, and the timer restarts below, so neither measurement
        // includes it.
        if (rows.size() != positions)
            std::fprintf(stderr, "expected %d rows, got %lld\n", positions, static_cast<long long>(rows.size()));

        timer.restart();
        const CostReportData data = CostReportData::load(project);
        const QByteArray pdf = CostReportPdf::build(QStringLiteral("Bench"), ZarnDateTime::local(2026, 3, 5), "€", data,
                                                    QStringLiteral("Vaduz"), QStringLiteral("Bench"), "24-001");
        reportMs.push_back(timer.nsecsElapsed() / 1e6);
        if (pdf.isEmpty())
            std::fprintf(stderr, "empty report\n");
    }
    std::printf("controllingRows, %d positions: median %.1f ms (goal < 300 ms)\n", positions, median(rowsMs));
    std::printf("cost report load + build, %d positions: median %.1f ms (goal < 3000 ms)\n", positions,
                median(reportMs));
    return 0;
}
