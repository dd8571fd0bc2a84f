// One pointer move of a pen stroke on an A1 plan holding 2,000 length measurements, in a 1600 × 1000
// plan viewer: the move handler, what the views do with the change, and the repaint the window
// system asks for. Goal: under 4 ms per move, and a move repaints only the stroke's new piece
// (counter painted_px: pixels painted per move over all widgets of the plan area).
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/zarn_database.h"
#include "core/plan/plan_measurement.h"
#include "planviewer/controls/pdf_area.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/page/plan_viewer_page.h"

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

void planviewer_pen_stroke_move(benchmark::State& state)
{
    QTemporaryDir dir;
    ZarnDatabase::instance().resetForTests();
    PlanViewerPage::Params params;
    params.projectId = QStringLiteral("bench-pointer");
    params.initialPdfPath = writePlan(dir.path() + QStringLiteral("/plan.pdf"));
    auto page = std::make_unique<PlanViewerPage>(std::move(params));
    page->resize(1600, 1000);
    page->show();
    if (!waitFor([&] { return page->session().state().loaded && page->session().pdfController().isReady(); }, 20000)) {
        state.SkipWithError("viewer not ready");
        return;
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> x(80, 2300), y(80, 1600), d(-120, 120);
    MeasurementList measurements = page->session().activeMeasurements();
    for (int i = 0; i < 2000; ++i) {
        auto m = std::make_shared<LengthMeasurement>();
        m->id = QString::number(i);
        m->start = QPointF(x(rng), y(rng));
        m->end = m->start + QPointF(d(rng), d(rng));
        m->lengthMeters = 1;
        measurements->push_back(m);
    }
    page->session().state().markupKind = PlanMarkupKind::pen;
    page->session().refresh();
    QWidget* viewer = page->pdfArea()->viewer();
    const QPointF start(400, 400);
    send(viewer, QEvent::MouseButtonPress, start);
    // The press adds the stroke and repaints everything; that settles before the moves.
    waitFor([] { return false; }, 100);
    PaintCounter counter;
    for (QWidget* child : page->pdfArea()->findChildren<QWidget*>())
        child->installEventFilter(&counter);
    int step = 0;
    for (auto _ : state) {
        ++step;
        send(viewer, QEvent::MouseMove, start + QPointF(step % 600, (step / 600) % 400));
        // The repaint the window system would ask for next.
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    const qint64 painted = counter.pixels;
    send(viewer, QEvent::MouseButtonRelease, start);
    state.counters["painted_px"] = double(painted) / double(std::max(step, 1));
    state.counters["area_px"] = double(page->pdfArea()->width()) * page->pdfArea()->height();
    state.counters["stroke_points"] =
        double(page->session().activeMarkups()->empty() ? 0 : page->session().activeMarkups()->at(0).points.size());
    page->session().closeDown();
}
BENCHMARK(planviewer_pen_stroke_move)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
