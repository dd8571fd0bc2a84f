#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRegion>
#include <QSize>
#include <optional>

// The pages of a PDF viewer as last drawn, in device pixels, kept between frames: while the view
// only moves by whole device pixels, the same image moves with it and only the part the move
// exposes is drawn again. Every pixel is drawn as a full draw would: what decides the picture
// besides the position (document, zoom, tiles held, tint, paint hooks) is in the key, and any
// other change of it draws the whole frame.
class PdfViewFrame {
public:
    struct Key {
        quint64 document = 0;
        // Counts the changes of what the paint hooks draw.
        quint64 hooks = 0;
        int hookCount = 0;
        // Counts the changes of the tiles held.
        quint64 tiles = 0;
        double zoom = 0;
        double ratio = 0;
        QSize pixels;
        std::optional<QRgb> tint;
        // Whether the view is moved by a paint transform (only a move is kept).
        bool transformed = false;
        // The pages shown.
        QList<int> pages;

        bool operator==(const Key&) const = default;
    };

    // A move by less than this off whole device pixels still counts as whole: the transforms are
    // worked out afresh for each frame and carry rounding noise far below what a pixel shows.
    static constexpr double wholePixelTolerance = 1e-6;

    // Makes the image ready for a frame of the key whose layout origin lies at anchor (device
    // pixels) and gives the device pixels to draw: all of them unless the frame before had the
    // same key and the view moved by whole pixels since, with every position the paint rounds to
    // whole pixels rounded the same way. roundings holds those positions' rounded value less the
    // exact one: a move that turns one of them the other way draws the whole frame. No key: the
    // frame is drawn whole and not kept for reuse.
    QRegion prepare(const QSize& pixels, double ratio, const std::optional<Key>& key, const QPointF& anchor,
                    const QList<double>& roundings);
    // The region in logical pixels that covers the device pixels.
    static QRegion logicalCover(const QRegion& device, double ratio);
    // The next frame is drawn whole.
    void invalidate() { m_key.reset(); }
    // The same, and the image's memory is given back.
    void release()
    {
        m_key.reset();
        m_image = QImage();
    }
    QImage& image() { return m_image; }
    const QImage& image() const { return m_image; }
    // Frames that reused the image and frames drawn whole since the frame was made.
    qint64 reusedFrames() const { return m_reused; }
    qint64 wholeFrames() const { return m_whole; }

private:
    QImage m_image;
    std::optional<Key> m_key;
    QPointF m_anchor;
    QList<double> m_roundings;
    qint64 m_reused = 0;
    qint64 m_whole = 0;
};
