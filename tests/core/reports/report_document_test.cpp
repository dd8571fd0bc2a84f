/*
 * Builds report PDFs from blocks and sections, saves them and reads them back to check layout,
 * text, images and metadata. Most documents go through written(), which puts the file in a fresh
 * folder; pageTexts() then yields one string per page, in which numbered markers show where a
 * block landed and whether something was lost or doubled at a page break. Geometry and colours are
 * checked on pages rendered at one pixel per point, so pixel positions equal layout points. Checks
 * that need the poppler tools or qpdf are skipped without them, in several tests only after the
 * checks that work without.
 */
#include "core/reports/report_document.h"

#include "core/pdf/pdf_engine.h"
#include "core/reports/pdf_info.h"
#include "core/reports/report_photo.h"
#include "core/util/zarn_error.h"
#include "support/pdf_tools.h"
#include "support/photo_fixture.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The dash and the euro sign lie outside Latin-1, so this text comes back unchanged only if the
// embedded Unicode face is used and maps its glyphs back to the right characters.
const QString line = QStringLiteral("Maßstab 1:100 · 08:30 Uhr · M-0007 – 3×4 m² · 1.234,50 € · äöüß");

ReportTheme inter()
{
    return ReportTheme::of(PdfFonts::family(QStringLiteral("Inter")));
}

// The document is laid out and encoded in save(). The file closes when this function returns, so
// callers can open the path right away.
QString written(const ReportDocument& document)
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("pdf")) + QStringLiteral("/out.pdf");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document.save());
    return path;
}

// The list index is the page number minus one, as the comparisons with "Seite %1" below rely on.
QStringList pageTexts(const QString& path)
{
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::reader);
    QStringList pages;
    for (int i = 0; i < pdf->pageCount(); ++i)
        pages.append(pdf->pageText(i).text);
    return pages;
}

// A page of 300 × 260 points with margins of 20 leaves 260 × 220 for header, content and footer,
// so a few dozen short lines are enough to force page breaks. The footer receives the page and the
// total number of pages, which is known only once the whole document has been laid out.
ReportSection smallSection(const QList<ReportBlock>& content)
{
    ReportSection section;
    section.format = {QSizeF(300, 260)};
    section.margins = QMarginsF(20, 20, 20, 20);
    section.header = [](int, int) { return ReportBlock::text(QStringLiteral("Kopfzeile")).padded(0, 0, 0, 6); };
    section.footer = [](int page, int count) {
        return ReportBlock::text(QStringLiteral("Seite %1 von %2").arg(page).arg(count));
    };
    section.content = content;
    return section;
}

// A picture of a single colour, so that one pixel is enough to recognize it on the rendered page.
QByteArray png(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool tools()
{
    return ZarnPdfTools::available({"pdftotext", "pdfinfo", "pdffonts", "pdfimages", "qpdf"});
}

TEST(ReportDocument, WritesItsInformationAndTextThatOtherReadersTakeBackExactly)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    ReportDocument document(QStringLiteral("Bautagesbericht Nr. 7"), QStringLiteral("Jörg Müller"), inter());
    ReportSection section;
    section.content = {ReportBlock::text(line, {.size = 10}),
                       ReportBlock::text(QStringLiteral("Fett gesetzt"), {.bold = true})};
    document.addSection(section);
    const QString path = written(document);

    // qpdf ends with 0 only if it found neither errors nor warnings in the file's structure.
    EXPECT_EQ(ZarnPdfTools::run("qpdf", {"--check", path}).exitCode, 0);
    EXPECT_TRUE(ZarnPdfTools::text(path).contains(line)) << ZarnPdfTools::text(path).toStdString();
    EXPECT_EQ(ZarnPdfTools::info(path, "Title"), "Bautagesbericht Nr. 7");
    EXPECT_EQ(ZarnPdfTools::info(path, "Author"), "Jörg Müller");
    EXPECT_EQ(ZarnPdfTools::info(path, "Creator"), "ZARNOVA");
    EXPECT_EQ(ZarnPdfTools::info(path, "Page size"), "595 x 842 pts (A4)");
    const QString fonts = ZarnPdfTools::run("pdffonts", {path}).out;
    // Bold text of the theme is the semi-bold face.
    for (const char* face : {"Inter-Regular", "Inter-SemiBold"}) {
        // A pdffonts row ends with the columns emb, sub, uni and the object number. The pattern
        // asks for "yes" under emb and uni and accepts either value for sub between them. The name
        // has to open the row, so a face listed with a subset prefix such as ABCDEF+ wouldn't
        // match.
        const QRegularExpression row(QStringLiteral("(^|\\n)%1\\s.*\\byes\\s+\\S+\\s+yes").arg(face));
        EXPECT_TRUE(row.match(fonts).hasMatch()) << face << "\n" << fonts.toStdString();
    }
}

TEST(ReportDocument, InfoUpdatesKeepTheFileValidForAnyText)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    ReportDocument document(QStringLiteral("x"), QStringLiteral("y"), inter());
    // A section without content must still give a file that can be updated and checked.
    document.addSection({});
    const QByteArray first = document.save();
    // Parentheses and the backslash have a meaning of their own in PDF strings and need escaping,
    // the umlauts go beyond ASCII, and the empty pair has to clear the "alt" left by the update
    // before it.
    const std::pair<const char*, const char*> cases[] = {
        {"Mängelbericht – Haus A", "Jörg Müller"}, {"(Klammer) \\ Rückstrich", "ASCII Author"}, {"", ""}};
    for (const auto& [title, author] : cases) {
        // Twice, so that an update follows an update.
        const QByteArray bytes = pdfSetInfo(pdfSetInfo(first, "alt", "alt", "alt"), QString::fromUtf8(title),
                                            QString::fromUtf8(author), QStringLiteral("ZARNOVA"));
        const QString path = ZarnTestEnv::freshDir() + QStringLiteral("/info.pdf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closed by hand, since the tools read the file while this object still exists and would
        // miss bytes that are still buffered.
        file.close();
        EXPECT_EQ(ZarnPdfTools::run("qpdf", {"--check", path}).exitCode, 0) << title;
        EXPECT_EQ(ZarnPdfTools::info(path, "Title"), QString::fromUtf8(title));
        EXPECT_EQ(ZarnPdfTools::info(path, "Author"), QString::fromUtf8(author));
        // pdfSetInfo() is given no producer, so this shows that the entry survives both updates.
        EXPECT_FALSE(ZarnPdfTools::info(path, "Producer").isEmpty());
    }
    EXPECT_THROW(pdfSetInfo("no pdf", "t", "a", "c"), ZarnError);
}

TEST(ReportDocument, TableHeaderRepeatsOnEveryPageAndEachRowIsOnExactlyOne)
{
    ReportTable table;
    table.columns = {ReportTableColumn::fixed(60), ReportTableColumn::flex()};
    table.header = {ReportBlock::text(QStringLiteral("Nr.")), ReportBlock::text(QStringLiteral("Spalte"))};
    table.alternateFill = QColor(0xF2, 0xF5, 0xF8);
    // The "#" after the number keeps the markers apart: "Z1#" isn't found in "Z10#".
    for (int i = 1; i <= 40; ++i)
        table.rows.append(
            {ReportBlock::text(QStringLiteral("Z%1#").arg(i)), ReportBlock::text(QStringLiteral("Zelle"))});
    ReportDocument document(QStringLiteral("Tabelle"), QString(), inter());
    document.addSection(smallSection({ReportBlock::text(QStringLiteral("Vorweg")), ReportBlock::table(table)}));
    const QStringList pages = pageTexts(written(document));
    // With fewer pages the repeated header wouldn't really be tested, and the loop below could
    // pass without showing much.
    ASSERT_GE(pages.size(), 3);

    // One more than there are rows, so that the index is the row number; entry 0 stays unused.
    QList<int> seen(41, 0);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Nr."))) << "page " << p + 1;
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Seite %1 von %2").arg(p + 1).arg(pages.size())));
        for (int i = 1; i <= 40; ++i)
            seen[i] += pages[p].count(QStringLiteral("Z%1#").arg(i));
    }
    // A count of 0 would be a row lost at a page break, 2 a row printed on both sides of it.
    for (int i = 1; i <= 40; ++i)
        EXPECT_EQ(seen[i], 1) << "row " << i;
}

TEST(ReportDocument, KeepTogetherMovesWholeAndSplitsOnlyWhenTallerThanAPage)
{
    QList<ReportBlock> filler;
    // Fourteen lines leave some room on the first page, but less than the five lines of the kept
    // block need.
    for (int i = 0; i < 14; ++i)
        filler.append(ReportBlock::text(QStringLiteral("Füllzeile %1").arg(i)));
    // Gives a block of lines + 2 texts, with marks at both ends to show on which pages it begins
    // and stops.
    const auto kept = [](int lines) {
        QList<ReportBlock> column{ReportBlock::text(QStringLiteral("Anfang"))};
        for (int i = 0; i < lines; ++i)
            column.append(ReportBlock::text(QStringLiteral("Mitte %1").arg(i)));
        column.append(ReportBlock::text(QStringLiteral("Ende")));
        return ReportBlock::keepTogether(ReportBlock::column(column));
    };

    ReportDocument moved(QStringLiteral("k"), QString(), inter());
    moved.addSection(smallSection(filler + QList<ReportBlock>{kept(3)}));
    const QStringList pages = pageTexts(written(moved));
    // Just one break is expected: the kept block moves as a whole and fits on the second page.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Anfang")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Anfang")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Ende")));

    // Taller than a page: nothing is lost.
    ReportDocument tall(QStringLiteral("k"), QString(), inter());
    // These 32 lines exceed a page, so moving the block wouldn't help and it has to be split.
    tall.addSection(smallSection({kept(30)}));
    const QString all = pageTexts(written(tall)).join(QLatin1Char('\n'));
    for (int i = 0; i < 30; ++i) {
        int found = 0;
        // The word boundary keeps "Mitte 1" from being counted in "Mitte 10" to "Mitte 19".
        for (auto it = QRegularExpression(QStringLiteral("Mitte %1\\b").arg(i)).globalMatch(all); it.hasNext();
             it.next())
            ++found;
        EXPECT_EQ(found, 1) << i;
    }
}

TEST(ReportDocument, PagesAreCountedOverAllSectionsEachWithItsFormat)
{
    ReportDocument document(QStringLiteral("s"), QString(), inter());
    // The page break gives this section two pages, so the landscape section starts on page 3. Its
    // footer has to go on counting from there and show the same total.
    ReportSection first = smallSection({ReportBlock::text(QStringLiteral("Eins")), ReportBlock::pageBreak(),
                                        ReportBlock::text(QStringLiteral("Zwei"))});
    ReportSection second;
    second.format = ReportPageFormat::a4Landscape();
    second.footer = [](int page, int count) {
        return ReportBlock::text(QStringLiteral("Blatt %1/%2").arg(page).arg(count));
    };
    second.content = {ReportBlock::text(QStringLiteral("Quer"))};
    document.addSection(first);
    document.addSection(second);
    const QString path = written(document);
    const QStringList pages = pageTexts(path);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Seite 2 von 3")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Blatt 3/3")));
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::reader);
    EXPECT_NEAR(pdf->pageSize(0).width(), 300, 0.5);
    // The tolerance of half a point accepts both the exact A4 measure, 841.89 × 595.28, and whole
    // points, 842 × 595.
    EXPECT_NEAR(pdf->pageSize(2).width(), 841.89, 0.5);
    EXPECT_NEAR(pdf->pageSize(2).height(), 595.28, 0.5);
}

TEST(ReportDocument, TextsEndInAnEllipsisAtTheirLineLimitAndBuiltInFacesGetLatin1)
{
    const QString longText = QStringLiteral("Eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf "
                                            "dreizehn vierzehn fünfzehn sechzehn siebzehn Schlusswort");
    ReportDocument unicode(QStringLiteral("e"), QString(), inter());
    unicode.addSection(smallSection({ReportBlock::text(longText, {}, {.maxLines = 2})}));
    // value(0) gives an empty string if there is no page, so the checks below fail with a message
    // instead of the test crashing.
    const QString cut = pageTexts(written(unicode)).value(0);
    EXPECT_TRUE(cut.contains(QStringLiteral("…"))) << cut.toStdString();
    EXPECT_FALSE(cut.contains(QStringLiteral("Schlusswort")));
    EXPECT_TRUE(cut.contains(QStringLiteral("Eins zwei")));

    // Placed here so that the part with the Inter face, which uses the program's own reader, still
    // runs without the tools.
    if (!tools())
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    // With a built-in face the replacements of PdfFonts::latin() have to reach the page: € becomes
    // EUR, ☒ becomes [x] and Δ a question mark. The ellipsis added at the line limit isn't Latin-1
    // either and appears as three dots.
    ReportDocument latin(QStringLiteral("l"), QString(),
                         ReportTheme::of(PdfFonts::builtIn(QStringLiteral("Helvetica"))));
    latin.addSection(smallSection({ReportBlock::text(QStringLiteral("1.234,50 € ☒ Δ äöüß 20 °C")),
                                   ReportBlock::text(longText, {}, {.maxLines = 1})}));
    const QString path = written(latin);
    const QString text = ZarnPdfTools::text(path);
    EXPECT_TRUE(text.contains(QStringLiteral("1.234,50 EUR [x] ? äöüß 20 °C"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("..."))) << text.toStdString();
    // Nimbus Sans is the free face with Helvetica's metrics, and it is the one found in the file
    // for that family.
    EXPECT_TRUE(ZarnPdfTools::run("pdffonts", {path}).out.contains(QStringLiteral("NimbusSans")));
}

TEST(ReportDocument, ImagesKeepTheirPixelsAndCoverIsClippedToItsFrame)
{
    const QByteArray wide = png(400, 100, Qt::red);
    ReportSection section;
    section.margins = QMarginsF(100, 100, 100, 100);
    // From the top margin at 100 the blocks stand at these heights: the first image from 100 to
    // 200, the second from 220 to 320 and the box from 340 to 380. The probes below are derived
    // from this.
    section.content = {
        ReportBlock::image(wide, {.width = 100, .height = 100, .fit = ReportFit::cover}),
        ReportBlock::gap(20),
        ReportBlock::image(png(100, 400, Qt::blue), {.width = 100, .height = 100, .fit = ReportFit::contain}),
        ReportBlock::gap(20),
        ReportBlock::box(ReportBlock::gap(40),
                         {.fill = QColor(0, 200, 0), .radius = 6, .stripe = Qt::black, .stripeWidth = 8}),
    };
    ReportDocument document(QStringLiteral("i"), QString(), inter());
    document.addSection(section);
    const QString path = written(document);

    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::viewer);
    const QSizeF size = pdf->pageSize(0);
    const QImage page = pdf->render(0, int(size.width()), int(size.height()));
    // Takes page points directly, because the page is rendered with as many pixels as it has
    // points.
    const auto at = [&](double x, double y) { return QColor(page.pixel(int(x), int(y))); };
    // The cover frame 100..200 × 100..200: red inside, white beside it although the scaled image
    // is four times as wide.
    EXPECT_GT(at(150, 150).red(), 200);
    // Green tells white from red here: white paper has it high, the red image has none.
    EXPECT_GT(at(95, 150).green(), 200);
    EXPECT_GT(at(205, 150).green(), 200);
    // Contained 25 wide in the frame 100..200 × 220..320: blue in the middle, white at its sides.
    EXPECT_GT(at(150, 270).blue(), 200);
    EXPECT_LT(at(150, 270).red(), 60);
    // Scaled by a quarter to 25 × 100 and centred, the blue image covers 137.5 to 162.5, so 110 is
    // still paper, where red is high.
    EXPECT_GT(at(110, 270).red(), 200);
    // The box: stripe at its left edge, fill beyond, and the rounded corner left blank.
    EXPECT_LT(at(104, 360).green(), 60);
    EXPECT_GT(at(150, 360).green(), 150);
    EXPECT_LT(at(150, 360).red(), 60);
    // Half a point inside the corner. The radius of 6 cuts this spot off, so it has to be paper
    // and not the black stripe, which would otherwise cover it.
    EXPECT_GT(at(100.5, 340.5).red(), 200);

    if (!tools())
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    const QString list = ZarnPdfTools::run("pdfimages", {"-list", path}).out;
    // The size listed is that of the stored image: fitting it to a frame of 100 points must not
    // resample it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\s400\\s+100\\s")).match(list).hasMatch()) << list.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\s100\\s+400\\s")).match(list).hasMatch()) << list.toStdString();
}

TEST(ReportDocument, BytesThatAreNoPngOrJpegAreRefused)
{
    // The refusal comes when the block is made, not later in save(), so a caller learns at once
    // which picture is unusable. Empty data is refused the same way.
    EXPECT_THROW(ReportBlock::image(QByteArray("GIF89a....")), ZarnError);
    EXPECT_THROW(ReportBlock::image(QByteArray()), ZarnError);
}

// Blocks keep the encoded picture and lay out with the size read from its header: it must be
// the size the picture decodes to when painted, scaled-down camera photos included.
TEST(ReportDocument, TheLaidOutPixelSizeIsTheDecodedOne)
{
    // The 8000 × 6000 photo is scaled down when decoded, as the last test shows. The extreme
    // shapes, 4097 × 3 and 333 × 5000, would reveal a short side that is rounded differently in
    // the two calculations.
    const QByteArray cases[] = {png(100, 400, Qt::blue), png(4097, 3, Qt::red), ZarnPhotoFixture::flatJpeg(8000, 6000),
                                ZarnPhotoFixture::flatJpeg(333, 5000), ZarnPhotoFixture::flatJpeg(640, 480)};
    for (const QByteArray& bytes : cases) {
        const QImage decoded = ReportPhoto::forDocument(bytes);
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(ReportPhoto::documentSize(bytes), decoded.size());
    }
    // Unlike ReportBlock::image(), this reports unknown data with an invalid size and doesn't
    // throw.
    EXPECT_FALSE(ReportPhoto::documentSize(QByteArray("GIF89a....")).isValid());
}

// How often each marker stands in the pages' text, one count per marker.
QList<int> counts(const QStringList& pages, const QStringList& markers)
{
    // Joined with a line break, so that the end of one page and the start of the next can't form a
    // marker together.
    const QString all = pages.join(QLatin1Char('\n'));
    QList<int> found;
    for (const QString& marker : markers)
        found.append(int(all.count(marker)));
    return found;
}

QStringList numbered(const QString& pattern, int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(pattern.arg(i));
    return lines;
}

// One text block per string, so a page break can fall between two of them.
ReportBlock lines(const QStringList& texts)
{
    QList<ReportBlock> column;
    for (const QString& text : texts)
        column.append(ReportBlock::text(text));
    return ReportBlock::column(column);
}

// Returns the zero-based index of the first page with the marker, or -1 if no page has it.
int pageOf(const QStringList& pages, const QString& marker)
{
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (pages[p].contains(marker))
            return int(p);
    }
    return -1;
}

TEST(ReportDocument, BoxesRowsAndTableRowsTallerThanAPageGoOnOnTheNextPagesWithNothingLost)
{
    // Each of the three long contents has 41 lines, far more than a page holds, and an own prefix,
    // so that a lost line can be traced to the box, the table cell or the row.
    const QStringList boxed = numbered(QStringLiteral("Kasten %1#"), 40) << QStringLiteral("ENDE-DES-KASTENS");
    const QStringList celled = numbered(QStringLiteral("Zelle %1#"), 40) << QStringLiteral("ENDE-DER-ZELLE");
    const QStringList rowed = numbered(QStringLiteral("Vorbehalt %1#"), 40) << QStringLiteral("ENDE-DER-REIHE");
    const QColor fill(0xF8, 0xF3, 0xEC);

    ReportTable table;
    table.columns = {ReportTableColumn::fixed(40), ReportTableColumn::flex()};
    table.header = {ReportBlock::text(QStringLiteral("Nr.")), ReportBlock::text(QStringLiteral("Kopfspalte"))};
    // The first row alone is taller than a page and has to be split inside its cell; the short
    // second row marks where the table ends.
    table.rows = {{ReportBlock::text(QStringLiteral("1")), lines(celled)},
                  {ReportBlock::text(QStringLiteral("2")), ReportBlock::text(QStringLiteral("Folgezeile"))}};
    ReportDocument document(QStringLiteral("lang"), QString(), inter());
    document.addSection(smallSection(
        {ReportBlock::text(QStringLiteral("Vorweg")),
         ReportBlock::box(lines(boxed),
                          {.fill = fill, .stripe = Qt::black, .stripeWidth = 3, .insets = {10, 6, 10, 6}}),
         ReportBlock::table(table),
         ReportBlock::row({ReportRowItem::fixed(8, ReportBlock::box(ReportBlock::gap(8), {.fill = Qt::black})),
                           ReportRowItem::natural(ReportBlock::gap(6)), ReportRowItem::flex(1, lines(rowed))})}));
    const QString path = written(document);
    const QStringList pages = pageTexts(path);
    ASSERT_GE(pages.size(), 7);

    // Exactly one of each: a line must neither vanish at a break nor be printed again on the next
    // page.
    for (const QStringList& markers : {boxed, celled, rowed})
        EXPECT_EQ(counts(pages, markers), QList<int>(markers.size(), 1)) << markers.last().toStdString();
    // In order: the box starts on the first page below what came before it, the table after it.
    EXPECT_EQ(pageOf(pages, QStringLiteral("Kasten 1#")), 0);
    // Less or equal, because the next block may start on the page where the one before it ends.
    EXPECT_LE(pageOf(pages, QStringLiteral("ENDE-DES-KASTENS")), pageOf(pages, QStringLiteral("Zelle 1#")));
    EXPECT_LE(pageOf(pages, QStringLiteral("ENDE-DER-ZELLE")), pageOf(pages, QStringLiteral("Vorbehalt 1#")));
    // The table's header opens every page its long row goes on to.
    for (int p = pageOf(pages, QStringLiteral("Zelle 1#")); p <= pageOf(pages, QStringLiteral("Folgezeile")); ++p)
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Kopfspalte"))) << "page " << p + 1;
    // The box goes on with its fill on the next page.
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::viewer);
    const QImage second = pdf->render(1, 300, 260);
    // At x = 150 the short lines have ended, so the bare fill is visible. The stripe covers 20 to
    // 23, from the left margin on, which is why 21 has to be black.
    EXPECT_EQ(QColor(second.pixel(150, 60)), fill);
    EXPECT_EQ(QColor(second.pixel(21, 60)), QColor(Qt::black));
}

TEST(ReportDocument, AHeadingStaysWithTheFirstLineOfWhatFollows)
{
    // The mark is set before padded() is applied below, so it also has to hold for the padded
    // heading.
    const ReportBlock heading =
        ReportBlock::keepWithNext(ReportBlock::text(QStringLiteral("Überschrift"), {.size = 12}));
    // The caption stands below the picture, so finding it on the heading's page means that the
    // picture before it is there as well.
    const ReportBlock tile =
        ReportBlock::column({ReportBlock::image(png(200, 120, Qt::red), {.width = 100, .height = 60}),
                             ReportBlock::text(QStringLiteral("Bild 1"))});
    const QStringList texts = numbered(QStringLiteral("Folge %1#"), 30);
    // Whatever the filler leaves at the page's foot, the heading never stands there alone.
    for (int filler = 8; filler <= 18; ++filler) {
        // Eleven filler lengths move the heading line by line across the foot of the first page,
        // so that some of them leave room for the heading but not for what follows it.
        QList<ReportBlock> content;
        for (int i = 0; i < filler; ++i)
            content.append(ReportBlock::text(QStringLiteral("Füllzeile %1").arg(i)));
        // Three kinds of followers with different ways of breaking: a filled box with separate
        // lines, one long paragraph that wraps, and a picture tile that can't be divided. The
        // string paired with each is the first text expected beside the heading.
        for (const auto& [next, first] :
             {std::pair{ReportBlock::box(lines(texts), {.fill = Qt::lightGray, .insets = {4, 4, 4, 4}}),
                        QStringLiteral("Folge 1#")},
              std::pair{ReportBlock::text(texts.join(QLatin1Char(' '))), QStringLiteral("Folge 1#")},
              std::pair{ReportBlock::wrap({ReportRowItem::fixed(100, tile)}), QStringLiteral("Bild 1")}}) {
            ReportDocument document(QStringLiteral("h"), QString(), inter());
            document.addSection(smallSection(content + QList<ReportBlock>{heading.padded(0, 14, 0, 4), next}));
            const QStringList pages = pageTexts(written(document));
            EXPECT_EQ(pageOf(pages, QStringLiteral("Überschrift")), pageOf(pages, first))
                << filler << " " << first.toStdString();
        }
    }
}

TEST(ReportDocument, HalfPointSizesAreWrittenAsGivenOnPagesOfTheirSize)
{
    ReportDocument document(QStringLiteral("g"), QString(), inter());
    ReportSection section;
    // The capitals X, Y and Z occur once each on the page, so a search for the letter finds the
    // line in the wanted size.
    section.content = {ReportBlock::text(QStringLiteral("Xneun"), {.size = 9}),
                       ReportBlock::text(QStringLiteral("Yhalb"), {.size = 9.5}),
                       ReportBlock::text(QStringLiteral("Zzehn"), {.size = 10})};
    document.addSection(section);
    const QString path = written(document);
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::reader);
    // A4 in whole points, as before.
    EXPECT_NEAR(pdf->pageSize(0).width(), 595, 0.01);
    EXPECT_NEAR(pdf->pageSize(0).height(), 842, 0.01);
    const PdfPageText text = pdf->pageText(0);
    // Characters and boxes share their index, so the letter's position in the text selects its
    // box. The absolute value makes the height independent of the direction in which y grows, and
    // a missing letter gives 0.
    const auto height = [&](QChar first) {
        const qsizetype at = text.text.indexOf(first);
        return at < 0 ? 0.0 : std::abs(text.boxes[at].bottom - text.boxes[at].top);
    };
    // Guards the divisions below, where the 10-point letter is the measure.
    ASSERT_GT(height(u'Z'), 0);
    // 9.5 / 10 is 0.95. A size rounded to 9 or 10 would give 0.90 or 1.00, far outside the
    // tolerance.
    EXPECT_NEAR(height(u'Y') / height(u'Z'), 0.95, 0.002);
    EXPECT_NEAR(height(u'X') / height(u'Z'), 0.90, 0.002);
}

TEST(ReportDocument, CameraPhotosBeyondTheToolkitsLimitAreDrawnScaledDown)
{
    // 48 megapixels: decoded whole it would need more memory than the toolkit allows an image.
    const QByteArray camera = ZarnPhotoFixture::flatJpeg(8000, 6000);
    ReportDocument document(QStringLiteral("f"), QString(), inter());
    ReportSection section;
    // The frame is a little wider in proportion than the photo, so cover fills the width of 257
    // with a height of about 193 and cuts that down to 172.
    section.content = {ReportBlock::image(camera, {.width = 257, .height = 172, .fit = ReportFit::cover})};
    document.addSection(section);
    const QString path = written(document);
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::viewer);
    const QImage page = pdf->render(0, 595, 842);
    // The photo is one flat colour with red near 200 and green near 60; the margin of 8 allows for
    // JPEG losses. An image that failed to decode would leave the paper's white here.
    EXPECT_NEAR(QColor(page.pixel(150, 100)).red(), 200, 8);
    EXPECT_NEAR(QColor(page.pixel(150, 100)).green(), 60, 8);

    if (!tools())
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    const QString list = ZarnPdfTools::run("pdfimages", {"-list", path}).out;
    // The stored picture is the reduced one: 8000 × 6000 times 0.512 is 4096 × 3072, with the
    // proportions unchanged.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\s4096\\s+3072\\s")).match(list).hasMatch()) << list.toStdString();
}

} // namespace
