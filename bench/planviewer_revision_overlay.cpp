// The revision comparison over two A1 plans in a 1600 × 1000 plan viewer.
// - planviewer_revision_overlay_pan_frame: one frame of the overlay while panning at zoom 2 with
//   the tiles of both plans cached: the main view moves, the old one follows and both are drawn
//   (green below, red at 45 % above, through a two-point alignment). Target: under 16 ms.
// - planviewer_revision_detection_ui: the time the UI thread spends on one change detection
//   (starting it, then taking its result and repainting, then taking the picture of the change
//   markings and repainting); the comparison and the markings' picture are made on workers.
//   Target: under 50 ms. "worker_ms" is the whole wait, for information.
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/revisions/plan_revision_controller.h"
#include "planviewer/revisions/revision_comparison_widget.h"
#include "planviewer/support/session_state_access.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>

namespace {

const QSizeF a1Landscape(2384, 1684);

// Plan-like line work; the later revision adds a room.
QString writePlan(const QString& path, bool later)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(a1Landscape, QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter p(&writer);
    p.setPen(QPen(Qt::black, 0.6));
    for (double x = 40; x < a1Landscape.width() - 40; x += 12)
        p.drawLine(QPointF(x, 40), QPointF(x, a1Landscape.height() - 40));
    p.setPen(QPen(Qt::black, 2.5));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(7);
    p.setFont(font);
    int room = 0;
    for (double x = 60; x + 180 < a1Landscape.width(); x += 200)
        for (double y = 60; y + 130 < a1Landscape.height(); y += 150) {
            p.drawRect(QRectF(x, y, 180, 130));
            p.drawText(QPointF(x + 8, y + 16), QStringLiteral("Raum %1 · 24,5 m²").arg(++room));
        }
    if (later)
        p.fillRect(QRectF(900, 700, 260, 180), Qt::black);
    p.end();
    return path;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Viewer {
    QTemporaryDir dir;
    std::unique_ptr<PlanViewerPage> page;
    RevisionComparisonWidget* comparison = nullptr;

    bool open()
    {
        ZarnDatabase::instance().resetForTests();
        PlanViewerPage::Params params;
        // A project of its own each run: the stored state of the last one would open its plans.
        static int run = 0;
        params.projectId = QStringLiteral("bench-revisions-%1").arg(++run);
        page = std::make_unique<PlanViewerPage>(std::move(params));
        page->resize(1600, 1000);
        page->show();
        PlanViewerSession& session = page->session();
        if (!waitFor([&] { return session.state().loaded; }))
            return false;
        session.openPdfFromPath(writePlan(dir.filePath(QStringLiteral("neu.pdf")), true));
        session.openPdfFromPath(writePlan(dir.filePath(QStringLiteral("alt.pdf")), false));
        session.activatePdfIndex(0);
        PlanViewerPageState& state = arrangeState(session);
        arrangeDocument(session).leftPanelVisible = false;
        arrangeDocument(session).rightPanelVisible = false;
        state.splitViewIndex = 1;
        state.revisionOverlayEnabled = true;
        // A slight shift and turn between the revisions.
        state.revisionAlignNewPoints = {{100, 100}, {2200, 1500}};
        state.revisionAlignOldPoints = {{104, 97}, {2203, 1508}};
        session.refresh();
        comparison = page->findChild<RevisionComparisonWidget*>(QStringLiteral("pv.revisions"));
        return comparison && waitFor([&] {
                   return session.pdfController().isReady() && session.comparisonPdfController().isReady() &&
                          !state.restoringView;
               });
    }
    ~Viewer()
    {
        if (page)
            page->session().closeDown();
        page.reset();
        ZarnAsync::waitForIdle();
    }
};

void planviewer_revision_overlay_pan_frame(benchmark::State& state)
{
    Viewer viewer;
    if (!viewer.open()) {
        state.SkipWithError("viewer not ready");
        return;
    }
    PlanViewerSession& session = viewer.page->session();
    PdfViewerWidget* main = viewer.page->pdfArea()->viewer();
    PdfViewerWidget* old = viewer.comparison->oldViewer();
    session.pdfController().showPoint(session.pdfController().pageRects().value(0).center(), 2.0, 0);
    constexpr int steps = 40;
    constexpr double step = 12;
    const auto tilesDone = [&] { return main->visibleTilesComplete() && old->visibleTilesComplete(); };
    // The tiles of the whole panning range first, on both plans.
    for (int i = 0; i < steps; ++i) {
        main->scrollBy({step, step / 2});
        QImage warm(viewer.comparison->size(), QImage::Format_ARGB32_Premultiplied);
        viewer.comparison->render(&warm);
        if (!waitFor(tilesDone)) {
            state.SkipWithError("tiles did not arrive");
            return;
        }
    }
    QImage frame(viewer.comparison->size(), QImage::Format_ARGB32_Premultiplied);
    const qint64 reusedBefore = main->reusedFrames() + old->reusedFrames();
    const QString framesDir = qEnvironmentVariable("ZARN_BENCH_FRAMES");
    constexpr int framesKept = 80;
    QList<QImage> frames;
    int i = 0;
    double direction = -1;
    for (auto _ : state) {
        if (++i % steps == 0)
            direction = -direction;
        main->scrollBy({direction * step, direction * step / 2});
        viewer.comparison->render(&frame);
        if (!framesDir.isEmpty() && frames.size() < framesKept)
            frames.append(frame.copy());
    }
    if (frames.size() == framesKept) {
        for (qsizetype n = 0; n < frames.size(); ++n)
            frames[n].save(QStringLiteral("%1/frame-%2.png").arg(framesDir).arg(n, 3, 10, QLatin1Char('0')));
    }
    state.counters["complete"] = tilesDone() ? 1 : 0;
    // The share of the viewers' frames that moved the picture before instead of drawing anew.
    state.counters["reused"] =
        double(main->reusedFrames() + old->reusedFrames() - reusedBefore) / (2.0 * double(state.iterations()));
    state.counters["aligned"] = old->paintTransform().isIdentity() ? 0 : 1;
}
BENCHMARK(planviewer_revision_overlay_pan_frame)->Unit(benchmark::kMillisecond);

void planviewer_revision_detection_ui(benchmark::State& state)
{
    Viewer viewer;
    if (!viewer.open()) {
        state.SkipWithError("viewer not ready");
        return;
    }
    PlanViewerSession& session = viewer.page->session();
    const PlanViewerPageState& viewerState = session.state();
    double waited = 0;
    qsizetype regions = 0;
    for (auto _ : state) {
        QElapsedTimer whole;
        whole.start();
        QElapsedTimer timer;
        timer.start();
        session.revisions().detectRevisionChanges();
        qint64 ui = timer.nsecsElapsed();
        // The pass of the event loop that takes the result counts, with its repaint, and the pass
        // that takes the markings' picture from its worker, with its repaint.
        while (viewerState.revisionChangeDetectionRunning) {
            timer.restart();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!viewerState.revisionChangeDetectionRunning)
                ui += timer.nsecsElapsed();
        }
        while (viewer.comparison->changeMarkingsPending()) {
            timer.restart();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!viewer.comparison->changeMarkingsPending())
                ui += timer.nsecsElapsed();
        }
        QApplication::processEvents();
        waited += whole.nsecsElapsed() / 1e6;
        regions = viewerState.revisionChangeRegions.size();
        state.SetIterationTime(ui / 1e9);
    }
    state.counters["worker_ms"] = waited / double(state.iterations());
    state.counters["regions"] = double(regions);
}
BENCHMARK(planviewer_revision_detection_ui)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
