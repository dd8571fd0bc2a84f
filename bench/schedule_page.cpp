// The schedule page's work on one keystroke in its search field, on a stored project of 2,000
// tasks and 3,000 dependencies with a baseline: the filter, the findings, the lookahead, the key
// figures and the rows of the shown review view (argument: the view, 1 "Soll / Ist" to
// 4 "Termin-Check").
//
// Goal: one keystroke within 16 ms (one frame).
#include "bench_env.h"
#include "bench_main.h"
#include "bench_schedule.h"

#include "core/data/site_records/project_schedule_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/schedule/schedule_session.h"
#include "core/util/zarn_clock.h"

#include <QCoreApplication>
#include <QSet>
#include <benchmark/benchmark.h>

namespace {

const QString benchProject = QStringLiteral("bench");

void settle()
{
    for (int i = 0; i < 6; ++i) {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }
}

// The project stored once, with three trades and a baseline, and a session that loaded it.
ScheduleSession& loadedSession()
{
    static ScheduleSession* session = [] {
        ZarnDatabase& database = ZarnDatabase::instance();
        const QString now = ZarnClock::nowUtcIso();
        database.database().execute(QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, "
                                                   "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                                    {benchProject, QStringLiteral("B-001"), QStringLiteral("Bench"), 0, now, now});
        BenchSchedule schedule = BenchSchedules::generated(2000, 3000);
        const QString trades[] = {QStringLiteral("Rohbau"), QStringLiteral("Elektro"), QStringLiteral("Sanitär")};
        for (qsizetype i = 0; i < schedule.tasks.size(); ++i) {
            schedule.tasks[i].trade = trades[i % 3];
            schedule.tasks[i].createdAt = ZarnClock::nowUtc();
            schedule.tasks[i].updatedAt = schedule.tasks[i].createdAt;
        }
        // The store allows one dependency per pair of tasks.
        QSet<QString> pairs;
        QList<ScheduleDependency> dependencies;
        for (ScheduleDependency dependency : schedule.dependencies) {
            const QString pair = dependency.predecessorId + QLatin1Char('>') + dependency.successorId;
            if (pairs.contains(pair))
                continue;
            pairs.insert(pair);
            dependency.createdAt = ZarnClock::nowUtc();
            dependencies.append(dependency);
        }
        schedule.dependencies = dependencies;
        ProjectScheduleRepository repository(database);
        repository.replaceRoughPlan(benchProject, schedule.tasks, schedule.dependencies);
        repository.createBaseline(QStringLiteral("Bench"), benchProject, schedule.tasks.mid(0, 1500),
                                  QStringLiteral("Basisplan"));
        auto* loaded = new ScheduleSession(database, {});
        loaded->setProject(benchProject);
        settle();
        loaded->setStatusDate(QDate(2026, 1, 12));
        return loaded;
    }();
    return *session;
}

void BM_SchedulePageSearchKeystroke(benchmark::State& state)
{
    ScheduleSession& session = loadedSession();
    const int view = static_cast<int>(state.range(0));
    session.setView(view);
    // The text grows and shrinks as typed: "V", "V-", "V-0", "V-01" and back.
    const QStringList texts = {QStringLiteral("v"),    QStringLiteral("v-"),  QStringLiteral("v-0"),
                               QStringLiteral("v-01"), QStringLiteral("v-0"), QStringLiteral("v-")};
    qsizetype shown = 0;
    int figures = 0;
    int next = 0;
    for (auto _ : state) {
        session.setSearch(texts[next++ % texts.size()]);
        const ScheduleOverview overview = session.overview();
        const QList<ScheduleReviewRow> rows = session.reviewRows(view, overview);
        benchmark::DoNotOptimize(rows.constData());
        shown = rows.size();
        figures = overview.figures.findings;
    }
    state.counters["rows"] = double(shown);
    state.counters["findings"] = double(figures);
}
BENCHMARK(BM_SchedulePageSearchKeystroke)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
