/*
 * Decides for each frame whether the picture held from the last one can be shifted and reused or
 * has to be drawn again in full. prepare swaps in the new key, anchor and roundings, compares them
 * with the previous ones and, on a match, moves the pixels in place and returns just the strip the
 * move uncovered. The caller must draw the returned region, as the image holds stale pixels there.
 */
#include "planviewer/controls/pdf_view_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Moves the image's content by delta, leaving what comes into view as it was.
void shiftImage(QImage& image, const QPoint& delta)
{
    const int bytesPerPixel = image.depth() / 8;
    const int width = image.width() - std::abs(delta.x());
    const int height = image.height();
    if (width <= 0 || std::abs(delta.y()) >= height)
        return;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // A shift right by 3 gives from 0 and to 3 pixels, a shift left by 3 the reverse. memmove
    // copes with source and target overlapping within a row.
    const qsizetype from = qsizetype(std::max(0, -delta.x())) * bytesPerPixel;
    const qsizetype to = qsizetype(std::max(0, delta.x())) * bytesPerPixel;
    const size_t bytes = size_t(width) * size_t(bytesPerPixel);
    const auto move = [&](int y) {
        std::memmove(bits + y * stride + to, bits + (y - delta.y()) * stride + from, bytes);
    };
    // Rows whose source lies above them are moved from the bottom up, and the other way round.
    if (delta.y() > 0) {
        for (int y = height - 1; y >= delta.y(); --y)
            move(y);
    } else {
        for (int y = 0; y < height + delta.y(); ++y)
            move(y);
    }
}

} // namespace

QRegion PdfViewFrame::prepare(const QSize& pixels, double ratio, const std::optional<Key>& key, const QPointF& anchor,
                              const QList<double>& roundings)
{
    const QRect whole(QPoint(0, 0), pixels);
    if (m_image.size() != pixels || m_image.format() != QImage::Format_ARGB32_Premultiplied) {
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage starts with undefined pixels, so no earlier key may match it.
        m_key.reset();
    }
    m_image.setDevicePixelRatio(ratio);
    const std::optional<Key> before = std::exchange(m_key, key);
    const QPointF anchorBefore = std::exchange(m_anchor, anchor);
    const QList<double> roundingsBefore = std::exchange(m_roundings, roundings);
    const bool roundedAlike = roundings.size() == roundingsBefore.size() &&
                              std::equal(roundings.cbegin(), roundings.cend(), roundingsBefore.cbegin(),
                                         [](double a, double b) { return std::abs(a - b) <= wholePixelTolerance; });
    const QPointF move = anchor - anchorBefore;
    const QPoint step(int(std::lround(move.x())), int(std::lround(move.y())));
    const bool byWholePixels =
        std::abs(move.x() - step.x()) <= wholePixelTolerance && std::abs(move.y() - step.y()) <= wholePixelTolerance;
    if (!key || !before || !(*before == *key) || !byWholePixels || !roundedAlike ||
        std::abs(step.x()) >= pixels.width() || std::abs(step.y()) >= pixels.height()) {
        ++m_whole;
        return whole;
    }
    ++m_reused;
    if (step.isNull())
        return {};
    shiftImage(m_image, step);
    // 100 x 80 pixels moved by (0, -10) leave rows 70 to 79 to draw.
    return QRegion(whole) - QRegion(whole.translated(step));
}

QRegion PdfViewFrame::logicalCover(const QRegion& device, double ratio)
{
    if (ratio == 1)
        return device;
    QRegion logical;
    // Rounded outwards: at ratio 1.5, device pixels 1 to 3 span 0.67 to 2.67 and become 0 to 3.
    for (const QRect& rect : device)
        logical += QRectF(QPointF(rect.topLeft()) / ratio, QSizeF(rect.size()) / ratio).toAlignedRect();
    return logical;
}
