#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <functional>

// A transparent ARGB raster at 96 dpi that the overlay painters draw into, and pixel helpers.
namespace OverlayImage {

inline QImage paint(int w, int h, const std::function<void(QPainter&)>& draw)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return image;
}

inline int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

// Non-premultiplied colour of a pixel.
inline QColor colorAt(const QImage& image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}

inline bool blank(const QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

inline bool blank(const QImage& image)
{
    return blank(image, image.rect());
}

// The smallest rectangle holding every pixel that is not fully transparent; empty when none is.
inline QRect painted(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Whether the pixel's colour is close to the opaque colour c (alpha ignored).
inline bool near(const QColor& pixel, const QColor& c, int tolerance = 40)
{
    return std::abs(pixel.red() - c.red()) <= tolerance && std::abs(pixel.green() - c.green()) <= tolerance &&
           std::abs(pixel.blue() - c.blue()) <= tolerance;
}

} // namespace OverlayImage
