// The quantity views of the plan viewer filter and sort again on every key typed in their search
// fields. Target: each run stays under 16 ms, one frame, on 5,000 rows.
#include "bench_env.h"
#include "core/plan/markup_list.h"
#include "core/plan/quantity_list.h"
#include "core/plan/quantity_takeover.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// 5,000 rows of a busy plan: markups and measurements alternating, with mixed texts and statuses.
const QList<MarkupListEntry>& markupRows()
{
    static const QList<MarkupListEntry> rows = [] {
        QList<MarkupListEntry> out;
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> pick(0, 999);
        const QStringList words = {"Wand", "Decke", "Estrich", "Fenster", "Tür", "Sockel", "Putz", "Fliese"};
        const ZarnDateTime start = ZarnDateTime::local(2025, 1, 1);
        for (int i = 0; i < 5000; ++i) {
            MarkupListEntry e;
            e.id = QString::number(i);
            e.isMeasurement = i % 2 == 1;
            const QString word = words[pick(rng) % words.size()];
            e.type = e.isMeasurement ? word + QStringLiteral(" ") + QString::number(pick(rng)) : QStringLiteral("Text");
            e.content = QStringLiteral("Bitte %1 in Achse %2 prüfen").arg(word).arg(pick(rng));
            e.createdAt = start.addMicros(qint64(pick(rng)) * 60'000'000);
            if (e.isMeasurement) {
                e.value = pick(rng) / 7.0;
                e.unit = QStringLiteral("m²");
            } else {
                e.author = i % 3 ? QStringLiteral("Anna Berger") : QStringLiteral("Ben Kraus");
                e.status = static_cast<MarkupReviewStatus>(i % 6);
                e.replyCount = i % 4;
            }
            e.lvLabel = i % 5 ? QStringLiteral("01.02.%1 · %2 herstellen").arg(i % 40).arg(word) : QString();
            out.push_back(e);
        }
        return out;
    }();
    return rows;
}

void markupListApply(benchmark::State& state, const char* search, MarkupListSort sort, bool ascending)
{
    const QList<MarkupListEntry>& rows = markupRows();
    const QString text = QString::fromUtf8(search);
    for (auto _ : state) {
        QList<MarkupListEntry> shown =
            MarkupListLogic::apply(rows, ascending, QStringLiteral("Alle"), text, sort, std::nullopt);
        benchmark::DoNotOptimize(shown);
    }
}

// 5,000 measurements on 20 plans, as the quantity panel filters them.
const PlanStateDocument& quantityDocument()
{
    static const PlanStateDocument document = [] {
        PlanStateDocument doc;
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> pick(0, 999);
        const QStringList names = {"GK-Wand", "Estrich", "Fliesen", "Steckdose", "Sockelleiste", "Decke"};
        const ZarnDateTime start = ZarnDateTime::local(2025, 1, 1);
        for (int plan = 0; plan < 20; ++plan) {
            const QString path = QStringLiteral("/plaene/P-%1.pdf").arg(plan, 3, 10, QLatin1Char('0'));
            PlanRecord record;
            record.title = QStringLiteral("Grundriss %1").arg(plan);
            doc.planRecords.insert(path, record);
            MeasurementList list = makePlanList<PlanMeasurementPtr>();
            for (int i = 0; i < 250; ++i) {
                auto m = std::make_shared<LengthMeasurement>();
                m->id = QStringLiteral("%1-%2").arg(plan).arg(i);
                m->planPath = path;
                m->quantityName = names[pick(rng) % names.size()];
                m->lengthMeters = pick(rng) / 10.0;
                m->createdAt = start.addMicros(qint64(pick(rng)) * 60'000'000);
                list->push_back(m);
            }
            doc.measurementsByPlan.insert(path, list);
        }
        return doc;
    }();
    return document;
}

void quantityPanelFilter(benchmark::State& state, const char* search)
{
    const PlanStateDocument& document = quantityDocument();
    QuantityListFilter filter;
    filter.searchText = QString::fromUtf8(search);
    // A keystroke redraws the table's rows and the sums under it.
    for (auto _ : state) {
        std::vector<QuantityListRow> rows = QuantityListLogic::rows(document, filter);
        std::vector<QuantitySum> sums = QuantityListLogic::sums(rows);
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(sums);
    }
}

// "Export": the CSV of the 5,000 rows as the panel lists them. Target: well under 100 ms.
void quantityCsv(benchmark::State& state)
{
    const PlanStateDocument& document = quantityDocument();
    for (auto _ : state) {
        QByteArray csv =
            QuantityTakeover::csv(document, QuantityListLogic::rows(document, {}), QStringLiteral("Anna Berger"));
        benchmark::DoNotOptimize(csv);
    }
}

} // namespace

BENCHMARK(quantityCsv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(quantityPanelFilter, all, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(quantityPanelFilter, search, "wand")->Unit(benchmark::kMillisecond);

// The panel as it opens (newest first), one typed word, and the two sorts that compare lower-cased text.
BENCHMARK_CAPTURE(markupListApply, opened, "", MarkupListSort::created, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(markupListApply, search, "wand", MarkupListSort::created, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(markupListApply, byContent, "", MarkupListSort::content, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(markupListApply, searchByAuthor, "a", MarkupListSort::author, true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // As the program does at start (host/main.cpp): the zone file is read once, not on every
    // conversion of a creation time to local time.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
