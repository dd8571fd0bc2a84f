#include "core/pdf/pdf_page_layout.h"

#include <gtest/gtest.h>

namespace {

const QSizeF a3(842, 1191);
const QSizeF a4(595, 842);

} // namespace

// Two A3 pages and a shorter A4 page last: the page filling most of the view is current, and the
// last one once the view has reached the end of a layout taller than itself.
TEST(PdfPageLayoutTest, CurrentPageIsTheOneFillingMostOfTheViewOrTheLastAtTheEnd)
{
    const QList<QSizeF> sizes{a3, a3, a4};
    const QList<QRectF> pages = PdfPageLayout::pageRects(sizes);
    const QSizeF layout = PdfPageLayout::layoutSize(sizes);
    ASSERT_DOUBLE_EQ(layout.height(), 3256);
    const auto viewFrom = [&](double top, double height) { return QRectF(0, top, layout.width(), height); };

    struct Case {
        QRectF visible;
        int expected;
        const char* what;
    };
    const Case cases[] = {
        {viewFrom(0, 1207), 0, "the first page from its top"},
        {viewFrom(1199, 1207), 1, "the second page from its top"},
        {viewFrom(700, 1207), 1, "more of the second page than of the first"},
        // 2000 high at the end: the second A3 shows 1142 × 842, the A4 842 × 595.
        {viewFrom(1256, 2000), 2, "the end of the document with the A4 page"},
        {viewFrom(1250, 2000), 1, "six units short of the end"},
        // A view taller than the whole layout never scrolled to an end.
        {QRectF(-100, -200, 1058, 3700), 0, "the whole layout in view"},
        {viewFrom(0, 3256), 0, "the layout exactly in view"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfPageLayout::currentPage(pages, c.visible, layout), c.expected) << c.what;

    // By area, not by height: a narrow page that fills more of the view's height loses to a wide one.
    const QList<QSizeF> mixed{QSizeF(1600, 400), QSizeF(200, 600)};
    const QList<QRectF> side = PdfPageLayout::pageRects(mixed);
    const QSizeF mixedLayout = PdfPageLayout::layoutSize(mixed);
    EXPECT_EQ(PdfPageLayout::currentPage(side, QRectF(0, 200, mixedLayout.width(), 500), mixedLayout), 0);
    EXPECT_EQ(PdfPageLayout::currentPage({}, QRectF(0, 0, 10, 10), QSizeF()), 0);
}
