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

} // namespace PdfPageLayout
