/*
 * Shows the pages of a PDF in a Qt widget that scrolls, zooms and pans. The view is m_zoom and
 * m_offset, the view's top-left corner in zoomed layout pixels; input, page steps and animations
 * change them, clamp them, notify listeners, request missing tiles and schedule a repaint. Tiles
 * arrive later from the cache, whose signal repaints again. Painting goes through a kept image,
 * m_frame, and through a second one, m_sheet, when the paint transform does more than translate,
 * so that a mere move draws only what is new. Until a document is laid out in a shown widget of
 * non-zero size, m_ready is false and the view cannot be moved.
 */
#include "planviewer/controls/pdf_viewer_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/pdf/pdf_engine.h"
#include "core/pdf/pdf_page_layout.h"
#include "core/theme/zarn_theme_context.h"
#include "core/util/zarn_error.h"
#include "planviewer/controls/pdf_tile_cache.h"
#include "planviewer/interaction/pdf_viewer_controller.h"

namespace {

// A zoom stop closer than this to the current zoom counts as already reached.
constexpr double stopTolerance = 0.01;
// Raised to the number of notches: two notches up multiply the zoom by 1.44, one notch down
// divides it by 1.2.
constexpr double ctrlWheelZoomPerNotch = 1.2;

} // namespace

PdfViewerWidget::PdfViewerWidget(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The paint fills the whole widget, so Qt need not clear it first. setPaintOpacity takes this
    // back for opacities below 1.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

PdfViewerWidget::~PdfViewerWidget()
{
    stopAnimation();
    if (m_controller) {
        PdfViewerController* controller = m_controller;
        // Cleared before detach, so that a call back into this widget during it finds no
        // controller left to notify.
        m_controller = nullptr;
        controller->detach(this);
    }
}

bool PdfViewerWidget::openFile(const QString& path)
{
    return openWith([&] { return PdfEngine::open(path, PdfEngine::Use::viewer); });
}

bool PdfViewerWidget::openBytes(const QByteArray& bytes, const QString& name)
{
    return openWith([&] { return PdfEngine::openBytes(bytes, name, PdfEngine::Use::viewer); });
}

bool PdfViewerWidget::openWith(const std::function<std::unique_ptr<PdfEngine>()>& open)
{
    try {
        setDocument(open());
        return true;
    } catch (const ZarnError& error) {
        // The document shown before is dropped too, so a failed open leaves the message alone on
        // the grey field. The message is stored after this call because setDocument clears
        // m_loadError.
        setDocument(nullptr);
        m_loadError = error.message();
    } catch (const std::exception& error) {
        setDocument(nullptr);
        m_loadError = QString::fromUtf8(error.what());
    }
    update();
    return false;
}

void PdfViewerWidget::setDocument(std::unique_ptr<PdfEngine> document)
{
    stopAnimation();
    // The cache stays for the next document: its workers stop the old tiles without being waited for.
    if (!document)
        m_tiles.reset();
    m_document = std::move(document);
    // Tells a deferred close whether its document is still the open one, and goes into the frame
    // keys, so a kept picture of the former document never matches.
    ++m_documentSerial;
    m_loadError.clear();
    m_viewInitialised = false;
    m_readyReported = false;
    m_ready = false;
    // Page rectangles and layout size are in document units at zoom 1; m_zoom and m_offset are
    // applied to them when the view is worked out.
    m_pageRects = m_document ? PdfPageLayout::pageRects(m_document->pageSizes()) : QList<QRectF>{};
    m_layoutSize = m_document ? PdfPageLayout::layoutSize(m_document->pageSizes()) : QSizeF();
    if (m_document && m_tiles) {
        m_tiles->setDocument(*m_document);
    } else if (m_document) {
        m_tiles = std::make_unique<PdfTileCache>(*m_document);
        m_tiles->setLimit(m_cacheLimit);
        connect(m_tiles.get(), &PdfTileCache::tileReady, this, [this] { update(); });
        connect(m_tiles.get(), &PdfTileCache::renderTimedOut, this, [this] {
            // Deferred: closing deletes the cache that is reporting.
            QTimer::singleShot(0, this, [this, serial = m_documentSerial] {
                if (m_document && serial == m_documentSerial)
                    closeAsDamaged();
            });
        });
    }
    // When initialiseView succeeds it has already notified the listeners. A null document or a
    // widget not yet shown reaches them through this branch.
    if (!initialiseView()) {
        updateReady();
        notifyChanged();
    }
    update();
}

void PdfViewerWidget::closeAsDamaged()
{
    // Read before setDocument(nullptr), which destroys the document. As in openWith, the message
    // has to wait until after that call.
    const QString path = m_document->path();
    setDocument(nullptr);
    m_loadError = PdfEngine::damagedMessage(path);
    update();
    emit documentDamaged();
}

void PdfViewerWidget::setController(PdfViewerController* controller)
{
    if (m_controller == controller)
        return;
    PdfViewerController* previous = m_controller;
    // Switched before detach and attach, so that a call back into setController with the same
    // controller returns at once.
    m_controller = controller;
    if (previous)
        previous->detach(this);
    if (controller)
        controller->attach(this);
}

int PdfViewerWidget::pageCount() const
{
    return int(m_pageRects.size());
}

QSizeF PdfViewerWidget::layoutSize() const
{
    return m_layoutSize;
}

double PdfViewerWidget::fitPageZoom(int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= m_pageRects.size() || width() <= 0 || height() <= 0)
        return 1;
    const QSizeF page = m_pageRects[pageIndex].size();
    // The margin counts on both sides. With a margin of 10, a 600 x 780 page in a 1000 x 800 view
    // gives the smaller of 1000 / 620 and 800 / 800, so 1: the height decides.
    const double m = 2 * PdfPageLayout::margin;
    return std::min(width() / (page.width() + m), height() / (page.height() + m));
}

double PdfViewerWidget::fitWidthZoom(int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= m_pageRects.size() || width() <= 0)
        return 1;
    return width() / (m_pageRects[pageIndex].width() + 2 * PdfPageLayout::margin);
}

double PdfViewerWidget::minZoom() const
{
    if (m_layoutSize.isEmpty() || width() <= 0 || height() <= 0)
        return 0.01;
    // Half the zoom that shows the whole layout, so a plan set can be seen at a glance.
    const double whole = std::min(width() / m_layoutSize.width(), height() / m_layoutSize.height());
    // A 2000 x 16000 layout in a 1000 x 800 view fits whole at 0.05, so the lowest zoom is 0.025.
    // The lower bound of 0.01 keeps it above zero, which matters because the zoom is divided by
    // and its logarithm taken.
    return std::clamp(whole / 2, 0.01, maximumZoom);
}

// Builds the ascending list that zoomIn and zoomOut step through: both limits, the current page's
// fits to page and to width, and the page fit doubled and halved in between. With a lowest zoom of
// 0.1, a fit of 0.5 and a maximum of 4 that is 0.1, 0.125, 0.25, 0.5, 1, 2 and 4, besides the fit
// to width.
QList<double> PdfViewerWidget::zoomStops() const
{
    const double lowest = minZoom();
    const int page = std::max(0, currentPageNumber().value_or(1) - 1);
    const double fit = std::clamp(fitPageZoom(page), lowest, maximumZoom);
    QList<double> stops{lowest, fit, maximumZoom};
    const double alternative = std::clamp(fitWidthZoom(page), lowest, maximumZoom);
    // A fit to width this close to the fit to page would be a stop the user could hardly tell from
    // it.
    if (std::abs(alternative - fit) >= stopTolerance)
        stops.append(alternative);
    for (double z = fit * 2; z < maximumZoom; z *= 2)
        stops.append(z);
    for (double z = fit / 2; z > lowest; z /= 2)
        stops.append(z);
    std::sort(stops.begin(), stops.end());
    // Clamping can make entries coincide, for example when the fit is raised to the lowest zoom.
    // Sorted first, since std::unique removes only neighbours.
    stops.erase(std::unique(stops.begin(), stops.end(), [](double a, double b) { return std::abs(a - b) < 1e-9; }),
                stops.end());
    return stops;
}

// Limits the offset on each axis on its own. Content of 1500 in a view of 1000 allows 0 to 500;
// content of 600 in the same view ignores the given value and gets -200, which centres it.
// Negative offsets are therefore normal for small content.
QPointF PdfViewerWidget::clampedOffset(double zoom, const QPointF& offset) const
{
    auto axis = [](double content, double view, double value) {
        if (content <= view)
            return -(view - content) / 2;
        return std::clamp(value, 0.0, content - view);
    };
    return {axis(m_layoutSize.width() * zoom, width(), offset.x()),
            axis(m_layoutSize.height() * zoom, height(), offset.y())};
}

std::optional<QPointF> PdfViewerWidget::centerPosition() const
{
    if (!m_ready)
        return std::nullopt;
    // The inverse of what applyView does with its centre: adding the offset leads from the view to
    // the zoomed layout, dividing by the zoom to document units.
    return (QPointF(width() / 2.0, height() / 2.0) + m_offset) / m_zoom;
}

std::optional<int> PdfViewerWidget::currentPageNumber() const
{
    if (!m_ready || m_pageRects.isEmpty())
        return std::nullopt;
    const QRectF visible(m_offset / m_zoom, QSizeF(width(), height()) / m_zoom);
    // The layout counts pages from 0, the page numbers of this widget's interface from 1.
    return PdfPageLayout::currentPage(m_pageRects, visible, m_layoutSize) + 1;
}

// Document points are scaled first and then shifted by the offset. m_paintTransform plays no part
// in the conversions between document and local points.
std::optional<QPointF> PdfViewerWidget::documentToLocal(const QPointF& document) const
{
    if (!m_ready)
        return std::nullopt;
    return document * m_zoom - m_offset;
}

std::optional<QRectF> PdfViewerWidget::documentToLocal(const QRectF& document) const
{
    if (!m_ready)
        return std::nullopt;
    return QRectF(document.topLeft() * m_zoom - m_offset, document.size() * m_zoom);
}

std::optional<QPointF> PdfViewerWidget::localToDocument(const QPointF& local) const
{
    if (!m_ready)
        return std::nullopt;
    const QPointF document = (local + m_offset) / m_zoom;
    // A point beside the layout has no document position, whereas documentToLocal converts points
    // beyond the layout too.
    if (document.x() < 0 || document.y() < 0 || document.x() > m_layoutSize.width() ||
        document.y() > m_layoutSize.height())
        return std::nullopt;
    return document;
}

std::optional<QPointF> PdfViewerWidget::globalToDocument(const QPointF& global) const
{
    return localToDocument(mapFromGlobal(global));
}

std::optional<QPointF> PdfViewerWidget::documentToGlobal(const QPointF& document) const
{
    const std::optional<QPointF> local = documentToLocal(document);
    if (!local)
        return std::nullopt;
    return mapToGlobal(*local);
}

// Recomputes m_ready from the document, the first view and the widget's size. A resize to nothing
// and back can turn it off and on again, but documentReady is reported once per document, as only
// setDocument resets m_readyReported.
void PdfViewerWidget::updateReady()
{
    const bool ready = m_document && m_viewInitialised && width() > 0 && height() > 0;
    if (ready == m_ready)
        return;
    m_ready = ready;
    if (m_ready && !m_readyReported) {
        m_readyReported = true;
        emit documentReady();
        if (onDocumentReady)
            onDocumentReady();
    }
}

PdfViewerWidget::View PdfViewerWidget::fitPageView(int pageIndex) const
{
    // A bad index keeps the zoom and gives the layout's origin as the centre.
    if (pageIndex < 0 || pageIndex >= m_pageRects.size())
        return {m_zoom, {}};
    return {std::clamp(fitPageZoom(pageIndex), minZoom(), maximumZoom), m_pageRects[pageIndex].center()};
}

// Sets the view so that the document point center lies in its middle, as far as clampedOffset
// allows. Immediate moves, animation steps and resizes all end here. The zoom must be clamped
// before the offset, whose limits depend on it.
void PdfViewerWidget::applyView(double zoom, const QPointF& center)
{
    if (!m_document || width() <= 0 || height() <= 0)
        return;
    m_zoom = std::clamp(zoom, minZoom(), maximumZoom);
    m_offset = clampedOffset(m_zoom, center * m_zoom - QPointF(width() / 2.0, height() / 2.0));
    notifyChanged();
    // The zooms passed through during an animation ask for no tiles; cached tiles of other scales
    // stand in. The final call comes once m_animation is cleared and requests those of the target.
    if (!m_animation)
        requestVisibleTiles();
    update();
}

void PdfViewerWidget::stopAnimation()
{
    if (!m_animation)
        return;
    QVariantAnimation* animation = m_animation;
    // Cleared before stop, so that the handlers connected in animateTo, which compare their
    // animation with m_animation, ignore whatever it still emits. The view stays where the last
    // step left it.
    m_animation = nullptr;
    animation->stop();
    // Deferred, because a listener of viewChanged may stop the animation from within the
    // animation's own signal.
    animation->deleteLater();
}

void PdfViewerWidget::animateTo(double zoom, const QPointF& center, int durationMs)
{
    stopAnimation();
    if (!m_ready)
        return;
    if (durationMs <= 0) {
        applyView(zoom, center);
        return;
    }
    // centerPosition has a value here because m_ready was checked above. The start is taken from
    // the view as it is, so a new animation goes on from wherever an interrupted one stopped.
    m_animationFrom = {m_zoom, *centerPosition()};
    m_animationTo = {std::clamp(zoom, minZoom(), maximumZoom), center};
    auto* animation = new QVariantAnimation(this);
    m_animation = animation;
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, animation](const QVariant& value) {
        if (m_animation != animation)
            return;
        // The eased progress from 0 to 1. From zoom 1 to zoom 4 the value 0.5 gives zoom 2, not
        // 2.5, so each doubling takes an equal share.
        const double t = value.toDouble();
        // Zoom in equal ratios per step, the centre in equal distances.
        const double zoom = std::exp(std::log(m_animationFrom.zoom) +
                                     (std::log(m_animationTo.zoom) - std::log(m_animationFrom.zoom)) * t);
        applyView(zoom, m_animationFrom.center + (m_animationTo.center - m_animationFrom.center) * t);
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        if (m_animation != animation)
            return;
        // Has to come before applyView, which requests tiles only while no animation is set.
        m_animation = nullptr;
        animation->deleteLater();
        applyView(m_animationTo.zoom, m_animationTo.center);
    });
    animation->start();
}

void PdfViewerWidget::showPoint(const QPointF& document, double zoom, int durationMs)
{
    animateTo(zoom, document, durationMs);
}

void PdfViewerWidget::setZoom(double zoom, int durationMs)
{
    if (const std::optional<QPointF> center = centerPosition())
        animateTo(zoom, *center, durationMs);
}

void PdfViewerWidget::zoomIn(int durationMs)
{
    const QList<double> stops = zoomStops();
    if (stops.isEmpty())
        return;
    // Stays the target when no stop lies far enough above. At zoom 0.995 the stop 1 is passed
    // over, since it is less than stopTolerance away, and the next one is taken.
    double target = stops.last();
    for (double stop : stops) {
        if (stop >= m_zoom + stopTolerance) {
            target = stop;
            break;
        }
    }
    setZoom(target, durationMs);
}

void PdfViewerWidget::zoomOut(int durationMs)
{
    const QList<double> stops = zoomStops();
    if (stops.isEmpty())
        return;
    double target = stops.first();
    // Walks down from the largest stop to the first that lies at least stopTolerance below the
    // current zoom; without one the lowest stop remains the target.
    for (auto it = stops.crbegin(); it != stops.crend(); ++it) {
        if (*it <= m_zoom - stopTolerance) {
            target = *it;
            break;
        }
    }
    setZoom(target, durationMs);
}

void PdfViewerWidget::goToPage(int pageNumber, int durationMs)
{
    if (!m_ready || m_pageRects.isEmpty())
        return;
    const QPointF offset = pageOffset(std::clamp(pageNumber, 1, int(m_pageRects.size())) - 1);
    // pageOffset gives the view's top-left corner but animateTo takes a centre, so half the view
    // is added and the sum converted to document units.
    animateTo(m_zoom, (offset + QPointF(width() / 2.0, height() / 2.0)) / m_zoom, durationMs);
}

QPointF PdfViewerWidget::pageOffset(int pageIndex) const
{
    // The page's top edge, with its margin, at the top of the view; the zoom stays.
    return clampedOffset(m_zoom,
                         QPointF(m_offset.x(), (m_pageRects[pageIndex].top() - PdfPageLayout::margin) * m_zoom));
}

void PdfViewerWidget::stepPage(int delta, int durationMs)
{
    if (!m_ready || m_pageRects.isEmpty() || delta == 0)
        return;
    const int count = int(m_pageRects.size());
    const int direction = delta > 0 ? 1 : -1;
    // Suppose pages 8 to 10 of 10 share the last scroll position, and page 9 counts as the current
    // one there. A step back aims at 8, whose offset equals the present one, so the loop goes on
    // to 7, which does move the view.
    int target = std::clamp(currentPageNumber().value_or(1) + delta, 1, count);
    // Pages whose top the view cannot scroll to (the last ones, shown together at the end) are
    // passed over, so a step moves the view while there is a page to move to.
    while (target > 1 && target < count && std::abs(pageOffset(target - 1).y() - m_offset.y()) < 0.5)
        target += direction;
    goToPage(target, durationMs);
}

void PdfViewerWidget::fitPage(int pageNumber, int durationMs)
{
    if (!m_ready || m_pageRects.isEmpty())
        return;
    const View view = fitPageView(std::clamp(pageNumber, 1, int(m_pageRects.size())) - 1);
    animateTo(view.zoom, view.center, durationMs);
}

void PdfViewerWidget::scrollBy(const QPointF& delta)
{
    if (!m_ready)
        return;
    // Otherwise the next animation step would overwrite the new offset.
    stopAnimation();
    const QPointF offset = clampedOffset(m_zoom, m_offset + delta);
    // At the edge of the layout the clamped offset does not change, and listeners are not told of
    // a move that did not happen.
    if (offset == m_offset)
        return;
    m_offset = offset;
    notifyChanged();
    requestVisibleTiles();
    update();
}

void PdfViewerWidget::setCacheLimit(qint64 bytes)
{
    // Remembered as well, because the cache exists only while a document is open and the next one
    // is created with this limit.
    m_cacheLimit = bytes;
    if (m_tiles)
        m_tiles->setLimit(bytes);
}

qint64 PdfViewerWidget::cacheLimit() const
{
    return m_cacheLimit;
}

qint64 PdfViewerWidget::cachedBytes() const
{
    return m_tiles ? m_tiles->bytes() : 0;
}

void PdfViewerWidget::notifyChanged()
{
    emit viewChanged();
    if (m_controller)
        emit m_controller->changed();
}

namespace {

// One visible page's share of the tile grid. scale and raster belong to the scale the cache's key
// stands for, pageRect to the exact zoom, so the two can differ slightly. The right column and
// bottom row of tiles are included.
struct TileRange {
    int page = 0;
    double scale = 1;
    QSize raster;
    QRectF pageRect; // in the view
    QRect tiles;     // columns and rows
};

// Whether the cache holds every tile of the range; asking does not count as a use.
bool rangeComplete(const PdfTileCache& cache, const TileRange& range)
{
    const qint64 scaleKey = PdfTileCache::scaleKeyOf(range.scale);
    for (int y = range.tiles.top(); y <= range.tiles.bottom(); ++y) {
        for (int x = range.tiles.left(); x <= range.tiles.right(); ++x) {
            if (!cache.contains({range.page, scaleKey, x, y}))
                return false;
        }
    }
    return true;
}

} // namespace

// The tiles that cover the visible part of each visible page at the current scale.
static QList<TileRange> visibleTileRanges(const QList<QRectF>& pageRects, const QList<QSizeF>& pageSizes, double zoom,
                                          const QPointF& offset, const QRectF& viewRect, double pixelRatio)
{
    QList<TileRange> ranges;
    // Raster pixels per document unit: zoom 1.5 on a display of ratio 2 asks for tiles of scale 3.
    const double scale = zoom * pixelRatio;
    for (int i = 0; i < pageRects.size(); ++i) {
        const QRectF pageRect(pageRects[i].topLeft() * zoom - offset, pageRects[i].size() * zoom);
        const QRectF visible = pageRect.intersected(viewRect);
        if (visible.isEmpty())
            continue;
        TileRange range;
        range.page = i;
        // Passed through its key and back, so that the raster size and tile positions below fit
        // the tiles found under that key.
        range.scale = PdfTileCache::scaleOf(PdfTileCache::scaleKeyOf(scale));
        range.raster = PdfTileCache::rasterSize(pageSizes[i], range.scale);
        range.pageRect = pageRect;
        // Raster pixels per view pixel. With tiles of 256, a page 1000 wide at -300 in a view 500
        // wide and a raster 2000 wide, the factor is 2: the left edge falls at 300 * 2 / 256 =
        // 2.3, column 2, and the right edge at 800 * 2 / 256 = 6.25, column 6.
        const double toRasterX = range.raster.width() / pageRect.width();
        const double toRasterY = range.raster.height() / pageRect.height();
        const int t = PdfTileCache::tileSize;
        // The highest valid index. A visible edge exactly at the page's end would otherwise give
        // one column too many: 2048 / 256 is 8, while a raster of 2048 ends with column 7.
        const int maxColumn = (range.raster.width() - 1) / t;
        const int maxRow = (range.raster.height() - 1) / t;
        const int left = std::clamp(int(std::floor((visible.left() - pageRect.left()) * toRasterX / t)), 0, maxColumn);
        const int right =
            std::clamp(int(std::floor((visible.right() - pageRect.left()) * toRasterX / t)), 0, maxColumn);
        const int top = std::clamp(int(std::floor((visible.top() - pageRect.top()) * toRasterY / t)), 0, maxRow);
        const int bottom = std::clamp(int(std::floor((visible.bottom() - pageRect.top()) * toRasterY / t)), 0, maxRow);
        range.tiles = QRect(QPoint(left, top), QPoint(right, bottom));
        ranges.append(range);
    }
    return ranges;
}

static QRectF tileViewRect(const QRectF& pageRect, const QSize& raster, int x, int y)
{
    const int t = PdfTileCache::tileSize;
    // Tiles at the right and bottom edge are cut to the raster: with tiles of 256 and a raster 600
    // wide, column 2 covers just 88 pixels. Without this their rectangle would reach beyond the
    // page.
    const QRect pixels = QRect(x * t, y * t, t, t).intersected(QRect(QPoint(0, 0), raster));
    const double sx = pageRect.width() / raster.width();
    const double sy = pageRect.height() / raster.height();
    return {pageRect.left() + pixels.left() * sx, pageRect.top() + pixels.top() * sy, pixels.width() * sx,
            pixels.height() * sy};
}

void PdfViewerWidget::requestVisibleTiles()
{
    if (!m_tiles || !m_ready)
        return;
    // drawnArea rather than the widget's rectangle: a turned view is drawn from a larger sheet,
    // and paintTurned can keep its picture only once the sheet's tiles are all there.
    const QList<TileRange> ranges =
        visibleTileRanges(m_pageRects, m_document->pageSizes(), m_zoom, m_offset, drawnArea(), devicePixelRatioF());
    // The tiles nearest the view's centre first.
    const QPointF center(width() / 2.0, height() / 2.0);
    QList<std::pair<double, PdfTileKey>> wanted;
    for (const TileRange& range : ranges) {
        const qint64 scaleKey = PdfTileCache::scaleKeyOf(range.scale);
        for (int y = range.tiles.top(); y <= range.tiles.bottom(); ++y) {
            for (int x = range.tiles.left(); x <= range.tiles.right(); ++x) {
                const PdfTileKey key{range.page, scaleKey, x, y};
                if (m_tiles->contains(key))
                    continue;
                // The squared distance orders the tiles as the distance would and saves the root.
                const QPointF d = tileViewRect(range.pageRect, range.raster, x, y).center() - center;
                wanted.append({d.x() * d.x() + d.y() * d.y(), key});
            }
        }
    }
    // Stable, so that tiles equally far from the centre stay in page, row and column order.
    std::stable_sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<PdfTileKey> keys;
    keys.reserve(wanted.size());
    for (const auto& entry : wanted)
        keys.append(entry.second);
    m_tiles->request(keys);
}

bool PdfViewerWidget::visibleTilesComplete() const
{
    if (!m_tiles || !m_ready)
        return false;
    const QList<TileRange> ranges =
        visibleTileRanges(m_pageRects, m_document->pageSizes(), m_zoom, m_offset, drawnArea(), devicePixelRatioF());
    // A view that shows no page at all has no tile missing and counts as complete.
    return std::all_of(ranges.cbegin(), ranges.cend(),
                       [this](const TileRange& range) { return rangeComplete(*m_tiles, range); });
}

QRectF PdfViewerWidget::visibleArea() const
{
    const QRectF view(rect());
    if (m_paintTransform.isIdentity() || !m_paintTransform.isInvertible())
        return view;
    // Page positions are mapped by the paint transform on their way to the screen, so the widget's
    // rectangle is mapped back through its inverse. For a rotation the result is the bounding box,
    // which is larger than what is really seen.
    return m_paintTransform.inverted().mapRect(view);
}

bool PdfViewerWidget::turned() const
{
    // QTransform orders its types from none and translation up to scaling, rotation, shear and
    // projection, so this is true for whatever does more than move the picture.
    return m_paintTransform.type() > QTransform::TxTranslate && m_paintTransform.isInvertible();
}

QRect PdfViewerWidget::turnedFrame(double ratio) const
{
    // The cells' edges lie on whole device pixels from the layout's origin, so that they move with
    // the pages; a cell beyond the view on each side, so that a cell is never cut by the frame.
    const QPointF anchor = m_paintTransform.map(-m_offset) * ratio;
    // Gives a start from -cell to -1 that lies a whole number of cells from at. With cells of 256,
    // 300 gives -212 and -10 gives -10; the second remainder is needed because % keeps the sign of
    // a negative at.
    const auto below = [](int at, int cell) { return ((at % cell) + cell) % cell - cell; };
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // Two cells more than the whole ones that fit. A view of 1000 with cells of 256 gets 3 + 2
    // cells, 1280 pixels, which reach at least to 1024 even when the frame starts at -256.
    return {QPoint(below(qRound(anchor.x()), turnedCell.width()), below(qRound(anchor.y()), turnedCell.height())),
            QSize((pixels.width() / turnedCell.width() + 2) * turnedCell.width(),
                  (pixels.height() / turnedCell.height() + 2) * turnedCell.height())};
}

QRect PdfViewerWidget::sheetPixels(double ratio) const
{
    // Whole blocks, so that the same view always gets the same sheet and a pan moves it rarely;
    // one block more than the turned frame's extent needs, and a pixel around it for the resampling.
    constexpr int block = 128;
    const QRect frame = turnedFrame(ratio);
    const QRectF view =
        m_paintTransform.inverted().mapRect(QRectF(QPointF(frame.topLeft()) / ratio, QSizeF(frame.size()) / ratio));
    const QRectF layout = view.translated(m_offset);
    const QRectF device = QRectF(layout.topLeft() * ratio, layout.size() * ratio).adjusted(-2, -2, 2, 2);
    // floor, not truncation: a left edge of -10 must start at block -128, as 0 would cut it off.
    // An edge at 130 with a width of 1000 gives origin 128 and size 9 * 128 = 1152, which reaches
    // 1280 and covers the needed 1130.
    const QPoint origin(int(std::floor(device.left() / block)) * block, int(std::floor(device.top() / block)) * block);
    const QSize size((int(device.width()) / block + 2) * block, (int(device.height()) / block + 2) * block);
    return {origin, size};
}

QRectF PdfViewerWidget::drawnArea() const
{
    if (!turned())
        return visibleArea();
    const double ratio = devicePixelRatioF();
    const QRect sheet = sheetPixels(ratio);
    // The sheet lies in layout coordinates; taking off m_offset brings it to those of the view, in
    // which visibleTileRanges works.
    return QRectF(QPointF(sheet.topLeft()) / ratio - m_offset, QSizeF(sheet.size()) / ratio);
}

void PdfViewerWidget::setPageTint(const std::optional<QColor>& tint)
{
    if (m_pageTint == tint)
        return;
    m_pageTint = tint;
    // The tint is part of the frame key, so the next paint draws the frame anew without further
    // ado.
    update();
}

void PdfViewerWidget::setPaintOpacity(double opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (m_paintOpacity == opacity)
        return;
    // Not part of the frame key: the opacity is applied when the finished image is laid on the
    // widget, so a kept picture stays usable.
    m_paintOpacity = opacity;
    // What lies under a translucent view must be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent, opacity >= 1);
    update();
}

void PdfViewerWidget::setPaintTransform(const QTransform& transform)
{
    if (m_paintTransform == transform)
        return;
    m_paintTransform = transform;
    // Another transform can bring other parts of the pages into the drawn area.
    requestVisibleTiles();
    update();
}

void PdfViewerWidget::requestRepaint()
{
    // What the callbacks draw cannot be compared, so a new count makes the next key differ and
    // forces a full draw. A plain update would show the kept picture again.
    ++m_hookChanges;
    update();
}

// Describes what decides the picture apart from its position, or gives no key when the frame must
// not be reused. The roundings of the shown pages are appended to the caller's list, in the order
// of the pages, and prepare compares them one by one.
std::optional<PdfViewFrame::Key> PdfViewerWidget::frameKey(double ratio, const QPointF& offset, const QRectF& visible,
                                                           const QTransform& transform, const QSize& pixels,
                                                           QList<double>& roundings) const
{
    if (!m_document || !m_ready)
        return std::nullopt;
    const QList<TileRange> ranges =
        visibleTileRanges(m_pageRects, m_document->pageSizes(), m_zoom, offset, visible, ratio);
    // Tiles of other scales standing in are drawn scaled: such a frame is not moved.
    if (!std::all_of(ranges.cbegin(), ranges.cend(),
                     [this](const TileRange& range) { return rangeComplete(*m_tiles, range); }))
        return std::nullopt;
    PdfViewFrame::Key key;
    key.document = m_documentSerial;
    key.hooks = m_hookChanges;
    // Notices callbacks added or removed. Replacing one by another leaves the count alike and
    // needs requestRepaint.
    key.hookCount = int(pagePaintCallbacks.size());
    key.tiles = m_tiles->changes();
    key.zoom = m_zoom;
    key.ratio = ratio;
    key.pixels = pixels;
    if (m_pageTint)
        key.tint = m_pageTint->rgba();
    key.transformed = !transform.isIdentity();
    // The tiles' origin, and the edges of the page's fills as the painter maps them to pixel rectangles.
    const QTransform toDevice = transform * QTransform::fromScale(ratio, ratio);
    for (const TileRange& range : ranges) {
        key.pages.append(range.page);
        const QPointF origin = range.pageRect.topLeft() * ratio;
        // A page at 10.3 rounds by -0.3 and still does after a pan of 5 pixels. A page at 0.5
        // rounds to 1, by +0.5, but moved to -0.5 it rounds to -1, by -0.5: it would land 2 pixels
        // away from where it was, so the frame is drawn whole.
        roundings << std::round(origin.x()) - origin.x() << std::round(origin.y()) - origin.y();
        const QRectF page = toDevice.mapRect(range.pageRect);
        for (const double edge : {page.left(), page.top(), page.right(), page.bottom()})
            roundings << qRound(edge) - edge;
    }
    return key;
}

void PdfViewerWidget::paintEvent(QPaintEvent*)
{
    if (!m_document || !m_ready) {
        // Without pages there is nothing worth keeping. At full opacity the background or error
        // message goes straight to the widget; a translucent view goes on below, where it is
        // composed in the image first.
        m_frame.invalidate();
        if (m_paintOpacity >= 1) {
            QPainter painter(this);
            paintPages(painter);
            return;
        }
    }
    const double ratio = devicePixelRatioF();
    if (m_document && m_ready && turned()) {
        paintTurned(ratio);
        return;
    }
    // The sheet and the cell marks serve turned views only. Giving them up here frees the second
    // image, and a later turned view starts afresh.
    m_sheet.release();
    m_turnedCells.clear();
    // Drawn whole first and laid over what is below at once: page, tiles and tint must not each
    // show through the others. A pan moves the picture before and draws only what comes into view.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // Where the layout's origin lies in the view, in device pixels. At ratio 2, scrolling down by
    // 10 changes it by (0, -20): the image moves up 20 rows and the bottom 20 are drawn.
    const QPointF anchor = m_paintTransform.map(-m_offset) * ratio;
    QList<double> roundings;
    // A view moved by a fraction of a pixel is resampled: drawn whole.
    const std::optional<PdfViewFrame::Key> key =
        m_paintTransform.type() > QTransform::TxTranslate
            ? std::nullopt
            : frameKey(ratio, m_offset, visibleArea(), m_paintTransform, pixels, roundings);
    const QRegion exposed = m_frame.prepare(pixels, ratio, key, anchor, roundings);
    // Nothing is exposed when an update finds the view unchanged, and the kept image is simply
    // shown again.
    if (!exposed.isEmpty()) {
        // The background is drawn first and covers whatever the image held.
        QPainter layer(&m_frame.image());
        if (exposed != QRegion(QRect(QPoint(0, 0), pixels)))
            layer.setClipRegion(PdfViewFrame::logicalCover(exposed, ratio));
        paintPages(layer);
    }
    QPainter painter(this);
    painter.setOpacity(m_paintOpacity);
    painter.drawImage(QPointF(0, 0), m_frame.image());
}

// Draws a scaled or rotated view in two kept stages: the unturned pages into m_sheet, then the
// sheet through the transform into the cells of m_frame. Each stage redraws only what it lacks,
// and the frame goes to the widget at the end.
void PdfViewerWidget::paintTurned(double ratio)
{
    // The pages are drawn unturned, at the tiles' own resolution, into a sheet in the layout's
    // device pixels, kept while the view moves, and mapped from there in smoothed draws. Drawing
    // each tile and fill turned would resample each on its own.
    const QRect sheet = sheetPixels(ratio);
    const QPointF sheetOffset = QPointF(sheet.topLeft()) / ratio;
    const QRectF sheetArea(QPointF(0, 0), QSizeF(sheet.size()) / ratio);
    QList<double> roundings;
    const std::optional<PdfViewFrame::Key> key =
        frameKey(ratio, sheetOffset, sheetArea, QTransform(), sheet.size(), roundings);
    // The sheet's origin lies on whole blocks, so this anchor changes by whole blocks too. When
    // the origin goes from 128 to 256, the content moves left by 128 pixels and one strip is
    // drawn; within a block nothing is.
    const QRegion exposed = m_sheet.prepare(sheet.size(), ratio, key, -QPointF(sheet.topLeft()), roundings);
    if (!exposed.isEmpty()) {
        QPainter layer(&m_sheet.image());
        if (exposed != QRegion(QRect(QPoint(0, 0), sheet.size())))
            layer.setClipRegion(PdfViewFrame::logicalCover(exposed, ratio));
        layer.fillRect(sheetArea, backgroundColor);
        paintLayout(layer, sheetOffset, sheetArea);
    }
    // From sheet to widget. In a QTransform product the left factor applies first: the sheet is
    // put in its place relative to the view, then the paint transform acts.
    const QTransform toView =
        QTransform::fromTranslate(sheetOffset.x() - m_offset.x(), sheetOffset.y() - m_offset.y()) * m_paintTransform;
    if (!key) {
        // Not kept (tiles of other scales stand in): one turned draw of all of it.
        m_frame.invalidate();
        QPainter painter(this);
        painter.setOpacity(m_paintOpacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(toView);
        painter.drawImage(QPointF(0, 0), m_sheet.image());
        return;
    }
    // The turned picture is kept as well, in cells that move with the pages, each drawn on its own
    // once it comes into view. The raster engine steps along each span of pixels from where the span
    // starts, so a pixel's value depends on where its span starts: at its cell's edge, the same
    // wherever the view lies, so a moved cell holds what a whole draw would draw there.
    const QRect frame = turnedFrame(ratio);
    // The frame's image begins at frame.topLeft, which lies left of and above the widget, so that
    // start is taken off.
    const QTransform toFrame = toView * QTransform::fromTranslate(-frame.left() / ratio, -frame.top() / ratio);
    const QPointF anchor = m_paintTransform.map(-m_offset) * ratio;
    QList<double> frameRoundings = roundings;
    // Not all of these are roundings: the list also makes prepare reject the kept frame for other
    // reasons. The key only says that a transform is set, so the matrix entries reveal another
    // angle or scale, and the count of whole sheet draws reveals a sheet with new content.
    frameRoundings << anchor.x() - qRound(anchor.x()) << anchor.y() - qRound(anchor.y()) << toFrame.m11()
                   << toFrame.m12() << toFrame.m21() << toFrame.m22() << double(m_sheet.wholeFrames());
    PdfViewFrame::Key turnedKey = *key;
    turnedKey.pixels = frame.size();
    turnedKey.transformed = true;
    // The layout's origin as seen from the frame, which changes by whole cells only. With cells of
    // 256, anchors 300 and 310 give frames at -212 and -202 and 512 both times, so the image stays
    // and is merely shown elsewhere; anchor 520 gives -248 and 768, a shift by one cell.
    const QPointF inFrame = anchor - QPointF(frame.topLeft());
    // Compared after prepare to learn whether the image was reused. The region prepare returns is
    // not needed, since m_turnedCells tells which cells are still to draw.
    const qint64 wholeBefore = m_frame.wholeFrames();
    m_frame.prepare(frame.size(), ratio, turnedKey, inFrame, frameRoundings);
    const int columns = frame.width() / turnedCell.width();
    const int rows = frame.height() / turnedCell.height();
    if (m_frame.wholeFrames() != wholeBefore || m_turnedCells.size() != qsizetype(columns) * rows) {
        m_turnedCells.fill(false, qsizetype(columns) * rows);
    } else {
        // The frame moved by whole cells: so do the marks of the cells drawn.
        const QPoint step((inFrame - m_turnedAnchor).toPoint());
        const QPoint cells(step.x() / turnedCell.width(), step.y() / turnedCell.height());
        if (!cells.isNull()) {
            // With a shift of one cell to the right, column 1 takes over the mark of column 0,
            // while column 0 has no source and stays false, so it is drawn again.
            QList<bool> moved(m_turnedCells.size(), false);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) {
                    const int from = c - cells.x();
                    const int fromRow = r - cells.y();
                    if (from >= 0 && from < columns && fromRow >= 0 && fromRow < rows)
                        moved[r * columns + c] = m_turnedCells[fromRow * columns + from];
                }
            m_turnedCells = std::move(moved);
        }
    }
    m_turnedAnchor = inFrame;
    // The widget's area in the frame's coordinates. Cells outside it are skipped without being
    // marked and are drawn when a move brings them in.
    const QRect view(-frame.topLeft(), (QSizeF(size()) * ratio).toSize());
    std::optional<QPainter> layer;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const QRect cell(QPoint(c * turnedCell.width(), r * turnedCell.height()), turnedCell);
            if (m_turnedCells[r * columns + c] || !cell.intersects(view))
                continue;
            // Opened for the first cell that needs drawing, so a move that brings in none does
            // without a painter on the image.
            if (!layer) {
                layer.emplace(&m_frame.image());
                layer->setRenderHint(QPainter::SmoothPixmapTransform);
                // Replaces what the cell held, which after a shift can be left from elsewhere and
                // must not show through.
                layer->setCompositionMode(QPainter::CompositionMode_Source);
            }
            // The clip is set without a transform so that it is the upright cell itself; under
            // toFrame it would be turned along with the sheet. It stays in force when the
            // transform changes after it.
            layer->setTransform(QTransform());
            layer->setClipRect(QRectF(QPointF(cell.topLeft()) / ratio, QSizeF(cell.size()) / ratio));
            layer->setTransform(toFrame);
            layer->drawImage(QPointF(0, 0), m_sheet.image());
            // Marked only now that its pixels are there; the mark holds until prepare draws whole
            // or the cell moves out of the frame.
            m_turnedCells[r * columns + c] = true;
        }
    // Ends painting on the image before it is drawn to the widget.
    layer.reset();
    QPainter painter(this);
    painter.setOpacity(m_paintOpacity);
    painter.drawImage(QPointF(frame.topLeft()) / ratio, m_frame.image());
}

void PdfViewerWidget::paintPages(QPainter& painter)
{
    painter.fillRect(rect(), backgroundColor);
    if (!m_document) {
        if (!m_loadError.isEmpty()) {
            // The theme's text, darkened where needed to read on the grey field.
            painter.setPen(
                ZarnThemeFactory::readableOn(zarn().text, ZarnColor::fromArgb(backgroundColor.rgba())).toQColor());
            painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, m_loadError);
        }
        return;
    }
    if (!m_ready)
        return;
    if (!m_paintTransform.isIdentity()) {
        // Combined with the painter's own transform instead of replacing it. The background above
        // is filled before this, so it covers the whole widget whatever the transform.
        painter.setTransform(m_paintTransform, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    paintLayout(painter, m_offset, visibleArea());
}

// Draws the pages that meet visible: shadow, white page, tiles, tint and callbacks, in that order.
// offset is the layout position of the painter's origin, and visible is in the painter's
// coordinates: paintPages passes the view's values, paintTurned the sheet's.
void PdfViewerWidget::paintLayout(QPainter& painter, const QPointF& offset, const QRectF& visible)
{
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    const QList<TileRange> ranges =
        visibleTileRanges(m_pageRects, m_document->pageSizes(), m_zoom, offset, visible, devicePixelRatioF());
    for (const TileRange& range : ranges) {
        const QRectF pageRect = range.pageRect;
        // A soft shadow under the page: a few widening, fading rings; none while the page fills the
        // view, where the page would cover them all.
        for (int ring = 3; ring >= 1 && !pageRect.contains(visible); --ring) {
            // Rings 3, 2 and 1 have an alpha of 18, 26 and 34. The smaller ones lie on the larger,
            // so the shadow is darkest next to the page.
            painter.fillRect(
                pageRect.translated(pageShadowOffset / 2, pageShadowOffset).adjusted(-ring, -ring, ring, ring),
                QColor(0, 0, 0, 18 + 8 * (3 - ring)));
        }
        painter.fillRect(pageRect, Qt::white);

        painter.save();
        // Within what the frame draws: all of it, or what a pan exposed.
        painter.setClipRect(pageRect.intersected(visible), Qt::IntersectClip);
        const qint64 scaleKey = PdfTileCache::scaleKeyOf(range.scale);
        // Tiles of other scales stand in, coarse ones first, until the page's own arrive. Asked
        // without touching the page's own: the stand-ins are used before them, which so stay the
        // last to be evicted.
        QList<PdfTileKey> others;
        if (!rangeComplete(*m_tiles, range)) {
            others = m_tiles->cachedTilesOf(range.page);
            others.erase(std::remove_if(others.begin(), others.end(),
                                        [scaleKey](const PdfTileKey& key) { return key.scaleKey == scaleKey; }),
                         others.end());
        }
        if (!others.isEmpty()) {
            std::sort(others.begin(), others.end(),
                      [](const PdfTileKey& a, const PdfTileKey& b) { return a.scaleKey < b.scaleKey; });
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const QSizeF pageSize = m_document->pageSize(range.page);
            for (const PdfTileKey& key : others) {
                // Placed by the raster of its own scale: a tile of half the scale covers twice the
                // width and height on the page.
                const QSize raster = PdfTileCache::rasterSize(pageSize, PdfTileCache::scaleOf(key.scaleKey));
                const QRectF target = tileViewRect(pageRect, raster, key.x, key.y);
                if (target.intersects(visible))
                    painter.drawImage(target, m_tiles->tile(key));
            }
            // Back to the caller's setting, as the page's own tiles need no smoothing unless the
            // painter is transformed.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        }
        // The page's own tiles are blitted 1:1 from a page origin snapped to a device pixel; drawing them
        // into the exact fractional rectangle resamples each tile on its own and leaves seams between them.
        const double ratio = devicePixelRatioF();
        // At ratio 1.5 a page at 10.1 lies at device pixel 15.15, snapped to 15; the target below
        // divides by the ratio again and starts at 10. frameKey records this same rounding.
        const QPointF origin(std::round(pageRect.left() * ratio), std::round(pageRect.top() * ratio));
        const int t = PdfTileCache::tileSize;
        for (int y = range.tiles.top(); y <= range.tiles.bottom(); ++y) {
            for (int x = range.tiles.left(); x <= range.tiles.right(); ++x) {
                const QImage image = m_tiles->tile({range.page, scaleKey, x, y});
                if (image.isNull())
                    continue;
                const QRectF target((origin + QPointF(x * t, y * t)) / ratio, QSizeF(image.size()) / ratio);
                painter.drawImage(target, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
            }
        }
        painter.restore();
        if (m_pageTint) {
            // Screen: white stays white, black becomes the tint; the page holds nothing else.
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_Screen);
            // A tint channel of 200 gives 255 over white and 200 over black.
            painter.fillRect(pageRect.intersected(visible), *m_pageTint);
            painter.restore();
        }

        for (const PagePaintCallback& callback : pagePaintCallbacks) {
            if (!callback)
                continue;
            painter.save();
            // Runs after the tint, so its drawing is not tinted, with the page's rectangle in the
            // painter's coordinates and its index from 0. It is called also when only a strip is
            // drawn again; the clip then limits the effect.
            callback(painter, pageRect, range.page);
            painter.restore();
        }
    }
}

// Gives true only for the one call that sets up a document's first view, so callers know that the
// notice and the tile request are already done.
bool PdfViewerWidget::initialiseView()
{
    // Sizes before the widget is shown are provisional; a fit to them would be wrong.
    if (m_viewInitialised || !m_document || !isVisible() || width() <= 0 || height() <= 0)
        return false;
    // The first view shows the whole first page.
    m_viewInitialised = true;
    // The size that m_offset was worked out for; resizeEvent needs it to find the old centre.
    m_laidOutSize = size();
    const View view = fitPageView(0);
    m_zoom = view.zoom;
    m_offset = clampedOffset(m_zoom, view.center * m_zoom - QPointF(width() / 2.0, height() / 2.0));
    // Zoom and offset are set by now, so handlers of documentReady can read the view. It must
    // precede requestVisibleTiles, which does nothing until m_ready is true.
    updateReady();
    notifyChanged();
    requestVisibleTiles();
    return true;
}

void PdfViewerWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_document || initialiseView() || !m_viewInitialised)
        return;
    updateReady();
    // A size of nothing is not recorded, so a widget collapsed and opened again still finds its
    // old centre through m_laidOutSize.
    if (size() == m_laidOutSize || width() <= 0 || height() <= 0)
        return;
    // Keep the document point at the centre where it was.
    const QPointF oldCenter = (QPointF(m_laidOutSize.width() / 2.0, m_laidOutSize.height() / 2.0) + m_offset) / m_zoom;
    m_laidOutSize = size();
    // A width of 1000 with offset 200 at zoom 2 has document x 350 in the middle; a width of 600
    // then needs offset 400. The zoom is clamped anew, as the lowest zoom depends on the size.
    applyView(m_zoom, oldCenter);
}

void PdfViewerWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first view waits for this event when the document was set before the widget was shown.
    if (!initialiseView())
        requestVisibleTiles();
}

void PdfViewerWidget::keyPressEvent(QKeyEvent* event)
{
    if (keyCallback) {
        // The callback sees the key first, with false as second argument for auto-repeat. True
        // accepts the event, false passes it on to the parent, and no value leaves it to the keys
        // below.
        if (const std::optional<bool> handled = keyCallback(event, !event->isAutoRepeat())) {
            if (*handled)
                event->accept();
            else
                event->ignore();
            return;
        }
    }
    if (!m_ready) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        scrollBy({-arrowScrollStep, 0});
        break;
    case Qt::Key_Right:
        scrollBy({arrowScrollStep, 0});
        break;
    case Qt::Key_Up:
        scrollBy({0, -arrowScrollStep});
        break;
    case Qt::Key_Down:
        scrollBy({0, arrowScrollStep});
        break;
    case Qt::Key_PageUp:
        stepPage(-1);
        break;
    case Qt::Key_PageDown:
        stepPage(1);
        break;
    default:
        // Space and the rest belong to the page around the viewer.
        event->ignore();
        return;
    }
    event->accept();
}

void PdfViewerWidget::wheelEvent(QWheelEvent* event)
{
    if (!m_ready) {
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // Qt reports 120 per notch of a common wheel. Finer devices send parts of it: 60 is half a
        // notch and zooms by about 1.095.
        const double notches = event->angleDelta().y() / 120.0;
        if (notches == 0) {
            event->accept();
            return;
        }
        stopAnimation();
        // The document point under the pointer stays under it.
        const QPointF local = event->position();
        const QPointF document = (local + m_offset) / m_zoom;
        const double zoom = std::clamp(m_zoom * std::pow(ctrlWheelZoomPerNotch, notches), minZoom(), maximumZoom);
        m_zoom = zoom;
        // With the pointer at 100 and offset 200 at zoom 1, document x is 300; at zoom 1.2 it lies
        // at 360, so the offset becomes 260. Near the layout's edge the clamping wins and the
        // point may shift.
        m_offset = clampedOffset(zoom, document * zoom - local);
        notifyChanged();
        requestVisibleTiles();
        update();
        event->accept();
        return;
    }
    // Pixel deltas, where the device sends them, are used in place of the angle. The sign turns
    // below because wheeling up is positive, while moving up the document lowers the offset.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    scrollBy(QPointF(-delta.x(), -delta.y()) * wheelScrollFactor);
    event->accept();
}

void PdfViewerWidget::mousePressEvent(QMouseEvent* event)
{
    if (m_ready && (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)) {
        stopAnimation();
        m_dragStart = event->position();
        // Kept with the pointer's start, so that each move is worked out from the press.
        m_dragOffset = m_offset;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PdfViewerWidget::mouseMoveEvent(QMouseEvent* event)
{
    // A release that went elsewhere (a dialog opened during the press) must not leave a pan running.
    if (m_dragStart && !(event->buttons() & (Qt::LeftButton | Qt::MiddleButton)))
        m_dragStart.reset();
    if (m_dragStart && m_ready) {
        // Measured from the press, not the previous event: a pointer dragged beyond the edge and
        // back finds the same document point under it, and no rounding adds up.
        const QPointF offset = clampedOffset(m_zoom, m_dragOffset - (event->position() - *m_dragStart));
        if (offset != m_offset) {
            m_offset = offset;
            notifyChanged();
            requestVisibleTiles();
            update();
        }
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void PdfViewerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of any button ends the pan, even while another one is still held.
    if (m_dragStart) {
        m_dragStart.reset();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
