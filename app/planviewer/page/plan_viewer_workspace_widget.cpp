/*
 * Draws three small parts of the plan page by hand, with colours and fonts from the current theme.
 * The list row measures its two texts for the size hints and elides them when painting, so both
 * places must use the same fonts and margins. The split line and the empty screen fill their own
 * background at each paint. The empty screen builds its card once, then sets icons, fonts and
 * colours in restyle(), which runs again on every theme change. Its button reaches the session
 * through a guarded pointer.
 */
#include "planviewer/page/plan_viewer_workspace_widget.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/document/input_support.h"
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

// QRect::bottom() is top + height - 1, so the line lies inside the widget: a row 44 pixels high
// gets it at y = 43.
void paintBottomLine(QPainter& p, const QRect& rect)
{
    p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), zarn().border.toQColor());
}

} // namespace

// ---- Panel row ----

PlanViewerSimplePanelItem::PlanViewerSimplePanelItem(QString icon, QString title, QString subtitle, QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_title(std::move(title)), m_subtitle(std::move(subtitle))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The texts are painted, not held in child labels, so assistive tools learn them only through
    // these two properties.
    setAccessibleName(m_title);
    setAccessibleDescription(m_subtitle);
}

// Width is left margin 12, icon 16, gap 12, the wider text and right margin 12: a text of 100
// pixels gives 152. Height is both text lines plus 16, but at least 44. The fonts must match those
// in paintEvent(), or texts get cut although the hint was met.
QSize PlanViewerSimplePanelItem::sizeHint() const
{
    const QFontMetrics title(zarnFont(12.5, 700));
    const QFontMetrics subtitle(zarnFont(11));
    const int text = std::max(title.horizontalAdvance(m_title), subtitle.horizontalAdvance(m_subtitle));
    return {12 + 16 + 12 + text + 12, std::max(44, title.height() + subtitle.height() + 16)};
}

QSize PlanViewerSimplePanelItem::minimumSizeHint() const
{
    // Only 40 pixels are asked for the text, so a long title can't hold the panel wide;
    // paintEvent() then shortens it with an ellipsis. The height stays that of the full hint.
    return {12 + 16 + 12 + 40, sizeHint().height()};
}

void PlanViewerSimplePanelItem::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    paintBottomLine(p, rect());
    // The bottom line's pixel is left out before centring: at height 44 the middle is 21, and the
    // 16-pixel icon starts at y = 13.
    const int middle = (height() - 1) / 2;
    p.drawPixmap(12, middle - 8, ZarnIcons::pixmap(m_icon, 16, t.textMuted.toQColor(), devicePixelRatioF()));

    const QFont titleFont = zarnFont(12.5, 700);
    const QFont subtitleFont = zarnFont(11);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int left = 12 + 16 + 12;
    // A row narrower than its 52 pixels of margins and icon would give a negative width, so it's
    // held at 0.
    const int textWidth = std::max(0, width() - left - 12);
    // Both text lines are centred as one block, with the subtitle directly under the title.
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
            // The click is delivered later from the event loop. By then the session may be
            // destroyed, which empties the QPointer, or closed, and in both cases the click does
            // nothing.
            if (target && !target->closed())
                target->openPdf();
        },
        Qt::QueuedConnection);
    m_open = open;
    column->addSpacing(4);
    column->addWidget(open, 0, Qt::AlignHCenter);

    // Must come after all labels and the button exist, because restyle() uses them without null
    // checks.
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
    // The member is declared as a plain QWidget, but the constructor stores only a QPushButton in
    // it, so the static cast holds.
    static_cast<QPushButton*>(m_open)->setIcon(
        ZarnIcons::icon(QStringLiteral("folder_open"), 18, components.filledButtonText.toQColor()));
}

void PlanViewerEmptyState::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), zarn().background.toQColor());
}
