// Reading LV exchange files of 10,000 positions each: a GAEB X83, an ÖNORM ONLV with its outline,
// and an ÖNORM file without `lg-liste` that the generic reader takes. Targets: `parse` of each
// under 1 s, its peak memory (the growth of the resident set while it runs, counter
// `peak_per_file`) under four times the file. Two hostile files show that a refusal costs nothing:
// exponential entity expansion and 100,000 nested elements.
//
// The GAEB file at 50,000 positions (22.7 MB): read under python's iterparse of the same file
// (bench/ava_import_iterparse.py), the peak under three times the file. For a whole-process
// pairing the program writes that file and reads a file once:
//
//   bench_ava ava_import --write-x83 FILE     the file of 50,000 positions
//   bench_ava ava_import --parse-x83 FILE     the file read once, its positions counted
#include "bench_env.h"
#include "bench_main.h"
#include "core/ava/ava_import_service.h"
#include "core/ava/xml_doc.h"
#include "core/files/exchange_file.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <functional>
#include <malloc.h>

namespace {

// Builds exchange files in memory and measures how long the import takes to read or refuse them
// and how far the resident memory grows meanwhile. Each document is a function-local static, made
// on first use and handed on by reference, so its making falls outside both the memory measurement
// and the timed loop. A benchmark passes its document to a shared runner, which measures the
// memory in one separate pass and then times the loop. Two process modes write the large file or
// read a file once, without the benchmark loop.
constexpr int importGroups = 10;
constexpr int importSubgroups = 10;
constexpr int importPositions = 100;

// Pads to two digits but never cuts: 7 becomes 07, 50 stays 50 and 100 would come out with three
// digits.
QByteArray importTwo(int n)
{
    return QByteArray::number(n).rightJustified(2, '0');
}

// The running number makes each text different, so no two positions of a document carry the same
// long text.
QByteArray importLongText(int i)
{
    return "Liefern und Verlegen von Betonwerksteinplatten Format 40/40 cm, Stärke 4 cm, im Splittbett, "
           "Fugen mit Quarzsand eingekehrt, Gefälle nach Plan, Position " +
           QByteArray::number(i) + ".";
}

QByteArray importX83Text(int groups, int subgroups)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GAEB "
                     "xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\">\n<Award><BoQ><BoQInfo><Name>LV</Name>"
                     "<LblBoQ>Großes LV</LblBoQ></BoQInfo>\n<BoQBody>\n";
    // Runs on across all groups and numbers the texts, while the RNoPart values start again in
    // each subgroup.
    int i = 0;
    for (int g = 1; g <= groups; ++g) {
        out += "<BoQCtgy RNoPart=\"" + importTwo(g) + "\"><LblTx><p>Titel " + importTwo(g) + "</p></LblTx><BoQBody>\n";
        for (int s = 1; s <= subgroups; ++s) {
            out += " <BoQCtgy RNoPart=\"" + importTwo(s) + "\"><LblTx><p>Untertitel " + importTwo(s) +
                   "</p></LblTx><BoQBody><Itemlist>\n";
            // Numbers go up in tens, so the hundredth position is 1000 and just fills the four
            // digits. Position 10 gets the quantity 22.5 and the price 43.50, as 10 % 7 is 3.
            for (int p = 1; p <= importPositions; ++p, ++i)
                out += "  <Item RNoPart=\"" + QByteArray::number(p * 10).rightJustified(4, '0') + "\">\n   <Qty>" +
                       QByteArray::number(12.5 + p) + "</Qty>\n   <QU>m2</QU>\n   <UP>" +
                       QByteArray::number(40 + p % 7) +
                       ".50</UP>\n   <Description><CompleteText>\n    <DetailTxt><Text><p>" + importLongText(i) +
                       "</p></Text></DetailTxt>\n    <OutlineText><OutlTxt><TextOutlTxt>Bodenplatten " +
                       QByteArray::number(i) +
                       "</TextOutlTxt></OutlTxt></OutlineText>\n"
                       "   </CompleteText></Description>\n  </Item>\n";
            out += " </Itemlist></BoQBody></BoQCtgy>\n";
        }
        out += "</BoQBody></BoQCtgy>\n";
    }
    return out + "</BoQBody></BoQ></Award></GAEB>\n";
}

// The benchmark library may call a benchmark function several times to settle its iteration count;
// the static keeps the document from being built again each time.
const QByteArray& importX83()
{
    static const QByteArray text = importX83Text(importGroups, importSubgroups);
    return text;
}

// 10 titles of 50 subtitles of 100 positions.
const QByteArray& importLargeX83()
{
    static const QByteArray text = importX83Text(importGroups, 5 * importSubgroups);
    return text;
}

// The attributes go straight behind the element name, so they must bring their own leading space.
// The quantity repeats every 100 positions: i = 250 gives 62.5.
QByteArray importOnormPosition(int i, const QByteArray& element, const QByteArray& attributes)
{
    return "     <" + element + attributes + ">\n      <pos-eigenschaften>\n       <stichwort>Bodenplatten " +
           QByteArray::number(i) + "</stichwort>\n       <langtext><p>" + importLongText(i) +
           "</p></langtext>\n       <einheit>m2</einheit>\n       <lvmenge>" + QByteArray::number(12.5 + i % 100) +
           "</lvmenge>\n      </pos-eigenschaften>\n     </" + element + ">\n";
}

const QByteArray& importOnlv()
{
    static const QByteArray text = [] {
        QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<onlv><ausschreibungs-lv><kenndaten>"
                         "<lvbezeichnung>Großes LV</lvbezeichnung></kenndaten><gliederung-lg><lg-liste>\n";
        int i = 0;
        for (int g = 1; g <= importGroups; ++g) {
            out += "<lg nr=\"" + importTwo(g) + "\"><lg-eigenschaften><ueberschrift>LG " + importTwo(g) +
                   "</ueberschrift></lg-eigenschaften><ulg-liste>\n";
            for (int s = 1; s <= importSubgroups; ++s) {
                out += " <ulg nr=\"" + importTwo(s) + "\"><ulg-eigenschaften><ueberschrift>ULG " + importTwo(s) +
                       "</ueberschrift></ulg-eigenschaften><positionen>\n";
                // Fifty basic texts with two follow-on positions each.
                for (int b = 1; b <= importPositions / 2; ++b) {
                    // Only the basic text's number stands here; each follow-on position adds its
                    // letter in ftnr, so number 07 holds the positions A and B.
                    out += "  <grundtextnr nr=\"" + importTwo(b) + "\"><grundtext><langtext><p>Grundtext " +
                           QByteArray::number(b) + "</p></langtext></grundtext>\n";
                    // Two positions for each of the 50 basic texts make the 100 per subgroup that
                    // the other documents have. An odd importPositions would lose one here,
                    // because the halving cuts.
                    for (const char* letter : {"A", "B"})
                        out += importOnormPosition(i++, "folgeposition", QByteArray(" ftnr=\"") + letter + "\"");
                    out += "  </grundtextnr>\n";
                }
                out += " </positionen></ulg>\n";
            }
            out += "</ulg-liste></lg>\n";
        }
        return out + "</lg-liste></gliederung-lg></ausschreibungs-lv></onlv>\n";
    }();
    return text;
}

// The groups lie directly under the root's child, and each position carries its full number, such
// as 03.07.042, instead of only its own part. The price is written with a decimal comma, the
// quantity with a point.
const QByteArray& importGenericOnorm()
{
    static const QByteArray text = [] {
        QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<onlv><leistungsverzeichnis>\n";
        int i = 0;
        for (int g = 1; g <= importGroups; ++g) {
            out += "<lg nr=\"" + importTwo(g) + "\"><bezeichnung>Leistungsgruppe " + importTwo(g) + "</bezeichnung>\n";
            for (int s = 1; s <= importSubgroups; ++s) {
                out += " <ulg nr=\"" + importTwo(s) + "\">\n";
                for (int p = 1; p <= importPositions; ++p, ++i)
                    out +=
                        "  <position nr=\"" + importTwo(g) + "." + importTwo(s) + "." +
                        QByteArray::number(p).rightJustified(3, '0') + "\">\n   <kurztext>Bodenplatten " +
                        QByteArray::number(i) + "</kurztext>\n   <langtext>" + importLongText(i) +
                        "</langtext>\n   <menge>" + QByteArray::number(12.5 + p) +
                        "</menge>\n   <einheit>m2</einheit>\n   <einheitspreis>40,50</einheitspreis>\n  </position>\n";
                out += " </ulg>\n";
            }
            out += "</lg>\n";
        }
        return out + "</leistungsverzeichnis></onlv>\n";
    }();
    return text;
}

// Each entity names the one before it ten times: l0 has 12 characters, l1 120, and l9 would have
// 12 billion. The document itself stays under 1 KB, so its size gives no hint of the expansion.
const QByteArray& importLaughs()
{
    static const QByteArray text = [] {
        QByteArray out = "<?xml version=\"1.0\"?><!DOCTYPE GAEB [<!ENTITY l0 \"gaebgaebgaeb\">";
        for (int i = 1; i <= 9; ++i)
            out += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                   QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
        return out + "]><GAEB><BoQBody><Item><OutlineText>&l9;</OutlineText></Item></BoQBody></GAEB>";
    }();
    return text;
}

const QByteArray& importDeep()
{
    // The tags are never closed, so each one adds a level: about 1 MB of text for 100,000 levels
    // below the root.
    static const QByteArray text = "<onlv>" + QByteArray("<lg-liste>").repeated(100000);
    return text;
}

// Reads one figure in kB from the process status. The key must include the colon, since the rest
// of the line is taken as the value: "VmRSS:   5120 kB" gives 5120. A file that can't be opened or
// a key that isn't found gives 0.
long importStatusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The growth of the resident set while `work` runs once, in bytes (Linux; 0 elsewhere).
double importPeakGrowth(const std::function<void()>& work)
{
    // Hands free heap pages back to the system first. Pages left over from earlier work would
    // otherwise count in the starting figure, and the work could reuse them without any growth
    // showing.
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 sets the peak mark VmHWM back to the present resident size; without it the peak of
    // an earlier, larger benchmark would still stand.
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    // QFile buffers the write, so only closing it surely brings the reset to the kernel before the
    // work starts.
    refs.close();
    const long before = importStatusKb("VmRSS:");
    work();
    // The peak mark is read, not the present size, because the work has released its result by
    // now. From 50,000 kB to a peak of 80,000 kB is a growth of 30.72 million bytes.
    return double(importStatusKb("VmHWM:") - before) * 1024.0;
}

// A refusal ends the work early but still counts, so the same measurement serves valid and refused
// documents. Other exceptions pass through.
double importPeakGrowth(const QByteArray& bytes, const QString& name)
{
    return importPeakGrowth([&] {
        try {
            benchmark::DoNotOptimize(AvaImportService::parse(bytes, name));
        } catch (const AvaImportException&) {
        }
    });
}

// The memory pass swallows a refusal, but the timed loop doesn't catch it, so a document that is
// expected to be read can't be refused unnoticed.
void importRun(benchmark::State& state, const QByteArray& bytes, const QString& name)
{
    const double peak = importPeakGrowth(bytes, name);
    qsizetype positions = 0;
    for (auto _ : state) {
        const AvaImportResult result = AvaImportService::parse(bytes, name);
        // Counting is part of the timed iteration. The counter should match the number of
        // positions generated, which shows whether the reader found them all.
        positions = std::count_if(result.nodes.begin(), result.nodes.end(),
                                  [](const AvaImportNode& n) { return n.node_type == u"position"; });
        benchmark::DoNotOptimize(positions);
    }
    state.counters["positions"] = double(positions);
    state.counters["file_mb"] = double(bytes.size()) / 1e6;
    // A ratio of bytes to bytes: a growth of 45 MB for a file of 22.5 MB gives 2.
    state.counters["peak_per_file"] = peak / double(bytes.size());
}

// For documents that the import throws on. The timed iteration includes throwing and catching, and
// the growth is given in MB, as a ratio would say little for a document under 1 KB.
void importRefusal(benchmark::State& state, const QByteArray& bytes, const QString& name)
{
    const double peak = importPeakGrowth(bytes, name);
    for (auto _ : state) {
        try {
            AvaImportService::parse(bytes, name);
        } catch (const AvaImportException& e) {
            benchmark::DoNotOptimize(e.message());
        }
    }
    state.counters["peak_mb"] = peak / 1e6;
}

void ava_import_x83(benchmark::State& state)
{
    importRun(state, importX83(), QStringLiteral("LV.X83"));
}
BENCHMARK(ava_import_x83)->Unit(benchmark::kMillisecond);

void ava_import_x83_50000(benchmark::State& state)
{
    importRun(state, importLargeX83(), QStringLiteral("LV.X83"));
}
BENCHMARK(ava_import_x83_50000)->Unit(benchmark::kMillisecond);

void ava_import_onlv(benchmark::State& state)
{
    importRun(state, importOnlv(), QStringLiteral("LV.onlv"));
}
BENCHMARK(ava_import_onlv)->Unit(benchmark::kMillisecond);

void ava_import_generic_onorm(benchmark::State& state)
{
    // The same name as for the file with the outline, so the two differ for the import only in
    // their content.
    importRun(state, importGenericOnorm(), QStringLiteral("LV.onlv"));
}
BENCHMARK(ava_import_generic_onorm)->Unit(benchmark::kMillisecond);

// The tree alone, without the reader's result.
void ava_import_tree_generic(benchmark::State& state)
{
    // The same bytes as in ava_import_generic_onorm, so the difference between the two results is
    // what the import adds on top of the tree.
    const QByteArray& bytes = importGenericOnorm();
    QString error;
    // The tree is a temporary that is gone when the statement ends; only the peak mark still shows
    // what it took.
    const double peak = importPeakGrowth([&] { benchmark::DoNotOptimize(XmlDoc::parseUtf8(bytes, &error).size()); });
    state.counters["peak_per_file"] = peak / double(bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(XmlDoc::parseUtf8(bytes, &error).size());
}
BENCHMARK(ava_import_tree_generic)->Unit(benchmark::kMillisecond);

void ava_import_refuse_expansion(benchmark::State& state)
{
    importRefusal(state, importLaughs(), QStringLiteral("LV.X83"));
}
BENCHMARK(ava_import_refuse_expansion)->Unit(benchmark::kMicrosecond);

void ava_import_refuse_depth(benchmark::State& state)
{
    importRefusal(state, importDeep(), QStringLiteral("LV.onlv"));
}
BENCHMARK(ava_import_refuse_depth)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const ZarnBenchMain::ProcessMode write{"--write-x83", 1, [](const QStringList& args) {
                                               QFile file(args.first());
                                               // A short write counts as a failure just like a file
                                               // that can't be opened. Both calls return the same
                                               // static text, so it is built once.
                                               if (!file.open(QIODevice::WriteOnly) ||
                                                   file.write(importLargeX83()) != importLargeX83().size())
                                                   return 1;
                                               return 0;
                                           }};
    const ZarnBenchMain::ProcessMode parse{
        "--parse-x83", 1, [](const QStringList& args) {
            // The file is held whole in memory while it is parsed, so the memory of the process
            // includes the file's bytes as well as the result.
            const QByteArray bytes = ExchangeFile::read(args.first());
            const AvaImportResult result = AvaImportService::parse(bytes, args.first());
            // Only the count goes to the output, so it can be compared with the 50,000 positions
            // of the written file.
            std::printf("%lld\n",
                        qlonglong(std::count_if(result.nodes.begin(), result.nodes.end(),
                                                [](const AvaImportNode& n) { return n.node_type == u"position"; })));
            return 0;
        }};
    return ZarnBenchMain::runModesOrRegistered(argc, argv, {write, parse});
}
