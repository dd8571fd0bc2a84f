// The master cost item picker's query, one keystroke at a time, over a large classification.
//
//   bench_ava_picker                    p50 and p95 per classification system
//   --rounds=N                          times each keystroke is typed (default 3)
//
// Goal: over 20,000 classification references (10,000 master cost items with a DIN and a BKP
// reference each) one keystroke's query, from handing it to the database worker until its 300
// rows are back on the UI thread, has a p95 under 50 ms.
#include "bench_env.h"
#include "bench_main.h"
#include "bench_timing.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int items = 10000;

void fill()
{
    ordered_json list = ordered_json::array();
    const char* words[] = {"Beton", "Mauerwerk", "Estrich", "Abdichtung", "Fenster", "Türen", "Putz", "Dach"};
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(100000 + i);
        const std::string name = std::string(words[i % 8]) + " " + std::to_string(i);
        list.push_back({{"zarnId", "ZRNV-" + n},
                        {"name", name},
                        {"level", 1 + i % 3},
                        {"dinCode", std::to_string(300 + i % 600) + "." + n},
                        {"dinTitle", "DIN " + name},
                        {"bkpCode", std::to_string(200 + i % 90) + "." + n},
                        {"bkpTitle", "BKP " + name}});
    }
    CostControllingRepository(ZarnDatabase::instance()).importMasterClassification(list);
}

// The texts a user types into the search field, one keystroke after the other.
std::vector<QString> keystrokes()
{
    std::vector<QString> texts;
    for (const QString& word : {QStringLiteral("Mauerwerk 47"), QStringLiteral("ZRNV-1047"), QStringLiteral("31")}) {
        for (int length = 1; length <= word.size(); ++length)
            texts.push_back(word.left(length));
        texts.push_back(QString()); // the field cleared
    }
    return texts;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    return values[at];
}

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QCoreApplication app(argc, argv);
    int rounds = 3;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
    fill();
    const qint64 references = ZarnDatabase::instance()
                                  .database()
                                  .scalar(QStringLiteral("SELECT COUNT(*) FROM cost_classification_refs"))
                                  .toLongLong();
    QObject receiver;
    for (const QString& system : {QStringLiteral("ZARNOVA"), QStringLiteral("DIN"), QStringLiteral("BKP")}) {
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) {
            for (const QString& search : keystrokes()) {
                bool back = false;
                QElapsedTimer timer;
                timer.start();
                ZarnAsync::run(
                    &receiver,
                    [search, system] {
                        return CostControllingRepository(ZarnDatabase::instance())
                            .classificationRows(300, search, system);
                    },
                    [&](const ZarnRows&) { back = true; }, [&](std::exception_ptr) { back = true; });
                ZarnBenchTiming::waitUntil([&] { return back; });
                times.push_back(timer.nsecsElapsed() / 1e6);
            }
        }
        std::printf("%s, %lld references, %zu keystrokes: p50 %.1f ms, p95 %.1f ms (goal p95 < 50 ms)\n",
                    qPrintable(system), static_cast<long long>(references), times.size(), percentile(times, 0.5),
                    percentile(times, 0.95));
    }
    return 0;
}
