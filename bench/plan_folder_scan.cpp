// The plan folder scan over a generated tree of 2,000 small PDF files in 200 folders (goal:
// under 1 s), and 10,000 file names parsed (goal: under 100 ms). The names mix the plan code,
// letter plan and free forms with revisions, scales and levels.
#include "core/plans/plan_folder_scan.h"
#include "bench_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Generates plan file names from an index and times two steps on them: scanning a folder tree that
// holds 2,000 of them, and parsing 10,000 in memory. The index alone decides the name, with i % 4
// choosing one of four patterns, so every run sees the same input. For example, 4 gives
// PRJ-HZ-PLAN-E-GR-O3-0004_Rev_B.pdf. The tree is written on the first call of its accessor and
// reused after that.
QString nameOf(int i)
{
    static const char* const levels[] = {"U1", "E0", "O1", "O2", "O3", "DA"};
    static const char* const disciplines[] = {"AR", "TW", "EL", "SA", "HZ"};
    switch (i % 4) {
    case 0:
        return QStringLiteral("PRJ-%1-PLAN-%2-GR-%3-%4_Rev_%5.pdf")
            .arg(QLatin1String(disciplines[i % 5]))
            .arg(QChar(u'A' + i % 5))
            .arg(QLatin1String(levels[i % 6]))
            .arg(i, 4, 10, QLatin1Char('0'))
            .arg(QChar(u'A' + i % 3));
    case 1:
        return QStringLiteral("PRJ_A-%1-Grundriss-Erdgeschoss_Index_%2.pdf").arg(100 + i).arg(i % 4);
    case 2:
        return QStringLiteral("A %1 Schnitt 1. Obergeschoss M 1-100 Index %2.pdf")
            .arg(100 + i)
            .arg(QChar(u'A' + i % 4));
    default:
        return QStringLiteral("PLAN-E-%1-W-C-Anlage Haus %2_X.pdf").arg(10 + i).arg(QChar(u'A' + i % 3));
    }
}

// 200 folders of 10 PDFs each (a few hundred bytes: the scan reads names and status only).
const QString& tree()
{
    // Built once, on the first call. The pointer is not deleted here, so the QTemporaryDir
    // destructor, which would remove the folder, does not run at program exit.
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir(QDir(ZarnBenchEnv::isolatedRoot).filePath(QStringLiteral("plans-XXXXXX")));
        const QByteArray pdf = "%PDF-1.4\n% bench\n%%EOF\n";
        for (int f = 0; f < 200; ++f) {
            // The trailing f keeps the folders apart: without it, 1 and 31 would both be "01
            // Architekt/Plan freigegeben". With it, folder 3 is "03 Elektro/Plan freigegeben3".
            const QString folder = QStringLiteral("%1/%2 %3/Plan %4")
                                       .arg(d->path())
                                       .arg(f % 10, 2, 10, QLatin1Char('0'))
                                       .arg(QLatin1String(f % 3 ? "Architekt" : "Elektro"))
                                       .arg(QLatin1String(f % 2 ? "freigegeben" : "Vorabzug")) +
                                   QString::number(f);
            QDir().mkpath(folder);
            for (int i = 0; i < 10; ++i) {
                // f * 10 + i runs from 0 to 1999 without repeats, so the four name patterns are
                // spread evenly over the tree.
                QFile file(QDir(folder).filePath(nameOf(f * 10 + i)));
                if (file.open(QIODevice::WriteOnly))
                    file.write(pdf);
            }
        }
        return d;
    }();
    static const QString path = dir->path();
    return path;
}

void BM_ScanFolderTree(benchmark::State& state)
{
    // Fetched before the loop so that writing the 2,000 files is not timed.
    const QString& root = tree();
    // Answers every lookup with an empty optional, so the scan runs without known revisions and
    // needs no database.
    const PlanFolderScan::ExistingRevisions none = [](const QString&) { return std::optional<QStringList>(); };
    std::size_t found = 0;
    for (auto _ : state) {
        found = PlanFolderScan::scan(root, none).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["pdfs"] = double(found);
}
BENCHMARK(BM_ScanFolderTree)->Unit(benchmark::kMillisecond);

void BM_Parse10000Names(benchmark::State& state)
{
    QStringList names;
    for (int i = 0; i < 10000; ++i)
        names.append(nameOf(i));
    // One iteration parses all 10,000 names, so the reported time compares directly with the 100
    // ms goal.
    for (auto _ : state)
        for (const QString& name : names)
            benchmark::DoNotOptimize(PlanFileName::parse(name, QStringLiteral("02 Architekt\\Freigegebene Pläne")));
}
BENCHMARK(BM_Parse10000Names)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
