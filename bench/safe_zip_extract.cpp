// Throughput of SafeZip on a generated archive of about 100 MB.
#include "../tests/support/zip_builder.h"
#include "bench_env.h"
#include "core/security/safe_zip.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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
    const QByteArray& bytes = archive();
    for (auto _ : state) {
        QTemporaryDir dir;
        SafeZipArchive zip = SafeZip::decode(bytes);
        zip.extractTo(dir.path());
    }
    state.SetBytesProcessed(state.iterations() * uncompressedBytes);
}
BENCHMARK(BM_SafeZipExtractTo)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("APPDATA", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    qputenv("TMPDIR", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
