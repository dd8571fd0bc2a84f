#pragma once

#include "core/theme/zarn_color.h"

#include <QPainter>
#include <QWidget>

enum class ZarnTone { critical, warning, success, info, neutral };
QString textForm(ZarnTone tone);

class ZarnToneColor {
public:
    static ZarnColor color(ZarnTone tone);

private:
    static ZarnColor warningText();
};

// A tone's label with its dot; in a tinted box when filled.
class ZarnStatusChip : public QWidget {
    Q_OBJECT
public:
    ZarnStatusChip(const QString& label, ZarnTone tone, bool filled = false, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The chip's natural size (painter code without widget state, for tests and lists).
    static QSizeF naturalSize(const QString& label, bool filled);
    // Draws the chip into `rect` (painter code without widget state, for tests and lists).
    static void paint(QPainter& p, const QRectF& rect, const QString& label, ZarnTone tone, bool filled);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    ZarnTone m_tone;
    bool m_filled;
};

struct ZarnStripeStyle {
    ZarnTone tone = ZarnTone::neutral;
    ZarnColor color;
    ZarnColor borderColor;
    double borderWidth = 1.0;
    double radius = 6.0;
    double stripeWidth = 4.0;
};

// A box with a tone stripe at its left edge around one child.
class ZarnStripeBox : public QWidget {
    Q_OBJECT
public:
    ZarnStripeBox(const ZarnStripeStyle& style, QWidget* child, QWidget* parent = nullptr);

    static void paint(QPainter& p, const QRectF& rect, const ZarnStripeStyle& style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZarnStripeStyle m_style;
};
