#pragma once

#include "core/data/zarn_row.h"
#include "core/domain/company_profile.h"
#include "core/fees/fee_pdf.h"
#include "core/fees/fee_repository.h"
#include "core/util/zarn_time.h"

#include <QHash>
#include <QString>
#include <optional>

// The active project as the fee page takes it from the shell.
struct FeeProject {
    QString id;
    QString number;
    QString name;
    QString currency = QStringLiteral("CHF");
    QString countryProfile;
};

// A filled text template: its plain text and, when it carries formatting, its PDF form.
struct FeeTemplateText {
    QString plain;
    std::optional<RichTemplatePdf> rich;
};

// What the offer's worker gets, all copies.
struct FeeOfferInput {
    FeeAgreement agreement;
    FeeProject project;
    CompanyProfile profile;
    QHash<QString, QString> values;
    QString templatesRoot;
    ZarnDateTime now;
};

struct FeeOfferWritten {
    QString path;
    QString intro;
};

// What the invoice's worker gets before the reference is stored, all copies.
struct FeeInvoiceInput {
    FeeAgreement agreement;
    ZarnRow invoice;
    FeeProject project;
    CompanyProfile profile;
    QHash<QString, QString> values;
    QString templatesRoot;
};

// The invoice's texts, its QR bill (or why there is none) and what the page says once the invoice
// is written: why it has no QR payment part, or that the firm has no IBAN; empty when nothing is
// missing.
struct FeeInvoicePrepared {
    FeeTexts texts;
    FeeQrBill qr;
    QString note;
};

// The document roads' pieces without screen or store: the placeholder values, the filled
// templates, the offer and invoice written into the project's "Berichte" folder and the e-mail
// draft beside a PDF. Synchronous and throwing; the fee page runs them on a ZarnTask worker.
namespace FeeDocuments {

// "03.07.2025".
QString date(const ZarnDateTime& time);
// Trimmed, blanks and apostrophes (plain and typographic) removed; with a comma every "." goes
// and "," becomes "."; none for text that is no finite number: "1'250.50", "1.250,50" and
// "1250,5" are 1250.5.
std::optional<double> parse(const QString& text);
// Empfänger, Projekt, Projektnummer, Leistung, Datum, Absender (the signer, else the user),
// Firma, Gültig bis ("–" without a date), Zahlungsfrist and IBAN.
QHash<QString, QString> baseValues(const FeeAgreement& agreement, const FeeProject& project,
                                   const CompanyProfile& profile, const QString& userName, const ZarnDateTime& today);
// The base values with Rechnungsart, Rechnungsnummer and Zahlbar bis (the due date, else now).
QHash<QString, QString> invoiceValues(QHash<QString, QString> values, const ZarnRow& invoice, const ZarnDateTime& now);
// The firm's template of the id, filled; its PDF form only when it is formatted. Without an IBAN
// among the values, each sentence naming {IBAN} is left out.
FeeTemplateText templateText(const QString& templatesRoot, const QString& id, const QHash<QString, QString>& values,
                             const QString& company);

// The offer PDF "Honorarangebot_<code>_<date>.pdf" in the project's folder under "Berichte".
FeeOfferWritten writeOffer(const FeeOfferInput& input);
// The invoice's texts and, for a firm that uses the QR bill, the bill or its problems.
FeeInvoicePrepared prepareInvoice(const FeeInvoiceInput& input);
// The invoice PDF "Rechnung_<number>.pdf" in the project's folder under "Berichte".
QString writeInvoice(const FeeInvoiceInput& input, const FeeInvoicePrepared& prepared, const ZarnRows& entries);
// The agreement's entries billed on the invoice, in store order (oldest first).
ZarnRows billedEntries(const ZarnRows& agreementEntries, const QString& invoiceId);

// The PDF's path with ".eml" in place of its last four characters.
QString mailDraftPath(const QString& pdfPath);
// The unsent e-mail with the PDF (read back from the file) attached, written in one step beside
// the PDF; its path.
QString writeMailDraft(const QString& pdfPath, const QString& body, const QString& subject, const QString& recipient);

} // namespace FeeDocuments
