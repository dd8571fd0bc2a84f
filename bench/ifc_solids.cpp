// Extruded solids of the IFC geometry kernel, for information: 100,000 extrusions of each profile
// kind (the profile read, its rings built and triangulated, caps and walls written to a sink),
// and 100,000 swept disk tubes along a three-point directrix.
#include "bench_main.h"
#include "core/bim/ifc_geometry.h"
#include "support/ifc_fixture.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// Draws per iteration, so a reported time of 100 ms means 1 µs per solid.
constexpr int solids = 100'000;

// The profile records of each kind as #10; #1 to #9 hold the placement and the curves.
const std::vector<std::pair<const char*, QByteArray>>& profileKinds()
{
    // The first part is the label in the report, the second the record that BM_Extrusions writes
    // as #10. The position in the list is the benchmark's argument, so a kind added at the end
    // runs only once the range at the registration reaches its index.
    static const std::vector<std::pair<const char*, QByteArray>> kinds{
        {"rectangle", "IFCRECTANGLEPROFILEDEF(.AREA.,$,#3,4.,0.25)"},
        {"rounded rectangle", "IFCROUNDEDRECTANGLEPROFILEDEF(.AREA.,$,#3,4.,2.,0.1)"},
        {"hollow rectangle", "IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,#3,4.,2.,0.5,$,$)"},
        {"circle", "IFCCIRCLEPROFILEDEF(.AREA.,$,#3,0.5)"},
        {"hollow circle", "IFCCIRCLEHOLLOWPROFILEDEF(.AREA.,$,#3,1.,0.1)"},
        {"ellipse", "IFCELLIPSEPROFILEDEF(.AREA.,$,#3,2.,1.)"},
        {"I", "IFCISHAPEPROFILEDEF(.AREA.,$,#3,0.2,0.3,0.01,0.02,$,$,$)"},
        {"asymmetric I", "IFCASYMMETRICISHAPEPROFILEDEF(.AREA.,$,#3,0.2,0.3,0.01,0.02,$,0.5,0.1,$)"},
        {"L", "IFCLSHAPEPROFILEDEF(.AREA.,$,#3,0.3,0.2,0.01,$,$,$)"},
        {"U", "IFCUSHAPEPROFILEDEF(.AREA.,$,#3,0.3,0.2,0.01,0.02,$,$,$)"},
        {"T", "IFCTSHAPEPROFILEDEF(.AREA.,$,#3,0.3,0.2,0.01,0.02,$,$,$,$,$)"},
        {"C", "IFCCSHAPEPROFILEDEF(.AREA.,$,#3,0.3,0.2,0.01,0.05,$)"},
        {"Z", "IFCZSHAPEPROFILEDEF(.AREA.,$,#3,0.3,0.2,0.01,0.02,$,$)"},
        {"arbitrary closed", "IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#8)"},
        {"arbitrary with voids", "IFCARBITRARYPROFILEDEFWITHVOIDS(.AREA.,$,#8,(#9))"},
        {"composite", "IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#11,#12),$)"},
        {"derived", "IFCDERIVEDPROFILEDEF(.AREA.,$,#11,#13,$)"},
    };
    return kinds;
}

// #20 extrudes #10 by 3 along z, and #10 is added by BM_Extrusions, so these records are complete
// only together with a profile. The curve #8 goes straight from (0,0) to (4,0), over (5,1) to
// (4,2) in a half circle of radius 1, and back by (0,2). The circle #9 around (2,1) lies inside it
// and can serve as its void. #11 and #12 are the parts of the composite profile; #13 scales #11 by
// 2 for the derived one.
const QByteArray frame = "#1=IFCCARTESIANPOINT((2.,1.));\n#2=IFCCARTESIANPOINT((0.,0.,0.));\n"
                         "#3=IFCAXIS2PLACEMENT2D(#1,$);\n#4=IFCAXIS2PLACEMENT3D(#2,$,$);\n"
                         "#5=IFCDIRECTION((0.,0.,1.));\n#6=IFCCIRCLE(#3,2.);\n"
                         "#7=IFCCARTESIANPOINTLIST2D(((0.,0.),(4.,0.),(5.,1.),(4.,2.),(0.,2.)));\n"
                         "#8=IFCINDEXEDPOLYCURVE(#7,(IFCLINEINDEX((1,2)),IFCARCINDEX((2,3,4)),IFCLINEINDEX((4,5,1))),"
                         ".F.);\n#9=IFCCIRCLE(#3,0.5);\n"
                         "#11=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n#12=IFCCIRCLEPROFILEDEF(.AREA.,$,#3,0.5);\n"
                         "#14=IFCDIRECTION((0.,1.));\n#13=IFCCARTESIANTRANSFORMATIONOPERATOR2D(#14,$,#1,2.);\n"
                         "#20=IFCEXTRUDEDAREASOLID(#10,#4,#5,3.);\n";

// Draws the item `solids` times per iteration and counts the triangles of the last iteration.
void drawRepeatedly(benchmark::State& state, IfcGeometry& geometry, qint64 item)
{
    // The caller has parsed the file already, so only the drawing is timed. One geometry serves
    // all draws, and whatever it keeps between them counts in favour of the later ones.
    size_t triangles = 0;
    for (auto _ : state) {
        // Set back for each iteration; otherwise the count would grow with their number.
        triangles = 0;
        for (int i = 0; i < solids; ++i) {
            // A new sink for each draw, so its count is that of one solid and the mesh is released
            // before the next.
            IfcSink sink;
            geometry.item(item, IfcTransform(), sink);
            triangles += sink.triangleCount();
        }
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = double(triangles);
}

void BM_Extrusions(benchmark::State& state)
{
    const auto& [name, profile] = profileKinds()[size_t(state.range(0))];
    state.SetLabel(name);
    // The chosen profile completes the frame as #10, and the solid drawn is #20, which refers to
    // it.
    IfcGeometry geometry(IfcStepFile::parse(IfcFixture::records(frame + "#10=" + profile + ";\n")));
    drawRepeatedly(state, geometry, 20);
}
// Both ends of the range count, so 0 to 16 covers the 17 kinds. One iteration is enough, as it
// already draws 100,000 solids.
BENCHMARK(BM_Extrusions)->DenseRange(0, 16)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SweptDisks(benchmark::State& state)
{
    // The directrix runs 2 along x and then 3 up along z, so each tube of radius 0.1 has one
    // right-angled bend. Here #10 is the solid itself and not a profile, hence the item 10 below.
    IfcGeometry geometry(IfcStepFile::parse(IfcFixture::records(
        "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((2.,0.,0.));\n#3=IFCCARTESIANPOINT((2.,0.,3.));\n"
        "#4=IFCPOLYLINE((#1,#2,#3));\n#10=IFCSWEPTDISKSOLID(#4,0.1,$,$,$);\n")));
    drawRepeatedly(state, geometry, 10);
}
BENCHMARK(BM_SweptDisks)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
