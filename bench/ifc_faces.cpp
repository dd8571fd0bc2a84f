// The planar triangulation and the placement chains of the IFC geometry kernel, for information:
// a 20,000-point face (ear clipping until its work budget is spent, then the fan), a chain of one
// million placements (walked without recursion), and 100,000 rings of 12 points with two holes
// each (a building's worth of small faces).
#include "bench_main.h"
#include "core/bim/ifc_geometry.h"
#include "support/ifc_fixture.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

IfcRing2 circle(int n, double r, double cx, double cy, bool clockwise = false)
{
    IfcRing2 ring;
    ring.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const double a = 2 * pi * (clockwise ? n - i : i) / n;
        ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return ring;
}

void BM_Face20000Points(benchmark::State& state)
{
    const IfcRing2 ring = circle(20000, 100, 0, 0);
    size_t triangles = 0;
    for (auto _ : state) {
        IfcRing2 points;
        triangles = IfcGeometry::triangulate(ring, {}, points).size() / 3;
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_Face20000Points)->Unit(benchmark::kMillisecond);

void BM_PlacementChainOfAMillion(benchmark::State& state)
{
    constexpr int count = 1'000'000;
    QByteArray records = "#1=IFCCARTESIANPOINT((1.,0.,0.));\n#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
                         "#10=IFCLOCALPLACEMENT($,#2);\n";
    records.reserve(count * 40);
    for (int i = 11; i < 10 + count; ++i)
        records += "#" + QByteArray::number(i) + "=IFCLOCALPLACEMENT(#" + QByteArray::number(i - 1) + ",#2);\n";
    const QByteArray bytes = IfcFixture::records(records);
    double x = 0;
    for (auto _ : state) {
        state.PauseTiming();
        IfcGeometry geometry(IfcStepFile::parse(bytes));
        state.ResumeTiming();
        // Kept whole: a double alone in DoNotOptimize may come back garbled with this compiler.
        IfcTransform t = geometry.placement(9 + count);
        benchmark::DoNotOptimize(t);
        x = t.m()[3];
    }
    state.counters["x"] = x;
}
BENCHMARK(BM_PlacementChainOfAMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RingsWithTwoHoles(benchmark::State& state)
{
    constexpr int rings = 100'000;
    const IfcRing2 outer = circle(12, 10, 0, 0);
    const std::vector<IfcRing2> holes{circle(12, 2, -4, 0, true), circle(12, 2, 4, 0)};
    size_t triangles = 0;
    for (auto _ : state) {
        triangles = 0;
        for (int i = 0; i < rings; ++i) {
            IfcRing2 points;
            triangles += IfcGeometry::triangulate(outer, holes, points).size() / 3;
        }
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_RingsWithTwoHoles)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
