// Throughput of SafeZip on a generated archive of about 100 MB, and whole-process extraction of a
// given archive for side-by-side timing with `unzip -q ARCHIVE -d FOLDER`:
//   bench_safe_zip_extract --make-small ARCHIVE [COUNT]   writes COUNT (19000) small entries
//   bench_safe_zip_extract --extract ARCHIVE FOLDER       unpacks like the program does
// Run both extractions into fresh folders and compare wall time and peak memory, for example with
// "/usr/bin/time -v"; the goal is within 1.5 times unzip's time and under 64 MB plus the largest
// entry of peak memory.
#include "../tests/support/zip_builder.h"
#include "bench_env.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_error.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

namespace {

// 100 entries of 1 MiB each: half random (stored), half text (deflated).
const QByteArray& archive()
{
    static const QByteArray bytes = [] {
        ZipBuilder zip;
        QRandomGenerator generator(7);
        for (int i = 0; i < 100; ++i) {
            QByteArray data(1 << 20, '\0');
            if (i % 2 == 0) {
                for (char& c : data)
                    c = char(generator.bounded(256));
            } else {
                const QByteArray line = QByteArray("Position ") + QByteArray::number(i) + " Mauerwerk 24 cm\n";
                data = line.repeated((1 << 20) / line.size() + 1).left(1 << 20);
            }
            zip.add(QStringLiteral("dir/entry%1.bin").arg(i), data, i % 2 != 0);
        }
        return zip.finish();
    }();
    return bytes;
}

constexpr qint64 uncompressedBytes = 100LL << 20;

void BM_SafeZipReadAll(benchmark::State& state)
{
    const QByteArray& bytes = archive();
    for (auto _ : state) {
        SafeZipArchive zip = SafeZip::decode(bytes);
        qint64 total = 0;
        for (const auto& entry : zip.entries())
            total += zip.read(entry).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * uncompressedBytes);
}
BENCHMARK(BM_SafeZipReadAll)->Unit(benchmark::kMillisecond);

void BM_SafeZipExtractTo(benchmark::State& state)
{
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("archive.zip"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(archive()) != archive().size())
            state.SkipWithError("cannot write the archive");
    }
    int round = 0;
    for (auto _ : state) {
        SafeZipArchive zip = SafeZip::readArchiveFile(file);
        zip.extractTo(work.filePath(QStringLiteral("out%1").arg(round++)));
    }
    state.SetBytesProcessed(state.iterations() * uncompressedBytes);
}
BENCHMARK(BM_SafeZipExtractTo)->Unit(benchmark::kMillisecond);

// Small texts in a few hundred folders, as a project package holds them.
int makeSmall(const QString& file, int count)
{
    ZipBuilder zip;
    for (int i = 0; i < count; ++i) {
        const QByteArray text = QByteArray("Position ") + QByteArray::number(i) + " Mauerwerk 24 cm\n";
        zip.add(QStringLiteral("projekt/ordner%1/eintrag%2.txt").arg(i / 50).arg(i), text.repeated(1 + i % 20));
    }
    QFile out(file);
    const QByteArray bytes = zip.finish();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    return 0;
}

int extract(const QString& file, const QString& folder)
{
    try {
        SafeZip::readArchiveFile(file).extractTo(folder);
    } catch (const ZarnError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--make-small") == 0)
        return makeSmall(QString::fromLocal8Bit(argv[2]), argc >= 4 ? std::atoi(argv[3]) : 19000);
    if (argc >= 4 && std::strcmp(argv[1], "--extract") == 0)
        return extract(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
