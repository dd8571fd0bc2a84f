/*
 * Gathers a project's controlling figures, changes and invoices and sets them as a landscape PDF.
 * CostReportData::load derives the cost system from the project profile, reads the rows for it and
 * keeps those with an amount; CostReportPdf::build then works from that loaded data. The tiles at
 * the top and the sum row of the position table both add up the same kept rows through
 * CostReportData::sum, so their totals agree. Changes and invoices come from separate lists and
 * get their tables only when there are entries.
 */
#include "core/reports/cost_report.h"

#include "core/ava/execution_status.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_format.h"
#include "core/reports/report_files.h"
#include "core/reports/report_pdf_kit.h"

#include <array>
#include <cmath>

namespace {

// Expects the short codes that systemFor returns, in capitals. Whatever does not match gets the
// in-house name, which is also the label for "ZARNOVA".
QString systemLabel(const QString& system)
{
    if (system == QLatin1String("OENORM"))
        return QStringLiteral("ÖNORM B 1801");
    if (system == QLatin1String("DIN"))
        return QStringLiteral("DIN 276");
    if (system == QLatin1String("BKP"))
        return QStringLiteral("BKP / eBKP");
    return QStringLiteral("ZARNOVA-Kostenstruktur");
}

// "submitted" and "open" read the same in the report. Codes not listed here go to the general
// ExecutionStatus labels.
QString changeStatusLabel(const QString& status)
{
    if (status == QLatin1String("approved"))
        return QStringLiteral("Genehmigt");
    if (status == QLatin1String("rejected"))
        return QStringLiteral("Abgelehnt");
    if (status == QLatin1String("submitted") || status == QLatin1String("open"))
        return QStringLiteral("Offen");
    if (status == QLatin1String("draft"))
        return QStringLiteral("Entwurf");
    return ExecutionStatus::label(status);
}

// Kept apart from the change labels because the same code reads differently: "approved" is
// "Freigegeben" here but "Genehmigt" for a change, and "open" is "Eingegangen" here but "Offen"
// there. Several codes share one label, such as "checking" and "in_review".
QString invoiceStatusLabel(const QString& status)
{
    if (status == QLatin1String("received") || status == QLatin1String("open"))
        return QStringLiteral("Eingegangen");
    if (status == QLatin1String("checking") || status == QLatin1String("in_review"))
        return QStringLiteral("In Prüfung");
    if (status == QLatin1String("checked"))
        return QStringLiteral("Geprüft");
    if (status == QLatin1String("approved"))
        return QStringLiteral("Freigegeben");
    if (status == QLatin1String("partially_paid"))
        return QStringLiteral("Teilweise bezahlt");
    if (status == QLatin1String("paid"))
        return QStringLiteral("Bezahlt");
    if (status == QLatin1String("rejected"))
        return QStringLiteral("Abgelehnt");
    // The other statuses ("cancelled", "corrected") read as every list shows them.
    return ExecutionStatus::label(status);
}

// The amounts that decide in load whether a row is worth printing. A row whose only amount is in a
// field missing from this list is dropped, so a new amount column has to be added here too.
const std::array<double ControllingRow::*, 9> amountFigures{
    &ControllingRow::budget,          &ControllingRow::costCalculation, &ControllingRow::contractAmount,
    &ControllingRow::approvedChanges, &ControllingRow::openChanges,     &ControllingRow::dayworkAmount,
    &ControllingRow::forecast,        &ControllingRow::invoicesChecked, &ControllingRow::paid};

// The three tables share one look: blue head, shaded every other row, rules between rows only.
class Tables {
public:
    // Keeps a reference to the kit but its own copy of the currency, so the kit must outlive this
    // object. In build both are locals and the kit is declared first.
    Tables(const ReportPdfKit& kit, const QString& currency) : m_kit(kit), m_currency(currency) {}

    // White text, readable only on the dark header fill that table sets.
    ReportBlock head(const QString& text, bool right) const
    {
        return ReportBlock::text(m_kit.t(text), {.size = 7, .color = Qt::white, .bold = true},
                                 {.align = right ? ReportAlign::right : ReportAlign::left});
    }
    ReportBlock cell(const QString& text, bool right = false, bool bold = false) const
    {
        return ReportBlock::text(m_kit.t(text), {.size = 7, .bold = bold},
                                 {.align = right ? ReportAlign::right : ReportAlign::left});
    }
    // Right-aligned so that amounts line up. dash is handed on to ZarnFormat::money; position rows
    // and invoices pass true, the sum row and the changes pass false.
    ReportBlock money(double value, bool dash, bool bold = false) const
    {
        return cell(ZarnFormat::money(value, m_currency, dash), true, bold);
    }
    // Columns, header and each row must have the same number of cells in the same order; nothing
    // here checks it.
    ReportBlock table(const QList<ReportTableColumn>& columns, const QList<ReportBlock>& header,
                      const QList<QList<ReportBlock>>& rows) const
    {
        ReportTable table;
        table.columns = columns;
        table.header = header;
        table.rows = rows;
        table.insets = QMarginsF(4, 3.5, 4, 3.5);
        table.headerFill = m_kit.primary();
        table.alternateFill = ReportColours::shade;
        table.lines = ReportTable::Lines::rows;
        table.cellAlign = ReportCross::center;
        return ReportBlock::table(table);
    }

private:
    const ReportPdfKit& m_kit;
    QString m_currency;
};

// A key missing from the row reaches ZarnValue::text as an invalid QVariant.
QString text(const QVariantMap& row, const char* key)
{
    return ZarnValue::text(row.value(QLatin1String(key)));
}

// One row per kept position and a bold sum row at the end. The sum row is an ordinary table row,
// so it takes part in the alternating shading.
ReportBlock positionTable(const Tables& t, const CostReportData& data)
{
    QList<QList<ReportBlock>> rows;
    for (const ControllingRow& row : data.rows) {
        rows.append({t.cell(row.displayCode), t.cell(row.displayTitle), t.money(row.budget, true),
                     t.money(row.contractAmount, true), t.money(row.approvedChanges + row.openChanges, true),
                     t.money(row.forecast, true), t.money(row.variance, true), t.money(row.invoicesChecked, true),
                     t.money(row.paid, true)});
    }
    // Held in variables because both are needed twice: in their own columns and for the deviation.
    const double budget = data.sum(&ControllingRow::budget);
    const double forecast = data.sum(&ControllingRow::forecast);
    // The total deviation is the difference of the two sums, not a sum of the rows' variances:
    // budget 100 and forecast 120 give 20, so a positive figure means over budget. Approved and
    // open changes are merged into one column, as in the rows above.
    rows.append(
        {t.cell(QString()), t.cell(QStringLiteral("Summe"), false, true), t.money(budget, false, true),
         t.money(data.sum(&ControllingRow::contractAmount), false, true),
         t.money(data.sum(&ControllingRow::approvedChanges) + data.sum(&ControllingRow::openChanges), false, true),
         t.money(forecast, false, true), t.money(forecast - budget, false, true),
         t.money(data.sum(&ControllingRow::invoicesChecked), false, true),
         t.money(data.sum(&ControllingRow::paid), false, true)});
    // Code and title are set here and the seven amount columns in the loop, which makes nine, the
    // same as the cells in each row.
    QList<ReportTableColumn> columns{ReportTableColumn::fixed(48), ReportTableColumn::flex(2.6)};
    QList<ReportBlock> header{t.head(QStringLiteral("Code"), false), t.head(QStringLiteral("Bezeichnung"), false)};
    // Width and caption are added in one pass so they cannot drift apart. The captions contain
    // umlauts, so they need fromUtf8; reading them as Latin-1 would garble "Nachträge".
    for (const char* caption : {"Budget", "Auftrag", "Nachträge", "Prognose", "Abweichung", "Geprüft", "Bezahlt"}) {
        columns.append(ReportTableColumn::flex(1));
        header.append(t.head(QString::fromUtf8(caption), true));
    }
    return t.table(columns, header, rows);
}

// Lists the entries as loaded, without filtering by status, so a rejected or draft change appears
// with its amount beside its label.
ReportBlock changeTable(const Tables& t, const CostReportData& data)
{
    QList<QList<ReportBlock>> rows;
    for (const ZarnRow& row : data.changes) {
        rows.append({t.cell(text(row, "code")), t.cell(text(row, "title")), t.cell(text(row, "bidder_name")),
                     t.cell(text(row, "contract_code")), t.cell(changeStatusLabel(text(row, "status"))),
                     t.money(CostReportData::n(row, QStringLiteral("amount")), false)});
    }
    // The fixed columns take 48 + 60 + 64 + 80 = 252. The title and the company share the rest at
    // 2.4 to 1.4.
    return t.table({ReportTableColumn::fixed(48), ReportTableColumn::flex(2.4), ReportTableColumn::flex(1.4),
                    ReportTableColumn::fixed(60), ReportTableColumn::fixed(64), ReportTableColumn::fixed(80)},
                   {t.head(QStringLiteral("Nr."), false), t.head(QStringLiteral("Bezeichnung"), false),
                    t.head(QStringLiteral("Firma"), false), t.head(QStringLiteral("Auftrag"), false),
                    t.head(QStringLiteral("Status"), false), t.head(QStringLiteral("Betrag"), true)},
                   rows);
}

// Shows the approved net amount next to the amount paid, so a partial payment can be seen within
// one row.
ReportBlock invoiceTable(const Tables& t, const CostReportData& data)
{
    QList<QList<ReportBlock>> rows;
    for (const ZarnRow& row : data.invoices) {
        // Type and number are joined only where filled: "SR" and "12" give "SR 12", and a missing
        // type gives "12" without a leading space.
        QStringList name;
        for (const char* key : {"invoice_type", "invoice_no"}) {
            const QString part = text(row, key);
            if (!part.trimmed().isEmpty())
                name.append(part);
        }
        // An empty date is caught here and shown as a dash, so the formatter only gets text that
        // is not empty.
        const QString date = text(row, "invoice_date");
        rows.append({t.cell(text(row, "code")), t.cell(name.join(QLatin1Char(' '))), t.cell(text(row, "bidder_name")),
                     t.cell(date.isEmpty() ? QStringLiteral("–") : ZarnFormat::date(date)),
                     t.cell(invoiceStatusLabel(text(row, "status"))),
                     t.money(CostReportData::n(row, QStringLiteral("approved_net")), true),
                     t.money(CostReportData::n(row, QStringLiteral("paid_amount")), true)});
    }
    // Seven equal columns; the count must follow the header and the rows if one is added.
    QList<ReportTableColumn> columns;
    for (int i = 0; i < 7; ++i)
        columns.append(ReportTableColumn::flex(1));
    return t.table(columns,
                   {t.head(QStringLiteral("Nr."), false), t.head(QStringLiteral("Rechnung"), false),
                    t.head(QStringLiteral("Firma"), false), t.head(QStringLiteral("Datum"), false),
                    t.head(QStringLiteral("Status"), false), t.head(QStringLiteral("Freigegeben (netto)"), true),
                    t.head(QStringLiteral("Bezahlt"), true)},
                   rows);
}

} // namespace

// The system has to be settled first, because the rows are requested for it. Changes and invoices
// are read for the whole project and do not depend on the system or on which rows are kept.
CostReportData CostReportData::load(const QString& projectId)
{
    ZarnDatabase& database = ZarnDatabase::instance();
    // A project may have no profile. systemFor then gets a null string, matches none of its codes
    // and returns "ZARNOVA".
    const auto profile = UnifiedCoreRepository(database).loadProjectProfile(projectId);
    CostReportData data;
    data.system = systemFor(profile ? profile->classificationSystem() : QString());
    // The rows ensure the project's cost structure first.
    CostControllingRepository repository(database);
    // Bound as non-const so that a kept row can be moved into the data instead of copied.
    for (ControllingRow& row : repository.controllingRows(5000, projectId, data.system)) {
        // Half a cent is the limit below which an amount rounds to 0,00: 0.004 does not count,
        // -0.01 does because of std::abs. Each figure is tested by itself, since in a sum +100 and
        // -100 would cancel and hide the row.
        const bool hasAmount =
            std::any_of(amountFigures.begin(), amountFigures.end(),
                        [&](double ControllingRow::*figure) { return std::abs(row.*figure) >= 0.005; });
        if (hasAmount)
            data.rows.append(std::move(row));
    }
    data.changes = repository.avaExecutionEntries(projectId, QStringLiteral("change"));
    data.invoices = repository.avaExecutionEntries(projectId, QStringLiteral("invoice"));
    return data;
}

// Reduces the spellings of a profile to the code used by the repository query and by systemLabel.
// Case is ignored: "din_276" becomes "DIN". Both "BKP" and "EBKP" become "BKP", and anything else
// falls back to the in-house structure.
QString CostReportData::systemFor(const QString& classificationSystem)
{
    const QString system = classificationSystem.toUpper();
    if (system == QLatin1String("OENORM_B1801") || system == QLatin1String("OENORM"))
        return QStringLiteral("OENORM");
    if (system == QLatin1String("DIN_276") || system == QLatin1String("DIN"))
        return QStringLiteral("DIN");
    if (system == QLatin1String("BKP") || system == QLatin1String("EBKP"))
        return QStringLiteral("BKP");
    return QStringLiteral("ZARNOVA");
}

// Numeric counterpart to the text helper, used for the amounts of changes and invoices.
double CostReportData::n(const QVariantMap& row, const QString& key)
{
    return ZarnValue::real(row.value(key));
}

// The member pointer picks the column, so one loop serves all totals: sum(&ControllingRow::paid)
// adds up what was paid. It covers only the rows load kept, and gives 0 when there are none.
double CostReportData::sum(double ControllingRow::*figure) const
{
    double total = 0;
    for (const ControllingRow& row : rows)
        total += row.*figure;
    return total;
}

// Takes all totals first, then builds the blocks from them. Data without rows still gives a
// complete report, with totals of 0 and a hint in place of the position table.
QByteArray CostReportPdf::build(const QString& creator, const ZarnDateTime& now, const QString& currency,
                                const CostReportData& data, const QString& location, const QString& projectName,
                                const QString& projectNumber)
{
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("kostenbericht"));
    ReportDocument document = kit.document(QStringLiteral("Kostenbericht ") + projectNumber, creator);
    const QColor blue = kit.primary();
    const QColor green = kit.accent();

    const double budget = data.sum(&ControllingRow::budget);
    const double contract = data.sum(&ControllingRow::contractAmount);
    const double approved = data.sum(&ControllingRow::approvedChanges);
    const double open = data.sum(&ControllingRow::openChanges);
    const double daywork = data.sum(&ControllingRow::dayworkAmount);
    const double forecast = data.sum(&ControllingRow::forecast);
    const double checked = data.sum(&ControllingRow::invoicesChecked);
    const double paid = data.sum(&ControllingRow::paid);
    // Positive when the forecast exceeds the budget: 104000 against 100000 gives 4000, shown with
    // a plus sign and in red.
    const double deviation = forecast - budget;
    const auto money = [&](double value) { return ZarnFormat::money(value, currency); };

    // Number and name always stand in the subtitle; only a blank location is left out, so no
    // separator trails at the end.
    QStringList subtitle{projectNumber, projectName};
    if (!location.trimmed().isEmpty())
        subtitle.append(location);

    // The colour tests use 0.005 rather than 0, so a tiny rounding remainder does not turn a tile
    // amber or red. The tile for changes shows approved and open together and goes amber only for
    // open ones; the facts below give the two apart.
    QList<ReportBlock> body{
        kit.title(QStringLiteral("Kostenbericht"), subtitle.join(QStringLiteral(" · "))),
        ReportBlock::gap(8),
        ReportBlock::row({
            kit.kpi(QStringLiteral("Budget"), money(budget), blue),
            kit.kpi(QStringLiteral("Aufträge"), money(contract), blue),
            kit.kpi(QStringLiteral("Nachträge"), money(approved + open), open > 0.005 ? ReportColours::amber : blue),
            kit.kpi(QStringLiteral("Prognose"), money(forecast), blue),
            kit.kpi(QStringLiteral("Abweichung zum Budget"),
                    (deviation > 0 ? QStringLiteral("+") : QString()) + money(deviation),
                    deviation > 0.005 ? ReportColours::red : green),
            kit.kpi(QStringLiteral("Rechnungen geprüft"), money(checked), blue),
        }),
        ReportBlock::gap(6),
        kit.facts(
            {{QStringLiteral("Stichtag"), ZarnFormat::date(now)},
             {QStringLiteral("Gliederung"), systemLabel(data.system)},
             {QStringLiteral("Nachträge offen / genehmigt"), money(open) + QStringLiteral(" / ") + money(approved)},
             {QStringLiteral("Regie · bezahlt"), money(daywork) + QStringLiteral(" · ") + money(paid)},
             {QStringLiteral("Erstellt von"), creator}},
            5),
        kit.section(QStringLiteral("Kosten je Position")),
    };
    const Tables tables(kit, currency);
    // Without this branch an empty project would get a table holding nothing but its sum row.
    if (data.rows.isEmpty()) {
        body.append(kit.paragraph(QStringLiteral("Noch keine Beträge erfasst – Budget, Vergabe und Rechnungen werden "
                                                 "unter AVA & Kosten gepflegt."),
                                  ReportColours::grey));
    } else {
        body.append(positionTable(tables, data));
    }
    // Independent of the rows above: a project without amounts in its positions can still list
    // changes or invoices.
    if (!data.changes.isEmpty()) {
        body.append(kit.section(QStringLiteral("Nachträge")));
        body.append(changeTable(tables, data));
    }
    if (!data.invoices.isEmpty()) {
        body.append(kit.section(QStringLiteral("Rechnungen")));
        body.append(invoiceTable(tables, data));
    }
    body.append(ReportBlock::gap(10));
    // The formula is only printed for the reader. Each row brings its forecast ready, so a change
    // to how it is calculated has to be repeated in this text.
    body.append(kit.paragraph(QStringLiteral("Prognose = Auftrag + Nachträge (genehmigt und offen) + Regie + "
                                             "Rückstellungen + Restkosten. Beträge netto."),
                              ReportColours::grey, 7));

    // The nine columns of the position table call for landscape. The header uses the same time as
    // "Stichtag", so both show one date.
    kit.addPages(document, ReportPdfKit::header(QStringLiteral("Kostenbericht"), projectNumber, now), body,
                 ReportPageFormat::a4Landscape());
    return document.save();
}

// Built from the project number and the date stamp, with no file extension added here.
QString CostReportPdf::fileName(const QString& projectNumber, const ZarnDateTime& now)
{
    return projectNumber + QStringLiteral("_Kostenbericht_") + ReportFiles::dateStamp(now);
}
