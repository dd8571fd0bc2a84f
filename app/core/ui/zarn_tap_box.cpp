/*
 * Paints a rounded box and calls the tap function when a left press that began on it is also
 * released inside it; without a tap function it only paints.
 */
#include "core/ui/zarn_tap_box.h"

#include <QMouseEvent>
#include <QPainter>

ZarnTapBox::ZarnTapBox(QColor fill, std::optional<QColor> border, double radius, QWidget* parent)
    : QFrame(parent), m_fill(std::move(fill)), m_border(std::move(border)), m_radius(radius)
{
}

void ZarnTapBox::setTap(std::function<void()> tap)
{
    m_tap = std::move(tap);
    setCursor(m_tap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ZarnTapBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = m_border ? 1.0 : 0.0;
    p.setPen(m_border ? QPen(*m_border, w) : Qt::NoPen);
    p.setBrush(m_fill);
    // Pulls the rectangle in by half the pen width, so the 1 px border lies fully inside the
    // widget instead of being clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), m_radius, m_radius);
}

void ZarnTapBox::mousePressEvent(QMouseEvent* event)
{
    m_pressed = m_tap && event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void ZarnTapBox::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tapped && m_tap) {
        // The tap may replace the page this box stands on.
        const std::function<void()> tap = m_tap;
        // Runs the local copy, which outlives the box if the call deletes it; the return then
        // keeps members untouched.
        tap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}
