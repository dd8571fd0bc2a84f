#include "planviewer/controls/plan_document_tabs.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/page/plan_viewer_session.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <cmath>

// The grip: a horizontal drag of it moves its tab.
class PlanTabGrip : public QLabel {
public:
    PlanTabGrip(PlanViewerSession& page, QWidget* tab) : QLabel(tab), m_page(page), m_tab(tab)
    {
        setFixedSize(14, 20);
        setAlignment(Qt::AlignCenter);
        setCursor(Qt::SizeHorCursor);
    }
    QString path;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QLabel::mousePressEvent(event);
        m_pressX = event->globalPosition().x();
        m_lastX = m_pressX;
        m_pressed = true;
        m_dragging = false;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressed)
            return QLabel::mouseMoveEvent(event);
        const double x = event->globalPosition().x();
        if (!m_dragging) {
            if (std::abs(x - m_pressX) < QApplication::startDragDistance())
                return;
            m_dragging = true;
            m_page.startTabDrag(path);
        }
        const double delta = x - m_lastX;
        m_lastX = x;
        m_page.updateTabDrag(delta, m_tab->width());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!m_pressed)
            return QLabel::mouseReleaseEvent(event);
        m_pressed = false;
        if (m_dragging) {
            m_dragging = false;
            m_page.endTabDrag();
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
        m_dragging = false;
        QMetaObject::invokeMethod(
            &m_page, [page = &m_page] { page->endTabDrag(); }, Qt::QueuedConnection);
    }
    void hideEvent(QHideEvent* event) override
    {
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
    PlanViewerSession& m_page;
    QWidget* m_tab;
    double m_pressX = 0;
    double m_lastX = 0;
    bool m_pressed = false;
    bool m_dragging = false;
};

class PlanDocumentTab : public QWidget {
public:
    PlanDocumentTab(PlanViewerSession& page, QWidget* parent) : QWidget(parent), m_page(page)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumWidth(110);
        setMaximumWidth(240);
        setFixedHeight(PlanDocumentTabs::stripHeight);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 0, 4, 0);
        row->setSpacing(4);
        m_grip = new PlanTabGrip(page, this);
        row->addWidget(m_grip);
        m_name = new ZarnElidedLabel(this);
        // As wide as the name allows up to the tab's limit, cut only when the strip is full.
        m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        m_name->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        m_name->setFont(zarnFont(12, 500));
        row->addWidget(m_name, 1);
        m_close = new QToolButton(this);
        m_close->setAutoRaise(true);
        m_close->setFixedSize(20, 20);
        m_close->setToolTip(QStringLiteral("Schließen"));
        row->addWidget(m_close);
        QObject::connect(m_close, &QToolButton::clicked, this, [this] { m_page.closePlan(m_index); });
    }

    // The next set() draws the tab again, in the colours of the theme in effect.
    void restyle() { m_styled = false; }

    void set(int index, const QString& path, const QString& name, bool active)
    {
        m_index = index;
        m_grip->path = path;
        const QString key = QStringLiteral("pv.tab.") + QString::number(index);
        setObjectName(key);
        m_grip->setObjectName(key + QStringLiteral(".grip"));
        m_close->setObjectName(key + QStringLiteral(".close"));
        m_name->setText(name);
        setToolTip(path);
        m_grip->setToolTip(name + QStringLiteral(" – ") + PlanDocumentTabs::gripHint);
        if (m_styled && m_active == active)
            return;
        m_styled = true;
        m_active = active;
        const ZarnThemeTokens& tokens = zarn();
        const ZarnColor& ink = active ? tokens.text : tokens.textMuted;
        update();
        m_name->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(ink)));
        m_grip->setPixmap(
            ZarnIcons::pixmap(QStringLiteral("drag_indicator"), 14, tokens.textMuted.toQColor(), devicePixelRatioF()));
        m_close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 14, ink.toQColor()));
        setProperty("pvActive", active);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& tokens = zarn();
        QPainter p(this);
        if (m_active) {
            p.fillRect(rect(), tokens.surface.toQColor());
            p.fillRect(QRect(0, 0, width(), 2), tokens.accent.toQColor());
        }
        p.fillRect(QRect(width() - 1, 0, 1, height()), tokens.border.toQColor());
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        m_pressed = false;
        if (tap && m_index != m_page.state().document.activePdfIndex)
            m_page.activatePdfIndex(m_index);
    }

private:
    PlanViewerSession& m_page;
    PlanTabGrip* m_grip = nullptr;
    ZarnElidedLabel* m_name = nullptr;
    QToolButton* m_close = nullptr;
    int m_index = -1;
    bool m_active = false;
    bool m_styled = false;
    bool m_pressed = false;
};

PlanDocumentTabs::PlanDocumentTabs(PlanViewerSession& page, QWidget* parent) : QWidget(parent), m_page(page)
{
    setObjectName(QStringLiteral("pv.tabs"));
    setFixedHeight(stripHeight + 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setSizeConstraint(QLayout::SetNoConstraint);
    m_row->setContentsMargins(0, 0, 0, 1);
    m_row->setSpacing(0);
    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("pv.tabs.add"));
    m_add->setAutoRaise(true);
    m_add->setFixedSize(28, 28);
    m_add->setToolTip(QStringLiteral("Plan aus aktuellem Projekt öffnen"));
    connect(m_add, &QToolButton::clicked, this, [this] { m_page.openProjectPlan(); });
    m_row->addSpacing(4);
    m_row->addWidget(m_add);
    m_row->addStretch(1);
    connect(&page, &PlanViewerSession::changed, this, [this](PlanChanges changes) {
        if (changes & (PlanChange::tabs | PlanChange::view | PlanChange::loaded))
            refreshTabs();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanDocumentTabs::applyTheme);
    applyTheme();
}

void PlanDocumentTabs::applyTheme()
{
    m_add->setIcon(ZarnIcons::icon(QStringLiteral("add"), 16, zarn().text.toQColor()));
    for (PlanDocumentTab* tab : m_tabs)
        tab->restyle();
    refreshTabs();
    update();
}

void PlanDocumentTabs::refreshTabs()
{
    const PlanStateDocument& document = m_page.state().document;
    const int count = int(document.openPdfPaths.size());
    while (m_tabs.size() < count) {
        auto* tab = new PlanDocumentTab(m_page, this);
        m_row->insertWidget(int(m_tabs.size()), tab);
        m_tabs.append(tab);
    }
    // A closed tab may be the one whose button is being handled right now.
    while (m_tabs.size() > count) {
        PlanDocumentTab* tab = m_tabs.takeLast();
        m_row->removeWidget(tab);
        tab->hide();
        tab->deleteLater();
    }
    for (int i = 0; i < count; ++i)
        m_tabs[i]->set(i, document.openPdfPaths.at(i), document.openPdfNames.value(i), i == document.activePdfIndex);
}

void PlanDocumentTabs::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& tokens = zarn();
    QPainter p(this);
    p.fillRect(rect(), tokens.surfaceAlt.toQColor());
    p.fillRect(QRect(0, height() - 1, width(), 1), tokens.border.toQColor());
}
