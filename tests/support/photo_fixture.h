#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

// Camera-sized photos for tests, made cheaply.
namespace ZarnPhotoFixture {

// A colour JPEG of the size in one flat colour, so even 8000 × 6000 pixels stay small; comment
// segments after the start marker bring it to at least atLeast bytes, as a camera file of that
// size.
inline QByteArray flatJpeg(int width, int height, qsizetype atLeast = 0, const QColor& colour = QColor(200, 60, 40))
{
    QByteArray bytes;
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 60);
    }
    QByteArray comments;
    while (bytes.size() + comments.size() < atLeast) {
        const int length = 65000;
        comments.append(char(0xFF)).append(char(0xFE));
        comments.append(char(length >> 8)).append(char(length & 0xFF));
        comments.append(QByteArray(length - 2, 'c'));
    }
    return bytes.left(2) + comments + bytes.mid(2);
}

// A PNG of the size in one flat colour.
inline QByteArray flatPng(int width, int height, const QColor& colour = QColor(200, 60, 40))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace ZarnPhotoFixture
