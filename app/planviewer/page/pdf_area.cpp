#include "planviewer/page/pdf_area.h"

#include "core/diagnostics/error_log.h"
#include "core/format/zarn_format.h"
#include "core/plan/project_object_service.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/controls/overlay_record_index.h"
#include "planviewer/controls/overlay_text.h"
#include "planviewer/controls/overlay_tile_cache.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/controls/plan_page_navigation.h"
#include "planviewer/controls/plan_text_search_bar.h"
#include "planviewer/interaction/pdf_text_searcher.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/markups/markup_overlay_painter.h"
#include "planviewer/markups/media_overlay_painter.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/measurements/plan_overlay_painter.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/measurements/quantity_legend_widget.h"
#include "planviewer/page/overlay_shown_records.h"
#include "planviewer/page/plan_input_router.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/project_objects/project_object_painter.h"
#include "planviewer/revisions/plan_revision_controller.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/rooms/room_overlay_painter.h"

#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// One layer of the stack: paints through the area and never takes pointer events.
class OverlayLayer : public QWidget {
public:
    OverlayLayer(std::function<void(QPainter&, const QRect&)> paint, QWidget* parent)
        : QWidget(parent), m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!m_paint)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(rect());
        m_paint(painter, event->rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> m_paint;
};

const char* layerName(PdfArea::Layer layer)
{
    switch (layer) {
    case PdfArea::Layer::measurements:
        return "pv.layer.measurements";
    case PdfArea::Layer::rooms:
        return "pv.layer.rooms";
    case PdfArea::Layer::media:
        return "pv.layer.media";
    case PdfArea::Layer::markups:
        return "pv.layer.markups";
    case PdfArea::Layer::projectObjects:
        return "pv.layer.projectObjects";
    case PdfArea::Layer::selectedMarkupShield:
        return "pv.layer.selectedMarkupShield";
    case PdfArea::Layer::pageNavigation:
        return "pv.layer.pageNavigation";
    case PdfArea::Layer::quantityLegend:
        return "pv.layer.quantityLegend";
    case PdfArea::Layer::textSearch:
        return "pv.layer.textSearch";
    }
    return "pv.layer";
}

// The region of the selected markup's shield in the area's coordinates: its selection rectangle
// grown by 4, and a 30 × 30 square centred on each of its corners.
bool shieldHolds(PlanViewerSession& page, const QPointF& local)
{
    const std::optional<QRectF> rect = page.markups().selectedMarkupLocalSelectionRect();
    if (!rect)
        return false;
    if (rect->adjusted(-4, -4, 4, 4).contains(local))
        return true;
    for (const QPointF& corner : {rect->topLeft(), rect->topRight(), rect->bottomLeft(), rect->bottomRight()})
        if (QRectF(corner - QPointF(15, 15), QSizeF(30, 30)).contains(local))
            return true;
    return false;
}

} // namespace

// The measurements and markups layers keep what their stored records paint as tiles at the
// current zoom, and those records by where they draw; what follows the pointer is painted over
// the tiles live. An edit repaints the tiles where its records drew and draw now.
struct PdfArea::OverlayCaches {
    template <class T> struct Layer {
        OverlayShownRecords<T> records;
        OverlayTileCache tiles;
        std::weak_ptr<std::vector<T>> list; // the plan's record list shown
        size_t listSize = 0;                // its size then
        QString whole;                      // what every tile shows alike (label visibility)
        bool stale = true;                  // the records are followed before the next paint
        bool reset = true;                  // and every tile dropped then

        // Takes the list's records; the areas that changed, or none when every tile was dropped.
        std::optional<QList<OverlayExtent>> follow(const PlanList<T>& now, const QString& selectedId,
                                                   const QString& excludedId, const QString& wholeNow)
        {
            stale = false;
            listSize = now ? now->size() : 0;
            if (reset || list.lock() != now || whole != wholeNow) {
                reset = false;
                list = now;
                whole = wholeNow;
                records.clear();
                records.follow(now ? *now : std::vector<T>(), selectedId, excludedId);
                tiles.clear();
                return std::nullopt;
            }
            typename OverlayShownRecords<T>::Changes changes =
                records.follow(now ? *now : std::vector<T>(), selectedId, excludedId);
            if (changes.most) {
                tiles.clear();
                return std::nullopt;
            }
            for (const OverlayExtent& area : std::as_const(changes.areas))
                tiles.invalidate(area.document, area.reach);
            return std::move(changes.areas);
        }
    };
    Layer<PlanMeasurementPtr> measurements;
    Layer<PlanMarkup> markups;
    // The media layer's pictures, decoded once per file and change of it.
    MediaPictureCache pictures;
    // The time for painting tiles in the frame being painted: both layers share it.
    OverlayTileCache::Budget frame;
    bool frameOpen = false;
};

PdfArea::PdfArea(PlanViewerSession& page, QWidget* parent)
    : QWidget(parent), m_page(page), m_caches(std::make_unique<OverlayCaches>())
{
    setObjectName(QStringLiteral("pv.pdfArea"));
    setMinimumSize(200, 160);
    connect(&m_page.pdfController(), &PdfViewerController::changed, this, [this] {
        for (QWidget* layer : m_layers)
            if (layer)
                layer->update();
    });
    connect(&m_page, &PlanViewerSession::changed, this, &PdfArea::followRecords);
    // The legend follows the measurements and the active plan, not every zoom or scroll.
    connect(&m_page, &PlanViewerSession::changed, this,
            [this, plan = std::optional<QString>()](PlanChanges changes) mutable {
                const PlanChanges shown = PlanChange::measurements | PlanChange::tabs | PlanChange::loaded;
                const std::optional<QString> now = m_page.document().activePlanPath();
                if (!(changes & shown) && changes != PlanChanges(PlanChange::all) && now == plan)
                    return;
                plan = now;
                followLegend();
            });
}

void PdfArea::followLegend()
{
    if (!m_page.document().data().showQuantityLegend || !m_page.document().activePlanPath()) {
        delete m_legend;
        return;
    }
    const MeasurementList measurements = m_page.document().activeMeasurements();
    QList<QuantityLegendRow> rows =
        QuantityLegendLogic::build(measurements ? *measurements : MeasurementList::element_type());
    if (m_legend) {
        m_legend->setRows(std::move(rows));
    } else {
        // The close runs after the button's click has returned: the toggle deletes the card.
        m_legend = new QuantityLegendPanel(
            std::move(rows),
            [this] { QTimer::singleShot(0, &m_page, [page = &m_page] { page->navigation().toggleQuantityLegend(); }); },
            legendMaxHeight, this);
        m_legend->show();
    }
    placeChildren();
}

QuantityLegendPanel* PdfArea::quantityLegend() const
{
    return m_legend;
}

void PdfArea::placeLegend()
{
    if (!m_legend)
        return;
    const QSize size = m_legend->sizeHint();
    m_legend->setGeometry(width() - legendRightMargin - size.width(), height() - legendBottomMargin - size.height(),
                          size.width(), size.height());
}

PdfArea::~PdfArea() = default;

void PdfArea::followRecords(PlanChanges changes)
{
    // Work in progress is painted live, and neither the tool, the save state, rooms nor project
    // objects show in the cached layers; any other change may touch their records or styles.
    const PlanChanges elsewhere = PlanChange::drawing | PlanChange::saveState | PlanChange::tool | PlanChange::rooms |
                                  PlanChange::projectObjects | PlanChange::revisions;
    if (!(changes & ~elsewhere))
        return;
    m_caches->measurements.stale = true;
    m_caches->markups.stale = true;
    // Followed at once, so that the areas to repaint are asked for with the change; without a
    // view the next paint follows them.
    if (m_viewer && documentToView(m_page.pdfController())) {
        followMeasurements();
        followMarkups();
    }
}

void PdfArea::followMeasurements()
{
    const PlanViewerPageState& state = m_page.state();
    const PlanSelection& sel = m_page.selection();
    repaintRecordAreas(Layer::measurements,
                       m_caches->measurements.follow(m_page.document().activeMeasurements(),
                                                     sel.selectedMeasurementId.value_or(QString()), QString(),
                                                     QLatin1String(state.showMeasurementLabels ? "1" : "0")));
}

void PdfArea::followMarkups()
{
    const PlanViewerPageState& state = m_page.state();
    const PlanSelection& sel = m_page.selection();
    // The pen or marker stroke being drawn grows with every move: it is painted live.
    const QString drawn = state.freehandMarkup ? state.freehandMarkup->id : QString();
    repaintRecordAreas(Layer::markups, m_caches->markups.follow(m_page.document().activeMarkups(),
                                                                sel.selectedMarkupId.value_or(QString()), drawn, {}));
}

void PdfArea::repaintRecordAreas(Layer which, const std::optional<QList<OverlayExtent>>& areas)
{
    QWidget* widget = layer(which);
    if (!widget || (areas && areas->isEmpty()))
        return;
    const std::optional<QTransform> toView = documentToView(m_page.pdfController());
    if (!areas || !toView || areas->size() > 16) {
        widget->update();
        return;
    }
    for (const OverlayExtent& area : *areas) {
        const int margin = int(std::ceil(area.reach)) + 2;
        widget->update(toView->mapRect(area.document).toAlignedRect().adjusted(-margin, -margin, margin, margin));
    }
}

void PdfArea::renderWhole(QImage& image)
{
    m_renderingWhole = true;
    render(&image);
    m_renderingWhole = false;
}

OverlayTileCache::Budget* PdfArea::frameBudget()
{
    if (m_renderingWhole)
        return nullptr;
    if (!m_caches->frameOpen) {
        m_caches->frameOpen = true;
        m_caches->frame = {QDeadlineTimer(overlayFrameBudget, Qt::PreciseTimer), 0};
        // The layers of a frame paint in one pass of the event loop; the next pass is another frame.
        QTimer::singleShot(0, this, [this] { m_caches->frameOpen = false; });
    }
    return &m_caches->frame;
}

qint64 PdfArea::overlayTilesPainted() const
{
    return m_caches->measurements.tiles.tilesPainted() + m_caches->markups.tiles.tilesPainted();
}

bool PdfArea::overlayPending() const
{
    if (!m_viewer)
        return false;
    const std::optional<QTransform> toView = documentToView(m_page.pdfController());
    if (!toView)
        return false;
    const auto pending = [&](const auto& cache) {
        return cache.stale || cache.tiles.pending() || cache.tiles.lastView() != *toView;
    };
    return pending(m_caches->measurements) || pending(m_caches->markups);
}

void PdfArea::repaintLayers(PlanChanges changes)
{
    // A change in a known area repaints that area only, grown by what strokes and handles add.
    std::optional<QRect> area;
    if (const std::optional<PlanViewerSession::ChangedArea> changed = m_page.changedArea()) {
        if (const std::optional<QTransform> toView = documentToView(m_page.pdfController())) {
            const int margin = int(std::ceil(changed->viewMargin)) + 2;
            area = toView->mapRect(changed->document).toAlignedRect().adjusted(-margin, -margin, margin, margin);
        }
    }
    const auto touch = [this, &area](Layer which) {
        if (QWidget* widget = layer(which)) {
            if (area)
                widget->update(*area);
            else
                widget->update();
        }
    };
    const PlanChanges shown = PlanChange::selection | PlanChange::drawing;
    if (changes & (shown | PlanChange::measurements | PlanChange::calibration))
        touch(Layer::measurements);
    if (changes & (shown | PlanChange::rooms))
        touch(Layer::rooms);
    if (changes & (shown | PlanChange::markups)) {
        touch(Layer::media);
        touch(Layer::markups);
        touch(Layer::selectedMarkupShield);
    }
    if (changes & (PlanChange::selection | PlanChange::projectObjects))
        touch(Layer::projectObjects);
}

std::optional<QTransform> PdfArea::documentToView(const PdfViewerController& controller)
{
    return controller.documentToLocalTransform();
}

void PdfArea::clearContent()
{
    for (QWidget*& layer : m_layers) {
        delete layer;
        layer = nullptr;
    }
    delete m_hint;
    delete m_card;
    // Unhooked and forgotten first: the events of its own destruction must not reach
    // eventFilter, whose comparison would cast the half-destroyed viewer.
    if (PdfViewerWidget* viewer = m_viewer) {
        m_viewer = nullptr;
        viewer->removeEventFilter(this);
        delete viewer;
    }
    m_viewerKey.clear();
    for (bool* reset : {&m_caches->measurements.reset, &m_caches->markups.reset})
        *reset = true;
    m_caches->measurements.stale = true;
    m_caches->markups.stale = true;
}

void PdfArea::rebuild()
{
    const std::optional<QString> path = m_page.document().activePlanPath();
    if (!path) {
        if (m_contentKey != QLatin1String("empty")) {
            clearContent();
            showEmptyState();
            m_contentKey = QStringLiteral("empty");
        }
        return;
    }
    const PdfAvailability availability = m_page.pdfAvailability(*path);
    if (availability != PdfAvailability::available) {
        const QString key = QStringLiteral("card.%1.%2").arg(*path).arg(int(availability));
        if (m_contentKey != key) {
            clearContent();
            showUnavailable(*path, int(availability));
            m_contentKey = key;
        }
        return;
    }
    const QString key =
        QStringLiteral("pv.pdf.") + *path + QLatin1Char('.') + QString::number(m_page.state().pdfViewerGeneration);
    if (m_viewerKey != key) {
        clearContent();
        showViewer(*path);
        m_contentKey = key;
    }
    // The new revision under an overlaid old one: dark ink in green.
    const bool tinted = m_page.revisions().revisionComparisonCoversPlanArea() &&
                        m_page.state().revisionCompareMode == QLatin1String("overlay");
    m_viewer->setPageTint(tinted ? std::optional<QColor>(QColor::fromRgba(0xFF20A060)) : std::nullopt);
    for (QWidget* layer : m_layers)
        if (layer)
            layer->update();
}

void PdfArea::showEmptyState()
{
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("pv.pdfArea.empty"));
    auto* column = new QVBoxLayout(card);
    column->addStretch();
    auto* title = new QLabel(QStringLiteral("Noch kein Plan geöffnet"), card);
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    column->addWidget(title, 0, Qt::AlignCenter);
    auto* line = new QLabel(QStringLiteral("Öffne eine PDF-Datei von deinem Rechner."), card);
    line->setStyleSheet(QStringLiteral("color: grey"));
    column->addWidget(line, 0, Qt::AlignCenter);
    auto* open = new QPushButton(QStringLiteral("PDF auswählen"), card);
    open->setObjectName(QStringLiteral("pv.pdfArea.choose"));
    // Deferred: the rebuild after the choice deletes this button.
    connect(open, &QPushButton::clicked, &m_page,
            [this] { QTimer::singleShot(0, &m_page, [page = &m_page] { page->openPdf(); }); });
    column->addWidget(open, 0, Qt::AlignCenter);
    column->addStretch();
    m_card = card;
    placeChildren();
    card->show();
}

void PdfArea::showUnavailable(const QString& path, int value)
{
    QWidget* card = buildUnavailablePdfState(m_page, path, static_cast<PdfAvailability>(value), true, this);
    m_card = card;
    placeChildren();
    card->show();
}

QWidget* PdfArea::buildUnavailablePdfState(PlanViewerSession& page, const QString& path, PdfAvailability availability,
                                           bool allowClose, QWidget* parent)
{
    const ZarnThemeTokens& tokens = zarn();
    const ZarnComponentTheme& components = ZarnThemeContext::instance().theme().components;
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("pv.pdfArea.unavailable"));
    auto* outer = new QVBoxLayout(card);
    outer->addStretch();
    auto* box = new QWidget(card);
    box->setMaximumWidth(620);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(10);

    const bool encrypted = availability == PdfAvailability::encrypted;
    auto* icon = new QLabel(box);
    icon->setObjectName(QStringLiteral("pv.pdfArea.unavailable.icon"));
    icon->setPixmap(ZarnIcons::pixmap(encrypted ? QStringLiteral("lock") : QStringLiteral("picture_as_pdf"), 42,
                                      tokens.accent.toQColor(), card->devicePixelRatioF()));
    icon->setProperty("pvIcon", encrypted ? QStringLiteral("lock") : QStringLiteral("picture_as_pdf"));
    column->addWidget(icon, 0, Qt::AlignCenter);

    auto* title =
        new QLabel(encrypted                                  ? QStringLiteral("Passwortgeschützte PDF")
                   : availability == PdfAvailability::missing ? QStringLiteral("PDF-Datei nicht gefunden")
                                                              : QStringLiteral("PDF-Datei kann nicht gelesen werden"),
                   box);
    title->setObjectName(QStringLiteral("pv.pdfArea.unavailable.title"));
    title->setFont(zarnFont(15, 800));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title, 0, Qt::AlignCenter);

    QString text;
    if (availability == PdfAvailability::missing)
        text = QStringLiteral("Die gespeicherte Datei wurde verschoben, umbenannt oder ist momentan nicht verfügbar.");
    else if (encrypted)
        text = QStringLiteral("Diese PDF ist geschützt. ZARNOVA hat den Schutz erkannt und öffnet die Datei nicht, "
                              "damit kein Fehlerbild der Anzeige erscheint. Eine Passwortabfrage wird in einem "
                              "späteren Schritt ergänzt.");
    else
        text = QStringLiteral("Bitte prüfe die Datei und die Zugriffsrechte.");
    auto* explanation = new QLabel(text, box);
    explanation->setObjectName(QStringLiteral("pv.pdfArea.unavailable.text"));
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setStyleSheet(QStringLiteral("color: %1;").arg(css(tokens.textMuted)));
    column->addWidget(explanation);

    auto* pathLabel = new QLabel(path, box);
    pathLabel->setObjectName(QStringLiteral("pv.pdfArea.unavailable.path"));
    pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pathLabel->setAlignment(Qt::AlignCenter);
    pathLabel->setWordWrap(true);
    pathLabel->setFont(zarnFont(10.5));
    column->addWidget(pathLabel);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    auto* recheck =
        new QPushButton(ZarnIcons::icon(QStringLiteral("refresh"), 18, components.outlinedButtonText.toQColor()),
                        QStringLiteral("Erneut prüfen"), box);
    recheck->setObjectName(QStringLiteral("pv.pdfArea.recheck"));
    recheck->setProperty("zarnKind", QStringLiteral("outlined"));
    // Deferred: the rebuild deletes the card and this button with it.
    QObject::connect(recheck, &QPushButton::clicked, &page,
                     [p = &page, path] { QTimer::singleShot(0, p, [p, path] { p->recheckPdf(path); }); });
    buttons->addWidget(recheck);
    if (allowClose) {
        auto* close =
            new QPushButton(ZarnIcons::icon(QStringLiteral("close"), 18, components.filledButtonText.toQColor()),
                            QStringLiteral("Tab schließen"), box);
        close->setObjectName(QStringLiteral("pv.pdfArea.closeTab"));
        close->setProperty("zarnKind", QStringLiteral("filled"));
        close->setEnabled(page.document().data().activePdfIndex >= 0);
        QObject::connect(close, &QPushButton::clicked, &page, [p = &page] {
            QTimer::singleShot(0, p, [p] { p->closePlan(p->document().data().activePdfIndex); });
        });
        buttons->addWidget(close);
    }
    buttons->addStretch();
    column->addLayout(buttons);
    // Not added with an alignment: the box then takes the width it is given up to 620, so the
    // wrapped explanation gets the height it needs.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(box, 1);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();
    return card;
}

void PdfArea::followDamage(PlanViewerSession& page, PdfViewerWidget& viewer, const QString& path)
{
    // Deferred: the rebuild deletes the viewer that reports.
    QObject::connect(&viewer, &PdfViewerWidget::documentDamaged, &page,
                     [p = &page, path] { QTimer::singleShot(0, p, [p, path] { p->markPdfDamaged(path); }); });
}

void PdfArea::showViewer(const QString& path)
{
    auto* viewer = new PdfViewerWidget(this);
    viewer->setObjectName(QStringLiteral("pv.pdf"));
    viewer->setController(&m_page.pdfController());
    // Space belongs to the page's own keyboard handling, not to the viewer's page turn.
    viewer->keyCallback = [](QKeyEvent* event, bool) -> std::optional<bool> {
        if (event->key() == Qt::Key_Space)
            return false;
        return std::nullopt;
    };
    viewer->installEventFilter(this);
    // Hover moves keep the last pointer position.
    viewer->setMouseTracking(true);
    followDamage(m_page, *viewer, path);
    // The matches of whichever searcher the page holds now, on every page.
    viewer->pagePaintCallbacks.append([page = &m_page](QPainter& painter, const QRectF& pageRect, int pageIndex) {
        if (const PdfTextSearcher* searcher = page->navigation().textSearcher())
            searcher->paintPageMatches(painter, pageRect, pageIndex);
    });
    connect(viewer, &PdfViewerWidget::documentReady, &m_page,
            [page = &m_page] { page->navigation().resetTextSearcherForNewDocument(); });
    m_viewer = viewer;
    m_viewerKey =
        QStringLiteral("pv.pdf.") + path + QLatin1Char('.') + QString::number(m_page.state().pdfViewerGeneration);
    viewer->openFile(path);

    auto* hint = new PdfNotReadyHint(
        m_page.pdfController(), [page = &m_page] { QTimer::singleShot(0, page, [page] { page->reloadPdfViewer(); }); },
        this);
    hint->setObjectName(QStringLiteral("pv.pdf.hint.") + path + QLatin1Char('.') +
                        QString::number(m_page.state().pdfViewerGeneration));
    m_hint = hint;
    makeLayers();
    placeChildren();
    viewer->show();
    hint->show();
}

void PdfArea::makeLayers()
{
    for (int i = 0; i < layerCount; ++i) {
        const auto which = static_cast<Layer>(i);
        const bool painted = which == Layer::measurements || which == Layer::rooms || which == Layer::media ||
                             which == Layer::markups || which == Layer::projectObjects;
        QWidget* layer =
            painted ? new OverlayLayer(
                          [this, which](QPainter& p, const QRect& exposed) { paintLayer(which, p, exposed); }, this)
                    : new QWidget(this);
        layer->setObjectName(QString::fromLatin1(layerName(which)));
        if (!painted) {
            // Slots for later parts of the viewer; transparent until those put content in.
            layer->setAttribute(Qt::WA_TransparentForMouseEvents);
            layer->setAttribute(Qt::WA_NoSystemBackground);
        }
        m_layers[size_t(i)] = layer;
        layer->show();
    }
    // The page navigation and the search bar take the pointer where they show, and show
    // themselves as the page state wants.
    const auto own = [this](Layer which, QWidget* layer) {
        delete m_layers[size_t(which)];
        layer->setObjectName(QString::fromLatin1(layerName(which)));
        m_layers[size_t(which)] = layer;
    };
    own(Layer::pageNavigation,
        new PlanPageNavigation(m_page.navigation(), m_page.pdfController(), m_page.model(), this));
    own(Layer::textSearch, new PlanTextSearchOverlay(m_page.navigation(), m_page.model(), this));
}

namespace {

// The first point of a new calibration is placed (a NaN x means it is still awaited).
bool calibrationPicked(const PlanViewerPageState& s)
{
    return s.calibrationStart && !std::isnan(s.calibrationStart->x());
}

// The fixed point of a shape in progress that runs on to the pointer; none when nothing follows it.
std::optional<QPointF> pointerAnchor(const PlanViewerPageState& s)
{
    if (s.lengthStart && !s.lengthEnd)
        return s.lengthStart;
    if (!s.polygonPoints.isEmpty())
        return s.polygonPoints.last();
    if (calibrationPicked(s) && !s.calibrationEnd)
        return s.calibrationStart;
    return std::nullopt;
}

// View pixels around a live segment that its dots, stroke and the label at its middle reach.
constexpr double liveLabelMargin = 64;

} // namespace

void PdfArea::paintLayer(Layer layer, QPainter& painter, const QRect& exposed)
{
    const std::optional<QTransform> toView = documentToView(m_page.pdfController());
    // The revision comparison shows the bare plan.
    if (!toView || m_page.revisions().revisionComparisonCoversPlanArea())
        return;
    const PlanViewerPageState& state = m_page.state();
    const PlanSelection& sel = m_page.selection();
    switch (layer) {
    case Layer::measurements:
        paintMeasurements(painter, exposed, *toView);
        break;
    case Layer::rooms: {
        RoomOverlayPainter::Inputs in;
        for (const ZarnRoom& room : *m_page.document().activeRooms())
            in.rooms.append(room);
        in.selectedRoomId = sel.selectedRoomId;
        in.selectedOpeningId = sel.selectedOpeningId;
        in.tracePoints = state.tracePoints;
        in.selectedVertexIndex = state.roomBoundaryEdit ? sel.selectedVertexIndex : std::nullopt;
        RoomOverlayPainter(std::move(in), *toView).paint(painter, size());
        break;
    }
    case Layer::media: {
        MediaOverlayPainter::Inputs in;
        for (const PlanMarkup& markup : *m_page.document().activeMarkups())
            if (MediaOverlayPainter::isMediaKind(markup.kind))
                in.markups.append(markup);
        in.selectedMarkupId = sel.selectedMarkupId;
        MediaOverlayPainter(std::move(in), *toView, m_caches->pictures).paint(painter, exposed);
        break;
    }
    case Layer::markups:
        paintMarkups(painter, exposed, *toView);
        break;
    case Layer::projectObjects: {
        PlanViewerProjectObjectPainter::Inputs in;
        for (const PlanProjectObject& object : *m_page.document().activeProjectObjects())
            in.objects.append(object);
        in.selectedId = sel.selectedObjectId;
        // Ranked among the objects of all plans, once for the whole layer.
        in.displayId = [ids = ProjectObjectService::displayIds(m_page.document().allProjectObjects())](
                           const PlanProjectObject& object) { return ids.value(object.id); };
        PlanViewerProjectObjectPainter(std::move(in), *toView).paint(painter, size());
        break;
    }
    default:
        break;
    }
}

void PdfArea::paintMeasurements(QPainter& painter, const QRect& exposed, const QTransform& toView)
{
    const PlanViewerPageState& state = m_page.state();
    const PlanSelection& sel = m_page.selection();
    OverlayCaches::Layer<PlanMeasurementPtr>& cache = m_caches->measurements;
    // A record added or removed without its change notice still shows.
    const MeasurementList list = m_page.document().activeMeasurements();
    if (cache.stale || cache.list.lock() != list || cache.listSize != list->size())
        followMeasurements();
    cache.tiles.paint(
        painter, exposed, toView, painter.device()->devicePixelRatioF(),
        [&](QPainter& canvas, const QTransform& toCanvas, const QRectF& area) {
            PlanOverlayPainter::Inputs in;
            for (int i : cache.records.query(area, toView.m11()))
                in.measurements.append(cache.records.at(i));
            in.selectedMeasurementId = sel.selectedMeasurementId;
            in.showAllLabels = state.showMeasurementLabels;
            in.minTextPixels = OverlayText::readablePixels;
            PlanOverlayPainter(std::move(in), toCanvas).paint(canvas);
        },
        frameBudget());
    repaintWhilePending(Layer::measurements, cache.tiles);

    // Live over the tiles: the length, polygon and calibration in progress, and the stored
    // calibration line, which a new one replaces while it is picked.
    PlanOverlayPainter::Inputs in;
    // All points stay in document units: the painter maps them through the view once.
    const std::optional<QPointF> pointer = m_page.input().pointerDocument();
    in.polygonPoints = state.polygonPoints;
    if (!state.polygonPoints.isEmpty())
        in.polygonPointer = pointer;
    // An area shows the fill it will get; a cut-out is a hole in one.
    if (state.tool == PlanTool::area && !state.cutoutTargetId) {
        const auto [color, pattern] = m_page.quantities().newAreaFill();
        in.polygonFill = PlanOverlayPainter::Fill{color, pattern, state.fillOpacity};
    }
    in.lengthStart = state.lengthStart;
    // Until its end is placed, the length runs to the pointer.
    in.lengthCurrent = state.lengthEnd || !state.lengthStart ? state.lengthEnd : pointer;
    in.liveLengthMeters = state.lengthValue;
    // An opening being placed runs along its wall from its first point to the pointer's place on it.
    if (state.openingPlacementStart && !state.lengthStart) {
        const std::optional<PlanRoomController::OpeningPlacementSpan> span =
            pointer ? m_page.rooms().openingPlacementSpan(*pointer) : std::nullopt;
        in.lengthStart = state.openingPlacementStart;
        in.lengthCurrent = span ? std::optional(span->end) : std::nullopt;
        in.liveLengthMeters = span ? std::optional(span->widthMeters) : std::nullopt;
    }
    if (calibrationPicked(state)) {
        in.calibrationStart = state.calibrationStart;
        in.calibrationEnd = state.calibrationEnd ? state.calibrationEnd : pointer.value_or(*state.calibrationStart);
    } else if (const std::optional<PlanCalibration> calibration = m_page.document().activeCalibration()) {
        in.calibrationStart = calibration->start;
        in.calibrationEnd = calibration->end;
        in.calibrationLabel = QStringLiteral("Referenz ") + ZarnFormat::number(calibration->referenceMeters) +
                              QStringLiteral(" m · 1:") + ZarnFormat::compact(calibration->scaleFactor, 2);
    }
    in.showAllLabels = state.showMeasurementLabels;
    in.minTextPixels = OverlayText::readablePixels;
    PlanOverlayPainter(std::move(in), toView).paint(painter, size());
}

void PdfArea::paintMarkups(QPainter& painter, const QRect& exposed, const QTransform& toView)
{
    const PlanViewerPageState& state = m_page.state();
    const PlanSelection& sel = m_page.selection();
    const MarkupList list = m_page.document().activeMarkups();
    OverlayCaches::Layer<PlanMarkup>& cache = m_caches->markups;
    if (cache.stale || cache.list.lock() != list || cache.listSize != list->size())
        followMarkups();
    const QString drawn = state.freehandMarkup ? state.freehandMarkup->id : QString();
    cache.tiles.paint(
        painter, exposed, toView, painter.device()->devicePixelRatioF(),
        [&](QPainter& canvas, const QTransform& toCanvas, const QRectF& area) {
            MarkupOverlayPainter::Inputs in;
            for (int i : cache.records.query(area, toView.m11()))
                in.markups.append(cache.records.at(i));
            in.selectedMarkupId = sel.selectedMarkupId;
            in.minTextPixels = OverlayText::readablePixels;
            MarkupOverlayPainter(std::move(in), toCanvas).paint(canvas);
        },
        frameBudget());
    repaintWhilePending(Layer::markups, cache.tiles);

    // Live over the tiles: the stroke being drawn and the preview of a markup being dragged out.
    MarkupOverlayPainter::Inputs in;
    if (!drawn.isEmpty())
        for (const PlanMarkup& markup : *list)
            if (markup.id == drawn)
                in.markups.append(markup);
    if (const std::optional<PlanMarkup> drawing = m_page.markups().markupInProgress()) {
        in.previewStart = drawing->start;
        in.previewEnd = drawing->end;
        in.previewKind = drawing->kind;
        in.previewColorValue = drawing->colorValue;
        in.previewFillColorValue = drawing->fillColorValue;
        in.previewLineWidth = drawing->lineWidth;
        in.previewLineStyle = drawing->lineStyle;
        in.previewFillPattern = drawing->fillPattern;
        in.previewOpacity = drawing->opacity;
        in.previewFillOpacity = drawing->fillOpacity;
    }
    in.selectedMarkupId = sel.selectedMarkupId;
    in.minTextPixels = OverlayText::readablePixels;
    MarkupOverlayPainter(std::move(in), toView).paint(painter, size());
}

void PdfArea::repaintWhilePending(Layer which, const OverlayTileCache& tiles)
{
    // The next frame paints more of what is missing, until every tile in view is sharp.
    if (tiles.pending())
        if (QWidget* widget = layer(which))
            QTimer::singleShot(0, widget, [widget] { widget->update(); });
}

void PdfArea::placeChildren()
{
    const QRect area = rect();
    if (m_viewer)
        m_viewer->setGeometry(area);
    if (m_hint)
        m_hint->setGeometry(area);
    if (m_card)
        m_card->setGeometry(area);
    for (size_t i = 0; i < m_layers.size(); ++i) {
        QWidget* layer = m_layers[i];
        if (layer) {
            layer->setGeometry(area);
            layer->raise();
        }
        // The legend card takes the pointer, so it is no layer of its own but lies in its slot.
        if (m_legend && static_cast<Layer>(i) == Layer::quantityLegend)
            m_legend->raise();
    }
    // Over the card of a file that cannot be shown, which has no layers.
    if (m_legend && !layer(Layer::quantityLegend))
        m_legend->raise();
    placeLegend();
}

void PdfArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

bool PdfArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_viewer)
        return QWidget::eventFilter(watched, event);
    // Under the revision comparison the viewer only pans and zooms; a press may be a reference point.
    if (m_page.revisions().revisionComparisonCoversPlanArea()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                m_page.revisions().captureRevisionAlignmentPoint(mouse->globalPosition());
        }
        return false;
    }
    // Only the left button edits; the middle button stays the viewer's own pan. While a press
    // has started a drag that moves a record (or a stroke), or landed on the selected markup's
    // shield, its events are kept from the viewer, which would otherwise pan the plan along
    // under the pointer.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_page.input().trackPointer(mouse->globalPosition());
        if (mouse->button() != Qt::LeftButton)
            break;
        const bool shielded = m_page.pdfController().isReady() && shieldHolds(m_page, mouse->position());
        const auto& hook = event->type() == QEvent::MouseButtonPress ? onPointerDown : onDoubleClick;
        // A press on a picture never pans the plan; where the media layer takes the drag of a
        // turned picture itself, the page's pointer handling gets nothing.
        if (!shielded && event->type() == QEvent::MouseButtonPress && m_page.pdfController().isReady() &&
            m_page.markups().pressMediaLayer(mouse->position())) {
            if (!m_page.state().mediaDragId && hook)
                hook(mouse);
            return true;
        }
        if (hook)
            hook(mouse);
        if (shielded || m_page.input().pointerDragActive())
            return true;
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A markup's drag repaints itself as it moves; between two presses it follows the pointer.
        const std::optional<PlanMarkup> drawn =
            m_page.state().markupEnd ? std::nullopt : m_page.markups().markupInProgress();
        const std::optional<QPointF> before = m_page.input().trackPointer(mouse->globalPosition());
        const PlanViewerPageState& state = m_page.state();
        if (drawn)
            m_page.markups().notifyMarkupInProgress(drawn);
        if (const std::optional<QPointF> anchor = pointerAnchor(state)) {
            // Only the live segment moves: from its fixed point to the pointer before and now.
            const PdfViewerController& viewer = m_page.pdfController();
            const std::optional<QPointF> now = viewer.globalToDocument(mouse->globalPosition());
            const std::optional<QPointF> was = before ? viewer.globalToDocument(*before) : std::nullopt;
            if (now && was)
                m_page.notify(PlanChange::drawing,
                              QRectF(*anchor, *now).normalized().united(QRectF(*anchor, *was).normalized()),
                              liveLabelMargin);
            else
                m_page.notify(PlanChange::drawing);
        } else if (state.openingPlacementStart) {
            // The preview lies on the wall, not between the first point and the pointer.
            m_page.notify(PlanChange::drawing);
        }
        // A hover: nothing more, and nothing for the viewer, which pans only with a button held.
        if (mouse->buttons() == Qt::NoButton)
            return true;
        if (!(mouse->buttons() & Qt::LeftButton))
            break;
        if (m_page.markups().moveMediaLayer(mouse->position()))
            return true;
        const bool dragging = m_page.input().pointerDragActive();
        if (onPointerMove)
            onPointerMove(mouse);
        if (dragging)
            return true;
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        if (m_page.markups().releaseMediaLayer())
            return true;
        const bool dragging = m_page.input().pointerDragActive();
        if (onPointerUp)
            onPointerUp(mouse);
        if (dragging)
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Not-ready hint ----

PdfNotReadyHint::PdfNotReadyHint(PdfViewerController& controller, std::function<void()> reload, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_reload(std::move(reload))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_card = new QWidget(this);
    auto* column = new QVBoxLayout(m_card);
    auto* text = new QLabel(QStringLiteral("Der Plan wird nicht angezeigt."), m_card);
    QFont font = text->font();
    font.setBold(true);
    text->setFont(font);
    column->addWidget(text, 0, Qt::AlignCenter);
    auto* button = new QPushButton(QStringLiteral("Plan neu laden"), m_card);
    button->setObjectName(QStringLiteral("pv.pdf.reload"));
    connect(button, &QPushButton::clicked, this, [this] {
        if (m_reload)
            m_reload();
    });
    column->addWidget(button, 0, Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_card, 0, Qt::AlignCenter);
    m_card->setVisible(false);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_controller.isReady())
            return;
        // A viewer that could not open the file shows why in its place; a reload would not help,
        // and the card would cover that text.
        const auto* viewer = dynamic_cast<const PdfViewerWidget*>(m_controller.viewer());
        if (viewer && !viewer->loadError().isEmpty())
            return;
        ErrorLog::info(QStringLiteral("Planviewer: Plan nach 4 s nicht geladen, „Plan neu laden“ angeboten."));
        m_offerShown = true;
        follow();
    });
    m_timer->start(PdfArea::notReadyHintMs);
    connect(&m_controller, &PdfViewerController::changed, this, &PdfNotReadyHint::follow);
}

void PdfNotReadyHint::follow()
{
    const bool show = m_offerShown && !m_controller.isReady();
    m_card->setVisible(show);
    // Only the card takes clicks; the rest of the viewer stays usable.
    setAttribute(Qt::WA_TransparentForMouseEvents, !show);
}
