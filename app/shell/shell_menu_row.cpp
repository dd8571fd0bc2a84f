/*
 * Builds one entry of a drop-down menu as a custom widget, with icons, a title and a subtitle
 * line, and hooks it into the menu through a QWidgetAction. A left click released on a selectable
 * row emits picked(); the handler set up in add() closes the menu and triggers the action, which
 * runs the caller's callback. The row paints its own hover background from the current mouse
 * position.
 */
#include "shell/shell_menu_row.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {
// Width in pixels, not characters: a longer subtitle is cut with an ellipsis by setSubtitle.
constexpr int subtitleWidth = 300;
}

ShellMenuRow::ShellMenuRow(const QStringList& icons, const QString& title, const QString& subtitle, bool selectable,
                           QWidget* parent)
    : QWidget(parent), m_selectable(selectable)
{
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 16, 7);
    row->setSpacing(10);
    const QColor muted = zarn().textMuted.toQColor();
    for (const QString& icon : icons) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setPixmap(ZarnIcons::pixmap(icon, 20, muted, devicePixelRatioF()));
        row->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = new QLabel(title, this);
    m_title->setFont(zarnFont(13, selectable ? 600 : 500));
    if (!selectable)
        m_title->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name()));
    texts->addWidget(m_title);
    m_subtitle = new QLabel(this);
    m_subtitle->setFont(zarnFont(11.5));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name()));
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    setSubtitle(subtitle);
}

QString ShellMenuRow::title() const
{
    return m_title->text();
}

// Keeps the full text for subtitle(), since the label holds only the elided form. An empty
// subtitle hides the label, so the row shrinks to its title.
void ShellMenuRow::setSubtitle(const QString& subtitle)
{
    m_fullSubtitle = subtitle;
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_subtitle->setText(m_subtitle->fontMetrics().elidedText(subtitle, Qt::ElideRight, subtitleWidth));
}

// The position check lets the user cancel by dragging off the row before releasing the button. The
// base handler is not called, so the event stays accepted and does not travel on to the parent
// widget.
void ShellMenuRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_selectable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit picked();
}

void ShellMenuRow::enterEvent(QEnterEvent* event)
{
    update();
    QWidget::enterEvent(event);
}

void ShellMenuRow::leaveEvent(QEvent* event)
{
    update();
    QWidget::leaveEvent(event);
}

// The child labels are drawn after this, so the fill lies behind the text.
void ShellMenuRow::paintEvent(QPaintEvent*)
{
    if (!m_selectable || !underMouse())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(zarn().surfaceAlt.toQColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 6, 6);
}

QWidgetAction* ShellMenuRow::add(QMenu* menu, const QString& key, const QStringList& icons, const QString& title,
                                 const QString& subtitle, std::function<void()> choose, bool selectable)
{
    auto* action = new QWidgetAction(menu);
    action->setObjectName(key);
    action->setText(title);
    action->setEnabled(selectable);
    auto* row = new ShellMenuRow(icons, title, subtitle, selectable, menu);
    row->setObjectName(key);
    // The action takes ownership of the row from here on.
    action->setDefaultWidget(row);
    QPointer<QMenu> guard(menu);
    // With the action as context object, the connection ends when the action is destroyed.
    QObject::connect(row, &ShellMenuRow::picked, action, [guard, action] {
        // The menu closes before a page or dialog opens over the window.
        if (guard)
            guard->close();
        action->trigger();
    });
    if (choose)
        QObject::connect(action, &QAction::triggered, menu, [choose = std::move(choose)] { choose(); });
    menu->addAction(action);
    return action;
}
