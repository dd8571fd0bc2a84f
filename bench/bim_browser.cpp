// The model browser over the 100 MB spread model (about 74,000 elements): one keystroke in the
// search field until the element list is painted again (the filter pass over the summary, the
// list model and the paint of the rows in view; target at most 30 ms), and the choice of a storey
// (the filter and the type chips counted anew, the storey pane and the rooms list shown again).
#include "core/bim/bim_browser.h"
#include "bench_env.h"
#include "bench_main.h"
#include "bim/bim_browser_view.h"
#include "bim/bim_page.h"
#include "core/bim/ifc_model.h"
#include "core/data/bim/bim_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "support/ifc_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

namespace {

const QString browserProject = QStringLiteral("bench-browser");
const QString browserPath = QStringLiteral("/modelle/gross.ifc");

// The spread model's summary, kept where the page looks for it, and its model row.
const BimSummaryCache::Summary& spreadSummary()
{
    static const BimSummaryCache::Summary summary = [] {
        auto read = std::make_shared<const IfcModelSummary>(
            IfcModelReader::read(IfcFixture::gross(qint64(100) * 1024 * 1024, true)));
        // Stored as an import stores it, with its storeys, spaces and type counts.
        BimRepository().saveModel(browserProject, browserPath, *read);
        return read;
    }();
    BimSummaryCache::put(browserPath, summary);
    return summary;
}

void settle(const std::function<bool()>& done)
{
    while (!done()) {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }
}

// The models page at 1024 × 700 with the spread model read and shown in the browser.
struct ShownBrowser {
    std::shared_ptr<BimPageState> models = std::make_shared<BimPageState>(
        BimPageProject{browserProject, QStringLiteral("P-1"), QStringLiteral("Messung")}, BimPageHost{});
    BimPage page{models, {}};

    ShownBrowser()
    {
        page.resize(1024, 700);
        page.show();
        settle([this] { return models->summary() != nullptr && !models->storeys().isEmpty(); });
        paint();
    }
    void paint() { page.browser()->table()->viewport()->repaint(); }
    QLineEdit* search() const { return page.findChild<QLineEdit*>(QStringLiteral("bim.search")); }
};

void bim_browser_keystroke(benchmark::State& state)
{
    const BimSummaryCache::Summary& summary = spreadSummary();
    ShownBrowser shown;
    QLineEdit* search = shown.search();
    // "wan" → "wand" and back: every step one keystroke, each a whole pass over the elements.
    bool longer = false;
    for (auto _ : state) {
        search->setText(longer ? QStringLiteral("wand") : QStringLiteral("wan"));
        longer = !longer;
        shown.paint();
    }
    state.counters["elements"] = double(summary->elements.size());
    state.counters["listed"] = double(shown.models->filtered().size());
}
BENCHMARK(bim_browser_keystroke)->Unit(benchmark::kMillisecond);

void bim_browser_storey(benchmark::State& state)
{
    const BimSummaryCache::Summary& summary = spreadSummary();
    ShownBrowser shown;
    const QString first = summary->storeys.value(0).guid;
    bool all = false;
    for (auto _ : state) {
        shown.models->chooseStorey(all ? std::nullopt : std::optional(first));
        all = !all;
        shown.paint();
    }
    state.counters["storeys"] = double(summary->storeys.size());
    state.counters["rooms"] = double(BimBrowser::spacesOf(*summary, std::nullopt).size());
}
BENCHMARK(bim_browser_storey)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
