/*
 * Checks the three steps that turn a chosen picture into a stored avatar. AvatarCrop::fromView()
 * works out the visible square, decodeAvatarSource() turns the picture upright and caps its longer
 * side at 2048 pixels, and cropAvatarImage() cuts the square out and encodes it as a 512-pixel
 * JPEG. Most test pictures are drawn in memory with a red left and a blue right half, so that a
 * wrong turn or cut shows in a few pixels. Colours are compared with a tolerance because JPEG is
 * lossy.
 */
#include "core/profile/avatar_image.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// A quality of -1 leaves the choice to Qt's writer; the byte comparisons further down pass 86 and
// 85.
QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return out;
}

// The JPEG with an EXIF block whose only entry is the orientation tag (0x0112) with `orientation`.
QByteArray withOrientation(const QByteArray& jpeg, quint16 orientation)
{
    // The lengths are given because the literals contain zero bytes, at which a plain C string
    // would end. `MM` declares big-endian order, so the high byte of the orientation goes first
    // below.
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01", 10);
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray(6, '\0');
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The length field counts its own two bytes but not the marker: 6 + 26 bytes of payload give
    // 34, written as 0x00 0x22.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    // The segment goes right behind the two-byte start marker, ahead of whatever the encoder wrote
    // next.
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

// Left half red, right half blue.
QImage halves(int width, int height)
{
    // With an odd width the middle column stays blue, since `width / 2` rounds down.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

// Alpha is ignored and each colour channel may be off by up to 39, which leaves room for JPEG loss
// and scaling while red, blue and white stay apart.
bool near(QRgb a, QColor b)
{
    return std::abs(qRed(a) - b.red()) < 40 && std::abs(qGreen(a) - b.green()) < 40 &&
           std::abs(qBlue(a) - b.blue()) < 40;
}

TEST(AvatarCropTest, TheSquareTheCircleShows)
{
    struct Case {
        int width, height;
        double x, y, zoom;
        AvatarCrop expected;
    };
    // The side is the shorter edge divided by the zoom, and an offset from -1 to 1 moves the
    // square across the space left over. For 1000 × 600 at zoom 3 the side is 200, with 800 pixels
    // left sideways and 400 downwards, so 0.5 gives 400 · 1.5 = 600 and -0.5 gives 200 · 0.5 =
    // 100. A picture without width gives an empty square.
    const Case cases[] = {
        {1000, 600, 0, 0, 1, {200, 0, 600}},
        {1000, 600, -1, 0, 1, {0, 0, 600}},
        {1000, 600, 1, 0, 1, {400, 0, 600}},
        {1000, 600, 0, 0, 4, {425, 225, 150}},
        {1000, 600, -5, 7, 0.25, {0, 0, 600}}, // offsets clamp, a zoom below 1 counts as 1
        {600, 1000, 0, 1, 1, {0, 400, 600}},   // portrait: the vertical offset moves it
        {1000, 600, 0.5, -0.5, 3, {600, 100, 200}},
        {1000, 600, 0, 0, 1e9, {500, 300, 1}}, // never smaller than one pixel
        {1001, 600, 0, 0, 1, {201, 0, 600}},   // halves round away from zero: 200.5 → 201
        {0, 600, 0, 0, 1, {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvatarCrop::fromView(c.width, c.height, c.x, c.y, c.zoom), c.expected)
            << c.width << "x" << c.height << " " << c.x << "," << c.y << " zoom " << c.zoom;
}

TEST(AvatarImageTest, DecodingTurnsUprightAndBoundsTheSize)
{
    // A landscape photo whose orientation tag asks for a quarter turn clockwise (EXIF 6).
    const QByteArray photo = withOrientation(encoded(halves(4000, 3000), "jpeg"), 6);
    {
        // Makes sure Qt understands the handmade tag; otherwise a wrong size below could not be
        // told from a wrong test picture. QBuffer needs a writable array, hence the copy.
        QByteArray copy = photo;
        QBuffer buffer(&copy);
        QImageReader reader(&buffer);
        ASSERT_EQ(reader.transformation(), QImageIOHandler::TransformationRotate90) << "no orientation tag written";
    }
    const std::optional<QImage> upright = decodeAvatarSource(photo);
    ASSERT_TRUE(upright);
    // 4000 × 3000 shrinks to 2048 × 1536, and the quarter turn swaps the sides.
    EXPECT_EQ(upright->size(), QSize(1536, 2048));
    // Turned clockwise, the red left half is on top.
    EXPECT_TRUE(near(upright->pixel(768, 100), Qt::red));
    EXPECT_TRUE(near(upright->pixel(768, 1950), Qt::blue));

    // A picture exactly at the limit keeps its size.
    const std::optional<QImage> square = decodeAvatarSource(encoded(halves(2048, 2048), "png"));
    ASSERT_TRUE(square);
    EXPECT_EQ(square->size(), QSize(2048, 2048));
    const std::optional<QImage> wide = decodeAvatarSource(encoded(halves(3000, 1000), "png"));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width(), 2048);
    // 1000 · 2048 / 3000 is 682.67, so one pixel of rounding is allowed.
    EXPECT_NEAR(wide->height(), 683, 1);

    // Known by its content, whatever it is called; anything else is no picture.
    EXPECT_FALSE(decodeAvatarSource(QByteArray("GIF89a kein Bild")));
    EXPECT_FALSE(decodeAvatarSource(QByteArray()));
}

TEST(AvatarImageTest, TheStoredPictureIsA512SquareJpeg)
{
    const QImage source = halves(1000, 600);
    // One square fits, one must be enlarged and one lies far outside the 1000 × 600 source; the
    // result is 512 × 512 for all three.
    for (const AvatarCrop& crop : {AvatarCrop{200, 0, 512}, AvatarCrop{480, 280, 40}, AvatarCrop{900, 900, 5000}}) {
        const QByteArray jpeg = cropAvatarImage(source, crop);
        QByteArray copy = jpeg;
        QBuffer buffer(&copy);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        const QImage back = reader.read();
        EXPECT_EQ(back.size(), QSize(512, 512)) << crop.left << " " << crop.side;
    }
    // A 40-pixel square across the middle: red left, blue right, scaled up.
    const QImage middle = QImage::fromData(cropAvatarImage(source, {480, 280, 40}));
    // The square covers columns 480 to 519 and the colours meet at 500, which lands on column 256
    // of the result; 50 and 460 lie well to either side.
    EXPECT_TRUE(near(middle.pixel(50, 256), Qt::red));
    EXPECT_TRUE(near(middle.pixel(460, 256), Qt::blue));
    // What shows through becomes white, not black.
    QImage clear(100, 100, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    // JPEG has no alpha, so transparent pixels have to be laid over a colour before encoding.
    EXPECT_TRUE(near(QImage::fromData(cropAvatarImage(clear, {0, 0, 100})).pixel(10, 10), Qt::white));
    EXPECT_TRUE(cropAvatarImage(QImage(), {0, 0, 10}).isEmpty());
    // A 512-pixel square is encoded as it is, at quality 86.
    QImage square(512, 512, QImage::Format_RGB32);
    square.fill(Qt::darkCyan);
    // The diagonal gives the encoder detail to lose, so that qualities 86 and 85 produce different
    // bytes.
    for (int i = 0; i < 512; ++i)
        square.setPixel(i, i, qRgb(250, 200, 10));
    EXPECT_EQ(cropAvatarImage(square, {0, 0, 512}), encoded(square, "jpeg", 86));
    EXPECT_NE(cropAvatarImage(square, {0, 0, 512}), encoded(square, "jpeg", 85));
}

TEST(AvatarImageTest, TheJpegQualityIs86)
{
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    if (identify.isEmpty())
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("avatar")) + QStringLiteral("/bild.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cropAvatarImage(halves(700, 700), {0, 0, 700}));
    file.close();
    QProcess process;
    // `%Q` is the quality ImageMagick estimates from the file, a check that does not rely on Qt's
    // encoder.
    process.start(identify, {QStringLiteral("-format"), QStringLiteral("%w %h %Q"), path});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QStringLiteral("512 512 86"));
}

} // namespace
