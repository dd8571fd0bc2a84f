// The element quantities and the two mesh files. Targets: toBytes of a mesh of 10 M vertices and
// 200,000 elements within 300 ms, metaJson of it within 2 s; measure over 1 M triangles for
// information.
#include "bench_main.h"
#include "core/bim/ifc_mesh.h"
#include "core/bim/ifc_quantities.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// A wavy grid of (n + 1)² vertices and 2·n² triangles.
void grid(int n, std::vector<double>& positions, std::vector<std::uint32_t>& indices)
{
    // Vertices are laid row by row, so (x, y) has the index y·(n + 1) + x. The indices count from
    // 0, so both vectors have to be empty on entry. The height runs in steps of 0.1 from 0 to 0.4:
    // x = 1, y = 0 gives 7 % 5 = 2 and so 0.2.
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            positions.insert(positions.end(), {double(x), double(y), double((x * 7 + y * 3) % 5) * 0.1});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // The cell's corners: b lies beside a, c and d one row further. With n = 708 the first
            // cell has 0, 1, 709 and 710; its triangles 0-1-710 and 0-710-709 share the diagonal
            // and turn the same way.
            const auto a = std::uint32_t(y * (n + 1) + x), b = a + 1, c = a + std::uint32_t(n + 1), d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
}

void BM_MeasureAMillionTriangles(benchmark::State& state)
{
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    // The smallest n whose 2·n² reaches a million: 707 would give 999,698.
    grid(708, positions, indices); // 1,002,528 triangles
    // The grid is an open sheet and encloses no body, so the volume only keeps the result in use
    // and is not reported.
    double volume = 0;
    for (auto _ : state) {
        const IfcElementQuantities q = IfcElementQuantities::measure(positions, indices, 0.001);
        volume = q.volume;
        benchmark::DoNotOptimize(volume);
    }
    state.counters["triangles"] = double(indices.size() / 3);
}
BENCHMARK(BM_MeasureAMillionTriangles)->Unit(benchmark::kMillisecond);

// 200,000 elements of 50 vertices and 16 triangles each: 10 M vertices.
const IfcMesh& largeMesh()
{
    // Built at the first call and then shared by both file benchmarks.
    static const IfcMesh mesh = [] {
        constexpr int elements = 200'000, vertices = 50, triangles = 16;
        IfcMesh m;
        // Room for 30 M coordinates, 10 M ids and 9.6 M indices up front, so the vectors never
        // move while they grow.
        m.positions.reserve(size_t(elements) * vertices * 3);
        m.elementIds.reserve(size_t(elements) * vertices);
        m.indices.reserve(size_t(elements) * triangles * 3);
        m.elements.reserve(elements);
        for (int e = 0; e < elements; ++e) {
            // Taken before the element's vertices are added, so it is the index of its first one:
            // 50·e, or 100 for e = 2.
            const auto first = std::uint32_t(m.positions.size() / 3);
            for (int v = 0; v < vertices; ++v) {
                m.positions.insert(m.positions.end(),
                                   {float(e % 1000) + float(v) * 0.01f, float(v % 7), float(e / 1000)});
                // A float holds whole numbers exactly up to 16,777,216, far above the highest id
                // of 199,999.
                m.elementIds.push_back(float(e));
            }
            IfcMeshElement element;
            // Five characters and 17 padded digits make 22, the length of an IFC GlobalId.
            element.guid = QStringLiteral("2Zarn%1").arg(e, 17, 10, QLatin1Char('0'));
            element.type = QStringLiteral("IFCWALL");
            element.name = QStringLiteral("Wand %1").arg(e);
            element.storey = QStringLiteral("2ZarnStorey00000000000");
            element.color = 0xD2CEC6;
            element.material = QStringLiteral("Beton / Dämmung");
            // Counts indices, not triangles, and is read before they are added: element 1 starts
            // at 48.
            element.firstIndex = m.indices.size();
            // Each triangle moves on by one vertex, so 16 of them use the first 18 of the 50
            // vertices.
            for (int t = 0; t < triangles; ++t)
                m.indices.insert(m.indices.end(), {first + std::uint32_t(t), first + std::uint32_t(t + 1),
                                                   first + std::uint32_t(t + 2)});
            element.indexCount = triangles * 3;
            element.quantities = {1.23456 * e, 22.5, 6.25, 4.125, 0.3, 2.8, std::nullopt};
            if (e % 10 == 0)
                element.openings = {1.5, 2.25};
            element.center = IfcVec3{e * 0.5, 12.345678, 1.4};
            m.elements.push_back(std::move(element));
        }
        // Encloses all vertices, whose largest coordinates are about 999.49, 6 and 199.
        m.bboxMax = {1000, 7, 200};
        // The same id as in each element's storey, which ties the elements to this entry.
        m.storeys.push_back({QStringLiteral("2ZarnStorey00000000000"), QStringLiteral("EG"), 0});
        return m;
    }();
    return mesh;
}

// Writes the large mesh's file `write` gives and reports its size.
template <class Write> void writeLargeMesh(benchmark::State& state, Write write)
{
    // Fetched before the loop, so building the mesh is not timed.
    const IfcMesh& mesh = largeMesh();
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = write(mesh);
        size = bytes.size();
        benchmark::DoNotOptimize(size);
    }
    // A million bytes, not 1024 · 1024.
    state.counters["MB"] = double(size) / 1e6;
}

void BM_GeometryFileOf10MVertices(benchmark::State& state)
{
    writeLargeMesh(state, [](const IfcMesh& mesh) { return mesh.toBytes(); });
}
BENCHMARK(BM_GeometryFileOf10MVertices)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MetadataOf200000Elements(benchmark::State& state)
{
    writeLargeMesh(state, [](const IfcMesh& mesh) { return mesh.metaJson(); });
}
BENCHMARK(BM_MetadataOf200000Elements)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
