/*
 * Draws the two title strips of the panels and builds the small controls that go with them. Both
 * strips keep their title as plain text and paint it themselves, so the font used to measure the
 * text in sizeHint() and the one used in paintEvent() come from the same helper. Theme colours are
 * read at each paint, so a repaint is enough to pick up new ones. The two static builders only
 * dress a widget; the caller connects its signals.
 */
#include "planviewer/controls/plan_panel_title_bar.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace {

QFont titleFont()
{
    QFont font = zarnFont(9.5, 800);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

QFont sectionTitleFont()
{
    QFont font = zarnFont(10.5, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}

} // namespace

PlanPanelTitle::PlanPanelTitle(QString title, QWidget* action, QWidget* parent)
    : QWidget(parent), m_title(std::move(title))
{
    setObjectName(QStringLiteral("pv.panelTitle"));
    setAccessibleName(m_title);
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the action off the border line: of the 31 pixels 30 remain, so
    // a 24 pixel button gets 3 above and 3 below.
    row->setContentsMargins(8, 0, 4, 1);
    row->setSpacing(2);
    row->addStretch();
    if (action) {
        action->setParent(this);
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
}

QSize PlanPanelTitle::sizeHint() const
{
    // The 16 are the 8 pixels left free on either side of the text in paintEvent(); change both
    // together.
    return {QFontMetrics(titleFont()).horizontalAdvance(m_title) + 16, barHeight};
}

void PlanPanelTitle::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    p.fillRect(rect(), t.surfaceAlt.toQColor());
    p.fillRect(QRect(0, height() - 1, width(), 1), t.border.toQColor());
    p.setFont(titleFont());
    p.setPen(t.textMuted.toQColor());
    p.drawText(rect().adjusted(8, 0, -8, -1), Qt::AlignVCenter | Qt::AlignLeft, m_title);
}

QToolButton* PlanPanelTitle::actionButton(const QString& name, const QString& icon, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    // The button has no text, so the tip also serves as its name for screen readers.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(ZarnIcons::icon(icon, 16, zarn().textMuted.toQColor()));
    return button;
}

QLineEdit* PlanPanelTitle::searchField(const QString& name, const QString& hint, int fieldHeight, QWidget* parent)
{
    const ZarnThemeTokens& t = zarn();
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setClearButtonEnabled(true);
    field->setFixedHeight(fieldHeight);
    field->addAction(ZarnIcons::icon(QStringLiteral("search"), 16, t.textMuted.toQColor()), QLineEdit::LeadingPosition);
    return field;
}

PlanViewerWorkspaceSectionTitle::PlanViewerWorkspaceSectionTitle(QString title, QWidget* parent)
    : QWidget(parent), m_title(std::move(title))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_title);
}

QSize PlanViewerWorkspaceSectionTitle::sizeHint() const
{
    // No fixed height is set on this widget: with the Fixed vertical policy, the 34 here is what
    // gives the bar its height.
    return {QFontMetrics(sectionTitleFont()).horizontalAdvance(m_title) + 24, 34};
}

void PlanViewerWorkspaceSectionTitle::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    p.fillRect(rect(), t.surfaceAlt.toQColor());
    p.fillRect(QRect(0, height() - 1, width(), 1), t.border.toQColor());
    p.setFont(sectionTitleFont());
    p.setPen(t.textMuted.toQColor());
    p.drawText(rect().adjusted(12, 0, -8, -1), Qt::AlignVCenter | Qt::AlignLeft, m_title);
}
