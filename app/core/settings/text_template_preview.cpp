/*
 * Builds a small PDF that shows a text template with made-up values. The data runs one way: the
 * template is rendered with the sample table, the result is prepared for PDF output, and its
 * blocks fill the single section of a report document, which is saved to bytes.
 */
#include "core/settings/text_template_preview.h"

#include "core/reports/report_document.h"
#include "core/reports/rich_template_pdf.h"
#include "core/templates/rich_template.h"

namespace {

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

const QHash<QString, QString>& TextTemplatePreview::sampleValues()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. C++ guarantees that this initialisation runs once even when several threads call at
    // the same time.
    static const QHash<QString, QString> values{
        {q("Empfänger"), q("Gemeinde Musterdorf")},
        {q("Projekt"), q("Neubau Musterhaus")},
        {q("Projektnummer"), q("2026-001")},
        {q("Leistung"), q("Bauleitung")},
        {q("Datum"), q("05.10.2026")},
        {q("Absender"), q("Max Muster")},
        {q("Firma"), q("ZARNOVA")},
        {q("Gültig bis"), q("05.11.2026")},
        {q("Zahlungsfrist"), q("30")},
        {q("Zahlbar bis"), q("04.11.2026")},
        {q("IBAN"), q("LI00 0000 0000 0000 0000 0")},
        {q("Rechnungsart"), q("Akontorechnung")},
        {q("Rechnungsnummer"), q("2026-014")},
        {q("Schadensursache"), q("Beschädigte Fassadenplatte")},
        {q("Geschädigte Firma"), q("Muster Fassaden AG")},
        {q("Nachtrag"), q("NT-07")},
        {q("Betrag"), q("CHF 1 250.00")},
        {q("Belastung"), q("BL-03")},
    };
    return values;
}

QByteArray TextTemplatePreview::build(const RichTemplate& content, const QString& title)
{
    const RichTemplatePdf pdf = RichTemplatePdf::prepare(content.render(sampleValues()));
    // The theme takes its base set from the prepared text, so prepare() has to run before the
    // document is created.
    ReportDocument document(title, QString(), ReportTheme::of(pdf.baseSet(), content.size()));
    ReportSection section;
    section.format = ReportPageFormat::a4();
    // QMarginsF takes left, top, right, bottom: the bottom margin is the largest at 40.
    section.margins = QMarginsF(36, 34, 36, 40);
    section.content = pdf.blocks(QColor(0x10, 0x2A, 0x43));
    document.addSection(std::move(section));
    return document.save();
}
