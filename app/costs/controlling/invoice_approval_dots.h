#pragma once

#include "core/ava/invoice_approval.h"

#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class QPainter;

// The three labelled approval dots of an invoice, painted into a rect: for the dots widget and
// for the cells of a painted invoice list, with the tooltip text of both.
class InvoiceApprovalDotsPainter {
public:
    // Three dots 22 × 18, 3 apart, with 4 to the sides and 3 above and below.
    static QSize size();
    // The dots centred vertically at the rect's left, after the margin.
    static void paint(QPainter& painter, const QRectF& rect, const InvoiceApprovalState& state);
    // One line per stage ("1. Bauleitung: offen"), and the standing rejection's note.
    static QString toolTip(const InvoiceApprovalState& state);
};

// The dots as a widget: its tooltip, and a tap calls back.
class InvoiceApprovalDots : public QWidget {
public:
    InvoiceApprovalDots(InvoiceApprovalState state, std::function<void()> tapped, QWidget* parent = nullptr);

    const InvoiceApprovalState& state() const { return m_state; }
    QSize sizeHint() const override { return InvoiceApprovalDotsPainter::size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    InvoiceApprovalState m_state;
    std::function<void()> m_tapped;
};
