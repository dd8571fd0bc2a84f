#include "planviewer/markups/media_overlay_painter.h"

#include "core/util/zarn_clock.h"
#include "planviewer/support/overlay_image.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using OverlayImage::alphaAt;
using OverlayImage::blank;
using OverlayImage::colorAt;

namespace {

QString pictureFile(const QColor& color, const QSize& size = QSize(40, 20))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = ZarnTestEnv::freshDir() + QStringLiteral("/picture.png");
    EXPECT_TRUE(image.save(path));
    return path;
}

PlanMarkup picture(const QString& id, PlanMarkupKind kind, const QString& path, const QRectF& rect)
{
    PlanMarkup markup(id, QStringLiteral("/p/A.pdf"), kind, ZarnClock::nowLocal(), rect.topLeft(), 1);
    markup.end = rect.bottomRight();
    markup.text = path;
    return markup;
}

QImage paintMedia(const QList<PlanMarkup>& markups, MediaPictureCache& cache,
                  const std::optional<QString>& selected = std::nullopt, const QTransform& toView = QTransform())
{
    return OverlayImage::paint(200, 200, [&](QPainter& p) {
        MediaOverlayPainter({markups, selected}, toView, cache).paint(p);
    });
}

} // namespace

TEST(MediaPictureCacheTest, ReadsOnlyLocalAbsolutePaths)
{
    const struct {
        const char* path;
        bool local;
    } cases[] = {
        {"/data/bilder/a.png", true},    {"", false},
        {"//server/share/a.png", false}, {"\\\\server\\share\\a.png", false},
        {"/\\server\\a.png", false},     {"\\\\?\\C:\\a.png", false},
        {"file:///data/a.png", false},   {"https://example.org/a.png", false},
        {"smb://server/a.png", false},   {"bilder/a.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaPictureCache::isLocalPath(QString::fromUtf8(c.path)), c.local) << c.path;
}

TEST(MediaPictureCacheTest, DecodesEachFileOnceUntilItChanges)
{
    const QString path = pictureFile(Qt::red);
    MediaPictureCache cache;
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(cache.picture(path), nullptr);
    EXPECT_EQ(cache.decodeCount(), 1);

    // A new picture under the same name, written later: read again.
    QImage green(QSize(10, 10), QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QFileInfo(path).lastModified().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    const QImage* now = cache.picture(path);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->size(), QSize(10, 10));
    EXPECT_EQ(cache.decodeCount(), 2);

    // A broken file is not decoded on every paint; a missing one is nothing.
    const QString broken = ZarnTestEnv::freshDir() + QStringLiteral("/broken.png");
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("not a picture");
    out.close();
    EXPECT_EQ(cache.picture(broken), nullptr);
    EXPECT_EQ(cache.picture(broken), nullptr);
    EXPECT_EQ(cache.decodeCount(), 3);
    EXPECT_EQ(cache.picture(ZarnTestEnv::freshDir() + QStringLiteral("/missing.png")), nullptr);
}

TEST(MediaPictureCacheTest, ANetworkSpellingOfAnExistingFileIsNotRead)
{
    // On this system "//tmp/x" names the same file as "/tmp/x"; from a synced state it is refused.
    const QString path = pictureFile(Qt::red);
    MediaPictureCache cache;
    EXPECT_EQ(cache.picture(QLatin1Char('/') + path), nullptr);
    EXPECT_EQ(cache.picture(QStringLiteral("file://") + path), nullptr);
    EXPECT_EQ(cache.decodeCount(), 0);
    EXPECT_NE(cache.picture(path), nullptr);

    const QImage image =
        paintMedia({picture("far", PlanMarkupKind::image, QLatin1Char('/') + path, QRectF(10, 10, 80, 40))}, cache);
    EXPECT_TRUE(blank(image));
}

TEST(MediaOverlayPainterTest, PicturesFillTheirRectangleAtTheirOpacityAndRoundOnesAreClipped)
{
    MediaPictureCache cache;
    const QString red = pictureFile(Qt::red);
    PlanMarkup stretched = picture("a", PlanMarkupKind::image, red, QRectF(10, 10, 80, 80));
    PlanMarkup faint = picture("b", PlanMarkupKind::screenshotRect, red, QRectF(110, 10, 60, 60));
    faint.opacity = 1.7; // clamped to 1
    PlanMarkup round = picture("c", PlanMarkupKind::screenshotEllipse, red, QRectF(10, 110, 80, 80));
    round.opacity = 0.5;
    // Drawn upside down: the corners in any order span the same rectangle.
    PlanMarkup reversed = picture("d", PlanMarkupKind::image, red, QRectF(110, 110, 60, 60));
    std::swap(reversed.start, *reversed.end);
    const QImage image = paintMedia({stretched, faint, round, reversed}, cache);

    // The 40 × 20 picture stretched over 80 × 80, aspect ratio not kept.
    EXPECT_EQ(colorAt(image, 12, 12), QColor(Qt::red));
    EXPECT_EQ(colorAt(image, 88, 88), QColor(Qt::red));
    EXPECT_EQ(alphaAt(image, 95, 50), 0);
    EXPECT_EQ(alphaAt(image, 140, 40), 255);
    // The round one: half opaque in the middle, nothing in the corners of its rectangle.
    EXPECT_NEAR(alphaAt(image, 50, 150), 128, 2);
    EXPECT_EQ(alphaAt(image, 13, 113), 0);
    EXPECT_EQ(alphaAt(image, 140, 140), 255);
}

TEST(MediaOverlayPainterTest, TurnedPictureAndItsHitArea)
{
    MediaPictureCache cache;
    PlanMarkup wide = picture("w", PlanMarkupKind::image, pictureFile(Qt::blue), QRectF(40, 90, 120, 20));
    wide.rotation = M_PI / 2;
    const QImage image = paintMedia({wide}, cache);
    // Turned a quarter about its centre (100, 100): upright now.
    EXPECT_EQ(alphaAt(image, 100, 50), 255);
    EXPECT_EQ(alphaAt(image, 100, 150), 255);
    EXPECT_EQ(alphaAt(image, 50, 100), 0);

    const std::vector<PlanMarkup> markups{wide};
    EXPECT_EQ(MediaOverlayPainter::pictureAt(markups, QTransform(), QPointF(100, 50)), std::optional<size_t>(0));
    EXPECT_EQ(MediaOverlayPainter::pictureAt(markups, QTransform(), QPointF(50, 100)), std::nullopt);
    const QPointF handle = MediaOverlayPainter::resizeHandleCenter(wide, QTransform());
    EXPECT_NEAR(handle.x(), 90, 1e-9);
    EXPECT_NEAR(handle.y(), 160, 1e-9);
}

TEST(MediaOverlayPainterTest, AMissingFileDrawsNothingButItsSelectionFrame)
{
    MediaPictureCache cache;
    const QString missing = ZarnTestEnv::freshDir() + QStringLiteral("/weg.png");
    const PlanMarkup gone = picture("g", PlanMarkupKind::screenshotEllipse, missing, QRectF(40, 40, 100, 60));
    EXPECT_TRUE(blank(paintMedia({gone}, cache)));

    // Selected: the rectangular border in the selection blue, also for a round screenshot.
    const QImage selected = paintMedia({gone}, cache, QStringLiteral("g"));
    EXPECT_EQ(colorAt(selected, 90, 40), QColor::fromRgba(QRgb(MediaOverlayPainter::selectionColor)));
    EXPECT_EQ(alphaAt(selected, 90, 70), 0);
    // The resize handle at the bottom-right corner, 18 across.
    EXPECT_EQ(alphaAt(selected, 140 + 6, 100 + 6), 255);

    // Without an end or a path nothing is drawn, selected or not.
    PlanMarkup open = gone;
    open.end.reset();
    PlanMarkup unnamed = gone;
    unnamed.text.clear();
    EXPECT_TRUE(blank(paintMedia({open, unnamed}, cache, QStringLiteral("g"))));
}

TEST(MediaOverlayPainterTest, StampsKeepTheirScreenSizeAndOtherKindsAreLeftOut)
{
    MediaPictureCache cache;
    PlanMarkup stamp(QStringLiteral("s"), QStringLiteral("/p/A.pdf"), PlanMarkupKind::stamp, ZarnClock::nowLocal(),
                     QPointF(10, 20), 0.2);
    stamp.text = QStringLiteral("GEPRÜFT");
    stamp.colorValue = 0xFF2E7D32;
    PlanMarkup rectangle = picture("r", PlanMarkupKind::rectangle, QString(), QRectF(0, 0, 200, 200));
    // Zoomed to 2: the box still starts at the view position of its start and keeps its size.
    const QTransform zoom = QTransform::fromScale(2, 2);
    const QImage image = paintMedia({stamp, rectangle}, cache, std::nullopt, zoom);
    const QRectF box = MediaOverlayPainter::stampBox(stamp, zoom);
    EXPECT_EQ(box.topLeft(), QPointF(20, 40));
    EXPECT_EQ(MediaOverlayPainter::stampBox(stamp, QTransform()).size(), box.size());
    // Drawn at full opacity in the stamp colour, turned slightly: the left edge sits near the
    // box's middle height.
    int strongest = 0;
    for (int x = 18; x <= 24; ++x)
        strongest = std::max(strongest, alphaAt(image, x, int(box.center().y())));
    EXPECT_EQ(strongest, 255);
    EXPECT_TRUE(blank(image, QRect(0, 0, 15, 200)));
    EXPECT_TRUE(blank(image, QRect(int(box.right()) + 8, 0, 60, 200)));
}

namespace {

// A premultiplied view over a pattern, as the viewer's layer and captures paint into.
QImage patternedView()
{
    QImage view(240, 200, QImage::Format_ARGB32_Premultiplied);
    view.fill(Qt::transparent);
    QPainter p(&view);
    for (int x = 0; x < 240; x += 16)
        p.fillRect(QRect(x, 0, 8, 200), QColor(20, 140, 60, 150));
    return view;
}

} // namespace

TEST(MediaOverlayPainterTest, TurnedPicturesDrawTheSamePixelsFromTheirCacheAndFollowEveryChange)
{
    // A picture with detail, so that any other sampling or blend shows.
    QImage source(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            source.setPixel(x, y, qRgba((x * 37) % 256, (y * 53) % 256, (x * y) % 256, 120 + (x + y) % 136));
    const QString path = ZarnTestEnv::freshDir() + QStringLiteral("/detail.png");
    ASSERT_TRUE(source.save(path));

    // What the painter drew before it kept turned pictures: the fitted picture drawn turned.
    const auto direct = [&](const PlanMarkup& m, const QTransform& toView) {
        MediaPictureCache own;
        QImage view = patternedView();
        QPainter p(&view);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        const QRectF rect = MediaOverlayPainter::pictureRect(m, toView);
        p.setTransform(MediaOverlayPainter::pictureTurn(m, rect), true);
        const double scale = std::sqrt(std::abs(p.deviceTransform().determinant()));
        const QImage* fitted =
            own.picture(m.text, rect.size() * scale, scale, m.kind == PlanMarkupKind::screenshotEllipse);
        p.setOpacity(std::clamp(m.opacity, 0.0, 1.0));
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(rect, *fitted);
        return view;
    };
    MediaPictureCache cache;
    const auto cached = [&](const PlanMarkup& m, const QTransform& toView) {
        QImage view = patternedView();
        QPainter p(&view);
        MediaOverlayPainter({{m}, std::nullopt}, toView, cache).paint(p);
        return view;
    };

    PlanMarkup m = picture("t", PlanMarkupKind::image, path, QRectF(40.3, 50.7, 90.4, 61.9));
    m.rotation = 0.3;
    m.opacity = 0.9;
    const QTransform zoomed = QTransform::fromTranslate(-7.25, 3.6).scale(1.37, 1.37);
    struct Step {
        const char* what;
        std::function<void()> change;
        QTransform toView;
        int turns; // renderings of the turned picture so far
    };
    const Step steps[] = {
        {"first paint", [] {}, zoomed, 1},
        {"the same again", [] {}, zoomed, 1},
        {"panned", [] {}, zoomed * QTransform::fromTranslate(12, -5), 2},
        {"panned by a part of a pixel", [] {}, zoomed * QTransform::fromTranslate(0.4, 0.2), 3},
        {"back", [] {}, zoomed, 4},
        {"another opacity", [&] { m.opacity = 0.5; }, zoomed, 5},
        {"another turn", [&] { m.rotation = -1.1; }, zoomed, 6},
        {"round", [&] { m.kind = PlanMarkupKind::screenshotEllipse; }, zoomed, 7},
        {"resized", [&] { *m.end += QPointF(9.5, -4.25); }, zoomed, 8},
    };
    for (const Step& step : steps) {
        step.change();
        const QImage expected = direct(m, step.toView);
        const QImage got = cached(m, step.toView);
        EXPECT_EQ(got, expected) << step.what;
        EXPECT_EQ(cache.turnCount(), step.turns) << step.what;
    }

    // Another file at the same path: the turned picture is made from the new one.
    QImage other(64, 48, QImage::Format_ARGB32);
    other.fill(QColor(200, 30, 30, 200));
    QFile::remove(path);
    ASSERT_TRUE(other.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    file.close();
    EXPECT_EQ(cached(m, zoomed), direct(m, zoomed));
    EXPECT_EQ(cache.turnCount(), 9);
}
