#pragma once

#include "planviewer/controls/pdf_view_frame.h"
#include "planviewer/interaction/pdf_viewport.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class PdfEngine;
class PdfTileCache;
class PdfViewerController;
class QKeyEvent;
class QVariantAnimation;

// The PDF viewer control: the pages of one document in one column (PdfPageLayout), drawn from
// tiles rendered on worker threads, with zoom, scrolling, keyboard and wheel navigation,
// coordinate conversions and paint hooks for the layers above it.
class PdfViewerWidget : public QWidget, public PdfViewport {
    Q_OBJECT
public:
    using PagePaintCallback = PdfPagePaintCallback;
    // true: handled, the viewer does nothing more; false: the viewer neither acts nor takes the
    // key (it goes on to the parent); none: the viewer's own handling.
    using KeyCallback = std::function<std::optional<bool>(QKeyEvent* event, bool isRealPress)>;

    inline static constexpr qint64 defaultCacheBytes = 100ll * 1024 * 1024;
    inline static constexpr double arrowScrollStep = 25;
    inline static constexpr double wheelScrollFactor = 0.2;
    inline static constexpr double maximumZoom = pdfViewerMaximumZoom;

    explicit PdfViewerWidget(QWidget* parent = nullptr);
    ~PdfViewerWidget() override;

    // Opens the file; on failure the viewer shows the reason and never becomes ready.
    bool openFile(const QString& path);
    // The same for a document in memory, under `name` in messages.
    bool openBytes(const QByteArray& bytes, const QString& name);
    // Takes a document opened elsewhere (viewer use); null closes the document.
    void setDocument(std::unique_ptr<PdfEngine> document);
    const PdfEngine* document() const override { return m_document.get(); }
    QString loadError() const { return m_loadError; }

    void setController(PdfViewerController* controller) override;
    PdfViewerController* controller() const { return m_controller; }

    // Called once the document is open and the viewer laid out.
    std::function<void()> onDocumentReady;
    QList<PagePaintCallback> pagePaintCallbacks;
    KeyCallback keyCallback;

    bool isReady() const override { return m_ready; }
    double zoom() const override { return m_zoom; }
    double minZoom() const override;
    double maxZoom() const override { return maximumZoom; }
    // The zoom that shows the whole page (and the one that fits its width) in the view.
    double fitPageZoom(int pageIndex) const;
    double fitWidthZoom(int pageIndex) const;
    QList<double> zoomStops() const override;
    std::optional<QPointF> centerPosition() const override;
    int pageCount() const override;
    std::optional<int> currentPageNumber() const override;
    const QList<QRectF>& pageRects() const override { return m_pageRects; }

    std::optional<QPointF> documentToLocal(const QPointF& document) const override;
    std::optional<QRectF> documentToLocal(const QRectF& document) const override;
    std::optional<QPointF> localToDocument(const QPointF& local) const override;
    std::optional<QPointF> globalToDocument(const QPointF& global) const override;
    std::optional<QPointF> documentToGlobal(const QPointF& document) const override;
    QPointF globalToLocal(const QPointF& global) const override { return QPointF(mapFromGlobal(global)); }
    void requestRepaint() override;

    void showPoint(const QPointF& document, double zoom, int durationMs = 200) override;
    void setZoom(double zoom, int durationMs = 0) override;
    void zoomIn(int durationMs = 200) override;
    void zoomOut(int durationMs = 200) override;
    void goToPage(int pageNumber, int durationMs = 200) override;
    void stepPage(int delta, int durationMs = 200) override;
    void fitPage(int pageNumber, int durationMs = 200) override;
    // True while an animated move of the view runs (tests wait for its end).
    bool animating() const { return m_animation != nullptr; }
    // Moves the view by a distance in view pixels.
    void scrollBy(const QPointF& delta);

    // The bound on the page images held in memory.
    void setCacheLimit(qint64 bytes);
    qint64 cacheLimit() const;
    qint64 cachedBytes() const;
    // True when every visible part of every visible page is drawn from a tile at the current zoom.
    bool visibleTilesComplete() const;

    // How the viewer draws as a layer of a revision comparison. The pages are blended with the
    // tint in screen mode, so dark ink takes the tint and white stays white; the whole view is
    // drawn at the opacity and mapped through the transform (view pixels, about the top-left).
    // Coordinate conversions and the pointer do not see the transform.
    void setPageTint(const std::optional<QColor>& tint);
    std::optional<QColor> pageTint() const { return m_pageTint; }
    void setPaintOpacity(double opacity);
    double paintOpacity() const { return m_paintOpacity; }
    void setPaintTransform(const QTransform& transform);
    QTransform paintTransform() const { return m_paintTransform; }
    // Frames that moved the image of the one before instead of drawing all of it anew.
    qint64 reusedFrames() const { return m_frame.reusedFrames() + m_sheet.reusedFrames(); }

    // The control's look.
    inline static const QColor backgroundColor{0x9E, 0x9E, 0x9E};
    inline static constexpr double pageShadowOffset = 2;

signals:
    void viewChanged();
    void documentReady();
    // A page took longer to draw than a sound file would: the document was closed and the
    // viewer shows the damaged-file message.
    void documentDamaged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct View {
        double zoom = 1;
        QPointF center;
    };
    bool openWith(const std::function<std::unique_ptr<PdfEngine>()>& open);
    void updateReady();
    bool initialiseView();
    void applyView(double zoom, const QPointF& center);
    void animateTo(double zoom, const QPointF& center, int durationMs);
    void stopAnimation();
    View fitPageView(int pageIndex) const;
    QPointF clampedOffset(double zoom, const QPointF& offset) const;
    // The scroll offset that shows the page from its top at the current zoom, as far as it goes.
    QPointF pageOffset(int pageIndex) const;
    QSizeF layoutSize() const;
    void requestVisibleTiles();
    // The part of the layout under the view, in view coordinates before the paint transform.
    QRectF visibleArea() const;
    // Whether the paint transform turns or scales the view (more than a move).
    bool turned() const;
    // A turned view's frame: its device pixels in the view's, whole cells around the view.
    QRect turnedFrame(double ratio) const;
    // A turned view's sheet: its device pixels in the layout's, whole blocks around its frame.
    QRect sheetPixels(double ratio) const;
    // What a frame draws, in view coordinates before the paint transform: the visible area, or a
    // turned view's sheet.
    QRectF drawnArea() const;
    void paintPages(QPainter& painter);
    void paintTurned(double ratio);
    // The pages within visible; the painter's origin lies at offset in the zoomed layout.
    void paintLayout(QPainter& painter, const QPointF& offset, const QRectF& visible);
    // What decides the picture of the pages within visible besides the position, none while it is
    // not kept; and the positions the paint rounds to whole device pixels, each as its rounded value
    // less the exact one.
    std::optional<PdfViewFrame::Key> frameKey(double ratio, const QPointF& offset, const QRectF& visible,
                                              const QTransform& transform, const QSize& pixels,
                                              QList<double>& roundings) const;
    void notifyChanged();
    void closeAsDamaged();

    std::unique_ptr<PdfEngine> m_document;
    QString m_loadError;
    QList<QRectF> m_pageRects;
    QSizeF m_layoutSize;
    double m_zoom = 1;
    // Position of the view's top-left corner in the layout scaled by the zoom; negative where
    // the layout is narrower than the view and centred in it.
    QPointF m_offset;
    bool m_ready = false;
    bool m_viewInitialised = false;
    QSize m_laidOutSize;
    bool m_readyReported = false;
    QPointer<PdfViewerController> m_controller;
    std::unique_ptr<PdfTileCache> m_tiles;
    // Counts the documents shown, so that a late report about an earlier one is ignored.
    quint64 m_documentSerial = 0;
    qint64 m_cacheLimit = defaultCacheBytes;
    QVariantAnimation* m_animation = nullptr;
    View m_animationFrom;
    View m_animationTo;
    std::optional<QPointF> m_dragStart;
    QPointF m_dragOffset;
    std::optional<QColor> m_pageTint;
    double m_paintOpacity = 1;
    QTransform m_paintTransform;
    // The pages are drawn here first, kept between frames; a translucent view is laid over what
    // is below at once.
    PdfViewFrame m_frame;
    // A turned view's pages drawn unturned, kept between frames; its frame is drawn in cells of
    // at most 64 rows, which the raster engine draws on the calling thread.
    PdfViewFrame m_sheet;
    static constexpr QSize turnedCell{256, 64};
    QList<bool> m_turnedCells;
    QPointF m_turnedAnchor;
    quint64 m_hookChanges = 0;
};
