#pragma once

#include "core/ava/controlling_cashflow.h"

#include <QList>
#include <QWidget>
#include <vector>

class ControllingExecutionStore;
class ControllingPageState;
class ControllingTableCard;
class KpiCard;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
struct ControllingTableRow;

// The month list of the cashflow: per month its name and the two bars "Fällig" and "Bezahlt",
// each scaled to the larger of the month's two sums; the empty text without months.
class CashflowMonthList : public QWidget {
public:
    static constexpr int lineHeight = 62;

    explicit CashflowMonthList(QWidget* parent = nullptr);

    void setMonths(std::vector<ControllingCashflow::Month> months);
    const std::vector<ControllingCashflow::Month>& months() const { return m_months; }
    QSize sizeHint() const override;

    // Paints the lines into `rect` (painter code without widget state).
    static void paint(QPainter& painter, const QRectF& rect, const std::vector<ControllingCashflow::Month>& months);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ControllingCashflow::Month> m_months;
};

// The tab "Cashflow": the skeleton while the invoices load, the failure's text when they cannot,
// else the five cards, the notice about invoices without due date, the month list and the invoice
// table. The invoices are read when the tab shows and after each reload of the page; the amount
// toggle changes nothing here.
class ControllingCashflowView : public QWidget {
    Q_OBJECT
public:
    explicit ControllingCashflowView(ControllingPageState& state, QWidget* parent = nullptr);

    const QList<KpiCard*>& cards() const { return m_cards; }
    ControllingTableCard* table() const { return m_table; }
    CashflowMonthList* monthList() const { return m_months; }
    QLabel* notice() const { return m_notice; }
    QLabel* errorLabel() const { return m_error; }

    // The invoice table's rows, without widgets.
    static std::vector<ControllingTableRow> rowsOf(const ControllingCashflow::Figures& figures);

private:
    void refresh();

    ControllingPageState& m_state;
    ControllingExecutionStore& m_store;
    QStackedLayout* m_stack = nullptr;
    QLabel* m_error = nullptr;
    QList<KpiCard*> m_cards;
    QLabel* m_notice = nullptr;
    CashflowMonthList* m_months = nullptr;
    QLabel* m_monthsEmpty = nullptr;
    QStackedLayout* m_monthStack = nullptr;
    ControllingTableCard* m_table = nullptr;
};

QWidget* makeControllingCashflowView(ControllingPageState& state);
