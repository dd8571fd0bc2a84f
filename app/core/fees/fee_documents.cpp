/*
 * Turns a fee agreement into its offer PDF, its invoice PDF and an e-mail draft for a PDF. The
 * placeholder values start in baseValues, gain the invoice's own in invoiceValues and reach the
 * writers inside the input structs, where each document fills two templates with them. An offer is
 * written in one call. An invoice takes two: prepareInvoice settles texts, QR bill and note, and
 * its result goes into writeInvoice. Nothing is kept between calls.
 */
#include "core/fees/fee_documents.h"

#include "core/format/zarn_format.h"
#include "core/reports/report_files.h"
#include "core/reports/report_pdf_kit.h"
#include "core/templates/rich_template.h"
#include "core/templates/template_store.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace FeeDocuments {

// Takes the calendar day of the time as passed, so a caller that wants the local day converts
// first, as baseValues does with the validity date.
QString date(const ZarnDateTime& time)
{
    const QDate day = time.date();
    return QStringLiteral("%1.%2.%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year());
}

std::optional<double> parse(const QString& text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text.trimmed())
        if (!c.isSpace() && c != u'\'' && c != QChar(0x2019))
            cleaned.append(c);
    // Without a comma the point stays the decimal point, so "1.250" is 1.25 while "1.250,00" is
    // 1250.
    if (cleaned.contains(u',')) {
        cleaned.remove(u'.');
        cleaned.replace(u',', u'.');
    }
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The keys are the placeholder names the templates use, so a renamed key no longer fills its
// placeholder. templateText also looks up the "IBAN" key to decide which sentences to drop.
QHash<QString, QString> baseValues(const FeeAgreement& agreement, const FeeProject& project,
                                   const CompanyProfile& profile, const QString& userName, const ZarnDateTime& today)
{
    const QString signer = profile.signer();
    return {
        {QString::fromUtf8("Empfänger"), agreement.clientName},
        {QStringLiteral("Projekt"), project.name},
        {QStringLiteral("Projektnummer"), project.number},
        {QStringLiteral("Leistung"), agreement.title},
        {QStringLiteral("Datum"), date(today)},
        {QStringLiteral("Absender"), signer.isEmpty() ? userName : signer},
        {QStringLiteral("Firma"), profile.name},
        {QString::fromUtf8("Gültig bis"),
         agreement.validUntil ? date(agreement.validUntil->toLocal()) : QString::fromUtf8("–")},
        {QStringLiteral("Zahlungsfrist"), QString::number(agreement.paymentDays)},
        {QStringLiteral("IBAN"), profile.iban},
    };
}

// Works on its own copy of the values, so the caller's hash stays as it was. A due date that
// cannot be parsed counts like a missing one.
QHash<QString, QString> invoiceValues(QHash<QString, QString> values, const ZarnRow& invoice, const ZarnDateTime& now)
{
    const FeeInvoiceKind kind = FeeInvoiceKindLabel::parse(invoice.value(QStringLiteral("kind")));
    const std::optional<ZarnDateTime> due = ZarnDateTime::parse(invoice.text(QStringLiteral("due_date")));
    values.insert(QStringLiteral("Rechnungsart"), FeeInvoiceKindLabel::label(kind));
    values.insert(QStringLiteral("Rechnungsnummer"), invoice.text(QStringLiteral("invoice_no")));
    values.insert(QStringLiteral("Zahlbar bis"), date(due ? *due : now));
    return values;
}

FeeTemplateText templateText(const QString& templatesRoot, const QString& id, const QHash<QString, QString>& values,
                             const QString& company)
{
    RichTemplate loaded = TemplateStore(templatesRoot).loadRich(id, company);
    // Without the firm's IBAN the sentence asking to pay to it is left out, not printed with a gap.
    if (values.value(QStringLiteral("IBAN")).trimmed().isEmpty())
        loaded = loaded.withoutSentencesOf(QStringLiteral("IBAN"));
    // Sentences have to be dropped before this step: once rendered, the text no longer holds the
    // placeholder by which they are found.
    const RichTemplate filled = loaded.render(values);
    FeeTemplateText text{filled.plainText(), std::nullopt};
    if (filled.isFormatted())
        text.rich = RichTemplatePdf::prepare(filled);
    return text;
}

namespace {

// A document's texts from its two templates: the one after the title, and the one at the end as
// the offer's closing or the invoice's payment terms.
FeeTexts documentTexts(const QString& root, const QHash<QString, QString>& values, const QString& company,
                       const QString& introId, const QString& endId, bool endIsTerms)
{
    const FeeTemplateText intro = templateText(root, introId, values, company);
    const FeeTemplateText end = templateText(root, endId, values, company);
    // Only one of the two end pairs, terms or closing, is filled; the other keeps its default.
    FeeTexts texts;
    texts.intro = intro.plain;
    texts.introRich = intro.rich;
    (endIsTerms ? texts.terms : texts.closing) = end.plain;
    (endIsTerms ? texts.termsRich : texts.closingRich) = end.rich;
    return texts;
}

} // namespace

// Hands back the plain introduction with the path, so the caller has the very wording used in the
// PDF without filling the template again.
FeeOfferWritten writeOffer(const FeeOfferInput& input)
{
    const FeeTexts texts =
        documentTexts(input.templatesRoot, input.values, input.profile.name,
                      QStringLiteral("honorar_angebot_einleitung"), QStringLiteral("honorar_angebot_schluss"), false);
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("honorarangebot"), {.profile = input.profile});
    const QByteArray bytes = FeePdf::offer(input.agreement, kit, input.project.name, input.project.number, texts);
    const QString path = ReportFiles::writeToProject(
        input.project.number, input.project.id,
        QStringLiteral("Honorarangebot_") + input.agreement.code + u'_' + ReportFiles::dateStamp(input.now), bytes);
    return {path, texts.intro};
}

FeeInvoicePrepared prepareInvoice(const FeeInvoiceInput& input)
{
    FeeInvoicePrepared prepared;
    prepared.texts =
        documentTexts(input.templatesRoot, input.values, input.profile.name, QStringLiteral("honorar_rechnung_text"),
                      QStringLiteral("zahlungsbedingungen"), true);
    if (FeePdf::usesQrBill(input.profile))
        prepared.qr = FeePdf::qrFor(input.agreement, input.invoice, input.profile);
    // Only one note fits, and QR problems win: the missing IBAN is mentioned only when the QR step
    // reported nothing, for example because the firm does not use the QR bill.
    if (!prepared.qr.problems.isEmpty())
        prepared.note = QStringLiteral("Ohne QR-Zahlteil: ") + prepared.qr.problems.join(u' ');
    else if (input.profile.iban.trimmed().isEmpty())
        prepared.note = QStringLiteral("Im Firmenprofil fehlt die IBAN (Administration → Firma): Die Rechnung nennt "
                                       "keine Bankverbindung, und eine QR-Rechnung braucht die IBAN.");
    return prepared;
}

// Expects the result of prepareInvoice for the same input, since texts and bill are used
// unchecked. The file name rests on the invoice number alone, while an offer's name also carries a
// date stamp.
QString writeInvoice(const FeeInvoiceInput& input, const FeeInvoicePrepared& prepared, const ZarnRows& entries)
{
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("honorarrechnung"), {.profile = input.profile});
    const QByteArray bytes =
        FeePdf::invoice(input.agreement, input.invoice, kit, prepared.qr.bill, prepared.texts, entries);
    return ReportFiles::writeToProject(input.project.number, input.project.id,
                                       QStringLiteral("Rechnung_") + input.invoice.text(QStringLiteral("invoice_no")),
                                       bytes);
}

ZarnRows billedEntries(const ZarnRows& agreementEntries, const QString& invoiceId)
{
    ZarnRows entries;
    for (const ZarnRow& entry : agreementEntries) {
        if (entry.text(QStringLiteral("invoice_id")) == invoiceId)
            entries.append(entry);
    }
    // The list is turned round, not sorted, so the result is oldest first only when the entries
    // come in newest first.
    std::reverse(entries.begin(), entries.end());
    return entries;
}

QString mailDraftPath(const QString& pdfPath)
{
    // Assumes a four-character ending without checking it: "Rechnung_12.pdf" loses ".pdf" and
    // becomes "Rechnung_12.eml".
    return pdfPath.left(pdfPath.size() - 4) + QStringLiteral(".eml");
}

QString writeMailDraft(const QString& pdfPath, const QString& body, const QString& subject, const QString& recipient)
{
    QFile pdf(pdfPath);
    // Throws before the draft is built, so an unreadable PDF leaves no new .eml behind.
    if (!pdf.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die PDF-Datei „%1“ lässt sich nicht lesen.").arg(pdfPath));
    const QString eml = DamageNoticeFiles::eml(pdf.readAll(), ZarnPath::fileName(pdfPath), body, subject, recipient);
    const QString path = mailDraftPath(pdfPath);
    ReportFiles::writeBytes(path, eml.toUtf8());
    return path;
}

} // namespace FeeDocuments
