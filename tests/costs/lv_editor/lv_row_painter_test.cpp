/*
 * Checks the painter of the grid rows in two ways: by the hit regions it reports for a row, with
 * their rectangles and tooltips, and by pixels of an image it has painted. Both take the same row
 * data and column style, which the helpers build. The regions need no widget and no painter, so
 * most of the layout is tested as plain data. The keys that join a region's part to a row id are
 * tested as text.
 */
#include "costs/lv_editor/lv_row_painter.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

LvRowStyle style()
{
    // Lays the columns side by side from x = 0, each starting where the one before ends. The
    // widths add up to 932, the width of the row rectangles below. The array has seven entries, so
    // a further column needs a width here.
    LvRowStyle style;
    double x = 0;
    const double widths[] = {130, 34, 400, 90, 48, 105, 125};
    for (int c = 0; c < lvColumnCount; ++c) {
        style.columns.spans[size_t(c)] = {x, widths[c]};
        x += widths[c];
    }
    return style;
}

QStringList partsOf(const QList<LvRowRegion>& regions)
{
    // Keeps the order of the regions, so a comparison with a list also checks their sequence.
    QStringList parts;
    for (const LvRowRegion& region : regions)
        parts << region.part;
    return parts;
}

// Points into the list passed in and is valid only as long as that list lives. Null means that the
// row has no such part.
const LvRowRegion* regionOf(const QList<LvRowRegion>& regions, const QString& part)
{
    for (const LvRowRegion& region : regions)
        if (region.part == part)
            return &region;
    return nullptr;
}

LvGridRow eventualWithMarks()
{
    LvGridRow row;
    row.id = "p1";
    row.level = 1;
    row.oz = "01.0010";
    row.badge = "E";
    row.kindTip = "Eventualposition";
    row.shortText = "Humus abtragen";
    row.takeoffLines = 3;
    row.longText = true;
    row.quantity = "2";
    row.price = "12,35";
    row.total = "(24,70 €)";
    // Gives the total's cell its tooltip about not counting in the sum.
    row.counts = false;
    return row;
}

} // namespace

TEST(LvRowPainter, APositionHasItsKindAndMarksWithTheirTooltipsButNoChevron)
{
    const QRectF rect(0, 64, 932, 32);
    const QList<LvRowRegion> regions = LvRowPainter::hitRegions(rect, eventualWithMarks(), style());
    EXPECT_EQ(partsOf(regions), (QStringList{"row", "cell.position_no", "cell.position_kind", "cell.short_text",
                                             "cell.quantity", "cell.unit", "cell.calculation_unit_price",
                                             "cell.calculation_total", "kind", "takeoff", "longtext"}));
    EXPECT_EQ(regionOf(regions, "takeoff")->tooltip, "Menge aus Mengenermittlung (3 Zeilen)");
    EXPECT_EQ(regionOf(regions, "longtext")->tooltip, "Langtext vorhanden");
    EXPECT_EQ(regionOf(regions, "kind")->tooltip, "Eventualposition");
    EXPECT_EQ(regionOf(regions, "cell.calculation_total")->tooltip, "Zählt nicht in die Summe");
    // The marks lie inside the short text's cell, side by side, on the row.
    const QRectF text = regionOf(regions, "cell.short_text")->rect;
    const QRectF takeoff = regionOf(regions, "takeoff")->rect;
    const QRectF longText = regionOf(regions, "longtext")->rect;
    EXPECT_TRUE(text.contains(takeoff) && text.contains(longText));
    EXPECT_LT(takeoff.right(), longText.left());
    EXPECT_TRUE(rect.contains(takeoff));
    // The cells follow the columns given.
    EXPECT_EQ(regionOf(regions, "cell.calculation_unit_price")->rect, QRectF(702, 64, 105, 32));
}

TEST(LvRowPainter, AHeadingHasAChevronIndentedByItsLevelAndNoKind)
{
    LvGridRow heading;
    heading.id = "h1";
    heading.heading = true;
    heading.badge = "UT";
    heading.oz = "01.02";
    heading.shortText = "Erdarbeiten";
    heading.total = "50,00 €";
    const QRectF rect(0, 0, 932, 32);
    QList<LvRowRegion> regions;
    double chevronX[2] = {};
    // Level 1 comes last, so the checks after the loop read the regions of the indented heading.
    for (int level : {0, 1}) {
        heading.level = level;
        regions = LvRowPainter::hitRegions(rect, heading, style());
        ASSERT_TRUE(regionOf(regions, "chevron"));
        chevronX[level] = regionOf(regions, "chevron")->rect.left();
    }
    EXPECT_DOUBLE_EQ(chevronX[1] - chevronX[0], LvRowPainter::levelIndent);
    EXPECT_FALSE(regionOf(regions, "kind"));
    EXPECT_FALSE(regionOf(regions, "takeoff"));
    EXPECT_EQ(regionOf(regions, "chevron")->tooltip, "Zuklappen");
    heading.collapsed = true;
    EXPECT_EQ(regionOf(LvRowPainter::hitRegions(rect, heading, style()), "chevron")->tooltip, "Aufklappen");
}

TEST(LvRowPainter, KeysSplitIntoPartAndId)
{
    struct Case {
        QString key;
        bool ok;
        QString part;
        QString id;
    };
    // A cell's part spans two segments, and the id is whatever follows, even with a point in it:
    // "a.b" stays whole. An empty id, a cell without an id and a foreign prefix are refused.
    const Case cases[] = {
        {"lv.row.abc", true, "row", "abc"},
        {"lv.cell.calculation_unit_price.a.b", true, "cell.calculation_unit_price", "a.b"},
        {"lv.chevron.x", true, "chevron", "x"},
        {"lv.kind.", false, {}, {}},
        {"lv.cell.quantity", false, {}, {}},
        {"issue.title.M-1", false, {}, {}},
    };
    for (const Case& c : cases) {
        QString part;
        QString id;
        EXPECT_EQ(LvRowPainter::splitKey(c.key, &part, &id), c.ok) << c.key.toStdString();
        if (c.ok) {
            EXPECT_EQ(part, c.part);
            EXPECT_EQ(id, c.id);
            // Joining the pieces again must give the same key, so both directions are held to one
            // format.
            EXPECT_EQ(LvRowPainter::key(part, id), c.key);
        }
    }
}

TEST(LvRowPainter, PaintsTheSelectionBarAndStaysInsideTheRow)
{
    QImage image(932, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&image);
        LvRowFlags flags;
        flags.selected = true;
        LvRowPainter::paint(p, QRectF(0, 32, 932, 32), eventualWithMarks(), style(), flags);
    }
    // The bar on the left edge of the selected row; nothing above or below it.
    EXPECT_NE(image.pixel(1, 48), qRgb(255, 255, 255));
    // The row covers y from 32 to 64, so y = 10 and y = 80 lie in the bands above and below it.
    // Every seventh pixel is sampled.
    for (int x = 0; x < image.width(); x += 7) {
        ASSERT_EQ(image.pixel(x, 10), qRgb(255, 255, 255)) << x;
        ASSERT_EQ(image.pixel(x, 80), qRgb(255, 255, 255)) << x;
    }
}
