// The Office preview cache: a request whose PDF is cached (target at most 5 ms: one status query,
// one hash, one existence check and the answer through the event loop), and, for information, a
// cold conversion of a small DOCX by LibreOffice (skipped without it).
#include "core/documents/office_preview.h"
#include "bench_env.h"
#include "bench_main.h"
#include "support/office_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <variant>

namespace {

QString officeBenchDocx(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("Baubeschreibung.docx"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(OfficeFixture::docx({QStringLiteral("Baubeschreibung für das Wohnhaus"), QString(),
                                        QStringLiteral("Zweite Seite: Türen und Öffnungen")}));
    return path;
}

// One request through the event loop; its milliseconds, or -1 after an error.
double officeRequestMs(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    std::variant<std::monostate, OfficePdfResult, std::exception_ptr> answer;
    OfficePreview::createOfficePdfPreview(
        nullptr, path, QStringLiteral("docx"), [&answer](const OfficePdfResult& result) { answer = result; },
        [&answer](std::exception_ptr error) { answer = error; });
    while (std::holds_alternative<std::monostate>(answer))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return std::holds_alternative<OfficePdfResult>(answer) ? ms : -1;
}

void BM_OfficePreviewCacheHit(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = officeBenchDocx(dir);
    // A finished PDF under the file's key, as a conversion leaves it.
    QFile pdf(QDir(OfficePreview::cacheFolder())
                  .filePath(OfficePreview::key(path, QStringLiteral("docx"), OfficePreviewKind::word) +
                            QStringLiteral(".pdf")));
    if (!pdf.open(QIODevice::WriteOnly) || pdf.write("%PDF-1.4\n") <= 0) {
        state.SkipWithError("cache file not written");
        return;
    }
    pdf.close();
    for (auto _ : state) {
        const double ms = officeRequestMs(path);
        if (ms < 0) {
            state.SkipWithError("request failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_OfficePreviewCacheHit)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_OfficePreviewColdDocx(benchmark::State& state)
{
    if (!OfficePreview::findSoffice()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString path = officeBenchDocx(dir);
    qint64 shift = 0;
    for (auto _ : state) {
        // A new time stamp each round gives a new key, so every round converts.
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTime().addSecs(--shift), QFileDevice::FileModificationTime);
        file.close();
        const double ms = officeRequestMs(path);
        if (ms < 0) {
            state.SkipWithError("conversion failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_OfficePreviewColdDocx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    // The cache lies in the temporary folder: the benchmark's own.
    qputenv("TMPDIR", QFile::encodeName(ZarnBenchEnv::isolatedRoot));
    QCoreApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
