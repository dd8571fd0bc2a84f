// The plan export of an A0 landscape page at 200 dpi (8000 × 5659 pixels) with 500 markups.
//
// Whole-process modes, to time the export against the library's tool plus the toolkit's PDF
// writer alone (run both in turn, e.g. under /usr/bin/time -v, and compare medians):
//   bench_planviewer_export --write-plan F.pdf       writes the A0 plan
//   bench_planviewer_export --export F.pdf OUT.pdf   the export with the 500 markups
//   bench_planviewer_export --write-images OUT.pdf IMAGE...
//                                                    the images, one a page, as the export writes
//                                                    them (e.g. what `pdftoppm -scale-to 8000` drew)
#include "bench_env.h"
#include "bench_main.h"
#include "core/pdf/pdf_engine.h"
#include "core/pdf/pdf_page_layout.h"
#include "planviewer/page/plan_export.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void writePlan(const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(3370, 2384), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    painter.setPen(QPen(Qt::black, 1.5));
    for (double x = 40; x < 3330; x += 120)
        painter.drawLine(QPointF(x, 40), QPointF(x, 2344));
    for (double y = 40; y < 2344; y += 90)
        painter.drawLine(QPointF(40, y), QPointF(3330, y));
}

QByteArray exportPlan(const QString& path)
{
    const auto plan = PdfEngine::open(path, PdfEngine::Use::viewer);
    const QList<QRectF> rects = PdfPageLayout::pageRects(plan->pageSizes());
    PlanExportLayers layers;
    for (int i = 0; i < 500; ++i) {
        PlanMarkup markup;
        markup.id = QString::number(i);
        markup.kind = i % 2 ? PlanMarkupKind::cloud : PlanMarkupKind::rectangle;
        markup.start = rects[0].topLeft() + QPointF(50 + (i % 25) * 130, 50 + (i / 25) * 110);
        markup.end = markup.start + QPointF(90, 60);
        layers.markupList.append(markup);
    }
    return exportPlanWithOverlays(*plan, rects, planExportLayerPaint(layers), 200).pdf;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The images as the export hands them to the writer: one page each, 72 dpi, lossless.
bool writeImages(const QString& out, const QStringList& images)
{
    QPdfWriter writer(out);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // A page of 8000 × 5659 pixels is past the reader's default limit.
    QImageReader::setAllocationLimit(0);
    QPainter pdf;
    for (const QString& path : images) {
        QImage image = QImageReader(path).read();
        if (image.isNull())
            return false;
        image.convertTo(QImage::Format_RGB32);
        const QSizeF points(image.width() * 72.0 / 200, image.height() * 72.0 / 200);
        writer.setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
        if (!pdf.isActive()) {
            if (!pdf.begin(&writer))
                return false;
        } else {
            writer.newPage();
        }
        pdf.setRenderHint(QPainter::LosslessImageRendering);
        pdf.drawImage(QRectF(QPointF(0, 0), points), image);
    }
    return pdf.isActive() && pdf.end();
}

void planviewer_export_a0_200dpi(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a0.pdf"));
    writePlan(path);
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = exportPlan(path).size();
    state.counters["MiB"] = double(bytes) / (1024 * 1024);
}
BENCHMARK(planviewer_export_a0_200dpi)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("--write-plan") || mode == QLatin1String("--export") ||
        mode == QLatin1String("--write-images")) {
        ZarnBenchMain::offscreenUnlessNamed();
        QGuiApplication app(argc, argv);
        const QString first = QString::fromLocal8Bit(argv[2]);
        if (mode == QLatin1String("--write-plan")) {
            writePlan(first);
            return 0;
        }
        if (mode == QLatin1String("--export"))
            return argc > 3 && writeFile(QString::fromLocal8Bit(argv[3]), exportPlan(first)) ? 0 : 1;
        QStringList images;
        for (int i = 3; i < argc; ++i)
            images.append(QString::fromLocal8Bit(argv[i]));
        return writeImages(first, images) ? 0 : 1;
    }
    return ZarnBenchMain::run<QGuiApplication>(argc, argv);
}
