// "Projekt fragen" on a large project: 10,000 items, one answer per keystroke of a question as
// the ask panel asks it (target: p95 under 16 ms). The index of folded texts is made once per
// opening of the panel and timed on its own.
#include "bench_env.h"
#include "bench_main.h"
#include "core/assistant/project_question_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

// Times answers to a question over 10,000 generated items and, separately, the building of their
// index. The items derive from the loop counter alone, so each run searches the same data. One
// benchmark builds the index before its loop, asks every prefix of one question and sorts the
// single times for its counters; the other builds the index inside its loop.
QList<AskItem> askBenchItems()
{
    const QStringList words = {"Estrich", "Fliesen", "Putz", "Fenster", "Dach", "Fassade", "Treppe", "Elektro"};
    const AskKind kinds[] = {AskKind::defect, AskKind::task, AskKind::rfi,     AskKind::schedule,
                             AskKind::plan,   AskKind::lv,   AskKind::company, AskKind::help};
    QList<AskItem> items;
    for (int i = 0; i < 10000; ++i) {
        AskItem item;
        // Kind and title word both repeat every 8 items, so every defect is titled Estrich and
        // stands in house A. The trade moves on only after 8 items: item 2 is an rfi titled Putz
        // in house C with the trade Estricharbeiten.
        item.kind = kinds[i % 8];
        item.id = QString::number(i);
        item.number = QStringLiteral("N-%1").arg(i, 5, 10, QLatin1Char('0'));
        item.title = words[i % words.size()] + QStringLiteral(" Abschnitt ") + QString::number(i % 97);
        item.status = i % 3 ? QStringLiteral("Offen") : QStringLiteral("Erledigt");
        item.open = i % 3 != 0;
        if (i % 5)
            item.start = item.end = QDate(2026, 1, 1).addDays(i % 365);
        item.company = QStringLiteral("Firma %1 GmbH").arg(i % 40);
        item.trade = words[(i / 8) % words.size()] + QStringLiteral("arbeiten");
        item.responsible = QStringLiteral("Frau Keller");
        item.house = QString(QChar(u'A' + i % 4));
        item.level = i % 2 ? QStringLiteral("EG") : QStringLiteral("1. OG");
        item.detail = QStringLiteral("Hinweis zu Raum %1, Achse %2, Übergabe geprüft").arg(i % 200).arg(i % 13);
        items << item;
    }
    return items;
}

void ask_engine(benchmark::State& state)
{
    const AskIndex index(askBenchItems());
    const QString question = QStringLiteral("Offene Mängel Estrich Haus C");
    // Fixed, so that answers depending on the date stay the same from run to run.
    const ZarnDateTime now = ZarnDateTime::local(2026, 6, 17, 10);
    std::vector<double> keystrokes;
    for (auto _ : state) {
        for (qsizetype n = 1; n <= question.size(); ++n) {
            // Each prefix gets its own timer, because the benchmark's own time covers all 28 of
            // them together.
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(ProjectQuestionEngine::ask(question.left(n), index, now));
            keystrokes.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    // Needs the sorted order. One iteration gives 28 times, and 28 * 0.95 = 26.6 is cut to index
    // 26.
    state.counters["p95_ms"] = keystrokes[std::min(keystrokes.size() - 1, size_t(keystrokes.size() * 0.95))];
    state.counters["max_ms"] = keystrokes.back();
    state.counters["keystrokes"] = double(keystrokes.size());
}
BENCHMARK(ask_engine)->Unit(benchmark::kMillisecond);

// What opening the panel adds: every item's texts folded once.
void ask_engine_index(benchmark::State& state)
{
    const QList<AskItem> items = askBenchItems();
    for (auto _ : state)
        benchmark::DoNotOptimize(AskIndex(items));
}
BENCHMARK(ask_engine_index)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QCoreApplication>(argc, argv);
}
