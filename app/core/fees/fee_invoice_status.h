#pragma once

#include "core/data/zarn_row.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>

// What the invoice list shows of an invoice's status: the chip (first match: paid, cancelled,
// sent and overdue, sent, anything else as draft) and the actions of its menu.
struct FeeInvoiceChip {
    QString text;
    QColor color;
};

struct FeeInvoiceAction {
    // "pdf", "sent", "paid" or "cancel".
    QString key;
    QString text;
};

// The open items: the gross sum and the number of the sent invoices.
struct FeeOpenItems {
    double gross = 0;
    int count = 0;
};

namespace FeeInvoiceStatus {

// Sent with a readable due date before today.
bool overdue(const ZarnRow& invoice, const QDate& today);
FeeInvoiceChip chip(const ZarnRow& invoice, const QDate& today);
// In menu order: "PDF neu erstellen / senden" always, "Als versendet markieren" for a draft,
// "Als bezahlt markieren" and "Stornieren" for a draft or a sent one.
QList<FeeInvoiceAction> actions(const QString& status);
FeeOpenItems openItems(const ZarnRows& invoices);

} // namespace FeeInvoiceStatus
