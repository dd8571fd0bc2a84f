// One pointer move in a 1600 × 1000 plan viewer on an A1 plan holding 2,000 length measurements:
// the move handler, what the views do with the change, and the repaint the window system asks
// for. Two moves: a pen stroke (only the drawing in progress changes) and the drag of a selected
// rectangle (a record changes, every view is told). Goals: a pen move under 4 ms, repainting only
// the stroke's new piece (counter painted_px: pixels painted per move over all widgets of the plan
// area); for both moves the side panels with the tool chest tab add under 1 ms against both panels
// hidden (argument 0 hidden, 1 shown, 2 shown with 300 presets and 300 tools): the lists compare
// what they show and rebuild nothing.
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/zarn_database.h"
#include "core/plan/markup_preset.h"
#include "core/plan/plan_measurement.h"
#include "core/util/zarn_clock.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/support/session_state_access.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

QString writePlan(const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(2384, 1684), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    painter.setPen(QPen(Qt::black, 1.5));
    for (double x = 60; x + 180 < 2384; x += 200)
        for (double y = 60; y + 130 < 1684; y += 150)
            painter.drawRect(QRectF(x, y, 180, 130));
    return path;
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void send(QWidget* target, QEvent::Type type, const QPointF& local)
{
    const QPointF global = target->mapToGlobal(local);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, global, Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Sums the painted area of every widget it watches.
class PaintCounter : public QObject {
public:
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += qint64(r.width()) * r.height();
        return false;
    }
};

// A loaded viewer on the plan with its 2,000 lengths and the side panels the argument picks:
// 0 both hidden, 1 both shown with the tool chest tab, 2 the same with 300 presets and 300 tools.
std::unique_ptr<PlanViewerPage> openViewer(benchmark::State& state, const QString& folder)
{
    ZarnDatabase::instance().resetForTests();
    PlanViewerPage::Params params;
    params.projectId = QStringLiteral("bench-pointer");
    params.initialPdfPath = writePlan(folder + QStringLiteral("/plan.pdf"));
    auto page = std::make_unique<PlanViewerPage>(std::move(params));
    page->resize(1600, 1000);
    page->show();
    if (!waitFor([&] { return page->session().state().loaded && page->session().pdfController().isReady(); }, 20000)) {
        state.SkipWithError("viewer not ready");
        return nullptr;
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> x(80, 2300), y(80, 1600), d(-120, 120);
    MeasurementList measurements = page->session().document().activeMeasurements();
    for (int i = 0; i < 2000; ++i) {
        auto m = std::make_shared<LengthMeasurement>();
        m->id = QString::number(i);
        m->start = QPointF(x(rng), y(rng));
        m->end = m->start + QPointF(d(rng), d(rng));
        m->lengthMeters = 1;
        measurements->push_back(m);
    }
    PlanViewerPageState& viewerState = arrangeState(page->session());
    const int panels = int(state.range(0));
    arrangeDocument(page->session()).leftPanelVisible = panels > 0;
    arrangeDocument(page->session()).rightPanelVisible = panels > 0;
    viewerState.leftSidebarTab = 1;
    if (panels == 2) {
        for (int i = 0; i < 300; ++i) {
            MarkupPreset preset = MarkupPreset::defaults().at(i % 6);
            preset.id = QStringLiteral("bench-preset-%1").arg(i);
            preset.name += QStringLiteral(" %1").arg(i);
            viewerState.markupPresets.append(preset);
            QuantityTool tool = arrangeDocument(page->session()).quantityTools.at(size_t(i % 5));
            tool.id = QStringLiteral("bench-tool-%1").arg(i);
            tool.name += QStringLiteral(" %1").arg(i);
            arrangeDocument(page->session()).quantityTools.push_back(tool);
        }
    }
    page->session().refresh();
    return page;
}

// Moves the pointer with the button held `state` times from start, counting what the plan area paints.
void movePointer(benchmark::State& state, PlanViewerPage& page, const QPointF& start)
{
    QWidget* viewer = page.pdfArea()->viewer();
    send(viewer, QEvent::MouseButtonPress, start);
    // The press repaints everything; that settles before the moves.
    waitFor([] { return false; }, 100);
    PaintCounter counter;
    for (QWidget* child : page.pdfArea()->findChildren<QWidget*>())
        child->installEventFilter(&counter);
    int step = 0;
    for (auto _ : state) {
        ++step;
        send(viewer, QEvent::MouseMove, start + QPointF(step % 600, (step / 600) % 400));
        // The repaint the window system would ask for next.
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    send(viewer, QEvent::MouseButtonRelease, start);
    state.counters["painted_px"] = double(counter.pixels) / double(std::max(step, 1));
    state.counters["area_px"] = double(page.pdfArea()->width()) * page.pdfArea()->height();
}

// A pen stroke: each move tells the views only of the drawing in progress.
void planviewer_pen_stroke_move(benchmark::State& state)
{
    QTemporaryDir dir;
    std::unique_ptr<PlanViewerPage> page = openViewer(state, dir.path());
    if (!page)
        return;
    arrangeSelection(page->session()).markupKind = PlanMarkupKind::pen;
    page->session().refresh();
    movePointer(state, *page, QPointF(400, 400));
    state.counters["stroke_points"] = double(page->session().document().activeMarkups()->empty()
                                                 ? 0
                                                 : page->session().document().activeMarkups()->at(0).points.size());
    page->session().closeDown();
}
BENCHMARK(planviewer_pen_stroke_move)->Unit(benchmark::kMillisecond)->Iterations(200)->Arg(0)->Arg(1)->Arg(2);

// Dragging a selected rectangle with the select tool: each move changes a record and tells every
// view, the side panels too, which find that what they show is the same.
void planviewer_markup_drag_move(benchmark::State& state)
{
    QTemporaryDir dir;
    std::unique_ptr<PlanViewerPage> page = openViewer(state, dir.path());
    if (!page)
        return;
    PlanViewerSession& session = page->session();
    const QPointF corner(600, 500);
    PlanMarkup box(QStringLiteral("bench-box"), *session.document().activePlanPath(), PlanMarkupKind::rectangle,
                   ZarnClock::nowLocal(), corner, 1);
    box.end = corner + QPointF(160, 120);
    session.document().activeMarkups()->push_back(box);
    session.setTool(PlanTool::select);
    arrangeSelection(session).selectedMarkupId = box.id;
    session.refresh();
    const std::optional<QPointF> middle = session.pdfController().documentToLocal(corner + QPointF(80, 60));
    if (!middle) {
        state.SkipWithError("rectangle not in view");
        return;
    }
    movePointer(state, *page, *middle);
    state.counters["dragged"] = session.document().activeMarkups()->at(0).start != corner ? 1 : 0;
    session.closeDown();
}
BENCHMARK(planviewer_markup_drag_move)->Unit(benchmark::kMillisecond)->Iterations(200)->Arg(0)->Arg(1)->Arg(2);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
