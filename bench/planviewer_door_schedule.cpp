// A door list of 2,000 entries written into 2,000 rooms on 10 plans, each room's net skirting
// assigned to an LV position, so every touched room is synchronised too. The import's one state
// change should take under 200 ms: into rooms without openings, and again over the openings of
// the first import, which it replaces.
#include "bench_env.h"
#include "bench_main.h"
#include "core/plans/door_schedule_import.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/support/session_state_access.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

PlanStateDocument project()
{
    PlanStateDocument doc;
    doc.lvPositions.emplace_back(QStringLiteral("lv1"), QStringLiteral("01"), QStringLiteral("Sockelleiste"),
                                 QStringLiteral("Ausbau"), QStringLiteral("m"));
    for (int plan = 0; plan < 10; ++plan) {
        const QString path = QStringLiteral("C:/Projekte/Schule/Pläne/EG_%1.pdf").arg(plan);
        std::vector<ZarnRoom> rooms;
        for (int i = 0; i < 200; ++i) {
            ZarnRoom r;
            r.id = QStringLiteral("room_%1_%2").arg(plan).arg(i);
            r.planPath = path;
            r.planRevision = QStringLiteral("A");
            r.number = QStringLiteral("A-%1%2").arg(plan).arg(i, 3, 10, QLatin1Char('0'));
            r.boundary = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 80), QPointF(0, 80)};
            r.areaSquareMeters = 20;
            r.perimeterMeters = 18;
            rooms.push_back(r);
            doc.roomLvAssignments.push_back(
                {r.id + QStringLiteral("_skirting"), r.id, QStringLiteral("netSkirting"), QStringLiteral("lv1"), {}});
        }
        doc.roomsByPlan.insert(path, makePlanList<ZarnRoom>(std::move(rooms)));
    }
    return doc;
}

// One door per room, every fourth entry a window.
DoorSchedule schedule()
{
    DoorSchedule list;
    for (int plan = 0; plan < 10; ++plan)
        for (int i = 0; i < 200; ++i) {
            DoorScheduleEntry e;
            e.roomNumber = QStringLiteral("A-%1%2").arg(plan).arg(i, 3, 10, QLatin1Char('0'));
            e.number = e.roomNumber + (i % 4 == 0 ? QStringLiteral(".F01") : QStringLiteral(".T01"));
            e.type = QStringLiteral("T30");
            e.elements = QStringLiteral("1-flg.");
            e.widthMeters = 1.01;
            e.heightMeters = 2.135;
            e.sizeSource = QStringLiteral("Rohbaulichte");
            list.entries.append(e);
        }
    return list;
}

void planviewer_door_schedule_apply(benchmark::State& state)
{
    const bool again = state.range(0) == 1;
    const DoorSchedule list = schedule();
    PlanViewerSession session{PlanViewerParams{}};
    PlanStateDocument base = project();
    if (again) {
        arrangeDocument(session) = base;
        session.rooms().applyDoorSchedule(list, QStringLiteral("Türliste.xlsx"));
        base = session.document().data();
    }
    DoorScheduleCounts counts;
    for (auto _ : state) {
        state.PauseTiming();
        arrangeDocument(session) = base;
        state.ResumeTiming();
        counts = session.rooms().applyDoorSchedule(list, QStringLiteral("Türliste.xlsx"));
        benchmark::DoNotOptimize(counts);
    }
    state.counters["doors"] = counts.doors;
    state.counters["windows"] = counts.windows;
    state.counters["rooms"] = counts.rooms;
    state.counters["states"] = double(session.document().data().quantitySourceLinks.size());
}
// 0: rooms without openings; 1: over the first import's openings.
BENCHMARK(planviewer_door_schedule_apply)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
