#include "core/ui/zarn_snack_bar.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

ZarnSnackBar::ZarnSnackBar(QWidget* parent) : QFrame(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setSpacing(8);
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    row->addWidget(m_label, 1);
    m_action = new QPushButton(this);
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setAutoDefault(false);
    m_action->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_action, 0, Qt::AlignVCenter);
    m_close = new QToolButton(this);
    m_close->setToolTip(QStringLiteral("Schließen"));
    m_close->setAccessibleName(QStringLiteral("Schließen"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setFixedSize(24, 24);
    m_close->setIconSize(QSize(16, 16));
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_action, &QPushButton::clicked, this, &ZarnSnackBar::pressAction);
    connect(m_close, &QToolButton::clicked, this, &ZarnSnackBar::pressClose);
    hide();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ZarnSnackBar::finishCurrent);
    if (parent)
        parent->installEventFilter(this);
}

ZarnSnackBar::~ZarnSnackBar() = default;

void ZarnSnackBar::showText(const QString& text, int milliseconds)
{
    enqueue({text, std::max(0, milliseconds), QString(), {}});
}

void ZarnSnackBar::showAction(const QString& text, const QString& actionLabel, std::function<void()> onAction)
{
    enqueue({text, 0, actionLabel, std::move(onAction)});
}

void ZarnSnackBar::enqueue(Message message)
{
    // A plain message gives way at once unless others wait behind it; one with an action waits
    // for the user.
    if (!m_current || (!m_current->hasAction() && m_waiting.empty()))
        present(std::move(message));
    else
        m_waiting.push_back(std::move(message));
}

void ZarnSnackBar::present(Message message)
{
    m_current = std::move(message);
    const Message& now = *m_current;
    const ZarnThemeTokens& tokens = zarn();
    const QString ink = tokens.surface.toQColor().name();
    setStyleSheet(QStringLiteral("ZarnSnackBar { background: %1; border-radius: 6px; }"
                                 "QLabel { color: %2; background: transparent; }"
                                 "QPushButton { color: %3; background: transparent; border: none;"
                                 " font-weight: 700; padding: 4px 6px; }")
                      .arg(tokens.text.toQColor().name(), ink, tokens.accentSoft.toQColor().name()));
    const bool withAction = now.hasAction();
    m_label->setText(now.text);
    m_action->setText(now.actionLabel);
    m_action->setObjectName(objectName() + QStringLiteral(".action"));
    m_close->setObjectName(objectName() + QStringLiteral(".close"));
    m_close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 16, tokens.surface.toQColor()));
    m_action->setVisible(withAction);
    m_close->setVisible(withAction);
    layout()->setContentsMargins(16, 10, withAction ? 8 : 16, 10);
    ensurePolished();
    m_label->ensurePolished();
    m_action->ensurePolished();

    // One line when it fits; wrapped only at the parent's width.
    const QMargins margins = layout()->contentsMargins();
    int width = m_label->fontMetrics().horizontalAdvance(now.text) + margins.left() + margins.right() + 2;
    if (withAction)
        width += 2 * layout()->spacing() + m_action->sizeHint().width() + m_close->width();
    if (QWidget* parent = parentWidget())
        width = std::min(width, std::max(240, parent->width() - 48));
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    resize(width, std::max(height, minimumSizeHint().height()));
    place();
    show();
    raise();
    if (withAction)
        m_timer->stop();
    else
        m_timer->start(now.milliseconds);
    emit shown(now.text);
}

void ZarnSnackBar::finishCurrent()
{
    m_timer->stop();
    m_current.reset();
    if (m_waiting.empty()) {
        hide();
        return;
    }
    Message next = std::move(m_waiting.front());
    m_waiting.pop_front();
    present(std::move(next));
}

void ZarnSnackBar::pressAction()
{
    if (!m_current || !m_current->hasAction())
        return;
    // The message is done before its action runs, which may show the next one.
    const std::function<void()> action = m_current->onAction;
    finishCurrent();
    if (action)
        action();
}

void ZarnSnackBar::pressClose()
{
    if (m_current && m_current->hasAction())
        finishCurrent();
}

void ZarnSnackBar::hideNow()
{
    std::erase_if(m_waiting, [](const Message& m) { return !m.hasAction(); });
    if (m_current && !m_current->hasAction())
        finishCurrent();
}

void ZarnSnackBar::hideText(const QString& text)
{
    std::erase_if(m_waiting, [&text](const Message& m) { return !m.hasAction() && m.text == text; });
    if (m_current && !m_current->hasAction() && m_current->text == text)
        finishCurrent();
}

QString ZarnSnackBar::text() const
{
    return m_current ? m_current->text : QString();
}

QString ZarnSnackBar::actionLabel() const
{
    return m_current ? m_current->actionLabel : QString();
}

int ZarnSnackBar::shownMilliseconds() const
{
    return m_current && !m_current->hasAction() ? m_current->milliseconds : 0;
}

void ZarnSnackBar::place()
{
    if (QWidget* parent = parentWidget())
        move((parent->width() - width()) / 2, parent->height() - height() - bottomMargin);
}

bool ZarnSnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            place();
        // Children added later would otherwise cover it.
        else if (event->type() == QEvent::ChildAdded && isVisible())
            QTimer::singleShot(0, this, [this] { raise(); });
    }
    return QFrame::eventFilter(watched, event);
}
