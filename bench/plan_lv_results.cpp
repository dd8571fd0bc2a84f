// The LV list computes every row's quantity when it is built: 200 positions over 5,000
// measurements should take well under 20 ms a rebuild. The row-by-row variant is shown beside it.
#include "bench_env.h"
#include "bench_measurements.h"
#include "core/plan/lv_quantity_results.h"
#include "core/plan/plan_state_document.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// positions LV positions, measurements spread over 10 plans, a room link and a correction for
// every fourth position.
PlanStateDocument document(int positions, int measurements)
{
    // Indexed by p % 4, both for the positions and for their corrections below, so a correction
    // carries the unit of its position.
    static const QString units[] = {QStringLiteral("m"), QStringLiteral("m²"), QStringLiteral("m²"),
                                    QStringLiteral("Stk.")};
    PlanStateDocument d;
    for (int p = 0; p < positions; ++p)
        d.lvPositions.emplace_back(QString::number(p), QStringLiteral("01.%1").arg(p), QStringLiteral("Position"),
                                   QString(), units[p % 4]);
    for (int plan = 0; plan < 10; ++plan) {
        const QString path = QStringLiteral("C:/Projekte/Plaene/%1.pdf").arg(plan);
        MeasurementList list = makePlanList<PlanMeasurementPtr>();
        // Starting at the plan number and stepping by 10 puts each measurement on exactly one
        // plan: 5,000 give 500 per plan, with plan 3 taking 3, 13, 23 and so on.
        for (int i = plan; i < measurements; i += 10)
            list->push_back(benchMeasurement(i, positions));
        d.measurementsByPlan.insert(path, list);
        AdjustmentList adjustments = makePlanList<QuantityAdjustment>();
        // With 200 positions, plan 3 corrects 3, 43, 83, 123 and 163. The ten plans together make
        // 50 corrections, on positions 0 to 9, 40 to 49 and so on, none of them twice.
        for (int p = plan; p < positions; p += 40) {
            QuantityAdjustment a;
            a.lvPositionId = QString::number(p);
            a.value = -1.5;
            a.unit = units[p % 4];
            adjustments->push_back(a);
        }
        d.adjustmentsByPlan.insert(path, adjustments);
    }
    // Starts at 1 because positions 1, 5, 9 and so on are in m², the unit of the linked floor
    // area.
    for (int p = 1; p < positions; p += 4) {
        const QString room = QStringLiteral("room_%1").arg(p);
        d.roomLvAssignments.push_back({QString::number(p), room, QStringLiteral("floorArea"), QString::number(p), {}});
        QuantitySourceLink link;
        link.lvPositionId = QString::number(p);
        link.sourceKind = QuantitySourceKind::room;
        // Joins the same room and quantity key that the assignment above holds, such as
        // room_5|floorArea; the two entries must stay in step.
        link.sourceId = room + QStringLiteral("|floorArea");
        link.value = 21.4;
        link.unit = QStringLiteral("m²");
        d.quantitySourceLinks.push_back(link);
    }
    return d;
}

void BM_LvRowsOnePass(benchmark::State& state)
{
    // Built outside the loop, so only the calculation is timed.
    const PlanStateDocument d = document(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(LvQuantityResults::all(d));
}
BENCHMARK(BM_LvRowsOnePass)
    ->Args({200, 5000})
    ->Args({1000, 20000})
    ->ArgNames({"positions", "measurements"})
    ->Unit(benchmark::kMillisecond);

void BM_LvRowsEachAlone(benchmark::State& state)
{
    const PlanStateDocument d = document(int(state.range(0)), int(state.range(1)));
    // One iteration covers all rows, as in the one-pass variant, so the two times compare directly
    // at 200 positions and 5,000 measurements.
    for (auto _ : state)
        for (const LvPosition& p : d.lvPositions)
            benchmark::DoNotOptimize(LvQuantityResults::of(d, p));
}
BENCHMARK(BM_LvRowsEachAlone)
    ->Args({200, 5000})
    ->ArgNames({"positions", "measurements"})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the first conversion to local time. With TZ set, the C library need not
    // check the zone file on every conversion; a value already in the environment is kept.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
