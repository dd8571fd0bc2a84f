#pragma once

#include "core/data/zarn_row.h"
#include "core/domain/company_profile.h"
#include "core/fees/fee_repository.h"
#include "core/fees/swiss_qr_bill.h"
#include "core/reports/report_document.h"
#include "core/reports/rich_template_pdf.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class ReportPdfKit;

// A bill or the reasons why none can be made: exactly one side is filled.
struct FeeQrBill {
    std::optional<SwissQrBill> bill;
    QStringList problems;
};

// The free texts of one fee document; a prepared rich template replaces its plain text.
struct FeeTexts {
    // Offer and invoice: after the title.
    QString intro;
    // Offer: at the end.
    QString closing;
    // Invoice: the payment terms at the end.
    QString terms;
    std::optional<RichTemplatePdf> introRich;
    std::optional<RichTemplatePdf> closingRich;
    std::optional<RichTemplatePdf> termsRich;
};

// The fee documents as PDF: the fee offer, the fee invoice and the QR payment part of an
// invoice. Pure input, PDF bytes out, no storage; callable on a worker. Throws ZarnError when a
// document cannot be written.
class FeePdf {
public:
    // "Honorarangebot" and the code: address, the basis by method, the phases, totals with the
    // stored net and its VAT, the closing text.
    static QByteArray offer(const FeeAgreement& agreement, const ReportPdfKit& kit, const QString& projectName,
                            const QString& projectNumber, const FeeTexts& texts);
    // The invoice of a fee_invoices row (with project_number and project_name): its stored
    // totals, the time entries or the progress by phase, the payment terms, and the QR payment
    // page last when a bill is given.
    static QByteArray invoice(const FeeAgreement& agreement, const ZarnRow& invoice, const ReportPdfKit& kit,
                              const std::optional<SwissQrBill>& bill, const FeeTexts& texts,
                              const ZarnRows& timeEntries);
    // The value with that many decimals and "," as the decimal sign, no grouping.
    static QString num(double value, int digits = 1);

    // An IBAN from Switzerland or Liechtenstein, or the firm in one of the two countries.
    static bool usesQrBill(const CompanyProfile& profile);
    // The bill of a fee invoice (the row's invoice_no, currency and gross_amount) from the
    // agreement's client and the firm's profile, or the problems of validate.
    static FeeQrBill qrFor(const FeeAgreement& agreement, const ZarnRow& invoice, const CompanyProfile& profile);
    // Two decimals with ".", the whole part grouped in threes by blanks: 1 000 000.50.
    static QString qrAmount(double amount);
    // An address as receipt and payment part show it: name, street and number, postal code
    // and town (another country's code and "-" before them); blank lines left out.
    static QStringList addressLines(const QrAddress& address);
    // The currency of a bill for an invoice's currency text: "EUR" and "€" give EUR, an empty
    // one CHF, any other stays as it is (and validate refuses it).
    static QString qrCurrency(const QString& invoiceCurrency);
    // The A4 page of the QR payment part: the title "Zahlteil zu Rechnung " and the number with
    // the firm's footer line at the top, receipt and payment part at the bottom edge.
    static ReportSection qrPage(const ReportPdfKit& kit, const SwissQrBill& bill, const QString& invoiceNo);
};
