/*
 * Renders the small building blocks of the interface, such as headers, empty states, chips,
 * avatars, table cells and loading skeletons, and checks their structure and colours under a light
 * and a dark theme. Widgets go through one helper that shows them off the screen, lets events run
 * and draws them onto an image filled with the theme's background. Tests then probe chosen pixels,
 * or look up child widgets by type or object name to see which optional parts were built. The
 * theme lives in a shared context, so it is set before each test body and cleared after it.
 */
#include "core/profile/profile_identity.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/person_avatar.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_status.h"
#include "core/ui/zarn_table.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct ThemeCase {
    // Used as the test name's suffix, so the names must differ and hold only letters and digits.
    const char* name;
    bool dark;
};

class ZarnUiBlocksTest : public ::testing::TestWithParam<ThemeCase> {
protected:
    void SetUp() override
    {
        ZarnThemeContext::instance().setTheme(GetParam().dark ? ZarnTheme::dark() : ZarnTheme::light(), 1.0);
    }
    void TearDown() override { ZarnThemeContext::instance().clear(); }

    // The widget is shown and events are processed first, because positions and sizes are settled
    // only once the layout has run. The widget stays visible afterwards, which the skeleton test
    // relies on.
    static QImage render(QWidget& w, QSize size)
    {
        w.resize(size);
        w.ensurePolished();
        w.setAttribute(Qt::WA_DontShowOnScreen);
        w.show();
        QApplication::processEvents();
        QImage image(size, QImage::Format_ARGB32);
        image.fill(zarn().background.toQColor());
        // DrawChildren without DrawWindowBackground keeps the window's own background out of the
        // picture, so the filled theme background shows wherever a widget paints nothing.
        w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    static quint32 at(const QImage& image, int x, int y) { return image.pixel(x, y); }
    static QIcon icon() { return QApplication::style()->standardIcon(QStyle::SP_FileIcon); }
};

TEST_P(ZarnUiBlocksTest, PageHeader)
{
    // An empty subtitle and no actions must leave out the label and the wrapping row altogether,
    // not just hide them: findChild() would find hidden children too.
    ZarnPageHeader bare(QStringLiteral("Kosten"), QString(), icon());
    const QImage image = render(bare, {400, 60});
    EXPECT_EQ(at(image, 2, 30), zarn().accentSoft.argb()); // inside the icon tile
    EXPECT_EQ(bare.findChild<QLabel*>(QStringLiteral("header.subtitle")), nullptr);
    EXPECT_EQ(bare.findChildren<ZarnWrapRow*>().size(), 0);

    ZarnPageHeader full(QStringLiteral("Kosten"), QStringLiteral("Projekt 1"), icon(),
                        {new QPushButton(QStringLiteral("Neu")), new QPushButton(QStringLiteral("Export"))});
    render(full, {500, 60});
    ASSERT_NE(full.findChild<QLabel*>(QStringLiteral("header.subtitle")), nullptr);
    EXPECT_EQ(full.findChildren<ZarnWrapRow*>().size(), 1);
}

TEST_P(ZarnUiBlocksTest, EmptyState)
{
    ZarnEmptyState plain(icon(), QStringLiteral("Keine Einträge"), QStringLiteral("Noch nichts da."));
    const QImage image = render(plain, {600, 300});
    EXPECT_EQ(plain.findChild<QLabel*>(QStringLiteral("empty.tag")), nullptr);
    // The count catches an empty label built for an optional part, which the lookup by name above
    // could miss.
    EXPECT_EQ(plain.findChildren<QLabel*>().size(), 2); // title and message only
    auto* tile = plain.findChild<ZarnIconTile*>();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->size(), QSize(56, 56));
    // The tile's place follows from the layout, so a point in the tile is mapped to the page: 3
    // pixels from its left edge at half of its height of 56, beside the icon.
    const QPoint edge = tile->mapTo(&plain, QPoint(3, 28));
    EXPECT_EQ(at(image, edge.x(), edge.y()), zarn().accentSoft.argb());

    ZarnEmptyState full(icon(), QStringLiteral("Berichte"), QStringLiteral("Kommt bald."),
                        {new QPushButton(QStringLiteral("Mehr"))}, {QStringLiteral("A"), QStringLiteral("B")},
                        QStringLiteral("In Vorbereitung"));
    render(full, {600, 400});
    ASSERT_NE(full.findChild<QLabel*>(QStringLiteral("empty.tag")), nullptr);
    // The page is 600 wide, so the limit of 520 takes effect instead of the column simply filling
    // the page.
    EXPECT_LE(full.findChild<QWidget*>(QStringLiteral("empty.column"))->width(), 520);
}

TEST_P(ZarnUiBlocksTest, StatusChipColours)
{
    // The light theme is held to a literal colour, the dark one to the theme's own warning colour.
    const quint32 warning = GetParam().dark ? zarn().warning.argb() : 0xFFA86A0Cu;
    EXPECT_EQ(ZarnToneColor::color(ZarnTone::warning).argb(), warning);
    EXPECT_EQ(ZarnToneColor::color(ZarnTone::info).argb(), zarn().accent.argb());

    ZarnStatusChip bare(QStringLiteral("Offen"), ZarnTone::warning);
    QImage image = render(bare, bare.sizeHint());
    EXPECT_EQ(at(image, 3, image.height() / 2), warning); // the dot

    ZarnStatusChip filled(QStringLiteral("Info"), ZarnTone::info, true);
    // The same spot, 3 pixels from the left, showed the dot in the bare chip. With a box it shows
    // the fill, because the dot has moved inwards.
    image = render(filled, filled.sizeHint());
    QColor box = zarn().accent.toQColor();
    box.setAlphaF(0.1);
    // The expected colour is blended by QPainter on one pixel of the same format, so its rounding
    // equals that of the chip; a blend computed by hand could be off by one.
    QImage expected(1, 1, QImage::Format_ARGB32);
    expected.fill(zarn().background.toQColor());
    {
        // The inner scope ends the painter before the pixel is read.
        QPainter p(&expected);
        p.fillRect(0, 0, 1, 1, box);
    }
    EXPECT_EQ(at(image, 3, image.height() / 2), expected.pixel(0, 0));
    EXPECT_EQ(textForm(ZarnTone::critical), QStringLiteral("ZarnTone.critical"));
}

TEST_P(ZarnUiBlocksTest, StripeBox)
{
    ZarnStripeStyle style{ZarnTone::critical, zarn().surface, zarn().border, 1.0, 6.0, 4.0};
    auto* child = new QLabel(QStringLiteral("Mangel 12"));
    ZarnStripeBox box(style, child);
    const QImage image = render(box, {200, 40});
    // x = 2 lies left of the child, which starts at x = 4, and there the critical tone appears as
    // the theme's danger colour.
    EXPECT_EQ(at(image, 2, 20), zarn().danger.argb());
    EXPECT_EQ(at(image, 100, 20), zarn().surface.argb());
    EXPECT_EQ(child->x(), 4);
}

TEST_P(ZarnUiBlocksTest, AvatarInitials)
{
    PersonAvatar nobody(QString(), QString(), QString(), QString(), 34);
    QImage image = render(nobody, {34, 34});
    // The sample sits at the horizontal middle close to the top, above the initials. Without any
    // personal data the colour is a fixed one, the same in both themes.
    EXPECT_EQ(at(image, 17, 4), 0xFF3C6E2Fu);
    EXPECT_EQ(nobody.objectName(), QStringLiteral("avatar.initials"));
    EXPECT_TRUE(nobody.toolTip().isEmpty());

    PersonAvatar anna(QStringLiteral(" Anna Berg "), QString(), QString(), QStringLiteral("Bau GmbH"), 30);
    image = render(anna, {30, 30});
    // The spaces around the name must be gone before the colour is derived, or the same person
    // would get another colour depending on how the name was typed.
    EXPECT_EQ(at(image, 15, 3), profileColor(QStringLiteral("Bau GmbH"), QStringLiteral("Anna Berg")));
    EXPECT_EQ(anna.toolTip(), QStringLiteral("Anna Berg · Bau GmbH"));
    PersonAvatar mail(QString(), QString(), QStringLiteral(" a.b@x.de "), QString(), 28);
    // Without a name the trimmed mail address takes its place, and with no company the tooltip has
    // no separator.
    EXPECT_EQ(mail.look().name, QStringLiteral("a.b@x.de"));
    EXPECT_EQ(mail.toolTip(), QStringLiteral("a.b@x.de"));
}

TEST_P(ZarnUiBlocksTest, TableCells)
{
    QLabel* head = ZarnTable::head(QStringLiteral("Betrag"), {.flex = 2, .right = true, .width = 80.0});
    EXPECT_EQ(head->text(), QStringLiteral("BETRAG"));
    EXPECT_EQ(head->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored); // flex wins over width
    EXPECT_EQ(ZarnTable::stretchOf({.flex = 2}), 2);
    EXPECT_TRUE(head->alignment() & Qt::AlignRight);
    // The label was made without a parent, so the test deletes it. The checks before it are EXPECT
    // and not ASSERT, which would return early and skip the delete.
    delete head;

    QLabel* number = ZarnTable::number(QStringLiteral("1.234.567,89 €"), 40, {.bold = true});
    // 40 pixels are too few for the amount, so the text must be shortened with an ellipsis instead
    // of wrapping onto a second line.
    number->resize(40, 20);
    number->show();
    QApplication::processEvents();
    EXPECT_TRUE(number->text().endsWith(QStringLiteral("…")));
    EXPECT_FALSE(number->wordWrap());
    EXPECT_EQ(number->font().weight(), 800);
    delete number;

    // An empty callback yields a disabled button of the usual size, so a row without this action
    // keeps its alignment.
    QToolButton* off = ZarnTable::action(icon(), {}, QStringLiteral("Löschen"));
    EXPECT_FALSE(off->isEnabled());
    EXPECT_EQ(off->size(), QSize(32, 32));
    int pressed = 0;
    QToolButton* on = ZarnTable::action(
        icon(), [&] { ++pressed; }, QStringLiteral("Öffnen"));
    // click() runs the callback before it returns, so the counter can be checked directly.
    on->click();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(on->toolTip(), QStringLiteral("Öffnen"));
    delete off;
    delete on;
}

TEST_P(ZarnUiBlocksTest, Skeleton)
{
    const double row0[] = {0.45, 0.75, 0.55, 0.85, 0.65};
    // Row 1 is row 0 moved one column to the right, with the last value, 0.65, wrapping round to
    // the front.
    const double row1[] = {0.65, 0.45, 0.75, 0.55, 0.85};
    for (int c = 0; c < 5; ++c) {
        EXPECT_DOUBLE_EQ(zarnSkeletonBarFactor(0, c), row0[c]);
        EXPECT_DOUBLE_EQ(zarnSkeletonBarFactor(1, c), row1[c]);
    }
    EXPECT_EQ(ZarnSkeletonPainter::barColor(0).argb(), ZarnColor::blend(zarn().surfaceAlt, zarn().border, 0.35).argb());
    // Even at the end of the pulse the bar must stay distinct from the plain border colour.
    EXPECT_NE(ZarnSkeletonPainter::barColor(1).argb(), zarn().border.argb());

    // height() gives a fractional value, which is rounded to whole pixels for the image.
    QImage image(600, qRound(ZarnSkeletonPainter::height(8)), QImage::Format_ARGB32);
    image.fill(zarn().background.toQColor());
    QPainter p(&image);
    ZarnSkeletonPainter::paint(p, QRectF(image.rect()), 8, {3, 4, 2, 1, 3}, 0.0);
    p.end();
    const quint32 bar = ZarnSkeletonPainter::barColor(0).argb();
    EXPECT_EQ(at(image, 30, 16), bar);                     // heading bar
    EXPECT_EQ(at(image, 2, 16), zarn().surfaceAlt.argb()); // heading inset
    EXPECT_EQ(at(image, 30, 32 + 20), bar);                // row 0, column 0
    EXPECT_EQ(at(image, 300, 31), zarn().border.argb());   // heading bottom line

    ZarnTableSkeleton skeleton;
    render(skeleton, skeleton.sizeHint());
    EXPECT_TRUE(skeleton.pulsing());
    EXPECT_EQ(skeleton.accessibleName(), QStringLiteral("Wird geladen"));
    // Hiding has to stop the pulse, so a skeleton that nobody sees doesn't keep causing repaints.
    skeleton.hide();
    EXPECT_FALSE(skeleton.pulsing());
}

INSTANTIATE_TEST_SUITE_P(Themes, ZarnUiBlocksTest,
                         ::testing::Values(ThemeCase{"light", false}, ThemeCase{"dark", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
