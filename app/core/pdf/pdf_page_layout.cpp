/*
 * Places a document's pages in one column and finds the page a view is showing. pageRects and
 * layoutSize walk the same sizes with the same margin steps, so their results fit together;
 * currentPage expects both to come from the same size list.
 */
#include "core/pdf/pdf_page_layout.h"

#include <algorithm>

namespace PdfPageLayout {

namespace {

double widest(const QList<QSizeF>& pageSizes)
{
    double width = 0;
    for (const QSizeF& size : pageSizes)
        width = std::max(width, size.width());
    return width;
}

} // namespace

QList<QRectF> pageRects(const QList<QSizeF>& pageSizes)
{
    const double maxWidth = widest(pageSizes);
    QList<QRectF> rects;
    rects.reserve(pageSizes.size());
    double top = margin;
    for (const QSizeF& size : pageSizes) {
        // Widths 600 and 400 put the wide page's left edge at 8 and the narrow one's at (600 -
        // 400) / 2 + 8 = 108.
        rects.append(QRectF((maxWidth - size.width()) / 2 + margin, top, size.width(), size.height()));
        top += size.height() + margin;
    }
    return rects;
}

QSizeF layoutSize(const QList<QSizeF>& pageSizes)
{
    double height = margin;
    for (const QSizeF& size : pageSizes)
        height += size.height() + margin;
    return {widest(pageSizes) + 2 * margin, height};
}

int currentPage(const QList<QRectF>& pageRects, const QRectF& visible, const QSizeF& layoutSize)
{
    if (pageRects.isEmpty())
        return 0;
    // Within a thousandth of a unit, as the scroll offset is a product of the zoom.
    constexpr double tolerance = 1e-3;
    // Without the height test, a layout that fits into the view whole would report its last page.
    if (visible.height() < layoutSize.height() - tolerance && visible.bottom() >= layoutSize.height() - tolerance)
        return int(pageRects.size()) - 1;
    int best = 0;
    double bestArea = -1;
    for (int i = 0; i < pageRects.size(); ++i) {
        const QRectF shown = pageRects[i].intersected(visible);
        const double area = shown.width() * shown.height();
        // The small surplus keeps the earlier page on a tie, and the start at -1 lets page 0 win
        // when nothing is visible.
        if (area > bestArea + 1e-9) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

} // namespace PdfPageLayout
