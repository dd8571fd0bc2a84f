/*
 * Lays out a rich template line by line: prepare resolves the fonts into sets keyed by normalised
 * family, and blocks turns each line into a paragraph or a gap, puts a marker beside list lines
 * and pads the result. For each span, the font set decides both the face and whether the text
 * needs its Latin-1 form. Spans without a font, or with one that has no set, fall back to the base
 * set.
 */
#include "core/reports/rich_template_pdf.h"

namespace {

const QColor bodyColor(0x17, 0x21, 0x2B);

// With a base of 10, headers 1 to 3 give 16, 13 and 11.2. Deeper headers keep 10 but still count
// as headings in blocks, which tests only for a header above 0.
double lineSize(int header, double base)
{
    switch (header) {
    case 1:
        return 1.6 * base;
    case 2:
        return 1.3 * base;
    case 3:
        return 1.12 * base;
    default:
        return base;
    }
}

ReportAlign alignOf(const QString& align)
{
    if (align == u"center")
        return ReportAlign::center;
    if (align == u"right")
        return ReportAlign::right;
    if (align == u"justify")
        return ReportAlign::justify;
    return ReportAlign::left;
}

} // namespace

RichTemplatePdf::RichTemplatePdf(RichTemplate rich, QMap<QString, PdfFontSet> sets, PdfFontSet base)
    : m_template(std::move(rich)), m_sets(std::move(sets)), m_base(std::move(base))
{
}

RichTemplatePdf RichTemplatePdf::prepare(const RichTemplate& rich)
{
    QMap<QString, PdfFontSet> sets;
    for (const QString& name : rich.fonts()) {
        const QString family = PdfFonts::normalize(name);
        // Names that normalise to the same family are loaded once, under the first spelling met.
        if (!sets.contains(family))
            sets.insert(family, PdfFonts::family(name, true));
    }
    const QString baseFamily = PdfFonts::normalize(rich.font());
    // Reuses a set loaded above and must copy it out before sets is moved into the result below.
    PdfFontSet base = sets.contains(baseFamily) ? sets.value(baseFamily) : PdfFonts::builtIn(rich.font());
    return RichTemplatePdf(rich, std::move(sets), std::move(base));
}

const PdfFontSet& RichTemplatePdf::set(const RichSpan& span) const
{
    if (!span.font)
        return m_base;
    const auto it = m_sets.constFind(PdfFonts::normalize(*span.font));
    return it == m_sets.constEnd() ? m_base : *it;
}

QString RichTemplatePdf::text(const RichSpan& span) const
{
    // Decided for each span, as one line can mix fonts that cover Unicode with fonts that do not.
    return set(span).unicode ? span.text : PdfFonts::latin(span.text);
}

ReportSpan RichTemplatePdf::span(const RichSpan& span, bool lineBold, double lineSize, const QColor& lineColor) const
{
    const PdfFontSet& fonts = set(span);
    const bool bold = lineBold || span.bold;
    const PdfFace& face = bold && span.italic ? fonts.boldItalic
                          : bold              ? fonts.bold
                          : span.italic       ? fonts.italic
                                              : fonts.regular;
    ReportTextStyle style;
    style.face = face;
    style.size = span.size.value_or(lineSize);
    style.color = span.color ? QColor::fromRgba(*span.color) : lineColor;
    style.underline = span.underline;
    style.strike = span.strike;
    return {text(span), style};
}

QList<ReportBlock> RichTemplatePdf::blocks(const QColor& headingColor) const
{
    const double base = m_template.size();
    QList<ReportBlock> blocks;
    QString previousList;
    std::optional<int> previousIndent;
    int counter = 0;
    for (const RichLine& line : m_template.lines()) {
        const bool ordered = line.list == u"ordered";
        if (ordered) {
            // Numbering starts again after a line that is not ordered and when the indent changes:
            // indents 0, 0, 1 give 1., 2., 1.
            if (previousList != u"ordered" || previousIndent != line.indent)
                counter = 0;
            ++counter;
        }
        const double c = lineSize(line.header, base);
        const bool heading = line.header > 0;

        ReportBlock body;
        if (line.spans.isEmpty()) {
            // An empty line keeps a height in step with its size: 12 for body text of 10, 19.2 for
            // a first-level heading.
            body = ReportBlock::gap(1.2 * c);
        } else {
            QList<ReportSpan> pieces;
            for (const RichSpan& s : line.spans)
                pieces.append(span(s, heading, c, heading ? headingColor : bodyColor));
            ReportTextOptions options;
            options.align = alignOf(line.align);
            body = ReportBlock::paragraph(pieces, {}, options);
        }

        if (!line.list.isEmpty()) {
            // The marker is drawn in the base font whatever the spans use, so that font decides
            // whether the bullet is available.
            const QString marker = ordered          ? QString::number(counter) + u'.'
                                   : m_base.unicode ? QStringLiteral("•")
                                                    : QStringLiteral("-");
            ReportTextStyle markerStyle;
            markerStyle.face = m_base.regular;
            markerStyle.size = c;
            markerStyle.color = bodyColor;
            body = ReportBlock::row(
                {ReportRowItem::fixed(16, ReportBlock::text(marker, markerStyle)), ReportRowItem::flex(1, body)},
                ReportCross::top);
        }

        // Indent 2 shifts the line by 28 points. The indent is applied after the marker row is
        // made, so marker and text move together.
        blocks.append(body.padded(14.0 * line.indent, heading ? 0.6 * c : 0, 0, line.list.isEmpty() ? 2 : 1.5));
        previousList = line.list;
        previousIndent = line.indent;
    }
    return blocks;
}
