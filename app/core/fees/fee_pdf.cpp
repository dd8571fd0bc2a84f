/*
 * Lays out fee offers and invoices as PDF documents and prepares the Swiss QR payment part. Both
 * documents collect report blocks in reading order (address, title, facts, table, totals, closing
 * text) and hand them to one helper that builds the pages and returns the bytes. An offer
 * calculates its phases anew, while an invoice prints the totals stored in its row and works out
 * only the lines of its table. The QR bill is built and checked in a separate step; the caller
 * passes the finished bill to the invoice, which then puts the payment page last.
 */
#include "core/fees/fee_pdf.h"

#include "core/fees/qr_bill_painter.h"
#include "core/format/zarn_format.h"
#include "core/reports/report_pdf_kit.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"

#include <QPainter>
#include <QRegularExpression>

namespace {

// Letters and digits only (any other character dropped), or digits only.
QString keptOf(const QString& text, bool lettersToo)
{
    QString kept;
    for (const QChar c : text) {
        // Plain ASCII ranges are compared because QChar's own letter and digit tests would also
        // let through umlauts and digits of other scripts. "RE-12/07" gives "RE1207" with letters
        // and "1207" without.
        const bool digit = c >= u'0' && c <= u'9';
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        if (digit || (lettersToo && letter))
            kept.append(c);
    }
    return kept;
}

// The building blocks of the fee documents on one kit, in one currency.
class Blocks {
public:
    Blocks(const ReportPdfKit& kit, QString currency) : m_kit(kit), m_currency(std::move(currency)) {}

    QString money(double value) const { return ZarnFormat::money(value, m_currency); }

    // The lines, trimmed, blank ones left out, in 10 pt; 6 pt above and 14 pt below.
    ReportBlock address(const QStringList& lines) const
    {
        QList<ReportBlock> blocks;
        for (const QString& line : lines) {
            if (!line.trimmed().isEmpty())
                blocks.append(ReportBlock::text(m_kit.t(line.trimmed()), {.size = 10}));
        }
        return ReportBlock::column(blocks).padded(0, 6, 0, 14);
    }

    // The rich template's paragraphs when given, else the text's paragraphs between blank lines.
    QList<ReportBlock> paragraphs(const QString& text, const std::optional<RichTemplatePdf>& rich) const
    {
        // A given rich template replaces the plain text completely. Its blocks get one 4 pt gap at
        // the end, where plain paragraphs bring 6 pt below each of their own.
        if (rich) {
            QList<ReportBlock> blocks = rich->blocks(m_kit.accent());
            blocks.append(ReportBlock::gap(4));
            return blocks;
        }
        // \s also matches line breaks, so several blank lines in a row act as one break. A single
        // line break does not split and stays inside its paragraph. Empty text yields one empty
        // piece, which is skipped, so the result is an empty list.
        static const QRegularExpression blank(QStringLiteral("\\n\\s*\\n"));
        QList<ReportBlock> blocks;
        for (const QString& piece : text.split(blank)) {
            if (piece.trimmed().isEmpty())
                continue;
            blocks.append(
                ReportBlock::text(m_kit.t(piece.trimmed()), {.size = 9.5}, {.lineSpacing = 1.5}).padded(0, 0, 0, 6));
        }
        return blocks;
    }

    // A total row: label on the left, value on the right; strong rows bold, a line above.
    ReportBlock row(const QString& label, const QString& value, bool line = false, bool strong = false) const
    {
        // The label takes the width that is left and the value only what it needs, which pushes
        // the values to the right edge of the column.
        const ReportTextStyle style{.size = 9.5, .bold = strong};
        ReportBlock row = ReportBlock::row({ReportRowItem::flex(1, ReportBlock::text(m_kit.t(label), style)),
                                            ReportRowItem::natural(ReportBlock::text(m_kit.t(value), style))})
                              .padded(0, 3, 0, 3);
        if (!line)
            return row;
        // The rule is a filled canvas 1 pt high. Its width is the same constant as the totals
        // column, so the two have to change together.
        const ReportBlock rule = ReportBlock::canvas(
            1, [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, ReportColours::rule); }, totalsWidth);
        return ReportBlock::column({rule, row});
    }

    // The rows in a column 270 pt wide at the right margin.
    static ReportBlock totals(const QList<ReportBlock>& rows)
    {
        // The empty flexible item takes up the rest of the page width and so moves the fixed
        // column to the right.
        return ReportBlock::row(
            {ReportRowItem::flex(1, ReportBlock()), ReportRowItem::fixed(totalsWidth, ReportBlock::column(rows))});
    }

    // Bold header on light grey, thin lines between rows, no frame; right-aligned columns from
    // firstRight on.
    ReportBlock table(const QList<ReportTableColumn>& columns, const QStringList& header,
                      const QList<QStringList>& rows, int firstRight, double size) const
    {
        // Headers and values share this helper, so a heading is aligned like the numbers under it.
        // With firstRight = 2 the first two columns are left-aligned and the rest right-aligned.
        // Header and rows must have as many cells as there are columns, in the same order.
        auto cell = [&](const QString& text, int column, bool bold) {
            return ReportBlock::text(m_kit.t(text), {.size = size, .bold = bold},
                                     {.align = column >= firstRight ? ReportAlign::right : ReportAlign::left});
        };
        ReportTable table;
        table.columns = columns;
        for (int c = 0; c < header.size(); ++c)
            table.header.append(cell(header[c], c, true));
        for (const QStringList& values : rows) {
            QList<ReportBlock> cells;
            for (int c = 0; c < values.size(); ++c)
                cells.append(cell(values[c], c, false));
            table.rows.append(cells);
        }
        table.headerFill = ReportColours::shade;
        table.lines = ReportTable::Lines::rows;
        table.lineColor = ReportColours::rule;
        table.lineWidth = 0.5;
        return ReportBlock::table(table);
    }

    // A note in 7.5 or 8 pt grey with space above.
    ReportBlock note(const QString& text, double size, double above) const
    {
        return ReportBlock::text(m_kit.t(text), {.size = size, .color = ReportColours::grey}).padded(0, above, 0, 0);
    }

private:
    static constexpr double totalsWidth = 270;

    // Held by reference, so the kit must outlive this object. The functions here keep it as a
    // local beside a kit passed in by their caller.
    const ReportPdfKit& m_kit;
    QString m_currency;
};

QString percentText(double value, int digits)
{
    return FeePdf::num(value, digits) + QStringLiteral(" %");
}

// A date of the row, or the fallback when it cannot be read.
ZarnDateTime dateOr(const QVariant& value, const ZarnDateTime& fallback)
{
    return ZarnFormat::toDate(value).value_or(fallback);
}

QString dayText(const ZarnDateTime& date)
{
    return ZarnFormat::date(date);
}

// The progress of each phase code as the Part reads it: by pattern, not as a JSON document.
QMap<QString, double> progressOf(const QString& text)
{
    QMap<QString, double> progress;
    // Covers empty text and an empty object "{}".
    if (text.size() <= 2)
        return progress;
    // A quoted key, a colon and a bare number of digits and points make an entry: {"31": 40.5,
    // "32": 100} gives 31 → 40.5 and 32 → 100. A key with null or a quoted number does not match
    // and stays out of the map, which the invoice then reads as 0 %.
    static const QRegularExpression entry(QStringLiteral("\"([^\"]+)\":\\s*([0-9.]+)"));
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const double value = m.captured(2).toDouble(&ok);
        // A text such as "1.2.3" fits the pattern but is no number and counts as 0. If a code
        // occurs twice, the later entry replaces the earlier one.
        progress.insert(m.captured(1), ok ? value : 0);
    }
    return progress;
}

// The title names the document, the header goes on the content pages. The optional section is
// added after them and does not get that header.
QByteArray saved(const ReportPdfKit& kit, const QString& title, const QString& header,
                 const QList<ReportBlock>& content, const std::optional<ReportSection>& last = std::nullopt)
{
    ReportDocument document = kit.document(title, kit.profile().signer());
    kit.addPages(document, header, content);
    if (last)
        document.addSection(*last);
    return document.save();
}

} // namespace

QString FeePdf::num(double value, int digits)
{
    // The documents print a decimal comma where the QR bill's plain form has a point.
    return SwissQrBill::plainAmount(value, digits).replace(u'.', u',');
}

QByteArray FeePdf::offer(const FeeAgreement& agreement, const ReportPdfKit& kit, const QString& projectName,
                         const QString& projectNumber, const FeeTexts& texts)
{
    const Blocks b(kit, agreement.currency);
    const FeeParameters& p = agreement.parameters;
    const FeeMethod method = agreement.method;
    const bool sia = method == FeeMethod::costSia;
    // The calculation returns its own phase list with computed amounts. The table below must use
    // that list, since the amounts in the agreement's phases may come from earlier inputs.
    const FeeResult result = FeeCalculator::calculate(method, p, agreement.phases);
    const QString title = QStringLiteral("Honorarangebot ") + agreement.code;

    QList<ReportBlock> content{
        b.address({agreement.clientName, agreement.clientStreet, agreement.clientZipCity, agreement.clientCountry}),
        kit.title(title,
                  QStringList{projectNumber, projectName, dayText(agreement.offerDate)}.join(QStringLiteral(" · "))),
        ReportBlock::gap(8)};
    content += b.paragraphs(texts.intro, texts.introRich);

    QList<std::pair<QString, QString>> facts{{QStringLiteral("Abrechnung"), FeeMethodLabel::label(method)}};
    // Only the inputs that matter for the method are listed: both cost methods show the building
    // costs, the SIA formula adds its factors, and the hourly rate belongs to the SIA formula and
    // to time.
    if (sia || method == FeeMethod::costPercent)
        facts.append({QStringLiteral("Baukosten (netto)"), b.money(p.costBase)});
    if (sia) {
        // Taken from the result and not from the parameters, where p may be empty.
        facts.append({QStringLiteral("Grundfaktor p"), num(result.p, 4)});
        QStringList factors;
        for (const double f : {p.n, p.r, p.i, p.s, p.u})
            factors.append(num(f, 2));
        facts.append({QStringLiteral("n · r · i · s · u"), factors.join(QStringLiteral(" · "))});
    }
    if (sia || method == FeeMethod::time)
        facts.append({QStringLiteral("Stundenansatz"), b.money(p.hourlyRate)});
    if (method == FeeMethod::costPercent)
        facts.append({QStringLiteral("Honorarsatz"), percentText(p.percent, 2)});
    // A rate of 0 counts as not agreed, so the line is left out; expenses below work the same way.
    if (p.kmRate > 0)
        facts.append({QStringLiteral("Kilometer"), b.money(p.kmRate) + QStringLiteral(" / km")});
    if (p.expensesPercent > 0)
        facts.append({QStringLiteral("Nebenkosten"), percentText(p.expensesPercent, 1)});
    content << kit.section(QStringLiteral("Grundlagen")) << kit.facts(facts);

    // These two flags decide the optional columns. The SIA formula gets both share and hours (five
    // columns), time gets hours only, percent and lump sum get the share only (four columns each).
    const bool share = method != FeeMethod::time;
    const bool hours = sia || method == FeeMethod::time;
    QStringList header{QStringLiteral("Phase"), QStringLiteral("Leistung")};
    QList<ReportTableColumn> columns{ReportTableColumn::flex(0.8), ReportTableColumn::flex(3)};
    if (share)
        header.append(QStringLiteral("Anteil"));
    if (hours)
        header.append(QStringLiteral("Stunden"));
    header.append(QStringLiteral("Betrag"));
    // Every column after code and name is a number column of equal width. Filling up to the
    // header's length keeps both lists the same size whichever flags are set.
    while (columns.size() < header.size())
        columns.append(ReportTableColumn::flex(1.2));
    QList<QStringList> rows;
    for (const FeePhase& phase : result.phases) {
        if (!phase.selected)
            continue;
        // The cells must follow the same flags in the same order as the header above, or amounts
        // would slip under the wrong heading.
        QStringList row{phase.code, phase.name};
        if (share)
            row.append(percentText(phase.share, 1));
        if (hours)
            row.append(num(phase.hours, 1));
        row.append(b.money(phase.amount));
        rows.append(row);
    }
    content << kit.section(QStringLiteral("Leistungen")) << b.table(columns, header, rows, 2, 8.5)
            << ReportBlock::gap(8);

    QList<ReportBlock> totals{
        b.row(method == FeeMethod::time ? QStringLiteral("Honorar (Schätzung)") : QStringLiteral("Honorar"),
              b.money(result.fee))};
    // The discount is held as a positive amount, so the minus sign is put in front by hand.
    if (result.discount > 0)
        totals.append(b.row(QStringLiteral("Rabatt ") + percentText(p.discountPercent, 1),
                            QStringLiteral("– ") + b.money(result.discount)));
    if (result.expenses > 0)
        totals.append(
            b.row(QStringLiteral("Nebenkosten ") + percentText(p.expensesPercent, 1), b.money(result.expenses)));
    // Net amount and VAT come from the agreement, while fee, discount and expenses above come from
    // the fresh calculation. The column adds up only if the agreement's net amount was set from
    // the same parameters and phases. The gross total is added in decimals to avoid the small
    // errors of a sum of doubles.
    const double vat = agreement.vat();
    totals << b.row(QStringLiteral("Total netto"), b.money(agreement.netAmount), true, true)
           << b.row(QStringLiteral("MWST ") + percentText(agreement.vatPercent, 1), b.money(vat))
           << b.row(QStringLiteral("Total inkl. MWST"),
                    b.money((ZarnDecimal(agreement.netAmount) + ZarnDecimal(vat)).toDouble()), true, true);
    content.append(Blocks::totals(totals));
    if (method == FeeMethod::time)
        content.append(b.note(QStringLiteral("Abrechnung nach effektivem Zeitaufwand und gefahrenen Kilometern; "
                                             "die Stunden sind eine Schätzung."),
                              8, 6));
    content.append(ReportBlock::gap(12));
    content += b.paragraphs(texts.closing, texts.closingRich);
    return saved(kit, title, ReportPdfKit::header(QStringLiteral("Honorarangebot"), projectNumber, agreement.offerDate),
                 content);
}

QByteArray FeePdf::invoice(const FeeAgreement& agreement, const ZarnRow& invoice, const ReportPdfKit& kit,
                           const std::optional<SwissQrBill>& bill, const FeeTexts& texts, const ZarnRows& timeEntries)
{
    const QString rowCurrency = invoice.text(QStringLiteral("currency"));
    // The invoice's own currency wins over the agreement's, which may have been changed since.
    const Blocks b(kit, rowCurrency.isEmpty() ? agreement.currency : rowCurrency);
    const FeeInvoiceKind kind = FeeInvoiceKindLabel::parse(invoice.value(QStringLiteral("kind")));
    const QString label = FeeInvoiceKindLabel::label(kind);
    // The order matters: an unreadable invoice date becomes now, and an unreadable due date then
    // becomes the invoice date, so the document shows a day in both places.
    const ZarnDateTime date = dateOr(invoice.value(QStringLiteral("invoice_date")), ZarnClock::nowLocal());
    const ZarnDateTime due = dateOr(invoice.value(QStringLiteral("due_date")), date);
    const QString invoiceNo = invoice.text(QStringLiteral("invoice_no"));
    const QString projectNumber = invoice.text(QStringLiteral("project_number"));
    const QString title = label + u' ' + invoiceNo;
    // A column that is null or has no number prints as 0.
    auto number = [&](const char* column) { return invoice.optReal(QString::fromLatin1(column)).value_or(0); };

    QList<ReportBlock> content{
        b.address({agreement.clientName, agreement.clientStreet, agreement.clientZipCity, agreement.clientCountry}),
        kit.title(title, projectNumber + QStringLiteral(" · ") + invoice.text(QStringLiteral("project_name")))};
    QList<std::pair<QString, QString>> facts{
        {QStringLiteral("Rechnungsdatum"), dayText(date)},
        {QStringLiteral("Zahlbar bis"), dayText(due)},
        {QStringLiteral("Honorar"), agreement.code + QStringLiteral(" · ") + agreement.title}};
    if (!kit.profile().vatId.trimmed().isEmpty())
        facts.append({QStringLiteral("MWST-Nr."), kit.profile().vatId.trimmed()});
    content << kit.facts(facts) << ReportBlock::gap(8);
    content += b.paragraphs(texts.intro, texts.introRich);

    const bool byTime = kind == FeeInvoiceKind::time;
    if (byTime) {
        // Kilometres are charged at the agreement's rate for all entries, whereas the hourly rate
        // comes from each entry.
        const double kmRate = agreement.parameters.kmRate;
        QList<QStringList> rows;
        for (const ZarnRow& entry : timeEntries) {
            const double hours = entry.optReal(QStringLiteral("hours")).value_or(0);
            const double rate = entry.optReal(QStringLiteral("rate")).value_or(0);
            const double km = entry.optReal(QStringLiteral("km")).value_or(0);
            // Hours and kilometres are summed first and rounded to cents once, when printed: 2.5 h
            // × 120 + 30 km × 0.70 = 300 + 21 = 321.00. Rounding each part by itself could shift
            // the line by a cent.
            const ZarnDecimal amount = ZarnDecimal(hours) * ZarnDecimal(rate) + ZarnDecimal(km) * ZarnDecimal(kmRate);
            // An entry without a readable work date shows the invoice date.
            rows.append({dayText(dateOr(entry.value(QStringLiteral("work_date")), date)),
                         entry.text(QStringLiteral("person")), entry.text(QStringLiteral("note")), num(hours, 2),
                         b.money(rate), num(km, 0), b.money(feeCents(amount).toDouble())});
        }
        const QList<ReportTableColumn> columns{ReportTableColumn::flex(1.1), ReportTableColumn::flex(1.4),
                                               ReportTableColumn::flex(2.6), ReportTableColumn::flex(0.7),
                                               ReportTableColumn::flex(1.2), ReportTableColumn::flex(0.6),
                                               ReportTableColumn::flex(1.3)};
        content << kit.section(QStringLiteral("Aufwand"))
                << b.table(columns,
                           {QStringLiteral("Datum"), QStringLiteral("Person"), QStringLiteral("Tätigkeit"),
                            QStringLiteral("Std."), QStringLiteral("Ansatz"), QStringLiteral("km"),
                            QStringLiteral("Betrag")},
                           rows, 3, 8);
        if (kmRate > 0)
            content.append(b.note(QStringLiteral("Kilometer zu ") + b.money(kmRate) + QStringLiteral(" / km"), 7.5, 3));
    } else {
        const QMap<QString, double> progress = progressOf(invoice.text(QStringLiteral("progress_json")));
        QList<QStringList> rows;
        for (const FeePhase& phase : agreement.phases) {
            if (!phase.selected)
                continue;
            // Progress is matched by phase code; a selected phase without an entry is still
            // listed, with 0 %.
            const double percent = progress.value(phase.code, 0);
            // The stored percentage enters in full although its column shows no decimals: 1000 at
            // 37.5 % earns 375.
            const ZarnDecimal earned = ZarnDecimal(phase.amount) * ZarnDecimal(percent) / ZarnDecimal::fromInt(100);
            rows.append(
                {phase.code, phase.name, b.money(phase.amount), percentText(percent, 0), b.money(earned.toDouble())});
        }
        const QList<ReportTableColumn> columns{ReportTableColumn::flex(0.8), ReportTableColumn::flex(3),
                                               ReportTableColumn::flex(1.3), ReportTableColumn::flex(0.8),
                                               ReportTableColumn::flex(1.3)};
        content << kit.section(QStringLiteral("Leistungsstand"))
                << b.table(columns,
                           {QStringLiteral("Phase"), QStringLiteral("Leistung"), QStringLiteral("Vertrag"),
                            QStringLiteral("Stand"), QStringLiteral("Verdient")},
                           rows, 2, 8.5);
    }

    content.append(ReportBlock::gap(8));
    QList<ReportBlock> totals;
    // Invoices by progress bill the difference between what is earned so far and what was invoiced
    // before, so both figures are shown. Time invoices have no such carry-over and start at the
    // net total.
    if (!byTime)
        totals << b.row(QStringLiteral("Leistungsstand inkl. Nebenkosten"), b.money(number("earned_net")))
               << b.row(QStringLiteral("abzüglich bisherige Rechnungen"),
                        QStringLiteral("– ") + b.money(number("previous_net")));
    // Read from the stored row and not summed from the table, so printing again gives the same
    // amounts even if the agreement or the time entries have changed.
    totals << b.row(QStringLiteral("Total netto"), b.money(number("net_amount")), true, true)
           << b.row(QStringLiteral("MWST ") + percentText(number("vat_percent"), 1), b.money(number("vat_amount")))
           << b.row(QStringLiteral("Rechnungsbetrag"), b.money(number("gross_amount")), true, true);
    content << Blocks::totals(totals) << ReportBlock::gap(12);
    content += b.paragraphs(texts.terms, texts.termsRich);
    std::optional<ReportSection> qr;
    // Without a bill the section stays empty and the document ends with the payment terms.
    if (bill)
        qr = qrPage(kit, *bill, invoiceNo);
    return saved(kit, title, ReportPdfKit::header(label, projectNumber, date), content, qr);
}

bool FeePdf::usesQrBill(const CompanyProfile& profile)
{
    // The IBAN is looked at first, and a CH or LI prefix settles it whatever country is entered.
    // With another or no IBAN the company's country decides; it is compared in capitals, so
    // "Schweiz" matches.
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
    // Caught before a bill is built, so the user is told where to enter the missing IBAN.
    if (profile.iban.trimmed().isEmpty())
        return {std::nullopt, {QStringLiteral("Für den QR-Zahlteil fehlt die IBAN unter Administration → Firma.")}};
    const QrAddress creditor = QrAddress::fromLines(profile.country, profile.name, profile.street, profile.zipCity);
    // A client without a country is taken to be in the company's own.
    const QString debtorCountry =
        agreement.clientCountry.trimmed().isEmpty() ? profile.country : agreement.clientCountry;
    const QrAddress debtor =
        QrAddress::fromLines(debtorCountry, agreement.clientName, agreement.clientStreet, agreement.clientZipCity);
    const QString invoiceNo = invoice.text(QStringLiteral("invoice_no"));
    // The kind of reference has to fit the account: a QR-IBAN requires the numeric QR reference,
    // an ordinary IBAN takes the creditor reference, which may contain letters. Invoice "RE-12/07"
    // thus passes on "1207" or "RE1207".
    const QString reference = SwissQrBill::isQrIban(profile.iban)
                                  ? SwissQrBill::qrReference(keptOf(invoiceNo, false))
                                  : SwissQrBill::creditorReference(keptOf(invoiceNo, true));
    // The debtor is optional on a QR bill, so an incomplete address is left out as a whole instead
    // of making the bill fail.
    const SwissQrBill bill(profile.iban, creditor, debtor.isComplete() ? std::optional(debtor) : std::nullopt,
                           invoice.optReal(QStringLiteral("gross_amount")),
                           qrCurrency(invoice.text(QStringLiteral("currency"))), reference,
                           QStringLiteral("Rechnung ") + invoiceNo);
    // The result holds either a bill or the list of problems, never both, so a bill with problems
    // does not reach the PDF.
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
    // The sign is cut off before grouping because it would count as a digit: "-123456" would turn
    // into "- 123 456".
    const QString whole = text.mid(negative ? 1 : 0, point - (negative ? 1 : 0));
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A space goes in wherever the number of digits still to come is a multiple of three:
        // 1234567.50 gets one before the 2 and one before the 5, giving "1 234 567.50".
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped.append(u' ');
        grouped.append(whole[i]);
    }
    return (negative ? QStringLiteral("-") : QString()) + grouped + text.mid(point);
}

QStringList FeePdf::addressLines(const QrAddress& address)
{
    // The fields are used by position: 1 is the name, 2 and 3 form the street line, 4 and 5 the
    // place, 6 is the country code. Blank parts are filtered out before joining so that no stray
    // space is left.
    const QStringList fields = address.lines();
    const QString name = fields[1];
    const QString street =
        QStringList{fields[2], fields[3]}.filter(QRegularExpression(QStringLiteral("\\S"))).join(u' ');
    const QString place =
        QStringList{fields[4], fields[5]}.filter(QRegularExpression(QStringLiteral("\\S"))).join(u' ');
    // Anchored at the start, so only the country prefix is removed: "CH-1234 Ort" becomes "1234
    // Ort", while "DE-12345 Ort" stays.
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
    // The payment band has to reach the edges of the sheet, so the page has no margins and the
    // heading brings its own 20 mm as padding.
    ReportSection section = ReportSection::withoutMargins();
    const double margin = 20 * QrBillPainter::pointsPerMm;
    ReportTextStyle titleStyle;
    titleStyle.size = 12;
    titleStyle.bold = true;
    ReportTextStyle lineStyle;
    lineStyle.size = 8;
    lineStyle.color = ReportColours::grey;
    // Space at the top of a page would be dropped: the top margin is a block of its own.
    const ReportBlock topMargin = ReportBlock::canvas(margin, [](QPainter&, const QRectF&) {});
    section.content = {
        topMargin,
        ReportBlock::column({ReportBlock::text(kit.t(QStringLiteral("Zahlteil zu Rechnung ") + invoiceNo), titleStyle),
                             ReportBlock::gap(4), ReportBlock::text(kit.t(kit.profile().footerLine()), lineStyle)})
            .padded(margin, 0, margin, 0)};
    // The band sits at the bottom edge: the section's footer, drawn from there upwards.
    auto band = std::make_shared<const QrBillPainter>(bill, PdfFonts::family(QStringLiteral("Arial")));
    // The band is shared and captured by value because these functions are called after this one
    // has returned, when its locals are gone.
    section.footer = [band](int, int) {
        const QSizeF size = QrBillPainter::size();
        return ReportBlock::canvas(
            size.height(),
            [band](QPainter& painter, const QRectF& rect) {
                // The band's painter is given no position and draws from the origin, so the origin
                // is moved to the top left of the footer area first.
                painter.translate(rect.topLeft());
                band->paint(painter);
            },
            size.width());
    };
    return section;
}
