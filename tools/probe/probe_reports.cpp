// Report kit and report files: a sample document in the firm's print layout and a damage
// notice with its e-mail draft.
#include "probe_clock.h"
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/pdf/pdf_engine.h"
#include "core/platform/durable_file.h"
#include "core/reports/report_files.h"
#include "core/reports/report_pdf_kit.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

namespace {

using ZarnJson::str;

QString reportLabel(const QString& key)
{
    for (const PrintReport& report : printReports()) {
        if (report.key == key)
            return report.label;
    }
    return key;
}

// Every block of the kit, and text enough for several pages.
QList<ReportBlock> sampleContent(const ReportPdfKit& kit, const QString& label, const QString& number)
{
    QList<ReportBlock> content{
        kit.title(label,
                  QStringLiteral("Musterdokument · Projekt ") + (number.isEmpty() ? QStringLiteral("–") : number)),
        ReportBlock::gap(10),
        kit.facts({{QStringLiteral("Projekt"), QStringLiteral("Neubau Wohnhaus Nord")},
                   {QStringLiteral("Nummer"), number},
                   {QStringLiteral("Bauleitung"), kit.signerFor(QStringLiteral("Bauleitung"))},
                   {QStringLiteral("Wetter"), QStringLiteral("bewölkt, 12 °C")},
                   {QStringLiteral("Bemerkung"), QStringLiteral("  ")}}),
        ReportBlock::gap(8),
        ReportBlock::row({kit.kpi(QStringLiteral("Offene Mängel"), QStringLiteral("12"), QColor(0xD9, 0x4A, 0x4A)),
                          kit.kpi(QStringLiteral("Erledigt"), QStringLiteral("34"), QColor(0x27, 0x94, 0x5B)),
                          kit.kpi(QStringLiteral("Kosten"), QStringLiteral("1.234,50 €"), kit.primary())}),
        ReportBlock::gap(8),
        ReportBlock::wrap({ReportRowItem::natural(kit.chip(QStringLiteral("Offen"), QColor(0xD9, 0x4A, 0x4A))),
                           ReportRowItem::natural(kit.chip(QStringLiteral("In Bearbeitung"), QColor(0xE5, 0xA3, 0x23))),
                           ReportRowItem::natural(kit.chip(QStringLiteral("Erledigt"), QColor(0x27, 0x94, 0x5B)))},
                          6, 4),
        kit.section(QStringLiteral("Prüfpunkte")),
        kit.check(true, QStringLiteral("Baustelle gesichert ☒")),
        kit.check(false, QStringLiteral("Gerüst abgenommen")),
        kit.check(true, QStringLiteral("Pläne auf dem neuesten Stand – Rev. C")),
    };
    for (int part = 1; part <= 6; ++part) {
        content.append(kit.section(QStringLiteral("Abschnitt %1").arg(part)));
        for (int i = 1; i <= 6; ++i) {
            content.append(kit.paragraph(
                QStringLiteral("Absatz %1.%2: Die Arbeiten am Rohbau gehen planmässig voran. Die Decke über dem "
                               "Erdgeschoss ist betoniert, die Schalung des ersten Obergeschosses steht. Für die "
                               "nächste Woche sind die Mauerarbeiten der Innenwände und die Lieferung der Fenster "
                               "vorgesehen; Kosten bisher 1.234,50 € – im Rahmen.")
                    .arg(part)
                    .arg(i)));
            content.append(ReportBlock::gap(4));
        }
    }
    content.append(kit.section(QStringLiteral("Unterschriften")));
    content.append(ReportBlock::row(
        {ReportRowItem::flex(1, kit.signature(QStringLiteral("Bauleitung"), kit.signerFor(QString()))),
         ReportRowItem::natural(ReportBlock::gap(24)),
         ReportRowItem::flex(1, kit.signature(QStringLiteral("Unternehmer"), QStringLiteral("Muster Bau AG")))}));
    return content;
}

ordered_json kitSample(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("report"), QStringLiteral("project-number")});
    const QString out = args.positional(0, QStringLiteral("<out.pdf>"));
    const QString key = args.requireOption(QStringLiteral("report"));
    const QString number = args.option(QStringLiteral("project-number")).value_or(QString());
    const ReportPdfKit kit = ReportPdfKit::load(key);
    const QString label = reportLabel(key);
    ReportDocument document = kit.document(label, kit.signerFor(QStringLiteral("ZARNOVA")));
    kit.addPages(document, ReportPdfKit::header(label, number, ZarnClock::nowLocal()),
                 sampleContent(kit, label, number));
    const QByteArray bytes = document.save();
    QString error;
    if (!ZarnPlatform::writeFileAtomically(out, bytes, &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(out, error));
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(out, PdfEngine::Use::reader);
    ordered_json result{{"file", str(out)},
                        {"bytes", bytes.size()},
                        {"report", str(key)},
                        {"pages", pdf ? pdf->pageCount() : 0},
                        {"font", str(kit.layout().font)},
                        {"latinOnly", kit.latinOnly()},
                        {"primary", str(kit.primary().name(QColor::HexRgb).toUpper())},
                        {"firm", str(kit.profile().name)},
                        {"companyLogo", !kit.companyLogo().isEmpty()},
                        {"productLogo", !kit.productLogo().isEmpty()}};
    if (!number.isEmpty())
        result["stored"] = str(ReportFiles::writeToProject(number, QString(), label, bytes));
    return result;
}

ordered_json notice(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments, {QStringLiteral("code"), QStringLiteral("company"), QStringLiteral("project-number"),
                    QStringLiteral("project-id"), QStringLiteral("project-name"), QStringLiteral("to"),
                    QStringLiteral("subject"), QStringLiteral("body"), QStringLiteral("now")});
    const auto clock = fixedClock(args);
    const auto value = [&](const char* name) { return args.option(QLatin1String(name)).value_or(QString()); };
    const DamageNoticeFiles::Written written =
        DamageNoticeFiles::write(value("body"), value("to"), value("project-id"), value("project-name"),
                                 value("project-number"), value("company"), value("code"), value("subject"));
    return {{"pdf", str(written.pdf)}, {"eml", str(written.eml)}};
}

} // namespace

QList<ZarnToolCommand> probeReportCommands()
{
    return {{QStringLiteral("kit-sample"), QStringLiteral("kit-sample --report KEY [--project-number N] <out.pdf>"),
             QStringLiteral("writes a sample document in the firm's print layout with every block of the report kit"),
             kitSample},
            {QStringLiteral("notice"),
             QStringLiteral("notice [--code C] [--company F] [--project-number N] [--project-id ID] [--project-name P] "
                            "[--to ADDR] [--subject S] [--body TEXT] [--now ISO]"),
             QStringLiteral("writes a damage notice letter and its unsent e-mail into the project's report folder"),
             notice}};
}
