// ÖNORM A 2063 and CRBX performance books read through `importFile`.
// - BM_ImportOnlb: a generated ÖNORM book of 10 MB (about 14,000 positions with formatted long
//   texts). Target: under 2 s.
// - BM_ImportOnlbUnclosed: 1 MB of start tags <Position> that never close, answered with the
//   no-positions message. Target: under 1 s (the element pattern run as a regular expression
//   is quadratic here).
// - BM_ImportCrbx: a CRBX container with one SIA record file of 10,000 lines. Target: under 500 ms.
// - BM_ProbeSummaryOnlb and BM_XmllintOnlb: `zarn_probe standards book --summary` against
//   `xmllint --noout` on the 10 MB book, as whole processes; the median ratio is printed at the
//   end, for information.
#include "bench_env.h"
#include "bench_ratios.h"
#include "core/files/zip_writer.h"
#include "core/standards/performance_book_importer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

namespace {

constexpr qint64 onlbBytes = 10LL * 1024 * 1024;
constexpr int crbxLines = 10000;

QString benchFile(const QString& name)
{
    return QDir(ZarnBenchEnv::isolatedRoot).filePath(name);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    // A short write counts as a failure too, and qFatal ends the process, so no benchmark runs on
    // a partial book.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        qFatal("cannot write a bench book");
}

const QString& onlbFile()
{
    // The lambda runs on the first call only; later callers, including the two process benchmarks,
    // get the same path and so measure the same bytes.
    static const QString path = [] {
        QByteArray text = R"(<?xml version="1.0" encoding="UTF-8"?>
<onlb xmlns="http://www.oenorm.at/schema/A2063/2015-07-15">
<kenndaten><LBBezeichnung>Standardleistungsbuch Hochbau</LBBezeichnung><VersionsNummer>023</VersionsNummer></kenndaten>
<positionen>
)";
        for (int i = 0; text.size() < onlbBytes; ++i) {
            const QByteArray n = QByteArray::number(i);
            // 20 groups of 50 make up each thousand, so no position number repeats: i = 1234 gives
            // 1 + 1, 24 % 20 and 34, written 02.04.34A. The first part would grow to three digits
            // from i = 99,000.
            text += "<Position ID=\"P" + n + "\"><Positionsnummer>" +
                    QByteArray::number(1 + i / 1000).rightJustified(2, '0') + "." +
                    QByteArray::number(i / 50 % 20).rightJustified(2, '0') + "." +
                    QByteArray::number(i % 50).rightJustified(2, '0') +
                    "A</Positionsnummer><Stichwort>Innenputz Wand " + n +
                    "</Stichwort><Langtext><p>Putzgrund vorbereiten, Eckschutzschienen setzen,</p><p>Oberfläche "
                    "geglättet<br/>einschließlich Gerüst bis 3,5 m Arbeitshöhe &amp; Schutz der Böden.</p><p>Plan " +
                    n + "</p></Langtext><Mengeneinheit>m2</Mengeneinheit></Position>\n";
        }
        text += "</positionen></onlb>\n";
        const QString file = benchFile(QStringLiteral("LB_Hochbau.onlb"));
        writeFile(file, text);
        return file;
    }();
    return path;
}

const QString& unclosedFile()
{
    static const QString path = [] {
        QByteArray text = "<onlb xmlns=\"urn:oenorm\">";
        // Each tag adds 10 bytes, so about 105,000 positions stay open, and the closing onlb tag
        // is left out as well.
        while (text.size() < 1024 * 1024)
            text += "<Position>";
        const QString file = benchFile(QStringLiteral("offen.onlb"));
        writeFile(file, text);
        return file;
    }();
    return path;
}

const QString& crbxFile()
{
    static const QString path = [] {
        QByteArray sia = "A0905 Leistungsverzeichnis IfA 18.1\r\n";
        // The number is unique for each of the 10,000 lines: i = 1234 gives 201.123.104, followed
        // by 34 cm, m2 and 74. The first part runs from 200 to 209.
        for (int i = 0; i < crbxLines; ++i)
            sia += QByteArray::number(200 + i / 1000) + "." + QByteArray::number(100 + i / 10 % 100) + "." +
                   QByteArray::number(100 + i % 10) + ";Mauerwerk Backstein " + QByteArray::number(i % 40) + " cm;m2;" +
                   QByteArray::number(10 + i % 90) + ";85.50\r\n";
        ZipWriter zip;
        zip.addFile(QStringLiteral("SIAFILE.e1s"), sia, ZipWriter::Method::deflate);
        const QString file = benchFile(QStringLiteral("NPK.crbx"));
        writeFile(file, zip.finish());
        return file;
    }();
    return path;
}

void importBench(benchmark::State& state, const QString& file, bool expectBook)
{
    size_t positions = 0;
    for (auto _ : state) {
        const PerformanceBookImportResult result = PerformanceBookImporter::importFile(ProjectCountry::austria, file);
        // A missing book is the right answer for unclosedFile, so the outcome is compared with
        // expectBook instead of being treated as a failure. SkipWithError needs the return, as the
        // measuring loop must not go on after it.
        if (bool(result.book) != expectBook) {
            state.SkipWithError(result.message().toStdString().c_str());
            return;
        }
        positions = result.book ? result.book->positions.size() : 0;
    }
    state.counters["positions"] = double(positions);
    state.counters["file_MB"] = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
}

void BM_ImportOnlb(benchmark::State& state)
{
    // The argument is evaluated before importBench is entered, so generating the book on first use
    // stays outside the timed loop.
    importBench(state, onlbFile(), true);
}
BENCHMARK(BM_ImportOnlb)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportOnlbUnclosed(benchmark::State& state)
{
    importBench(state, unclosedFile(), false);
}
BENCHMARK(BM_ImportOnlbUnclosed)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportCrbx(benchmark::State& state)
{
    importBench(state, crbxFile(), true);
}
BENCHMARK(BM_ImportCrbx)->Unit(benchmark::kMillisecond)->Iterations(5);

void runProcess(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    // findExecutable gives an empty string when xmllint is not installed; this benchmark is then
    // marked as skipped and the others still run.
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        state.SkipWithError("program not found");
        return;
    }
    for (auto _ : state) {
        QProcess process;
        process.start(program, arguments);
        // waitForFinished is also false when the program did not start or ran past 300,000 ms,
        // five minutes. Leaving the scope destroys the QProcess, which kills a child that is still
        // running.
        if (!process.waitForFinished(300000) || process.exitCode() != 0) {
            state.SkipWithError(process.readAllStandardError().toStdString().c_str());
            return;
        }
    }
}

void BM_ProbeSummaryOnlb(benchmark::State& state)
{
    // The probe is looked up beside the benchmark's own executable, which needs the
    // QCoreApplication made in main.
    runProcess(state, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zarn_probe")),
               {QStringLiteral("standards"), QStringLiteral("book"), QStringLiteral("--country"), QStringLiteral("AT"),
                QStringLiteral("--summary"), onlbFile()});
}
// The work happens in a child process, so the CPU time of this one would say little; wall time is
// measured. Five repetitions of one run each give the samples for the median.
BENCHMARK(BM_ProbeSummaryOnlb)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

void BM_XmllintOnlb(benchmark::State& state)
{
    runProcess(state, QStandardPaths::findExecutable(QStringLiteral("xmllint")),
               {QStringLiteral("--noout"), onlbFile()});
}
BENCHMARK(BM_XmllintOnlb)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ZarnBenchRatios reporter;
    reporter.add("probe --summary / xmllint --noout (ONLB)", "BM_ProbeSummaryOnlb", "BM_XmllintOnlb");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Removing a file that a filtered run never made merely returns false, which is ignored. The
    // names repeat those in the three file functions and must change with them.
    for (const char* name : {"LB_Hochbau.onlb", "offen.onlb", "NPK.crbx"})
        QFile::remove(benchFile(QString::fromLatin1(name)));
    return 0;
}
