/*
 * Stacks the old revision, the change markings, the point prompt and the control panel with the
 * plan area. Buttons and slider call PlanRevisionController; follow(), run on
 * PlanViewerEvents::changed, brings viewers, stacking order, markings and panel into line with the
 * page state. Movement of a viewer takes a shorter path: it only recomputes the alignment of the
 * old viewer and, for the current one, refreshes the markings. Change regions are drawn into an
 * image on a worker, with direct drawing in paintEvent for views that the image does not fit.
 */
#include "planviewer/revisions/revision_comparison_widget.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_task.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/revisions/plan_revision_controller.h"
#include "planviewer/revisions/revision_change_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The same sense as in the change boxes: red for what is old or removed, green for what is new or
// added.
const QColor oldLineColor = QColor::fromRgba(0xFFFF6B6B);
const QColor newLineColor = QColor::fromRgba(0xFF63D69A);

// The slider runs in thousandths of the opacity.
constexpr int opacitySteps = 1000;

// The mode strings of the page state, in the order of the panel's buttons. followPanel relies on
// the overlay being at index 1.
const char* const modeNames[3] = {"old", "overlay", "new"};

// A rounded dark box under the panel's and the prompt's content.
class DarkBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = zarn().sidebarTop.toQColor();
        // 235 of 255 is about 92 % opaque, so the plan remains faintly visible under the box.
        fill.setAlpha(235);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, fill);
    }
};

// The change regions of the last detection over the new revision, following the main viewer.
// Hundreds of translucent boxes take tens of milliseconds to draw: the regions of a new detection
// are drawn into a picture on a worker and shown when it is there; a view moved since, or regions
// the picture is not of, are drawn here.
class ChangeMarkings : public QWidget {
public:
    // Keeps references to the page state and the controller, so both must outlive this widget.
    ChangeMarkings(const PlanViewerPageState& state, const PdfViewerController& main, QWidget* parent)
        : QWidget(parent), m_state(state), m_main(main)
    {
        setObjectName(QStringLiteral("pv.revisions.markings"));
        // The layer covers the whole comparison; without this it would take the presses meant for
        // the viewers below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // The regions as they are now drawn over this widget; nothing when none are shown.
    struct Look {
        QList<RevisionChangeRegion> changes;
        QTransform toView;
        QSize size;
        qreal ratio = 1;

        bool operator==(const Look& o) const
        {
            // isSharedWith only compares the lists' data pointers, which stays cheap with hundreds
            // of regions. Equal lists built separately count as different, which costs a redraw
            // but never shows a wrong one.
            return changes.isSharedWith(o.changes) && toView == o.toView && size == o.size && ratio == o.ratio;
        }
    };

    std::optional<Look> look() const
    {
        const PlanViewerPageState& state = m_state;
        if (state.revisionChangeRegions.isEmpty() || state.revisionCompareMode != QLatin1String("overlay"))
            return std::nullopt;
        const PdfViewerController& main = m_main;
        const QList<QRectF> pages = main.pageRects();
        const std::optional<QTransform> toView = main.documentToLocalTransform();
        if (!main.isReady() || pages.isEmpty() || !toView)
            return std::nullopt;
        const QPointF origin = pages.first().topLeft();
        // The left factor applies first: the page corner turns page points into document points,
        // then the viewer maps them to the view. With the corner at (20, 20) and a plain zoom of
        // 2, the point (10, 10) goes to (30, 30) and then to (60, 60).
        return Look{state.revisionChangeRegions, QTransform::fromTranslate(origin.x(), origin.y()) * *toView, size(),
                    devicePixelRatioF()};
    }

    // Regions the picture is not of are drawn on a worker; called after each change of the viewer.
    void follow()
    {
        const std::optional<Look> now = look();
        if (!now) {
            // With nothing to show, a running drawing is given up and the picture's memory
            // released.
            m_task.cancel();
            m_pending.reset();
            m_drawn.reset();
            m_picture = QImage();
            refresh();
            return;
        }
        // No drawing starts while the layer is hidden, when a picture of these regions exists, or
        // when this very picture is already on its way. A mere pan or zoom thus starts no worker;
        // refresh then has the regions drawn directly.
        if (!isVisible() || (m_drawn && m_drawn->changes.isSharedWith(now->changes)) ||
            (m_pending && *m_pending == *now)) {
            refresh();
            return;
        }
        // Noted before the task starts, because the result is accepted only if it matches this
        // request.
        m_pending = *now;
        m_task.cancel();
        m_task = ZarnTask::run(
            this, [look = *now] { return picture(look); },
            [this, look = *now](const QImage& image) {
                // The request was withdrawn or replaced in the meantime, so this picture is of no
                // use.
                if (!m_pending || !(*m_pending == look))
                    return;
                m_pending.reset();
                // Picture and description change together, since shown() judges the picture only
                // by m_drawn.
                m_picture = image;
                m_drawn = look;
                refresh();
            });
        refresh();
    }

    // Repaints when what the widget shows changed: as a transparent layer over both viewers, each
    // repaint repaints them too.
    void refresh()
    {
        // Compares with what the last paint showed, so a viewer change that leaves the markings
        // alone costs no repaint.
        if (!(shown() == m_painted))
            update();
    }

    bool picturePending() const { return m_pending.has_value(); }

    // Static and drawing into a QImage, because it runs on the worker: it needs no widget, and Qt
    // allows painting on a QImage outside the UI thread.
    static QImage picture(const Look& look)
    {
        // Sized in device pixels: 800 × 600 at a ratio of 1.5 gives 1200 × 900. With the ratio set
        // on the image, painting still uses widget coordinates.
        QImage image((QSizeF(look.size) * look.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(look.ratio);
        // A new QImage has undefined contents, which would show between the boxes.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        RevisionChangePainter(look.changes, look.toView).paint(painter);
        return image;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Recorded even when nothing is painted, since refresh compares against it.
        m_painted = shown();
        if (m_painted.kind == Shown::nothing)
            return;
        QPainter painter(this);
        if (m_painted.kind == Shown::picture) {
            painter.drawImage(QPointF(0, 0), m_picture);
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        RevisionChangePainter(m_painted.look.changes, m_painted.look.toView).paint(painter);
    }

private:
    // What a paint shows: the worker's picture while it is of this view (its regions, or older ones
    // until the picture of new ones arrives), nothing while the first picture is drawn, else the
    // regions drawn here.
    struct Shown {
        enum Kind { nothing, picture, drawn } kind = nothing;
        Look look;

        // Two empty states are equal whatever their look holds, so no repaint follows from one to
        // the other.
        bool operator==(const Shown& o) const { return kind == o.kind && (kind == nothing || look == o.look); }
    };

    // Chooses between picture, nothing and direct drawing from the current look and the two stored
    // ones. It changes nothing, so refresh can ask it without painting.
    Shown shown() const
    {
        const std::optional<Look> now = look();
        if (!now)
            return {};
        // Leaves the regions out on purpose: a picture of older regions may stay up while new ones
        // are drawn, but one of another view would lie in the wrong place.
        const bool sameView =
            m_drawn && m_drawn->toView == now->toView && m_drawn->size == now->size && m_drawn->ratio == now->ratio;
        if (sameView && (m_drawn->changes.isSharedWith(now->changes) || m_pending))
            return {Shown::picture, *m_drawn};
        // The first picture for exactly this view is being drawn, so the slow drawing is not done
        // here as well.
        if (m_pending && *m_pending == *now)
            return {};
        // Reached after the view has moved, for instance on zooming from 1 to 2. m_drawn is kept,
        // so a return to exactly the earlier view uses the picture again.
        return {Shown::drawn, *now};
    }

private:
    const PlanViewerPageState& m_state;
    const PdfViewerController& m_main;
    std::optional<Look> m_pending;
    std::optional<Look> m_drawn;
    QImage m_picture;
    // What the last paint showed, not what is due now.
    Shown m_painted;
    ZarnTask::Handle m_task;
};

// Raising or lowering a widget repaints what it covers, even where it already lies: only when
// another sibling is above (below) it.
QWidget* edgeSibling(const QWidget* widget, bool top)
{
    // Qt keeps child widgets in stacking order, the last one on top, so the topmost is found from
    // the back and the lowest from the front. The widget must have a parent.
    const QObjectList& siblings = widget->parentWidget()->children();
    // The children can include objects that are not widgets, such as layouts, which have no place
    // in the stack.
    const auto pick = [](QObject* o) { return o->isWidgetType() ? static_cast<QWidget*>(o) : nullptr; };
    if (top) {
        for (auto it = siblings.crbegin(); it != siblings.crend(); ++it)
            if (QWidget* w = pick(*it))
                return w;
    } else {
        for (QObject* o : siblings)
            if (QWidget* w = pick(o))
                return w;
    }
    return nullptr;
}

void raiseAbove(QWidget* widget)
{
    if (edgeSibling(widget, true) != widget)
        widget->raise();
}

void lowerBelow(QWidget* widget)
{
    if (edgeSibling(widget, false) != widget)
        widget->lower();
}

QLabel* lightLabel(const QString& text, QWidget* parent, const QColor& color, int px = 12, int weight = 400)
{
    auto* label = new QLabel(text, parent);
    label->setFont(zarnFont(px, weight));
    // The colour is written with its alpha, so translucent theme colours keep their effect.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

} // namespace

RevisionComparisonWidget::RevisionComparisonWidget(PlanRevisionController& revisions, const PlanViewerModel& model,
                                                   Viewers viewers, QWidget* parent)
    : QWidget(parent), m_revisions(revisions), m_viewer(model), m_viewers(std::move(viewers))
{
    setObjectName(QStringLiteral("pv.revisions"));
    // Held as a plain QWidget because ChangeMarkings is local to this source; calls to its own
    // methods cast back.
    m_markings = new ChangeMarkings(model.state, m_viewers.current, this);
    m_markings->hide();
    auto* prompt = new DarkBox(this);
    // A reference point can lie under the prompt, so presses must pass through it.
    prompt->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* promptLayout = new QVBoxLayout(prompt);
    promptLayout->setContentsMargins(16, 10, 16, 10);
    // The box itself is not stored: later code reaches it as the parent of m_prompt, so the label
    // has to stay its direct child.
    m_prompt = lightLabel(QString(), prompt, zarn().sidebarText.toQColor(), 13, 700);
    m_prompt->setObjectName(QStringLiteral("pv.revisions.prompt"));
    promptLayout->addWidget(m_prompt);
    prompt->hide();
    buildPanel();
    // Stored so that the destructor can cut them before the children go.
    m_connections = {
        connect(&model.events, &PlanViewerEvents::changed, this, [this] { follow(); }),
        connect(&m_viewers.current, &PdfViewerController::changed, this,
                [this] {
                    followAlignment();
                    // refresh is enough here: a moved view needs no new picture, only the choice
                    // between picture and direct drawing.
                    static_cast<ChangeMarkings*>(m_markings)->refresh();
                }),
        connect(&m_viewers.old, &PdfViewerController::changed, this, [this] { followAlignment(); }),
    };
}

RevisionComparisonWidget::~RevisionComparisonWidget()
{
    // The children deleted after this body can still make the viewer report changes, which
    // must not reach this half-destroyed widget.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
}

void RevisionComparisonWidget::setPlanArea(QWidget* area)
{
    m_area = area;
    // Reparenting hides a widget in Qt, hence the show() below. From here on the area belongs to
    // this widget, which deletes it with its other children.
    area->setParent(this);
    area->lower();
    area->show();
    place();
}

// Creates the controls once, with the changing texts left empty. followPanel fills them from the
// page state, and the panel stays hidden until follow() shows it.
void RevisionComparisonWidget::buildPanel()
{
    const QColor text = zarn().sidebarText.toQColor();
    const QColor muted = zarn().sidebarMuted.toQColor();
    auto* panel = new DarkBox(this);
    panel->setObjectName(QStringLiteral("pv.revisions.panel"));
    panel->setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* icon = new QLabel(panel);
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("layers"), 18, text, devicePixelRatioF()));
    titleRow->addWidget(icon);
    titleRow->addWidget(lightLabel(QStringLiteral("REVISIONS-OVERLAY"), panel, text, 12, 800), 1);
    auto* close = new QToolButton(panel);
    close->setObjectName(QStringLiteral("pv.revisions.close"));
    close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 18, text));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Schließen"));
    connect(close, &QToolButton::clicked, this, [this] { m_revisions.closeRevisionComparison(); });
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    m_oldLine = lightLabel(QString(), panel, oldLineColor, 12, 700);
    m_oldLine->setObjectName(QStringLiteral("pv.revisions.oldLabel"));
    m_newLine = lightLabel(QString(), panel, newLineColor, 12, 700);
    m_newLine->setObjectName(QStringLiteral("pv.revisions.newLabel"));
    column->addWidget(m_oldLine);
    column->addWidget(m_newLine);

    auto* modes = new QHBoxLayout;
    modes->setSpacing(0);
    const QString modeTexts[3] = {QStringLiteral("Alt"), QStringLiteral("Überlagert"), QStringLiteral("Neu")};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(modeTexts[i], panel);
        button->setObjectName(QStringLiteral("pv.revisions.mode.") + QLatin1String(modeNames[i]));
        button->setCheckable(true);
        // Inside a dialog push buttons are auto-default and Return would press one of them.
        button->setAutoDefault(false);
        button->setProperty("zarnKind", QStringLiteral("outlined"));
        connect(button, &QPushButton::clicked, this,
                [this, i] { m_revisions.setRevisionCompareMode(QLatin1String(modeNames[i])); });
        modes->addWidget(button, 1);
        m_modeButtons[i] = button;
    }
    column->addLayout(modes);

    m_opacityRow = new QWidget(panel);
    auto* opacityRow = new QHBoxLayout(m_opacityRow);
    opacityRow->setContentsMargins(0, 0, 0, 0);
    opacityRow->addWidget(lightLabel(QStringLiteral("Alt"), m_opacityRow, muted));
    m_opacity = new QSlider(Qt::Horizontal, m_opacityRow);
    m_opacity->setObjectName(QStringLiteral("pv.revisions.opacity"));
    // 50 to 950 steps, the same range to which the controller clamps the opacity.
    m_opacity->setRange(int(0.05 * opacitySteps), int(0.95 * opacitySteps));
    // Steps become a fraction again: 500 is passed on as 0.5.
    connect(m_opacity, &QSlider::valueChanged, this,
            [this](int value) { m_revisions.setRevisionOverlayOpacity(double(value) / opacitySteps); });
    opacityRow->addWidget(m_opacity, 1);
    m_opacityValue = lightLabel(QString(), m_opacityRow, text);
    m_opacityValue->setObjectName(QStringLiteral("pv.revisions.opacityValue"));
    m_opacityValue->setMinimumWidth(40);
    m_opacityValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    opacityRow->addWidget(m_opacityValue);
    column->addWidget(m_opacityRow);

    auto* choose = new QPushButton(QStringLiteral("Revisionen wählen"), panel);
    choose->setObjectName(QStringLiteral("pv.revisions.choose"));
    choose->setAutoDefault(false);
    choose->setProperty("zarnKind", QStringLiteral("outlined"));
    // Queued: the dialog runs its own loop outside the click.
    connect(
        choose, &QPushButton::clicked, this, [this] { m_revisions.chooseOverlayComparison(); }, Qt::QueuedConnection);
    m_align = new QPushButton(panel);
    m_align->setObjectName(QStringLiteral("pv.revisions.align"));
    m_align->setAutoDefault(false);
    m_align->setProperty("zarnKind", QStringLiteral("outlined"));
    connect(m_align, &QPushButton::clicked, this, [this] { m_revisions.startRevisionAlignment(); });
    auto* firstRow = new QHBoxLayout;
    firstRow->addWidget(choose, 1);
    firstRow->addWidget(m_align, 1);
    column->addLayout(firstRow);

    auto* detectRow = new QHBoxLayout;
    m_detect = new QPushButton(panel);
    m_detect->setObjectName(QStringLiteral("pv.revisions.detect"));
    m_detect->setAutoDefault(false);
    m_detect->setProperty("zarnKind", QStringLiteral("filled"));
    connect(m_detect, &QPushButton::clicked, this, [this] { m_revisions.detectRevisionChanges(); });
    detectRow->addWidget(m_detect, 1);
    m_detecting = new QProgressBar(panel);
    m_detecting->setObjectName(QStringLiteral("pv.revisions.detecting"));
    // An empty range turns the bar into a busy indicator, as the detection reports no progress.
    m_detecting->setRange(0, 0);
    m_detecting->setTextVisible(false);
    m_detecting->setFixedSize(36, 6);
    m_detecting->hide();
    detectRow->addWidget(m_detecting);
    m_clearMarks = new QToolButton(panel);
    m_clearMarks->setObjectName(QStringLiteral("pv.revisions.clearMarks"));
    m_clearMarks->setIcon(ZarnIcons::icon(QStringLiteral("layers_clear"), 18, text));
    m_clearMarks->setToolTip(QStringLiteral("Markierungen ausblenden"));
    m_clearMarks->setAutoRaise(true);
    connect(m_clearMarks, &QToolButton::clicked, this, [this] { m_revisions.clearRevisionChangeRegions(); });
    detectRow->addWidget(m_clearMarks);
    column->addLayout(detectRow);

    m_panel = panel;
    panel->hide();
}

// Can run at any time and as often as needed: it derives everything from the page state. Order
// matters, as the old viewer must exist before it is styled and stacked, and the layers above it
// are raised one after another.
void RevisionComparisonWidget::follow()
{
    const PlanViewerPageState& state = m_viewer.state;
    const std::optional<std::pair<int, int>> indexes = m_revisions.revisionComparisonIndexes();
    const bool active = state.loaded && state.revisionOverlayEnabled && indexes;
    if (!active) {
        clearOldViewer();
        m_markings->hide();
        m_prompt->parentWidget()->hide();
        m_panel->hide();
        return;
    }
    const QString& mode = state.revisionCompareMode;
    // Any mode other than the two single views counts as the overlay.
    const bool overlay = mode != QLatin1String("old") && mode != QLatin1String("new");
    // May replace or delete the old viewer, so m_old is read only after this call.
    followOldViewer(m_viewer.document.data().openPdfPaths.at(indexes->first));
    if (m_old) {
        m_old->setPageTint(overlay ? std::optional<QColor>(oldTint) : std::nullopt);
        m_old->setPaintOpacity(overlay ? state.overlayOpacity : 1.0);
        // In the overlay, presses go through to the plan area below; shown alone, the old revision
        // takes them itself.
        m_old->setAttribute(Qt::WA_TransparentForMouseEvents, overlay);
    }
    // The old revision above the plan area unless the new one is shown alone.
    QWidget* old = m_old ? static_cast<QWidget*>(m_old) : m_oldUnavailable.data();
    if (old) {
        if (mode == QLatin1String("new")) {
            lowerBelow(old);
            // A card would show through nothing; the viewer stays ready under the plan area.
            old->setVisible(m_old);
        } else {
            if (m_area)
                lowerBelow(m_area);
            old->show();
            raiseAbove(old);
        }
    }
    followAlignment();
    // Set before the markings follow the state, since they start no picture while hidden. Raising
    // them here, then the prompt and then the panel, leaves the panel on top.
    m_markings->setVisible(overlay && !state.revisionChangeRegions.isEmpty());
    raiseAbove(m_markings);
    static_cast<ChangeMarkings*>(m_markings)->follow();

    QWidget* promptBox = m_prompt->parentWidget();
    if (state.revisionAlignmentCapture) {
        const bool onNew = state.revisionAlignNewPoints.size() < 2;
        // Counts on the revision now being marked: with both new points and no old one taken, the
        // prompt asks for point 1 of 2 on the old plan.
        const int taken = int(onNew ? state.revisionAlignNewPoints.size() : state.revisionAlignOldPoints.size());
        m_prompt->setText((onNew ? QStringLiteral("NEU: Referenzpunkt ") : QStringLiteral("ALT: Referenzpunkt ")) +
                          QString::number(taken + 1) + QStringLiteral(" von 2 anklicken"));
        promptBox->adjustSize();
        promptBox->show();
        raiseAbove(promptBox);
    } else {
        promptBox->hide();
    }
    followPanel();
    m_panel->show();
    raiseAbove(m_panel);
    // Last, because the texts set above change the sizes of prompt and panel.
    place();
}

// Keeps the existing viewer or card as long as the key is unchanged, so ordinary state changes
// neither reload the old plan nor lose its view.
void RevisionComparisonWidget::followOldViewer(const QString& oldPath)
{
    const PdfAvailability availability = m_viewers.availability(oldPath);
    // Path, availability and viewer generation together: a change in one of them calls for a new
    // viewer or card.
    const QString key = oldPath + QLatin1Char('\n') + QString::number(int(availability)) + QLatin1Char('\n') +
                        QString::number(m_viewer.state.pdfViewerGeneration);
    if (key == m_oldKey && (m_old || m_oldUnavailable))
        return;
    // The former viewer goes first, as the next one takes over the same controller. This also
    // clears the key, so it is set afterwards.
    clearOldViewer();
    m_oldKey = key;
    if (availability != PdfAvailability::available) {
        m_oldUnavailable = m_viewers.unavailableCard(oldPath, availability, this);
        m_oldUnavailable->show();
        return;
    }
    auto* viewer = new PdfViewerWidget(this);
    viewer->setObjectName(QStringLiteral("pv.revisions.oldViewer"));
    viewer->setController(&m_viewers.old);
    m_viewers.followDamage(*viewer, oldPath);
    viewer->installEventFilter(this);
    connect(viewer, &PdfViewerWidget::documentReady, this, [this] { m_viewers.syncOverlayView(); });
    // Set before openFile, so controller changes during loading already reach this viewer through
    // followAlignment.
    m_old = viewer;
    viewer->openFile(oldPath);
    viewer->show();
}

void RevisionComparisonWidget::clearOldViewer()
{
    if (PdfViewerWidget* viewer = m_old) {
        // Cleared before the deletion: a change reported by the dying viewer leads to
        // followAlignment, which then finds no viewer and returns.
        m_old = nullptr;
        viewer->removeEventFilter(this);
        delete viewer;
    }
    delete m_oldUnavailable;
    m_oldKey.clear();
}

void RevisionComparisonWidget::followAlignment()
{
    if (!m_old)
        return;
    // Computed anew from both views on every change, so the old points stay on the new ones.
    const bool aligned = m_viewer.state.revisionCompareMode != QLatin1String("new");
    // Without a full alignment the identity is set, which also removes an earlier one. Showing the
    // old revision alone keeps the transform, so it does not jump when switching to and from the
    // overlay.
    m_old->setPaintTransform(aligned ? m_revisions.alignedOldRevisionTransform().value_or(QTransform()) : QTransform());
}

// Brings labels, buttons and slider into line with the page state. It may only be called with two
// plans open, as the indexes are used unchecked; follow() makes sure of that.
void RevisionComparisonWidget::followPanel()
{
    const PlanViewerPageState& state = m_viewer.state;
    const auto [oldIndex, newIndex] = *m_revisions.revisionComparisonIndexes();
    // The panel's width less the column's two side margins of 12.
    const int width = panelWidth - 24;
    const auto setLine = [width](QLabel* label, const QString& text) {
        // Long titles are cut to fit the fixed width; the tooltip keeps the full text.
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
        label->setToolTip(text);
    };
    setLine(m_oldLine, QStringLiteral("ALT: ") + m_revisions.revisionComparisonLabel(oldIndex));
    setLine(m_newLine, QStringLiteral("NEU: ") + m_revisions.revisionComparisonLabel(newIndex));
    const QString& mode = state.revisionCompareMode;
    const bool overlay = mode != QLatin1String("old") && mode != QLatin1String("new");
    for (int i = 0; i < 3; ++i) {
        QPushButton* button = m_modeButtons[i];
        const bool chosen = i == 1 ? overlay : mode == QLatin1String(modeNames[i]);
        button->setChecked(chosen);
        // The chosen segment filled, so the mode reads at a glance.
        const QString kind = chosen ? QStringLiteral("filled") : QStringLiteral("outlined");
        // Changing the property does not restyle a button by itself, so the style is applied
        // again, and only for buttons whose kind has changed.
        if (button->property("zarnKind").toString() != kind) {
            button->setProperty("zarnKind", kind);
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
    m_opacityRow->setVisible(overlay);
    {
        // Without the blocker the slider would report the value back to the controller. An opacity
        // of 0.4567 is shown as step 457 and would overwrite the state with 0.457.
        const QSignalBlocker quiet(m_opacity);
        m_opacity->setValue(int(std::lround(state.overlayOpacity * opacitySteps)));
    }
    m_opacityValue->setText(QString::number(std::lround(state.overlayOpacity * 100)) + QStringLiteral(" %"));
    // The old points are taken last, so two of them mean a finished alignment.
    m_align->setText(state.revisionAlignOldPoints.size() == 2 ? QStringLiteral("Neu ausrichten")
                                                              : QStringLiteral("Ausrichten"));
    const qsizetype regions = state.revisionChangeRegions.size();
    m_detect->setText(regions > 0 ? QString::number(regions) + QStringLiteral(" Änderungen")
                                  : QStringLiteral("Änderungen erkennen"));
    // The controller ignores a second request anyway; the disabled button makes that visible.
    m_detect->setEnabled(!state.revisionChangeDetectionRunning);
    m_detecting->setVisible(state.revisionChangeDetectionRunning);
    m_clearMarks->setVisible(regions > 0);
    m_panel->adjustSize();
}

// True from the start of a drawing on the worker until its picture is taken over or the request is
// dropped.
bool RevisionComparisonWidget::changeMarkingsPending() const
{
    return static_cast<const ChangeMarkings*>(m_markings)->picturePending();
}

// Lays out all layers by hand and changes no state, so it can be called after each change of size
// or content. The plan area, the old viewer and the card may each be missing.
void RevisionComparisonWidget::place()
{
    const QRect area = rect();
    if (m_area)
        m_area->setGeometry(area);
    if (m_old)
        m_old->setGeometry(area);
    if (m_oldUnavailable)
        m_oldUnavailable->setGeometry(area);
    m_markings->setGeometry(area);
    QWidget* promptBox = m_prompt->parentWidget();
    // Centred: in a width of 800, a prompt 300 wide starts at 250.
    promptBox->move((width() - promptBox->width()) / 2, (height() - promptBox->height()) / 2);
    m_panel->adjustSize();
    // Sits at the top right. When the widget is narrower than panel and margin, x stops at 0 and
    // the left part of the panel stays in view.
    m_panel->move(std::max(0, width() - panelMargin - m_panel->width()), panelMargin);
}

void RevisionComparisonWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool RevisionComparisonWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The old revision shown alone takes its reference points; the press still pans it.
    if (watched == m_old && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Passed on for every left press; the controller ignores it unless capture is on.
        if (mouse->button() == Qt::LeftButton)
            m_revisions.captureRevisionAlignmentPoint(mouse->globalPosition());
    }
    return QWidget::eventFilter(watched, event);
}
