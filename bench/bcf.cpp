// Issue exchange archives: 1,000 topics with a 200 KB snapshot each (incompressible, as a PNG is)
// written and read back, each within 2 s; and the hostile archives (20,001 entries, an entry
// recorded as 600 MiB + 1, 1,500 MiB in all, billion laughs, 300 nested elements), each ending
// within 1 s with the archive's message or a skipped topic ("refused" 1 for a message).
//   bench_ifc bcf
#include "core/bim/bcf.h"
#include "bench_env.h"
#include "bench_main.h"
#include "core/util/zarn_error.h"
#include "support/zip_builder.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

QList<BcfTopic> bcfBenchTopics()
{
    QList<BcfTopic> topics;
    // The fixed seed gives the same snapshot bytes in each run, so archive sizes stay comparable.
    QRandomGenerator rng(181);
    for (int i = 0; i < 1000; ++i) {
        BcfTopic topic;
        topic.guid = Bcf::newGuid();
        topic.title = QStringLiteral("Riss in Wand %1").arg(i);
        topic.description = QStringLiteral("Beschreibung des Mangels %1 mit etwas Text.").arg(i);
        topic.topicStatus = QStringLiteral("Active");
        topic.creationAuthor = QStringLiteral("A. Planer");
        topic.creationDate = ZarnDateTime::utc(2024, 5, 1, 12);
        topic.modifiedDate = ZarnDateTime::utc(2024, 5, 2, 12);
        topic.labels = {QStringLiteral("Rohbau")};
        topic.comments = {
            {Bcf::newGuid(), QStringLiteral("B"), ZarnDateTime::utc(2024, 5, 3), QStringLiteral("Bitte prüfen")},
            {Bcf::newGuid(), QStringLiteral("C"), ZarnDateTime::utc(2024, 5, 4), QStringLiteral("Erledigt")}};
        // The index is padded to three digits, so topic 7 ends in "007" and each id has 22
        // characters, the length of an IFC GUID.
        topic.selection = {QStringLiteral("2O2Fr$t4X7Zf8NOew3F%1").arg(i % 1000, 3, 10, QLatin1Char('0'))};
        topic.camera = BcfCamera{{1.5, 2, -0.25}, {0, 1, 0}, {0, 0, 1}, 60};
        QByteArray png(200 * 1024, '\0');
        // The generator fills 32-bit words: 204,800 bytes are 51,200 words with no remainder, so
        // no zero bytes are left at the end that would compress.
        rng.fillRange(reinterpret_cast<quint32*>(png.data()), png.size() / 4);
        topic.snapshot = png;
        topics.append(topic);
    }
    return topics;
}

const QList<BcfTopic>& topics()
{
    // One set of topics serves the writing and the reading benchmark; it is held in memory, about
    // 200 MB of snapshots, until the program ends.
    static const QList<BcfTopic> all = bcfBenchTopics();
    return all;
}

void BM_WriteThousandTopics(benchmark::State& state)
{
    QByteArray archive;
    for (auto _ : state)
        archive = Bcf::write(topics(), QStringLiteral("Haus A.ifc"), QStringLiteral("Projekt"));
    state.counters["MB"] = double(archive.size()) / (1024 * 1024);
}
BENCHMARK(BM_WriteThousandTopics)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadThousandTopics(benchmark::State& state)
{
    // The archive is written once outside the loop, so only reading it is timed.
    const QByteArray archive = Bcf::write(topics(), QStringLiteral("Haus A.ifc"), QStringLiteral("Projekt"));
    qsizetype read = 0;
    for (auto _ : state)
        read = Bcf::read(archive).size();
    state.counters["topics"] = double(read);
}
BENCHMARK(BM_ReadThousandTopics)->Unit(benchmark::kMillisecond)->Iterations(3);

QByteArray manyEntries()
{
    ZipBuilder zip;
    for (int i = 0; i < 20001; ++i)
        zip.add(QStringLiteral("t%1/markup.bcf").arg(i), QByteArray(), false);
    return zip.finish();
}

// Builds a small archive whose entries claim to be large. Each entry really holds the three bytes
// "png"; the recorded sizes can be changed only after `finish` has produced the bytes, and the
// entry names must match those added before.
QByteArray forged(int entries, quint32 size)
{
    ZipBuilder zip;
    for (int i = 0; i < entries; ++i)
        zip.add(QStringLiteral("t%1/snapshot.png").arg(i), "png");
    QByteArray archive = zip.finish();
    for (int i = 0; i < entries; ++i)
        ZipBuilder::forgeSize(archive, QStringLiteral("t%1/snapshot.png").arg(i), size);
    return archive;
}

QByteArray laughs()
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE Markup [\n<!ENTITY l0 \"lol\">\n";
    // Each entity names the one before it ten times, so the text grows tenfold per level: l1
    // stands for 10 "lol", l2 for 100, and l9 for 10^9, or 3 billion characters from a few hundred
    // bytes of XML.
    for (int i = 1; i < 10; ++i)
        xml += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;\">\n")
                   .arg(i)
                   .arg(i - 1)
                   .toUtf8();
    // The title refers to l9 alone, so the growth happens only if a reader expands entities.
    xml += "]>\n<Markup><Topic Guid=\"x\"><Title>&l9;</Title></Topic></Markup>";
    ZipBuilder zip;
    zip.add(QStringLiteral("a/markup.bcf"), xml);
    return zip.finish();
}

QByteArray nested()
{
    QByteArray xml = "<Markup><Topic Guid=\"y\"><Title>tief</Title>";
    // The 300 elements sit inside Markup and Topic, so the deepest one is at level 302. All are
    // closed again, which keeps the XML well formed and leaves depth as the only oddity.
    for (int i = 0; i < 300; ++i)
        xml += "<a>";
    for (int i = 0; i < 300; ++i)
        xml += "</a>";
    xml += "</Topic></Markup>";
    ZipBuilder zip;
    zip.add(QStringLiteral("b/markup.bcf"), xml);
    return zip.finish();
}

// Shared loop of the hostile cases. It tells the two outcomes apart: a ZarnError sets "refused" to
// 1, while a skipped topic leaves it at 0 and shows in the "topics" count.
void hostile(benchmark::State& state, const QByteArray& archive)
{
    bool refused = false;
    qsizetype read = 0;
    for (auto _ : state) {
        try {
            // When `read` throws, the assignment does not happen and the count stays 0. Exceptions
            // other than ZarnError are not caught and would end the program.
            read = Bcf::read(archive).size();
        } catch (const ZarnError&) {
            refused = true;
        }
    }
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["topics"] = double(read);
}

void BM_HostileManyEntries(benchmark::State& state)
{
    // Built before the timed loop and kept, so making the 20,001 entries does not count towards
    // the result.
    static const QByteArray archive = manyEntries();
    hostile(state, archive);
}
BENCHMARK(BM_HostileManyEntries)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HostileLargeEntry(benchmark::State& state)
{
    // 600 * 1024 * 1024 + 1 = 629,145,601, one byte above 600 MiB.
    static const QByteArray archive = forged(1, 629145601u);
    hostile(state, archive);
}
BENCHMARK(BM_HostileLargeEntry)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HostileLargeTotal(benchmark::State& state)
{
    // Each entry claims 500 MiB + 1 byte, below the size of the single large entry above, so it is
    // the sum of the three, 1,500 MiB + 3 bytes, that stands out.
    static const QByteArray archive = forged(3, 524288001u);
    hostile(state, archive);
}
BENCHMARK(BM_HostileLargeTotal)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HostileBillionLaughs(benchmark::State& state)
{
    static const QByteArray archive = laughs();
    hostile(state, archive);
}
BENCHMARK(BM_HostileBillionLaughs)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HostileNested(benchmark::State& state)
{
    static const QByteArray archive = nested();
    hostile(state, archive);
}
BENCHMARK(BM_HostileNested)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The application object lives until the benchmarks have returned. It takes the Qt options out
    // of `argc` and `argv` first, and the benchmark options are read from what remains.
    QCoreApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
