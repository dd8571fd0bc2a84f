// A project of 2,000 traced rooms on 10 plans with 300 LV positions. Opening "Aufmaß nach Ausbau →
// LV" (the take-off rooms, the groups, a proposal per group from the LV texts, the dialog made,
// shown and painted) should take under 200 ms. Synchronising the 2,000 rooms with 3 assignments
// each should take under 50 ms: once when every state is new (6,000 added), once when every state
// is current (nothing added).
#include "bench_env.h"
#include "bench_main.h"
#include "core/plan/room_metrics.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/rooms/room_finish_dialog.h"
#include "planviewer/support/session_state_access.h"

#include <QApplication>
#include <QDialog>
#include <benchmark/benchmark.h>

namespace {

// Builds one synthetic project in memory and times two operations on it: opening the finish dialog
// and synchronising room assignments. Every value is derived from a running index, so each run
// measures the same data. The dialog benchmark places the project in a session once and reopens
// the dialog in each iteration. The sync benchmark adds assignments first, then works on a new
// copy of the document per iteration, because a sync changes the document it is given.
const QStringList floors{"Parkett Eiche", "Linoleum", "Feinsteinzeug", "Estrich geschliffen",
                         "Teppich",       "Vinyl",    "Fliesen 30/60", "Kautschuk",
                         "Sportboden",    "Laminat",  "Naturstein",    "ohne"};
const QStringList walls{"Dispersionsanstrich",    "Fliesen", "Innenputz", "Raufaser gestrichen", "Sichtbeton", "Tapete",
                        "Gipskarton gespachtelt", "-"};
// The three lists have 12, 8 and 6 entries and are all indexed by the same room number, so the
// combinations repeat after 24 rooms, their least common multiple. Changing a list's length
// changes how many different combinations the 2,000 rooms have.
const QStringList ceilings{"Akustikdecke", "Anstrich", "Gipskartondecke", "Sichtbeton", "Rasterdecke", "ohne"};

PlanStateDocument project()
{
    PlanStateDocument doc;
    static const char* units[] = {"m²", "m", "m2", "lfm", "Stk.", "m³"};
    static const char* titles[] = {"Parkett liefern und verlegen",
                                   "Sockelleiste Holz",
                                   "Bodenbelag Linoleum",
                                   "Wandanstrich Dispersion",
                                   "Innenputz Q2",
                                   "Akustikdecke montieren",
                                   "Fliesen Boden",
                                   "Estrich schleifen",
                                   "Türen einbauen",
                                   "Raumluft"};
    // Position 123 gets id lv123, number 2.23, title index 3 and unit index 3. assignAll refers to
    // these ids by name, so lv0, lv1 and lv4 must exist.
    for (int p = 0; p < 300; ++p)
        doc.lvPositions.emplace_back(QStringLiteral("lv%1").arg(p), QStringLiteral("%1.%2").arg(p / 50).arg(p % 50),
                                     QString::fromUtf8(titles[p % 10]) + QStringLiteral(" Los %1").arg(p),
                                     QStringLiteral("Ausbau"), QString::fromUtf8(units[p % 6]));
    for (int plan = 0; plan < 10; ++plan) {
        const QString path = QStringLiteral("C:/Projekte/Plaene/EG_%1.pdf").arg(plan);
        std::vector<ZarnRoom> rooms;
        for (int i = 0; i < 200; ++i) {
            // Numbers the rooms across all plans, which keeps their ids unique: plan 3, room 7
            // gives n = 607, id room_607 and number 3.007.
            const int n = plan * 200 + i;
            ZarnRoom r;
            r.id = QStringLiteral("room_%1").arg(n);
            r.planPath = path;
            r.planRevision = QStringLiteral("A");
            r.number = QStringLiteral("%1.%2").arg(plan).arg(i, 3, 10, QLatin1Char('0'));
            r.boundary = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 80), QPointF(0, 80)};
            // Areas run from 12 to 28 and perimeters from 14 to 22; room 607 gets 24 and 18. They
            // are set directly and not derived from the boundary, which is the same rectangle for
            // every room.
            r.areaSquareMeters = 12 + n % 17;
            r.perimeterMeters = 14 + n % 9;
            // Every fifth room, 400 in all, keeps the default height, so the data also holds rooms
            // without one set here.
            if (n % 5 != 0)
                r.heightMeters = 2.6;
            RoomOpening door;
            door.id = r.id + QStringLiteral("_t");
            door.kind = QStringLiteral("Tür");
            door.widthMeters = 0.9;
            door.heightMeters = 2.1;
            r.openings = {door};
            r.floorFinish = floors[n % floors.size()];
            r.wallFinish = walls[n % walls.size()];
            r.ceilingFinish = ceilings[n % ceilings.size()];
            rooms.push_back(r);
        }
        doc.roomsByPlan.insert(path, makePlanList<ZarnRoom>(std::move(rooms)));
    }
    return doc;
}

// Each room's floor, skirting and wall count towards three positions.
void assignAll(PlanStateDocument& doc)
{
    // The id joins room and metric, as in room_607_floorArea, so it is unique while a room has
    // each metric once. The last field stays empty: nothing has been synchronised yet.
    for (const auto& [path, list] : doc.roomsByPlan)
        for (const ZarnRoom& r : *list)
            for (const auto& [metric, lv] :
                 {std::pair("floorArea", "lv0"), std::pair("netSkirting", "lv1"), std::pair("netWallArea", "lv4")})
                doc.roomLvAssignments.push_back({r.id + QLatin1Char('_') + QLatin1String(metric),
                                                 r.id,
                                                 QLatin1String(metric),
                                                 QLatin1String(lv),
                                                 {}});
}

std::vector<ZarnRoom> roomsOf(const PlanStateDocument& doc)
{
    std::vector<ZarnRoom> out;
    for (const auto& [path, list] : doc.roomsByPlan)
        out.insert(out.end(), list->begin(), list->end());
    return out;
}

// What the viewer's "Aufmaß nach Ausbau → LV …" does before the dialog runs: the groups are
// checked, the dialog is made, shown and painted once; then it is closed again.
void planviewer_finish_dialog_open(benchmark::State& state)
{
    PlanViewerSession session{PlanViewerParams{}};
    arrangeDocument(session) = project();
    int rows = 0;
    for (auto _ : state) {
        if (session.rooms().finishGroups().empty()) {
            state.SkipWithError("no groups");
            return;
        }
        QDialog* dialog = RoomFinishDialog::make(nullptr, session.rooms(), session.model());
        dialog->show();
        // Handles the events queued by show, so that layout and painting fall within the measured
        // time.
        QApplication::processEvents();
        // Must be read before the delete, which also destroys the view and its model.
        rows = dialog->findChild<RoomFinishView*>()->listModel()->rowCount();
        delete dialog;
    }
    state.counters["rows"] = rows;
    state.counters["rooms"] = double(session.rooms().roomsForTakeoff().size());
}
BENCHMARK(planviewer_finish_dialog_open)->Unit(benchmark::kMillisecond);

void planviewer_room_sync(benchmark::State& state)
{
    const bool current = state.range(0) == 1;
    PlanStateDocument base = project();
    assignAll(base);
    const std::vector<ZarnRoom> rooms = roomsOf(base);
    // Synchronising the base beforehand makes each later copy start with current states.
    if (current)
        RoomLvSync(base).runRooms(rooms);
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without a new copy, the second iteration would find the states already written by the
        // first. The copying itself is not timed.
        PlanStateDocument doc = base;
        state.ResumeTiming();
        added = RoomLvSync(doc).runRooms(rooms);
        benchmark::DoNotOptimize(added);
    }
    state.counters["assignments"] = double(base.roomLvAssignments.size());
    state.counters["states_added"] = added;
}
// 0: every state new; 1: every state current.
BENCHMARK(planviewer_room_sync)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
