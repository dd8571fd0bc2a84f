#include "core/fees/fee_pdf.h"

#include "core/fees/qr_bill_painter.h"
#include "core/reports/report_pdf_kit.h"
#include "core/util/zarn_decimal.h"

#include <QRegularExpression>

namespace {

// Letters and digits only (any other character dropped), or digits only.
QString keptOf(const QString& text, bool lettersToo)
{
    QString kept;
    for (const QChar c : text) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        if (digit || (lettersToo && letter))
            kept.append(c);
    }
    return kept;
}

} // namespace

bool FeePdf::usesQrBill(const CompanyProfile& profile)
{
    const QString iban = SwissQrBill::compactIban(profile.iban);
    if (iban.startsWith(QLatin1String("CH")) || iban.startsWith(QLatin1String("LI")))
        return true;
    static const QStringList countries{QStringLiteral("CH"), QStringLiteral("LI"), QStringLiteral("SCHWEIZ"),
                                       QStringLiteral("LIECHTENSTEIN")};
    return countries.contains(profile.country.trimmed().toUpper());
}

QString FeePdf::qrCurrency(const QString& invoiceCurrency)
{
    const QString currency = invoiceCurrency.trimmed();
    if (currency == QLatin1String("EUR") || currency == QStringLiteral("€"))
        return QStringLiteral("EUR");
    // Another currency stays as it is so that the check refuses it: a bill in CHF for an
    // invoice in another currency would ask the payer for the wrong money.
    return currency.isEmpty() ? QStringLiteral("CHF") : currency;
}

FeeQrBill FeePdf::qrFor(const FeeAgreement& agreement, const ZarnRow& invoice, const CompanyProfile& profile)
{
    if (profile.iban.trimmed().isEmpty())
        return {std::nullopt, {QStringLiteral("Für den QR-Zahlteil fehlt die IBAN unter Administration → Firma.")}};
    const QrAddress creditor = QrAddress::fromLines(profile.country, profile.name, profile.street, profile.zipCity);
    const QString debtorCountry =
        agreement.clientCountry.trimmed().isEmpty() ? profile.country : agreement.clientCountry;
    const QrAddress debtor =
        QrAddress::fromLines(debtorCountry, agreement.clientName, agreement.clientStreet, agreement.clientZipCity);
    const QString invoiceNo = invoice.text(QStringLiteral("invoice_no"));
    const QString reference = SwissQrBill::isQrIban(profile.iban)
                                  ? SwissQrBill::qrReference(keptOf(invoiceNo, false))
                                  : SwissQrBill::creditorReference(keptOf(invoiceNo, true));
    const SwissQrBill bill(profile.iban, creditor, debtor.isComplete() ? std::optional(debtor) : std::nullopt,
                           invoice.optReal(QStringLiteral("gross_amount")),
                           qrCurrency(invoice.text(QStringLiteral("currency"))), reference,
                           QStringLiteral("Rechnung ") + invoiceNo);
    const QStringList problems = bill.validate();
    if (!problems.isEmpty())
        return {std::nullopt, problems};
    return {bill, {}};
}

QString FeePdf::qrAmount(double amount)
{
    const QString text = SwissQrBill::plainAmount(amount);
    const qsizetype point = text.indexOf(u'.');
    const bool negative = text.startsWith(u'-');
    const QString whole = text.mid(negative ? 1 : 0, point - (negative ? 1 : 0));
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped.append(u' ');
        grouped.append(whole[i]);
    }
    return (negative ? QStringLiteral("-") : QString()) + grouped + text.mid(point);
}

QStringList FeePdf::addressLines(const QrAddress& address)
{
    const QStringList fields = address.lines();
    const QString name = fields[1];
    const QString street =
        QStringList{fields[2], fields[3]}.filter(QRegularExpression(QStringLiteral("\\S"))).join(u' ');
    const QString place =
        QStringList{fields[4], fields[5]}.filter(QRegularExpression(QStringLiteral("\\S"))).join(u' ');
    static const QRegularExpression homeCountry(QStringLiteral("^(CH|LI)-"));
    QStringList lines;
    for (const QString& line : {name, street})
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    // A Swiss or Liechtenstein address shows postal code and town; another country its code
    // and "-" before them.
    if (!place.trimmed().isEmpty())
        lines.append(QString(fields[6] + QLatin1Char('-') + place.trimmed()).remove(homeCountry));
    return lines;
}

ReportSection FeePdf::qrPage(const ReportPdfKit& kit, const SwissQrBill& bill, const QString& invoiceNo)
{
    ReportSection section = ReportSection::withoutMargins();
    const double margin = 20 * QrBillPainter::pointsPerMm;
    ReportTextStyle titleStyle;
    titleStyle.size = 12;
    titleStyle.bold = true;
    ReportTextStyle lineStyle;
    lineStyle.size = 8;
    lineStyle.color = ReportColours::grey;
    // Space at the top of a page would be dropped: the top margin is a block of its own.
    const ReportBlock topMargin = ReportBlock::painted(QSizeF(0, margin), [](QPainter&) {});
    section.content = {
        topMargin,
        ReportBlock::column({ReportBlock::text(kit.t(QStringLiteral("Zahlteil zu Rechnung ") + invoiceNo), titleStyle),
                             ReportBlock::gap(4), ReportBlock::text(kit.t(kit.profile().footerLine()), lineStyle)})
            .padded(margin, 0, margin, 0)};
    // The band sits at the bottom edge: the section's footer, drawn from there upwards.
    auto band = std::make_shared<const QrBillPainter>(bill, PdfFonts::family(QStringLiteral("Arial")));
    section.footer = [band](int, int) {
        return ReportBlock::painted(QrBillPainter::size(), [band](QPainter& painter) { band->paint(painter); });
    };
    return section;
}
