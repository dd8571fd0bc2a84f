/*
 * Checks the KPI card at three levels: the figure that decides the shown accent and progress, the
 * painter, and the grid that lays out card widgets. The painter draws into a transparent image off
 * screen, which is then searched for exact colours. The grid is resized to several widths and its
 * columns and heights are recalculated by hand.
 */
#include "costs/controlling/kpi_card.h"

#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Whether any pixel of the image has the colour.
bool hasColor(const QImage& image, QRgb color)
{
    // The match is exact, alpha included, so blended edge pixels do not count and the colour has
    // to appear in at least one solid pixel.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color)
                return true;
    return false;
}

QImage painted(const KpiFigure& figure, QSize size = {220, int(KpiCardPainter::height)})
{
    QImage image(size, QImage::Format_ARGB32);
    // Starts fully transparent, so a colour found later was put there by the painter.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    KpiCardPainter{figure}.paint(painter, QSizeF(size));
    return image;
}

} // namespace

TEST(KpiCardTest, ZeroMoneyValueTurnsTheCardGrey)
{
    // The currency shapes the texts of money(), so it is set first and the cases do not depend on
    // an earlier test.
    ZarnFormat::useCurrency(QStringLiteral("EUR"));
    const quint32 blue = 0xFF1769AA;
    struct Case {
        QString value;
        quint32 accent;
    };
    // The figure sees the formatted text, not the number. 0.004 and -0.001 round to zero and turn
    // grey, while 0.01 is the smallest amount that keeps its accent. A dash is no amount, and a
    // zero in another currency than EUR is left alone.
    const Case cases[] = {
        {ZarnFormat::money(0.0), KpiFigure::zeroGrey},
        {ZarnFormat::money(0.004), KpiFigure::zeroGrey},
        {ZarnFormat::money(-0.001), KpiFigure::zeroGrey},
        {ZarnFormat::money(0.01), blue},
        {QStringLiteral("–"), blue},
        {QStringLiteral("0,00 CHF"), blue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KpiFigure({.value = c.value, .accent = blue}).shownAccent(), c.accent) << c.value.toStdString();
}

TEST(KpiCardTest, ProgressIsClampedAndTheBarFillsInTheAccent)
{
    EXPECT_EQ(KpiFigure({.progress = 9.99}).shownProgress(), 1.0);
    EXPECT_EQ(KpiFigure({.progress = -0.5}).shownProgress(), 0.0);
    // NaN compares false with both limits, so clamping alone would not catch it. It counts as no
    // progress, like an unset value.
    EXPECT_EQ(KpiFigure({.progress = std::nan("")}).shownProgress(), std::nullopt);
    EXPECT_EQ(KpiFigure().shownProgress(), std::nullopt);

    const QRgb accent = 0xFF1769AA;
    const KpiFigure full{.title = QStringLiteral("Vergabesumme"),
                         .value = QStringLiteral("1.000,00 €"),
                         .subtitle = QStringLiteral("999,0 %"),
                         .accent = accent,
                         .progress = 9.99};
    EXPECT_TRUE(hasColor(painted(full), accent));
    // An empty bar and a grey card: no pixel in the given accent.
    KpiFigure zero = full;
    zero.value = QStringLiteral("0,00 €");
    zero.progress = 0.0;
    EXPECT_FALSE(hasColor(painted(zero), accent));
    // Finding the grey shows that the card was painted, so the missing accent above is not due to
    // an empty image.
    EXPECT_TRUE(hasColor(painted(zero), KpiFigure::zeroGrey));
}

TEST(KpiCardTest, RepaintsOnlyForAnotherSpecAndSkipsATinyArea)
{
    const KpiCardPainter a{{.title = QStringLiteral("Budget"), .value = QStringLiteral("1,00 €")}};
    KpiCardPainter b = a;
    EXPECT_FALSE(b.shouldRepaint(a));
    b.figure.progress = 0.5;
    EXPECT_TRUE(b.shouldRepaint(a));

    // At 20 by 20 not even the card's surface colour appears.
    const QImage tiny = painted(a.figure, {20, 20});
    EXPECT_FALSE(hasColor(tiny, zarn().surface.argb()));
}

TEST(KpiCardTest, ANarrowRowPutsFewerCardsSideBySideRatherThanCuttingAnAmount)
{
    std::vector<KpiCard*> cards;
    for (int i = 0; i < 7; ++i)
        cards.push_back(new KpiCard(KpiFigure{QStringLiteral("Kostenprognose"), QStringLiteral("1.240.000,00 CHF"),
                                              QStringLiteral("Soll"), QStringLiteral("trending_up"), 0xFF35924C}));
    KpiCardGrid grid(cards, 7, 12);
    // The cards carry the same texts, so the first one's minimum width holds for them all.
    const int needed = cards.front()->minimumSizeHint().width();
    for (const int width : {1600, 1000, 760, 400, 150}) {
        grid.resize(width, grid.heightForWidth(width));
        const int columns = grid.columnsFor(width);
        // n columns need n widths and n - 1 gaps: with a width of 200, three take 3 * 200 + 2 * 12
        // = 624. A grid narrower than one card still has one column, hence the max.
        EXPECT_LE(columns * needed + (columns - 1) * 12, std::max(width, needed)) << width;
        for (const KpiCard* card : cards)
            EXPECT_GE(card->width(), std::min(needed, width)) << "the whole amount fits at " << width;
        // Division rounded up: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows, with 2 gaps between
        // them.
        const int rows = (7 + columns - 1) / columns;
        EXPECT_EQ(grid.heightForWidth(width), rows * int(KpiCardPainter::height) + (rows - 1) * 12) << width;
    }
    EXPECT_EQ(grid.columnsFor(1600), 7);
    EXPECT_EQ(grid.columnsFor(150), 1);
}
