// The style samples drawn into images: dashes after the overlays' table, fill samples, line end
// previews and when a new painter asks for a repaint.
#include "planviewer/controls/overlay_dash.h"
#include "planviewer/controls/sample_painters.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Renders a sample painter into a transparent image and probes single pixels, by alpha for shape
// and by colour for ink and ground. The transparent start matters, since whatever the painter
// leaves out keeps alpha 0 and counts as blank in inked. The expected dashes come from the same
// table the overlays use, so sample and drawing cannot drift apart unnoticed. The repaint test
// needs no image and only compares painters with each other.
QImage render(const PlanSamplePainter& painter, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    return image;
}

// The threshold of 100 out of 255 lets the faint edge pixels of antialiasing pass as blank.
bool inked(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) > 100;
}

} // namespace

TEST(SamplePainters, LineSampleWalksTheOverlayDashesFromTheLeft)
{
    const int width = 240;
    // Starts at 1 because the loop needs a style with dashes; the solid line is checked by itself
    // afterwards.
    for (int i = 1; i < PlanEnum::count<MeasurementLineStyle>(); ++i) {
        const auto style = static_cast<MeasurementLineStyle>(i);
        SCOPED_TRACE(PlanEnum::name(style).toStdString());
        const QImage image = render(PlanViewerLineStyleSamplePainter(style, 0xFF243746), QSize(width, 18));
        const auto dashes = OverlayDash::pattern(style);
        ASSERT_FALSE(dashes.empty());
        double x = 0;
        // Even indexes are dashes and odd ones gaps, and the index wraps round so that the pattern
        // repeats. The walk stops 20 before the right edge, clear of a dash that is cut off there.
        for (size_t k = 0; x < width - 20; k = (k + 1) % dashes.size()) {
            const double middle = x + dashes[k] / 2;
            // Round caps reach 0.85 beyond a dash: only gaps wide enough show a blank middle.
            if (k % 2 == 0) {
                EXPECT_TRUE(inked(image, int(middle), 9)) << "dash at " << middle;
            } else if (dashes[k] >= 4) {
                // A gap of 4 loses 0.85 to the cap on either side, which still leaves 2.3 blank
                // around its middle.
                EXPECT_FALSE(inked(image, int(middle), 9)) << "gap at " << middle;
            }
            x += dashes[k];
        }
        // Nothing above or below the line.
        EXPECT_FALSE(inked(image, 2, 2));
    }
    const QImage solid =
        render(PlanViewerLineStyleSamplePainter(MeasurementLineStyle::solid, 0xFF243746), QSize(width, 18));
    // The outermost column on either side is left out, where the line's end may be only partly
    // covered.
    for (int x = 1; x < width - 1; ++x)
        ASSERT_TRUE(inked(solid, x, 9)) << x;
    const QColor ink = solid.pixelColor(width / 2, 9);
    // A tolerance of 2 absorbs the rounding of antialiasing and premultiplied colour.
    EXPECT_NEAR(ink.red(), 0x24, 2);
    EXPECT_NEAR(ink.green(), 0x37, 2);
    EXPECT_NEAR(ink.blue(), 0x46, 2);
}

TEST(SamplePainters, SampleNarrowerThanItsFirstDashShowsOneClippedDash)
{
    // The long dash is 18 long: a 12 wide sample is one dash across its width.
    const QImage image =
        render(PlanViewerLineStyleSamplePainter(MeasurementLineStyle::longDash, 0xFF243746), QSize(12, 18));
    for (int x = 0; x < 12; ++x)
        EXPECT_TRUE(inked(image, x, 9)) << x;
}

TEST(SamplePainters, EndPreviewMirrorsStartPreview)
{
    const QSize size(92, 26);
    for (int i = 0; i < PlanEnum::count<EndpointSymbol>(); ++i) {
        const auto symbol = static_cast<EndpointSymbol>(i);
        SCOPED_TRACE(PlanEnum::name(symbol).toStdString());
        const QImage start = render(PlanViewerEndpointSymbolPreviewPainter(symbol, true, 0xFF173B59), size);
        const QImage end = render(PlanViewerEndpointSymbolPreviewPainter(symbol, false, 0xFF173B59), size);
        // Flipped left to right only, so the start symbol should land exactly where the end symbol
        // is drawn.
        const QImage mirrored = start.mirrored(true, false);
        int differing = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                differing += std::abs(qAlpha(mirrored.pixel(x, y)) - qAlpha(end.pixel(x, y))) > 24;
        // Only alpha differences above 24 count, and two such pixels out of 92 by 26 are allowed,
        // since antialiasing may round differently on the mirrored side.
        EXPECT_LE(differing, 2);
    }
}

TEST(SamplePainters, OpenArrowAtTheEndPointsToTheRightEdge)
{
    const QSize size(92, 26);
    const QImage image = render(PlanViewerEndpointSymbolPreviewPainter(EndpointSymbol::arrow, false, 0xFF173B59), size);
    // The tip lies at 92 - 18 = 74. The legs are probed 9 further left, at x = 65, 4 or 5 rows
    // above and below the middle row 13; two rows are accepted because of rounding.
    const int tip = size.width() - 18;
    // The legs open to the left of the tip, toward the line; right of it is empty.
    EXPECT_TRUE(inked(image, tip - 9, 13 - 4) || inked(image, tip - 9, 13 - 5));
    EXPECT_TRUE(inked(image, tip - 9, 13 + 4) || inked(image, tip - 9, 13 + 5));
    for (int x = tip + 3; x < size.width(); ++x)
        for (int y = 0; y < size.height(); ++y)
            ASSERT_FALSE(inked(image, x, y)) << x << "," << y;
    // The line runs from the symbol to 8 from the left edge.
    EXPECT_TRUE(inked(image, 9, 13));
    EXPECT_FALSE(inked(image, 5, 13));
}

TEST(SamplePainters, FillSampleHasGroundBorderAndPatternInItsColour)
{
    const QSize size(45, 18);
    const QImage none = render(PlanViewerFillPatternSamplePainter(AreaFillPattern::transparent, 0xFFD32F2F), size);
    // Column 0 is the border and column 22 the middle of the sample, where the transparent pattern
    // shows the bare ground.
    EXPECT_EQ(QColor(none.pixel(0, 9)).rgb(), QColor(0xB8, 0xC2, 0xCC).rgb());
    EXPECT_EQ(QColor(none.pixel(22, 9)).rgb(), QColor(0xF8, 0xFA, 0xFC).rgb());

    const QImage solid = render(PlanViewerFillPatternSamplePainter(AreaFillPattern::solid, 0xFFD32F2F), size);
    const QColor mid(solid.pixel(22, 9));
    // 0.45 of the red over the light ground.
    EXPECT_NEAR(mid.red(), 0.45 * 0xD3 + 0.55 * 0xF8, 2);
    EXPECT_NEAR(mid.green(), 0.45 * 0x2F + 0.55 * 0xFA, 2);

    const QImage preview = render(PlanViewerFillPatternPreviewPainter(AreaFillPattern::solid, 0xFF243746), size);
    // The preview painter has its own look: the corner already shows the ground instead of a
    // border, and the ink covers it with 0.75. For red that gives 0.75 * 36 + 0.25 * 248 = 89.
    EXPECT_EQ(QColor(preview.pixel(0, 0)).rgb(), QColor(0xF8, 0xFA, 0xFB).rgb());
    const QColor previewMid(preview.pixel(22, 9));
    EXPECT_NEAR(previewMid.red(), 0.75 * 0x24 + 0.25 * 0xF8, 2);
}

TEST(SamplePainters, RepaintOnlyWhenTheSampleDiffers)
{
    const PlanViewerLineStyleSamplePainter dashed(MeasurementLineStyle::dashed, 0xFF243746);
    // The new painter is asked and the old one passed in. Equal style and colour need no repaint;
    // a difference in either one is enough for it.
    EXPECT_FALSE(PlanViewerLineStyleSamplePainter(MeasurementLineStyle::dashed, 0xFF243746).shouldRepaint(dashed));
    EXPECT_TRUE(PlanViewerLineStyleSamplePainter(MeasurementLineStyle::dotted, 0xFF243746).shouldRepaint(dashed));
    EXPECT_TRUE(PlanViewerLineStyleSamplePainter(MeasurementLineStyle::dashed, 0xFF000000).shouldRepaint(dashed));

    const PlanViewerFillPatternSamplePainter sample(AreaFillPattern::cross, 0xFF90CAF9);
    EXPECT_FALSE(PlanViewerFillPatternSamplePainter(AreaFillPattern::cross, 0xFF90CAF9).shouldRepaint(sample));
    EXPECT_TRUE(PlanViewerFillPatternSamplePainter(AreaFillPattern::cross, 0xFF1565C0).shouldRepaint(sample));
    // Another kind of sample always draws anew.
    EXPECT_TRUE(PlanViewerFillPatternPreviewPainter(AreaFillPattern::cross, 0xFF90CAF9).shouldRepaint(sample));

    const PlanViewerEndpointSymbolPreviewPainter start(EndpointSymbol::dot, true, 0xFF173B59);
    EXPECT_FALSE(PlanViewerEndpointSymbolPreviewPainter(EndpointSymbol::dot, true, 0xFF173B59).shouldRepaint(start));
    // The side counts as well: the same symbol in the same colour is drawn mirrored at the other
    // end.
    EXPECT_TRUE(PlanViewerEndpointSymbolPreviewPainter(EndpointSymbol::dot, false, 0xFF173B59).shouldRepaint(start));
    EXPECT_TRUE(PlanViewerEndpointSymbolPreviewPainter(EndpointSymbol::bar, true, 0xFF173B59).shouldRepaint(start));
}
