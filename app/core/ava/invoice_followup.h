#pragma once

#include "core/util/zarn_time.h"

#include <QString>
#include <optional>

// The questions an invoice's follow-up actions ask before they call the store.
enum class InvoiceFollowUp {
    cancellation,    // "Rechnung stornieren"
    creditNote,      // "Gutschrift erfassen"
    correction,      // "Korrekturrechnung erstellen"
    paymentReversal, // "Zahlung stornieren"
};

// The question to ask; for a payment reversal the booking's amount as money text.
struct InvoiceFollowUpRequest {
    InvoiceFollowUp kind = InvoiceFollowUp::cancellation;
    QString paymentAmount;
};

// What was typed, as typed: the reason, for a credit note also its number and its net amount's
// text, and for a credit note and a reversal the chosen date-time (at first the current local
// date and time; a day picked in the date picker is that day's local midnight).
struct InvoiceFollowUpInput {
    QString reason;
    QString number;
    QString amountText;
    ZarnDateTime date;
};

// The dialog's title and its confirming button.
QString invoiceFollowUpTitle(InvoiceFollowUp kind);
QString invoiceFollowUpConfirmLabel(InvoiceFollowUp kind);

// The follow-up buttons of the invoice review editor by the invoice's status and its newest
// document version: "Korrekturrechnung" only for "approved"; "Rechnung öffnen · V<n>" once a
// document exists; "Dokument hinzufügen", or "Neue Version" once one exists; "Gutschrift" and
// "Stornieren" for "approved", "partially_paid" and "paid". The icon buttons "Revisionshistorie"
// and "Prüfprotokoll PDF" are always there.
struct InvoiceEditorFollowUps {
    bool correction = false;
    QString openDocument; // empty: no open button
    QString addDocument;
    bool creditAndCancel = false;
};
InvoiceEditorFollowUps invoiceEditorFollowUps(const QString& status, std::optional<qint64> newestDocumentVersion);
