// The PDF viewer control on large plans in a 1600 × 1000 view.
// - first paint: open a 20-page A1 plan set (landscape, dense line work and labels) until every
//   visible part of the first page is drawn from its tiles. Target: under 500 ms.
// - pan frame: one frame while panning at zoom 4 over an A0 page whose tiles are cached. Target:
//   under 16 ms.
#include "bench_env.h"
#include "bench_main.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Two benchmarks drive the real viewer widget over PDFs that are drawn here with QPdfWriter and
// kept in one temporary folder. Each plan is written the first time a benchmark asks for it,
// before its timed loop, and then reused. Both benchmarks run the event loop by hand until the
// visible tiles are complete, then render the widget into an image of the view's size.
constexpr int viewWidth = 1600;
constexpr int viewHeight = 1000;
// Page sizes in points of 1/72 inch: 2384 / 72 × 25.4 gives about 841 mm.
const QSizeF a1Landscape(2384, 1684);
const QSizeF a0Landscape(3370, 2384);

// A plan-like page: a structural grid, room outlines, hatching and room labels.
void drawPlan(QPainter& p, const QSizeF& size, int seed)
{
    p.setPen(QPen(Qt::black, 0.6));
    for (double x = 40; x < size.width() - 40; x += 12)
        p.drawLine(QPointF(x, 40), QPointF(x, size.height() - 40));
    for (double y = 40; y < size.height() - 40; y += 12)
        p.drawLine(QPointF(40, y), QPointF(size.width() - 40, y));
    p.setPen(QPen(Qt::black, 2.5));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(7);
    p.setFont(font);
    int room = 0;
    for (double x = 60; x + 180 < size.width(); x += 200) {
        for (double y = 60; y + 130 < size.height(); y += 150) {
            p.drawRect(QRectF(x, y, 180, 130));
            p.drawText(QPointF(x + 8, y + 16), QStringLiteral("Raum %1.%2 · 24,5 m²").arg(seed).arg(++room));
            for (int h = 0; h < 6; ++h)
                p.drawLine(QPointF(x + 10 + h * 25, y + 120), QPointF(x + 30 + h * 25, y + 100));
        }
    }
}

QString writePlanSet(const QString& path, const QSizeF& size, int pages)
{
    QPdfWriter writer(path);
    // At 72 dpi one painter unit is one point, so drawPlan can use the page size directly.
    // Resolution and page size must be set before the painter begins on the first page.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The painter already starts on a page; a break before the first drawing would leave a
        // blank one.
        if (i > 0)
            writer.newPage();
        drawPlan(painter, size, i + 1);
    }
    painter.end();
    return path;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

const QString& planSet()
{
    static const QString path = writePlanSet(folder().filePath(QStringLiteral("a1_set.pdf")), a1Landscape, 20);
    return path;
}

const QString& a0Plan()
{
    static const QString path = writePlanSet(folder().filePath(QStringLiteral("a0.pdf")), a0Landscape, 1);
    return path;
}

// Polls in rounds of up to about 5 ms, because the widget needs events handled on this thread.
// Returns false once the timeout has passed, and true at once if nothing is missing.
bool waitForTiles(PdfViewerWidget& widget, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!widget.visibleTilesComplete()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void planviewer_pdf_first_paint(benchmark::State& state)
{
    const QString& path = planSet();
    QImage frame(viewWidth, viewHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Timed by hand so that the widget's construction, opening and first render count, while
        // its destruction at the end of the iteration does not.
        QElapsedTimer timer;
        timer.start();
        PdfViewerWidget widget;
        widget.resize(viewWidth, viewHeight);
        if (!widget.openFile(path)) {
            state.SkipWithError("open failed");
            return;
        }
        widget.show();
        if (!waitForTiles(widget)) {
            state.SkipWithError("tiles did not arrive");
            return;
        }
        widget.render(&frame);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(planviewer_pdf_first_paint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void planviewer_pdf_pan_frame(benchmark::State& state)
{
    // Declared before the widget so that it is destroyed after it.
    PdfViewerController controller;
    PdfViewerWidget widget;
    widget.setController(&controller);
    widget.resize(viewWidth, viewHeight);
    widget.openFile(a0Plan());
    widget.show();
    QApplication::processEvents();
    const QPointF center = controller.pageRects().value(0).center();
    controller.showPoint(center, 4.0, 0);
    // Render the tiles of the whole panning range first.
    constexpr int steps = 40;
    constexpr double step = 12;
    for (int i = 0; i < steps; ++i) {
        widget.scrollBy({step, step / 2});
        if (!waitForTiles(widget)) {
            state.SkipWithError("tiles did not arrive");
            return;
        }
    }
    QImage frame(viewWidth, viewHeight, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    double direction = -1;
    for (auto _ : state) {
        // Turns the pan around every 40 frames: frames 1 to 39 go back over the range just
        // rendered, frame 40 goes forward again.
        if (++i % steps == 0)
            direction = -direction;
        widget.scrollBy({direction * step, direction * step / 2});
        widget.render(&frame);
    }
    state.counters["cached_MiB"] = double(widget.cachedBytes()) / (1024 * 1024);
    // Taken after the last frame; 0 means that view still lacked tiles, so the timing is not
    // purely of cached drawing.
    state.counters["complete"] = widget.visibleTilesComplete() ? 1 : 0;
}
BENCHMARK(planviewer_pdf_pan_frame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Widgets need a QApplication; a QGuiApplication is not enough.
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
