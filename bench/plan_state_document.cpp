// The plan viewer's save runs 350 ms after each edit: building the state document and writing
// it (compact for the database row, indented for the state file) must stay well below that.
#include "core/plan/plan_state_document.h"
#include "bench_env.h"
#include "core/plan/planviewer_storage.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// One millisecond per index after a fixed start, so stamp(1500) lies 1.5 s after 08:00. The cast
// comes before the factor 1000, so the product is formed in 64 bits and cannot overflow int.
ZarnDateTime stamp(int i)
{
    return ZarnDateTime::local(2025, 3, 5, 8, 0).addMicros(qint64(i) * 1000);
}

// Shape, place and id follow from i alone, so each run builds the same data. Of every four
// indexes, 0 gives a length, 1 and 2 an area and 3 a count: half are areas, which carry five
// points each.
PlanMeasurementPtr measurement(const QString& plan, int i)
{
    // A grid 40 columns wide in steps of 25: i = 85 falls in column 5, row 2, so x = 145 and y =
    // 70. The rows have no limit, so y keeps growing with i.
    const double x = 20.0 + (i % 40) * 25;
    const double y = 20.0 + (i / 40) * 25;
    PlanMeasurementPtr m;
    switch (i % 4) {
    case 0: {
        auto l = std::make_shared<LengthMeasurement>();
        l->start = QPointF(x, y);
        l->end = QPointF(x + 120, y + 3);
        l->lengthMeters = 4.23;
        m = l;
        break;
    }
    case 1:
    case 2: {
        auto a = std::make_shared<AreaMeasurement>();
        a->points = {QPointF(x, y), QPointF(x + 80, y), QPointF(x + 80, y + 60), QPointF(x + 10, y + 70),
                     QPointF(x, y + 60)};
        a->areaSquareMeters = 18.75;
        a->perimeterMeters = 17.4;
        m = a;
        break;
    }
    default: {
        auto c = std::make_shared<CountMeasurement>();
        c->position = QPointF(x, y);
        c->count = 1;
        m = c;
        break;
    }
    }
    // The ids of pin() start 8,400,000,000 higher, further than an int index can reach, so a
    // measurement and a pin never share an id.
    m->id = QString::number(1741161600000000LL + i);
    m->planPath = plan;
    m->createdAt = stamp(i);
    m->quantityName = QStringLiteral("Estrich");
    m->lvPositionId = QStringLiteral("lv_%1").arg(i % 30);
    return m;
}

PlanProjectObject pin(const QString& plan, int i)
{
    PlanProjectObject o;
    o.id = QString::number(1741170000000000LL + i);
    o.type = static_cast<ProjectObjectType>(i % 3);
    o.projectNumber = i + 1;
    o.planPath = plan;
    o.planRevision = QStringLiteral("B");
    // % and / bind as tightly as * and run from the left, so this is (i % 50) * 20 and (i / 50) *
    // 20 in whole numbers: i = 123 gives x = 490, y = 80.
    o.position = QPointF(30 + i % 50 * 20, 40 + i / 50 * 20);
    o.createdAt = stamp(i);
    o.title = QStringLiteral("Putzriss an der Nordwand %1").arg(i);
    o.description = QStringLiteral("Riss etwa 40 cm lang, bitte vor dem Ausmalen schließen.");
    o.responsible = QStringLiteral("Max Muster");
    o.trade = QStringLiteral("Maler");
    o.history.append({QStringLiteral("h%1").arg(i), stamp(i), QStringLiteral("Erstellt"),
                      QStringLiteral("Mangel im Plan erstellt")});
    return o;
}

// plans × measurements per plan, and `pins` pins spread over the plans.
PlanStateDocument document(int plans, int measurementsPerPlan, int pins)
{
    PlanStateDocument d;
    for (int p = 0; p < plans; ++p) {
        const QString path =
            QStringLiteral("C:/Projekte/Wohnbau/Plaene/%1_Grundriss.pdf").arg(p, 3, 10, QLatin1Char('0'));
        d.openPdfPaths << path;
        d.openPdfNames << path.section(QLatin1Char('/'), -1);
        d.selectedScaleByPlan.insert(path, QStringLiteral("1:50"));
        d.zoomByPlan.insert(path, 1.25);
        d.centerByPlan.insert(path, QPointF(400, 300));
        // Made anew for each plan, as is the list of pins below, so no two plans share one list.
        MeasurementList measurements = makePlanList<PlanMeasurementPtr>();
        // The index runs on from plan to plan, which keeps the ids unique in the whole document:
        // with 500 per plan, plan 2 takes 1000 to 1499.
        for (int i = 0; i < measurementsPerPlan; ++i)
            measurements->push_back(measurement(path, p * measurementsPerPlan + i));
        d.measurementsByPlan.insert(path, measurements);
        ProjectObjectList objects = makePlanList<PlanProjectObject>();
        // Deals the pins out in turn: with 10 plans and 500 pins, plan 3 gets 3, 13 and so on up
        // to 493, 50 in all. If the division leaves a remainder, the first plans get one more.
        for (int i = p; i < pins; i += plans)
            objects->push_back(pin(path, i));
        d.projectObjectsByPlan.insert(path, objects);
    }
    d.activePdfIndex = 0;
    return d;
}

void BM_StateBuildAndWrite(benchmark::State& state)
{
    const PlanStateDocument d = document(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    // Lives outside the loop so that the last round's size, both texts together, is still there
    // for the counter.
    size_t bytes = 0;
    for (auto _ : state) {
        const ordered_json json = d.toJson();
        const QByteArray row = ZarnJson::writeUtf8(json);
        const QByteArray file = ZarnJson::writeUtf8(json, ZarnJson::Style::indented);
        bytes = size_t(row.size() + file.size());
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["KiB"] = double(bytes) / 1024;
}
// The pins are a total, the measurements a number per plan. The second case raises only the pins,
// tenfold; the third holds 100,000 measurements.
BENCHMARK(BM_StateBuildAndWrite)
    ->Args({10, 500, 500})
    ->Args({10, 500, 5000})
    ->Args({50, 2000, 2000})
    ->ArgNames({"plans", "measurements", "pins"})
    ->Unit(benchmark::kMillisecond);

// The two halves of the save on their own.
void BM_StateBuild(benchmark::State& state)
{
    const PlanStateDocument d = document(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    // The JSON is a temporary, so freeing it is timed along with building it.
    for (auto _ : state)
        benchmark::DoNotOptimize(d.toJson());
}
BENCHMARK(BM_StateBuild)
    ->Args({10, 500, 500})
    ->Args({50, 2000, 2000})
    ->ArgNames({"plans", "measurements", "pins"})
    ->Unit(benchmark::kMillisecond);

void BM_StateWrite(benchmark::State& state)
{
    // Built once before the loop, so only the two writes are timed.
    const ordered_json json = document(int(state.range(0)), int(state.range(1)), int(state.range(2))).toJson();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZarnJson::writeUtf8(json));
        benchmark::DoNotOptimize(ZarnJson::writeUtf8(json, ZarnJson::Style::indented));
    }
}
BENCHMARK(BM_StateWrite)
    ->Args({10, 500, 500})
    ->Args({50, 2000, 2000})
    ->ArgNames({"plans", "measurements", "pins"})
    ->Unit(benchmark::kMillisecond);

// The same document through the storage's file path (temporary file, backup copy, rename).
void BM_StateFileSave(benchmark::State& state)
{
    QTemporaryDir dir;
    // Set before the storage is constructed, so that a path taken from APPDATA leads into the
    // temporary folder.
    qputenv("APPDATA", dir.path().toUtf8());
    const PlanStateDocument d = document(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    PlanviewerStorage storage;
    for (auto _ : state)
        storage.save(d.toJson());
}
// The loop calls toJson() too, so compare with BM_StateBuild to see what the file itself costs.
BENCHMARK(BM_StateFileSave)
    ->Args({10, 500, 500})
    ->Args({50, 2000, 2000})
    ->ArgNames({"plans", "measurements", "pins"})
    ->Unit(benchmark::kMillisecond);

// Reading at load: parse the text and apply it.
void BM_StateReadAndApply(benchmark::State& state)
{
    const QByteArray text =
        ZarnJson::writeUtf8(document(int(state.range(0)), int(state.range(1)), int(state.range(2))).toJson());
    for (auto _ : state) {
        // A new document each round, so apply() starts from an empty state and not from the
        // previous round's data.
        PlanStateDocument d;
        d.apply(ZarnJson::parse(text));
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_StateReadAndApply)
    ->Args({10, 500, 500})
    ->Args({50, 2000, 2000})
    ->ArgNames({"plans", "measurements", "pins"})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // As the program does at start (host/main.cpp): the zone file is read once.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // TZ has to be set by now, because stamp() makes local times as soon as a benchmark builds its
    // document. A TZ given by the caller is kept.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
