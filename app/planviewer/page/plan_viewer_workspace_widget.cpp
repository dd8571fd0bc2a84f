#include "planviewer/page/plan_viewer_workspace_widget.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/interaction/input_support.h"
#include "planviewer/markups/markup_review_widget.h"
#include "planviewer/page/plan_viewer_session.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

void paintBottomLine(QPainter& p, const QRect& rect)
{
    p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), zarn().border.toQColor());
}

QFont letterSpaced(QFont font, double spacing)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace

// ---- Section title and panel row ----

PlanViewerWorkspaceSectionTitle::PlanViewerWorkspaceSectionTitle(QString title, QWidget* parent)
    : QWidget(parent), m_title(std::move(title))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_title);
}

QSize PlanViewerWorkspaceSectionTitle::sizeHint() const
{
    return {QFontMetrics(letterSpaced(zarnFont(10.5, 700), 1.2)).horizontalAdvance(m_title) + 24, 34};
}

void PlanViewerWorkspaceSectionTitle::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    p.fillRect(rect(), t.surfaceAlt.toQColor());
    paintBottomLine(p, rect());
    p.setFont(letterSpaced(zarnFont(10.5, 700), 1.2));
    p.setPen(t.textMuted.toQColor());
    p.drawText(rect().adjusted(12, 0, -8, -1), Qt::AlignVCenter | Qt::AlignLeft, m_title);
}

PlanViewerSimplePanelItem::PlanViewerSimplePanelItem(QString icon, QString title, QString subtitle, QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_title(std::move(title)), m_subtitle(std::move(subtitle))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setAccessibleName(m_title);
    setAccessibleDescription(m_subtitle);
}

QSize PlanViewerSimplePanelItem::sizeHint() const
{
    const QFontMetrics title(zarnFont(12.5, 700));
    const QFontMetrics subtitle(zarnFont(11));
    const int text = std::max(title.horizontalAdvance(m_title), subtitle.horizontalAdvance(m_subtitle));
    return {12 + 16 + 12 + text + 12, std::max(44, title.height() + subtitle.height() + 16)};
}

QSize PlanViewerSimplePanelItem::minimumSizeHint() const
{
    return {12 + 16 + 12 + 40, sizeHint().height()};
}

void PlanViewerSimplePanelItem::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    paintBottomLine(p, rect());
    const int middle = (height() - 1) / 2;
    p.drawPixmap(12, middle - 8, ZarnIcons::pixmap(m_icon, 16, t.textMuted.toQColor(), devicePixelRatioF()));

    const QFont titleFont = zarnFont(12.5, 700);
    const QFont subtitleFont = zarnFont(11);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int left = 12 + 16 + 12;
    const int textWidth = std::max(0, width() - left - 12);
    const int top = middle - (titleMetrics.height() + subtitleMetrics.height()) / 2;
    p.setFont(titleFont);
    p.setPen(t.text.toQColor());
    p.drawText(QRect(left, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    p.setFont(subtitleFont);
    p.setPen(t.textMuted.toQColor());
    p.drawText(QRect(left, top + titleMetrics.height(), textWidth, subtitleMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, textWidth));
}

PlanViewerSplitDivider::PlanViewerSplitDivider(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pv.splitDivider"));
    setFixedWidth(1);
}

void PlanViewerSplitDivider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), zarn().borderStrong.toQColor());
}

// ---- Empty state ----

PlanViewerEmptyState::PlanViewerEmptyState(PlanViewerSession& session, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pv.emptyState"));
    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("pv.emptyState.card"));
    m_card->setProperty("zarnCard", true);
    m_card->setFixedWidth(cardWidth);
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch();

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    m_icon = new QLabel(m_card);
    m_icon->setObjectName(QStringLiteral("pv.emptyState.icon"));
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_title = new QLabel(QStringLiteral("Vuradiduvi"), m_card);
    m_title->setObjectName(QStringLiteral("pv.emptyState.title"));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    m_line =
        new QLabel(QStringLiteral("PDF-Pläne öffnen, kalibrieren, messen und Mengen strukturiert erfassen."), m_card);
    m_line->setObjectName(QStringLiteral("pv.emptyState.line"));
    m_line->setAlignment(Qt::AlignCenter);
    m_line->setWordWrap(true);
    column->addWidget(m_line);
    auto* open = new QPushButton(QStringLiteral("PDF-Plan öffnen"), m_card);
    open->setObjectName(QStringLiteral("pv.emptyState.open"));
    open->setProperty("zarnKind", QStringLiteral("filled"));
    open->setCursor(Qt::PointingHandCursor);
    // Queued: opening a plan swaps this screen for the workspace.
    const QPointer<PlanViewerSession> target(&session);
    connect(
        open, &QPushButton::clicked, this,
        [target] {
            if (target && !target->closed())
                target->openPdf();
        },
        Qt::QueuedConnection);
    m_open = open;
    column->addSpacing(4);
    column->addWidget(open, 0, Qt::AlignHCenter);

    restyle();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanViewerEmptyState::restyle);
}

void PlanViewerEmptyState::restyle()
{
    const ZarnThemeTokens& t = zarn();
    m_icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("architecture"), 44, t.accent.toQColor(), devicePixelRatioF()));
    m_title->setFont(zarnFont(20, 800));
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(css(t.text)));
    m_line->setFont(zarnFont(12.5));
    m_line->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(css(t.textMuted)));
    const ZarnComponentTheme& components = ZarnThemeContext::instance().theme().components;
    static_cast<QPushButton*>(m_open)->setIcon(
        ZarnIcons::icon(QStringLiteral("folder_open"), 18, components.filledButtonText.toQColor()));
}

void PlanViewerEmptyState::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), zarn().background.toQColor());
}

// ---- Side panel hosts ----

int PlanViewerSidePanelHost::panelWidth(Side side, double windowWidth)
{
    const bool left = side == Side::left;
    if (!std::isnan(windowWidth) && windowWidth < 1350)
        return left ? 220 : 235;
    if (!std::isnan(windowWidth) && windowWidth < 1650)
        return left ? 250 : 265;
    return left ? 280 : 300;
}

PlanViewerSidePanelHost::PlanViewerSidePanelHost(PlanViewerSession& session, Side side, AreaExtras areaExtras,
                                                 QWidget* parent)
    : QWidget(parent), m_session(session), m_side(side), m_areaExtras(std::move(areaExtras))
{
    const bool left = side == Side::left;
    const QString prefix = left ? QStringLiteral("pv.leftPanel") : QStringLiteral("pv.rightPanel");
    setObjectName(prefix);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(left ? 0 : 1, 0, left ? 1 : 0, 0);
    layout->setSpacing(0);
    m_panel = new QWidget(this);
    m_panel->setObjectName(prefix + QStringLiteral(".panel"));
    layout->addWidget(m_panel, 1);
    m_rail = new QWidget(this);
    m_rail->setObjectName(prefix + QStringLiteral(".rail"));
    layout->addWidget(m_rail, 1);

    if (!left) {
        auto* column = new QVBoxLayout(m_panel);
        column->setContentsMargins(0, 0, 0, 0);
        m_scroll = new QScrollArea(m_panel);
        m_scroll->setObjectName(QStringLiteral("pv.rightPanel.scroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->addWidget(m_scroll);
    }

    // The hide button points towards the panel's edge, the show button away from it.
    m_hide = edgeButton(prefix + QStringLiteral(".hide"), left,
                        left ? QStringLiteral("Pläne & Revisionen ausblenden") : QStringLiteral("Inspector ausblenden"),
                        this);
    m_show = edgeButton(prefix + QStringLiteral(".show"), !left,
                        left ? QStringLiteral("Pläne & Revisionen einblenden") : QStringLiteral("Inspector einblenden"),
                        this);

    connect(&session, &PlanViewerSession::changed, this, [this](PlanChanges changes) {
        if (changes & ~PlanChanges(PlanChange::drawing))
            follow();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanViewerSidePanelHost::restyle);
    restyle();
    follow();
}

QToolButton* PlanViewerSidePanelHost::edgeButton(const QString& name, bool pointsLeft, const QString& tip,
                                                 QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFixedSize(22, 28);
    button->setIconSize(QSize(15, 15));
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("pvChevron", pointsLeft ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"));
    // Both buttons flip the same flag; the toggle hides the pressed one, which stays alive.
    connect(button, &QToolButton::clicked, this, [this] {
        if (m_side == Side::left)
            m_session.toggleLeftPanel();
        else
            m_session.toggleRightPanel();
    });
    return button;
}

bool PlanViewerSidePanelHost::panelShown() const
{
    const PlanStateDocument& doc = m_session.state().document;
    return m_side == Side::left ? doc.leftPanelVisible : doc.rightPanelVisible;
}

void PlanViewerSidePanelHost::follow()
{
    const bool shown = panelShown();
    m_panel->setVisible(shown);
    m_rail->setVisible(!shown);
    m_hide->setVisible(shown);
    m_show->setVisible(!shown);
    fitWidth();
    if (m_side == Side::right)
        rebuildContent();
    update();
}

void PlanViewerSidePanelHost::fitWidth()
{
    const QWidget* top = window();
    const double windowWidth = top && top != this ? top->width() : std::nan("");
    setFixedWidth(panelShown() ? panelWidth(m_side, windowWidth) : railWidth);
    placeEdgeButton();
}

void PlanViewerSidePanelHost::placeEdgeButton()
{
    const bool left = m_side == Side::left;
    if (panelShown()) {
        // Over the panel's corner on the plan's side.
        m_hide->move(left ? width() - m_hide->width() - 1 : 1, 6);
        m_hide->raise();
    } else {
        m_show->move(left ? 0 : width() - m_show->width(), 8);
        m_show->raise();
    }
}

void PlanViewerSidePanelHost::restyle()
{
    const ZarnThemeTokens& t = zarn();
    for (QToolButton* button : {m_hide, m_show}) {
        button->setIcon(ZarnIcons::icon(button->property("pvChevron").toString(), 15, t.textMuted.toQColor()));
        button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 4px; }"
                                             " QToolButton:hover { background: %3; }")
                                  .arg(css(t.surfaceRaised), css(t.border), css(t.surfaceAlt)));
    }
    if (m_scroll)
        m_scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }").arg(css(t.surface)));
    update();
}

void PlanViewerSidePanelHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The panel's width follows the window's.
    QWidget* top = window();
    if (top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
    fitWidth();
}

bool PlanViewerSidePanelHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        fitWidth();
    return QWidget::eventFilter(watched, event);
}

void PlanViewerSidePanelHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeEdgeButton();
}

void PlanViewerSidePanelHost::paintEvent(QPaintEvent*)
{
    // The panel's surface and the line towards the plan.
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    p.fillRect(rect(), t.surface.toQColor());
    p.fillRect(QRect(m_side == Side::left ? width() - 1 : 0, 0, 1, height()), t.border.toQColor());
}

QString PlanViewerSidePanelHost::selectionKey()
{
    if (m_side != Side::right || !panelShown() || !m_session.state().loaded)
        return {};
    QStringList parts;
    if (const PlanMeasurementPtr measurement = m_session.selectedMeasurement())
        parts << QStringLiteral("m") << ZarnJson::writeString(measurement->toJson());
    const PlanViewerPageState& state = m_session.state();
    if (state.selectedMarkupId) {
        if (const PlanMarkup* markup = PlanInput::findById(m_session.activeMarkups(), *state.selectedMarkupId)) {
            // Only what the review section shows: moving the markup keeps a reply being typed.
            ordered_json review = ordered_json::array();
            for (const MarkupReply& reply : markup->replies)
                review.push_back(reply.toJson());
            parts << QStringLiteral("k") << markup->id << markup->author << QString::number(int(markup->status))
                  << markup->statusChangedBy.value_or(QString())
                  << (markup->statusChangedAt ? markup->statusChangedAt->toIso8601() : QString())
                  << ZarnJson::writeString(review) << state.currentUserName;
        }
    }
    return parts.join(QLatin1Char('\n'));
}

void PlanViewerSidePanelHost::rebuildContent()
{
    const QString key = selectionKey();
    if (key == m_contentKey && (key.isEmpty() || m_content))
        return;
    m_contentKey = key;
    // Later: the old content may hold the control whose signal led here.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_content = key.isEmpty() ? nullptr : buildContent(m_scroll);
    if (m_content)
        m_scroll->setWidget(m_content);
}

QWidget* PlanViewerSidePanelHost::buildContent(QWidget* parent)
{
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("pv.rightPanel.content"));
    auto* column = new QVBoxLayout(content);
    // Clear of the edge button at the top.
    column->setContentsMargins(12, 40, 12, 12);
    column->setSpacing(10);
    const ZarnThemeTokens& t = zarn();

    if (const PlanMeasurementPtr measurement = m_session.selectedMeasurement()) {
        auto* name = new QLabel(measurement->quantityName, content);
        name->setObjectName(QStringLiteral("pv.inspector.measurementName"));
        name->setFont(zarnFont(13.5, 700));
        name->setWordWrap(true);
        name->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
        column->addWidget(name);
        auto* rename = new QPushButton(QStringLiteral("Menge umbenennen"), content);
        rename->setObjectName(QStringLiteral("pv.inspector.rename"));
        rename->setProperty("zarnKind", QStringLiteral("outlined"));
        const QPointer<PlanViewerSession> target(&m_session);
        const QString id = measurement->id;
        connect(rename, &QPushButton::clicked, this, [target, id] {
            if (!target)
                return;
            // The record in force now: a cut-out may have replaced the one this button was made for.
            const PlanMeasurementPtr current = target->selectedMeasurement();
            if (current && current->id == id)
                target->renameMeasurement(current);
        });
        column->addWidget(rename);
        if (measurement->kind() == MeasurementKind::area && m_areaExtras) {
            if (QWidget* extras = m_areaExtras(static_cast<const AreaMeasurement&>(*measurement), content))
                column->addWidget(extras);
        }
    }
    if (const auto& id = m_session.state().selectedMarkupId) {
        if (PlanInput::findById(m_session.activeMarkups(), *id))
            column->addWidget(MarkupReviewSection::forMarkup(m_session, *id, content));
    }
    column->addStretch();
    return content;
}
