#pragma once

#include "core/ava/kpi_figure.h"

#include <QSize>
#include <QSizeF>
#include <QWidget>

class QPainter;

// The key-figure card of the controlling views, painted: a card with a light border and rounded
// corners; the head line with the icon in the accent colour on a square tinted with the accent at
// 10 % and the bold title (at most two lines, cut with "…"); the value in the accent colour, heavy
// and larger, on one line; then the grey subtitle, or a thin progress bar followed by the subtitle
// in the accent colour, bold. A value that reads as zero money turns the whole card grey.
class KpiCardPainter {
public:
    static constexpr double padding = 14;
    static constexpr double iconBox = 30;
    static constexpr double height = 118;

    KpiFigure figure;

    void paint(QPainter& painter, QSizeF size) const;
    // Another title, value, subtitle, icon, accent or progress.
    bool shouldRepaint(const KpiCardPainter& previous) const { return figure != previous.figure; }
};

// The card as a widget of fixed height; it follows the theme.
class KpiCard : public QWidget {
    Q_OBJECT
public:
    explicit KpiCard(KpiFigure figure, QWidget* parent = nullptr);

    const KpiFigure& figure() const { return m_painter.figure; }
    void setFigure(KpiFigure figure);

    QSize sizeHint() const override { return {180, int(KpiCardPainter::height)}; }
    QSize minimumSizeHint() const override { return {130, int(KpiCardPainter::height)}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KpiCardPainter m_painter;
};
