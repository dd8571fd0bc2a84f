#pragma once

#include <QWidget>

class ControllingPageState;
class ControllingTableCard;
class QHBoxLayout;
class QVBoxLayout;
class KpiCard;

// The tab "Vergaben (AVA)": the award and LV cards, the banner about the budget and the table of
// the cost positions with an award, with the total band over all rows. It follows the page's rows
// and amount basis.
class ControllingAwardsView : public QWidget {
    Q_OBJECT
public:
    explicit ControllingAwardsView(ControllingPageState& state, QWidget* parent = nullptr);

    ControllingTableCard* table() const { return m_table; }

private:
    void refresh();

    ControllingPageState& m_state;
    QHBoxLayout* m_cards = nullptr;
    QVBoxLayout* m_bannerSlot = nullptr;
    ControllingTableCard* m_table = nullptr;
    QList<KpiCard*> m_cardWidgets;
};

// The view for the page's tab row.
QWidget* makeControllingAwardsView(ControllingPageState& state);
