/*
 * Checks how the table is painted and laid out, each test once under a light and once under a dark
 * theme. One small four-column model feeds the delegate, painted cell by cell into an image, and a
 * complete view that is shown without reaching the screen; a third path calls the digit drawing
 * helper directly. Colours are compared with those of the active theme, so the fixture installs
 * the theme before a test body paints and clears it afterwards, because the context is a shared
 * instance. The view tests let pending events run after show() before they read widths.
 */
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_delegate.h"
#include "core/ui/zarn_table_view.h"

#include <QApplication>
#include <QHoverEvent>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

struct TaskRow {
    QString id;
    QString title;
    QString status;
    ZarnTone tone = ZarnTone::neutral;
    double cost = 0.0;
    // Equality takes in all five fields, the cost by exact double comparison, so a row that
    // differs just in its tone counts as changed.
    bool operator==(const TaskRow&) const = default;
};

// The tests address columns by position: 0 is the chip, 1 and 2 are the flexible texts, 3 is the
// number. Both text columns read the title, so one long title overflows either of them.
class TaskModel : public ZarnListModel<TaskRow> {
public:
    TaskModel()
        : ZarnListModel({Column::ofChip(
                             QStringLiteral("Status"), {.width = 140}, [](const TaskRow& r) { return r.status; },
                             [](const TaskRow& r) { return r.tone; }),
                         Column::ofText(QStringLiteral("Titel"), {.flex = 3}, [](const TaskRow& r) { return r.title; }),
                         Column::ofText(QStringLiteral("Ort"), {.flex = 1}, [](const TaskRow& r) { return r.title; }),
                         Column::ofNumber(
                             QStringLiteral("Kosten"), {.width = 120}, [](const TaskRow& r) { return r.cost; },
                             [](const TaskRow& r) { return QString::number(r.cost, 'f', 2); })})
    {
    }
};

struct ThemeCase {
    // Becomes the suffix of the test name, which gtest requires to be unique and free of spaces
    // and punctuation.
    const char* name;
    bool dark;
};

class ZarnTableViewTest : public ::testing::TestWithParam<ThemeCase> {
protected:
    void SetUp() override
    {
        ZarnThemeContext::instance().setTheme(GetParam().dark ? ZarnTheme::dark() : ZarnTheme::light(), 1.0);
        // The two rows carry different tones, so the colour of a chip's dot also proves which row
        // was painted.
        model.replaceAll(
            {{QStringLiteral("a"), QStringLiteral("Riss in der Decke"), QStringLiteral("Offen"), ZarnTone::critical,
              1234.5},
             {QStringLiteral("b"), QStringLiteral("Fenster"), QStringLiteral("Erledigt"), ZarnTone::success, 99.0}});
    }
    void TearDown() override { ZarnThemeContext::instance().clear(); }

    // One body row painted by the delegate alone, cell by cell, as a view would.
    QImage paintRow(ZarnTableDelegate& delegate, int row, bool selected = false) const
    {
        // One width per model column, since the loop below indexes this list up to columnCount().
        // The values are those of a laid-out view: 140 + 22 and 120 + 22 for the fixed columns,
        // and 162 + 300 + 100 + 142 gives the image width of 704.
        const std::vector<int> widths{162, 300, 100, 142};
        QImage image(704, 40, QImage::Format_ARGB32);
        image.fill(zarn().surface.toQColor());
        QPainter p(&image);
        int x = 0;
        for (int c = 0; c < model.columnCount(); ++c) {
            QStyleOptionViewItem option;
            option.rect = QRect(x, 0, widths[static_cast<size_t>(c)], 40);
            // Selection travels in the option's state, hover does not: the delegate learns the
            // hovered row through setHoveredRow() and compares it with the index it paints.
            option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
            delegate.paint(&p, option, model.index(row, c));
            x += widths[static_cast<size_t>(c)];
        }
        return image;
    }
    // Tells whether a pixel in the area differs from the background. QRect::right() and bottom()
    // are the last pixels inside, hence the inclusive loops; the comparison covers alpha too, and
    // the area has to lie within the image.
    static bool inked(const QImage& image, const QRect& area, QRgb background)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) != background)
                    return true;
        return false;
    }

    TaskModel model;
};

TEST_P(ZarnTableViewTest, DelegatePaintsChipLinesAndGaps)
{
    ZarnTableDelegate delegate;
    const QImage image = paintRow(delegate, 0);
    const QRgb surface = zarn().surface.argb();
    // The chip's dot in its tone, inside the row's inset of 22 and the chip's padding of 8.
    EXPECT_EQ(image.pixel(33, 20), ZarnToneColor::color(ZarnTone::critical).argb());
    EXPECT_FALSE(inked(image, QRect(0, 0, 22, 39), surface));
    EXPECT_EQ(image.pixel(300, 39), zarn().border.argb());
    EXPECT_EQ(image.pixel(300, 2), surface); // no fill without hover
    // The number ends 12 before the row's inset of 22 and is drawn inside the cell.
    EXPECT_FALSE(inked(image, QRect(704 - 34, 0, 34, 39), surface));
    // The last column starts at 162 + 300 + 100 = 562. This counterpart to the check above is
    // needed because a cell without any number would also leave the right margin empty.
    EXPECT_TRUE(inked(image, QRect(562, 5, 704 - 34 - 562, 30), surface));

    delegate.setHoveredRow(0);
    const QImage hovered = paintRow(delegate, 0);
    EXPECT_EQ(hovered.pixel(300, 2), zarn().surfaceAlt.argb());
    // x = 700 lies in the inset at the row's end, so the fill has to span the full row and not
    // stop at the content.
    EXPECT_EQ(hovered.pixel(700, 2), zarn().surfaceAlt.argb());
    EXPECT_EQ(hovered.pixel(300, 39), zarn().border.argb());
    EXPECT_EQ(paintRow(delegate, 1).pixel(300, 2), surface); // another row keeps no fill

    // Row 1 is not the hovered one here, so the fill comes from the selection alone, and the dot
    // must keep its own tone on top of it.
    const QImage selected = paintRow(delegate, 1, true);
    EXPECT_EQ(selected.pixel(300, 2), zarn().accentSoft.argb());
    EXPECT_EQ(selected.pixel(33, 20), ZarnToneColor::color(ZarnTone::success).argb());
}

TEST_P(ZarnTableViewTest, DigitsTakeOneWidthEach)
{
    const QFont font = ZarnTableFonts::current().number;
    // The ink of a right-aligned number starts where its digit count says, whatever the digits.
    auto inkStart = [&](const QString& text) {
        QImage image(200, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(Qt::black);
        ZarnTableLook::drawTabular(p, QRectF(0, 0, 200, 40), text, font, true);
        p.end();
        // Starts at the image width, so a result of 200 means that no pixel was drawn; the check
        // for less than 200 below rules that out before the starts are compared.
        int left = 200;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    left = std::min(left, x);
        return left;
    };
    const int wide = inkStart(QStringLiteral("8888"));
    EXPECT_LT(wide, 200);
    EXPECT_NEAR(inkStart(QStringLiteral("1111")), wide, 8); // "1" is narrow, its slot is not
    // A fifth digit must push the start to the left by more than 4 pixels, which shows that the
    // start does follow the digit count.
    EXPECT_LT(inkStart(QStringLiteral("88888")), wide - 4);
}

TEST_P(ZarnTableViewTest, ViewLaysOutColumnsAndHovers)
{
    ZarnTableView view(&model);
    view.resize(800, 300);
    // Lets show() run the real layout and polish steps without opening a window on the screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QApplication::processEvents();

    EXPECT_EQ(view.horizontalHeader()->height(), 32);
    EXPECT_EQ(view.rowHeight(0), 40);
    const int width = view.viewport()->width();
    // Fixed columns keep their width (plus the inset at the row's ends), the flex ones share the rest 3 : 1.
    EXPECT_EQ(view.columnWidth(0), 140 + 22);
    EXPECT_EQ(view.columnWidth(3), 120 + 22);
    // 44 is the inset of 22 at both ends. In a viewport 800 wide, 800 - 44 - 140 - 120 leaves 496,
    // so the flexible columns get 372 and 124.
    const double free = width - 44 - 140 - 120;
    EXPECT_NEAR(view.columnWidth(1), free * 3 / 4, 1);
    EXPECT_NEAR(view.columnWidth(2), free / 4, 1);
    // Single widths may be off by one through rounding, but the sum must be exact, or a gap or a
    // scroll range would appear at the right edge.
    EXPECT_EQ(view.columnWidth(0) + view.columnWidth(1) + view.columnWidth(2) + view.columnWidth(3), width);
    // Cells are painted, not built.
    EXPECT_TRUE(view.viewport()->findChildren<QWidget*>().isEmpty());

    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(zarn().surface.toQColor());
    view.render(&image);
    EXPECT_EQ(image.pixel(5, 5), zarn().surfaceAlt.argb());
    EXPECT_EQ(image.pixel(5, 31), zarn().border.argb());
    EXPECT_EQ(image.pixel(5, 32 + 39), zarn().border.argb());
    EXPECT_EQ(image.pixel(33, 32 + 20), ZarnToneColor::color(ZarnTone::critical).argb());

    // Hover events use viewport coordinates, which begin below the header. With rows 40 high, y =
    // 60 falls into row 1.
    const QPoint inSecondRow(300, 60);
    QHoverEvent move(QEvent::HoverMove, inSecondRow, view.viewport()->mapToGlobal(inSecondRow), QPointF(-1, -1));
    // sendEvent() delivers at once, so the hovered row can be read on the next line without
    // waiting.
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_EQ(view.hoveredRow(), 1);
    view.render(&image);
    EXPECT_EQ(image.pixel(5, 32 + 40 + 5), zarn().surfaceAlt.argb());
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), inSecondRow);
    QApplication::sendEvent(view.viewport(), &leave);
    EXPECT_EQ(view.hoveredRow(), -1);
}

TEST_P(ZarnTableViewTest, HiddenColumnGivesItsShareAndItsInsetToTheOthers)
{
    // A text too long for its cell runs up to the end of its content box.
    model.changeRow({QStringLiteral("a"),
                     QStringLiteral("Riss in der Decke über dem Treppenhaus im dritten Obergeschoss"),
                     QStringLiteral("Offen"), ZarnTone::critical, 1234.5});
    ZarnTableView view(&model);
    view.resize(800, 300);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QApplication::processEvents();
    const int width = view.viewport()->width();

    // The last column hidden: the one before it now ends the row and takes the inset.
    view.setColumnShown(3, false);
    EXPECT_TRUE(view.isColumnHidden(3));
    EXPECT_EQ(view.columnWidth(0), 140 + 22);
    // Only one fixed column is left. At 800 wide, 800 - 44 - 140 gives 616, so column 1 gets 462
    // and column 2 gets 154 + 22 = 176, and together with the 162 of the chip column they fill the
    // 800 again.
    const double free = width - 44 - 140;
    EXPECT_NEAR(view.columnWidth(1), free * 3 / 4, 1);
    EXPECT_NEAR(view.columnWidth(2), free / 4 + 22, 1);
    EXPECT_EQ(view.columnWidth(0) + view.columnWidth(1) + view.columnWidth(2), width);
    // Its text keeps clear of the row's end: the cut text stops before the inset.
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(zarn().surface.toQColor());
    view.render(&image);
    const int rowEnd = view.columnViewportPosition(2) + view.columnWidth(2);
    // The fill is sampled at the row's last pixel near its top, away from text, so the two checks
    // below don't depend on which fill the row has.
    const QRgb rowFill = image.pixel(rowEnd - 1, 32 + 4);
    EXPECT_FALSE(inked(image, QRect(rowEnd - 22, 32 + 8, 20, 24), rowFill));
    // Ink is required between 60 and 31 pixels before the row's end; an empty cell would otherwise
    // satisfy the check for a clear inset.
    EXPECT_TRUE(inked(image, QRect(rowEnd - 60, 32 + 8, 30, 24), rowFill));

    // Showing the column again must restore the first layout, with the inset moved back to column
    // 3.
    view.setColumnShown(3, true);
    EXPECT_EQ(view.columnWidth(3), 120 + 22);
    EXPECT_EQ(view.columnWidth(0) + view.columnWidth(1) + view.columnWidth(2) + view.columnWidth(3), width);
}

INSTANTIATE_TEST_SUITE_P(Themes, ZarnTableViewTest,
                         ::testing::Values(ThemeCase{"Light", false}, ThemeCase{"Dark", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
