// "Alle Räume erkennen" on a generated 5-page A1 plan with 60 room stamps (12 rooms of 5 × 4 m
// a page, each behind its own walls with a window), in a 1600 × 1000 plan viewer:
// - total: from the start of the run until the review dialog shows its candidates (every page's
//   text, stamps and contour search done);
// - UI stretch: the longest time the UI thread stays busy during the run, the review's opening
//   and the taking of all rooms, measured as the delay of a 5 ms timer beyond its interval.
//   Target: under 50 ms.
#include "bench_env.h"
#include "bench_main.h"
#include "bench_timing.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_task.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "support/room_grid_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int tickMs = 5;

const QString& plan()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("raster_a1.pdf"));
        ZarnRoomGridFixture::Sheet sheet;
        sheet.pageSize = QSizeF(2384, 1684);
        sheet.pages = 5;
        sheet.columns = 4;
        sheet.rows = 3;
        ZarnRoomGridFixture::write(file, sheet);
        return file;
    }();
    return path;
}

void planviewer_room_recognition(benchmark::State& state)
{
    std::vector<double> totals;
    std::vector<double> stretches;
    int run = 0;
    for (auto _ : state) {
        ZarnDatabase::instance().resetForTests();
        PlanViewerPage::Params params;
        // A project of its own each time: the viewer keeps its state beside the database.
        params.projectId = QStringLiteral("bench-recognition-%1").arg(++run);
        params.initialPdfPath = plan();
        auto page = std::make_unique<PlanViewerPage>(std::move(params));
        page->resize(1600, 1000);
        page->show();
        PlanViewerSession& session = page->session();
        if (!ZarnBenchTiming::waitUntil([&] {
                return session.state().loaded && session.pdfController().isReady() && !session.state().restoringView;
            })) {
            state.SkipWithError("viewer not ready");
            return;
        }
        // The tiles of the first view and the title block reading are done before the clock starts.
        ZarnTask::waitForIdle();
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        double reviewAt = -1;
        double worst = 0;
        qint64 last = 0;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        ticks.setInterval(tickMs);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, (now - last) / 1e6 - tickMs);
            last = now;
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (reviewAt < 0 && dialog && dialog->objectName() == QLatin1String("rooms.review")) {
                reviewAt = now / 1e6;
                QTimer::singleShot(0, dialog, [dialog] {
                    dialog->findChild<QPushButton*>(QStringLiteral("rooms.review.accept"))->click();
                });
            }
        });
        clock.start();
        ticks.start();
        session.rooms().recognizeAllRoomStamps();
        const bool ended = ZarnBenchTiming::waitUntil([&] { return !session.state().recognizingAllRooms; });
        ticks.stop();
        if (!ended || reviewAt < 0 || session.document().activeRooms()->size() != 60) {
            state.SkipWithError("the 60 rooms were not recognised");
            return;
        }
        state.SetIterationTime(reviewAt / 1e3);
        totals.push_back(reviewAt);
        stretches.push_back(worst);
        page.reset();
        ZarnTask::waitForIdle();
        QCoreApplication::processEvents();
    }
    state.counters["total_ms_median"] = ZarnBenchTiming::median(totals);
    state.counters["ui_stretch_ms_worst"] = *std::max_element(stretches.begin(), stretches.end());
    state.counters["ui_stretch_ms_median"] = ZarnBenchTiming::median(stretches);
    state.counters["ui_under_50ms"] = ZarnBenchTiming::median(stretches) < 50 ? 1 : 0;
}
BENCHMARK(planviewer_room_recognition)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
