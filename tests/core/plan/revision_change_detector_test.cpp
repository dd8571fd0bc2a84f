/*
 * Checks which rectangles a comparison of two page revisions reports as added or removed, and how
 * the comparison fails. Small helpers turn in-memory images into pages and pass them on, new page
 * first, so that one painted pixel is one page unit and expected coordinates can be worked out by
 * hand. Separate tests cover the matrix that lays old reference points onto new ones and the
 * choice of raster size. The last test runs the same comparison on PDF pages written to disk,
 * where rectangles come back in page points.
 */
#include <QPainter>
#include <gtest/gtest.h>

#include "core/pdf/pdf_engine.h"
#include "core/plan/revision_change_detector.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

namespace {

// A page of 1400 × 1000 points whose raster is exactly the given image (1 point per pixel).
RevisionChangePage imagePage(const QImage& image)
{
    // The renderer hands out the image for its own size alone. A request for any other raster gets
    // a null image, so the image tests also depend on a 1400 × 1000 page being rastered at exactly
    // that size.
    return {double(image.width()), double(image.height()),
            [image](int w, int h, QRgb) { return QSize(w, h) == image.size() ? image : QImage(); }};
}

QImage blank(QRgb colour = 0xFFFFFFFF)
{
    QImage image(1400, 1000, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QRgb greyPixel(int g)
{
    return qRgb(g, g, g);
}

QList<RevisionChangeRegion> detect(const QImage& newImage, const QImage& oldImage, const QList<QPointF>& newPoints = {},
                                   const QList<QPointF>& oldPoints = {})
{
    return RevisionChangeDetector::detect(imagePage(newImage), newPoints, imagePage(oldImage), oldPoints);
}

// Gives the message of the detection exception, or an empty string when the call returns normally.
// The same points serve both pages, so they describe no shift between them. An exception of an
// unrelated type is not caught here and fails the test.
QString detectionError(const RevisionChangePage& newPage, const RevisionChangePage& oldPage,
                       const QList<QPointF>& points = {})
{
    try {
        RevisionChangeDetector::detect(newPage, points, oldPage, points);
    } catch (const RevisionChangeDetectionException& error) {
        return error.message();
    }
    return {};
}

} // namespace

TEST(RevisionAlignmentService, MatrixLaysOldPointsOntoNewOnes)
{
    // The old points come last in the argument list. They lie only 0.5 apart here, and so short a
    // base yields no matrix although the new points are 10 apart.
    EXPECT_FALSE(RevisionAlignmentService::matrix({0, 0}, {10, 0}, {0, 0}, {0.5, 0}).has_value());
    // The old base of length 10 along x becomes a new base of length 20 along y: a quarter turn,
    // scale 2 and a shift by (5, 5). A point (x, y) lands on (5 - 2y, 5 + 2x), which takes (0, 10)
    // to (-15, 5).
    const auto matrix = RevisionAlignmentService::matrix({5, 5}, {5, 25}, {0, 0}, {10, 0});
    ASSERT_TRUE(matrix.has_value());
    const auto near = [](const QPointF& a, const QPointF& b) { return QLineF(a, b).length() < 1e-9; };
    EXPECT_TRUE(near(matrix->map(QPointF(0, 0)), {5, 5}));
    EXPECT_TRUE(near(matrix->map(QPointF(10, 0)), {5, 25}));
    EXPECT_TRUE(near(matrix->map(QPointF(0, 10)), {-15, 5}));
    // The determinant is the scale squared, 2 × 2; its positive sign also shows that the page is
    // not mirrored.
    EXPECT_NEAR(matrix->determinant(), 4, 1e-9);
}

TEST(RevisionChangeDetector, RasterSizeGivesTheLongSide1400AndEachSideAtLeast360)
{
    // 595 × 1400 / 842 is 989.3, rounded to 989.
    EXPECT_EQ(RevisionChangeDetector::rasterSize(595, 842), QSize(989, 1400));
    EXPECT_EQ(RevisionChangeDetector::rasterSize(3370, 2384), QSize(1400, 990));
    // Scaled alone, the short side would be 14 pixels. It is raised to 360, so this raster no
    // longer has the page's proportions.
    EXPECT_EQ(RevisionChangeDetector::rasterSize(1000, 10), QSize(1400, 360));
}

TEST(RevisionChangeDetector, SinglePixelsAndThinLines)
{
    EXPECT_TRUE(detect(blank(), blank()).isEmpty());

    QImage dot = blank();
    // A pixel that is darker in the new image counts as added; swapping the images gives the same
    // rectangle as removed. The edges are the pixel's index minus and plus 7, so 700 gives 693 and
    // 707.
    dot.setPixel(700, 500, greyPixel(0));
    EXPECT_EQ(detect(dot, blank()),
              (QList<RevisionChangeRegion>{{QRectF(QPointF(693, 493), QPointF(707, 507)), true}}));
    EXPECT_EQ(detect(blank(), dot),
              (QList<RevisionChangeRegion>{{QRectF(QPointF(693, 493), QPointF(707, 507)), false}}));

    QImage corner = blank();
    corner.setPixel(0, 0, greyPixel(0));
    corner.setPixel(1399, 999, greyPixel(0));
    EXPECT_TRUE(detect(corner, blank()).isEmpty());

    // A line in the second column reaches 7 beyond it on the right and is clipped on the left;
    // one in the last row but one is clipped at the bottom. No region wraps into the next row.
    // In the very first column or last row the clipped dilation is too thin to count.
    QImage lines = blank();
    for (int y = 200; y <= 800; ++y) {
        lines.setPixel(1, y, greyPixel(0));
        lines.setPixel(1399, y, greyPixel(0));
    }
    for (int x = 300; x <= 900; ++x) {
        lines.setPixel(x, 998, greyPixel(0));
        lines.setPixel(x, 0, greyPixel(0));
    }
    const QList<RevisionChangeRegion> regions = detect(lines, blank());
    // Four lines are drawn but two regions expected: those at x = 1399 and y = 0 lie on the
    // outermost pixels and drop out. The line at x = 1 ends at 1 + 7 = 8, and the one at y = 998
    // ends at the page edge 1000 instead of 1005.
    ASSERT_EQ(regions.size(), 2);
    EXPECT_EQ(regions[0].rect, QRectF(QPointF(0, 193), QPointF(8, 807)));
    EXPECT_EQ(regions[1].rect, QRectF(QPointF(293, 991), QPointF(907, 1000)));
    EXPECT_TRUE(regions[0].added && regions[1].added);
}

TEST(RevisionChangeDetector, GreyDifferenceBeyond42MarksAPixel)
{
    struct Case {
        int oldGrey;
        int newGrey;
        int regions;
        bool added;
    };
    // The size of the difference decides whether a pixel counts: 230 against 188 is exactly 42 and
    // stays unmarked both ways, 231 against 188 is 43 and counts. The direction sets the kind:
    // darker, as 255 to 200, is added; lighter, as 100 to 180, is removed.
    for (const Case& c : {Case{100, 180, 1, false}, Case{200, 240, 0, false}, Case{255, 200, 1, true},
                          Case{230, 188, 0, false}, Case{188, 230, 0, false}, Case{231, 188, 1, true}}) {
        QImage oldImage = blank();
        QImage newImage = blank();
        oldImage.setPixel(400, 400, greyPixel(c.oldGrey));
        newImage.setPixel(400, 400, greyPixel(c.newGrey));
        const QList<RevisionChangeRegion> regions = detect(newImage, oldImage);
        ASSERT_EQ(regions.size(), c.regions) << c.oldGrey << " -> " << c.newGrey;
        if (c.regions) {
            EXPECT_EQ(regions[0].added, c.added) << c.oldGrey << " -> " << c.newGrey;
        }
    }
    // The grey value weighs red, green and blue on their own channels.
    QImage oldImage = blank();
    QImage newImage = blank();
    newImage.setPixel(400, 400, qRgb(255, 255, 0)); // grey 254: no change
    newImage.setPixel(800, 400, qRgb(0, 255, 255)); // grey 178: added
    const QList<RevisionChangeRegion> regions = detect(newImage, oldImage);
    ASSERT_EQ(regions.size(), 1);
    EXPECT_EQ(regions[0].rect.center(), QPointF(800, 400));
}

TEST(RevisionChangeDetector, AlignedPagesCompareThroughTheReferencePoints)
{
    QImage oldImage = blank();
    QImage newImage = blank();
    // The temporary painter is destroyed at the end of the statement, so painting has finished
    // before the image is read.
    QPainter(&oldImage).fillRect(300, 300, 20, 20, Qt::black);
    QPainter(&newImage).fillRect(400, 350, 20, 20, Qt::black);
    // Both pairs are level and 200 apart, so the alignment is a plain shift by (100, 50). It
    // carries the old square from (300, 300) exactly onto the new one at (400, 350).
    const QList<QPointF> oldPoints = {{300, 300}, {500, 300}};
    const QList<QPointF> newPoints = {{400, 350}, {600, 350}};
    EXPECT_TRUE(detect(newImage, oldImage, newPoints, oldPoints).isEmpty());

    // One or three points: no alignment, so the moved square is one added and one removed region.
    for (const QList<QPointF>& points : {QList<QPointF>{{400, 350}}, QList<QPointF>{{400, 350}, {600, 350}, {0, 0}}}) {
        const QList<RevisionChangeRegion> regions = detect(newImage, oldImage, points, oldPoints);
        ASSERT_EQ(regions.size(), 2);
        EXPECT_TRUE(regions[0].added);
        // The square covers pixels 400 to 419 across and 350 to 369 down; 7 more on each side give
        // 393 to 426 and 343 to 376.
        EXPECT_EQ(regions[0].rect, QRectF(QPointF(393, 343), QPointF(426, 376)));
        EXPECT_FALSE(regions[1].added);
    }

    // Coinciding new points shrink the old page to nothing; that must stay a plain result.
    const QList<RevisionChangeRegion> degenerate = detect(newImage, oldImage, {{5, 5}, {5, 5}}, oldPoints);
    ASSERT_FALSE(degenerate.isEmpty());
}

TEST(RevisionChangeDetector, KeepsAtMost150RegionsPerKindAddedFirst)
{
    QImage oldImage = blank();
    QImage newImage = blank();
    // These 400 dots are 30 apart. Widened by 7 on each side they still leave a gap of 16, so they
    // stay separate regions and exceed the limit.
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 20; ++column)
            newImage.setPixel(30 + column * 30, 30 + row * 30, greyPixel(0));
    oldImage.setPixel(1300, 900, greyPixel(0));
    const QList<RevisionChangeRegion> regions = detect(newImage, oldImage);
    // The limit applies to each kind on its own: 150 added regions plus the single removed one
    // make 151. The kept ones start in the top row and go from left to right.
    ASSERT_EQ(regions.size(), 151);
    EXPECT_EQ(regions[0].rect.center(), QPointF(30, 30));
    EXPECT_EQ(regions[1].rect.center(), QPointF(60, 30));
    EXPECT_TRUE(regions[149].added);
    EXPECT_FALSE(regions[150].added);
}

TEST(RevisionChangeDetector, FailuresCarryTheirMessages)
{
    // With renders set to false the page gives a null image, which stands for a failed render.
    // Otherwise it is filled with the requested background, so two such pages show no difference.
    const auto page = [](double w, double h, bool renders = true) {
        return RevisionChangePage{w, h, [renders](int width, int height, QRgb background) {
                                      QImage image(width, height, QImage::Format_ARGB32);
                                      image.fill(background);
                                      return renders ? image : QImage();
                                  }};
    };
    EXPECT_EQ(detectionError(page(0, 842), page(595, 842)),
              QStringLiteral("Eine PDF-Seite besitzt keine gültige Größe."));
    EXPECT_EQ(detectionError(page(595, 842), page(595, -1)),
              QStringLiteral("Eine PDF-Seite besitzt keine gültige Größe."));
    // Portrait against landscape, ratios 0.71 and 1.42, is refused even though two reference
    // points are passed for each page. The last pair of this test, with ratios 1.416 and 1.414, is
    // close enough to pass.
    EXPECT_EQ(detectionError(page(595, 842), page(842, 595), {{0, 0}, {100, 0}}),
              QStringLiteral("Die Seitenformate unterscheiden sich. Bitte die Revisionen zuerst ausrichten."));
    EXPECT_EQ(detectionError(page(595, 842), page(595, 842, false)),
              QStringLiteral("Die Revisionen konnten nicht für den Vergleich gerendert werden."));
    EXPECT_EQ(detectionError(page(595, 842, false), page(595, 842)),
              QStringLiteral("Die Revisionen konnten nicht für den Vergleich gerendert werden."));
    // A1 against A0: nearly the same proportions.
    EXPECT_EQ(detectionError(page(2384, 1684), page(3370, 2384)), QString());
}

TEST(RevisionChangeDetector, ComparesRevisionsOfAPdf)
{
    const QString dir = ZarnTestEnv::freshDir(QStringLiteral("revisions"));
    // Both revisions draw this frame and text, which must cancel out and leave the filled
    // rectangle as the only difference.
    const auto plan = [](QPainter& p) {
        p.setPen(QPen(Qt::black, 2));
        p.drawRect(QRectF(50, 50, 495, 742));
        ZarnPdfFixture::text(p, 80, 780, QStringLiteral("Maßstab 1:100"));
    };
    const QString oldPath = dir + QStringLiteral("/index_a.pdf");
    const QString newPath = dir + QStringLiteral("/index_b.pdf");
    const QString landscapePath = dir + QStringLiteral("/quer.pdf");
    ASSERT_TRUE(ZarnPdfFixture::write(oldPath, {{QSizeF(595, 842), plan}}));
    ASSERT_TRUE(ZarnPdfFixture::write(newPath, {{QSizeF(595, 842), [&](QPainter& p) {
                                                     plan(p);
                                                     p.fillRect(QRectF(200, 300, 120, 80), Qt::black);
                                                 }}}));
    ASSERT_TRUE(ZarnPdfFixture::write(landscapePath, {{QSizeF(842, 595), {}}}));
    const auto oldPdf = PdfEngine::open(oldPath, PdfEngine::Use::viewer);
    const auto newPdf = PdfEngine::open(newPath, PdfEngine::Use::viewer);
    const auto landscape = PdfEngine::open(landscapePath, PdfEngine::Use::viewer);
    const RevisionChangePage oldPage = RevisionChangePage::fromPdf(*oldPdf, 0);
    const RevisionChangePage newPage = RevisionChangePage::fromPdf(*newPdf, 0);

    EXPECT_TRUE(RevisionChangeDetector::detect(oldPage, {}, oldPage, {}).isEmpty());
    const QList<RevisionChangeRegion> regions = RevisionChangeDetector::detect(newPage, {}, oldPage, {});
    ASSERT_EQ(regions.size(), 1);
    EXPECT_TRUE(regions[0].added);
    // The rectangle plus 7 raster pixels of 842 / 1400 points on each side.
    const double pixel = 842.0 / 1400;
    // One raster pixel is about 0.6 points, so the left edge is expected near 200 - 4.2 = 195.8.
    // The tolerance of two pixels, about 1.2 points, leaves room for edges that fall between
    // pixels.
    EXPECT_NEAR(regions[0].rect.left(), 200 - 7 * pixel, 2 * pixel);
    EXPECT_NEAR(regions[0].rect.top(), 300 - 7 * pixel, 2 * pixel);
    EXPECT_NEAR(regions[0].rect.right(), 320 + 7 * pixel, 2 * pixel);
    EXPECT_NEAR(regions[0].rect.bottom(), 380 + 7 * pixel, 2 * pixel);

    EXPECT_EQ(detectionError(newPage, RevisionChangePage::fromPdf(*landscape, 0)),
              QStringLiteral("Die Seitenformate unterscheiden sich. Bitte die Revisionen zuerst ausrichten."));
}
