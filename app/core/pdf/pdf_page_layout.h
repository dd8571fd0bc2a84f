#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

// The viewer's layout of a document's pages, on which every stored plan coordinate depends:
// one column top to bottom at one unit per point, each page centred on the widest one, with a
// margin of 8 around and between the pages.
namespace PdfPageLayout {

inline constexpr double margin = 8;

// One rectangle per page size, in page order.
QList<QRectF> pageRects(const QList<QSizeF>& pageSizes);
// The whole layout: the widest page plus both margins by the last page's bottom plus a margin.
QSizeF layoutSize(const QList<QSizeF>& pageSizes);

} // namespace PdfPageLayout
