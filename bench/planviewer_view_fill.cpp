// Filling a 1600 × 1000 view at zoom 4 on a generated A0 plan (about 87,000 line segments and
// 60,000 characters): the viewer asks its tile cache for the visible tiles (3 workers) and the
// time runs until every one of them is drawn. In the same run `pdftoppm` draws the same region
// of the page (-r, -x, -y, -W, -H) as a whole process, several times, alternating with the viewer;
// both medians and their ratio are printed. Target: the viewer within 1.5× of pdftoppm.
//
// The view assembled from the tiles must also match one render of the whole view region: the
// program ends with a non-zero status when the largest channel difference or the mean one is
// beyond a small tolerance.
#include "bench_env.h"
#include "bench_main.h"
#include "bench_timing.h"
#include "core/pdf/pdf_engine.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int viewWidth = 1600;
constexpr int viewHeight = 1000;
constexpr double zoom = 4;
constexpr int rounds = 7;
const QSizeF a0(3370, 2384);
// Largest and mean channel difference allowed between the tiled view and the single render.
constexpr int maxDifference = 48;
constexpr double maxMeanDifference = 0.05;

struct PlanCounts {
    qint64 segments = 0;
    qint64 characters = 0;
};

// Rooms in a grid, each with double walls, a hatched strip, a dimension chain and a label of
// several small lines.
PlanCounts writeA0Plan(const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(a0, QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    PlanCounts counts;
    const double roomWidth = 104;
    const double roomHeight = 78;
    const double left = 60;
    const double top = 60;
    const int columns = int((a0.width() - 2 * left) / roomWidth);
    const int rows = int((a0.height() - 2 * top) / roomHeight);
    // Drawn room by room: small paths, as a plan's export writes them.
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            QVector<QLineF> walls;
            QVector<QLineF> hatching;
            QVector<QLineF> dimensions;
            const QRectF outer(left + column * roomWidth, top + row * roomHeight, roomWidth, roomHeight);
            for (const QRectF& r : {outer, outer.adjusted(3, 3, -3, -3)}) {
                walls << QLineF(r.topLeft(), r.topRight()) << QLineF(r.topRight(), r.bottomRight())
                      << QLineF(r.bottomRight(), r.bottomLeft()) << QLineF(r.bottomLeft(), r.topLeft());
            }
            // Diagonal hatching of a strip along the room's bottom wall.
            const double strip = outer.bottom() - 22;
            for (double x = outer.left() + 4; x < outer.right() - 18; x += 0.97)
                hatching << QLineF(x, outer.bottom() - 4, x + 14, strip);
            // A dimension line above the inner top wall with its extension lines and ticks.
            const double y = outer.top() + 9;
            const double x0 = outer.left() + 3;
            const double x1 = outer.right() - 3;
            dimensions << QLineF(x0, y, x1, y) << QLineF(x0, y - 3, x0, y + 3) << QLineF(x1, y - 3, x1, y + 3)
                       << QLineF(x0 - 1.5, y + 1.5, x0 + 1.5, y - 1.5) << QLineF(x1 - 1.5, y + 1.5, x1 + 1.5, y - 1.5);
            painter.setPen(QPen(Qt::black, 1.2));
            painter.drawLines(walls);
            painter.setPen(QPen(QColor(90, 90, 90), 0.2));
            painter.drawLines(hatching);
            painter.setPen(QPen(QColor(0, 0, 160), 0.3));
            painter.drawLines(dimensions);
            counts.segments += walls.size() + hatching.size() + dimensions.size();
        }
    }

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(3.2);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int room = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QPointF at(left + column * roomWidth + 8, top + row * roomHeight + 20);
            const QString lines[] = {
                QStringLiteral("R %1.%2 Büro").arg(row + 1).arg(++room, 3, 10, QLatin1Char('0')),
                QStringLiteral("A = %1,%2 m²").arg(8 + room % 23).arg(room % 97, 2, 10, QLatin1Char('0')),
                QStringLiteral("FB: Parkett, UK RD ±0,00"),
                QStringLiteral("Wand: KS %1 cm").arg(room % 2 ? QStringLiteral("17,5") : QStringLiteral("24")),
                QStringLiteral("%1,%2").arg(room % 9 + 2).arg(room % 100, 2, 10, QLatin1Char('0'))};
            for (int i = 0; i < 5; ++i) {
                painter.drawText(at + QPointF(0, i * 5), lines[i]);
                counts.characters += lines[i].size();
            }
        }
    }
    painter.end();
    return counts;
}

using ZarnBenchTiming::median;
using ZarnBenchTiming::waitUntil;

struct ViewFill {
    double ms = 0;
    QImage view;
    // The view's rectangle in the page raster at the zoom.
    QRect region;
};

// A fresh viewer shows the whole page first; then, timed, the view at zoom 4 on the page's centre.
ViewFill fillView(const QString& path)
{
    PdfViewerController controller;
    PdfViewerWidget widget;
    widget.setController(&controller);
    widget.resize(viewWidth, viewHeight);
    if (!widget.openFile(path) || (widget.show(), !waitUntil([&] { return widget.visibleTilesComplete(); })))
        return {};
    const QRectF page = controller.pageRects().value(0);
    QElapsedTimer timer;
    timer.start();
    controller.showPoint(page.center(), zoom, 0);
    if (!waitUntil([&] { return widget.visibleTilesComplete(); }))
        return {};
    ViewFill fill;
    fill.ms = double(timer.nsecsElapsed()) / 1e6;
    fill.view = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The viewer draws a page's tiles from its origin snapped to a whole pixel.
    const QPointF origin = *controller.documentToLocal(page.topLeft());
    fill.region = QRect(-int(std::round(origin.x())), -int(std::round(origin.y())), viewWidth, viewHeight);
    return fill;
}

double runPdftoppm(const QString& pdftoppm, const QString& path, const QRect& region, const QString& outBase)
{
    const QStringList arguments{QStringLiteral("-r"),
                                QString::number(zoom * 72),
                                QStringLiteral("-x"),
                                QString::number(region.x()),
                                QStringLiteral("-y"),
                                QString::number(region.y()),
                                QStringLiteral("-W"),
                                QString::number(region.width()),
                                QStringLiteral("-H"),
                                QString::number(region.height()),
                                QStringLiteral("-singlefile"),
                                path,
                                outBase};
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(pdftoppm, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Difference {
    int max = 0;
    double mean = 0;
};

Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    if (a.size() != b.size())
        return {255, 255};
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (int shift : {0, 8, 16}) {
                const int diff = std::abs(int((pa[x] >> shift) & 0xFF) - int((pb[x] >> shift) & 0xFF));
                d.max = std::max(d.max, diff);
                sum += diff;
            }
        }
    }
    d.mean = double(sum) / (3.0 * a.width() * a.height());
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a0_plan.pdf"));
    const PlanCounts counts = writeA0Plan(path);
    std::printf("A0 plan: %lld line segments, %lld characters, %lld KiB\n", counts.segments, counts.characters,
                QFile(path).size() / 1024);
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        std::printf("pdftoppm not found: the viewer is measured alone\n");

    std::vector<double> viewer;
    std::vector<double> reference;
    ViewFill last;
    for (int round = 0; round < rounds; ++round) {
        last = fillView(path);
        if (last.view.isNull()) {
            std::fprintf(stderr, "FAILED: the view at zoom %g was not filled\n", zoom);
            return 1;
        }
        viewer.push_back(last.ms);
        if (!pdftoppm.isEmpty()) {
            const double ms = runPdftoppm(pdftoppm, path, last.region, folder.filePath(QStringLiteral("region")));
            if (ms < 0) {
                std::fprintf(stderr, "FAILED: pdftoppm did not draw the region\n");
                return 1;
            }
            reference.push_back(ms);
        }
    }
    std::printf("view %d x %d at zoom %g (%g dpi), page pixels x %d..%d, y %d..%d\n", viewWidth, viewHeight, zoom,
                zoom * 72, last.region.left(), last.region.right(), last.region.top(), last.region.bottom());
    std::printf("viewer, 3 workers: median %.0f ms of %d\n", median(viewer), rounds);
    if (!reference.empty()) {
        const double ratio = median(viewer) / median(reference);
        std::printf("pdftoppm region:   median %.0f ms of %d\n", median(reference), rounds);
        std::printf("ratio viewer / pdftoppm: %.2f (target at most 1.5)\n", ratio);
    }

    // The old path: the whole view region in one render.
    const auto engine = PdfEngine::open(path, PdfEngine::Use::viewer);
    const QSize raster(int(std::ceil(a0.width() * zoom - 1e-6)), int(std::ceil(a0.height() * zoom - 1e-6)));
    const PdfRendered whole = engine->renderRegion(0, raster.width(), raster.height(), last.region);
    if (whole.outcome != PdfRenderOutcome::drawn) {
        std::fprintf(stderr, "FAILED: the region did not render\n");
        return 1;
    }
    const Difference difference = compare(last.view, whole.image);
    std::printf("tiled view vs one render of the region: max channel difference %d, mean %.4f\n", difference.max,
                difference.mean);
    if (difference.max > maxDifference || difference.mean > maxMeanDifference) {
        std::fprintf(stderr, "FAILED: the tiled view differs from the single render (limits: max %d, mean %.2f)\n",
                     maxDifference, maxMeanDifference);
        return 1;
    }
    return 0;
}
