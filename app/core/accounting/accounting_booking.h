#pragma once

#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// One invoice as the export formats write it: an outgoing fee invoice (debtor and revenue
// account) or an incoming contractor invoice (expense and creditor account).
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
};

// One built export file: its name without folder, its whole content and the bookings written.
struct AccountingFile {
    QString fileName;
    QByteArray bytes;
    int count = 0;
};

namespace AccountingSource {
inline const QString feeInvoice = QStringLiteral("fee_invoice");
inline const QString avaInvoice = QStringLiteral("ava_invoice");
} // namespace AccountingSource

// A booking line with the invoice it came from ("fee_invoice" or "ava_invoice" and its id).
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
