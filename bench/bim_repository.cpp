// The model register: saveModel of the 100 MB spread model's summary (about 74,000 elements;
// target at most 1.5 s on the worker), its re-import (at most 1.5 s), the models of a project
// with 500 models (at most 15 ms) and the type counts of the big model (at most 30 ms).
#include "core/data/bim/bim_repository.h"
#include "bench_env.h"
#include "bench_main.h"
#include "core/bim/ifc_model.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "support/ifc_fixture.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// Generates and parses the big model on the first call and hands out the same summary afterwards.
// The benchmarks fetch it before their timed loops, so only the repository's work is measured.
const IfcModelSummary& spreadModel()
{
    static const IfcModelSummary summary = IfcModelReader::read(IfcFixture::gross(qint64(100) * 1024 * 1024, true));
    return summary;
}

// Saving, re-importing and type counting all use this path, each under its own project id.
const QString bigPath = QStringLiteral("C:\\Modelle\\P1-AR-MODEL-A-gross.ifc");

void BM_SaveSpreadModel(benchmark::State& state)
{
    const IfcModelSummary& summary = spreadModel();
    // Removes the rows outright, while the loop below only marks them as deleted.
    ZarnDatabase::instance().database().execute(
        QStringLiteral("DELETE FROM bim_models WHERE project_id = 'bench-save'"));
    for (auto _ : state) {
        // Marking the saved model as deleted makes the next pass a first import again; otherwise
        // the second pass would measure a re-import. The timer is paused because this update is no
        // part of saving.
        state.PauseTiming();
        ZarnDatabase::instance().database().execute(QStringLiteral("UPDATE bim_models SET deleted_at = 'x' WHERE "
                                                                   "project_id = 'bench-save'"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(BimRepository().saveModel(QStringLiteral("bench-save"), bigPath, summary));
    }
    state.counters["elements"] = double(summary.elements.size());
}
// The fixed count keeps the library from choosing its own number of passes, each of which saves
// the whole model.
BENCHMARK(BM_SaveSpreadModel)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReimportSpreadModel(benchmark::State& state)
{
    const IfcModelSummary& summary = spreadModel();
    // The first save happens outside the loop, so each timed pass meets a model that is already
    // stored under the same project and path.
    BimRepository().saveModel(QStringLiteral("bench-reimport"), bigPath, summary);
    for (auto _ : state)
        benchmark::DoNotOptimize(BimRepository().saveModel(QStringLiteral("bench-reimport"), bigPath, summary));
    state.counters["elements"] = double(summary.elements.size());
}
BENCHMARK(BM_ReimportSpreadModel)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ModelsOfAProjectWith500(benchmark::State& state)
{
    IfcModelSummary small;
    // One storey and no elements: the list's cost then comes from the number of models and not
    // from their size.
    small.storeys.append({QStringLiteral("S"), QStringLiteral("EG"), {}, 0.0, {}, 0});
    // Each model has its own path, "M0.ifc" to "M499.ifc"; with a single path the calls would be
    // re-imports of one model.
    for (int i = 0; i < 500; ++i)
        BimRepository().saveModel(QStringLiteral("bench-list"), QStringLiteral("C:\\Modelle\\M%1.ifc").arg(i), small);
    qsizetype count = 0;
    for (auto _ : state)
        count = BimRepository().models(QStringLiteral("bench-list")).size();
    state.counters["models"] = double(count);
}
BENCHMARK(BM_ModelsOfAProjectWith500)->Unit(benchmark::kMillisecond);

void BM_TypeCountsOfTheBigModel(benchmark::State& state)
{
    // Saved once before the loop; the id of the returned record is what typeCounts() is asked for.
    const BimModelRecord model = BimRepository().saveModel(QStringLiteral("bench-types"), bigPath, spreadModel());
    std::size_t types = 0;
    for (auto _ : state)
        types = BimRepository().typeCounts(model.id).size();
    state.counters["types"] = double(types);
}
BENCHMARK(BM_TypeCountsOfTheBigModel)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
