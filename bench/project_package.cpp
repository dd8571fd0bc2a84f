// Project package export and import of a large project: 500 plans of 5 revisions each and 2,000
// rooms (2 buildings of 10 levels of 100 rooms). Goals: each under 300 ms.
//
// The import of a forged-size bomb as a whole process, to read its peak memory with
// "/usr/bin/time -v":
//   bench_project_package --make-bomb FILE   project.json inflates past the 600 MiB entry
//                                            limit while its headers claim 100 bytes
//   bench_project_package --import FILE      reads the package as the import does
#include "core/domain/project_package.h"
#include "../tests/support/zip_builder.h"
#include "bench_env.h"
#include "core/util/zarn_error.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

namespace {

// Builds one large project in memory, then times turning it into package bytes and reading such a
// package back from disk. large() makes the data once and both cases read the same const object.
// The import case writes its own package before its loop, so it does not need the export case to
// have run. Two command line modes bypass the benchmarks: one writes a zip with a false size in
// its headers, the other reads a package through the same readFile() that the import case times.
struct Workspace {
    ProjectInfo project;
    QList<ProjectPlan> plans;
    QList<ProjectStructure> structures;
};

// The data is built on the first call, which both cases make ahead of their loops, so the building
// is never part of a measured time.
const Workspace& large()
{
    static const Workspace workspace = [] {
        Workspace w;
        w.project.id = QStringLiteral("project-1765872000000000");
        w.project.number = QStringLiteral("P-2026-014");
        w.project.name = QStringLiteral("Wohnanlage Süd");
        // The building and level ids must match those made in the structure loops further down.
        // Plan 13 becomes A-113 in building-1 on level-1-3, because 13 % 2 is 1 and 13 % 10 is 3.
        for (int i = 0; i < 500; ++i) {
            ProjectPlan plan;
            plan.projectId = w.project.id;
            plan.planId = QStringLiteral("plan-%1").arg(i);
            plan.number = QStringLiteral("A-%1").arg(100 + i);
            plan.title = QStringLiteral("Grundriss Ebene %1").arg(i % 10);
            plan.discipline = QStringLiteral("Architektur");
            plan.building = QStringLiteral("Haus %1").arg(i % 2 ? 'B' : 'A');
            plan.floor = QStringLiteral("OG %1").arg(i % 10);
            plan.buildingId = QStringLiteral("building-%1").arg(i % 2);
            plan.levelId = QStringLiteral("level-%1-%2").arg(i % 2).arg(i % 10);
            plan.sortOrder = i;
            // The five revisions run from A to E, dated 2026-01-15 to 2026-05-15. The month has a
            // literal leading zero, so this form holds for up to nine revisions.
            for (int r = 0; r < 5; ++r) {
                PlanRevision revision;
                revision.id = QStringLiteral("rev-%1-%2").arg(i).arg(r);
                revision.revision = QString(QChar(u'A' + r));
                revision.date = QStringLiteral("2026-0%1-15").arg(1 + r);
                // Just the last revision, E, is current. The 4 is tied to the loop's limit of 5:
                // with fewer rounds a plan would have no current revision.
                revision.isCurrent = r == 4;
                revision.localPath = QStringLiteral("C:/Projekte/Wohnanlage/Plaene/A-%1_%2.pdf").arg(100 + i).arg(r);
                revision.fileName = QStringLiteral("A-%1_%2.pdf").arg(100 + i).arg(r);
                plan.revisions.append(revision);
            }
            w.plans.append(plan);
        }
        // The tree is filled from the inside out, since append() stores a copy: a level gets its
        // rooms before it joins the building, and a building its levels before it joins the
        // structure.
        ProjectStructure structure(w.project.id);
        for (int b = 0; b < 2; ++b) {
            BuildingInfo building(QStringLiteral("building-%1").arg(b), QStringLiteral("H%1").arg(b),
                                  QStringLiteral("Haus %1").arg(b));
            for (int l = 0; l < 10; ++l) {
                LevelInfo level(QStringLiteral("level-%1-%2").arg(b).arg(l), QStringLiteral("%1OG").arg(l),
                                QStringLiteral("Obergeschoss %1").arg(l));
                for (int r = 0; r < 100; ++r) {
                    RoomInfo room;
                    room.id = QStringLiteral("room-%1-%2-%3").arg(b).arg(l).arg(r);
                    // Room 7 on level 3 of building 1 is numbered 1.3.07. Two digits are enough
                    // for the indexes 0 to 99.
                    room.number = QStringLiteral("%1.%2.%3").arg(b).arg(l).arg(r, 2, 10, QLatin1Char('0'));
                    room.name = QStringLiteral("Zimmer");
                    room.usage = QStringLiteral("Wohnen");
                    room.area = 12.5 + r * 0.25;
                    room.height = 2.6;
                    room.floor = QStringLiteral("Parkett");
                    level.rooms.append(room);
                }
                building.levels.append(level);
            }
            structure.buildings.append(building);
        }
        w.structures = {structure};
        return w;
    }();
    return workspace;
}

void BM_ProjectPackageExport(benchmark::State& state)
{
    const Workspace& w = large();
    qint64 size = 0;
    for (auto _ : state) {
        // The time stamp is a fixed text, so each round packs the same input and does not depend
        // on the clock.
        const QByteArray bytes =
            ProjectPackage::build(w.project, w.plans, w.structures, QStringLiteral("2026-12-16T09:00:00.000"));
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["package_bytes"] = double(size);
}
BENCHMARK(BM_ProjectPackageExport)->Unit(benchmark::kMillisecond);

void BM_ProjectPackageImport(benchmark::State& state)
{
    const Workspace& w = large();
    // Removes the directory and the package in it when the function returns, so it has to outlive
    // the loop that reads the file.
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("paket.zarnova"));
    {
        // The inner block closes the file before the timing starts. QFile buffers its writes, so
        // readFile() could otherwise find a file that is not yet complete.
        QFile out(file);
        const QByteArray bytes = ProjectPackage::build(w.project, w.plans, w.structures, QStringLiteral("t"));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            state.SkipWithError("cannot write the package");
    }
    // The package's own project is listed as already existing, so the takeover is timed with a
    // project of the same id in place.
    const QList<ProjectInfo> existing = {w.project};
    for (auto _ : state) {
        const ProjectPackageContents contents = ProjectPackage::readFile(file);
        const ProjectPackageImport records = ProjectPackage::takeOver(
            contents, existing, ProjectPackage::collides(contents.project, existing), 1765872000000001);
        benchmark::DoNotOptimize(records.plans.size());
    }
}
BENCHMARK(BM_ProjectPackageImport)->Unit(benchmark::kMillisecond);

int makeBomb(const QString& file)
{
    // 629,145,600 bytes are 600 MiB, and 16 << 20 adds 16 MiB, which makes 645,922,816 bytes.
    const qint64 size = 629145600 + (16 << 20); // past the entry limit
    QByteArray document = R"({"format":"ZARNOVA Project Package","schemaVersion":2,"project":{"id":"b"},"x":")";
    // The blanks go inside the string value opened at the end of the prefix, so the document stays
    // valid JSON, and a run of equal bytes packs very small. The 2 leaves room for the closing
    // quote and brace, which brings the document to exactly size bytes.
    document.append(QByteArray(size - document.size() - 2, ' '));
    document.append("\"}");
    ZipBuilder zip;
    zip.add(QStringLiteral("project.json"), document);
    zip.add(QStringLiteral("README.txt"), ProjectPackage::readme());
    QByteArray bytes = zip.finish();
    document.clear();
    // Works on the finished archive, so it has to follow finish() and come before the bytes are
    // written.
    ZipBuilder::forgeSize(bytes, QStringLiteral("project.json"), 100);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("%lld bytes on disk\n", static_cast<long long>(bytes.size()));
    return 0;
}

int import(const QString& file)
{
    // A package refused with a ZarnError ends in its message and exit code 1; other exception
    // types are not caught here. Only the reading is done, without takeOver().
    try {
        const ProjectPackageContents contents = ProjectPackage::readFile(file);
        std::printf("%s: %lld plans\n", qPrintable(contents.project.name),
                    static_cast<long long>(contents.plans.size()));
    } catch (const ZarnError& e) {
        std::printf("%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The count is checked first because argv[2] is read next. A mode given without a file name
    // falls through to the benchmarks.
    if (argc >= 3 && std::strcmp(argv[1], "--make-bomb") == 0)
        return makeBomb(QString::fromLocal8Bit(argv[2]));
    if (argc >= 3 && std::strcmp(argv[1], "--import") == 0)
        return import(QString::fromLocal8Bit(argv[2]));
    // Initialize() takes argc by pointer because it removes the flags it has used, and it must run
    // before the benchmarks so that filters and output options apply.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
