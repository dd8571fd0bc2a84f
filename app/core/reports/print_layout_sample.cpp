/*
 * Produces a preview PDF from fixed example content. build loads the report kit with the given
 * layout and profile, looks up the report kind for title and page format, and has the kit lay out
 * the blocks, among them the small table made by the local helpers. write is a separate step that
 * stores finished bytes, so a preview can be built without touching the disk. No state is kept
 * between calls.
 */
#include "core/reports/print_layout_sample.h"

#include "core/reports/report_files.h"
#include "core/reports/report_pdf_kit.h"

namespace {

ReportBlock sampleCell(const ReportPdfKit& kit, const QString& text, bool head, bool right)
{
    ReportTextStyle style{.size = 8.5, .bold = head};
    // White text relies on the header fill that sampleTable sets; without that fill the headings
    // would vanish on white paper.
    if (head)
        style.color = QColor(Qt::white);
    return ReportBlock::text(kit.t(text), style, {.align = right ? ReportAlign::right : ReportAlign::left});
}

ReportBlock sampleTable(const ReportPdfKit& kit)
{
    const QList<QStringList> rows{
        {QStringLiteral("01"), QStringLiteral("Baustelleneinrichtung"), QStringLiteral("1 gl"),
         QStringLiteral("48’500.00")},
        {QStringLiteral("02"), QStringLiteral("Aushub Baugrube"), QStringLiteral("850 m3"),
         QStringLiteral("20’400.00")},
        {QStringLiteral("03"), QStringLiteral("Fundamentbeton C25/30"), QStringLiteral("42.5 m3"),
         QStringLiteral("8’925.00")},
    };
    // Header and body rows share this function, so their alignment always agrees. Cells from index
    // 2 on, quantity and amount, are set to the right.
    auto line = [&](const QStringList& cells, bool head) {
        QList<ReportBlock> blocks;
        for (qsizetype i = 0; i < cells.size(); ++i)
            blocks.append(sampleCell(kit, cells[i], head, i >= 2));
        return blocks;
    };
    ReportTable table;
    // Four columns for the four cells of the header and of each row. Another column needs a cell
    // in all of them, and the index rule in line checked.
    table.columns = {ReportTableColumn::fixed(36), ReportTableColumn::flex(4), ReportTableColumn::flex(1.4),
                     ReportTableColumn::flex(1.6)};
    table.header =
        line({QStringLiteral("Nr."), QStringLiteral("Bezeichnung"), QStringLiteral("Menge"), QStringLiteral("Betrag")},
             true);
    for (const QStringList& row : rows)
        table.rows.append(line(row, false));
    table.headerFill = kit.primary();
    table.lines = ReportTable::Lines::rows;
    return ReportBlock::table(table);
}

} // namespace

const PrintReport& PrintLayoutSample::reportInfo(const QString& key)
{
    for (const PrintReport& report : printReports()) {
        if (report.key == key)
            return report;
    }
    // Needs at least one entry in printReports(), as first() must not be called on an empty list.
    return printReports().first();
}

QByteArray PrintLayoutSample::build(const QString& reportKey, const PrintLayout& layout, const CompanyProfile& profile,
                                    const ZarnDateTime& now)
{
    const ReportPdfKit kit = ReportPdfKit::load(reportKey, {layout, profile});
    const PrintReport& info = reportInfo(reportKey);
    const QString title = info.label;
    // Used in both the facts and the page header so that they agree; the subtitle below spells the
    // same number out and must be changed along with it.
    const QString number = QStringLiteral("2026-001");
    ReportDocument document = kit.document(title, profile.signer());
    // Everything here is constant except the title and what the kit derives from layout and
    // profile, so two previews differ only by the settings under test and the header's time.
    const QList<ReportBlock> content{
        kit.title(title, QStringLiteral("2026-001 · Neubau Musterhaus · Musterdorf")),
        ReportBlock::gap(8),
        kit.facts({{QStringLiteral("Projekt"), number},
                   {QStringLiteral("Bauherr"), QStringLiteral("Muster Bauherr GmbH")},
                   {QStringLiteral("Datum"), QStringLiteral("05.10.2026")},
                   {QStringLiteral("Bearbeitung"), kit.signerFor(QStringLiteral("Bauleitung"))}},
                  4),
        kit.section(QStringLiteral("Abschnitt")),
        kit.paragraph(
            QStringLiteral("So sehen Fliesstext, Überschriften, Tabellen und die Unterschrift in diesem "
                           "Bericht aus. Farben, Schrift, Logo, Kopf, Fuss und Ränder stellst du links ein.")),
        ReportBlock::gap(8),
        sampleTable(kit),
        ReportBlock::gap(10),
        ReportBlock::row({ReportRowItem::natural(kit.chip(QStringLiteral("Offen"), ReportColours::amber)),
                          ReportRowItem::natural(ReportBlock::gap(6)),
                          ReportRowItem::natural(kit.chip(QStringLiteral("Erledigt"), kit.accent()))}),
        kit.signature(QStringLiteral("Bauleitung"), kit.signerFor(QString())),
    };
    // The base format comes from the report kind rather than from a fixed choice, so each kind is
    // previewed on its own default page.
    const ReportPageFormat base = ReportPdfKit::formatFor(info.defaultFormat, ReportPageFormat::a4());
    kit.addPages(document, ReportPdfKit::header(title, number, now), content, base);
    return document.save();
}

QString PrintLayoutSample::fileName(const QString& reportKey, const ZarnDateTime& now)
{
    // The same kind on the same day gives the same name, which lets write replace the earlier
    // sample instead of collecting copies.
    return QStringLiteral("Muster_") + reportKey + QLatin1Char('_') + ReportFiles::dateStamp(now);
}

QString PrintLayoutSample::write(const QString& reportKey, const QByteArray& pdf, const ZarnDateTime& now)
{
    // Pass the same time that build received; otherwise the date in the name can differ from the
    // one in the page header.
    return ReportFiles::writeToProject(QStringLiteral("Vorlagen"), QStringLiteral("vorlagen"), fileName(reportKey, now),
                                       pdf);
}
