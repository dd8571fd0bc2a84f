#include "planviewer/markups/markup_overlay_painter.h"

#include "planviewer/controls/overlay_dash.h"
#include "planviewer/controls/overlay_text.h"
#include "planviewer/support/overlay_image.h"

#include <QLineF>
#include <QPainterPath>
#include <gtest/gtest.h>
#include <tuple>

using namespace OverlayImage;

namespace {

PlanMarkup markup(PlanMarkupKind kind, QPointF start, std::optional<QPointF> end = std::nullopt,
                  qint64 color = 0xFFD00000, double opacity = 1)
{
    PlanMarkup m(QStringLiteral("m1"), QStringLiteral("plan.pdf"), kind, ZarnDateTime::local(2026, 1, 2), start,
                 opacity);
    m.end = end;
    m.colorValue = color;
    m.lineWidth = 2;
    return m;
}

QImage draw(MarkupOverlayPainter::Inputs inputs, int w = 240, int h = 200)
{
    return paint(w, h, [&](QPainter& p) { MarkupOverlayPainter(std::move(inputs)).paint(p); });
}

QImage draw(const PlanMarkup& m, std::optional<QString> selected = std::nullopt)
{
    MarkupOverlayPainter::Inputs in;
    in.markups = {m};
    in.selectedMarkupId = selected;
    return draw(std::move(in));
}

} // namespace

TEST(OverlayDashTest, FixedLengthsWhateverTheWidth)
{
    // dashed: 10 on, 6 off from the start of the segment.
    for (double width : {1.0, 6.0}) {
        const QImage image = paint(60, 20, [&](QPainter& p) {
            p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::FlatCap));
            OverlayDash::line(p, QPointF(0, 10), QPointF(40, 10), MeasurementLineStyle::dashed);
        });
        for (int x : {1, 8, 17, 24, 33, 39})
            EXPECT_GT(alphaAt(image, x, 10), 100) << width << " dash at " << x;
        for (int x : {12, 14, 28, 30, 45})
            EXPECT_EQ(alphaAt(image, x, 10), 0) << width << " gap at " << x;
    }
    EXPECT_EQ(OverlayDash::pattern(MeasurementLineStyle::solid).size(), 0u);
    const auto phantom = OverlayDash::pattern(MeasurementLineStyle::phantom);
    EXPECT_EQ(std::vector<double>(phantom.begin(), phantom.end()), (std::vector<double>{18, 4, 3, 4, 3, 4}));
}

TEST(OverlayDashTest, DashesRestartOnEveryContourAndRunRoundCorners)
{
    // Two squares of side 13: each contour starts with a full dash of 10 at its own top-left corner, and the
    // dash that starts at distance 16 runs round the first corner at 13.
    QPainterPath path;
    path.addRect(5, 5, 13, 13);
    path.addRect(40, 5, 13, 13);
    const QImage image = paint(70, 30, [&](QPainter& p) {
        p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap));
        OverlayDash::path(p, path, MeasurementLineStyle::dashed);
    });
    for (int dx : {0, 35}) {
        EXPECT_GT(alphaAt(image, 8 + dx, 5), 0) << dx;
        EXPECT_EQ(alphaAt(image, 17 + dx, 4), 0) << dx; // gap from 10 to 16 along the top
        EXPECT_GT(alphaAt(image, 18 + dx, 8), 0) << dx; // the dash from 16 to 26 on the right side
    }
}

TEST(MarkupOverlayPainterTest, ArrowHasAHeadAndLineHasNone)
{
    auto head = [](const QImage& image) {
        // Open head at the end (120, 100): legs to (108, 94) and (108, 106).
        return alphaAt(image, 110, 95) > 60 && alphaAt(image, 110, 105) > 60;
    };
    const QImage arrow = draw(markup(PlanMarkupKind::arrow, QPointF(20, 100), QPointF(120, 100)));
    const QImage line = draw(markup(PlanMarkupKind::line, QPointF(20, 100), QPointF(120, 100)));
    EXPECT_TRUE(head(arrow));
    EXPECT_FALSE(head(line));
    EXPECT_GT(alphaAt(line, 70, 100), 200);
    // No head at the start of either.
    EXPECT_EQ(alphaAt(arrow, 30, 95), 0);

    // A line keeps its stored end symbol, and a start symbol points along the line.
    PlanMarkup filled = markup(PlanMarkupKind::line, QPointF(20, 100), QPointF(120, 100));
    filled.startSymbol = EndpointSymbol::filledArrow;
    const QImage withStart = draw(filled);
    EXPECT_GT(alphaAt(withStart, 31, 100), 200);
    EXPECT_GT(alphaAt(withStart, 31, 96), 100); // 13 along the line, 6 to each side
    EXPECT_EQ(alphaAt(withStart, 12, 100), 0);
}

TEST(MarkupOverlayPainterTest, StrokeAlphaIsTheOpacityAndLabelsKeepTheColourAlpha)
{
    PlanMarkup half = markup(PlanMarkupKind::line, QPointF(20, 60), QPointF(200, 60), 0x40FF0000, 0.5);
    half.lineWidth = 6;
    EXPECT_NEAR(alphaAt(draw(half), 100, 60), 128, 2);
    half.opacity = 1;
    EXPECT_EQ(alphaAt(draw(half), 100, 60), 255);

    // The note dot (radius 11) is drawn in the colour's own alpha, whatever the opacity.
    const PlanMarkup note = markup(PlanMarkupKind::note, QPointF(100, 120), std::nullopt, 0x80FF0000, 1);
    EXPECT_NEAR(alphaAt(draw(note), 100, 125), 128, 2);
}

TEST(MarkupOverlayPainterTest, EmptyTextsShowTheirDefaults)
{
    struct Case {
        PlanMarkupKind kind;
        const char16_t* text;
    };
    for (const Case c : {Case{PlanMarkupKind::note, u"Notiz"}, Case{PlanMarkupKind::text, u"Text"},
                         Case{PlanMarkupKind::height, u"ΔH"}, Case{PlanMarkupKind::callout, u"Hinweis"}}) {
        PlanMarkup m = markup(c.kind, QPointF(60, 100), QPointF(140, 60));
        const QImage empty = draw(m);
        m.text = QString::fromUtf16(c.text);
        EXPECT_EQ(empty, draw(m)) << name(c.kind).toStdString();
        m.text = QStringLiteral("anders");
        EXPECT_NE(empty, draw(m)) << name(c.kind).toStdString();
    }
}

TEST(MarkupOverlayPainterTest, MissingGeometryDrawsNothing)
{
    for (const PlanMarkupKind kind :
         {PlanMarkupKind::arrow, PlanMarkupKind::line, PlanMarkupKind::rectangle, PlanMarkupKind::star,
          PlanMarkupKind::cloud, PlanMarkupKind::height, PlanMarkupKind::callout, PlanMarkupKind::pen,
          PlanMarkupKind::marker, PlanMarkupKind::angle, PlanMarkupKind::image, PlanMarkupKind::stamp}) {
        PlanMarkup m = markup(kind, QPointF(50, 50));
        if (kind == PlanMarkupKind::pen || kind == PlanMarkupKind::marker)
            m.points = {QPointF(10, 10)};
        if (kind == PlanMarkupKind::angle)
            m.points = {QPointF(10, 10), QPointF(60, 60)};
        if (kind == PlanMarkupKind::image || kind == PlanMarkupKind::stamp)
            m.end = QPointF(150, 150);
        EXPECT_TRUE(blank(draw(m))) << name(kind).toStdString();
    }
}

TEST(MarkupOverlayPainterTest, ScallopsBulgeOutward)
{
    const QRectF r(60, 60, 120, 80);
    const QList<QPointF> pts = MarkupOverlayPainter::cloudPoints(r);
    // N = round(400 / 18) = 22, nx = round(22 · 0.6 / 2) = 7, ny = 4: 8 + 4 + 7 + 3 points.
    ASSERT_EQ(pts.size(), 22);
    PlanMarkup cloud = markup(PlanMarkupKind::cloud, r.topLeft(), r.bottomRight());
    const QImage image = draw(cloud);
    const double bulge = 400.0 / 22 * 0.38;
    // Midway between two scallop ends the outline lies about half the bulge outside the rectangle; the
    // scallop ends themselves sit on it.
    const double step = 120.0 / 7;
    const int midX = static_cast<int>(60 + step / 2);
    const int peak = static_cast<int>(60 - bulge / 2);
    EXPECT_GT(alphaAt(image, midX, peak), 60);
    EXPECT_EQ(alphaAt(image, midX, 62), 0);
    EXPECT_EQ(alphaAt(image, midX, peak - 4), 0);
    EXPECT_GT(alphaAt(image, static_cast<int>(r.right() + bulge / 2), 70), 60); // right side bulges to the right
    EXPECT_TRUE(blank(image, QRect(70, 70, 100, 60)));                          // transparent fill: empty inside
}

TEST(MarkupOverlayPainterTest, CloudEdgeCases)
{
    EXPECT_TRUE(MarkupOverlayPainter::cloudPoints(QRectF(0, 0, 1, 50)).isEmpty());
    EXPECT_TRUE(blank(draw(markup(PlanMarkupKind::cloud, QPointF(50, 50), QPointF(51, 150)))));

    // 70 × 2: N = 8, nx = 4, ny = 0: the top edge's five points, then the bottom edge from right − 17.5 to left.
    const QList<QPointF> pts = MarkupOverlayPainter::cloudPoints(QRectF(10, 20, 70, 2));
    const QList<QPointF> expected = {{10, 20},   {27.5, 20}, {45, 20},   {62.5, 20}, {80, 20},
                                     {62.5, 22}, {45, 22},   {27.5, 22}, {10, 22}};
    EXPECT_EQ(pts, expected);
}

TEST(MarkupOverlayPainterTest, ShapeVerticesClockwiseFromTheTop)
{
    const QRectF r(0, 0, 100, 60);
    const QList<QPointF> diamond = MarkupOverlayPainter::shapePoints(r, PlanMarkupKind::diamond);
    ASSERT_EQ(diamond.size(), 4);
    const QList<QPointF> expected = {{50, 0}, {100, 30}, {50, 60}, {0, 30}};
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(QLineF(diamond[i], expected[i]).length(), 1e-9) << i;
    const QList<QPointF> star = MarkupOverlayPainter::shapePoints(r, PlanMarkupKind::star);
    ASSERT_EQ(star.size(), 10);
    EXPECT_LT(QLineF(star[0], QPointF(50, 0)).length(), 1e-9);
    // Inner points at 45 % of the radius.
    EXPECT_NEAR(std::hypot((star[5].x() - 50) / 50, (star[5].y() - 30) / 30), 0.45, 1e-9);
    EXPECT_EQ(MarkupOverlayPainter::shapePoints(r, PlanMarkupKind::triangle).size(), 3);
    EXPECT_EQ(MarkupOverlayPainter::shapePoints(r, PlanMarkupKind::hexagon).size(), 6);
}

TEST(MarkupOverlayPainterTest, PreviewDrawsLikeAMarkupExceptNotes)
{
    MarkupOverlayPainter::Inputs in;
    in.previewStart = QPointF(20, 100);
    in.previewEnd = QPointF(120, 100);
    in.previewKind = PlanMarkupKind::note;
    EXPECT_TRUE(blank(draw(in)));
    in.previewKind = PlanMarkupKind::arrow;
    in.previewColorValue = 0xFF0000FF;
    const QImage arrow = draw(in);
    EXPECT_GT(alphaAt(arrow, 110, 95), 60);
    EXPECT_TRUE(near(colorAt(arrow, 70, 100), QColor(0, 0, 255)));
    in.previewEnd.reset();
    EXPECT_TRUE(blank(draw(in)));
}

TEST(MarkupOverlayPainterTest, SelectionFrames)
{
    const QColor blue = QColor::fromRgba(0xFF1477D4);
    // A note without an end: a 28 × 28 frame centred on its dot, with handles at the corners.
    const QImage note = draw(markup(PlanMarkupKind::note, QPointF(100, 120)), QStringLiteral("m1"));
    EXPECT_TRUE(near(colorAt(note, 86, 120), blue, 30));
    EXPECT_TRUE(near(colorAt(note, 114, 120), blue, 30));
    EXPECT_TRUE(near(colorAt(note, 85, 133), blue, 30)); // corner handle of radius 3.5 at (86, 134)
    EXPECT_GT(alphaAt(note, 85, 133), 200);
    EXPECT_EQ(alphaAt(note, 80, 120), 0);

    // A pen stroke: the points' bounding box grown by 8.
    PlanMarkup pen = markup(PlanMarkupKind::pen, QPointF(50, 50));
    pen.points = {QPointF(50, 50), QPointF(90, 80), QPointF(130, 60)};
    const QImage framed = draw(pen, QStringLiteral("m1"));
    EXPECT_TRUE(near(colorAt(framed, 100, 42), blue, 30));
    EXPECT_TRUE(near(colorAt(framed, 100, 88), blue, 30));
    EXPECT_TRUE(near(colorAt(framed, 42, 65), blue, 30));
    EXPECT_TRUE(near(colorAt(framed, 138, 65), blue, 30));
    EXPECT_TRUE(blank(draw(pen, QStringLiteral("other")), QRect(36, 36, 4, 60)));
}

TEST(MarkupOverlayPainterTest, AngleLabelOnlyWithTwoLegs)
{
    PlanMarkup angle = markup(PlanMarkupKind::angle, QPointF(0, 0));
    angle.points = {QPointF(160, 140), QPointF(60, 140), QPointF(60, 40)};
    const QRect labelArea(64, 108, 16, 16); // around vertex + (8, −24), right of the vertical leg
    EXPECT_FALSE(blank(draw(angle), labelArea));
    angle.points[0] = angle.points[1];
    const QImage degenerate = draw(angle);
    EXPECT_TRUE(blank(degenerate, labelArea));
    EXPECT_GT(alphaAt(degenerate, 60, 90), 200); // the remaining leg
}

TEST(MarkupOverlayPainterTest, CalloutBoxSitsAwayFromTheStart)
{
    // End left of start: the box's right edge is at the end point.
    const QImage left = draw(markup(PlanMarkupKind::callout, QPointF(220, 180), QPointF(150, 60)));
    EXPECT_TRUE(near(colorAt(left, 145, 49), Qt::white, 20));
    EXPECT_GT(alphaAt(left, 145, 49), 200);
    EXPECT_EQ(alphaAt(left, 160, 50), 0);

    const QImage right = draw(markup(PlanMarkupKind::callout, QPointF(20, 180), QPointF(80, 60)));
    EXPECT_GT(alphaAt(right, 85, 49), 200);
    EXPECT_EQ(alphaAt(right, 70, 50), 0);
}

TEST(MarkupOverlayPainterTest, MappingMovesPointsButKeepsSizes)
{
    // Document → view at zoom 2 and offset (10, 20): the note dot keeps radius 11.
    MarkupOverlayPainter::Inputs in;
    in.markups = {markup(PlanMarkupKind::note, QPointF(50, 50))};
    const QImage image = paint(240, 200, [&](QPainter& p) {
        MarkupOverlayPainter(in, QTransform::fromTranslate(10, 20).scale(2, 2)).paint(p);
    });
    EXPECT_GT(alphaAt(image, 110 + 9, 120), 200);
    EXPECT_EQ(alphaAt(image, 110 + 13, 120), 0);
    EXPECT_EQ(alphaAt(image, 50, 50), 0);
}

TEST(MarkupOverlayPainterTest, EveryKindDrawsWithinItsExtent)
{
    // The markups layer paints a tile only with the markups whose extent meets it: anything drawn
    // outside the extent would be cut off at a tile's edge.
    const QString longText = QStringLiteral("Brandschutzklappe im Schacht prüfen,\nAbnahme mit WMMW-Protokoll");
    for (const double scale : {0.6, 2.5}) {
        const QTransform toView(scale, 0, 0, scale, 300, 260);
        for (int k = 0; k < PlanEnum::count<PlanMarkupKind>(); ++k) {
            for (const QString& text : {QString(), longText}) {
                PlanMarkup m = markup(static_cast<PlanMarkupKind>(k), {100, 80}, QPointF(180, 150));
                m.text = text;
                m.points = {{100, 80}, {150, 160}, {185, 95}};
                m.lineWidth = 6;
                m.startSymbol = EndpointSymbol::circle;
                m.endSymbol = EndpointSymbol::filledArrow;
                MarkupOverlayPainter::Inputs in;
                in.markups = {m};
                in.selectedMarkupId = m.id;
                const QImage image = paint(1500, 1300, [&](QPainter& p) { MarkupOverlayPainter(in, toView).paint(p); });
                const QRect drawn = painted(image);
                if (drawn.isEmpty())
                    continue; // the media layer draws these
                const OverlayExtent e = MarkupOverlayPainter::extent(m);
                const QRectF allowed = toView.mapRect(e.document).adjusted(-e.reach, -e.reach, e.reach, e.reach);
                EXPECT_TRUE(allowed.contains(QRectF(drawn)))
                    << PlanEnum::name(m.kind).toStdString() << " at " << scale << (text.isEmpty() ? "" : " with text");
            }
        }
    }
}

TEST(MarkupOverlayPainterTest, TextsTooSmallToReadAreLeftOutOnlyWhenAsked)
{
    PlanMarkup m = markup(PlanMarkupKind::text, {20, 20});
    m.text = QStringLiteral("Prüfen");
    // A painter scaled down as far as a text of 14 canvas units gets under 6 device pixels.
    for (const auto& [scale, minimum, shown] :
         {std::tuple{0.3, OverlayText::readablePixels, false}, std::tuple{0.3, 0.0, true},
          std::tuple{1.0, OverlayText::readablePixels, true}}) {
        MarkupOverlayPainter::Inputs in;
        in.markups = {m};
        in.minTextPixels = minimum;
        const QImage image = paint(240, 200, [&](QPainter& p) {
            p.scale(scale, scale);
            MarkupOverlayPainter(in).paint(p);
        });
        EXPECT_EQ(!blank(image), shown) << scale << " " << minimum;
    }
}
