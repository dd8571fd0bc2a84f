/*
 * Turns a plan into a new PDF by rasterising its pages, painting overlays onto the rasters and
 * storing each one as a picture on a page of the original size. The PdfEngine overload wraps the
 * engine in a source and hands over to the general one, which gets its raster size from the pixel
 * calculation and its drawing from a paint callback. One such callback is built here from the
 * chosen layers. Pages that fail to render are collected in the result, and the message builder
 * words such a list for the user.
 */
#include "planviewer/page/plan_export.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/pdf/pdf_engine.h"
#include "core/util/zarn_error.h"
#include "planviewer/markups/markup_overlay_painter.h"
#include "planviewer/measurements/plan_overlay_painter.h"
#include "planviewer/page/plan_export_controller.h"
#include "planviewer/project_objects/project_object_painter.h"
#include "planviewer/rooms/room_overlay_painter.h"

namespace {

// Caps both the resolution calculation and the final clamp, so rounding cannot push a side past
// it.
constexpr double maxSide = 8000;

// NaN and infinity become 1 before the clamp, because converting them to int is undefined; a zero
// or negative side also ends at 1.
int clampSide(double pixels)
{
    const double rounded = std::round(pixels);
    return int(std::clamp(std::isfinite(rounded) ? rounded : 1.0, 1.0, maxSide));
}

QPageSize pointSize(const QSizeF& points)
{
    // ExactMatch keeps Qt from snapping a nearly standard size to the standard one, which would
    // change the page dimensions.
    return QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch);
}

} // namespace

PlanExportPixelSize planExportPixelSize(double widthPt, double heightPt, double dpi)
{
    // A point is 1/72 inch. At 300 dpi a page of 3370 × 2384 pt would be about 14042 pixels long,
    // so dpi falls to about 170.9 and the raster becomes 8000 × 5659, keeping the proportions.
    const double longSide = std::max(widthPt, heightPt) * dpi / 72;
    if (longSide > maxSide)
        dpi = dpi * maxSide / longSide;
    return {dpi, clampSide(widthPt * dpi / 72), clampSide(heightPt * dpi / 72)};
}

PlanExportSource PlanExportSource::fromPdf(const PdfEngine& document)
{
    return {document.pageCount(), [&document](int page) { return document.pageSize(page); },
            [&document](int page, int w, int h) { return document.render(page, w, h); }};
}

PlanExportResult exportPlanWithOverlays(const PdfEngine& document, const QList<QRectF>& pageRects,
                                        const PlanExportPaint& paint, double dpi)
{
    return exportPlanWithOverlays(PlanExportSource::fromPdf(document), pageRects, paint, dpi);
}

PlanExportResult exportPlanWithOverlays(const PlanExportSource& document, const QList<QRectF>& pageRects,
                                        const PlanExportPaint& paint, double dpi)
{
    PlanExportResult result;
    QBuffer buffer(&result.pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("ZARNOVA Planexport"));
    writer.setCreator(QStringLiteral("ZARNOVA"));
    // At 72 dpi one painter unit equals one point, which the target rectangle of drawImage below
    // relies on.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));

    const int pages = int(std::min<qsizetype>(document.pageCount, pageRects.size()));
    // Spans the layout from the origin to the furthest right and bottom edges, counting rectangles
    // beyond the exported pages too.
    QSizeF documentSize(0, 0);
    for (const QRectF& rect : pageRects)
        documentSize = documentSize.expandedTo(QSizeF(rect.right(), rect.bottom()));

    QPainter pdf;
    for (int i = 0; i < pages; ++i) {
        const QSizeF points = document.pageSize(i);
        const PlanExportPixelSize size = planExportPixelSize(points.width(), points.height(), dpi);
        QImage page = document.render ? document.render(i, size.width, size.height) : QImage();
        // A raster of another size is skipped like a failed one, since the overlay scale is
        // computed from the requested size.
        if (page.isNull() || page.size() != QSize(size.width, size.height)) {
            result.skippedPageNumbers.append(i + 1);
            continue;
        }
        // Opaque pixels: stored without a transparency mask.
        page.convertTo(QImage::Format_RGB32);
        {
            const QRectF& rect = pageRects[i];
            // The inner block ends this painter before the image is drawn into the PDF.
            QPainter canvas(&page);
            canvas.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            // Set before the transform, so the clip is in raster pixels.
            canvas.setClipRect(QRect(0, 0, size.width, size.height));
            if (rect.width() > 0 && rect.height() > 0) {
                // Document points are first shifted by the rectangle's corner, then scaled: with
                // left 1000, width 500 and a 2000 pixel raster, x = 1250 lands at pixel 1000.
                canvas.scale(size.width / rect.width(), size.height / rect.height());
                canvas.translate(-rect.left(), -rect.top());
                if (paint)
                    paint(canvas, documentSize);
            }
        }
        // The size applies to the next page started, so it has to precede both begin and newPage.
        writer.setPageSize(pointSize(points));
        // Painting begins at the first page that rendered, so skipped pages leave no blank sheet.
        if (!pdf.isActive()) {
            if (!pdf.begin(&writer))
                throw ZarnError(QStringLiteral("Die PDF-Datei konnte nicht angelegt werden."));
        } else {
            writer.newPage();
        }
        // Lossless, or the writer would store the raster as JPEG.
        pdf.setRenderHint(QPainter::LosslessImageRendering);
        pdf.drawImage(QRectF(QPointF(0, 0), writer.pageLayout().fullRect(QPageLayout::Point).size()), page);
    }
    if (!pdf.isActive())
        throw ZarnError(QStringLiteral("Keine Seite des Plans konnte für den Export gerendert werden."));
    // Ending the painter completes the PDF, so it comes before the buffer is closed.
    pdf.end();
    buffer.close();
    return result;
}

PlanExportPaint planExportLayerPaint(PlanExportLayers layers)
{
    // The closure owns the records, so it can run once per page after the caller's lists are gone;
    // each run builds fresh painters.
    return [layers = std::move(layers)](QPainter& painter, const QSizeF& documentSize) {
        if (layers.rooms) {
            RoomOverlayPainter::Inputs inputs;
            inputs.rooms = layers.roomList;
            RoomOverlayPainter(std::move(inputs)).paint(painter, documentSize);
        }
        if (layers.measurements) {
            PlanOverlayPainter::Inputs inputs;
            inputs.measurements = layers.measurementList;
            inputs.showAllLabels = layers.showAllMeasurementLabels;
            PlanOverlayPainter(std::move(inputs)).paint(painter, documentSize);
        }
        if (layers.markups) {
            MarkupOverlayPainter::Inputs inputs;
            inputs.markups = layers.markupList;
            MarkupOverlayPainter(std::move(inputs)).paint(painter, documentSize);
        }
        if (layers.projectObjects) {
            PlanViewerProjectObjectPainter::Inputs inputs;
            inputs.objects = layers.projectObjectList;
            // Refers to the closure's own table, which outlives the painter made here; an object
            // without an entry gets an empty id.
            inputs.displayId = [&ids = layers.displayIds](const PlanProjectObject& object) {
                return ids.value(object.id);
            };
            PlanViewerProjectObjectPainter(std::move(inputs)).paint(painter, documentSize);
        }
    };
}

QString planExportFileName(const QString& planPath)
{
    // Splits at both separators, so Windows and Unix paths work alike; a path without one is taken
    // whole.
    QString stem = planPath.split(QRegularExpression(QStringLiteral("[\\\\/]"))).last();
    if (stem.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        stem.chop(4);
    return PlanExportController::downloadFileName(stem + QStringLiteral("_mit_Markups.pdf"));
}

QString planExportSavedMessage(const QList<int>& skippedPageNumbers)
{
    const QString saved = QStringLiteral("PDF mit Markups wurde gespeichert");
    if (skippedPageNumbers.isEmpty())
        return saved + QLatin1Char('.');
    QStringList pages;
    for (int page : skippedPageNumbers)
        pages << QString::number(page);
    // Picks singular or plural: page 3 alone gives "Seite 3 konnte", pages 2 and 5 give "Seiten 2,
    // 5 konnten".
    const bool one = pages.size() == 1;
    return saved + (one ? QStringLiteral(" – Seite ") : QStringLiteral(" – Seiten ")) +
           pages.join(QStringLiteral(", ")) + (one ? QStringLiteral(" konnte") : QStringLiteral(" konnten")) +
           QStringLiteral(" nicht gerendert werden.");
}
