#pragma once

#include <QColor>
#include <QFrame>
#include <functional>
#include <optional>

// A frame painted with a fill, an optional 1 px border and a corner radius; optionally tappable
// over its whole area.
class ZarnTapBox : public QFrame {
public:
    ZarnTapBox(QColor fill, std::optional<QColor> border, double radius, QWidget* parent = nullptr);
    void setTap(std::function<void()> tap);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_fill;
    std::optional<QColor> m_border;
    double m_radius;
    std::function<void()> m_tap;
    bool m_pressed = false;
};
