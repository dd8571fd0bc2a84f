#pragma once

#include "cad/painting/cad_paint_input.h"
#include "cad/painting/cad_render_snapshot.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QSize>
#include <utility>
#include <vector>

class QPainter;
class CadTextGrid;

// The drawing's canvas: background, line work, selection and move preview, texts, markups, the
// active tool's overlay and the rubber band, in this order. `paint` draws all of it in one pass
// and is the reference; the tiled canvas composes the same layers from tiles painted by workers
// with the same functions, so its pixels are the reference's.
//
// Line work and selection are drawn on a device pixel grid fixed to the view's offset (the
// canvas grid): canvas pixel = phase + scene point × scale with y down, view pixel = canvas pixel
// + shift, phase the fraction and shift the whole pixels of the offset. Coordinates stay in
// doubles up to the pixel; the raster engine sees only what lies near the image.
class CadPainter {
public:
    static constexpr quint32 orange = 0xFFFF6B14; // selection, move and copy
    static constexpr quint32 red = 0xFFE5484D;    // measuring and drawing tools
    static constexpr quint32 green = 0xFF12A150;  // snapped cursor
    static constexpr quint32 blue = 0xFF1E7FD6;   // rubber band
    static constexpr int maxTexts = 2500;
    static constexpr double moveOpacity = 0.55;

    struct Grid {
        double scale = 1; // device pixels per drawing unit
        QPointF phase;
        QPoint shift;
        double ratio = 1;
    };
    static Grid gridOf(double scale, QPointF offset, double ratio);

    // The reference picture of size (screen pixels) at the device pixel ratio.
    static void paint(QPainter& painter, const CadPaintInput& input, QSize size, double ratio = 1);

    // How a drawing colour (0xRRGGBB) shows on the background; light colours are darkened on
    // white. Cached for the process, safe on any thread.
    static QColor displayColor(quint32 rgb, bool dark);

    // The visible batches of the scene; batch infos of `previous` are kept for unchanged arrays.
    static CadLineSnapshot lineSnapshot(const CadScene& scene, bool dark, quint32 background,
                                        const CadLineSnapshot* previous = nullptr);
    // Line work into an RGB32 image (filled with the background first) whose top left is the
    // canvas pixel origin.
    static void paintLines(QImage& image, QPoint origin, const CadLineSnapshot& lines, const Grid& grid);
    // Segments of width device pixels with round caps, antialiased, in an opaque colour over a
    // premultiplied image; false when none meets it.
    static bool paintSegments(QImage& image, QPoint origin, const std::vector<float>& segments, const Grid& grid,
                              double width, QColor color);
    // The view pixels a move preview lies shifted by.
    static QPoint previewShift(QPointF moveOffset, const Grid& grid);

    // The scene's texts drawn in a view: not hidden, 4 pixels high or more, on a visible layer,
    // the insertion point at most 400 pixels left or right and 200 above or below the canvas;
    // the first maxTexts of them in scene order. The grid, when given, finds them faster.
    static std::vector<size_t> chooseTexts(const CadScene& scene, double scale, QPointF offset, QSizeF size,
                                           const CadTextGrid* grid = nullptr);
    static std::vector<CadTextDraw> textDraws(const CadScene& scene, const std::vector<size_t>& chosen,
                                              const std::vector<CadTextPtr>& selected, bool dark);
    // The font's pixel height of a text hs screen pixels high, in whole device pixels.
    static int textPixels(double hs, double ratio);
    // Texts into a transparent image; false when none meets it.
    static bool paintTexts(QImage& image, QPoint origin, const std::vector<CadTextDraw>& texts, const Grid& grid);

    // Markups, the running stroke, the two-click preview, the tool overlay and the rubber band,
    // in screen pixels.
    static void paintOverlay(QPainter& painter, const CadPaintInput& input);
    static void paintMarkup(QPainter& painter, CadMarkupKind kind, const std::vector<QPointF>& points, QColor color,
                            const QString& text, bool selected = false);
    // The cloud over a rectangle: half-circle bumps along each side, bulging outwards.
    static QPainterPath cloudPath(const QRectF& rect);
    static double cloudBump(const QRectF& rect);
    static int bumpsAlong(double length, double bump);
    // The length labels of the measuring tools: centre and text per segment, the rubber-band
    // segment to the pointer last.
    static std::vector<std::pair<QPointF, QString>> measureLabels(const CadPaintInput& input);
    // "12,35 m".
    static QString lengthLabel(double meters);
};
