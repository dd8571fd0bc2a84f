#pragma once

#include "planviewer/controls/overlay_record_index.h"
#include "planviewer/controls/overlay_tile_cache.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/document/plan_viewer_state.h"

#include <QPointer>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PdfViewerController;
class QImage;
class PdfViewerWidget;
class PlanViewerSession;
class QuantityLegendPanel;
class QMouseEvent;
class QTimer;

// The PDF area of the active plan: the viewer under a stack of layers that follow its zoom and
// scroll. Layers that later parts of the viewer fill are empty slots in their place.
class PdfArea : public QWidget {
    Q_OBJECT
public:
    // Bottom to top above the viewer and the not-ready hint.
    enum class Layer {
        measurements,
        rooms,
        media,
        markups,
        projectObjects,
        selectedMarkupShield,
        pageNavigation,
        quantityLegend,
        textSearch,
    };
    static constexpr int layerCount = 9;

    explicit PdfArea(PlanViewerSession& page, QWidget* parent = nullptr);
    ~PdfArea() override;

    // Rebuilds the area from the page state: empty state, unavailable card or the viewer.
    void rebuild();
    // Repaints the layers that show what changed; the viewer and the other layers stay.
    void repaintLayers(PlanChanges changes);

    PdfViewerWidget* viewer() const { return m_viewer; }
    QWidget* hint() const { return m_hint; }
    QWidget* layer(Layer layer) const { return m_layers[static_cast<size_t>(layer)]; }
    QString viewerKey() const { return m_viewerKey; }
    // The quantity legend card while it is shown; nullptr otherwise.
    QuantityLegendPanel* quantityLegend() const;
    static constexpr int legendMaxHeight = 260;
    static constexpr int legendRightMargin = 14;
    static constexpr int legendBottomMargin = 12;

    // The mapping of document points to the area's coordinates; none while the viewer is not
    // laid out.
    static std::optional<QTransform> documentToView(const PdfViewerController& controller);

    // The card shown in place of a file that cannot be shown: its reason, its path, "Erneut
    // prüfen" and, with allowClose, "Tab schließen" for the active tab.
    static QWidget* buildUnavailablePdfState(PlanViewerSession& page, const QString& path, PdfAvailability availability,
                                             bool allowClose = true, QWidget* parent = nullptr);

    // A viewer that gives up on the file turns it into the unreadable card on the page.
    static void followDamage(PlanViewerSession& page, PdfViewerWidget& viewer, const QString& path);

    // Pointer routing to the input handlers; empty until they exist.
    std::function<void(QMouseEvent*)> onPointerDown;
    std::function<void(QMouseEvent*)> onPointerMove;
    std::function<void(QMouseEvent*)> onPointerUp;
    std::function<void(QMouseEvent*)> onDoubleClick;

    static constexpr int notReadyHintMs = 4000;

    // Tiles painted so far by the cached layers (measurements, markups): what frames could not
    // take from the cache.
    qint64 overlayTilesPainted() const;
    // The cached layers do not yet show every tile in view sharp at the current view and records:
    // after a zoom the frames paint them over the next passes of the event loop.
    bool overlayPending() const;
    // The time a frame spends painting missing tiles of the cached layers, both together; tiles
    // an edit touched are painted in their frame whatever it takes.
    static constexpr std::chrono::milliseconds overlayFrameBudget{8};
    // The area with its layers into image, each cached layer painted whole: a picture of the
    // area must not miss what a frame's budget would leave for later.
    void renderWhole(QImage& image);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearContent();
    void showEmptyState();
    void showUnavailable(const QString& path, int availability);
    void showViewer(const QString& path);
    void makeLayers();
    void placeChildren();
    // Shows, fills or hides the quantity legend after the page state.
    void followLegend();
    void placeLegend();
    void paintLayer(Layer layer, QPainter& painter, const QRect& exposed);
    void paintMeasurements(QPainter& painter, const QRect& exposed, const QTransform& toView);
    void paintMarkups(QPainter& painter, const QRect& exposed, const QTransform& toView);
    void followRecords(PlanChanges changes);
    void followMeasurements();
    void followMarkups();
    void repaintRecordAreas(Layer which, const std::optional<QList<OverlayExtent>>& areas);
    void repaintWhilePending(Layer which, const OverlayTileCache& tiles);
    OverlayTileCache::Budget* frameBudget();

    PlanViewerSession& m_page;
    QPointer<PdfViewerWidget> m_viewer;
    QPointer<QWidget> m_hint;
    QPointer<QWidget> m_card;
    std::array<QWidget*, layerCount> m_layers{};
    bool m_renderingWhole = false;
    QPointer<QuantityLegendPanel> m_legend;
    QString m_viewerKey;
    QString m_contentKey;
    struct OverlayCaches;
    std::unique_ptr<OverlayCaches> m_caches;
};

// A card over the viewer offering "Plan neu laden" when the viewer is not ready 4 s after it
// was made.
class PdfNotReadyHint : public QWidget {
    Q_OBJECT
public:
    PdfNotReadyHint(PdfViewerController& controller, std::function<void()> reload, QWidget* parent = nullptr);

    bool offerShown() const { return m_offerShown; }

private:
    void follow();

    PdfViewerController& m_controller;
    std::function<void()> m_reload;
    QTimer* m_timer = nullptr;
    QWidget* m_card = nullptr;
    bool m_offerShown = false;
};
