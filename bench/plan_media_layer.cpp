// The plan viewer's media layer and plan capture.
//
// 1. A 1600 × 1000 view with 200 pictures (each its own 320 × 240 PNG; some turned, some round):
//    the first paint decodes every file once, then each repaint draws from the decoded pictures.
//    Median of the repaints; target under 16 ms. The program fails when a repaint decoded again.
// 2. A capture of the whole 1600 × 1000 area: the viewer showing a drawn plan and the 200
//    pictures rendered at one pixel per logical pixel, cropped, PNG-encoded and written to the
//    media folder with the durable write. Median of several captures; target under 200 ms.
//
// Run: bench_plan_media_layer (offscreen by default). To compare with a plain encoder, time
// writing the same 1600 × 1000 PNG with a separate tool and compare the medians by hand.
#include "bench_env.h"
#include "bench_main.h"
#include "bench_timing.h"
#include "core/util/zarn_clock.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/markups/media_overlay_painter.h"
#include "planviewer/markups/plan_capture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int viewWidth = 1600;
constexpr int viewHeight = 1000;
constexpr int pictures = 200;
constexpr int repaints = 60;
constexpr int captures = 9;

using ZarnBenchTiming::median;
using ZarnBenchTiming::waitUntil;

// 20 columns × 10 rows over the view, in document units at zoom 1.
QList<PlanMarkup> pictureMarkups(const QString& folder)
{
    QList<PlanMarkup> markups;
    for (int i = 0; i < pictures; ++i) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 180, 220));
        QPainter p(&image);
        p.setPen(QPen(Qt::black, 6));
        p.drawLine(0, 0, 320, 240);
        p.end();
        const QString path = folder + QStringLiteral("/bild_%1.png").arg(i);
        image.save(path);
        const QRectF rect(10 + (i % 20) * 79, 10 + (i / 20) * 98, 70, 88);
        const PlanMarkupKind kind = i % 7 == 0 ? PlanMarkupKind::screenshotEllipse : PlanMarkupKind::image;
        PlanMarkup markup(QString::number(i), QStringLiteral("/bench/plan.pdf"), kind, ZarnClock::nowLocal(),
                          rect.topLeft(), 0.9);
        markup.end = rect.bottomRight();
        markup.text = path;
        markup.rotation = i % 5 == 0 ? 0.3 : 0;
        markups.append(markup);
    }
    return markups;
}

QString writePlan(const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(1684, 1191), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    painter.setPen(QPen(Qt::black, 1.2));
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 28; ++y)
            painter.drawRect(QRectF(20 + x * 41, 20 + y * 41, 36, 36));
    painter.end();
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    const QString root = ZarnBenchEnv::isolatedRoot;
    const QList<PlanMarkup> markups = pictureMarkups(root);

    // 1. Repaints of the layer.
    MediaPictureCache cache;
    QImage layer(viewWidth, viewHeight, QImage::Format_ARGB32_Premultiplied);
    const auto paintLayer = [&](QImage& target) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        MediaOverlayPainter({markups, QStringLiteral("7")}, QTransform(), cache).paint(painter);
    };
    QElapsedTimer first;
    first.start();
    layer.fill(Qt::transparent);
    paintLayer(layer);
    const double firstMs = double(first.nsecsElapsed()) / 1e6;
    const int decoded = cache.decodeCount();
    std::vector<double> times;
    for (int i = 0; i < repaints; ++i) {
        layer.fill(Qt::transparent);
        QElapsedTimer timer;
        timer.start();
        paintLayer(layer);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("media layer, %d pictures, %dx%d: first paint (decoding) %.1f ms, repaint median %.2f ms "
                "(target < 16 ms); files decoded %d, after %d repaints %d\n",
                pictures, viewWidth, viewHeight, firstMs, median(times), decoded, repaints, cache.decodeCount());
    if (decoded != pictures || cache.decodeCount() != pictures) {
        std::fprintf(stderr, "a repaint decoded a picture again\n");
        return 1;
    }

    // 2. Captures of the whole area.
    PdfViewerController controller;
    PdfViewerWidget viewer;
    viewer.setController(&controller);
    viewer.resize(viewWidth, viewHeight);
    if (!viewer.openFile(writePlan(root + QStringLiteral("/plan.pdf"))) ||
        (viewer.show(), !waitUntil([&] { return viewer.visibleTilesComplete(); }))) {
        std::fprintf(stderr, "the plan was not shown\n");
        return 1;
    }
    std::vector<double> captureTimes;
    qint64 bytes = 0;
    for (int i = 0; i < captures; ++i) {
        QElapsedTimer timer;
        timer.start();
        QImage area(viewWidth, viewHeight, QImage::Format_ARGB32_Premultiplied);
        area.setDevicePixelRatio(1);
        area.fill(Qt::white);
        viewer.render(&area);
        paintLayer(area);
        QString error;
        const std::optional<QString> file = PlanCapture::write(area, QRectF(0, 0, viewWidth, viewHeight), &error);
        captureTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!file) {
            std::fprintf(stderr, "capture failed: %s\n", qPrintable(error));
            return 1;
        }
        bytes = QFile(*file).size();
    }
    std::printf("capture of %dx%d (render, crop, PNG, durable write): median %.1f ms (target < 200 ms), "
                "file %lld bytes\n",
                viewWidth, viewHeight, median(captureTimes), static_cast<long long>(bytes));
    return 0;
}
