/*
 * Shows the state of the page as a row of text labels under the plan. The model's change and save
 * events lead to refreshTexts(), which rewrites all of them from the current document and page
 * state; the viewer's own signal leads only to refreshZoom(), so zooming does not rebuild the
 * other texts. The labels hold no state of their own. The static text functions need no status bar
 * and can be called from elsewhere.
 */
#include "planviewer/controls/plan_status_bar.h"

#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "planviewer/document/plan_viewer_state.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/plan_scale_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <cmath>

namespace {

// Gives 0 for no active plan, for a plan without an entry and for an entry whose list pointer is
// null.
template <class List> int countOf(const PlanPathMap<List>& map, const std::optional<QString>& path)
{
    // Read without the accessors: the status bar must not create a plan's lists.
    if (!path)
        return 0;
    const List* list = map.find(*path);
    return list && *list ? int((*list)->size()) : 0;
}

} // namespace

PlanStatusBar::PlanStatusBar(const PlanViewerModel& model, const PlanScaleController& scale, PdfViewerController& view,
                             QWidget* parent)
    : QWidget(parent), m_viewer(model), m_scaleOf(scale), m_view(view)
{
    setObjectName(QStringLiteral("pv.status"));
    setFixedHeight(rowHeight);
    auto* row = new QHBoxLayout(this);
    // The top margin of 1 leaves room for the line drawn in paintEvent(); the segments are one
    // pixel lower than the row for the same reason.
    row->setContentsMargins(10, 1, 0, 0);
    row->setSpacing(0);
    m_name = new ZarnElidedLabel(this);
    m_name->setObjectName(QStringLiteral("pv.status.name"));
    m_name->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // Only the name stretches: it takes the width the segments leave.
    row->addWidget(m_name, 1);
    m_scale = segment("pv.status.scale");
    m_revision = segment("pv.status.revision");
    m_counts = segment("pv.status.counts");
    m_save = segment("pv.status.save");
    m_overlay = segment("pv.status.overlay");
    m_precision = segment("pv.status.precision");
    m_objects = segment("pv.status.objects");
    m_zoom = segment("pv.status.zoom");
    // The order here is the order on screen. A new segment must be added here and in the matching
    // list in applyTheme(), or it gets no place or no style.
    for (QLabel* label : {m_scale, m_revision, m_counts, m_save, m_overlay, m_precision, m_objects, m_zoom})
        row->addWidget(label);

    // Work in progress and the pointer's position change none of its texts.
    connect(&model.events, &PlanViewerEvents::changed, this, [this](PlanChanges changes) {
        // Skipped only when drawing is the sole flag: drawing together with view still refreshes.
        if (changes & ~PlanChanges(PlanChange::drawing))
            refreshTexts();
    });
    // The outcome is read from the state's lastSave, so that has to be set before this signal is
    // sent.
    connect(&model.events, &PlanViewerEvents::stateSaved, this, &PlanStatusBar::refreshTexts);
    connect(&view, &PdfViewerController::changed, this, &PlanStatusBar::refreshZoom);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanStatusBar::applyTheme);
    applyTheme();
    refreshTexts();
}

QLabel* PlanStatusBar::segment(const char* name)
{
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(rowHeight - 1);
    return label;
}

void PlanStatusBar::applyTheme()
{
    const ZarnThemeTokens& tokens = zarn();
    const QString muted = css(tokens.sidebarMuted);
    const QString line = css(tokens.sidebarLine);
    const QFont font = zarnFont(9.5);
    m_name->setFont(font);
    m_name->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    for (QLabel* label : {m_scale, m_revision, m_counts, m_save, m_overlay, m_precision, m_objects, m_zoom}) {
        label->setFont(font);
        // The left border of each segment is the divider to its neighbour, so a hidden segment
        // takes its divider along.
        label->setStyleSheet(
            QStringLiteral("QLabel { color: %1; border-left: 1px solid %2; padding: 0 9px; }").arg(muted, line));
    }
    QWidget::update();
}

void PlanStatusBar::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& tokens = zarn();
    QPainter p(this);
    p.fillRect(rect(), tokens.sidebarBottom.toQColor());
    p.fillRect(QRect(0, 0, width(), 1), tokens.sidebarLine.toQColor());
}

QString PlanStatusBar::percentOf(double fraction)
{
    // std::lround rounds halves away from zero.
    return QString::number(std::lround(fraction * 100)) + QStringLiteral(" %");
}

QString PlanStatusBar::scaleText(const PlanDocument& document, const PlanScaleController& scale)
{
    const std::optional<QString> path = document.activePlanPath();
    if (path) {
        // A calibration takes precedence over the chosen scale. Without one, or without an active
        // plan, the text is the selected scale, such as "Maßstab 1:50", with " · Plankopf" added
        // when that is its source.
        if (const PlanCalibration* calibration = document.data().calibrationsByPlan.find(*path))
            return QStringLiteral("Kalibriert 1:") + ZarnFormat::compact(calibration->scaleFactor, 2);
    }
    QString text = QStringLiteral("Maßstab ") + scale.activeSelectedScale();
    if (scale.activeScaleSource() == QStringLiteral("plankopf"))
        text += QStringLiteral(" · Plankopf");
    return text;
}

QString PlanStatusBar::zoomText(const PdfViewerController& view)
{
    const PdfViewerController& controller = view;
    // Before the viewer is ready its zoom is not asked for and a fixed "100 %" stands in;
    // afterwards 0.75 gives "75 %".
    return controller.isReady() ? percentOf(controller.zoom()) : QStringLiteral("100 %");
}

void PlanStatusBar::refreshTexts()
{
    const PlanViewerPageState& state = m_viewer.state;
    const PlanStateDocument& document = m_viewer.document.data();
    // Fetched once, so the revision and all the counts below refer to the same plan.
    const std::optional<QString> path = m_viewer.document.activePlanPath();
    const int index = document.activePdfIndex;
    // A negative index means no open PDF and clears the name; value() gives an empty string if the
    // index has no name.
    m_name->setText(index >= 0 ? document.openPdfNames.value(index) : QString());
    m_name->setToolTip(m_name->text());

    m_scale->setText(scaleText(m_viewer.document, m_scaleOf));
    const std::optional<PlanRecord> record = m_viewer.document.activePlanRecord();
    m_revision->setText(path && record ? QStringLiteral("Rev. ") + record->revision : QStringLiteral("Revision —"));
    m_counts->setText(QString::number(countOf(document.measurementsByPlan, path)) + QStringLiteral(" Messungen · ") +
                      QString::number(countOf(document.markupsByPlan, path)) + QStringLiteral(" Markups"));

    if (state.lastSave.ok) {
        m_save->setText(QStringLiteral("Lokal · gespeichert"));
        // Cleared explicitly, or the error of an earlier failed save would stay as the tooltip.
        m_save->setToolTip(QString());
    } else {
        m_save->setText(QStringLiteral("Lokal · Speichern fehlgeschlagen"));
        m_save->setToolTip(state.lastSave.error);
    }

    // Hidden labels take no room in the layout, so the neighbours close up while a mode is off.
    // The text is set either way and is right as soon as the segment appears.
    m_overlay->setVisible(state.revisionOverlayEnabled);
    m_overlay->setText(QStringLiteral("Overlay ") + percentOf(state.overlayOpacity));
    m_precision->setVisible(state.precisionZoomActive);
    m_precision->setText(QStringLiteral("F8 Präzision · ≥350 %"));
    m_objects->setText(QString::number(countOf(document.projectObjectsByPlan, path)) +
                       QStringLiteral(" Planobjekte · ") + QString::number(countOf(document.roomsByPlan, path)) +
                       QStringLiteral(" Räume"));
    refreshZoom();
}

void PlanStatusBar::refreshZoom()
{
    m_zoom->setText(zoomText(m_view));
}
