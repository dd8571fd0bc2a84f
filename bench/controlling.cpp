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

const QString project = QStringLiteral("bench-project");
constexpr int positions = 5000;

double medianMs(int rounds, const std::function<void()>& step)
{
    std::vector<double> values;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        step();
        values.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QGuiApplication app(argc, argv);
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
    }
    fill();
    CostControllingRepository repository(ZarnDatabase::instance());
    const qint64 lvPositions =
        ZarnDatabase::instance().database().scalar(QStringLiteral("SELECT COUNT(*) FROM ava_lv_nodes")).toLongLong();

    const double rows = medianMs(rounds, [&] {
        if (repository.controllingRows(5000, project, QStringLiteral("ZARNOVA")).size() != positions)
            std::fprintf(stderr, "unexpected row count\n");
    });
    const double snapshot = medianMs(rounds, [&] {
        repository.createControllingSnapshot(ZarnDateTime::local(2026, 3, 31), {}, project, QStringLiteral("Bench"));
    });
    const double approve =
        medianMs(rounds, [&] { repository.approveCurrentBudget(project, QStringLiteral("Bench"), QStringLiteral("B")); });
    const double sync = medianMs(rounds, [&] { repository.syncLvCalculationsToProject(project); });
    const double fix = medianMs(rounds, [&] { repository.fixCalculationSnapshot({}, project, QStringLiteral("K")); });

    std::printf("controllingRows, %d positions, %d invoice items: median %.1f ms (goal < 300 ms)\n", positions,
                2 * positions, rows);
    std::printf("createControllingSnapshot: median %.1f ms (goal < 1000 ms)\n", snapshot);
    std::printf("approveCurrentBudget: median %.1f ms (goal < 200 ms)\n", approve);
    std::printf("syncLvCalculationsToProject, %lld LV positions: median %.1f ms (goal < 400 ms)\n",
                static_cast<long long>(lvPositions), sync);
    std::printf("fixCalculationSnapshot, %d prices: median %.1f ms (goal < 400 ms)\n", positions, fix);
    return 0;
}
