#pragma once

#include "core/ava/kpi_figure.h"

#include <QSize>
#include <QSizeF>
#include <QWidget>
#include <vector>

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
    // The value's font shrinks to this size (in pixels) before the card needs more width.
    static constexpr double smallestValuePixels = 14;

    KpiFigure figure;

    void paint(QPainter& painter, QSizeF size) const;
    // The narrowest card that shows the whole value at its smallest size.
    double minimumWidth() const;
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
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KpiCardPainter m_painter;
};

// Cards of equal width in rows: as many side by side as fit without cutting a value, at most
// `maxColumns`, the rows as even as they can be (seven cards that fit four to a row make rows of four
// and three). Its height follows its width.
class KpiCardGrid : public QWidget {
    Q_OBJECT
public:
    KpiCardGrid(const std::vector<KpiCard*>& cards, int maxColumns, int spacing, QWidget* parent = nullptr);

    // The cards per row at a width.
    int columnsFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int cardMinimumWidth() const;
    void place();

    std::vector<KpiCard*> m_cards;
    int m_maxColumns;
    int m_spacing;
};
