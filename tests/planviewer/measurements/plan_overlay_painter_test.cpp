/*
 * Paints measurements and tool points onto small off-screen images and probes pixels to pin down
 * geometry: line widths, dots, dashes, fills, holes and where labels sit. The helpers build a
 * measurement with fixed values, wrap it in the painter's inputs and return the image; a test then
 * reads alpha or colour at points chosen just inside and just outside the expected shape. Two
 * tests go further: one holds the drawing within the extent the painter reports, the other
 * compares labels from kept layouts with freshly laid out ones.
 */
#include "planviewer/measurements/plan_overlay_painter.h"

#include "planviewer/controls/overlay_text.h"
#include "planviewer/support/overlay_image.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <tuple>

using namespace OverlayImage;

namespace {

const QColor blue = QColor::fromRgba(0xFF1565C0);

// The length is stored, not worked out from the end points, so 4.2 m holds for any a and b.
std::shared_ptr<LengthMeasurement> length(QPointF a, QPointF b, double meters = 4.2)
{
    auto m = std::make_shared<LengthMeasurement>();
    m->id = QStringLiteral("len");
    m->start = a;
    m->end = b;
    m->lengthMeters = meters;
    return m;
}

std::shared_ptr<AreaMeasurement> area(QList<QPointF> points, double squareMeters = 12.5)
{
    auto m = std::make_shared<AreaMeasurement>();
    m->id = QStringLiteral("area");
    m->points = std::move(points);
    m->areaSquareMeters = squareMeters;
    return m;
}

QImage drawMeasurements(PlanOverlayPainter::Inputs inputs)
{
    return paint(240, 200, [&](QPainter& p) { PlanOverlayPainter(std::move(inputs)).paint(p); });
}

// Selection works by id, so a measurement must have its id set before it is drawn as selected.
QImage drawMeasurements(const PlanMeasurementPtr& m, bool selected, bool showAllLabels)
{
    PlanOverlayPainter::Inputs in;
    in.measurements = {m};
    if (selected)
        in.selectedMeasurementId = m->id;
    in.showAllLabels = showAllLabels;
    return drawMeasurements(std::move(in));
}

} // namespace

TEST(PlanOverlayPainterTest, LabelTexts)
{
    // The label prints the stored 12.5 m², although this triangle covers 50 square units. The
    // volume is area times depth: 12.5 × 0.2 = 2.50.
    auto a = area({{0, 0}, {10, 0}, {10, 10}});
    EXPECT_EQ(PlanOverlayPainter::labelText(*a), QStringLiteral("Menge · 12,50 m²"));
    a->depthMeters = 0.2;
    EXPECT_EQ(PlanOverlayPainter::labelText(*a), QStringLiteral("Menge · 12,50 m² · 2,50 m³"));
    CountMeasurement count;
    count.count = 3;
    EXPECT_EQ(PlanOverlayPainter::labelText(count), QStringLiteral("Menge · 3 Stk."));
    PerimeterMeasurement perimeter;
    perimeter.quantityName = QStringLiteral("Sockel");
    perimeter.perimeterMeters = 1234.5;
    EXPECT_EQ(PlanOverlayPainter::labelText(perimeter), QStringLiteral("Sockel · 1.234,50 m"));
    EXPECT_EQ(PlanOverlayPainter::labelText(*length({}, {})), QStringLiteral("Menge · 4,20 m"));
}

TEST(PlanOverlayPainterTest, SelectedLengthIsWiderWithEndDotsAndItsLabel)
{
    const auto m = length(QPointF(40, 100), QPointF(200, 100));
    const QRect labelArea(100, 78, 40, 16); // the label box ends 4 above the midpoint (120, 100)
    const QImage plain = drawMeasurements(m, false, false);
    // A width of 1.5 covers y 99.25 to 100.75, so row 98 stays empty. Selected, a width of 3.5
    // reaches up to 98.25 and fills three quarters of that row, about 190 of 255, hence a limit of
    // only 100 below.
    EXPECT_GT(alphaAt(plain, 120, 100), 0);
    EXPECT_EQ(alphaAt(plain, 120, 98), 0);
    EXPECT_EQ(alphaAt(plain, 40, 104), 0);
    EXPECT_TRUE(blank(plain, labelArea));

    const QImage selected = drawMeasurements(m, true, false);
    EXPECT_GT(alphaAt(selected, 120, 98), 100); // width 3.5
    EXPECT_GT(alphaAt(selected, 40, 104), 200); // end dot of radius 5
    EXPECT_GT(alphaAt(selected, 200, 96), 200);
    EXPECT_FALSE(blank(selected, labelArea));

    EXPECT_FALSE(blank(drawMeasurements(m, false, true), labelArea));
}

TEST(PlanOverlayPainterTest, LiveLengthLabelOnlyWithAllLabels)
{
    PlanOverlayPainter::Inputs in;
    in.lengthStart = QPointF(40, 100);
    in.showAllLabels = false;
    // Without a current point only the start dot is drawn, and nothing leads from it towards (120,
    // 100).
    const QImage startOnly = drawMeasurements(in);
    EXPECT_TRUE(near(colorAt(startOnly, 40, 102), QColor::fromRgba(0xFFF44336), 10));
    EXPECT_EQ(alphaAt(startOnly, 40, 105), 0); // radius 4
    EXPECT_EQ(alphaAt(startOnly, 120, 100), 0);

    // The live line has its own red, different from that of the start dot, and appears even with
    // labels off; the switch only adds the label.
    in.lengthCurrent = QPointF(200, 100);
    in.liveLengthMeters = 4.2;
    const QRect labelArea(100, 78, 40, 16);
    const QImage hidden = drawMeasurements(in);
    EXPECT_TRUE(near(colorAt(hidden, 120, 100), QColor::fromRgba(0xFFD32F2F), 10));
    EXPECT_TRUE(blank(hidden, labelArea));
    in.showAllLabels = true;
    EXPECT_FALSE(blank(drawMeasurements(in), labelArea));
}

TEST(PlanOverlayPainterTest, OpenPerimeterAndTwoPointArea)
{
    auto perimeter = std::make_shared<PerimeterMeasurement>();
    perimeter->id = QStringLiteral("p");
    // (100, 90) is the middle of the closing edge. (140, 60) lies inside the triangle, whose
    // slanted side is at about y 123 for x 140, so a fill would show there.
    perimeter->points = {{40, 40}, {160, 40}, {160, 140}};
    perimeter->fillPattern = AreaFillPattern::solid;
    perimeter->closed = false;
    const QImage open = drawMeasurements(perimeter, false, false);
    EXPECT_GT(alphaAt(open, 100, 40), 0);
    EXPECT_EQ(alphaAt(open, 100, 90), 0); // no closing edge from (160, 140) back to (40, 40)
    EXPECT_EQ(alphaAt(open, 140, 60), 0); // never filled
    perimeter->closed = true;
    const QImage closed = drawMeasurements(perimeter, false, false);
    EXPECT_GT(alphaAt(closed, 100, 90), 0);
    EXPECT_EQ(alphaAt(closed, 140, 60), 0);

    // Two points: one edge, no fill, the label over the midpoint.
    const auto two = area({{40, 120}, {200, 120}});
    two->fillPattern = AreaFillPattern::solid;
    const QImage image = drawMeasurements(two, false, true);
    EXPECT_GT(alphaAt(image, 80, 120), 0);
    // The label box ends 4 above the line, at y 116, so rows 100 to 111 lie where its text goes.
    EXPECT_FALSE(blank(image, QRect(110, 100, 20, 12)));
    EXPECT_TRUE(blank(image, QRect(40, 124, 160, 40)));
    // A single point has no edge to draw, and neither selection nor labels add anything.
    EXPECT_TRUE(blank(drawMeasurements(area({{40, 120}}), true, true)));
}

TEST(PlanOverlayPainterTest, HoleIsOutlinedDashedAndStaysEmpty)
{
    const auto a = area({{20, 20}, {220, 20}, {220, 180}, {20, 180}});
    a->holes = {{{80, 60}, {160, 60}, {160, 120}, {80, 120}}};
    a->fillPattern = AreaFillPattern::solid;
    a->fillOpacity = 0.5;
    a->lineStyle = MeasurementLineStyle::solid;
    const QImage image = drawMeasurements(a, false, false);
    // Half opacity gives 0.5 × 255, about 128.
    EXPECT_NEAR(alphaAt(image, 50, 100), 128, 2);
    // The checked part keeps 4 away from each hole edge, so the dashed outline does not reach into
    // it.
    EXPECT_TRUE(blank(image, QRect(84, 64, 72, 52)));
    // Along the hole's top edge from its first point: dash 80–90, gap 90–96, dash 96–106.
    EXPECT_GT(alphaAt(image, 85, 60), 0);
    EXPECT_EQ(alphaAt(image, 92, 60), 0);
    EXPECT_GT(alphaAt(image, 100, 60), 0);
}

TEST(PlanOverlayPainterTest, CountSymbolGrowsWhenSelected)
{
    auto count = std::make_shared<CountMeasurement>();
    count->id = QStringLiteral("c");
    count->position = QPointF(120, 120);
    count->count = 3;
    count->symbol = CountSymbol::circle;
    const QImage plain = drawMeasurements(count, false, false);
    // From the centre at x 120 the plain symbol reaches 127 but not 129. Selected, the ring covers
    // 129 and leaves 126 clear, so it moves outwards as a whole instead of just getting thicker.
    EXPECT_GT(alphaAt(plain, 127, 120), 150);
    EXPECT_EQ(alphaAt(plain, 129, 120), 0);
    EXPECT_TRUE(blank(plain, QRect(100, 90, 40, 10)));
    const QImage selected = drawMeasurements(count, true, false);
    EXPECT_GT(alphaAt(selected, 129, 120), 150);
    EXPECT_EQ(alphaAt(selected, 126, 120), 0);
    EXPECT_FALSE(blank(selected, QRect(100, 90, 40, 10))); // label 14 above the symbol
    // The number on the symbol's centre.
    EXPECT_FALSE(blank(plain, QRect(117, 116, 6, 8)));
}

TEST(PlanOverlayPainterTest, CountNumberIsWhiteOnlyOnAFilledSymbol)
{
    struct Case {
        CountSymbol symbol;
        bool selected;
        QColor number; // the colour some pixel of the number must show
    };
    // Outlines leave the centre to the paper: there the number takes the measurement colour.
    for (const Case c : {Case{CountSymbol::circle, false, blue}, Case{CountSymbol::square, false, blue},
                         Case{CountSymbol::dot, true, Qt::white}}) {
        auto count = std::make_shared<CountMeasurement>();
        count->id = QStringLiteral("c");
        count->position = QPointF(120, 120);
        count->count = 8;
        count->colorValue = 0xFF1565C0;
        count->symbol = c.symbol;
        PlanOverlayPainter::Inputs in;
        in.measurements = {count};
        if (c.selected)
            in.selectedMeasurementId = count->id;
        in.showAllLabels = false;
        const QImage image = paint(240, 200, [&](QPainter& p) {
            // White paper lies under the symbol, so inside an outline a white number could not be
            // told from the background.
            p.fillRect(QRect(0, 0, 240, 200), Qt::white);
            PlanOverlayPainter(std::move(in)).paint(p);
        });
        // One matching pixel within 3 across and 4 up or down of the centre is enough, since the
        // exact shape of the digit depends on the font.
        bool shown = false;
        for (int y = 116; y <= 124 && !shown; ++y)
            for (int x = 117; x <= 123 && !shown; ++x)
                shown = near(colorAt(image, x, y), c.number, 30);
        EXPECT_TRUE(shown) << int(c.symbol);
    }
}

TEST(PlanOverlayPainterTest, LengthEndDotGrowsWithTheWidth)
{
    const auto m = length(QPointF(40, 60), QPointF(200, 60));
    m->endSymbol = EndpointSymbol::dot; // radius 1.5 + 4, or 3.5 + 4 when selected
    // Plain, the dot reaches down to 60 + 5.5 = 65.5, so row 64 is covered and row 66 is not.
    // Selected, it reaches 67.5, which covers 66 but not 68.
    const QImage plain = drawMeasurements(m, false, false);
    EXPECT_GT(alphaAt(plain, 200, 64), 200);
    EXPECT_EQ(alphaAt(plain, 200, 66), 0);
    const QImage selected = drawMeasurements(m, true, false);
    EXPECT_GT(alphaAt(selected, 200, 66), 200);
    EXPECT_EQ(alphaAt(selected, 200, 68), 0);
}

TEST(PlanOverlayPainterTest, CalibrationAndToolPoints)
{
    PlanOverlayPainter::Inputs in;
    in.calibrationStart = QPointF(40, 150);
    in.calibrationEnd = QPointF(200, 150);
    const QImage unnamed = drawMeasurements(in);
    in.calibrationLabel = QStringLiteral("Kalibrierung");
    // Setting the calibration label changes no pixel of the drawing.
    EXPECT_EQ(unnamed, drawMeasurements(in));
    // Dashes of 7 with gaps of 5 between the end circles of radius 7.
    EXPECT_EQ(alphaAt(unnamed, 49, 150), 0); // first gap 47–52, right of the circle at 40
    // From x 40 the pattern runs dash 40–47, gap 47–52, dash 52–59, gap 59–64, so 55 is ink and 61
    // is empty.
    EXPECT_GT(alphaAt(unnamed, 55, 150), 200);
    EXPECT_EQ(alphaAt(unnamed, 61, 150), 0);
    EXPECT_TRUE(near(colorAt(unnamed, 40, 150), QColor::fromRgba(0xFF194D23), 10));

    PlanOverlayPainter::Inputs tool;
    tool.polygonPoints = {QPointF(60, 60)};
    const QImage dot = drawMeasurements(tool);
    EXPECT_TRUE(near(colorAt(dot, 60, 60), blue, 10));
    // Nothing is painted from x 64 on: a single polygon point gives a dot and no edge.
    EXPECT_TRUE(blank(dot, QRect(64, 0, 176, 200)));
}

TEST(PlanOverlayPainterTest, EveryKindDrawsWithinItsExtent)
{
    // The measurements layer paints a tile only with the measurements whose extent meets it.
    auto perimeter = std::make_shared<PerimeterMeasurement>();
    perimeter->points = {{100, 80}, {170, 150}, {120, 160}};
    auto count = std::make_shared<CountMeasurement>();
    count->position = {140, 120};
    count->count = 12345;
    auto withHole = area({{100, 80}, {190, 80}, {190, 160}, {100, 160}});
    withHole->holes = {{{120, 100}, {140, 100}, {140, 120}}};
    withHole->depthMeters = 2.5;
    auto line = length({100, 80}, {190, 160});
    line->startSymbol = EndpointSymbol::filledArrow;
    line->endSymbol = EndpointSymbol::circle;
    const QList<PlanMeasurementPtr> all = {line, withHole, perimeter, count};
    for (const double scale : {0.6, 2.5})
        for (const PlanMeasurementPtr& m : all) {
            // A thick line, large text, a long name and selection push the drawing far outwards,
            // so an extent that leaves one of them out of account shows up here.
            m->id = QStringLiteral("m");
            m->lineWidth = 5;
            m->labelFontSize = 18;
            m->quantityName = QStringLiteral("Wandfläche Treppenhaus Nord");
            // The offset leaves room above and to the left of the shapes for labels and symbols:
            // (100, 80) lands at (360, 308) for scale 0.6 and at (550, 460) for 2.5.
            const QTransform toView(scale, 0, 0, scale, 300, 260);
            PlanOverlayPainter::Inputs in;
            in.measurements = {m};
            in.selectedMeasurementId = m->id;
            const QImage image = paint(1500, 1300, [&](QPainter& p) { PlanOverlayPainter(in, toView).paint(p); });
            const OverlayExtent e = PlanOverlayPainter::extent(*m);
            // The document part scales with the view, while reach is added after the mapping and
            // so counts in view pixels at either scale.
            const QRectF allowed = toView.mapRect(e.document).adjusted(-e.reach, -e.reach, e.reach, e.reach);
            EXPECT_TRUE(allowed.contains(QRectF(painted(image)))) << PlanEnum::name(m->kind()).toStdString();
        }
}

// Size 4 at scale 1 falls below the readable limit. A minimum of 0 lifts the limit, and a painter
// scale of 2 makes the same text large enough. The scale is set on the QPainter alone, so the size
// check has to take it from there.
TEST(PlanOverlayPainterTest, LabelsTooSmallToReadAreLeftOutOnlyWhenAsked)
{
    // The label sits above the line; the export paints through a scaled painter and asks for all.
    for (const auto& [fontSize, scale, minimum, shown] :
         {std::tuple{4.0, 1.0, OverlayText::readablePixels, false}, std::tuple{4.0, 1.0, 0.0, true},
          std::tuple{4.0, 2.0, OverlayText::readablePixels, true},
          std::tuple{13.0, 1.0, OverlayText::readablePixels, true}}) {
        auto m = length({20, 100}, {200, 100});
        m->labelFontSize = fontSize;
        PlanOverlayPainter::Inputs in;
        in.measurements = {m};
        in.minTextPixels = minimum;
        const QImage image = paint(480, 400, [&](QPainter& p) {
            p.scale(scale, scale);
            PlanOverlayPainter(in).paint(p);
        });
        // Only the strip above the line is tested: the line sits at y 100, so rows up to 96 ×
        // scale can hold nothing but the label.
        EXPECT_EQ(!blank(image, QRect(0, 0, 480, int(96 * scale))), shown)
            << fontSize << " " << scale << " " << minimum;
    }
}

TEST(PlanOverlayPainterTest, KeptLabelLayoutsFollowTheirTextColourAndTheApplicationFont)
{
    auto len = length({20, 150}, {220, 150});
    auto counted = std::make_shared<CountMeasurement>();
    counted->id = QStringLiteral("count");
    counted->position = QPointF(120, 60);
    counted->count = 12;
    // Hands over the same two objects each time, so a change made to them below shows in the next
    // drawing.
    const auto inputs = [&] {
        PlanOverlayPainter::Inputs in;
        in.measurements = {len, counted};
        return in;
    };
    // Drawn on a thread of its own, every label is laid out afresh there.
    const auto fresh = [&] {
        QImage image;
        // Joined before the image is returned, because the thread writes to this local variable.
        std::thread([&] { image = drawMeasurements(inputs()); }).join();
        return image;
    };
    const QImage first = drawMeasurements(inputs());
    EXPECT_EQ(drawMeasurements(inputs()), first) << "drawn again from the kept layouts";
    EXPECT_EQ(first, fresh());

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // Kept so that the application-wide font can be put back at the end.
    const QFont appFont = QGuiApplication::font();
    const Change changes[] = {
        {"another value", [&] { len->lengthMeters = 17.25; }},
        {"another name", [&] { counted->quantityName = QStringLiteral("Steckdosen"); }},
        {"another colour", [&] { len->colorValue = 0xFF2E7D32; }},
        {"another font size", [&] { counted->labelFontSize = 17; }},
        {"another application font",
         [&] {
             QFont bigger = appFont;
             bigger.setFamily(QStringLiteral("DejaVu Serif"));
             bigger.setPointSizeF(appFont.pointSizeF() + 3);
             QGuiApplication::setFont(bigger);
         }},
    };
    QImage before = first;
    // The changes add up, so each picture is compared with the one just before it. Differing from
    // that one shows that the change was noticed; matching the fresh one shows that no stale text,
    // colour or size was reused.
    for (const Change& change : changes) {
        change.apply();
        const QImage after = drawMeasurements(inputs());
        EXPECT_NE(after, before) << change.what;
        EXPECT_EQ(after, fresh()) << change.what;
        before = after;
    }
    // The font is shared by the whole process, so later tests would otherwise draw with the larger
    // serif one.
    QGuiApplication::setFont(appFont);
}
