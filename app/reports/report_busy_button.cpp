/*
 * Draws a turning progress arc as a pixmap and animates it in a push button and in a label. Both
 * widgets run a 50 ms timer whose tick paints the arc at the current angle and then advances it by
 * 30 degrees, so a full turn takes twelve ticks, about 600 ms. The button shows the arc while it
 * is busy, the label between its show and hide events.
 */
#include "reports/report_busy_button.h"

#include "core/theme/zarn_theme_context.h"

#include <QPainter>
#include <QPixmap>
#include <QTimer>

ReportBusyButton::ReportBusyButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent), m_icon(icon)
{
    setIconSize(QSize(16, 16));
    setCursor(Qt::PointingHandCursor);
    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &ReportBusyButton::turn);
}

void ReportBusyButton::setBusy(bool busy)
{
    // A repeated call must not set the angle back to 0 in the middle of a turn.
    if (busy == m_busy)
        return;
    m_busy = busy;
    setEnabled(!busy);
    if (busy) {
        m_angle = 0;
        // Paints the first frame at once, as the timer first fires after 50 ms.
        turn();
        m_timer->start();
    } else {
        m_timer->stop();
        setIcon(m_icon);
    }
}

// QPainter counts angles counterclockwise in sixteenths of a degree, so the negated start angle
// turns the arc clockwise.
QPixmap reportBusyCircle(int angle, qreal devicePixelRatio)
{
    // The size is in device pixels: at a ratio of 2 the pixmap is 32 × 32 and is still painted in
    // 16 × 16 coordinates.
    QPixmap circle(QSize(16, 16) * devicePixelRatio);
    circle.setDevicePixelRatio(devicePixelRatio);
    circle.fill(Qt::transparent);
    QPainter p(&circle);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(zarn().textMuted.toQColor(), 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // A three-quarter arc that turns a step each tick.
    p.drawArc(QRectF(1, 1, 14, 14), -angle * 16, 270 * 16);
    return circle;
}

void ReportBusyButton::turn()
{
    const QPixmap circle = reportBusyCircle(m_angle, devicePixelRatioF());
    // Both modes: a disabled button draws its icon's disabled form.
    QIcon icon;
    icon.addPixmap(circle, QIcon::Normal);
    icon.addPixmap(circle, QIcon::Disabled);
    setIcon(icon);
    m_angle = (m_angle + 30) % 360;
}

ReportSpinner::ReportSpinner(QWidget* parent) : QLabel(parent)
{
    setFixedSize(16, 16);
    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &ReportSpinner::turn);
}

void ReportSpinner::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    m_angle = 0;
    turn();
    m_timer->start();
}

void ReportSpinner::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    m_timer->stop();
}

void ReportSpinner::turn()
{
    setPixmap(reportBusyCircle(m_angle, devicePixelRatioF()));
    m_angle = (m_angle + 30) % 360;
}
