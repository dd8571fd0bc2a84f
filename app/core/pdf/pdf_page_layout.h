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
// The page shown (0-based) in the visible part of a layout, both in layout units: the page whose
// area fills most of it, or the last page once a layout taller than the view is scrolled to its
// end, where a shorter last page could never fill most of the view.
int currentPage(const QList<QRectF>& pageRects, const QRectF& visible, const QSizeF& layoutSize);

} // namespace PdfPageLayout
