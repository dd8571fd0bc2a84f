/*
 * Finds where two revisions of a plan page differ and builds the transform that lays one over the
 * other. The comparison renders both pages to one raster size, compares grey values pixel by pixel
 * into an added and a removed mask, thickens each mask, gathers connected pixels into rectangles
 * and scales these back to points of the new page. Alignment runs in two directions: the matrix
 * maps old to new for its caller, while the comparison walks the new raster and looks up the
 * matching old position.
 */
#include "core/plan/revision_change_detector.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/pdf/pdf_engine.h"

namespace {

const QString invalidSizeMessage = QStringLiteral("Eine PDF-Seite besitzt keine gültige Größe.");
const QString formatMessage =
    QStringLiteral("Die Seitenformate unterscheiden sich. Bitte die Revisionen zuerst ausrichten.");
const QString renderMessage = QStringLiteral("Die Revisionen konnten nicht für den Vergleich gerendert werden.");

// The radius, margin and minimum sizes below count raster pixels, so another long side changes how
// large a change on the page they stand for.
constexpr int rasterLongSide = 1400;
constexpr int rasterMinSide = 360;
// A difference must exceed this on the 0 to 255 grey scale; exactly 42 still counts as unchanged.
constexpr int greyThreshold = 42;
constexpr int dilationRadius = 2;
constexpr int regionMargin = 5;
constexpr int minRegionPixels = 18;
constexpr int minRegionSpan = 3;

// Maps a position on the new page back onto the old page.
class Similarity {
public:
    Similarity(const QPointF& old1, const QPointF& old2, const QPointF& new1, const QPointF& new2)
        : m_old1(old1), m_new1(new1)
    {
        const QPointF vo = old2 - old1;
        const QPointF vn = new2 - new1;
        const double lengthOld = std::hypot(vo.x(), vo.y());
        // Old points that practically coincide give no usable length to divide by, so the scale
        // stays 1.
        m_scale = lengthOld > 0.0001 ? std::hypot(vn.x(), vn.y()) / lengthOld : 1.0;
        m_rotation = std::atan2(vn.y(), vn.x()) - std::atan2(vo.y(), vo.x());
    }

    // Undoes the alignment: take off new1, turn back, divide by the scale, add old1. With old
    // points (0,0) and (10,0) and new points (5,5) and (5,25) the scale is 2 and the turn 90°, so
    // new (5,25) leads to (0,20), then (20,0), then old (10,0).
    QPointF newToOld(double x, double y) const
    {
        const double qx = x - m_new1.x();
        const double qy = y - m_new1.y();
        const double c = std::cos(-m_rotation);
        const double s = std::sin(-m_rotation);
        return {(qx * c - qy * s) / m_scale + m_old1.x(), (qx * s + qy * c) / m_scale + m_old1.y()};
    }

private:
    QPointF m_old1;
    QPointF m_new1;
    double m_scale = 1;
    double m_rotation = 0;
};

bool validSide(double value)
{
    return std::isfinite(value) && value > 0;
}

int grey(QRgb pixel)
{
    // The weights add up to 1000, so the integer result stays within 0 to 255 and pure white gives
    // exactly 255.
    return (299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel)) / 1000;
}

// A raster index from a position; -1 when it falls outside 0 … size − 1 (or is not a number).
int rasterIndex(double value, int size)
{
    if (!std::isfinite(value))
        return -1;
    const double rounded = std::round(value);
    // The range is tested on the double, because converting an out-of-range double to int is
    // undefined. With size 100, −0.4 still gives 0, while 99.5 rounds to 100 and gives −1.
    return rounded >= 0 && rounded < size ? int(rounded) : -1;
}

// Sets a square of 5 × 5 pixels around every marked one, cut off at the raster edge, so that
// broken strokes grow together: marked pixels 5 columns apart in one row touch afterwards, 6 apart
// leave a gap. The source mask stays unchanged, otherwise grown pixels would grow again.
std::vector<uint8_t> dilate(const std::vector<uint8_t>& mask, int width, int height)
{
    std::vector<uint8_t> result(mask.size(), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = mask.data() + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            if (!row[x])
                continue;
            const int top = std::max(0, y - dilationRadius);
            const int bottom = std::min(height - 1, y + dilationRadius);
            const int left = std::max(0, x - dilationRadius);
            const int right = std::min(width - 1, x + dilationRadius);
            for (int yy = top; yy <= bottom; ++yy)
                std::fill_n(result.data() + size_t(yy) * width + left, right - left + 1, uint8_t(1));
        }
    }
    return result;
}

// Connected areas of the mask as pixel rectangles with a margin, in the order of their first pixel.
QList<QRect> components(const std::vector<uint8_t>& mask, int width, int height)
{
    QList<QRect> regions;
    std::vector<uint8_t> visited(mask.size(), 0);
    std::vector<int> queue;
    const int total = width * height;
    // The scan runs row by row and ends once the limit is reached, so areas starting further down
    // are then left out.
    for (int start = 0; start < total && regions.size() < RevisionChangeDetector::maxRegionsPerKind; ++start) {
        if (!mask[start] || visited[start])
            continue;
        queue.clear();
        queue.push_back(start);
        // Marked when queued and not when processed, so a pixel reached from several neighbours
        // enters the queue once.
        visited[start] = 1;
        int minX = start % width, maxX = minX, minY = start / width, maxY = minY;
        for (size_t head = 0; head < queue.size(); ++head) {
            const int index = queue[head];
            const int x = index % width;
            const int y = index / width;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            const auto visit = [&](int next) {
                if (mask[next] && !visited[next]) {
                    visited[next] = 1;
                    queue.push_back(next);
                }
            };
            // The edge tests keep the index inside the mask and inside its row: at x = 0, index −
            // 1 would be the last pixel of the row above. Only the four direct neighbours connect,
            // diagonal contact does not.
            if (x > 0)
                visit(index - 1);
            if (x + 1 < width)
                visit(index + 1);
            if (y > 0)
                visit(index - width);
            if (y + 1 < height)
                visit(index + width);
        }
        // The mask is already dilated here. A lone differing pixel away from the edge arrives as
        // 25 pixels with a span of 4 and passes; in a corner it arrives as 9 pixels and is
        // dropped.
        if (queue.size() < size_t(minRegionPixels) || maxX - minX < minRegionSpan || maxY - minY < minRegionSpan)
            continue;
        const int left = std::max(0, minX - regionMargin);
        const int top = std::max(0, minY - regionMargin);
        const int right = std::min(width, maxX + regionMargin);
        const int bottom = std::min(height, maxY + regionMargin);
        // QRect takes inclusive corners while right and bottom are exclusive bounds. An area over
        // columns 20 to 30 gives left 15 and right 35, so the rectangle covers columns 15 to 34.
        regions.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    }
    return regions;
}

QImage renderForComparison(const RevisionChangePage& page, const QSize& raster)
{
    if (!page.render)
        return {};
    QImage image = page.render(raster.width(), raster.height(), 0xFFFFFFFF);
    // The comparison indexes both images with one width and height, so an image of another size
    // counts as a failed render.
    if (image.isNull() || image.size() != raster)
        return {};
    // Rows are later read as 32-bit QRgb values, which needs one of these two layouts.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    return image;
}

} // namespace

RevisionChangePage RevisionChangePage::fromPdf(const PdfEngine& engine, int pageIndex)
{
    const QSizeF size = engine.pageSize(pageIndex);
    return {size.width(), size.height(),
            [&engine, pageIndex](int w, int h, QRgb background) { return engine.render(pageIndex, w, h, background); }};
}

std::optional<QTransform> RevisionAlignmentService::matrix(const QPointF& new1, const QPointF& new2,
                                                           const QPointF& old1, const QPointF& old2)
{
    const QPointF vo = old2 - old1;
    const QPointF vn = new2 - new1;
    const double distance = std::hypot(vo.x(), vo.y());
    // Written as a negated test so that a NaN distance is refused as well.
    if (!(distance >= 1))
        return std::nullopt;
    const double angle = std::atan2(vn.y(), vn.x()) - std::atan2(vo.y(), vo.x());
    const double scale = std::hypot(vn.x(), vn.y()) / distance;
    QTransform transform;
    // QTransform applies the call made last to a point first: the point is moved by −old1, scaled,
    // turned and then moved to new1. Another order would no longer lay old1 onto new1.
    transform.translate(new1.x(), new1.y());
    transform.rotateRadians(angle);
    transform.scale(scale, scale);
    transform.translate(-old1.x(), -old1.y());
    return transform;
}

// Brings the longer side to 1400 and lifts a short side to at least 360. A page of 842 × 595
// becomes 1400 × 989; one of 3000 × 300 would get 140 and is lifted to 360, so the two axes may
// have different scales.
QSize RevisionChangeDetector::rasterSize(double width, double height)
{
    const double k = rasterLongSide / std::max(width, height);
    return {std::max(rasterMinSide, int(std::round(width * k))), std::max(rasterMinSide, int(std::round(height * k)))};
}

QList<RevisionChangeRegion> RevisionChangeDetector::detect(const RevisionChangePage& newPage,
                                                           const QList<QPointF>& newPoints,
                                                           const RevisionChangePage& oldPage,
                                                           const QList<QPointF>& oldPoints)
{
    if (!validSide(oldPage.width) || !validSide(oldPage.height) || !validSide(newPage.width) ||
        !validSide(newPage.height))
        throw RevisionChangeDetectionException(invalidSizeMessage);
    // Only the side ratio is compared, not the size, since both pages are stretched onto the same
    // raster. Ratios of 1.414 and 0.707, landscape against portrait, are refused.
    if (std::abs(oldPage.width / oldPage.height - newPage.width / newPage.height) > 0.015)
        throw RevisionChangeDetectionException(formatMessage);

    const QSize raster = rasterSize(newPage.width, newPage.height);
    const int w = raster.width();
    const int h = raster.height();
    const QImage oldImage = renderForComparison(oldPage, raster);
    const QImage newImage = renderForComparison(newPage, raster);
    if (oldImage.isNull() || newImage.isNull())
        throw RevisionChangeDetectionException(renderMessage);

    std::optional<Similarity> alignment;
    if (newPoints.size() == 2 && oldPoints.size() == 2)
        alignment.emplace(oldPoints[0], oldPoints[1], newPoints[0], newPoints[1]);

    std::vector<uint8_t> added(size_t(w) * h, 0);
    std::vector<uint8_t> removed(size_t(w) * h, 0);
    for (int i = 0; i < h; ++i) {
        const QRgb* newRow = reinterpret_cast<const QRgb*>(newImage.constScanLine(i));
        const QRgb* sameOldRow = reinterpret_cast<const QRgb*>(oldImage.constScanLine(i));
        for (int j = 0; j < w; ++j) {
            // White stands for old positions outside the old page, so new ink lying there counts
            // as added.
            int oldGrey = 255;
            if (!alignment) {
                oldGrey = grey(sameOldRow[j]);
            } else {
                // Goes from raster pixel to points of the new page, through the alignment to
                // points of the old page, and from there to a pixel of the old raster.
                const QPointF old = alignment->newToOld(newPage.width * j / w, newPage.height * i / h);
                const int column = rasterIndex(old.x() / oldPage.width * w, w);
                const int row = rasterIndex(old.y() / oldPage.height * h, h);
                if (column >= 0 && row >= 0)
                    oldGrey = grey(reinterpret_cast<const QRgb*>(oldImage.constScanLine(row))[column]);
            }
            // Positive means the new page is darker: old white 255 against new black 0 gives 255,
            // which is added ink. The reverse gives −255, removed ink.
            const int difference = oldGrey - grey(newRow[j]);
            if (difference > greyThreshold)
                added[size_t(i) * w + j] = 1;
            else if (difference < -greyThreshold)
                removed[size_t(i) * w + j] = 1;
        }
    }

    QList<RevisionChangeRegion> result;
    const double sx = newPage.width / w;
    const double sy = newPage.height / h;
    const auto collect = [&](const std::vector<uint8_t>& mask, bool isAdded) {
        for (const QRect& r : components(dilate(mask, w, h), w, h)) {
            // QRect::right() and bottom() name the last pixel inside, so one is added to reach the
            // outer edge before scaling to points.
            const double right = r.right() + 1;
            const double bottom = r.bottom() + 1;
            result.append({QRectF(QPointF(r.left() * sx, r.top() * sy), QPointF(right * sx, bottom * sy)), isAdded});
        }
    };
    collect(added, true);
    collect(removed, false);
    return result;
}
