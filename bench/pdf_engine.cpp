// The PDF adapter on a dense A0 plan page (about 57,000 characters): all character boxes,
// compared with `pdftotext -bbox` on the same file, a 4000 px render, and the revision change
// detection at its 1400 px raster.
#include "core/pdf/pdf_engine.h"
#include "bench_env.h"
#include "core/plan/revision_change_detector.h"

#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr double a0Width = 3370;
constexpr double a0Height = 2384;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A grid of walls, and (when dense) about 57,000 characters of room labels in 6 pt lines.
QString writePlan(const QString& name, bool dense, int extraBoxes)
{
    const QString path = folder().filePath(name);
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(a0Width, a0Height), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    painter.setPen(QPen(Qt::black, 1.5));
    for (double x = 40; x < a0Width - 40; x += 120)
        painter.drawLine(QPointF(x, 40), QPointF(x, a0Height - 40));
    for (double y = 40; y < a0Height - 40; y += 90)
        painter.drawLine(QPointF(40, y), QPointF(a0Width - 40, y));
    if (dense) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(6);
        painter.setFont(font);
        const QString unit = QStringLiteral("R 1.%1 Büro 12,4 m² ");
        for (int line = 0; line < 285; ++line) {
            QString text;
            for (int k = 0; text.size() < 200; ++k)
                text += unit.arg(line * 10 + k, 3, 10, QLatin1Char('0'));
            painter.drawText(QPointF(50, 50 + line * 8.2), text.left(200));
        }
    }
    for (int i = 0; i < extraBoxes; ++i)
        painter.fillRect(QRectF(200 + i * 260, 300 + (i % 5) * 350, 80, 60), Qt::black);
    painter.end();
    return path;
}

const QString& densePlan()
{
    static const QString path = writePlan(QStringLiteral("dense_a0.pdf"), true, 0);
    return path;
}

void pdf_page_text_dense_a0(benchmark::State& state)
{
    const auto engine = PdfEngine::open(densePlan(), PdfEngine::Use::reader);
    qsizetype units = 0;
    for (auto _ : state) {
        const PdfPageText text = engine->pageText(0);
        units = text.text.size();
        benchmark::DoNotOptimize(text.boxes.data());
    }
    state.counters["units"] = double(units);
}
BENCHMARK(pdf_page_text_dense_a0)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same page through the command-line tool, process start and HTML output included.
void pdftotext_bbox_dense_a0(benchmark::State& state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (program.isEmpty()) {
        state.SkipWithError("pdftotext not installed");
        return;
    }
    const QString out = folder().filePath(QStringLiteral("dense_a0.html"));
    for (auto _ : state) {
        QProcess process;
        process.start(program, {QStringLiteral("-bbox"), densePlan(), out});
        process.waitForFinished(120000);
    }
}
BENCHMARK(pdftotext_bbox_dense_a0)->Unit(benchmark::kMillisecond)->Iterations(5);

void pdf_render_a0_4000px(benchmark::State& state)
{
    const auto engine = PdfEngine::open(densePlan(), PdfEngine::Use::reader);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine->render(0, 4000, int(4000 * a0Height / a0Width)));
}
BENCHMARK(pdf_render_a0_4000px)->Unit(benchmark::kMillisecond)->Iterations(5);

void revision_change_detection_1400px(benchmark::State& state)
{
    const auto oldPdf = PdfEngine::open(writePlan(QStringLiteral("rev_a.pdf"), false, 0), PdfEngine::Use::viewer);
    const auto newPdf = PdfEngine::open(writePlan(QStringLiteral("rev_b.pdf"), false, 12), PdfEngine::Use::viewer);
    const RevisionChangePage oldPage = RevisionChangePage::fromPdf(*oldPdf, 0);
    const RevisionChangePage newPage = RevisionChangePage::fromPdf(*newPdf, 0);
    qsizetype regions = 0;
    for (auto _ : state)
        regions = RevisionChangeDetector::detect(newPage, {}, oldPage, {}).size();
    state.counters["regions"] = double(regions);
}
BENCHMARK(revision_change_detection_1400px)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
