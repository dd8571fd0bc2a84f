#include "core/ui/zarn_snack_bar.h"

#include "core/theme/zarn_theme_context.h"

#include <QEvent>
#include <QTimer>

ZarnSnackBar::ZarnSnackBar(QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
    hide();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    if (parent)
        parent->installEventFilter(this);
}

void ZarnSnackBar::showText(const QString& text, int milliseconds)
{
    const ZarnThemeTokens& tokens = zarn();
    setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 10px 16px; }")
                      .arg(tokens.text.toQColor().name(), tokens.surface.toQColor().name()));
    setText(text);
    ensurePolished();
    // One line when it fits; wrapped only at the parent's width.
    const QMargins margins = contentsMargins();
    const int padding = 32 + margins.left() + margins.right();
    int width = fontMetrics().horizontalAdvance(text) + padding + 2;
    if (QWidget* parent = parentWidget())
        width = qMin(width, qMax(240, parent->width() - 48));
    resize(width, heightForWidth(width));
    place();
    show();
    raise();
    m_timer->start(qMax(0, milliseconds));
    emit shown(text);
}

void ZarnSnackBar::hideNow()
{
    m_timer->stop();
    hide();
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
    return QLabel::eventFilter(watched, event);
}
