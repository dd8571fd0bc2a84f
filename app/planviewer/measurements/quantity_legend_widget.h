#pragma once

#include "core/plan/quantity_legend.h"

#include <QFrame>
#include <QList>
#include <functional>

class QLabel;
class QPainter;
class QScrollArea;
class QToolButton;

// The quantity legend card over the plan: the active plan's measurements summed by quantity.
class QuantityLegendPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int cardWidth = 270;
    static constexpr int rowHeight = 40;

    QuantityLegendPanel(QList<QuantityLegendRow> rows, std::function<void()> close, int maxHeight,
                        QWidget* parent = nullptr);

    void setRows(QList<QuantityLegendRow> rows);
    const QList<QuantityLegendRow>& rows() const { return m_rows; }
    int maxHeight() const { return m_maxHeight; }
    QToolButton* closeButton() const { return m_close; }
    QLabel* emptyLabel() const { return m_empty; }
    // The card's size: its rows' height up to the greatest height.
    QSize sizeHint() const override;

    // One row in its rectangle: colour, name, type and count on the left, total and volume right.
    static void paintRow(QPainter& p, const QRect& rect, const QuantityLegendRow& row);

private:
    void showRows();
    int headHeight() const;

    QList<QuantityLegendRow> m_rows;
    std::function<void()> m_closeAction;
    int m_maxHeight;
    QToolButton* m_close = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
};
