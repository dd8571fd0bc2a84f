#include "core/ava/invoice_followup.h"

QString invoiceFollowUpTitle(InvoiceFollowUp kind)
{
    switch (kind) {
    case InvoiceFollowUp::cancellation:
        return QStringLiteral("Rechnung stornieren");
    case InvoiceFollowUp::creditNote:
        return QStringLiteral("Gutschrift erfassen");
    case InvoiceFollowUp::correction:
        return QStringLiteral("Korrekturrechnung erstellen");
    case InvoiceFollowUp::paymentReversal:
        break;
    }
    return QStringLiteral("Zahlung stornieren");
}

QString invoiceFollowUpConfirmLabel(InvoiceFollowUp kind)
{
    switch (kind) {
    case InvoiceFollowUp::cancellation:
        return QStringLiteral("Rechnung stornieren");
    case InvoiceFollowUp::creditNote:
        return QStringLiteral("Gutschrift buchen");
    case InvoiceFollowUp::correction:
        return QStringLiteral("Korrekturrechnung anlegen");
    case InvoiceFollowUp::paymentReversal:
        break;
    }
    return QStringLiteral("Gegenbuchung erstellen");
}
