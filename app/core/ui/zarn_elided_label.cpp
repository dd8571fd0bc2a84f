/*
 * Paints its text itself, shortened to the width it has at that moment, so a resize needs no
 * change to the stored text.
 */
#include "core/ui/zarn_elided_label.h"

#include <QPainter>

ZarnElidedLabel::ZarnElidedLabel(QWidget* parent) : QLabel(parent)
{
    // Ignored lets a layout make the label narrower than its whole text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

ZarnElidedLabel::ZarnElidedLabel(const QString& text, QWidget* parent) : ZarnElidedLabel(parent)
{
    setText(text);
}

void ZarnElidedLabel::setInk(const QColor& ink)
{
    m_ink = ink;
    // Only painting reads the colour, so no new layout is needed.
    update();
}

QSize ZarnElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // The whole text's width, with 2 pixels to spare so that rounding does not cut a text that
    // fits.
    return {fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2,
            fontMetrics().height() + m.top() + m.bottom()};
}

QSize ZarnElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 2, sizeHint().height()};
}

void ZarnElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect area = contentsRect();
    p.setFont(font());
    // A style sheet's colour reaches the palette when the label is polished.
    p.setPen(m_ink.isValid() ? m_ink : palette().color(foregroundRole()));
    p.drawText(area, int(alignment()) | Qt::TextSingleLine,
               fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}
