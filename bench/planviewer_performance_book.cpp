// A project whose plan viewer state holds a performance book of 100,000 positions (about 32 MB of
// JSON; the indented state file about 66 MB) beside three plans with measurements and pins, stored
// as the viewer stores it.
// - planviewer_book_start: the viewer of that project started until its first frame (the stored
//   state applied and the views told); the time to the end of "Laden und Abgleich" and the UI
//   thread's CPU time during the whole load are counters. Target: first frame under 3 s.
// - planviewer_book_edit: one edit (the quantity legend switched) and its save with the issue
//   mirror, timed as the UI thread's CPU time from the edit until the save is done; the save's
//   wall time is a counter. Target: under 16 ms.
// Each case runs in its own process for a clean memory peak: pass --benchmark_filter.
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/plan/planviewer_storage.h"
#include "core/util/zarn_clock.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/page/plan_viewer_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <ctime>
#include <sys/resource.h>

namespace {

constexpr int positionCount = 100000;
constexpr int planCount = 3;
const QString project = QStringLiteral("bench-book");

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

QString planPath(int plan)
{
    return QStringLiteral("C:/Projekte/Bench/Plan_%1.pdf").arg(plan);
}

PerformanceBook book()
{
    PerformanceBook b;
    b.id = QStringLiteral("book_1741161600000000");
    b.title = QStringLiteral("Standardleistungsbuch Hochbau");
    b.version = QStringLiteral("023");
    b.format = PerformanceBookFormat::zarnJson;
    b.sourceFileName = QStringLiteral("lb_hochbau_023.json");
    b.importedAt = ZarnDateTime::local(2025, 3, 5, 8, 0);
    b.positions.reserve(positionCount);
    for (int i = 0; i < positionCount; ++i) {
        PerformanceBookPosition p;
        const int chapter = 1 + i / 1000;
        p.id = QStringLiteral("lb23_%1").arg(i, 6, 10, QLatin1Char('0'));
        p.code = QStringLiteral("%1.%2.%3").arg(chapter, 2, 10, QLatin1Char('0')).arg(i / 50 % 20).arg(i % 50);
        p.shortText = QStringLiteral("Innenputz Kalkzement zweilagig, Wand %1 mm, Qualitätsstufe Q%2")
                          .arg(10 + i % 15)
                          .arg(1 + i % 4);
        p.longText = QStringLiteral("Putzgrund vorbereiten, Eckschutzschienen setzen, Oberfläche geglättet, "
                                    "einschließlich Gerüst bis 3,5 m Arbeitshöhe. Ausführung nach Plan %1.")
                         .arg(i);
        p.unit = i % 5 ? QStringLiteral("m²") : QStringLiteral("Stk");
        p.chapterCode = QStringLiteral("%1").arg(chapter, 2, 10, QLatin1Char('0'));
        p.chapterTitle = QStringLiteral("Putz- und Stuckarbeiten %1").arg(chapter);
        p.tradeId = QStringLiteral("plaster");
        p.measurementRuleId = QStringLiteral("m2");
        p.sourceQuantity = 12.5 + i % 7;
        p.sourceUnitPrice = 38.4 + i % 13;
        p.sourceTotalPrice = (12.5 + i % 7) * (38.4 + i % 13);
        b.positions.push_back(std::move(p));
    }
    return b;
}

PlanStateDocument document()
{
    PlanStateDocument d;
    for (int plan = 0; plan < planCount; ++plan) {
        const QString path = planPath(plan);
        PlanRecord record;
        record.path = path;
        record.title = QStringLiteral("Grundriss %1. OG").arg(plan);
        record.planNumber = QStringLiteral("A-%1").arg(100 + plan);
        record.revision = QStringLiteral("C");
        d.planRecords.insert(path, record);
        d.openPdfPaths << path;
        d.openPdfNames << path.section(QLatin1Char('/'), -1);
        MeasurementList measurements = makePlanList<PlanMeasurementPtr>();
        for (int i = 0; i < 200; ++i) {
            auto a = std::make_shared<AreaMeasurement>();
            const double x = 20.0 + (i % 20) * 40;
            const double y = 20.0 + (i / 20) * 40;
            a->points = {QPointF(x, y), QPointF(x + 30, y), QPointF(x + 30, y + 30), QPointF(x, y + 30)};
            a->areaSquareMeters = 9;
            a->perimeterMeters = 12;
            a->id = QString::number(1741161600000000LL + plan * 1000 + i);
            a->planPath = path;
            a->createdAt = ZarnDateTime::local(2025, 3, 5, 8, 0);
            a->quantityName = QStringLiteral("Innenputz");
            measurements->push_back(a);
        }
        d.measurementsByPlan.insert(path, measurements);
        ProjectObjectList objects = makePlanList<PlanProjectObject>();
        for (int i = 0; i < 30; ++i) {
            PlanProjectObject o;
            o.id = QString::number(1741170000000000LL + plan * 1000 + i);
            o.type = ProjectObjectType::defect;
            o.projectNumber = plan * 30 + i + 1;
            o.planPath = path;
            o.planRevision = QStringLiteral("C");
            o.position = QPointF(40 + i * 20, 60);
            o.createdAt = ZarnDateTime::local(2025, 3, 6, 9, 0);
            o.title = QStringLiteral("Putzriss %1").arg(i);
            objects->push_back(std::move(o));
        }
        d.projectObjectsByPlan.insert(path, objects);
    }
    d.activePdfIndex = 0;
    d.performanceBooks.push_back(book());
    return d;
}

// The project and its stored state, once per process.
void storeProject()
{
    static const bool stored = [] {
        const QString now = ZarnClock::nowUtc().toIso8601();
        ZarnDatabase::instance().database().execute(
            QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, updated_at) "
                           "VALUES (?, ?, ?, 0, ?, ?)"),
            {project, QStringLiteral("B-1"), QStringLiteral("Bench"), now, now});
        PlanviewerStorage(project).save(document().toJson());
        return true;
    }();
    (void)stored;
}

struct Started {
    double firstFrameMs = -1;
    double loadedMs = -1;
    double uiCpuMs = 0;
};

// Starts the viewer of the project and runs the event loop until its load is finished.
Started start(PlanViewerSession& session)
{
    Started result;
    QElapsedTimer timer;
    QEventLoop loop;
    QObject::connect(&session, &PlanViewerSession::changed, &loop, [&] {
        if (result.firstFrameMs < 0 && session.state().loaded)
            result.firstFrameMs = double(timer.nsecsElapsed()) / 1e6;
    });
    QObject::connect(&session, &PlanViewerSession::loadFinished, &loop, [&] {
        result.loadedMs = double(timer.nsecsElapsed()) / 1e6;
        loop.quit();
    });
    const double cpu = threadCpuMs();
    timer.start();
    session.start();
    loop.exec();
    result.uiCpuMs = threadCpuMs() - cpu;
    return result;
}

PlanViewerParams params()
{
    PlanViewerParams p;
    p.projectId = project;
    return p;
}

void planviewer_book_start(benchmark::State& state)
{
    storeProject();
    Started last;
    for (auto _ : state) {
        PlanViewerSession session(params());
        last = start(session);
        state.SetIterationTime(last.firstFrameMs / 1e3);
        if (session.document().data().performanceBooks.size() != 1 ||
            session.document().data().performanceBooks.front().positions.size() != size_t(positionCount))
            state.SkipWithError("the book did not load");
        state.PauseTiming();
        session.closeDown();
        ZarnAsync::waitForIdle();
        state.ResumeTiming();
    }
    state.counters["load_ms"] = last.loadedMs;
    state.counters["ui_cpu_ms"] = last.uiCpuMs;
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(planviewer_book_start)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void planviewer_book_edit(benchmark::State& state)
{
    storeProject();
    PlanViewerSession session(params());
    start(session);
    const auto editAndSave = [&session] {
        QEventLoop loop;
        bool done = false;
        session.navigation().toggleQuantityLegend();
        session.flushSave([&] {
            done = true;
            loop.quit();
        });
        if (!done)
            loop.exec();
    };
    // The first save after the load may have more to write than the measured ones.
    editAndSave();
    double wallMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMs();
        editAndSave();
        state.SetIterationTime((threadCpuMs() - cpu) / 1e3);
        wallMs = double(timer.nsecsElapsed()) / 1e6;
    }
    session.closeDown();
    ZarnAsync::waitForIdle();
    state.counters["save_wall_ms"] = wallMs;
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(planviewer_book_edit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
