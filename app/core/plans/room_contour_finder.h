#pragma once

#include "core/plans/plan_text_word.h"

#include <QList>
#include <QPointF>
#include <cstdint>
#include <optional>
#include <vector>

struct RoomContourFinderTestAccess;

// One room stamp to place: its text box and letter height in image pixels (y downwards) and the
// floor area it declares. A stamp without a box has the empty box at the origin.
struct RoomContourRequest {
    PlanPageBox box;
    double textHeight = 0;
    double areaSquareMeters = 0;
};

// A rendered page (4 bytes per pixel: blue, green, red, alpha; rows top to bottom) with the
// character boxes of its text and the stamps to place, all in image pixels.
struct RoomContourInput {
    std::vector<std::uint8_t> pixels;
    std::int64_t width = 0;
    std::int64_t height = 0;
    double metersPerPixel = 0;
    QList<PlanPageBox> textBoxes;
    QList<RoomContourRequest> requests;
    double tolerance = 0.1;
};

// An opening of a room to the outside, on one horizontal or vertical line, in image pixels.
struct RoomWindowGap {
    QPointF start;
    QPointF end;
    double widthMeters = 0;
};

// The outline found for one stamp (pixel corners in image pixels), found area ÷ declared area,
// and its window gaps.
struct RoomContourResult {
    QList<QPointF> contour;
    double ratio = 0;
    QList<RoomWindowGap> windows;
};

// Finds the enclosed room around each stamp on a wall raster of the page by closing openings
// with growing wall dilations and flood-filling from seeds around the stamp. Pure and
// synchronous: it keeps no state between calls.
class RoomContourFinder {
public:
    // Pixels per PDF point so that one pixel covers 25 mm at 1:scaleDenominator, with the longer
    // image side kept between 1400 and 4000 pixels.
    static double renderScale(double scaleDenominator, double pageWidth, double pageHeight);
    // One entry per request, in request order; none where no room was found for the stamp.
    static QList<std::optional<RoomContourResult>> find(const RoomContourInput& input);

private:
    friend struct RoomContourFinderTestAccess;
    struct Work;
    struct Region;

    using Raster = std::vector<std::uint8_t>;

    static Raster erode(const Raster& raster, std::int64_t width, std::int64_t height);
    static Raster dilate(const Raster& raster, std::int64_t width, std::int64_t height, std::int64_t radius);
    static bool fill(Work& work, const Raster& raster, std::int64_t seed, std::int64_t limit, Region& region);
    static QList<RoomWindowGap> windowGaps(Work& work, const Raster& sealedRaster, const Raster& mask,
                                           std::int64_t maskLeft, std::int64_t maskTop, std::int64_t maskWidth,
                                           std::int64_t maskHeight, std::int64_t sealedRadius);
    static bool reachesOutside(Work& work, const Raster& sealedRaster, std::int64_t pixel);
    static bool doorSwingAt(const Work& work, double hingeX, double hingeY, double alongX, double alongY, double awayX,
                            double awayY, double radius);
};
