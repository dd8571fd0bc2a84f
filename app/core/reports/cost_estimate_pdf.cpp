/*
 * Lays out a calculated cost estimate as an A4 PDF and files it in the project's report folder.
 * write is the full path: it loads the kit, has build assemble the blocks and render them, and
 * stores the bytes under a name made from stage and date. Amounts arrive ready in CostResult; only
 * the group shares are worked out here. The cost table and the sums block both read that one
 * result, so they show the same net total.
 */
#include "core/reports/cost_estimate_pdf.h"

#include "core/format/zarn_format.h"
#include "core/reports/report_files.h"
#include "core/util/zarn_clock.h"

#include <QPainter>

namespace {

constexpr double cellSize = 8;
// Applied by each cell's own box, since the table's insets are set to zero.
const QMarginsF cellInsets(4, 3, 4, 3);

// The fill belongs to the cell, not to the row, so a shaded row needs the same fill passed for
// each of its cells. The default is an invalid colour.
ReportBlock cell(const ReportPdfKit& kit, const QString& text, ReportAlign align, bool bold = false,
                 const QColor& fill = {})
{
    // A blank cell keeps a line's height, so a filled row has no gaps.
    const QString shown = text.isEmpty() ? QStringLiteral("\u00a0") : text;
    const ReportBlock content = ReportBlock::text(kit.t(shown), {.size = cellSize, .bold = bold}, {.align = align});
    return ReportBlock::box(content, {.fill = fill, .insets = cellInsets});
}

// Only an absent value gives the substitute text; a stored 0 is printed as a number.
QString optionalNumber(const std::optional<double>& value, int decimals, const QString& none)
{
    return value ? ZarnFormat::number(*value, decimals) : none;
}

// The unit appears only together with a value, so an absent one reads "–" and not "– m²".
QString measured(const std::optional<double>& value, const QString& unit)
{
    return value ? ZarnFormat::number(*value, 2) + QStringLiteral(" ") + unit : QStringLiteral("–");
}

// Prints each group as a shaded row followed by its lines, in the order of the result. Columns,
// heads, alignments and the texts of both row kinds are matched by index, so a new column has to
// be added to all of them at the same place.
ReportBlock costTable(const ReportPdfKit& kit, const CostResult& result)
{
    const CostEstimate& e = result.estimate;
    const auto money = [&](double amount) { return CostCalculator::money(e.currency, amount); };
    const QColor shade = ReportColours::shade;
    ReportTable table;
    // The fixed columns take 48 + 52 + 48 + 56 + 72 + 40 = 316; the title gets the remaining
    // width.
    table.columns = {ReportTableColumn::fixed(48), ReportTableColumn::flex(1),   ReportTableColumn::fixed(52),
                     ReportTableColumn::fixed(48), ReportTableColumn::fixed(56), ReportTableColumn::fixed(72),
                     ReportTableColumn::fixed(40)};
    const QStringList heads{CostSystemInfo::groupWord(e.system),
                            QStringLiteral("Bezeichnung"),
                            QStringLiteral("Menge"),
                            QStringLiteral("Einheit"),
                            QStringLiteral("EP netto"),
                            QStringLiteral("Kosten netto"),
                            QStringLiteral("Anteil")};
    // Indexed by the header, the group rows and the lines alike, so it needs one entry for each of
    // the seven columns.
    const QList<ReportAlign> aligns{ReportAlign::left,  ReportAlign::left,  ReportAlign::right, ReportAlign::left,
                                    ReportAlign::right, ReportAlign::right, ReportAlign::right};
    for (qsizetype i = 0; i < heads.size(); ++i)
        table.header.append(cell(kit, heads[i], aligns[i], true, shade));
    // The cells bring their own padding. Insets here would add to it and leave unshaded gaps
    // around the filled boxes.
    table.insets = QMarginsF();
    table.lines = ReportTable::Lines::rows;
    table.lineColor = ReportColours::rule;
    table.lineWidth = 0.5;
    // Read once, as the base for all the group shares.
    const double net = result.net();
    for (const CostGroupTotal& group : result.groups) {
        // Quantity, unit and unit price stay empty because a group has none of its own; cell puts
        // a no-break space there, which keeps the shading continuous.
        const QStringList texts{
            group.code, group.title, {}, {}, {}, money(group.total), CostEstimatePdf::share(group.total, net)};
        QList<ReportBlock> row;
        for (qsizetype i = 0; i < texts.size(); ++i)
            row.append(cell(kit, texts[i], aligns[i], false, shade));
        table.rows.append(row);
        for (const CostLine& line : group.lines) {
            // The leading spaces indent the code below its group. A missing quantity or price
            // shows "-", a line without a calculated total shows 0 as money, and the share stays
            // empty because it is given per group only.
            const QStringList lineTexts{QStringLiteral("   ") + line.code,
                                        line.title,
                                        optionalNumber(line.quantity, 2, QStringLiteral("-")),
                                        line.unit,
                                        optionalNumber(line.unitPrice, 2, QStringLiteral("-")),
                                        money(result.lineTotals.value(line.id, 0)),
                                        {}};
            QList<ReportBlock> cells;
            for (qsizetype i = 0; i < lineTexts.size(); ++i)
                cells.append(cell(kit, lineTexts[i], aligns[i]));
            table.rows.append(cells);
        }
    }
    return ReportBlock::table(table);
}

// Runs from net to gross. The reserve row is left out at 0 percent, but the VAT row is printed at
// any rate, including 0.
ReportBlock sums(const ReportPdfKit& kit, const CostResult& result)
{
    const CostEstimate& e = result.estimate;
    const auto money = [&](double amount) { return CostCalculator::money(e.currency, amount); };
    QList<ReportBlock> lines{CostEstimatePdf::sum(kit, QStringLiteral("Summe netto"), money(result.net()))};
    if (e.riskPct != 0)
        lines.append(CostEstimatePdf::sum(
            kit, QStringLiteral("Reserve ") + ZarnFormat::number(e.riskPct, 1) + QStringLiteral(" %"),
            money(result.risk())));
    lines.append(CostEstimatePdf::sum(
        kit, QStringLiteral("MwSt ") + ZarnFormat::number(e.vatPct, 1) + QStringLiteral(" %"), money(result.vat())));
    // Draws a rule through the middle of a strip 6 high. The lambda captures nothing, so it can
    // safely run when the page is painted, after this function has returned.
    lines.append(ReportBlock::canvas(6, [](QPainter& painter, const QRectF& rect) {
        painter.setPen(QPen(ReportColours::rule, 0.5));
        painter.drawLine(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
    }));
    lines.append(CostEstimatePdf::sum(kit, QStringLiteral("Gesamt brutto"), money(result.gross()), true));
    // Added only when the result can give a figure per m².
    if (const std::optional<double> perBgf = result.buildingPerBgf())
        lines.append(CostEstimatePdf::sum(kit, QStringLiteral("Bauwerk je m² BGF (netto)"), money(*perBgf)));
    // The empty flexible item takes up the free width and pushes the 250 wide block to the right
    // edge.
    return ReportBlock::row(
        {ReportRowItem::flex(1, ReportBlock()), ReportRowItem::fixed(250, ReportBlock::column(lines))});
}

} // namespace

// A share of 30 in a net of 120 gives 30 / 120 * 100 = 25 percent. The zero test avoids dividing
// by an empty estimate's net sum.
QString CostEstimatePdf::share(double total, double net)
{
    const double percent = net == 0 ? 0 : total / net * 100;
    return ZarnFormat::percent(percent, 1);
}

// The stage is free text, so it passes through ReportFiles::safe first. Two exports of one stage
// on the same day get the same name.
QString CostEstimatePdf::fileName(const QString& stage, const ZarnDateTime& now)
{
    return ReportFiles::safe(stage) + QStringLiteral("_") + ReportFiles::dateStamp(now);
}

// In bold the value grows to 10 while the label stays at 8.5, so the row aligns both at the
// bottom.
ReportBlock CostEstimatePdf::sum(const ReportPdfKit& kit, const QString& label, const QString& value, bool bold)
{
    const ReportBlock left = ReportBlock::text(kit.t(label), {.size = 8.5, .bold = bold});
    const ReportBlock right =
        ReportBlock::text(kit.t(value), {.size = bold ? 10.0 : 8.5, .bold = bold}, {.align = ReportAlign::right});
    return ReportBlock::row({ReportRowItem::flex(1, left), ReportRowItem::natural(right)}, ReportCross::bottom)
        .padded(0, 1.5, 0, 1.5);
}

QByteArray CostEstimatePdf::build(const ReportPdfKit& kit, const QString& projectName, const QString& projectNumber,
                                  const CostResult& result)
{
    const CostEstimate& e = result.estimate;
    ReportDocument document = kit.document(e.stage + QStringLiteral(" ") + projectNumber, kit.signerFor(QString()));
    // The three factors are shown side by side, not multiplied, so a reader can check each one;
    // the exchange rate gets four decimals, the others three.
    const QString factor = ZarnFormat::number(e.regionFactor, 3) + QStringLiteral(" × ") +
                           ZarnFormat::number(e.indexFactor, 3) + QStringLiteral(" × ") +
                           ZarnFormat::number(e.fxRate, 4);
    const QList<ReportBlock> body{
        kit.title(e.stage + QStringLiteral(" ") + CostSystemInfo::shortName(e.system),
                  e.title + QStringLiteral(" · ") + projectNumber + QStringLiteral(" · ") + projectName),
        ReportBlock::gap(6),
        kit.facts({{QStringLiteral("Gliederung"), CostSystemInfo::label(e.system)},
                   {QStringLiteral("BGF"), measured(e.basis.bgf, QStringLiteral("m²"))},
                   {QStringLiteral("BRI"), measured(e.basis.bri, QStringLiteral("m³"))},
                   {QStringLiteral("Faktor"), factor}}),
        kit.section(QStringLiteral("Kosten")),
        costTable(kit, result),
        ReportBlock::gap(10),
        sums(kit, result),
        ReportBlock::gap(10),
        kit.paragraph(QStringLiteral("Kennwerte netto, umgerechnet mit Regionalfaktor, Preisindex und Kurs. Quellen je "
                                     "Zeile in ZARNOVA (z. B. BKI mit Kostenstand)."),
                      ReportColours::grey, 7.5),
    };
    // The header shows the time of rendering, not a date from the estimate.
    kit.addPages(document, ReportPdfKit::header(e.stage, projectNumber, ZarnClock::nowLocal()), body,
                 ReportPageFormat::a4());
    return document.save();
}

// The file name and the target folder both depend on the estimate inside the result, so its stage
// and projectId must be set.
QString CostEstimatePdf::write(const QString& projectName, const QString& projectNumber, const CostResult& result)
{
    const ReportPdfKit kit = ReportPdfKit::load(reportKey);
    const QByteArray pdf = build(kit, projectName, projectNumber, result);
    return ReportFiles::writeToProject(projectNumber, result.estimate.projectId,
                                       fileName(result.estimate.stage, ZarnClock::nowLocal()), pdf);
}
