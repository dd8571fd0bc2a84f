/*
 * Shows one tab per open plan in a strip that scrolls sideways, with a button for opening another
 * plan after the last tab. Change events from the viewer lead to refreshTabs, which matches tab
 * widgets to the open paths by position, and applyWidths then sizes them. Activating and closing
 * go out through the Plans callbacks with the tab's index; a drag of the grip goes to the
 * navigation controller as a start, sideways distances and an end. Texts are set on each refresh
 * but colours are not, so a theme change must mark the tabs for restyling before it refreshes
 * them.
 */
#include "planviewer/controls/plan_document_tabs.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/interaction/plan_navigation_controller.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

// The grip: a horizontal drag of it moves its tab.
class PlanTabGrip : public QLabel {
public:
    PlanTabGrip(PlanNavigationController& navigation, PlanViewerEvents& viewer, QWidget* tab)
        : QLabel(tab), m_navigation(navigation), m_viewer(viewer), m_tab(tab)
    {
        setFixedSize(14, 20);
        setAlignment(Qt::AlignCenter);
        setCursor(Qt::OpenHandCursor);
        setToolTip(QStringLiteral("Tab verschieben"));
    }
    // Set anew by each refresh of the tab and read once, when a drag starts; a refresh during the
    // drag does not change which path was announced.
    QString path;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QLabel::mousePressEvent(event);
        // Global coordinates, because the tab can shift under the pointer during a drag and local
        // ones would shift with it.
        m_pressX = event->globalPosition().x();
        m_lastX = m_pressX;
        m_pressed = true;
        m_dragging = false;
        // Accepting keeps the press from the tab beneath, which would otherwise take a click on
        // the grip as a tap and activate its plan.
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressed)
            return QLabel::mouseMoveEvent(event);
        const double x = event->globalPosition().x();
        if (!m_dragging) {
            // Returning here leaves m_lastX at the press, so the distance up to the threshold is
            // not lost. With a drag distance of 10, a press at 100 and moves to 106 and 112, the
            // first is ignored and the second starts the drag with a delta of 12.
            if (std::abs(x - m_pressX) < QApplication::startDragDistance())
                return;
            m_dragging = true;
            m_navigation.startTabDrag(path);
        }
        const double delta = x - m_lastX;
        m_lastX = x;
        // The width is read on each move, since applyWidths may have changed it since the last
        // one.
        m_navigation.updateTabDrag(delta, m_tab->width());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!m_pressed)
            return QLabel::mouseReleaseEvent(event);
        m_pressed = false;
        if (m_dragging) {
            // Cleared before the call, so that a hide in the course of ending the drag finds none
            // under way and cancelDrag does not queue a second end.
            m_dragging = false;
            m_navigation.endTabDrag();
        }
        event->accept();
    }
    // A drag cut short (the window lost the pointer, the tab went away) ends like a release. Queued:
    // a hide may come from the page's own destruction, and then the call is dropped with it.
    void cancelDrag()
    {
        m_pressed = false;
        if (!m_dragging)
            return;
        // A hide and a loss of activation can both arrive for one drag; clearing the flag first
        // means that one end is queued for it. The queued call captures the navigation controller
        // and not the grip, which may be deleted by the time it runs.
        m_dragging = false;
        QMetaObject::invokeMethod(
            &m_viewer, [navigation = &m_navigation] { navigation->endTabDrag(); }, Qt::QueuedConnection);
    }
    void hideEvent(QHideEvent* event) override
    {
        // Hiding the tab hides its grip too, so a drag also ends when refreshTabs takes its tab
        // out of the row.
        cancelDrag();
        QLabel::hideEvent(event);
    }
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::ActivationChange && !isActiveWindow())
            cancelDrag();
        QLabel::changeEvent(event);
    }

private:
    PlanNavigationController& m_navigation;
    // The viewer runs the deferred end of a drag while it is open.
    PlanViewerEvents& m_viewer;
    // The grip's parent, so it exists as long as the grip does.
    QWidget* m_tab;
    double m_pressX = 0;
    double m_lastX = 0;
    bool m_pressed = false;
    bool m_dragging = false;
};

// One tab widget. It belongs to a position in the strip and not to a plan: set() may give it
// another path, index and state at each refresh, so handlers must read the members when they run.
class PlanDocumentTab : public QWidget {
public:
    PlanDocumentTab(PlanNavigationController& navigation, const PlanViewerModel& model,
                    const PlanDocumentTabs::Plans& plans, QWidget* parent)
        : QWidget(parent), m_document(model.document), m_plans(plans)
    {
        setCursor(Qt::PointingHandCursor);
        // The 6 px are the row's top margin, so the tab ends at the strip's bottom edge.
        setFixedHeight(PlanDocumentTabs::stripHeight - 6);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        // The bottom margin of 3 keeps the contents clear of the accent bar that paintEvent draws
        // under the active tab.
        row->setContentsMargins(4, 0, 4, 3);
        row->setSpacing(5);
        m_grip = new PlanTabGrip(navigation, model.events, this);
        row->addWidget(m_grip);
        m_icon = new QLabel(this);
        m_icon->setFixedSize(16, 16);
        row->addWidget(m_icon);
        m_name = new ZarnElidedLabel(this);
        m_name->setObjectName(QStringLiteral("pv.tab.label"));
        // Ignored, so a long name does not ask for room: it gets what the fixed parts leave of the
        // tab's width and is elided to fit.
        m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_name->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        m_name->setFont(zarnFont(12, 500));
        row->addWidget(m_name, 1);
        m_badge = new QLabel(this);
        m_badge->setObjectName(QStringLiteral("pv.tab.revision"));
        m_badge->setFont(zarnFont(10, 700));
        m_badge->setContentsMargins(5, 1, 5, 1);
        row->addWidget(m_badge);
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("pv.tab.close"));
        m_close->setAutoRaise(true);
        m_close->setFixedSize(20, 20);
        m_close->setToolTip(QStringLiteral("Schließen"));
        row->addWidget(m_close);
        QObject::connect(m_close, &QToolButton::clicked, this, [this] {
            if (m_plans.close)
                m_plans.close(m_index);
        });
        m_tooltipTimer = new QTimer(this);
        m_tooltipTimer->setSingleShot(true);
        m_tooltipTimer->setInterval(PlanDocumentTabs::tooltipDelayMs);
        // The text is taken when the timer fires, so a refresh during the delay is reflected in
        // what is shown.
        QObject::connect(m_tooltipTimer, &QTimer::timeout, this, [this] {
            if (underMouse())
                QToolTip::showText(QCursor::pos(), m_tooltip, this);
        });
    }

    // The next set() draws the tab again, in the colours of the theme in effect.
    void restyle() { m_styled = false; }
    const QString& tooltipText() const { return m_tooltip; }

    // Brings the tab up to date with the plan at index. Texts, object names and the grip's path
    // are set each time; style sheets and icons follow below if the active state changed or
    // restyle() was called.
    void set(int index, const QString& path, const PlanStateDocument& document, bool active)
    {
        m_index = index;
        m_grip->path = path;
        const QString key = PlanDocumentTabs::tabKey(path);
        setObjectName(key);
        m_grip->setObjectName(key + QStringLiteral(".grip"));
        m_close->setObjectName(key + QStringLiteral(".close"));
        m_name->setText(PlanDocumentTabs::documentTabLabel(document, index));
        m_badge->setText(PlanDocumentTabs::revisionBadge(document, index));
        const QString name = PlanDocumentTabs::documentTabName(document, index).trimmed();
        // The name is blank for a path ending in a separator, for instance; the label then stands
        // in, as it has a fallback for every index.
        m_tooltip = (name.isEmpty() ? m_name->text() : name) + QLatin1Char('\n') + PlanDocumentTabs::gripHint;
        setProperty("pvTooltip", m_tooltip);
        // Refreshes also come with changes of the view, so style sheets and pixmaps are not
        // rebuilt for a tab whose look stays the same. Anything that must follow each refresh
        // belongs above this line.
        if (m_styled && m_active == active)
            return;
        m_styled = true;
        m_active = active;
        const ZarnThemeTokens& tokens = zarn();
        const ZarnColor& ink = active ? tokens.text : tokens.textMuted;
        update();
        m_name->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(ink)));
        m_badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px;")
                                   .arg(css(active ? tokens.accent : tokens.textMuted), css(tokens.accentSoft)));
        m_grip->setPixmap(
            ZarnIcons::pixmap(QStringLiteral("drag_indicator"), 14, tokens.textMuted.toQColor(), devicePixelRatioF()));
        m_icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("picture_as_pdf"), 16,
                                            (active ? tokens.danger : tokens.textMuted).toQColor(),
                                            devicePixelRatioF()));
        m_close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 14, ink.toQColor()));
        setProperty("pvActive", active);
    }

protected:
    bool event(QEvent* event) override
    {
        // The tooltip comes after its own delay, not the style's.
        switch (event->type()) {
        case QEvent::ToolTip:
            return true;
        case QEvent::Enter:
            m_tooltipTimer->start();
            break;
        case QEvent::Leave:
            m_tooltipTimer->stop();
            QToolTip::hideText();
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& tokens = zarn();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokens.border.toQColor(), 1));
        p.setBrush(m_active ? tokens.surface.toQColor() : tokens.surfaceAlt.toQColor());
        // The bottom reaches 4 px past the widget, so the lower border and most of the lower
        // rounding are cut off and the tab looks open below. The half pixels put the 1 px pen on
        // pixel centres.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, 4), 6, 6);
        if (m_active)
            p.fillRect(QRect(0, height() - 3, width(), 3), tokens.accent.toQColor());
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A tap needs the left button pressed and released on this tab; sliding off before the
        // release calls it off.
        const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        m_pressed = false;
        // The active index is read from the document at the release, so a tap on the plan already
        // shown does nothing.
        if (tap && m_index != m_document.data().activePdfIndex && m_plans.activate)
            m_plans.activate(m_index);
    }

private:
    const PlanDocument& m_document;
    // The strip's, which outlives its tabs.
    const PlanDocumentTabs::Plans& m_plans;
    PlanTabGrip* m_grip = nullptr;
    QLabel* m_icon = nullptr;
    ZarnElidedLabel* m_name = nullptr;
    QLabel* m_badge = nullptr;
    QToolButton* m_close = nullptr;
    QTimer* m_tooltipTimer = nullptr;
    QString m_tooltip;
    int m_index = -1;
    bool m_active = false;
    // False at first, so the first set() styles an inactive tab too, although m_active already
    // matches.
    bool m_styled = false;
    bool m_pressed = false;
};

PlanDocumentTabs::PlanDocumentTabs(PlanNavigationController& navigation, const PlanViewerModel& model, Plans plans,
                                   QWidget* parent)
    : QWidget(parent), m_navigation(navigation), m_viewer(model), m_plans(std::move(plans))
{
    setObjectName(QStringLiteral("pv.tabs"));
    setFixedHeight(stripHeight);
    // Ignored across, so the fixed width that applyWidths gives the scroll area does not become a
    // minimum that stops the strip from shrinking.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pv.tabs.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The hidden bar still holds the scroll range and position, which eventFilter moves.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_scroll->setFixedHeight(stripHeight);
    m_rowWidget = new QWidget(m_scroll);
    m_row = new QHBoxLayout(m_rowWidget);
    // Holds the row at the size its tabs need; as the scroll area does not resize it, a row wider
    // than the viewport can be scrolled.
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    m_row->setContentsMargins(4, 6, 0, 0);
    m_row->setSpacing(tabSpacing);
    m_scroll->setWidget(m_rowWidget);
    m_scroll->viewport()->installEventFilter(this);
    outer->addWidget(m_scroll, 0);
    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("pv.tabs.add"));
    m_add->setAutoRaise(true);
    m_add->setFixedSize(28, 28);
    m_add->setToolTip(QStringLiteral("Plan aus aktuellem Projekt öffnen"));
    connect(m_add, &QToolButton::clicked, this, [this] {
        if (m_plans.openProjectPlan)
            m_plans.openProjectPlan();
    });
    outer->addSpacing(4);
    outer->addWidget(m_add, 0, Qt::AlignVCenter);
    // Takes the spare width, which keeps the plus button right behind the last tab.
    outer->addStretch(1);
    connect(&model.events, &PlanViewerEvents::changed, this, [this](PlanChanges changes) {
        if (changes & (PlanChange::tabs | PlanChange::view | PlanChange::loaded))
            refreshTabs();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanDocumentTabs::applyTheme);
    // Also builds the first tabs through refreshTabs; it needs m_add, m_scroll and the row to
    // exist.
    applyTheme();
}

// Shares the strip's width among the tabs, within the two limits. 42 px are kept back for the plus
// button (28), its gap (4) and some slack. A strip of 1000 with 5 tabs gives 958 / 5 = 191 before
// clamping; one of 200 counts as 220, not 158.
int PlanDocumentTabs::tabWidth(int stripWidth, int count)
{
    if (count <= 0)
        return maxTabWidth;
    const int available = std::max(stripWidth - 42, 220);
    return std::clamp(available / count, minTabWidth, maxTabWidth);
}

QString PlanDocumentTabs::tabKey(const QString& path)
{
    return QStringLiteral("plan-tab-") + path;
}

// The plan's full name for the tooltip: the given name unless it is blank or the list of names is
// shorter than that of paths, else the path's last segment, so "plans\EG.pdf" gives "EG.pdf". An
// index out of range gives an empty string.
QString PlanDocumentTabs::documentTabName(const PlanStateDocument& document, int index)
{
    if (index < 0 || index >= document.openPdfPaths.size())
        return {};
    if (index < document.openPdfNames.size() && !document.openPdfNames.at(index).trimmed().isEmpty())
        return document.openPdfNames.at(index);
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return document.openPdfPaths.at(index).split(separators).last();
}

// The first text that is not blank among the record's plan number, its title and the given name,
// else a numbered label. A given name that is blank does not lead to the path here, unlike in
// documentTabName: at index 1 without a record the label is "Plan 2".
QString PlanDocumentTabs::documentTabLabel(const PlanStateDocument& document, int index)
{
    if (index < 0 || index >= document.openPdfPaths.size())
        return QStringLiteral("Plan");
    QStringList candidates;
    if (const PlanRecord* record = document.planRecords.find(document.openPdfPaths.at(index)))
        candidates << record->planNumber << record->title;
    // The name given with the plan, or the path's last segment when the names run short.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    candidates << (index < document.openPdfNames.size() ? document.openPdfNames.at(index)
                                                        : document.openPdfPaths.at(index).split(separators).last());
    for (const QString& candidate : std::as_const(candidates))
        if (!candidate.trimmed().isEmpty())
            return candidate.trimmed();
    return QStringLiteral("Plan ") + QString::number(index + 1);
}

// A missing record, a blank revision and an index out of range all read "REV A".
QString PlanDocumentTabs::revisionBadge(const PlanStateDocument& document, int index)
{
    QString revision;
    if (index >= 0 && index < document.openPdfPaths.size())
        if (const PlanRecord* record = document.planRecords.find(document.openPdfPaths.at(index)))
            revision = record->revision.trimmed();
    return QStringLiteral("REV ") + (revision.isEmpty() ? QStringLiteral("A") : revision);
}

void PlanDocumentTabs::applyTheme()
{
    m_add->setIcon(ZarnIcons::icon(QStringLiteral("add"), 18, zarn().text.toQColor()));
    // Must come before refreshTabs: without it set() would find the active state unchanged and
    // keep the old colours.
    for (PlanDocumentTab* tab : m_tabs)
        tab->restyle();
    refreshTabs();
    update();
}

// Adds or removes tabs at the end until their number fits, then refills them all by position. If
// the first of three plans is closed, the third widget goes and the other two take over the second
// and third plan.
void PlanDocumentTabs::refreshTabs()
{
    const PlanStateDocument& document = m_viewer.document.data();
    const int count = int(document.openPdfPaths.size());
    while (m_tabs.size() < count) {
        auto* tab = new PlanDocumentTab(m_navigation, m_viewer, m_plans, m_rowWidget);
        m_row->addWidget(tab);
        // Shown now, not at the layout's queued show: the widths below count visible tabs only.
        tab->show();
        m_tabs.append(tab);
    }
    // A closed tab may be the one whose button is being handled right now.
    while (m_tabs.size() > count) {
        PlanDocumentTab* tab = m_tabs.takeLast();
        m_row->removeWidget(tab);
        // Hidden at once, as the deletion waits for the event loop; the hide also ends a drag of
        // this tab's grip.
        tab->hide();
        tab->deleteLater();
    }
    for (int i = 0; i < count; ++i)
        m_tabs[i]->set(i, document.openPdfPaths.at(i), document, i == document.activePdfIndex);
    m_scroll->setVisible(count > 0);
    applyWidths();
}

void PlanDocumentTabs::applyWidths()
{
    const int width = tabWidth(this->width(), int(m_tabs.size()));
    for (PlanDocumentTab* tab : std::as_const(m_tabs))
        tab->setFixedWidth(width);
    // Sizes the row now, so the scroll area below is fitted to the new tab widths.
    m_rowWidget->adjustSize();
    // The row scrolls within what the plus button leaves.
    const int room = std::max(0, this->width() - 42);
    // In a strip of 600 the room is 558: a row of 400 gets 400 and the plus button follows it,
    // while a row of 800 gets 558 and scrolls.
    m_scroll->setFixedWidth(std::min(room, m_rowWidget->sizeHint().width()));
}

bool PlanDocumentTabs::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel scrolls the row sideways: it has no other direction.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        // The larger of the two directions counts, at half its angle: a wheel step of 120 up moves
        // the row by 60 towards its start. The bar keeps the value within its range.
        bar->setValue(bar->value() - (std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y()) / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PlanDocumentTabs::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The tab width depends on the strip's width, so it is worked out again after each resize.
    applyWidths();
}

void PlanDocumentTabs::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& tokens = zarn();
    QPainter p(this);
    p.fillRect(rect(), tokens.surfaceAlt.toQColor());
    p.fillRect(QRect(0, height() - 1, width(), 1), tokens.border.toQColor());
}
