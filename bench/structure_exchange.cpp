// The project structure as a room list: export and import of 10,000 rooms (4 buildings of 10
// levels of 250 rooms) as CSV and as XLSX. Each of the four should stay under 500 ms. The
// imports read the file from disk and merge it onto the structure it came from, so every
// entry is looked up and found. The merge alone runs at 10,000 and 160,000 rooms (levels of
// 250 and 4,000 rooms): 16× the rooms should take at most 20× the time, 160,000 under 1 s.
//
//   bench_structure_exchange --merged OUT.json   the 10,000-room CSV merged onto its structure
//                                                and onto an empty one, as JSON, to compare
#include "bench_env.h"
#include "core/domain/project_structure_exchange.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

using Exchange = ProjectStructureExchange;

ProjectInfo benchProject()
{
    ProjectInfo project;
    project.id = QStringLiteral("project-1");
    project.number = QStringLiteral("P-2026-01");
    project.name = QStringLiteral("Wohnanlage Süd");
    return project;
}

ProjectStructure structureOf(int roomsPerLevel)
{
    ProjectStructure structure(QStringLiteral("project-1"));
    for (int b = 0; b < 4; ++b) {
        BuildingInfo building(QStringLiteral("building-%1").arg(b), QString(QChar(u'A' + b)),
                              QStringLiteral("Haus %1").arg(QChar(u'A' + b)));
        for (int l = 0; l < 10; ++l) {
            LevelInfo level(QStringLiteral("level-%1-%2").arg(b).arg(l), QStringLiteral("%1OG").arg(l),
                            QStringLiteral("%1. Obergeschoss").arg(l));
            for (int r = 0; r < roomsPerLevel; ++r) {
                RoomInfo room;
                room.id = QStringLiteral("room-%1-%2-%3").arg(b).arg(l).arg(r);
                room.number = QStringLiteral("%1.%2.%3").arg(QChar(u'A' + b)).arg(l).arg(r, 3, 10, QChar(u'0'));
                room.name = r % 50 == 0 ? QStringLiteral("=Technik & Lager") : QStringLiteral("Wohnen / Essen");
                room.usage = QStringLiteral("NF 1.1 \"Wohnen\"");
                level.rooms.append(room);
            }
            building.levels.append(level);
        }
        structure.buildings.append(building);
    }
    return structure;
}

ProjectStructure tenThousandRooms()
{
    return structureOf(250);
}

QString fileWith(const QString& name, const QByteArray& bytes)
{
    const QString path = ZarnBenchEnv::isolatedRoot + QLatin1Char('/') + name;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void BM_ExportCsv(benchmark::State& state)
{
    const ProjectInfo project = benchProject();
    const ProjectStructure structure = tenThousandRooms();
    for (auto _ : state)
        benchmark::DoNotOptimize(Exchange::csvBytes(project, structure));
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

void BM_ExportXlsx(benchmark::State& state)
{
    const ProjectInfo project = benchProject();
    const ProjectStructure structure = tenThousandRooms();
    for (auto _ : state)
        benchmark::DoNotOptimize(Exchange::xlsxBytes(project, structure));
}
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond);

void importBench(benchmark::State& state, Exchange::Format format)
{
    const ProjectInfo project = benchProject();
    const ProjectStructure structure = tenThousandRooms();
    const QString path = format == Exchange::Format::csv
                             ? fileWith(QStringLiteral("liste.csv"), Exchange::csvBytes(project, structure))
                             : fileWith(QStringLiteral("liste.xlsx"), Exchange::xlsxBytes(project, structure));
    for (auto _ : state) {
        ProjectStructure merged = structure;
        const Exchange::Import import = Exchange::readFile(path);
        Exchange::merge(merged, import.rows);
        benchmark::DoNotOptimize(merged);
        state.counters["rooms"] = import.counts.rooms;
    }
}

void BM_ImportCsv(benchmark::State& state)
{
    importBench(state, Exchange::Format::csv);
}
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond);

void BM_ImportXlsx(benchmark::State& state)
{
    importBench(state, Exchange::Format::xlsx);
}
BENCHMARK(BM_ImportXlsx)->Unit(benchmark::kMillisecond);

// The rows as the CSV import gives them, merged onto the structure they came from.
void BM_Merge(benchmark::State& state)
{
    const ProjectStructure structure = structureOf(int(state.range(0)) / 40);
    const QString path = fileWith(QStringLiteral("merge.csv"), Exchange::csvBytes(benchProject(), structure));
    const Exchange::Import import = Exchange::readFile(path);
    for (auto _ : state) {
        state.PauseTiming();
        ProjectStructure merged = structure;
        merged.buildings.detach();
        state.ResumeTiming();
        Exchange::merge(merged, import.rows);
        benchmark::DoNotOptimize(merged);
    }
    state.counters["rooms"] = import.counts.rooms;
}
BENCHMARK(BM_Merge)->Arg(10000)->Arg(160000)->Unit(benchmark::kMillisecond);

// For the growth of BM_Merge: what reading alone costs. Each row's texts are compared with its
// room's, in file order, with no look-up and no write: the least any merge of these rows must
// touch. Once the rows and rooms outgrow the processor's caches this grows faster than the rows.
void BM_MergeReadFloor(benchmark::State& state)
{
    const ProjectStructure structure = structureOf(int(state.range(0)) / 40);
    const QString path = fileWith(QStringLiteral("floor.csv"), Exchange::csvBytes(benchProject(), structure));
    const Exchange::Import import = Exchange::readFile(path);
    for (auto _ : state) {
        qsizetype row = 0;
        int same = 0;
        for (const BuildingInfo& building : structure.buildings)
            for (const LevelInfo& level : building.levels)
                for (const RoomInfo& room : level.rooms) {
                    const Exchange::Row& r = import.rows[row++];
                    same += int(r.buildingId == building.id) + int(r.buildingCode == building.code) +
                            int(r.buildingName == building.name) + int(r.levelId == level.id) +
                            int(r.levelCode == level.code) + int(r.levelName == level.name) + int(r.roomId == room.id) +
                            int(r.roomNumber == room.number) + int(r.roomName == room.name) +
                            int(r.usage == room.usage);
                }
        benchmark::DoNotOptimize(same);
    }
    state.counters["rooms"] = import.counts.rooms;
}
BENCHMARK(BM_MergeReadFloor)->Arg(10000)->Arg(160000)->Unit(benchmark::kMillisecond);

int mergedMode(const QString& out)
{
    const ProjectStructure structure = tenThousandRooms();
    const QString path = fileWith(QStringLiteral("merged.csv"), Exchange::csvBytes(benchProject(), structure));
    const Exchange::Import import = Exchange::readFile(path);
    ProjectStructure onto = structure;
    Exchange::merge(onto, import.rows);
    ProjectStructure fromEmpty(structure.projectId);
    Exchange::merge(fromEmpty, import.rows);
    ordered_json both = ordered_json::array({onto.toJson(), fromEmpty.toJson()});
    QFile file(out);
    const QByteArray bytes = QByteArray::fromStdString(both.dump(1));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--merged")
        return mergedMode(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
