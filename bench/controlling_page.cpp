// The controlling page's reload over a large project.
//
//   bench_controlling_page              the reload's two halves with their medians
//   --rounds=N                          repetitions, the median counts (default 5)
//
// Goals: with 1,500 positions, 5,000 invoices, 1,000 change orders and 20,000 LV positions the
// reload's database job (rows, snapshots, lifecycle figures) under 500 ms on the worker, and
// applying its result to the page (with the reserve tab shown, the heaviest view it hosts) under
// 16 ms on the UI thread.
// The cost table on the tab "Kosten": the model's update after a reload of the 1,500 rows (every
// row changed) under 10 ms, and painting one screen of rows with all 21 columns under 8 ms.
#include "costs/controlling/controlling_page.h"
#include "bench_env.h"
#include "bench_main.h"
#include "bench_timing.h"
#include "core/ava/controlling_totals.h"
#include "core/data/zarn_database.h"
#include "costs/controlling/controlling_charts.h"
#include "costs/controlling/controlling_cost_table.h"
#include "costs/controlling/controlling_overview.h"
#include "support/cost_fixture.h"
#include "support/worker_settle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

const QString project = QStringLiteral("bench-project");
constexpr int positions = 1500;
constexpr int invoices = 5000;
constexpr int changeOrders = 1000;
constexpr int lvPositions = 20000;

QString itemId(int i)
{
    return QStringLiteral("ZRNV-%1").arg(i, 6, 10, QLatin1Char('0'));
}

void fill()
{
    ZarnDatabase& database = ZarnDatabase::instance();
    QList<CostFixture::Item> items;
    for (int i = 0; i < positions; ++i)
        items.append({itemId(i), QStringLiteral("Kostenposition %1").arg(i)});
    CostFixture::importItems(database, items);
    database.database().transaction([&](ZarnExecutor&) {
        CostFixture fixture(database, project);
        fixture.project();
        CostFixture::Chain chain = fixture.contract();
        for (int i = 0; i < positions; ++i) {
            fixture.kept(itemId(i), {{QStringLiteral("budget"), 1000.0 + i}});
            fixture.contractItem(chain, itemId(i), 900.0 + i, 900.0 + i);
        }
        for (int i = 0; i < invoices; ++i) {
            if (i % 500 == 0)
                chain = fixture.contract();
            fixture.invoice(chain, QStringLiteral("approved"), itemId(i % positions), 100.0 + i % 7);
        }
        for (int i = 0; i < changeOrders; ++i)
            fixture.changeOrder(chain, i % 3 == 0 ? QStringLiteral("approved") : QStringLiteral("open"),
                                itemId(i % positions), 50.0 + i % 11);
        for (int i = 0; i < lvPositions; ++i)
            fixture.lvPosition(chain, itemId(i % positions), 10.0 + i % 13);
    });
}

} // namespace

// ---- the overview: its figures over the loaded rows and its two charts ----
// Goals: the overview's figures (totals, cards, lists, table rows, stages, top rows) over 1,500
// rows under 2 ms; both charts painted at 800 × 300 under 4 ms.
namespace {

void benchOverview(ControllingPageState& state, int rounds)
{
    // The figures as the overview reads them (one pass per row for its figures).
    ControllingTotals::Overview figures;
    const double figuresMs =
        ZarnBenchTiming::timedMs(std::max(rounds, 21), [&] { figures = ControllingOverview::figuresOf(state); });
    QImage image(800, 300, QImage::Format_ARGB32_Premultiplied);
    const CostStageBarsPainter stages{figures.stages};
    const BudgetBarsPainter positions{std::make_shared<const ControllingRows>(figures.top)};
    const auto paint = [&](const auto& painter) {
        image.fill(Qt::white);
        QPainter p(&image);
        painter.paint(p, QSizeF(800, 300));
    };
    paint(stages);
    paint(positions);
    const double stagesMs = ZarnBenchTiming::timedMs(std::max(rounds, 21), [&] { paint(stages); });
    const double positionsMs = ZarnBenchTiming::timedMs(std::max(rounds, 21), [&] { paint(positions); });
    std::printf("overview figures over %lld rows: median %.3f ms (goal < 2 ms)\n",
                static_cast<long long>(state.rows().size()), figuresMs);
    std::printf("charts at 800 x 300: stages %.3f ms + positions %.3f ms = %.3f ms (goal < 4 ms)\n", stagesMs,
                positionsMs, stagesMs + positionsMs);
}

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
    }
    fill();

    ControllingPageRead loaded;
    const double worker = ZarnBenchTiming::timedMs(rounds, [&] {
        loaded = ControllingPageRead::load(ZarnDatabase::instance(), ControllingPageState::rowLimit, project,
                                           QStringLiteral("ZARNOVA"), QString());
    });

    ControllingPage page({project, QStringLiteral("Bench"), QStringLiteral("B-1")}, nullptr);
    page.resize(1280, 800);
    page.show();
    ZarnSettle::until([&] { return page.state().started() && !page.state().loading(); }, 60000);
    page.state().setTab(QStringLiteral("Budget & Reserve"));
    const double apply = ZarnBenchTiming::timedMs(rounds, [&] {
        ControllingPageRead copy = loaded;
        page.state().applyReload(std::move(copy));
    });

    std::printf("reload job, %d positions (%lld rows), %d invoices, %d change orders, %d LV positions: median %.1f ms "
                "(goal < 500 ms)\n",
                positions, static_cast<long long>(loaded.rows.size()), invoices, changeOrders, lvPositions, worker);
    std::printf("applying the reload with the reserve tab shown: median %.2f ms (goal < 16 ms)\n", apply);

    // The cost table: the model's update after a reload that changes every row, and one screen of
    // rows painted with all 21 columns shown.
    page.state().setTab(QStringLiteral("Kosten"));
    auto* costs = page.findChild<ControllingCostView*>(QStringLiteral("controlling.costs.table"));
    ControllingPageRead changed = loaded;
    for (ControllingRow& row : changed.rows)
        row.budget += 1.0;
    changed.figures = ControllingTotals::storedFigures(changed.rows);
    int round = 0;
    const double update = ZarnBenchTiming::timedMs(std::max(rounds, 10), [&] {
        ControllingPageRead copy = round++ % 2 == 0 ? changed : loaded;
        page.state().applyReload(std::move(copy));
    });
    page.state().saveColumns(ControllingSettings::defaultOrder(), ControllingSettings::defaultOrder());
    // The tab laid out at the window's size, as on screen.
    ZarnSettle::until([] { return false; }, 300);
    QImage screen(costs->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const auto paintScreen = [&] {
        QPainter painter(&screen);
        costs->viewport()->render(&painter);
    };
    // A repaint as while scrolling: the first paint, which also fills the glyph caches, is left out.
    paintScreen();
    const double paint = ZarnBenchTiming::timedMs(std::max(rounds, 20), paintScreen);
    std::printf("cost table model update after a reload of %lld rows (every row changed): median %.2f ms "
                "(goal < 10 ms)\n",
                static_cast<long long>(costs->costModel()->rowCount()), update);
    std::printf("painting a screen of cost rows (%d columns, %d x %d): median %.2f ms (goal < 8 ms)\n",
                costs->costModel()->columnCount(), screen.width(), screen.height(), paint);
    benchOverview(page.state(), rounds);
    return 0;
}
