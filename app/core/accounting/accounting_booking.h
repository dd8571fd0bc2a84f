#pragma once

#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// One invoice as the export formats write it: an outgoing fee invoice (debtor and revenue
// account), an incoming contractor invoice (expense and creditor account) or a contractor's
// credit note on one (the other way round: creditor and expense account).
struct AccountingBooking {
    ZarnDateTime date;
    QString documentNo;
    QString text;
    double gross = 0;
    double net = 0;
    double vatPercent = 0;
    QString debitAccount;
    QString creditAccount;
    QString taxCode;
    // Always the project number.
    QString costCenter;
    QString partner;
    std::optional<ZarnDateTime> dueDate;
    QString currency;
    bool outgoing = false;
    // A credit note: the accounts are booked the other way round, so the personal account (the
    // creditor) is the debit account.
    bool creditNote = false;
};

// One built export file: its name without folder, its whole content, the bookings written and
// their places in the list the file was built from.
struct AccountingFile {
    QString fileName;
    QByteArray bytes;
    int count = 0;
    QList<int> rows;
};

namespace AccountingSource {
inline const QString feeInvoice = QStringLiteral("fee_invoice");
inline const QString avaInvoice = QStringLiteral("ava_invoice");
// An approved credit note of a contractor invoice (`ava_invoice_credit_notes`).
inline const QString avaCreditNote = QStringLiteral("ava_credit_note");
} // namespace AccountingSource

// A booking line with the document it came from ("fee_invoice", "ava_invoice" or
// "ava_credit_note" and its id).
struct CollectedBooking {
    AccountingBooking booking;
    QString sourceId;
    QString sourceType;
};

// One exported invoice for the export log.
struct ExportedInvoice {
    QString sourceId;
    QString sourceType;
};

// Which invoices a collection takes.
struct AccountingSelection {
    bool outgoing = true;
    bool incoming = true;
    // Only invoices without a row in the export log.
    bool onlyNew = true;
};
