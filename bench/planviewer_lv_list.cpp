// The LV list is built again after every change of the viewer: its cards, each position's
// quantity and the rows of the open card. Target: under 50 ms for 500 positions, 5,000
// measurements and 2,000 quantity states.
#include "bench_env.h"
#include "bench_measurements.h"
#include "core/plan/plan_state_document.h"
#include "planviewer/lv/plan_lv_sidebar.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

const QString units[] = {QStringLiteral("m"), QStringLiteral("m²"), QStringLiteral("m²"), QStringLiteral("Stk.")};

// Positions, measurements spread over 10 plans with a room per 4 positions, and quantity states:
// those of the rooms' floor areas, the rest of measurements taken over.
PlanStateDocument document(int positions, int measurements, int links)
{
    PlanStateDocument d;
    for (int p = 0; p < positions; ++p) {
        d.lvPositions.emplace_back(QString::number(p), QStringLiteral("01.%1").arg(p),
                                   QStringLiteral("Position mit einem längeren Titel %1").arg(p),
                                   QStringLiteral("Trockenbau"), units[p % 4]);
    }
    for (int plan = 0; plan < 10; ++plan) {
        const QString path = QStringLiteral("C:/Projekte/Plaene/%1.pdf").arg(plan);
        PlanRecord record;
        record.title = QStringLiteral("Grundriss %1").arg(plan);
        d.planRecords.insert(path, record);
        MeasurementList list = makePlanList<PlanMeasurementPtr>();
        for (int i = plan; i < measurements; i += 10) {
            PlanMeasurementPtr m = benchMeasurement(i, positions);
            m->planPath = path;
            list->push_back(m);
        }
        d.measurementsByPlan.insert(path, list);
        RoomList rooms = makePlanList<ZarnRoom>();
        for (int p = 1 + plan * 4; p < positions; p += 40) {
            ZarnRoom room;
            room.id = QStringLiteral("room_%1").arg(p);
            room.planPath = path;
            room.boundary = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100)};
            room.areaSquareMeters = 21.4;
            rooms->push_back(room);
            d.roomLvAssignments.push_back(
                {QString::number(p), room.id, QStringLiteral("floorArea"), QString::number(p), {}});
        }
        d.roomsByPlan.insert(path, rooms);
    }
    for (int i = 0; i < links; ++i) {
        QuantitySourceLink link;
        const int p = i % positions;
        link.lvPositionId = QString::number(p);
        if (p % 4 == 1) {
            link.sourceKind = QuantitySourceKind::room;
            link.sourceId = QStringLiteral("room_%1|floorArea").arg(p);
            link.value = 21.4;
            link.unit = QStringLiteral("m²");
        } else {
            link.sourceKind = QuantitySourceKind::measurement;
            link.sourceId = QString::number(1741161600000000LL + i);
            link.unit = units[p % 4];
        }
        link.createdAt = ZarnDateTime::fromMicrosSinceEpoch(1741161600000000LL + i, false);
        d.quantitySourceLinks.push_back(link);
    }
    return d;
}

// One rebuild: the cards made anew and put into the list, the open card alternating.
void BM_LvListRebuild(benchmark::State& state)
{
    const PlanStateDocument d = document(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    PlanLvListModel model;
    model.setRows(PlanLvSidebar::rowsOf(d, std::nullopt));
    int turn = 0;
    for (auto _ : state) {
        const std::optional<QString> open = ++turn % 2 ? std::optional(QStringLiteral("1")) : std::nullopt;
        model.setRows(PlanLvSidebar::rowsOf(d, open));
        benchmark::DoNotOptimize(model.rows());
    }
}
BENCHMARK(BM_LvListRebuild)
    ->Args({500, 5000, 2000})
    ->ArgNames({"positions", "measurements", "links"})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
