/*
 * Turns a chosen picture into the square JPEG used as profile picture. The bytes are decoded and
 * limited in size first, fromView translates offsets and zoom into a square of pixels, and
 * cropAvatarImage cuts that square out and encodes it. The crop must be computed from the size of
 * the same image it is applied to, since its numbers are pixels of that image.
 */
#include "core/profile/avatar_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtDebug>
#include <algorithm>
#include <cmath>

namespace {

// Halves away from zero.
int roundHalfAway(double value)
{
    return int(std::lround(value));
}

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// Half the spare length is both the centred position and the reach of the offset: length 2000,
// side 500 and offset 0.5 give 750 + 375 = 1125. A non-finite offset counts as 0, and side must
// not exceed length.
int placed(int length, int side, double offset)
{
    const double room = double(length - side) / 2;
    return std::clamp(roundHalfAway(room + std::clamp(finiteOr(offset, 0), -1.0, 1.0) * room), 0, length - side);
}

} // namespace

AvatarCrop AvatarCrop::fromView(int width, int height, double offsetX, double offsetY, double zoom)
{
    const int base = std::min(width, height);
    if (base <= 0)
        return {};
    const double z = std::max(1.0, finiteOr(zoom, 1));
    const int side = std::clamp(roundHalfAway(base / z), 1, base);
    return {placed(width, side, offsetX), placed(height, side, offsetY), side};
}

std::optional<QImage> decodeAvatarSource(const QByteArray& bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        qDebug().noquote() << QStringLiteral("Bild nicht lesbar: ") + reader.errorString();
        return std::nullopt;
    }
    if (std::max(image.width(), image.height()) > avatarSourceMaxSide) {
        // Qt's smooth downscale averages the covered source pixels.
        image = image.width() < image.height() ? image.scaledToHeight(avatarSourceMaxSide, Qt::SmoothTransformation)
                                               : image.scaledToWidth(avatarSourceMaxSide, Qt::SmoothTransformation);
    }
    return image;
}

QByteArray cropAvatarImage(const QImage& image, const AvatarCrop& crop)
{
    if (image.isNull())
        return {};
    // The side is settled first because the bounds of left and top depend on it; a default crop
    // with side 0 becomes one pixel.
    const int side = std::clamp(crop.side, 1, std::min(image.width(), image.height()));
    const int left = std::clamp(crop.left, 0, image.width() - side);
    const int top = std::clamp(crop.top, 0, image.height() - side);
    QImage square = image.copy(left, top, side, side);
    if (side != avatarSide)
        square = square.scaled(avatarSide, avatarSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: see-through parts become white, not black.
    QImage flat(square.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The block ends the painter before the image is read for encoding.
        QPainter painter(&flat);
        painter.drawImage(0, 0, square);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(avatarJpegQuality);
    if (!writer.write(flat))
        return {};
    return out;
}
