// PDF documents: a self-test document that uses every block of the document writer.
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/platform/durable_file.h"
#include "core/reports/pdf_fonts.h"
#include "core/reports/report_document.h"
#include "core/util/zarn_error.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

// Builds a sample PDF from a chosen font family, writes it to disk and reports the file, its size
// and the faces used as JSON. Small helpers make the pictures, the table and the framed blocks,
// and selfTestSection puts them in order between a header and a footer. The same font set goes
// into the theme of the document and into the section, because the title names its bold face
// directly. The document is rendered completely in memory before the output file is touched. The
// colours here are shared by the helpers and the drawing callbacks.
const QColor primary(0x10, 0x2A, 0x43);
const QColor accent(0x2E, 0x9D, 0x59);
const QColor grey(0x66, 0x72, 0x7D);

// A test picture of the given pixel size: a frame, a diagonal and the size written on it, so a
// render shows which part a frame keeps.
QByteArray picture(int width, int height, const QColor& colour, const char* format)
{
    // RGB32 has no transparency, so the same image can be stored as JPEG, which knows no alpha
    // channel, and as PNG.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // The pen grows with the picture so that the lines stay visible after scaling down: 640 pixels
    // give a width of 10, 256 give 4. Below 120 pixels the lower limit of 2 takes over.
    painter.setPen(QPen(Qt::white, std::max(2, width / 60)));
    // Qt draws the right and bottom edge of an integer rectangle one pixel further out, hence 5
    // there and 4 on the other sides. At a width of 640 the lines are centred on 4 and 635, each 4
    // pixels from the outermost column.
    painter.drawRect(image.rect().adjusted(4, 4, -5, -5));
    painter.drawLine(0, 0, width, height);
    // The painter has to let go of the image before it is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // For JPEG the 88 sets the picture quality. PNG is lossless, so there it only affects the
    // compression.
    image.save(&buffer, format, 88);
    return bytes;
}

ReportBlock small(const QString& text, const QColor& colour = grey, double size = 7)
{
    return ReportBlock::text(text, {.size = size, .color = colour});
}

ReportBlock tiles()
{
    struct Tile {
        int width;
        int height;
        QColor colour;
        const char* format;
    };
    // Two pictures have the 4:3 shape of the 96 × 72 frame, the others are upright, very wide and
    // square, so the fitting has something to do. The 300 × 500 picture, for example, is 160 high
    // when scaled to a width of 96, more than twice the height of the frame.
    const Tile list[] = {{640, 480, QColor(0x2E, 0x9D, 0x59), "JPEG"},
                         {300, 500, QColor(0x0B, 0x75, 0xD1), "PNG"},
                         {800, 200, QColor(0xD9, 0x4A, 0x4A), "JPEG"},
                         {256, 256, QColor(0xE5, 0xA3, 0x23), "PNG"},
                         {1024, 768, QColor(0x10, 0x2A, 0x43), "JPEG"}};
    QList<ReportRowItem> items;
    for (const Tile& tile : list) {
        const ReportBlock image = ReportBlock::image(picture(tile.width, tile.height, tile.colour, tile.format),
                                                     {.width = 96, .height = 72, .fit = ReportFit::cover});
        // Gives the pixel size of the source picture and not the size it has on the page.
        const QString caption = QStringLiteral("Foto %1 × %2").arg(tile.width).arg(tile.height);
        // The item is as wide as the picture, which keeps the caption within the width of its own
        // tile.
        items.append(ReportRowItem::fixed(96, ReportBlock::column({image, small(caption)}, 3)));
    }
    return ReportBlock::wrap(items, 8, 8);
}

ReportBlock longTable()
{
    ReportTable table;
    // The fixed columns take 174 together and the flexible second one gets what is left. Every row
    // below, and the header, must supply four cells in this order.
    table.columns = {ReportTableColumn::fixed(44), ReportTableColumn::flex(), ReportTableColumn::fixed(60),
                     ReportTableColumn::fixed(70)};
    // White text depends on the dark headerFill set below; without that fill the headings would
    // vanish on white paper.
    const ReportTextStyle head{.size = 8, .color = Qt::white, .bold = true};
    table.header = {ReportBlock::text(QStringLiteral("Pos."), head),
                    ReportBlock::text(QStringLiteral("Leistung"), head),
                    ReportBlock::text(QStringLiteral("Menge"), head, {.align = ReportAlign::right}),
                    ReportBlock::text(QStringLiteral("Betrag"), head, {.align = ReportAlign::right})};
    table.headerFill = primary;
    table.alternateFill = QColor(0xF2, 0xF5, 0xF8);
    table.lines = ReportTable::Lines::rows;
    const ReportTextStyle cell{.size = 8};
    // At a text size of 8, the 120 rows need a height of at least 960, so the output also shows
    // how a table runs across page ends.
    for (int i = 1; i <= 120; ++i) {
        // Pads to three digits, so that the numbers line up. Row 7 becomes "R007" with 21 m² and
        // 119,50 €, and the last row is "R120" with 360 m² and 2040,50 €.
        const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        table.rows.append(
            {ReportBlock::text(QStringLiteral("R") + number, cell),
             ReportBlock::text(QStringLiteral("Leistung %1 – Mauerwerk Innenwand").arg(number), cell),
             ReportBlock::text(QStringLiteral("%1 m²").arg(i * 3), cell, {.align = ReportAlign::right}),
             ReportBlock::text(QStringLiteral("%1,50 €").arg(i * 17), cell, {.align = ReportAlign::right})});
    }
    return ReportBlock::table(table);
}

// Several kept-together blocks in a row, so that one of them meets a page end.
ReportBlock keptBlock(int number)
{
    // The first and last line carry the block number and the lines between are counted, so a torn
    // block or a lost line can be spotted in the output.
    QList<ReportBlock> lines{
        ReportBlock::text(QStringLiteral("Block %1 Anfang").arg(number), {.size = 10, .bold = true})};
    // The 8 also stands in the text of each line and has to change together with this limit.
    for (int i = 1; i <= 8; ++i)
        lines.append(ReportBlock::text(QStringLiteral("Zusammengehaltene Zeile %1 von 8").arg(i)));
    lines.append(ReportBlock::text(QStringLiteral("Block %1 Ende").arg(number), {.bold = true}));
    // The box is inside keepTogether, so the border and the insets count as part of what must stay
    // on one page.
    return ReportBlock::keepTogether(ReportBlock::box(
        ReportBlock::column(lines, 3), {.border = grey, .borderWidth = 0.7, .radius = 4, .insets = {8, 6, 8, 6}}));
}

// Header and footer are callbacks because they are built for a given page. They capture nothing
// and use only the file's constants, so they stay valid after this function has returned and the
// document calls them later.
ReportSection selfTestSection(const PdfFontSet& fonts)
{
    ReportSection section;
    // QMarginsF takes left, top, right and bottom, so the bottom margin is 30 and the top one 28.
    section.margins = QMarginsF(36, 28, 36, 30);
    section.header = [](int, int) {
        // The empty flexible item takes up the free width and pushes the name to the left edge and
        // the title to the right. The coloured line is a filled box around a gap of 1.5, since the
        // gap gives the box its height.
        return ReportBlock::column(
            {ReportBlock::row(
                 {ReportRowItem::natural(
                      ReportBlock::text(QStringLiteral("ZARNOVA"), {.size = 12, .color = primary, .bold = true})),
                  ReportRowItem::flex(1, ReportBlock()),
                  ReportRowItem::natural(small(QStringLiteral("PDF-Selbsttest · Dokumentschreiber"), grey, 7.5))},
                 ReportCross::center),
             ReportBlock::gap(5), ReportBlock::box(ReportBlock::gap(1.5), {.fill = accent}), ReportBlock::gap(10)});
    };
    // Unlike the header, this uses both values: the page number and the total, as in "Seite 2 von
    // 6".
    section.footer = [](int page, int count) {
        return ReportBlock::column(
            {ReportBlock::box(ReportBlock::gap(0.5), {.fill = QColor(0xD8, 0xE0, 0xE8)}), ReportBlock::gap(3),
             ReportBlock::row({ReportRowItem::flex(1, small(QStringLiteral("Erstellt mit ZARNOVA"))),
                               ReportRowItem::natural(small(QStringLiteral("Seite %1 von %2").arg(page).arg(count)))},
                              ReportCross::bottom, 12)});
    };
    // Goes to the mixed paragraph only, whose own text states the two points of line spacing that
    // a reader should find there.
    const ReportTextOptions spaced{.lineSpacing = 2};
    // The blocks appear in the document in this order. The sample lines mix umlauts, typographic
    // quotes and signs such as ☒, Δ and →, which the standard Latin encodings of PDF do not
    // contain, so a font's coverage shows up here. The title sets its face directly, while other
    // headings ask for bold through the style.
    section.content = {
        ReportBlock::text(QStringLiteral("Selbsttest"), {.size = 20, .color = primary, .face = fonts.bold}),
        ReportBlock::gap(2),
        ReportBlock::text(QStringLiteral("Alle Bausteine des Dokumentschreibers"), {.size = 9.5, .color = grey}),
        ReportBlock::gap(10),
        ReportBlock::text(QStringLiteral("Maßstab 1:100 · 08:30 Uhr · M-0007 – 3×4 m² · 1.234,50 € · äöüß"),
                          {.size = 10}),
        ReportBlock::text(QStringLiteral("Prüfung ☒ erledigt · Winkel 90° · Δ-Wert „Zitat“ → weiter"), {.size = 10}),
        ReportBlock::gap(8),
        ReportBlock::paragraph({{QStringLiteral("Ein Absatz aus Teilen: "), {}},
                                {QStringLiteral("fett"), {.bold = true}},
                                {QStringLiteral(", "), {}},
                                {QStringLiteral("unterstrichen"), {.underline = true}},
                                {QStringLiteral(", "), {}},
                                {QStringLiteral("durchgestrichen"), {.strike = true}},
                                {QStringLiteral(" und "), {}},
                                {QStringLiteral("farbig"), {.color = accent}},
                                {QStringLiteral(". Er bricht um, wenn die Zeile voll ist, und hält zwei Punkte "
                                                "Zeilenabstand zwischen den Zeilen ein."),
                                 {}}},
                               {.size = 9.5}, spaced),
        ReportBlock::gap(8),
        ReportBlock::box(ReportBlock::column({ReportBlock::text(QStringLiteral("Hinweis"), {.bold = true}),
                                              ReportBlock::text(QStringLiteral("Ein Kasten mit Füllung, Rand, runden "
                                                                               "Ecken und einem Streifen links."))},
                                             2),
                         {.fill = QColor(0xEE, 0xF7, 0xF1),
                          .border = accent,
                          .borderWidth = 0.5,
                          .radius = 4,
                          .stripe = accent,
                          .stripeWidth = 3,
                          .insets = {8, 6, 8, 6}}),
        ReportBlock::gap(10),
        ReportBlock::text(QStringLiteral("Fotos"), {.size = 12, .color = primary, .bold = true}).padded(0, 0, 0, 4),
        tiles(),
        ReportBlock::gap(10),
        // Shapes of its own: bars and a diamond on a canvas block.
        ReportBlock::canvas(24,
                            [](QPainter& painter, const QRectF& rect) {
                                // All positions start from the given rectangle, because the canvas
                                // lies wherever the layout has put it. With a width of 500 this
                                // bar is 300 long. It covers 4 to 12 of the height of 24, the
                                // second bar 16 to 18.2.
                                painter.fillRect(QRectF(rect.left(), rect.top() + 4, rect.width() * 0.6, 8), accent);
                                painter.fillRect(QRectF(rect.left(), rect.top() + 16, rect.width() * 0.3, 2.2),
                                                 primary);
                                // The moved and turned coordinates must not outlast the diamond,
                                // since anything drawn later with this painter would be shifted
                                // and rotated too.
                                painter.save();
                                // Moving has to come before turning; the other way round, the
                                // offset itself would be rotated. The centre at 8 is level with
                                // the middle of the upper bar.
                                painter.translate(rect.left() + rect.width() * 0.8, rect.top() + 8);
                                painter.rotate(45);
                                // A square of 7 around the origin, turned by 45 degrees, reaches
                                // about 4.95 to each side. It therefore stays between roughly 3
                                // and 13 and inside the canvas.
                                painter.fillRect(QRectF(-3.5, -3.5, 7, 7), primary);
                                painter.restore();
                            }),
        ReportBlock::gap(10),
        ReportBlock::text(QStringLiteral("Leistungen"), {.size = 12, .color = primary, .bold = true})
            .padded(0, 0, 0, 4),
        longTable(),
        ReportBlock::gap(10),
        keptBlock(1),
        ReportBlock::gap(10),
        keptBlock(2),
        ReportBlock::gap(10),
        keptBlock(3),
        ReportBlock::gap(10),
        keptBlock(4),
        ReportBlock::gap(10),
        keptBlock(5),
        ReportBlock::gap(10),
        ReportBlock::text(QStringLiteral("Ein sehr langer Text, der auf zwei Zeilen gekürzt wird, damit er in seinen "
                                         "Rahmen passt, auch wenn er viel mehr zu sagen hätte, als hier Platz ist: "
                                         "Er geht weiter über den Bauablauf, die Witterung, die Lieferungen und die "
                                         "Leute auf der Baustelle, bis zu einem Schlusswort, das nie erscheint."),
                          {}, {.maxLines = 2}),
        ReportBlock::pageBreak(),
        ReportBlock::text(QStringLiteral("Letzte Seite nach einem Seitenumbruch."), {.size = 10}),
    };
    return section;
}

// Describes the face that was really chosen, which the font key alone does not tell.
ordered_json faceJson(const PdfFace& face)
{
    return {{"name", ZarnJson::str(face.name)}, {"family", ZarnJson::str(face.family)}, {"weight", face.weight}};
}

ordered_json selfTest(const QStringList& arguments)
{
    // This command has no action word, so the whole list is parsed and the output path is the
    // first positional argument.
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("font"), QStringLiteral("author")});
    const QString out = args.positional(0, QStringLiteral("<out.pdf>"));
    const QString key = args.option(QStringLiteral("font")).value_or(QStringLiteral("inter"));
    const QString author = args.option(QStringLiteral("author")).value_or(QStringLiteral("ZARNOVA Selbsttest"));
    // Case and outer spaces are ignored when asking for the built-in Helvetica. Any other key goes
    // to PdfFonts::family just as it was typed.
    const PdfFontSet fonts = key.trimmed().toLower() == QLatin1String("helvetica")
                                 ? PdfFonts::builtIn(QStringLiteral("Helvetica"))
                                 : PdfFonts::family(key);
    ReportDocument document(QStringLiteral("PDF-Selbsttest"), author, ReportTheme::of(fonts, 9));
    document.addSection(selfTestSection(fonts));
    // Needs the section added before it. An exception during rendering ends the command here, with
    // an existing output file unchanged.
    const QByteArray bytes = document.save();
    QString error;
    // Path and reason are filled in by one arg() call, so a "%2" within the path stays as it is.
    if (!ZarnPlatform::writeFileAtomically(out, bytes, &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(out, error));
    // The family is derived from the key that was asked for, while the two faces come from the
    // loaded set, so the output allows a comparison. The bold face is taken from a theme, because
    // that is where text with the bold style gets its face.
    return {{"file", ZarnJson::str(out)},
            {"bytes", bytes.size()},
            {"family", ZarnJson::str(PdfFonts::normalize(key))},
            {"unicode", fonts.unicode},
            {"regular", faceJson(fonts.regular)},
            {"bold", faceJson(ReportTheme::of(fonts).bold)}};
}

} // namespace

// Registers the command; selfTest receives the arguments that follow its name.
QList<ZarnToolCommand> probePdfCommands()
{
    return {{QStringLiteral("pdf-selftest"), QStringLiteral("pdf-selftest [--font KEY] [--author TEXT] <out.pdf>"),
             QStringLiteral("writes a PDF with every block of the document writer"), selfTest}};
}
