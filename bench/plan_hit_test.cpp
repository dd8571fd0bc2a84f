// Hit tests and snapping on a busy plan: 5,000 measurements, 2,000 markups and 2,000 rooms with
// stamps and 4,000 openings on an A0 page. A press on the plan runs the opening, stamp, markup,
// measurement and room hit tests and the snap; the target is that all of it stays under 2 ms.
#include "bench_env.h"
#include "core/plan/markup_service.h"
#include "core/plan/plan_interaction_service.h"
#include "core/quantities/room_editing_service.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Times the hit tests and the snap against one crowded page, first separately and then together as
// a single press. The page is generated on first use and shared by all benchmarks, which only read
// it. Each benchmark fetches it before its loop and then walks the same 256 press points in a
// ring, one per iteration, so the result is an average over hits and misses across the page rather
// than the cost of one lucky spot.
constexpr double pageWidth = 3370;
constexpr double pageHeight = 2384;

// The shapes under test together with the points pressed on them; kept in one object so that every
// benchmark works on the same data.
struct Plan {
    std::vector<PlanMeasurementPtr> measurements;
    std::vector<PlanMarkup> markups;
    std::vector<ZarnRoom> rooms;
    std::vector<QPointF> presses;
};

const Plan& plan()
{
    static const Plan p = [] {
        Plan out;
        // The fixed seed gives the same page on every run of a build. All shapes draw from this
        // one generator, so an added or removed draw changes everything generated after it, and
        // timings from before and after are no longer comparable.
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> x(0, pageWidth), y(0, pageHeight), d(-60, 60);
        // Moves a point by up to 60 units on each axis, which keeps shapes small and local. Points
        // near the border can land outside the page.
        auto near = [&](const QPointF& c) { return QPointF(c.x() + d(rng), c.y() + d(rng)); };
        const ZarnDateTime t = ZarnDateTime::local(2025, 1, 1);
        for (int i = 0; i < 5000; ++i) {
            const QPointF c(x(rng), y(rng));
            // Gives 1,250 measurements of each of the four kinds.
            switch (i % 4) {
            case 0: {
                auto m = std::make_shared<LengthMeasurement>();
                m->start = c;
                m->end = near(c);
                out.measurements.push_back(m);
                break;
            }
            case 1: {
                auto m = std::make_shared<AreaMeasurement>();
                for (int k = 0; k < 6; ++k)
                    m->points.push_back(near(c));
                out.measurements.push_back(m);
                break;
            }
            case 2: {
                auto m = std::make_shared<PerimeterMeasurement>();
                for (int k = 0; k < 5; ++k)
                    m->points.push_back(near(c));
                out.measurements.push_back(m);
                break;
            }
            default: {
                auto m = std::make_shared<CountMeasurement>();
                m->position = c;
                out.measurements.push_back(m);
            }
            }
        }
        const PlanMarkupKind kinds[] = {PlanMarkupKind::note, PlanMarkupKind::rectangle, PlanMarkupKind::line,
                                        PlanMarkupKind::pen, PlanMarkupKind::cloud};
        for (int i = 0; i < 2000; ++i) {
            const QPointF c(x(rng), y(rng));
            PlanMarkup m(QString::number(i), QStringLiteral("p"), kinds[i % 5], t, c, 1);
            // The geometry depends on the kind: a pen stroke gets 20 points, a note keeps only its
            // anchor, and the other three kinds span from the anchor to an end point. The kinds
            // rotate, so there are 400 of each.
            if (m.kind == PlanMarkupKind::pen) {
                for (int k = 0; k < 20; ++k)
                    m.points.push_back(near(c));
            } else if (m.kind != PlanMarkupKind::note) {
                m.end = near(c);
            }
            out.markups.push_back(std::move(m));
        }
        for (int i = 0; i < 2000; ++i) {
            ZarnRoom r;
            r.id = QString::number(i);
            const QPointF c(x(rng), y(rng));
            // An 80 × 60 rectangle with c as its top left corner. The 2,000 rooms add up to 9.6
            // million square units on a page of about 8 million, so many overlap and a press can
            // fall into several.
            r.boundary = {c, c + QPointF(80, 0), c + QPointF(80, 60), c + QPointF(0, 60)};
            r.stampPosition = c + QPointF(40, 30);
            // A door in the top wall and a window in the right one.
            for (const auto& [from, to] :
                 {std::pair(QPointF(20, 0), QPointF(40, 0)), std::pair(QPointF(80, 20), QPointF(80, 45))}) {
                RoomOpening opening;
                // The size is read before the append, so room 7 gets the openings 7-0 and 7-1.
                opening.id = r.id + QStringLiteral("-") + QString::number(r.openings.size());
                // Both offsets lie on the rectangle's outline: y = 0 for the top wall, x = 80 for
                // the right one. They have to change along with the boundary above.
                opening.boundaryStart = c + from;
                opening.boundaryEnd = c + to;
                r.openings.append(opening);
            }
            out.rooms.push_back(std::move(r));
        }
        // Drawn last, so changing the number of presses leaves the shapes as they are.
        for (int i = 0; i < 256; ++i)
            out.presses.emplace_back(x(rng), y(rng));
        return out;
    }();
    return p;
}

void BM_HitTestMeasurements(benchmark::State& state)
{
    const Plan& p = plan();
    size_t i = 0;
    // The modulo wraps the index, so any iteration count the library picks stays within the 256
    // points.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            PlanInteractionService::hitTestMeasurement(p.measurements, p.presses[i++ % p.presses.size()]));
}

void BM_HitTestMarkups(benchmark::State& state)
{
    const Plan& p = plan();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkupService::hitTest(p.markups, p.presses[i++ % p.presses.size()]));
}

void BM_SnapPoint(benchmark::State& state)
{
    const Plan& p = plan();
    size_t i = 0;
    for (auto _ : state) {
        const QPointF at = p.presses[i++ % p.presses.size()];
        // The last argument is a second point 50 units from the press (30 and 40 along the axes),
        // so it moves along with every press.
        benchmark::DoNotOptimize(
            PlanInteractionService::snapPoint(at, p.markups, p.measurements, p.rooms, at + QPointF(30, 40)));
    }
}

// The view at zoom 1.5, shifted: stamps are hit in view pixels.
std::optional<QPointF> toView(const QPointF& document)
{
    // Maps (100, 100) to (110, 125). It returns a value for every input, which is why the room
    // test may dereference the result without checking it.
    return document * 1.5 + QPointF(-40, -25);
}

// The room hit tests of a press: opening, stamp and contour.
void hitTestRooms(const Plan& p, const QPointF& at)
{
    // Static, so the function is wrapped once and not again in every timed iteration.
    static const RoomEditingService::ToView view = toView;
    benchmark::DoNotOptimize(RoomEditingService::hitTestOpening(p.rooms, at, 14));
    // Only this test takes the press in view pixels, and it gets the mapping to bring the stamps
    // there too; the opening and contour tests work in document units.
    benchmark::DoNotOptimize(RoomEditingService::hitTestStamp(p.rooms, *toView(at), view));
    benchmark::DoNotOptimize(RoomEditingService::hitTestRoom(p.rooms, at));
}

void BM_HitTestRooms(benchmark::State& state)
{
    const Plan& p = plan();
    size_t i = 0;
    for (auto _ : state)
        hitTestRooms(p, p.presses[i++ % p.presses.size()]);
}

// Everything one press of the select tool runs, each test in full: the room, markup and
// measurement hit tests and the snap.
void BM_Press(benchmark::State& state)
{
    const Plan& p = plan();
    size_t i = 0;
    for (auto _ : state) {
        // One point feeds all the tests, and a hit in one does not skip the rest, so the time is
        // the full sum.
        const QPointF at = p.presses[i++ % p.presses.size()];
        hitTestRooms(p, at);
        benchmark::DoNotOptimize(MarkupService::hitTest(p.markups, at));
        benchmark::DoNotOptimize(PlanInteractionService::hitTestMeasurement(p.measurements, at));
        benchmark::DoNotOptimize(
            PlanInteractionService::snapPoint(at, p.markups, p.measurements, p.rooms, at + QPointF(30, 40)));
    }
}

} // namespace

BENCHMARK(BM_HitTestMeasurements)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTestMarkups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapPoint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTestRooms)->Unit(benchmark::kMicrosecond);
// Reported in microseconds, so the 2 ms target reads as 2000 in this row.
BENCHMARK(BM_Press)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
