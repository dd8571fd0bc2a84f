// The address book with 5,000 firms: one keystroke in the search field, from the changed text to
// the repainted table at 1024 × 700 (target under 16 ms).
#include "companies/companies_page.h"
#include "bench_env.h"
#include "bench_main.h"
#include "companies/companies_table.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

namespace {

// Fills the database on the first call only. Google Benchmark may call the benchmark function
// several times while it looks for a suitable iteration count, and a second run would insert the
// same ids again.
void seedCompanies()
{
    // A function-local static runs its initialiser once per process, so the lambda's return value
    // serves only as the marker that the rows exist.
    static const bool seeded = [] {
        ZarnConnection& db = ZarnDatabase::instance().database();
        // One transaction holds the project and all 5,000 firms, which saves a commit per row.
        db.transaction([](ZarnExecutor& tx) {
            const QString now = QStringLiteral("2026-01-01T10:00:00Z");
            tx.insert(QStringLiteral("projects"), {{QStringLiteral("id"), QStringLiteral("bench-companies")},
                                                   {QStringLiteral("number"), QStringLiteral("26-001")},
                                                   {QStringLiteral("name"), QStringLiteral("Leistungstest")},
                                                   {QStringLiteral("color_value"), 0},
                                                   {QStringLiteral("created_at"), now},
                                                   {QStringLiteral("updated_at"), now}});
            // The kinds take turns through i % 5, so firm 7 is named "Holzbau Muster 7 GmbH".
            const QStringList kinds{QStringLiteral("Bau"), QStringLiteral("Elektro"), QStringLiteral("Holzbau"),
                                    QStringLiteral("Haustechnik"), QStringLiteral("Planung")};
            // Names, e-mails and phone numbers differ for each firm, while house numbers repeat
            // after 200: firm 207 shares Musterstraße 7 with firm 7.
            for (int i = 0; i < 5000; ++i)
                tx.insert(QStringLiteral("companies"),
                          {{QStringLiteral("id"), QStringLiteral("bench-company-%1").arg(i)},
                           {QStringLiteral("name"), QStringLiteral("%1 Muster %2 GmbH").arg(kinds[i % 5]).arg(i)},
                           {QStringLiteral("short_name"), QStringLiteral("M%1").arg(i)},
                           {QStringLiteral("email"), QStringLiteral("office%1@muster.at").arg(i)},
                           {QStringLiteral("phone"), QStringLiteral("+43 5572 %1").arg(10000 + i)},
                           {QStringLiteral("address"), QStringLiteral("Musterstraße %1, 6850 Dornbirn").arg(i % 200)},
                           {QStringLiteral("created_at"), now},
                           {QStringLiteral("updated_at"), now}});
        });
        return true;
    }();
    (void)seeded;
}

void companies_page_search_keystroke(benchmark::State& state)
{
    // Seeding comes before the page is built, so its load finds the firms. Everything up to the
    // loop over the benchmark state stays out of the measured time.
    seedCompanies();
    CompaniesPageState pageState;
    pageState.setView(CompaniesPageState::companiesView);
    CompaniesPage page(
        pageState,
        {{QStringLiteral("bench-companies"), QStringLiteral("26-001"), QStringLiteral("Leistungstest")}, {}, {}, {}});
    page.resize(1024, 700);
    page.show();
    // Waiting for background work is not enough by itself: the event loop must also run for queued
    // results to reach the page. Both repeat until the state reports that loading has ended.
    while (pageState.loading()) {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Handles events still queued after the load, so that the first measured keystroke does not
    // pay for them.
    QCoreApplication::processEvents();
    QLineEdit* search = page.header()->searchField();
    CompaniesTable* table = page.table(CompaniesPageState::companiesView);
    // Typing and taking back one letter: each keystroke filters all 5,000 firms again.
    const QStringList texts{QStringLiteral("muster 1"), QStringLiteral("muster 12"), QStringLiteral("muster 1"),
                            QStringLiteral("muster")};
    int step = 0;
    for (auto _ : state) {
        // Neighbouring texts differ, also at the wrap from "muster" back to "muster 1". That
        // matters because QLineEdit emits textChanged only for a real change; setting an equal
        // text would measure no filtering.
        search->setText(texts[step++ % texts.size()]);
        // repaint() paints before it returns. update() would only queue a paint event, and this
        // loop never runs the event loop.
        table->viewport()->repaint();
    }
    // Counts the rows under the last text set, so the figure depends on the number of iterations:
    // after a multiple of four it belongs to "muster".
    state.counters["rows"] = double(table->companiesModel()->rowCount());
    state.counters["firms"] = double(pageState.companies().size());
}
BENCHMARK(companies_page_search_keystroke)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
