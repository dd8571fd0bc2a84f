// The plan export of an A0 landscape page at 200 dpi (8000 × 5659 pixels) with 500 markups.
#include "bench_env.h"
#include "bench_main.h"
#include "core/pdf/pdf_engine.h"
#include "core/pdf/pdf_page_layout.h"
#include "planviewer/page/plan_export.h"

#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void planviewer_export_a0_200dpi(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a0.pdf"));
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
    const PlanExportPaint paint = planExportLayerPaint(layers);
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = exportPlanWithOverlays(*plan, rects, paint, 200).pdf.size();
    state.counters["MiB"] = double(bytes) / (1024 * 1024);
}
BENCHMARK(planviewer_export_a0_200dpi)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QGuiApplication>(argc, argv);
}
