// The quantities tab of the 3D page: one keystroke in the position search over 10,000 positions
// until the list is painted again (target at most 16 ms), and the assignment of 5,000 selected
// elements from the button to the snack (the inputs, the store's batch, the reload of the
// positions; at most 500 ms).
#include "bench_env.h"
#include "bench_main.h"
#include "bim/ifc_3d_quantities_tab.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <benchmark/benchmark.h>

namespace {

// The seeding and the tab's arguments share this id, which is how the tab comes to load the seeded
// positions. Both benchmarks seed first, then build a ShownTab, then work its widgets by object
// name as a user would; settleTab carries them over the asynchronous steps between.
const QString tabProject = QStringLiteral("bench-qtab");

// A project with one tender of 10,000 positions "01.<n>" in m³.
void seedTabProject()
{
    // Only the one-time initialisation matters, not the value: both benchmarks call this, and the
    // rows are inserted once per process.
    static const bool seeded = [] {
        ZarnDatabase& database = ZarnDatabase::instance();
        ZarnConnection& db = database.database();
        const QString now = ZarnClock::nowUtcIso();
        db.execute(QStringLiteral("INSERT INTO projects (id, number, name, color_value, country_profile, created_at, "
                                  "updated_at) VALUES (?, 'B-2', 'Bench', 0, 'DE', ?, ?)"),
                   {tabProject, now, now});
        const QString tender =
            CostControllingRepository(database)
                .createManualAvaTender(tabProject, QStringLiteral("DE_DIN"), QStringLiteral("Rohbau"))
                .text(QStringLiteral("id"));
        // A single transaction, so that the 10,000 inserts are not committed one by one. The short
        // texts repeat after 97 rows, while the position numbers "01.0" to "01.9999" are unique.
        db.transaction([&](ZarnExecutor& tx) {
            for (int n = 0; n < 10000; ++n)
                tx.execute(QStringLiteral("INSERT INTO ava_lv_nodes (id, tender_id, node_type, position_no, "
                                          "short_text, unit, quantity, calculation_unit_price, sort_order, created_at, "
                                          "updated_at) VALUES (?, ?, 'position', ?, ?, 'm3', 1.5, 180, ?, ?, ?)"),
                           {QStringLiteral("qt-%1").arg(n), tender, QStringLiteral("01.%1").arg(n),
                            QStringLiteral("Mauerwerk Innenwand %1").arg(n % 97), n, now, now});
        });
        return true;
    }();
    (void)seeded;
}

// A model of 5,000 walls with an opening each.
QByteArray wallsMeta()
{
    QJsonArray elements;
    // The zero-padded number gives each wall its own 22-character GUID, the length IFC uses; the
    // assign benchmark later reads these back as its selection.
    for (int i = 0; i < 5000; ++i)
        elements.append(QJsonObject{{QStringLiteral("g"), QStringLiteral("3Wall%1").arg(i, 17, 10, QLatin1Char('0'))},
                                    {QStringLiteral("t"), QStringLiteral("IFCWALL")},
                                    {QStringLiteral("n"), QStringLiteral("Wand %1").arg(i)},
                                    {QStringLiteral("s"), QStringLiteral("EG")},
                                    {QStringLiteral("q"), QJsonArray{2.5, 21, 10, 4, 0.25, 2.5}},
                                    {QStringLiteral("o"), QJsonArray{1.5, 3.0}}});
    // The only storey has "EG" as both "g" and "n", the same text the walls carry in "s".
    return QJsonDocument(QJsonObject{{QStringLiteral("elements"), elements},
                                     {QStringLiteral("storeys"),
                                      QJsonArray{QJsonObject{{QStringLiteral("g"), QStringLiteral("EG")},
                                                             {QStringLiteral("n"), QStringLiteral("EG")}}}}})
        .toJson(QJsonDocument::Compact);
}

// Alternates between waiting for the background work and running the event loop, which delivers
// queued results to the tab. There is no time limit, so done must be a condition that this work
// really reaches.
void settleTab(const std::function<bool()>& done)
{
    while (!done()) {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }
}

// The tab over the seeded project, 440 × 1000, its positions loaded.
struct ShownTab {
    std::shared_ptr<Ifc3dPageState> state;
    std::unique_ptr<Ifc3dQuantitiesTab> tab;
    QStringList snacks;

    // Returns only once the positions are loaded, so the callers' timed loops do not include the
    // first load.
    ShownTab()
    {
        Ifc3dPageArgs args;
        args.projectId = tabProject;
        args.modelId = QStringLiteral("bim_bench");
        args.modelName = QStringLiteral("Bench");
        state = std::make_shared<Ifc3dPageState>(args);
        // The callback keeps this object's address and appends to its snacks, so a ShownTab has to
        // stay where it was constructed; both benchmarks hold it as a local variable.
        tab = std::make_unique<Ifc3dQuantitiesTab>(state, [this](const QString& text) { snacks << text; });
        tab->resize(440, 1000);
        tab->show();
        // The metadata goes in directly as JSON, so neither an IFC file nor a mesh has to be
        // prepared.
        state->setModel(QStringLiteral("k"), Ifc3dModelData::fromJson(wallsMeta()));
        // The number must equal the rows seeded by seedTabProject(); if only one of them is
        // changed, this wait does not end.
        settleTab([this] { return state->quantities().positions.size() == 10000; });
    }
    // findChild gives null when the object name or the type does not match, and the callers use
    // the result directly, so a renamed table has to be renamed here too.
    Ifc3dPositionTable* table() const { return tab->findChild<Ifc3dPositionTable*>(QStringLiteral("bimq.positions")); }
};

void bim_quantities_tab_search(benchmark::State& state)
{
    seedTabProject();
    ShownTab shown;
    QLineEdit* search = shown.tab->findChild<QLineEdit*>(QStringLiteral("bimq.search"));
    search->setFocus();
    // "01.1" starts the numbers 1, 10–19, 100–199 and 1000–1999, that is 1 + 10 + 100 + 1,000 =
    // 1,111 rows; "01.11" leaves 1 + 10 + 100 = 111. setText leaves the cursor at the end, where
    // insert and backspace then act.
    search->setText(QStringLiteral("01.1"));
    bool typing = true;
    for (auto _ : state) {
        // Alternately one more digit and one less: the list between 1,111 and 111 rows.
        if (typing)
            search->insert(QStringLiteral("1"));
        else
            search->backspace();
        typing = !typing;
        // repaint() paints at once, whereas update() would only queue the painting for the event
        // loop and leave it outside the iteration.
        shown.table()->viewport()->repaint();
    }
    // Depends on the last keystroke: 111 rows after an odd number of iterations, 1,111 after an
    // even one.
    state.counters["rows"] = double(shown.table()->positions().rowCount());
}
BENCHMARK(bim_quantities_tab_search)->Unit(benchmark::kMillisecond);

void bim_quantities_tab_assign(benchmark::State& state)
{
    seedTabProject();
    ShownTab shown;
    QStringList all;
    for (const QJsonObject& element : shown.state->model().elements)
        all << element.value(QStringLiteral("g")).toString();
    QJsonArray guids;
    for (const QString& guid : all)
        guids.append(guid);
    // The selection enters as a message of type "selection" given to the state, so no 3D view is
    // needed to select all 5,000 walls.
    shown.state->onMessage({{QStringLiteral("type"), QStringLiteral("selection")},
                            {QStringLiteral("guids"), guids},
                            {QStringLiteral("last"), all.front()}});
    shown.state->choosePosition(QStringLiteral("qt-42"));
    // The loop starts only when the chosen position has arrived in the state, so looking it up is
    // not measured.
    settleTab([&] { return shown.state->quantities().chosen.has_value(); });
    auto* assign = shown.tab->findChild<QPushButton*>(QStringLiteral("bimq.assign"));
    for (auto _ : state) {
        // The count before the click tells a new snack from those of earlier iterations; the
        // iteration ends when the list has grown. A disabled button would ignore click(), and no
        // snack would come.
        const qsizetype before = shown.snacks.size();
        assign->click();
        settleTab([&] { return shown.snacks.size() > before; });
    }
    state.counters["elements"] = double(all.size());
}
BENCHMARK(bim_quantities_tab_assign)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Widgets need a QApplication; a QCoreApplication would not do here.
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
