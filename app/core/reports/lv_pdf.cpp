/*
 * Turns the rows of one tender into the blocks of an A4 PDF, with prices filled in or with empty
 * boxes to write on. LvPdf::build creates a Builder, whose constructor places the rows in the
 * heading hierarchy and adds up the sums; content() then walks the rows and returns the blocks,
 * which the kit sets on pages that are saved to bytes. Rows, placements and sums are tied together
 * by row index, so the row list must not change in between.
 */
#include "core/reports/lv_pdf.h"

#include "core/ava/lv_position_kind.h"
#include "core/ava/lv_structure.h"
#include "core/format/zarn_format.h"
#include "core/util/zarn_decimal.h"

#include <QHash>
#include <QPainter>

namespace {

const QColor bandGrey(0xF6, 0xF8, 0xFA);
const QColor sumRule(0xD8, 0xE0, 0xE8);

// The figures and texts of one build, in the kit's fonts.
class Builder {
public:
    // sumUp reads the placements and fills m_sums and m_total, so it runs in the body, after the
    // members exist. The kit, meta and rows are kept as references and must outlive the Builder.
    Builder(LvNormFamily family, const ReportPdfKit& kit, const LvExportMeta& meta, const ZarnRows& rows, bool priced,
            double vatPercent)
        : m_family(family), m_kit(kit), m_meta(meta), m_rows(rows), m_priced(priced), m_vat(vatPercent),
          m_placements(LvStructure::normalize(rows))
    {
        sumUp();
    }

    QString title() const
    {
        return (m_priced ? QStringLiteral("Kostenanschlag ") : QStringLiteral("Leistungsverzeichnis ")) +
               m_meta.tenderCode;
    }

    QList<ReportBlock> content() const
    {
        QList<ReportBlock> blocks{m_kit.title(title(), m_meta.tenderTitle + QStringLiteral(" · ") +
                                                           m_meta.projectNumber + QStringLiteral(" · ") +
                                                           m_meta.projectName),
                                  ReportBlock::gap(6), facts(), ReportBlock::gap(10)};
        body(blocks);
        summary(blocks);
        blocks << ReportBlock::gap(14);
        totals(blocks);
        if (!m_priced)
            blocks << signature();
        return blocks;
    }

private:
    // Any node type other than "position" makes a heading, so an unfamiliar type gets a band and a
    // sum line and adds no amount.
    bool isHeading(int i) const { return m_placements[i].nodeType != QLatin1String("position"); }
    int level(int i) const { return m_placements[i].hierarchyLevel; }
    QString text(int i, const QString& column) const { return m_rows[i].text(column); }

    void sumUp()
    {
        // Row indexes of the headings above the current row, outermost first. A heading's level
        // says how many of them stay: with level 0 at row 0 and level 1 at row 1 in the chain, a
        // level 1 heading at row 5 keeps one entry, and the chain becomes 0, 5.
        QList<int> chain;
        for (int i = 0; i < int(m_rows.size()); ++i) {
            if (isHeading(i)) {
                chain = chain.mid(0, std::min<qsizetype>(level(i), chain.size()));
                chain << i;
                m_sums.insert(i, ZarnDecimal());
                continue;
            }
            // Adding happens in ZarnDecimal, not in double. The amount comes from lvTotalOf, while
            // position() prints calculation_total straight from the row, so a change to lvTotalOf
            // moves the sums but not the printed GP.
            const ZarnDecimal amount = ZarnDecimal::fromDouble(lvTotalOf(m_rows[i]));
            // A position counts towards every heading in the chain, not just the nearest, so a
            // title's sum already holds those of its subtitles. Positions before the first heading
            // find an empty chain and enter m_total alone.
            for (int heading : std::as_const(chain))
                m_sums[heading] += amount;
            m_total += amount;
        }
    }

    QString money(const ZarnDecimal& amount) const { return LvPdf::money(amount.toDouble(), m_meta.currency); }

    ReportBlock label(const QString& text, double size, bool bold = false,
                      const std::optional<QColor>& color = std::nullopt, ReportAlign align = ReportAlign::left) const
    {
        return ReportBlock::text(m_kit.t(text), {.size = size, .color = color, .bold = bold}, {.align = align});
    }

    // An empty box for a value written by hand: 11 pt high, a grey rule along its bottom.
    static ReportRowItem blank(double width)
    {
        return ReportRowItem::fixed(width, ReportBlock::canvas(
                                               11,
                                               [](QPainter& painter, const QRectF& rect) {
                                                   painter.setPen(QPen(ReportColours::grey, 0.5));
                                                   painter.drawLine(rect.bottomLeft(), rect.bottomRight());
                                               },
                                               width));
    }

    // A figure at the right: the money text priced, else a blank field of that width.
    ReportRowItem figure(const ZarnDecimal& amount, double width, double size, bool bold = false) const
    {
        if (!m_priced)
            return blank(width);
        return ReportRowItem::natural(label(money(amount), size, bold, std::nullopt, ReportAlign::right));
    }

    ReportBlock facts() const
    {
        // Counts the rows that are not headings whatever their position_kind, so positions marked
        // as outside the sum are in this number too.
        qsizetype positions = 0;
        for (int i = 0; i < int(m_rows.size()); ++i)
            positions += isHeading(i) ? 0 : 1;
        QList<std::pair<QString, QString>> pairs{
            {QStringLiteral("Projekt"), m_meta.projectNumber + QStringLiteral(" ") + m_meta.projectName}};
        if (!m_meta.normRules.trimmed().isEmpty())
            pairs.append({QStringLiteral("Grundlage"), m_meta.normRules});
        pairs.append({QStringLiteral("Positionen"), QString::number(positions)});
        pairs.append({QStringLiteral("Währung"), m_meta.currency + QStringLiteral(", netto")});
        return m_kit.facts(pairs, 4);
    }

    // Trimmed, split at line breaks, blank lines dropped, each line trimmed.
    void longText(QList<ReportBlock>& blocks, int i, double indent, double above, double below) const
    {
        // Each remaining line becomes a block of its own, so above and below apply per line. An
        // empty long_text splits into one empty piece and adds no block; the trim per line also
        // removes the carriage return of Windows line ends.
        const QStringList lines = text(i, QStringLiteral("long_text")).trimmed().split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty())
                blocks << label(trimmed, 8.5).padded(indent, above, 0, below);
        }
    }

    void band(QList<ReportBlock>& blocks, int i) const
    {
        const bool top = level(i) == 0;
        const double size = top ? 10.5 : 9.5;
        const ReportBlock inner =
            ReportBlock::row({ReportRowItem::fixed(70, label(text(i, QStringLiteral("position_no")), size, true)),
                              ReportRowItem::flex(1, label(text(i, QStringLiteral("short_text")), size, true))});
        const QColor fill = top ? ReportPdfKit::tint(m_kit.primary(), 0.1) : bandGrey;
        // Keeps the band off the foot of a page by tying it to the next block: the first long text
        // line, or what body() adds after it.
        blocks << ReportBlock::keepWithNext(
            ReportBlock::box(inner, {.fill = fill, .insets = QMarginsF(6, 4, 6, 4)}).padded(0, top ? 10 : 6, 0, 4));
        // 76 is the band's left inset of 6 plus the number column of 70, which puts the long text
        // under the short text.
        longText(blocks, i, 76, 0, 2);
    }

    void position(QList<ReportBlock>& blocks, int i) const
    {
        const ZarnRow& row = m_rows[i];
        // Tied to the following block, which is the kind note, the first long text line or the
        // figures row, so number and short text do not end a page alone.
        blocks << ReportBlock::keepWithNext(
            ReportBlock::row({ReportRowItem::fixed(70, label(text(i, QStringLiteral("position_no")), 9, true)),
                              ReportRowItem::flex(1, label(text(i, QStringLiteral("short_text")), 9, true))})
                .padded(0, 5, 0, 0));
        const LvPositionKind kind = LvPositionKind::of(row.value(QStringLiteral("position_kind")));
        // Normal positions carry no note. Others show their kind as labelled for the norm family,
        // and those that do not count say so, since a reader adding up the GP column would
        // otherwise miss them in the sum.
        if (kind != LvPositionKind::normal) {
            const QString addition = kind.counts() ? QString() : QStringLiteral(", zählt nicht in die Summe");
            blocks << label(kind.label(m_family) + addition, 8, false, ReportColours::grey).padded(70, 1, 0, 0);
        }
        longText(blocks, i, 70, 1, 0);
        // The empty flexible item pushes the prices to the right edge. The price fields are 80 and
        // 90 wide both priced and blank, so EP and GP line up from one position to the next.
        QList<ReportRowItem> figures{
            ReportRowItem::fixed(90, label(LvPdf::quantityText(row), 8.5, true)), ReportRowItem::flex(1, ReportBlock()),
            ReportRowItem::natural(label(QStringLiteral("EP "), 8, false, ReportColours::grey))};
        // A missing unit price leaves its field empty instead of showing an amount of zero.
        const std::optional<double> unitPrice = row.optReal(QStringLiteral("calculation_unit_price"));
        if (m_priced)
            figures << ReportRowItem::fixed(80, label(unitPrice ? LvPdf::money(*unitPrice, m_meta.currency) : QString(),
                                                      8.5, false, std::nullopt, ReportAlign::right));
        else
            figures << blank(80);
        figures << ReportRowItem::fixed(14, ReportBlock())
                << ReportRowItem::natural(label(QStringLiteral("GP "), 8, false, ReportColours::grey));
        if (m_priced)
            figures << ReportRowItem::fixed(
                90, label(LvPdf::money(row.real(QStringLiteral("calculation_total")), m_meta.currency), 8.5, false,
                          std::nullopt, ReportAlign::right));
        else
            figures << blank(90);
        blocks << ReportBlock::row(figures, ReportCross::bottom).padded(70, 3, 0, 3);
    }

    void sumLine(QList<ReportBlock>& blocks, int i) const
    {
        const QString caption = QStringLiteral("Summe ") + text(i, QStringLiteral("position_no")) +
                                QStringLiteral(" ") + text(i, QStringLiteral("short_text")).trimmed();
        const ReportBlock line =
            ReportBlock::row({ReportRowItem::flex(1, label(caption, 9, true)), figure(m_sums.value(i), 90, 9, true)},
                             ReportCross::bottom);
        const ReportBlock rule =
            ReportBlock::canvas(1, [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, sumRule); });
        blocks << ReportBlock::keepTogether(ReportBlock::column({rule, line.padded(0, 3, 0, 0)})).padded(0, 2, 0, 8);
    }

    void body(QList<ReportBlock>& blocks) const
    {
        // Headings whose sum line is still due, innermost last. With levels 0 and 1 open, a new
        // level 0 heading first prints the sum of level 1, then that of level 0, then its own
        // band; a new level 2 heading closes nothing.
        QList<int> open;
        for (int i = 0; i < int(m_rows.size()); ++i) {
            if (!isHeading(i)) {
                position(blocks, i);
                continue;
            }
            while (!open.isEmpty() && level(open.last()) >= level(i))
                sumLine(blocks, open.takeLast());
            open << i;
            band(blocks, i);
        }
        while (!open.isEmpty())
            sumLine(blocks, open.takeLast());
    }

    void summary(QList<ReportBlock>& blocks) const
    {
        // Holds the top two levels. A level 0 figure includes the level 1 figures listed below it,
        // so adding up the whole column would count those twice.
        QList<int> listed;
        for (int i = 0; i < int(m_rows.size()); ++i)
            if (isHeading(i) && level(i) <= 1)
                listed << i;
        if (listed.isEmpty())
            return;
        blocks << ReportBlock::pageBreak() << m_kit.section(QStringLiteral("Zusammenstellung"));
        for (int i : std::as_const(listed)) {
            const bool top = level(i) == 0;
            blocks << ReportBlock::row({ReportRowItem::fixed(60, label(text(i, QStringLiteral("position_no")), 9, top)),
                                        ReportRowItem::flex(1, label(text(i, QStringLiteral("short_text")), 9, top)),
                                        figure(m_sums.value(i), 100, 9)},
                                       ReportCross::bottom)
                          .padded(14.0 * level(i), 4, 0, 0);
        }
    }

    void totalLine(QList<ReportBlock>& blocks, const QString& caption, const std::optional<ZarnDecimal>& amount,
                   bool bold = false) const
    {
        const ReportRowItem value =
            m_priced && amount
                ? ReportRowItem::natural(label(money(*amount), 10, bold, std::nullopt, ReportAlign::right))
                : blank(120);
        blocks << ReportBlock::row({ReportRowItem::flex(1, label(caption, 10, bold)), value}, ReportCross::bottom)
                      .padded(0, 6, 0, 0);
    }

    void totals(QList<ReportBlock>& blocks) const
    {
        // The rate is in percent: 19 on a net of 1000 gives 1000 * 19 / 100 = 190 and a gross of
        // 1190. Unpriced, totalLine ignores these amounts and draws a box.
        const ZarnDecimal vat = m_total * ZarnDecimal::fromDouble(m_vat) / ZarnDecimal::fromInt(100);
        totalLine(blocks, QStringLiteral("Angebotssumme netto"), m_total);
        // The discount is for the bidder to enter, so this line belongs to the blank form and has
        // no amount.
        if (!m_priced)
            totalLine(blocks, QStringLiteral("Nachlass %"), std::nullopt);
        totalLine(blocks, QStringLiteral("MwSt ") + ZarnFormat::percent(m_vat, 1), vat);
        totalLine(blocks, QStringLiteral("Angebotssumme brutto"), m_total + vat, true);
    }

    ReportBlock signature() const
    {
        const auto field = [this](const QString& caption) {
            return ReportBlock::column(
                {ReportBlock::row({blank(200)}), label(caption, 8, false, ReportColours::grey).padded(0, 2, 0, 0)});
        };
        return ReportBlock::keepTogether(
            ReportBlock::row({ReportRowItem::flex(1, field(QStringLiteral("Ort, Datum"))),
                              ReportRowItem::fixed(30, ReportBlock()),
                              ReportRowItem::flex(1, field(QStringLiteral("Firmenstempel und Unterschrift Bieter")))})
                .padded(0, 30, 0, 0));
    }

    LvNormFamily m_family;
    const ReportPdfKit& m_kit;
    const LvExportMeta& m_meta;
    const ZarnRows& m_rows;
    bool m_priced;
    double m_vat;
    // Read with the same index as m_rows, so normalize must return one entry per row in the same
    // order.
    QList<LvPlacement> m_placements;
    QHash<int, ZarnDecimal> m_sums;
    ZarnDecimal m_total;
};

} // namespace

QString LvPdf::reportKey(bool priced)
{
    return priced ? QStringLiteral("kostenanschlag") : QStringLiteral("lv");
}

QString LvPdf::fileName(bool priced, const QString& stem)
{
    return (priced ? QStringLiteral("Kostenanschlag_") : QStringLiteral("LV_")) + stem + QStringLiteral(".pdf");
}

QString LvPdf::quantityText(const ZarnRow& row)
{
    QString quantity;
    if (const std::optional<double> value = row.optReal(QStringLiteral("quantity"))) {
        quantity = ZarnFormat::number(*value, 3);
        // With three decimals "2,500" becomes "2,5", and "3,000" loses its zeros and then the
        // comma. The comma test keeps a whole number such as "100" from shrinking to "1".
        if (quantity.contains(QLatin1Char(','))) {
            while (quantity.endsWith(QLatin1Char('0')))
                quantity.chop(1);
            if (quantity.endsWith(QLatin1Char(',')))
                quantity.chop(1);
        }
    }
    return (quantity + QStringLiteral(" ") + row.text(QStringLiteral("unit"))).trimmed();
}

QString LvPdf::money(double amount, const QString& currency)
{
    return ZarnFormat::money(amount, currency == QLatin1String("EUR") ? QStringLiteral("€") : currency);
}

QByteArray LvPdf::build(LvNormFamily family, const ReportPdfKit& kit, const LvExportMeta& meta, const ZarnRows& rows,
                        bool priced, double vatPercent)
{
    // The Builder refers to the arguments without owning them, so it stays within this call.
    const Builder builder(family, kit, meta, rows, priced, vatPercent);
    ReportDocument document = kit.document(builder.title(), kit.signerFor(QString()));
    const QString header =
        ReportPdfKit::header(priced ? QStringLiteral("Kostenanschlag") : QStringLiteral("Leistungsverzeichnis"),
                             meta.projectNumber, meta.date);
    kit.addPages(document, header, builder.content(), ReportPageFormat::a4());
    return document.save();
}
