/*
 * Supplies the German wording of the follow-up dialogs and decides which follow-up buttons the
 * review editor offers. Both text functions switch over the same kinds, so a new kind needs a case
 * in each; without one it would get the payment reversal's wording after the switch.
 */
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

InvoiceEditorFollowUps invoiceEditorFollowUps(const QString& status, std::optional<qint64> newestDocumentVersion)
{
    InvoiceEditorFollowUps buttons;
    // Correction is the narrower right: "partially_paid" gives credit and cancel but no
    // correction, and an unlisted status gives neither.
    buttons.correction = status == u"approved";
    buttons.creditAndCancel = status == u"approved" || status == u"partially_paid" || status == u"paid";
    // Tests for presence, not value: version 3 gives "Rechnung öffnen · V3", no version leaves
    // openDocument empty.
    if (newestDocumentVersion)
        buttons.openDocument = QStringLiteral("Rechnung öffnen · V") + QString::number(*newestDocumentVersion);
    buttons.addDocument =
        newestDocumentVersion ? QStringLiteral("Neue Version") : QStringLiteral("Dokument hinzufügen");
    return buttons;
}
