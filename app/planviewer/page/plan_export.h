#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <functional>

#include "core/plan/plan_markup.h"
#include "core/plan/plan_measurement.h"
#include "core/plan/plan_project_object.h"
#include "core/plan/zarn_room.h"

class PdfEngine;
class QPainter;

struct PlanExportPixelSize {
    double dpi = 0;
    int width = 0;
    int height = 0;
};

// The raster of a page of widthPt × heightPt points at dpi, the long side capped at 8000 pixels
// (the resolution drops to fit) and each side kept within 1 … 8000.
PlanExportPixelSize planExportPixelSize(double widthPt, double heightPt, double dpi);

// Paints the overlays in document coordinates; documentSize is the size of the whole layout.
using PlanExportPaint = std::function<void(QPainter& painter, const QSizeF& documentSize)>;

struct PlanExportResult {
    QByteArray pdf;
    // Plan pages (counted from 1) that could not be rendered and are missing from the PDF.
    QList<int> skippedPageNumbers;
};

// The pages to export: their count, size in points and a render call giving exactly w × h pixels on
// white, or a null image.
struct PlanExportSource {
    int pageCount = 0;
    std::function<QSizeF(int page)> pageSize;
    std::function<QImage(int page, int w, int h)> render;

    // The engine must outlive the source and not be in use elsewhere meanwhile.
    static PlanExportSource fromPdf(const PdfEngine& document);
};

// A new PDF, titled "ZARNOVA Planexport", with one page per plan page up to the number of page
// rectangles: the page rendered at planExportPixelSize, the overlays painted over it through the
// page's rectangle of the layout (clipped to the page), stored as a lossless image on a page of
// the plan page's own size in points. Runs on the caller's thread. Throws ZarnError when no page at
// all could be exported; errors of the paint call pass through.
PlanExportResult exportPlanWithOverlays(const PlanExportSource& document, const QList<QRectF>& pageRects,
                                        const PlanExportPaint& paint, double dpi);
PlanExportResult exportPlanWithOverlays(const PdfEngine& document, const QList<QRectF>& pageRects,
                                        const PlanExportPaint& paint, double dpi);

// The layers the user picked and the active plan's records they draw.
struct PlanExportLayers {
    bool markups = true;
    bool measurements = true;
    bool rooms = true;
    bool projectObjects = true;
    QList<PlanMarkup> markupList;
    QList<PlanMeasurementPtr> measurementList;
    QList<ZarnRoom> roomList;
    QList<PlanProjectObject> projectObjectList;
    // The display id of each project object by its id ("M-0007").
    QHash<QString, QString> displayIds;
    bool showAllMeasurementLabels = true;
};

// The paint call for the export: rooms, then measurements, then markups, then project objects,
// each only when its layer is chosen and none with a selection.
PlanExportPaint planExportLayerPaint(PlanExportLayers layers);

// The proposed name of the export of a plan file: "Grundriss_OG1.PDF" gives
// "Grundriss_OG1_mit_Markups.pdf".
QString planExportFileName(const QString& planPath);
// The message once the export is saved, naming the plan pages it could not render.
QString planExportSavedMessage(const QList<int>& skippedPageNumbers);
