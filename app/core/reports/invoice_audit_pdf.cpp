/*
 * Creates the audit protocol of one invoice as a PDF, stores it in the data folder and records its
 * path in the repository. Loading gathers the invoice with its lists, the approvals and the
 * findings of the chain check; rendering then works from that bundle alone, without further
 * database access. The layout helpers turn rows into report blocks and rely on the service's
 * static label and format functions, which in turn use the shared lookup and dash of the layout
 * namespace. The synchronous path keeps a strict order of load, render, write and record, and the
 * asynchronous one runs the same path inside a job.
 */
#include "core/reports/invoice_audit_pdf.h"

#include "core/ava/invoice_audit_chain.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/platform/durable_file.h"
#include "core/reports/report_document.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <exception>

// Named, so that the names stay apart from other files' in a unity build.
namespace invoice_audit_layout {

const QColor accent(0x14, 0x78, 0xD4);
const QColor grey(0x61, 0x61, 0x61);
const QColor headFill(0xE7, 0xF1, 0xFB);
// Red with its light fill marks a cancelled invoice or a broken chain, amber with its light fill
// an invoice that is not released.
const QColor red(0xA8, 0x24, 0x24);
const QColor lightRed(0xFD, 0xE8, 0xE8);
const QColor amber(0x9A, 0x5B, 0x00);
const QColor lightAmber(0xFF, 0xF1, 0xD6);
const QColor summaryFill(0xF3, 0xF7, 0xFB);
const QColor frame(0xBD, 0xBD, 0xBD);
// Stands for a missing value in labels, dates and the correction reason.
const QString dash = QStringLiteral("-");

// A code without an entry is returned unchanged, so it stays readable in the report instead of
// vanishing. With the status table, "paid" gives "Bezahlt", an unlisted code gives itself and an
// empty one gives the dash.
QString labelOf(const QHash<QString, QString>& table, const QString& value)
{
    if (value.isEmpty())
        return dash;
    return table.value(value, value);
}

// A missing key or a value that is no list gives no rows, which the sections treat as "nothing
// recorded". An element that is no map becomes an empty row and still counts.
ZarnRows listOf(const ZarnRow& data, const char* key)
{
    ZarnRows rows;
    for (const QVariant& row : data.value(QString::fromLatin1(key)).toList())
        rows.append(ZarnRow(row.toMap()));
    return rows;
}

ReportBlock text(const QString& value, double size = 12, bool bold = false, const QColor& colour = Qt::black,
                 ReportAlign align = ReportAlign::left)
{
    return ReportBlock::text(value, {.size = size, .color = colour, .bold = bold}, {.align = align});
}

// A section: its heading and the content, 18 pt below the section before.
QList<ReportBlock> section(const QString& heading, const ReportBlock& content, double below = 6)
{
    // The heading is tied to its content so that a page break does not leave it alone at the foot
    // of a page.
    return {ReportBlock::keepWithNext(text(heading, 13, true, accent).padded(0, 18, 0, below)), content};
}

// The size applies to the body cells only; header cells stay at 9.6 bold. Columns, head and each
// row are matched by position, so a caller that adds a column has to extend all three.
ReportBlock table(const QList<ReportTableColumn>& columns, const QStringList& head, const QList<QStringList>& rows,
                  double size = 8)
{
    ReportTable result;
    result.columns = columns;
    for (const QString& cell : head)
        result.header.append(text(cell, 9.6, true));
    for (const QStringList& row : rows) {
        QList<ReportBlock> cells;
        for (const QString& cell : row)
            cells.append(text(cell, size));
        result.rows.append(cells);
    }
    result.headerFill = headFill;
    return ReportBlock::table(result);
}

ReportBlock band(const QString& label, const QColor& colour, const QColor& fill)
{
    return ReportBlock::box(text(label, 12, true, colour, ReportAlign::center),
                            {.fill = fill, .insets = QMarginsF(8, 6, 8, 6)})
        .padded(0, 0, 0, 10);
}

// The summary box line: label filling the free width, value after it; both bold when strong.
ReportBlock row(const QString& label, const QString& value, bool strong = false)
{
    return ReportBlock::row({ReportRowItem::flex(1, text(label, 12, strong)),
                             ReportRowItem::natural(text(value, 12, strong, Qt::black, ReportAlign::right))})
        .padded(0, 3, 0, 3);
}

QString statusCell(const ZarnRow& event)
{
    const QString from = event.text(QStringLiteral("from_status"));
    const QString to = event.text(QStringLiteral("to_status"));
    // Events that change no status get an empty cell. If just one side is missing, the dash fills
    // it: an empty start and "received" give "- -> Eingegangen".
    if (from.isEmpty() && to.isEmpty())
        return QString();
    return InvoiceAuditPdfService::statusLabel(from) + QStringLiteral(" -> ") + InvoiceAuditPdfService::statusLabel(to);
}

QList<ReportBlock> body(const InvoiceAuditProtocol& protocol)
{
    const ZarnRow& invoice = protocol.data;
    const QString& currency = protocol.currency;
    // Holds references to the protocol's currency, which is fine because the lambda is used only
    // while body() runs. All amounts, also those of payments and credits, are printed in this one
    // currency.
    const auto money = [&](const ZarnRow& row, const char* key) {
        return InvoiceAuditPdfService::money(row.value(QString::fromLatin1(key)), currency);
    };
    QList<ReportBlock> content;
    // Comes before the status band, so a broken chain is the first thing on the page; both bands
    // can appear together.
    if (!protocol.findings.isEmpty())
        content.append(band(QStringLiteral("PRÜFKETTE VERLETZT – DATEN NACHTRÄGLICH VERÄNDERT"), red, lightRed));
    const QString status = invoice.text(QStringLiteral("status"));
    // The draft band is the fallback: besides the early states, an empty or unknown status also
    // gets it. Only approved, partially paid and paid invoices carry no status band, so a new
    // released status has to be added to this condition.
    if (status == u"cancelled")
        content.append(band(QStringLiteral("STORNIERT"), red, lightRed));
    else if (status != u"approved" && status != u"partially_paid" && status != u"paid")
        content.append(band(QStringLiteral("ENTWURF - NICHT FREIGEGEBEN"), amber, lightAmber));

    const QString type = invoice.text(QStringLiteral("invoice_type"));
    const QString number = invoice.text(QStringLiteral("invoice_no"));
    // Missing parts are replaced one by one: without a type and a number, an invoice with the code
    // "R-7" is titled "Rechnung R-7".
    content.append(text((type.isEmpty() ? QStringLiteral("Rechnung") : type) + QLatin1Char(' ') +
                            (number.isEmpty() ? invoice.text(QStringLiteral("code")) : number),
                        18, true));
    content.append(text(invoice.text(QStringLiteral("contract_code")) + QStringLiteral(" - ") +
                            invoice.text(QStringLiteral("bidder_name")),
                        12, false, grey)
                       .padded(0, 2, 0, 10));

    // May be null. The replacement is an integer 0, which avoids the ".0" that plain() adds to
    // whole floating-point numbers; a rate stored as the real number 19 shows as "19.0 %".
    const QVariant vat = invoice.value(QStringLiteral("vat_pct"));
    // The figures are printed as stored and not recalculated, so the box shows what was saved even
    // if the sums do not add up. The minus before discount and previous invoices is plain text and
    // expects positive amounts.
    content.append(ReportBlock::box(
        ReportBlock::column({
            row(QStringLiteral("Status"), InvoiceAuditPdfService::statusLabel(status), true),
            row(QStringLiteral("Rechnungsdatum"),
                InvoiceAuditPdfService::date(invoice.value(QStringLiteral("invoice_date")))),
            row(QStringLiteral("Fälligkeit"), InvoiceAuditPdfService::date(invoice.value(QStringLiteral("due_date")))),
            row(QStringLiteral("Leistungsstand netto"), money(invoice, "performance_net")),
            row(QStringLiteral("Nachlass"), QStringLiteral("- ") + money(invoice, "discount_amount")),
            row(QStringLiteral("Vorrechnungen netto"), QStringLiteral("- ") + money(invoice, "previous_invoices_net")),
            row(QStringLiteral("Diese Rechnung netto"), money(invoice, "amount"), true),
            row(QStringLiteral("Umsatzsteuer (%1 %)")
                    .arg(InvoiceAuditPdfService::plain(vat.isNull() ? QVariant(0) : vat)),
                money(invoice, "vat_amount")),
            row(QStringLiteral("Rechnung brutto"), money(invoice, "gross_amount"), true),
            row(QStringLiteral("Skonto"), money(invoice, "skonto_amount")),
            row(QStringLiteral("Zahlbetrag"), money(invoice, "payable_gross"), true),
            row(QStringLiteral("Bezahlt"), money(invoice, "paid_amount"), true),
        }),
        {.fill = summaryFill, .radius = 5, .insets = QMarginsF(12, 12, 12, 12)}));

    // The builder is called at once and only when there are rows, so the builders below may
    // capture local variables by reference.
    const auto orEmpty = [](const ZarnRows& rows, const QString& empty, const std::function<ReportBlock()>& make) {
        return rows.isEmpty() ? text(empty) : make();
    };
    const ZarnRows deductions = listOf(invoice, "deductions");
    content << section(
        QStringLiteral("Abzüge und Umlagen"), orEmpty(deductions, QStringLiteral("Keine Abzüge erfasst."), [&] {
            QList<QStringList> rows;
            // Only "fixed" prints a word in the type column; any other calculation type is shown
            // as its rate, for example "2.5 %". The amount comes from the row in both cases.
            for (const ZarnRow& d : deductions)
                rows.append(
                    {d.text(QStringLiteral("label")),
                     d.text(QStringLiteral("calc_type")) == u"fixed"
                         ? QStringLiteral("Fixbetrag")
                         : InvoiceAuditPdfService::plain(d.value(QStringLiteral("rate"))) + QStringLiteral(" %"),
                     InvoiceAuditPdfService::basisLabel(d.text(QStringLiteral("basis"))), money(d, "amount")});
            // The flex values share the width: 3 of 7.5 parts, or 40 percent, go to the
            // description.
            return table({ReportTableColumn::flex(3), ReportTableColumn::flex(1), ReportTableColumn::flex(2),
                          ReportTableColumn::flex(1.5)},
                         {QStringLiteral("Bezeichnung"), QStringLiteral("Art"), QStringLiteral("Basis"),
                          QStringLiteral("Betrag")},
                         rows);
        }));
    const ZarnRows payments = listOf(invoice, "payments");
    content << section(
        QStringLiteral("Zahlungsbuchungen"), orEmpty(payments, QStringLiteral("Noch keine Zahlung gebucht."), [&] {
            QList<QStringList> rows;
            // Rows keep the order in which the repository delivers them; the booking number is
            // printed, not used for sorting.
            for (const ZarnRow& p : payments)
                rows.append({InvoiceAuditPdfService::plain(p.value(QStringLiteral("booking_no"))),
                             InvoiceAuditPdfService::date(p.value(QStringLiteral("payment_date"))), money(p, "amount"),
                             money(p, "skonto_amount"), p.text(QStringLiteral("note"))});
            // The number column has a fixed width, and the other four share what remains.
            return table({ReportTableColumn::fixed(40), ReportTableColumn::flex(1), ReportTableColumn::flex(1.4),
                          ReportTableColumn::flex(1.2), ReportTableColumn::flex(2)},
                         {QStringLiteral("Nr."), QStringLiteral("Datum"), QStringLiteral("Betrag"),
                          QStringLiteral("Skonto"), QStringLiteral("Vermerk")},
                         rows);
        }));
    const ZarnRows credits = listOf(invoice, "credits");
    content << section(
        QStringLiteral("Gutschriften"), orEmpty(credits, QStringLiteral("Keine Gutschrift erfasst."), [&] {
            QList<QStringList> rows;
            // Amounts appear with the sign they are stored with; unlike the discount line in the
            // summary, no minus is put in front.
            for (const ZarnRow& c : credits)
                rows.append({c.text(QStringLiteral("credit_no")),
                             InvoiceAuditPdfService::date(c.value(QStringLiteral("credit_date"))),
                             c.text(QStringLiteral("reason")), money(c, "net_amount"), money(c, "vat_amount"),
                             money(c, "gross_amount")});
            return table({ReportTableColumn::flex(1), ReportTableColumn::flex(1), ReportTableColumn::flex(2),
                          ReportTableColumn::flex(1.2), ReportTableColumn::flex(1.2), ReportTableColumn::flex(1.2)},
                         {QStringLiteral("Nummer"), QStringLiteral("Datum"), QStringLiteral("Grund"),
                          QStringLiteral("Netto"), QStringLiteral("USt."), QStringLiteral("Brutto")},
                         rows);
        }));
    const ZarnRows snapshots = listOf(invoice, "snapshots");
    content << section(
        QStringLiteral("Freigabe-Snapshots"),
        orEmpty(snapshots, QStringLiteral("Noch kein Freigabe-Snapshot vorhanden."), [&] {
            QList<ReportBlock> boxes;
            // Each snapshot gets a framed box instead of a table row, which leaves the long
            // checksum the full width at size 7. The checksum is printed as stored and not
            // computed here.
            for (const ZarnRow& s : snapshots)
                boxes.append(ReportBlock::box(
                    ReportBlock::column(
                        {text(QStringLiteral("Version ") +
                                  InvoiceAuditPdfService::plain(s.value(QStringLiteral("version_no"))) +
                                  QStringLiteral(" - ") +
                                  InvoiceAuditPdfService::snapshotTypeLabel(s.text(QStringLiteral("snapshot_type"))) +
                                  QStringLiteral(" - ") +
                                  InvoiceAuditPdfService::date(s.value(QStringLiteral("created_at"))),
                              12, true),
                         text(QStringLiteral("SHA-256: ") + s.text(QStringLiteral("checksum")), 7)},
                        2),
                    {.border = frame, .borderWidth = 1, .insets = QMarginsF(8, 6, 8, 6)}));
            return ReportBlock::column(boxes, 5);
        }));
    const ZarnRows audit = listOf(invoice, "audit");
    content << section(
        QStringLiteral("Rechnungs-Auditprotokoll"),
        orEmpty(audit, QStringLiteral("Noch keine Auditereignisse vorhanden."), [&] {
            QList<QStringList> rows;
            for (const ZarnRow& e : audit) {
                // May be empty; the table then names the local user instead of leaving the cell
                // blank.
                const QString by = e.text(QStringLiteral("created_by"));
                // The flag adds hours and minutes, because several events can fall on one day.
                rows.append({InvoiceAuditPdfService::plain(e.value(QStringLiteral("sequence_no"))),
                             InvoiceAuditPdfService::date(e.value(QStringLiteral("created_at")), true),
                             by.isEmpty() ? QStringLiteral("Lokaler Benutzer") : by,
                             InvoiceAuditPdfService::eventLabel(e.text(QStringLiteral("event_type"))), statusCell(e)});
            }
            // Five columns, two of them fixed, share the page here, hence the smaller body size of
            // 7 instead of the default 8.
            return table({ReportTableColumn::fixed(30), ReportTableColumn::fixed(80), ReportTableColumn::flex(1.2),
                          ReportTableColumn::flex(1.6), ReportTableColumn::flex(1.4)},
                         {QStringLiteral("Nr."), QStringLiteral("Zeitpunkt"), QStringLiteral("Benutzer"),
                          QStringLiteral("Ereignis"), QStringLiteral("Status")},
                         rows, 7);
        }));
    // Uses the same condition as the band at the top, so the opening and this closing statement
    // cannot contradict each other. An invoice without events or findings still gets the line,
    // with zeros as counts.
    if (protocol.findings.isEmpty()) {
        content.append(text(QStringLiteral("Prüfkette geprüft: %1 Ereignisse, %2 Snapshots und %3 Freigaben "
                                           "unverändert.")
                                .arg(audit.size())
                                .arg(snapshots.size())
                                .arg(protocol.approvals),
                            9, false, grey)
                           .padded(0, 6, 0, 0));
    } else {
        // Each finding stands on its own line in the wording of the chain check.
        for (const QString& finding : protocol.findings)
            content.append(text(finding, 9, true, red).padded(0, 4, 0, 0));
    }
    const QString corrects = invoice.text(QStringLiteral("corrects_invoice_id"));
    if (!corrects.isEmpty()) {
        const QString reason = invoice.text(QStringLiteral("correction_reason"));
        // The gap is -6: it takes back part of the 18 pt that section() puts above its heading, so
        // 12 pt remain.
        content << ReportBlock::gap(12 - 18)
                << section(QStringLiteral("Korrekturbezug"),
                           text(QStringLiteral("Originalrechnung: ") + corrects + QStringLiteral("\nGrund: ") +
                                (reason.isEmpty() ? dash : reason)));
    }
    const QString note = invoice.text(QStringLiteral("note"));
    // Trimming serves only the test for blank text; a real note is printed as entered, including
    // its line breaks and outer spaces.
    content << section(QStringLiteral("Prüfvermerk"),
                       text(note.trimmed().isEmpty() ? QStringLiteral("Kein Prüfvermerk hinterlegt.") : note), 5);
    return content;
}

} // namespace invoice_audit_layout

namespace L = invoice_audit_layout;

QString InvoiceAuditPdfService::statusLabel(const QString& status)
{
    // Built once on first use. C++ makes this initialisation thread-safe, so protocols generated
    // at the same time can share the table.
    static const QHash<QString, QString> labels{{QStringLiteral("received"), QStringLiteral("Eingegangen")},
                                                {QStringLiteral("in_review"), QStringLiteral("In Prüfung")},
                                                {QStringLiteral("corrected"), QStringLiteral("Korrigiert")},
                                                {QStringLiteral("approved"), QStringLiteral("Freigegeben")},
                                                {QStringLiteral("partially_paid"), QStringLiteral("Teilbezahlt")},
                                                {QStringLiteral("paid"), QStringLiteral("Bezahlt")},
                                                {QStringLiteral("cancelled"), QStringLiteral("Storniert")}};
    return L::labelOf(labels, status);
}

QString InvoiceAuditPdfService::eventLabel(const QString& type)
{
    // A new event type needs an entry here, otherwise the audit table prints its raw code.
    static const QHash<QString, QString> labels{
        {QStringLiteral("document_version_added"), QStringLiteral("Dokumentversion hinzugefügt")},
        {QStringLiteral("protocol_generated"), QStringLiteral("Prüfprotokoll erzeugt")},
        {QStringLiteral("status_changed"), QStringLiteral("Status geändert")},
        {QStringLiteral("status_confirmed"), QStringLiteral("Status bestätigt")},
        {QStringLiteral("accounting_updated"), QStringLiteral("Rechnungsprüfung gespeichert")},
        {QStringLiteral("correction_created"), QStringLiteral("Korrekturrechnung erstellt")},
        {QStringLiteral("created_as_correction"), QStringLiteral("Als Korrekturrechnung erstellt")},
        {QStringLiteral("superseded"), QStringLiteral("Durch Korrekturrechnung ersetzt")},
        {QStringLiteral("credit_note_created"), QStringLiteral("Gutschrift erfasst")},
        {QStringLiteral("payment_reversed"), QStringLiteral("Zahlung storniert")},
        {QStringLiteral("invoice_cancelled"), QStringLiteral("Rechnung storniert")}};
    return L::labelOf(labels, type);
}

QString InvoiceAuditPdfService::snapshotTypeLabel(const QString& type)
{
    static const QHash<QString, QString> labels{{QStringLiteral("approval"), QStringLiteral("Freigabe")},
                                                {QStringLiteral("credit_note"), QStringLiteral("Gutschrift")},
                                                {QStringLiteral("cancellation"), QStringLiteral("Storno")}};
    return L::labelOf(labels, type);
}

QString InvoiceAuditPdfService::basisLabel(const QString& basis)
{
    // Used for deductions; one without a basis shows the dash.
    static const QHash<QString, QString> labels{
        {QStringLiteral("performance_net"), QStringLiteral("Leistungsstand netto")},
        {QStringLiteral("after_discount"), QStringLiteral("Nach Nachlass")},
        {QStringLiteral("custom"), QStringLiteral("Eigene Bemessungsgrundlage")}};
    return L::labelOf(labels, basis);
}

// When no number can be read, the result is a formatted zero, so a missing amount and a real 0
// look the same in the report.
QString InvoiceAuditPdfService::money(const QVariant& value, const QString& currency)
{
    return ZarnFormat::money(ZarnValue::optReal(value).value_or(0.0), currency);
}

QString InvoiceAuditPdfService::date(const QVariant& value, bool withTime)
{
    const QString raw = ZarnValue::text(value).trimmed();
    const std::optional<ZarnDateTime> parsed = raw.isEmpty() ? std::nullopt : ZarnDateTime::parse(raw);
    // Covers both an empty value and text that cannot be parsed, so a bad date does not stop the
    // report.
    if (!parsed)
        return L::dash;
    // The conversion to local time comes before formatting and can move the day: 23:30 UTC on 31
    // December prints as 1 January in a zone one hour ahead.
    const QDateTime local = parsed->toLocal().toQDateTime();
    return local.toString(withTime ? QStringLiteral("dd.MM.yyyy HH:mm") : QStringLiteral("dd.MM.yyyy"));
}

// Prints a value without money or date formatting. Null gives empty text rather than the dash, and
// integers keep their form, so a booking number 3 stays "3".
QString InvoiceAuditPdfService::plain(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // Fifteen significant digits hide binary rounding noise: the sum of 0.1 and 0.2 prints as
        // "0.3".
        QString text = QString::number(number, 'g', 15);
        // Marks whole floating-point numbers as such: 19 becomes "19.0", while 2.5 is left alone.
        // Exponent forms like "1e+20", infinity and NaN are excluded because the suffix would
        // spoil them.
        if (std::isfinite(number) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
            text += QStringLiteral(".0");
        return text;
    }
    return ZarnValue::text(value);
}

QString InvoiceAuditPdfService::fileName(const ZarnRow& invoice, const ZarnDateTime& now)
{
    QString key = invoice.text(QStringLiteral("invoice_no"));
    // A number made only of spaces counts as missing, as it would turn into nothing but
    // underscores below.
    if (key.trimmed().isEmpty())
        key = invoice.text(QStringLiteral("code"));
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    // Each character outside the set becomes one underscore, so "RE 2024/07" gives "RE_2024_07".
    // Umlauts are replaced too, and different numbers can end up with the same key.
    key.replace(unsafe, QStringLiteral("_"));
    // UTC with milliseconds keeps the names in time order even across a clock change, when local
    // hours repeat.
    const QDateTime utc = now.toUtc().toQDateTime();
    return QStringLiteral("Rechnungspruefprotokoll_") + key + QLatin1Char('_') +
           utc.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) + QStringLiteral(".pdf");
}

QString InvoiceAuditPdfService::freePath(const QString& folder, const QString& fileName)
{
    // Cuts off ".pdf", so the name passed in has to end with a four-character extension.
    const QString stem = fileName.chopped(4);
    QString path = ZarnPath::join(folder, fileName);
    // Counting starts at 2 because the plain name is the first: "a.pdf" taken gives "a_2.pdf",
    // then "a_3.pdf".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = ZarnPath::join(folder, stem + QStringLiteral("_%1.pdf").arg(n));
    return path;
}

InvoiceAuditProtocol InvoiceAuditPdfService::load(const QString& invoiceId)
{
    InvoiceAuditProtocol protocol;
    protocol.data = repository.avaInvoiceProtocolData(invoiceId);
    // Read by a separate query; the rows feed the chain check, and only their count is kept for
    // the closing line.
    const ZarnRows approvals = repository.avaInvoiceApprovalRows(invoiceId);
    protocol.approvals = static_cast<int>(approvals.size());
    // Checks the same event and snapshot rows that the report prints later, so the verdict refers
    // to what the reader sees.
    protocol.findings =
        InvoiceAuditChain::verify(L::listOf(protocol.data, "audit"), L::listOf(protocol.data, "snapshots"), approvals);
    const QString project = protocol.data.text(QStringLiteral("project_id"));
    // Without a profile the protocol keeps its default currency. Otherwise the code is normalised,
    // so " chf " becomes "CHF"; an empty code or a bare euro sign also leaves the default in
    // place.
    if (const auto profile = UnifiedCoreRepository(database).loadProjectProfile(project)) {
        const QString code = profile->currency().trimmed().toUpper();
        if (!code.isEmpty() && code != QStringLiteral("\u20ac"))
            protocol.currency = code;
    }
    return protocol;
}

QByteArray InvoiceAuditPdfService::render(const InvoiceAuditProtocol& protocol)
{
    ReportDocument document(
        QStringLiteral("ZARNOVA Rechnungsprüfprotokoll ") + protocol.data.text(QStringLiteral("invoice_no")),
        QStringLiteral("ZARNOVA"), ReportTheme::of(PdfFonts::builtInAsIs(QStringLiteral("Helvetica")), 12, Qt::black));
    ReportSection pages;
    pages.format = ReportPageFormat::a4();
    pages.margins = QMarginsF(34, 34, 34, 34);
    // The empty flexible item takes the free width and pushes the two titles to the page edges.
    // The coloured rule is a filled box around a 1.5 pt gap.
    pages.header = [](int, int) {
        return ReportBlock::column(
            {ReportBlock::row({ReportRowItem::natural(L::text(QStringLiteral("ZARNOVA"), 20, true, L::accent)),
                               ReportRowItem::flex(1, ReportBlock()),
                               ReportRowItem::natural(L::text(QStringLiteral("RECHNUNGSPRÜFPROTOKOLL"), 10, true))},
                              ReportCross::center),
             ReportBlock::gap(10), ReportBlock::box(ReportBlock::gap(1.5), {.fill = L::accent}), ReportBlock::gap(12)});
    };
    // Read once before layout, so every page shows the same day even if midnight passes meanwhile.
    // The footer holds its own copy and does not depend on this variable.
    const QString today = ZarnClock::today().toString(QStringLiteral("dd.MM.yyyy"));
    pages.footer = [today](int page, int count) {
        return ReportBlock::row({ReportRowItem::flex(
                                     1, L::text(QStringLiteral("Automatisch erzeugt am ") + today, 8, false, L::grey)),
                                 ReportRowItem::natural(
                                     L::text(QStringLiteral("Seite %1 / %2").arg(page).arg(count), 8, false, L::grey))})
            .padded(0, 8, 0, 0);
    };
    pages.content = L::body(protocol);
    // The section is moved into the document, so everything has to be set on it before this point.
    document.addSection(std::move(pages));
    return document.save();
}

QString InvoiceAuditPdfService::generateNow(const QString& invoiceId)
{
    // The data are read before the new protocol is recorded, so this PDF cannot contain the record
    // of its own creation.
    const InvoiceAuditProtocol protocol = load(invoiceId);
    const QByteArray pdf = render(protocol);
    const QString folder = ZarnPath::join(database.dataDirectory(), QStringLiteral("invoice_protocols"));
    // mkpath also succeeds when the folder already exists, so only a real failure throws.
    if (!QDir().mkpath(folder))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(folder));
    const QString path = freePath(folder, fileName(protocol.data, ZarnClock::nowUtc()));
    QString error;
    // Works through a return value and an error text; turning it into an exception gives callers
    // one way of failing.
    if (!ZarnPlatform::writeFileAtomically(path, pdf, &error))
        throw ZarnError(error);
    // Comes last, so a failed rendering or write leaves no record pointing to a file that does not
    // exist.
    repository.recordAvaInvoiceProtocol(invoiceId, path);
    return path;
}

// Runs generateNow() as a job and reports through one of two callbacks: the path on success, a
// readable message when an exception was thrown.
void InvoiceAuditPdfService::generate(QObject* context, const QString& invoiceId,
                                      std::function<void(const QString&)> done,
                                      std::function<void(const QString&)> failed)
{
    ZarnAsync::run(
        context,
        [repository = &repository, database = &database, invoiceId] {
            return InvoiceAuditPdfService(*repository, *database).generateNow(invoiceId);
        },
        [done = std::move(done)](const QString& path) { done(path); },
        [failed = std::move(failed)](const std::exception_ptr& error) { failed(ZarnFailure::message(error)); });
}
