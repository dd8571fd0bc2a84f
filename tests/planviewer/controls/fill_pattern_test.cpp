#include "planviewer/controls/fill_pattern.h"

#include "planviewer/support/overlay_image.h"

#include <QPainterPath>
#include <gtest/gtest.h>

using namespace OverlayImage;

namespace {

const QColor red(255, 0, 0);

QImage filled(const QPainterPath& path, AreaFillPattern pattern, double opacity, int size = 80)
{
    return paint(size, size, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        drawFillPattern(p, path, red, pattern, opacity);
    });
}

QPainterPath rect(double x, double y, double w, double h)
{
    QPainterPath path;
    path.addRect(x, y, w, h);
    return path;
}

} // namespace

TEST(FillPatternTest, NothingForTransparentOrNoOpacity)
{
    const QPainterPath path = rect(10, 10, 50, 50);
    EXPECT_TRUE(blank(filled(path, AreaFillPattern::transparent, 1)));
    EXPECT_TRUE(blank(filled(path, AreaFillPattern::diagonal, 0)));
    EXPECT_TRUE(blank(filled(path, AreaFillPattern::solid, -0.5)));
}

TEST(FillPatternTest, TintAndLineAlphaFollowOpacity)
{
    // Horizontal lines at y = 10.5 + 12k: row 22 lies wholly under a 1.15 wide line, row 16 only under the tint.
    const QPainterPath path = rect(10, 10.5, 50, 50);
    struct Case {
        double opacity;
        double line;
        double tint;
    };
    for (const Case c : {Case{1.5, 1.0, 0.18}, Case{0.3, 0.72, 0.054}, Case{0.5, 1.0, 0.09}}) {
        const QImage image = filled(path, AreaFillPattern::horizontal, c.opacity);
        const double overLine = c.line + c.tint * (1 - c.line);
        EXPECT_NEAR(alphaAt(image, 30, 22), overLine * 255, 3) << c.opacity;
        EXPECT_NEAR(alphaAt(image, 30, 16), c.tint * 255, 2) << c.opacity;
        EXPECT_EQ(alphaAt(image, 5, 16), 0) << "outside the path";
    }
}

TEST(FillPatternTest, SolidFillsAtOpacityWithoutLines)
{
    const QImage image = filled(rect(10, 10, 50, 50), AreaFillPattern::solid, 0.22);
    for (int y = 11; y < 59; y += 3)
        EXPECT_NEAR(alphaAt(image, 30, y), 56, 1) << y;
    EXPECT_EQ(alphaAt(image, 65, 30), 0);
}

TEST(FillPatternTest, EvenOddCutOutStaysEmpty)
{
    QPainterPath path = rect(5, 5, 70, 70);
    path.addRect(25, 25, 30, 30);
    path.setFillRule(Qt::OddEvenFill);
    for (const AreaFillPattern pattern : {AreaFillPattern::solid, AreaFillPattern::cross, AreaFillPattern::dotsDense}) {
        const QImage image = filled(path, pattern, 1);
        EXPECT_TRUE(blank(image, QRect(27, 27, 26, 26))) << name(pattern).toStdString();
        EXPECT_GT(alphaAt(image, 15, 40), 0) << name(pattern).toStdString();
    }
}

TEST(FillPatternTest, DotsAndCheckerOnA24Box)
{
    // The box starts at (20, 20); dots of radius 1.5 sit on its corners, edge middles and centre.
    const QPainterPath path = rect(20, 20, 24, 24);
    const QImage dots = filled(path, AreaFillPattern::dots, 1);
    const int tint = alphaAt(dots, 26, 26);
    EXPECT_NEAR(tint, 46, 2);
    int found = 0;
    for (int y : {20, 32, 43})
        for (int x : {20, 32, 43}) {
            // The pixel inside the box next to each grid point is covered by its dot.
            const int px = x == 43 ? 43 : x;
            const int py = y == 43 ? 43 : y;
            if (alphaAt(dots, px, py) > 200)
                ++found;
        }
    EXPECT_EQ(found, 9);
    for (const QPoint between : {QPoint(26, 20), QPoint(20, 26), QPoint(26, 32), QPoint(38, 38), QPoint(38, 26)})
        EXPECT_EQ(alphaAt(dots, between.x(), between.y()), tint) << between.x() << "," << between.y();

    const QImage checker = filled(path, AreaFillPattern::checker, 1);
    EXPECT_GT(alphaAt(checker, 23, 23), 200);
    EXPECT_GT(alphaAt(checker, 35, 35), 200);
    EXPECT_EQ(alphaAt(checker, 35, 23), alphaAt(checker, 29, 29)); // cell (1, 0) and the gaps: tint only
    EXPECT_EQ(alphaAt(checker, 23, 35), alphaAt(checker, 29, 29));
}

TEST(FillPatternTest, EveryPatternStaysInsideAndRestoresThePainter)
{
    QPainterPath path;
    path.addEllipse(QRectF(10, 10, 60, 60));
    for (int i = 0; i < PlanEnum::count<AreaFillPattern>(); ++i) {
        const auto pattern = static_cast<AreaFillPattern>(i);
        bool clipAfter = true;
        QTransform transformAfter;
        const QImage image = paint(80, 80, [&](QPainter& p) {
            p.translate(0.0, 0.0);
            drawFillPattern(p, path, red, pattern, 0.8);
            clipAfter = p.hasClipping();
            transformAfter = p.transform();
            p.fillRect(QRect(78, 78, 2, 2), Qt::black); // a later fill is not cut to the pattern's clip
        });
        const std::string label = name(pattern).toStdString();
        EXPECT_FALSE(clipAfter) << label;
        EXPECT_TRUE(transformAfter.isIdentity()) << label;
        EXPECT_EQ(alphaAt(image, 79, 79), 255) << label;
        if (pattern == AreaFillPattern::transparent) {
            EXPECT_TRUE(blank(image, QRect(0, 0, 78, 78))) << label;
            continue;
        }
        EXPECT_GT(alphaAt(image, 40, 40), 0) << label;
        // Corners of the bounding box lie outside the circle.
        EXPECT_TRUE(blank(image, QRect(10, 10, 6, 6))) << label;
        EXPECT_TRUE(blank(image, QRect(64, 10, 6, 6))) << label;
    }
}

TEST(FillPatternTest, ShapeLargerThanTheViewLooksTheSameAsDrawnWhole)
{
    // Only the visible part of the pattern is drawn; its grid must stay anchored at the shape's corner.
    QPainterPath path;
    path.addRoundedRect(QRectF(-603.3, -597.7, 700, 690), 20, 20);
    path.addEllipse(QRectF(30, 20, 25, 30)); // a cut-out inside the view
    path.setFillRule(Qt::OddEvenFill);
    const QPoint shift(610, 610);
    for (int i = 2; i < PlanEnum::count<AreaFillPattern>(); ++i) {
        const auto pattern = static_cast<AreaFillPattern>(i);
        const QImage view = paint(80, 80, [&](QPainter& p) { drawFillPattern(p, path, red, pattern, 0.8); });
        const QImage whole = paint(720, 720, [&](QPainter& p) {
            p.translate(shift);
            drawFillPattern(p, path, red, pattern, 0.8);
        });
        int worst = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                worst = std::max(worst, std::abs(alphaAt(view, x, y) - alphaAt(whole, x + shift.x(), y + shift.y())));
        // Anti-aliasing differs by a few levels under the translation; a grid off by a step differs by far more.
        EXPECT_LE(worst, 8) << name(pattern).toStdString();
    }
}
