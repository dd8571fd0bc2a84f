#pragma once

#include "core/reports/pdf_fonts.h"
#include "core/reports/report_block.h"
#include "core/templates/rich_template.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>

// A rich template laid out as document blocks, one per line, with the faces of every family it
// uses loaded beforehand. The blocks carry their own faces, sizes and colours, so any document
// can take them. Immutable.
class RichTemplatePdf {
public:
    // Loads each family of the template once (assets allowed); never fails on fonts. Blocks
    // while font files are read on their first use, so screens call it on a worker.
    static RichTemplatePdf prepare(const RichTemplate& rich);

    // One block per line, in order. headingColor colours heading spans without a colour of
    // their own (the kit's primary colour, or #102A43 in the settings preview).
    QList<ReportBlock> blocks(const QColor& headingColor) const;

    const RichTemplate& richTemplate() const { return m_template; }
    // By normalised family name.
    const QMap<QString, PdfFontSet>& fontSets() const { return m_sets; }
    const PdfFontSet& baseSet() const { return m_base; }

private:
    RichTemplatePdf(RichTemplate rich, QMap<QString, PdfFontSet> sets, PdfFontSet base);

    ReportSpan span(const RichSpan& span, bool lineBold, double lineSize, const QColor& lineColor) const;
    QString text(const RichSpan& span) const;
    const PdfFontSet& set(const RichSpan& span) const;

    RichTemplate m_template;
    QMap<QString, PdfFontSet> m_sets;
    PdfFontSet m_base;
};
