// The models page over a project with 500 models: a reload of the shown page until its model list
// is painted again (the query on the database worker, the list model and the paint; target at
// most 100 ms), the whole opening of the page (building its widgets, the first load and paint) and
// one frame of the list scrolled by a mouse wheel step (at most 16 ms).
#include "bim/bim_page.h"
#include "bench_env.h"
#include "bench_main.h"
#include "bim/bim_model_list.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

const QString benchPageProject = QStringLiteral("bench-page");

void seedModels()
{
    static const bool seeded = [] {
        ZarnConnection& db = ZarnDatabase::instance().database();
        db.transaction([](ZarnExecutor& tx) {
            for (int i = 0; i < 500; ++i)
                tx.insert(
                    QStringLiteral("bim_models"),
                    {{QStringLiteral("id"), QStringLiteral("bench-model-%1").arg(i)},
                     {QStringLiteral("project_id"), benchPageProject},
                     {QStringLiteral("name"), QStringLiteral("P1-AR-MODEL-%1-EG-%2").arg(QChar('A' + i % 6)).arg(i)},
                     {QStringLiteral("file_path"), QStringLiteral("/modelle/m%1.ifc").arg(i)},
                     {QStringLiteral("file_size"), 1048576 + i},
                     {QStringLiteral("schema_name"), QStringLiteral("IFC4")},
                     {QStringLiteral("application"), QStringLiteral("Planer")},
                     {QStringLiteral("discipline"), QStringLiteral("Architektur")},
                     {QStringLiteral("building"), QString(QChar('A' + i % 6))},
                     {QStringLiteral("storey_count"), 4},
                     {QStringLiteral("space_count"), i % 3},
                     {QStringLiteral("element_count"), 1000 + i},
                     {QStringLiteral("imported_at"), QStringLiteral("2026-01-01T10:00:00")},
                     {QStringLiteral("updated_at"), QStringLiteral("2026-01-01T10:00:00")}});
        });
        return true;
    }();
    (void)seeded;
}

// A models page of the seeded project, shown at 1600 × 1000 once its list has arrived.
struct ShownModelsPage {
    std::shared_ptr<BimPageState> models = std::make_shared<BimPageState>(
        BimPageProject{benchPageProject, QStringLiteral("P-1"), QStringLiteral("Messung")}, BimPageHost{});
    BimPage page{models, {}};

    ShownModelsPage()
    {
        page.resize(1600, 1000);
        page.show();
        settle([this] { return !models->loading(); });
    }
    static void settle(const std::function<bool()>& done)
    {
        while (!done()) {
            ZarnAsync::waitForIdle();
            QCoreApplication::processEvents();
        }
    }
    void paint() { page.list()->viewport()->repaint(); }
};

void bim_page_reload(benchmark::State& state)
{
    seedModels();
    ShownModelsPage shown;
    for (auto _ : state) {
        bool arrived = false;
        shown.models->reload(std::nullopt, [&arrived] { arrived = true; });
        ShownModelsPage::settle([&arrived] { return arrived; });
        shown.paint();
    }
    state.counters["rows"] = double(shown.page.list()->rows().rowCount());
}
BENCHMARK(bim_page_reload)->Unit(benchmark::kMillisecond);

void bim_page_open(benchmark::State& state)
{
    seedModels();
    qsizetype rows = 0;
    for (auto _ : state) {
        ShownModelsPage shown;
        shown.paint();
        rows = shown.page.list()->rows().rowCount();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(bim_page_open)->Unit(benchmark::kMillisecond);

void bim_page_scroll(benchmark::State& state)
{
    seedModels();
    ShownModelsPage shown;
    QScrollBar* bar = shown.page.list()->verticalScrollBar();
    shown.paint();
    int step = 120;
    for (auto _ : state) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0)
            step = -step;
        bar->setValue(bar->value() + step);
        shown.paint();
    }
    state.counters["range"] = double(bar->maximum());
}
BENCHMARK(bim_page_scroll)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
