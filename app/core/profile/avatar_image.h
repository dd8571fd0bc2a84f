#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

// The square of a source image that becomes the profile picture, in pixels.
struct AvatarCrop {
    int left = 0;
    int top = 0;
    int side = 0;

    // The square the crop view's circle shows: offsets -1 … +1 move it from one edge to the
    // other (0 centred), a zoom of z shows 1/z of the shorter side (below 1 counts as 1).
    static AvatarCrop fromView(int width, int height, double offsetX, double offsetY, double zoom);

    friend bool operator==(const AvatarCrop&, const AvatarCrop&) = default;
};

// The longest side a chosen picture keeps for cropping.
inline constexpr int avatarSourceMaxSide = 2048;
// The side of every stored profile picture.
inline constexpr int avatarSide = 512;
inline constexpr int avatarJpegQuality = 86;

// A chosen picture decoded by its content, turned upright by its EXIF orientation and scaled
// down (area average) to at most 2048 pixels on the longer side; none when it does not decode.
std::optional<QImage> decodeAvatarSource(const QByteArray& bytes);

// The profile picture: the square (clamped into the image) cut out, scaled to 512 × 512 and
// encoded as JPEG of quality 86.
QByteArray cropAvatarImage(const QImage& image, const AvatarCrop& crop);
