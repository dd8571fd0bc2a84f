#pragma once

#include "core/data/zarn_row.h"
#include "core/format/money_sums.h"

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

// The open items: the gross sums per currency and the number of the sent invoices.
struct FeeOpenItems {
    MoneySums gross;
    int count = 0;

    // "Offene Posten: " with the sums (zero in `currency` when none is open), " · ", the count and
    // " Rechnungen".
    QString line(const QString& currency) const;
};

namespace FeeInvoiceStatus {

// Sent with a readable due date before today.
bool overdue(const ZarnRow& invoice, const QDate& today);
FeeInvoiceChip chip(const ZarnRow& invoice, const QDate& today);
// In menu order: "PDF neu erstellen / senden" always, "Als versendet markieren" for a draft,
// "Als bezahlt markieren" and "Stornieren" for a draft or a sent one.
QList<FeeInvoiceAction> actions(const QString& status);
// Each invoice in its own currency, `currency` for one without.
FeeOpenItems openItems(const ZarnRows& invoices, const QString& currency);

} // namespace FeeInvoiceStatus
