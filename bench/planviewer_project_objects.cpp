// 1,000 defects, tasks and RFIs on 10 plans, each with a few history entries and comments.
// - planviewer_objects_tab_rows: the "Vorgänge" tab's cards made anew (display ids, filter,
//   sort, texts): x/0 without a search, x/1 with a search that a tenth of the objects pass, x/2
//   with the type and status filters. Target: under 16 ms.
// - planviewer_objects_tab_follow: what the tab does on a change that leaves its cards as they
//   are (every pointer move): the copy and comparison of what it shows. Target: well under 16 ms.
// - planviewer_objects_marker_layer: the marker layer of one plan holding all 1,000 objects painted
//   over a 1600 × 1000 view with the display ids the viewer's layer hands the painter; x/0 with
//   numbered objects, x/1 with objects the store has not numbered yet (ranked by creation), x/2
//   with numbers never painted before (the first paint of a plan: every badge drawn afresh).
//   Target: under 16 ms.
// - planviewer_objects_save_mirror: one save of the viewer with its mirroring into the issue store
//   (for information): x/0 with nothing changed since the last save, x/1 with one object edited.
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/plan/project_object_service.h"
#include "core/util/zarn_clock.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/project_objects/plan_objects_sidebar.h"
#include "planviewer/project_objects/plan_project_object_controller.h"
#include "planviewer/project_objects/project_object_painter.h"
#include "planviewer/support/session_state_access.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

constexpr int objectCount = 1000;
constexpr int planCount = 10;

QString planPath(int plan)
{
    return QStringLiteral("C:/Projekte/Bench/Plan_%1.pdf").arg(plan);
}

// Spread over the plans, or all on the first one; numbered by the store or not yet.
void fill(PlanStateDocument& doc, bool onePlan, bool numbered)
{
    const QDate today = ZarnClock::today();
    const ProjectObjectType types[] = {ProjectObjectType::defect, ProjectObjectType::task, ProjectObjectType::rfi};
    int perType[3] = {0, 0, 0};
    for (int plan = 0; plan < planCount; ++plan) {
        PlanRecord record;
        record.title = QStringLiteral("Grundriss %1. OG").arg(plan);
        record.planNumber = QStringLiteral("A-%1").arg(100 + plan);
        record.revision = QStringLiteral("C");
        doc.planRecords.insert(planPath(plan), record);
    }
    for (int n = 0; n < objectCount; ++n) {
        PlanProjectObject o;
        o.id = QString::number(1700000000000000LL + n);
        o.type = types[n % 3];
        o.projectNumber = numbered ? ++perType[n % 3] : 0;
        o.planPath = planPath(onePlan ? 0 : n % planCount);
        o.planRevision = n % 7 ? QStringLiteral("C") : QStringLiteral("B");
        o.position = QPointF(40 + (n % 40) * 38, 40 + (n / 40) * 30);
        o.createdAt = ZarnDateTime::local(2024, 1, 1).addMicros(qint64(n) * 60'000'000);
        o.title = QStringLiteral("Putzriss %1 an der Nordwand").arg(n);
        o.description = QStringLiteral("Ca. 40 cm lang, bitte bis zur Abnahme prüfen");
        o.status = ProjectObjectStatus(n % 5);
        o.priority = ProjectObjectPriority(n % 4);
        o.responsible = n % 10 == 3 ? QStringLiteral("Frau Riss") : QStringLiteral("Max Muster");
        o.company = QStringLiteral("Muster Bau AG");
        o.trade = QStringLiteral("Maler");
        if (n % 2)
            o.dueDate = ZarnDateTime::local(today.year(), today.month(), today.day())
                            .addMicros(qint64((n % 21) - 10) * 86'400'000'000);
        for (int h = 0; h < 4; ++h)
            o.history.append({o.id + QStringLiteral("-h%1").arg(h), o.createdAt, QStringLiteral("Geändert"),
                              QStringLiteral("Objektdaten aktualisiert")});
        o.comments.append({o.id + QStringLiteral("-c"), QStringLiteral("Bitte prüfen"), o.createdAt, QString()});
        ProjectObjectList& list = doc.projectObjectsByPlan[o.planPath];
        if (!list)
            list = makePlanList<PlanProjectObject>();
        list->push_back(std::move(o));
    }
}

void planviewer_objects_tab_rows(benchmark::State& state)
{
    PlanViewerSession session{PlanViewerParams{}};
    fill(arrangeDocument(session), false, true);
    ProjectObjectFilter& filter = arrangeState(session).objectFilter;
    if (state.range(0) == 1)
        filter.searchText = QStringLiteral("frau riss");
    if (state.range(0) == 2) {
        filter.type = ProjectObjectType::defect;
        filter.status = ProjectObjectStatus::open;
    }
    const QDate today = ZarnClock::today();
    size_t rows = 0;
    for (auto _ : state) {
        rows = PlanObjectsSidebar::rowsOf(session.model(), today).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["cards"] = double(rows);
}
BENCHMARK(planviewer_objects_tab_rows)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Arg(2);

void planviewer_objects_tab_follow(benchmark::State& state)
{
    PlanViewerSession session{PlanViewerParams{}};
    fill(arrangeDocument(session), false, true);
    PlanObjectsSidebar tab(session.projectObjects(), session.model());
    tab.resize(300, 900);
    tab.show();
    QApplication::processEvents();
    const size_t cards = tab.list()->objectModel()->rows().size();
    for (auto _ : state)
        session.notify(PlanChange::drawing | PlanChange::view);
    state.counters["cards"] = double(cards);
}
BENCHMARK(planviewer_objects_tab_follow)->Unit(benchmark::kMillisecond);

void planviewer_objects_marker_layer(benchmark::State& state)
{
    PlanStateDocument doc;
    fill(doc, true, state.range(0) != 1);
    std::vector<PlanProjectObject> all;
    for (const auto& [path, list] : doc.projectObjectsByPlan)
        all.insert(all.end(), list->begin(), list->end());
    QImage view(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    const QTransform toView(0.9, 0, 0, 0.9, -20, -10);
    for (auto _ : state) {
        // Numbers never painted before: every badge is drawn afresh, as on the first paint.
        if (state.range(0) == 2) {
            state.PauseTiming();
            for (PlanProjectObject& o : *doc.projectObjectsByPlan.find(planPath(0))->get())
                o.projectNumber += objectCount;
            all.assign(doc.projectObjectsByPlan.find(planPath(0))->get()->begin(),
                       doc.projectObjectsByPlan.find(planPath(0))->get()->end());
            state.ResumeTiming();
        }
        view.fill(Qt::transparent);
        QPainter painter(&view);
        // As the viewer's layer builds them on every paint.
        PlanViewerProjectObjectPainter::Inputs in;
        for (const PlanProjectObject& o : *doc.projectObjectsByPlan.find(planPath(0))->get())
            in.objects.append(o);
        in.selectedId = all[17].id;
        in.displayId = [ids = ProjectObjectService::displayIds(all)](const PlanProjectObject& o) {
            return ids.value(o.id);
        };
        PlanViewerProjectObjectPainter(std::move(in), toView).paint(painter, view.size());
    }
    state.counters["pins"] = objectCount;
}
BENCHMARK(planviewer_objects_marker_layer)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Arg(2);

void planviewer_objects_save_mirror(benchmark::State& state)
{
    const QString project = QStringLiteral("bench-objects");
    const QString now = ZarnClock::nowUtc().toIso8601();
    ZarnDatabase::instance().database().execute(
        QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, updated_at) "
                       "VALUES (?, ?, ?, 0, ?, ?)"),
        {project, QStringLiteral("B-1"), QStringLiteral("Bench"), now, now});
    PlanViewerParams params;
    params.projectId = project;
    PlanViewerSession session(std::move(params));
    session.start();
    while (!session.state().loaded)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    fill(arrangeDocument(session), false, true);
    const auto save = [&session] {
        session.scheduleSave();
        bool done = false;
        session.flushSave([&done] { done = true; });
        while (!done)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    // The first save writes every issue; the measured ones find them in the store.
    save();
    PlanProjectObject& edited = arrangeDocument(session).projectObjectsByPlan.begin()->second->front();
    int round = 0;
    for (auto _ : state) {
        if (state.range(0) == 1)
            edited.title = QStringLiteral("Bearbeitet %1").arg(++round);
        save();
    }
    ZarnAsync::waitForIdle();
    state.counters["objects"] = objectCount;
}
BENCHMARK(planviewer_objects_save_mirror)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
