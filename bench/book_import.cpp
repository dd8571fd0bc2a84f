// Performance book imports as the plan viewer's manager runs them (on a worker, here directly).
// - BM_ImportX81: `importFile` of a generated GAEB DA XML X81 book of 20 MB (about 23,000 items
//   in lots and titles, with formatted long texts). Target: under 3 s; the peak memory above the
//   resident set before the import is the counter peak_MB, its ratio to the file's size
//   peak_per_file (target under 4).
// - BM_ImportCsv: `importFile` of a CSV book of 100,000 lines. Target: under 1 s.
// - BM_ProbeSummaryX81 and BM_XmllintX81: `zarn_probe standards book --summary` against
//   `xmllint --noout` on the same X81, each as a whole process; the median ratio is printed at
//   the end (target at most 5). Needs zarn_probe beside this program and xmllint (libxml2-utils).
// Run with --benchmark_filter=BM_ImportX81 alone for a clean memory peak.
#include "bench_env.h"
#include "bench_ratios.h"
#include "core/standards/performance_book_importer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

// A lower bound and not an exact size: x81File() checks it only between lots. The two generated
// books are the shared state here: each is written when a benchmark first asks for it, and the X81
// one serves the import as well as both process benchmarks, so that they compare the same bytes.
// main() removes them at the end.
constexpr qint64 x81Bytes = 20LL * 1024 * 1024;
// Includes the header line, so the book holds 99,999 positions.
constexpr int csvLines = 100000;

QString benchPath(const QString& name)
{
    return QDir(ZarnBenchEnv::isolatedRoot).filePath(name);
}

// The texts differ from item to item by the quality level and the plan number: item 6 gets Q3 (1 +
// 6 % 4) and plan 6. The result is written into the XML unescaped, which is why the ampersand
// already stands here as an entity.
QByteArray longText(int item)
{
    QByteArray text;
    const QByteArray span = "<span style=\"font-family:Arial;font-size:10pt;\">";
    text += "<p>" + span + "Untergrund reinigen, Haftbrücke auftragen und Kalkzementputz zweilagig auf Mauerwerk ";
    text += "aufbringen, Oberfläche abgerieben, Qualitätsstufe Q" + QByteArray::number(1 + item % 4) + ".</span></p>";
    text += "<p>" + span + "Eckschutzschienen, Putzabschlussprofile &amp; Anschlüsse an Fenster und Türen ";
    text += "einschließlich Gerüst bis 3,50 m Arbeitshöhe. Ausführung nach Plan " + QByteArray::number(item) +
            ".</span></p>";
    return text;
}

// A bill with lots, titles and items until the file reaches its size.
const QString& x81File()
{
    // The static runs the generator once per process; later callers get only the path.
    static const QString path = [] {
        const QString file = benchPath(QStringLiteral("Leistungsbuch_Hochbau.X81"));
        // Truncate replaces a book left by an earlier run. qFatal ends the program when the file
        // cannot be written, as the benchmarks have nothing to measure without it.
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the X81 book");
        // Leaves BoQBody, BoQ, Award and GAEB open; the last write after the loop closes them in
        // reverse order.
        out.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<GAEB xmlns="http://www.gaeb.de/GAEB_DA_XML/DA81/3.3">
  <GAEBInfo><Version>3.3</Version><VersDate>2021-05</VersDate><Date>2026-03-05</Date><ProgSystem>Bench</ProgSystem></GAEBInfo>
  <PrjInfo><NamePrj>WA-26</NamePrj><LblPrj>Neubau Wohnanlage</LblPrj></PrjInfo>
  <Award><DP>81</DP><AwardInfo><Cur>EUR</Cur></AwardInfo>
    <BoQ ID="BoQ_1"><BoQInfo><Name>Leistungsbuch Hochbau</Name><LblTx>Hochbau</LblTx>
      <BoQBkdn><Type>BoQLevel</Type><Length>2</Length></BoQBkdn><BoQBkdn><Type>Item</Type><Length>4</Length></BoQBkdn>
    </BoQInfo>
    <BoQBody>
)");
        // Counts through all lots and titles without starting again, which keeps the item ids
        // unique in the whole file.
        int item = 0;
        // A lot is always written completely, with 10 titles of 100 items, so the file ends after
        // the first lot that reaches the size and stays well formed.
        for (int lot = 1; out.size() < x81Bytes; ++lot) {
            out.write(QByteArray("<BoQCtgy ID=\"L") + QByteArray::number(lot) + "\" RNoPart=\"" +
                      QByteArray::number(lot).rightJustified(2, '0') + "\"><LblTx><p><span>Los " +
                      QByteArray::number(lot) + " Putz- und Stuckarbeiten</span></p></LblTx><BoQBody>\n");
            for (int title = 1; title <= 10; ++title) {
                // lot * 100 + title is unique because a lot has only ten titles: lot 3, title 7
                // becomes "T307".
                out.write(QByteArray("<BoQCtgy ID=\"T") + QByteArray::number(lot * 100 + title) + "\" RNoPart=\"" +
                          QByteArray::number(title).rightJustified(2, '0') + "\"><LblTx>Titel " +
                          QByteArray::number(title) + "</LblTx><BoQBody><Itemlist>\n");
                // i starts again in each title and gives the number in steps of ten, "0010" to
                // "1000", which just fits the four digits declared for items in the head.
                for (int i = 1; i <= 100; ++i, ++item) {
                    // Item 7 gets the quantity "1007,7" and the unit m2; items whose number
                    // divides by five get St.
                    out.write(
                        QByteArray("<Item ID=\"I") + QByteArray::number(item) + "\" RNoPart=\"" +
                        QByteArray::number(i * 10).rightJustified(4, '0') + "\"><Qty>" +
                        QByteArray::number(1000 + item % 5000) + "," + QByteArray::number(item % 1000) + "</Qty><QU>" +
                        (item % 5 ? "m2" : "St") + "</QU><Description><CompleteText><DetailTxt><Text>" +
                        longText(item) +
                        "</Text></DetailTxt><OutlineText><OutlTxt><TextOutlTxt><p><span>Innenputz Wand " +
                        QByteArray::number(item) +
                        "</span></p></TextOutlTxt></OutlTxt></OutlineText></CompleteText></Description></Item>\n");
                }
                out.write("</Itemlist></BoQBody></BoQCtgy>\n");
            }
            out.write("</BoQBody></BoQCtgy>\n");
        }
        out.write("</BoQBody></BoQ></Award></GAEB>\n");
        return file;
    }();
    return path;
}

const QString& csvFile()
{
    static const QString path = [] {
        const QString file = benchPath(QStringLiteral("Leistungsbuch_Ausbau.csv"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the CSV book");
        out.write("Kapitel;Kapiteltitel;Position;Kurztext;Langtext;Einheit\r\n");
        // Starts at 1 because the header is the first line. The chapter changes every 1,000 lines:
        // i = 999 gives "1.0999", i = 1000 gives "2.0000". The short text is quoted with doubled
        // inner quotes, so the importer also has to undo that escaping.
        for (int i = 1; i < csvLines; ++i)
            out.write(QByteArray::number(1 + i / 1000) + ";Trockenbau;" + QByteArray::number(1 + i / 1000) + "." +
                      QByteArray::number(i % 1000).rightJustified(4, '0') +
                      ";\"Ständerwand \"\"CW 75\"\", doppelt beplankt\";Unterkonstruktion, Dämmung; Fugen Q2;m2\r\n");
        return file;
    }();
    return path;
}

// The second number in statm is the resident set in pages, hence the multiplication by the page
// size. The result is 0 when the file cannot be read.
double residentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The kernel's high-water mark starts again at the present resident set.
void resetPeak()
{
    // Writing 5 to clear_refs resets the peak that VmHWM reports. If the file cannot be opened,
    // the old peak stays, and peakMegabytes() then also covers what ran before.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

double peakMegabytes()
{
    double peak = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        // Reads on until the VmHWM line matches; other lines leave peak untouched. The kernel
        // gives kB, which the return converts to MB.
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %lf kB", &peak) == 1)
                break;
        std::fclose(f);
    }
    return peak / 1024.0;
}

void BM_ImportX81(benchmark::State& state)
{
    // Fetched before the loop, so that generating the book is neither timed nor counted in the
    // memory peak.
    const QString file = x81File();
    const double fileMb = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
    double worst = 0;
    size_t positions = 0;
    for (auto _ : state) {
        // The order matters: first the present size, then the reset, then the import. The peak
        // read afterwards minus this value is what the import needed on top, without the memory
        // the process already held.
        const double before = residentMegabytes();
        resetPeak();
        const PerformanceBookImportResult result = PerformanceBookImporter::importFile(ProjectCountry::germany, file);
        // Keeps the largest of the three passes, since a later pass may reuse memory that the
        // first one had to request.
        worst = std::max(worst, peakMegabytes() - before);
        if (!result.book) {
            // SkipWithError only marks the run as failed; the return is needed to leave the loop.
            state.SkipWithError(result.message().toStdString().c_str());
            return;
        }
        positions = result.book->positions.size();
    }
    state.counters["file_MB"] = fileMb;
    state.counters["positions"] = double(positions);
    state.counters["peak_MB"] = worst;
    state.counters["peak_per_file"] = worst / fileMb;
}
BENCHMARK(BM_ImportX81)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportCsv(benchmark::State& state)
{
    const QString file = csvFile();
    size_t positions = 0;
    for (auto _ : state) {
        const PerformanceBookImportResult result = PerformanceBookImporter::importFile(ProjectCountry::austria, file);
        if (!result.book) {
            state.SkipWithError(result.message().toStdString().c_str());
            return;
        }
        positions = result.book->positions.size();
    }
    state.counters["positions"] = double(positions);
}
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond)->Iterations(5);

void runProcess(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    // An empty path is what findExecutable returns for a program that is not installed. The
    // benchmark is then reported as skipped, and the others still run.
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        state.SkipWithError("program not found");
        return;
    }
    // Each pass covers the whole life of a process, from start to exit. One that runs longer than
    // five minutes or returns a code other than 0 ends the benchmark with its error output as the
    // message.
    for (auto _ : state) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(300000) || process.exitCode() != 0) {
            state.SkipWithError(process.readAllStandardError().toStdString().c_str());
            return;
        }
    }
}

void BM_ProbeSummaryX81(benchmark::State& state)
{
    const QString file = x81File();
    runProcess(state, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zarn_probe")),
               {QStringLiteral("standards"), QStringLiteral("book"), QStringLiteral("--country"), QStringLiteral("DE"),
                QStringLiteral("--summary"), file});
}
// Five repetitions of one process each supply the values for the median. Real time is needed
// because the work happens in a child process and hardly shows in this program's own CPU time.
BENCHMARK(BM_ProbeSummaryX81)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

void BM_XmllintX81(benchmark::State& state)
{
    const QString file = x81File();
    // --noout makes xmllint parse the book without printing it, which leaves the parsing as the
    // yardstick.
    runProcess(state, QStandardPaths::findExecutable(QStringLiteral("xmllint")), {QStringLiteral("--noout"), file});
}
BENCHMARK(BM_XmllintX81)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of the arguments before the benchmarks run.
    benchmark::Initialize(&argc, argv);
    ZarnBenchRatios reporter;
    // The two names have to match the registered functions, or the reporter finds no times to
    // divide.
    reporter.add("probe --summary / xmllint --noout (X81)", "BM_ProbeSummaryX81", "BM_XmllintX81");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The generated books are large: they do not stay behind.
    QFile::remove(benchPath(QStringLiteral("Leistungsbuch_Hochbau.X81")));
    // The file names repeat those in x81File() and csvFile() and must change together with them.
    // When a filter left a book ungenerated, remove() just returns false.
    QFile::remove(benchPath(QStringLiteral("Leistungsbuch_Ausbau.csv")));
    return 0;
}
