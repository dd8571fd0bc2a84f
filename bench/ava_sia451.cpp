// The Swiss exchange at size: `Sia451::parse` of a SIA 451 text of 100,000 records (target under
// 300 ms) and `Sia451Writer::build` of 10,000 positions with their long texts (under 300 ms).
#include "bench_env.h"
#include "core/ava/sia451_writer.h"

#include <benchmark/benchmark.h>

namespace {

// The 10,000 positions divide evenly by the 500 per chapter used below, which gives 20 full
// chapters.
constexpr int siaPositions = 10000;

QString siaLongText(int i)
{
    return QStringLiteral("Schalung für Wände aus Ortbeton, Sichtbeton Typ 2, Schalungsbild nach Plan des "
                          "Architekten, Position %1.\nInklusive Abstellen und Aussparungen.")
        .arg(i);
}

// NPK chapters of 500 positions each.
const QList<Sia451Chapter>& siaChapters()
{
    // Built on the first call and shared by all later ones, so both benchmarks work from the same
    // positions.
    static const QList<Sia451Chapter> chapters = [] {
        QList<Sia451Chapter> list;
        for (int i = 0; i < siaPositions; ++i) {
            // Index 0 passes this test, so a chapter exists before `list.last()` is first used.
            // Position 1499 gives 1499 / 500 = 2 and lands in chapter 213; the last chapter is
            // 230.
            if (i % 500 == 0)
                list.append({QString::number(211 + i / 500), QStringLiteral("19"), QStringLiteral("Ortbetonbau"), {}});
            Sia451Entry entry;
            entry.chapter = list.last().number;
            entry.position = QString::number(100000 + i);
            entry.shortText = QStringLiteral("Schalung Wand %1").arg(i);
            entry.longText = siaLongText(i);
            entry.unit = QStringLiteral("m2");
            entry.quantityKind = QStringLiteral("A");
            // Quantities cycle from 12.5 to 111.5 and prices from 45.5 to 51.5, so neighbouring
            // positions differ but each run gets the same figures.
            entry.quantity = 12.5 + i % 100;
            entry.unitPrice = 45.5 + i % 7;
            list.last().entries.append(entry);
        }
        return list;
    }();
    return chapters;
}

QString siaBuild()
{
    return Sia451Writer::build(siaChapters(), QStringLiteral("LV-03"), QStringLiteral("Baumeisterarbeiten"),
                               QStringLiteral("Schulhaus"), QStringLiteral("P-24-017"), QStringLiteral("Muster AG"),
                               8.1);
}

// The written file cut or repeated to 100,000 records.
const QString& siaText()
{
    static const QString text = [] {
        const QStringList records = siaBuild().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QStringList lines;
        // The modulo starts over at the first record when the list runs out and cuts it off when
        // it is longer. At least one record is needed, as the modulo would otherwise divide by
        // zero.
        for (qsizetype i = 0; lines.size() < 100000; ++i)
            lines.append(records[i % records.size()]);
        // `join` sets separators only between records, so the last one gets its line end here.
        return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    }();
    return text;
}

void ava_sia451_parse_100k_lines(benchmark::State& state)
{
    // Fetched before the loop, which keeps building the text out of the measured time.
    const QString& text = siaText();
    qsizetype entries = 0;
    for (auto _ : state) {
        const Sia451Document doc = Sia451::parse(text);
        entries = doc.entries().size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(ava_sia451_parse_100k_lines)->Unit(benchmark::kMillisecond);

void ava_sia451_build_10k_positions(benchmark::State& state)
{
    // Fills the shared list ahead of the loop; otherwise the first iteration would also pay for
    // making the positions.
    siaChapters();
    qsizetype size = 0;
    for (auto _ : state) {
        const QString text = siaBuild();
        size = text.size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["chars"] = double(size);
}
BENCHMARK(ava_sia451_build_10k_positions)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
