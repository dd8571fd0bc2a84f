/*
 * Prints small rich text templates to PDF and measures the result from outside, through pdftotext,
 * pdffonts and a rendered page image. Templates come from JSON fixtures, plain text or lists of
 * ops; written() turns one into a file, words() reads the words back with their boxes, and
 * rendered() supplies the pixels for colour and line checks. Boxes are in points, and fullRows()
 * and pixelsOf() convert them with the same scale that rendered() used, so they only fit its
 * images. Several layout checks compare two documents, which cancels out the page margins.
 */
#include "core/reports/rich_template_pdf.h"

#include "core/pdf/pdf_engine.h"
#include "core/reports/report_document.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using Ops = std::vector<ordered_json>;

// Differs clearly from black text and from the green used below, so pixels of exactly this colour
// can only come from heading text.
const QColor headingColor(0xC0, 0x10, 0x80);

// The zero defaults give word() a defined box to return when nothing matches.
struct Word {
    QString text;
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
    double height() const { return yMax - yMin; }
};

bool tools()
{
    return ZarnPdfTools::available({"pdftotext", "pdffonts"});
}

// ASSERT cannot be used in a function that returns a value, so a missing or unreadable fixture
// records a failure and the test goes on with an empty template.
RichTemplate fixture(const QString& name)
{
    QFile file(ZarnTestEnv::fixture(QStringLiteral("templates/") + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const std::optional<RichTemplate> rich = RichTemplate::tryParse(QString::fromUtf8(file.readAll()));
    EXPECT_TRUE(rich.has_value()) << name.toStdString();
    return rich.value_or(RichTemplate::fromPlain(QString()));
}

// The template's blocks alone on A4 pages, as a file.
QString written(const RichTemplate& rich)
{
    // Comes before the document because the theme is built from the base set that prepare settles
    // on.
    const RichTemplatePdf pdf = RichTemplatePdf::prepare(rich);
    ReportDocument document(QStringLiteral("Vorlage"), QStringLiteral("Test"),
                            ReportTheme::of(pdf.baseSet(), rich.size()));
    ReportSection section;
    section.content = pdf.blocks(headingColor);
    document.addSection(section);
    // Tests hold the paths of two documents at once and read the first after writing the second,
    // so each call needs a folder of its own for the fixed name out.pdf.
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("rich")) + QStringLiteral("/out.pdf");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed when it goes out of scope on return, so the content is complete before a
    // caller passes the path to a tool.
    file.write(document.save());
    return path;
}

// The words of the first page with their boxes in points, y downwards.
QList<Word> words(const QString& pdf)
{
    const QString xml = ZarnPdfTools::run(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                           QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")})
                            .out;
    // The raw string needs its own delimiter because the pattern itself contains a closing bracket
    // followed by a quote. Entities in the text are not decoded, so words to be looked up should
    // not contain characters that XML escapes.
    static const QRegularExpression pattern(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<Word> result;
    for (auto it = pattern.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        // The text is the last capture but the first member of Word, hence 5 before 1 to 4.
        result.append({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                       m.captured(4).toDouble()});
    }
    return result;
}

// Returns the first match, so a text under test should occur only once on the page.
Word word(const QList<Word>& all, const QString& text)
{
    for (const Word& w : all) {
        if (w.text == text)
            return w;
    }
    ADD_FAILURE() << "no word " << text.toStdString();
    return {};
}

// Keeps the order of the page. The pattern covers the whole word: "12." counts, "1.5" does not. A
// marker must therefore be separated from its item's text by a gap.
QStringList markers(const QList<Word>& all)
{
    static const QRegularExpression number(QStringLiteral("^\\d+\\.$"));
    QStringList result;
    for (const Word& w : all) {
        if (number.match(w.text).hasMatch())
            result.append(w.text);
    }
    return result;
}

// Null means that the op gets no attributes key at all, as for plain text.
ordered_json op(const char* text, const ordered_json& attributes = nullptr)
{
    ordered_json o{{"insert", text}};
    if (!attributes.is_null())
        o["attributes"] = attributes;
    return o;
}

// Pixels per point: a box edge at 50 pt lies at pixel 200.
constexpr int scale = 4;

QImage rendered(const QString& pdf)
{
    const auto engine = PdfEngine::open(pdf, PdfEngine::Use::reader);
    const QSizeF size = engine->pageSize(0);
    return engine->render(0, qRound(size.width() * scale), qRound(size.height() * scale));
}

// Groups of pixel rows inside the word's box that are not white from edge to edge: the
// decoration lines, since letters leave gaps between them.
int fullRows(const QImage& page, const Word& w)
{
    // One point is cut off at both sides, so that soft or slightly short line ends do not break a
    // full row.
    const int left = int((w.xMin + 1) * scale);
    const int right = int((w.xMax - 1) * scale);
    int groups = 0;
    bool inGroup = false;
    // The range goes further below the box than above it, so that an underline beneath the letters
    // is still found.
    for (int y = int((w.yMin - 2) * scale); y <= int((w.yMax + 4) * scale); ++y) {
        bool full = true;
        for (int x = left; x <= right && full; ++x)
            full = page.pixel(x, y) != 0xFFFFFFFF;
        if (full && !inGroup)
            ++groups;
        inGroup = full;
    }
    return groups;
}

// Only exact matches count; the blended pixels at the edges of letters are left out. Thresholds in
// the tests are therefore low.
int pixelsOf(const QImage& page, const Word& w, const QColor& colour)
{
    int count = 0;
    for (int y = int(w.yMin * scale); y < int(w.yMax * scale); ++y) {
        for (int x = int(w.xMin * scale); x < int(w.xMax * scale); ++x)
            count += page.pixel(x, y) == colour.rgb();
    }
    return count;
}

} // namespace

TEST(RichTemplatePdfTest, NumberingRestartsAfterOtherLinesAndIndentChanges)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils missing";
    const struct {
        const char* file;
        QStringList markers;
    } cases[] = {
        {"zwei_listen.json", {"1.", "2.", "1.", "2."}},
        {"eingerueckt.json", {"1.", "2.", "1.", "2.", "1."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(markers(words(written(fixture(QString::fromUtf8(c.file))))), c.markers) << c.file;

    const QList<Word> nested = words(written(fixture(QStringLiteral("eingerueckt.json"))));
    // One level of indent moves the item text by 14 pt, and an item back on the outer level lines
    // up with the first one again. The last check takes the first word on the page as the marker,
    // so the fixture has to begin with a list item.
    EXPECT_NEAR(word(nested, QStringLiteral("Bewehrung")).xMin - word(nested, QStringLiteral("Schalung")).xMin, 14,
                0.01);
    EXPECT_NEAR(word(nested, QStringLiteral("Ausbau")).xMin, word(nested, QStringLiteral("Rohbau")).xMin, 0.01);
    // The marker column is 16 pt wide.
    EXPECT_NEAR(word(nested, QStringLiteral("Rohbau")).xMin - nested.first().xMin, 16, 0.01);
}

TEST(RichTemplatePdfTest, HeadingIsLargerBoldAndSpacedAbove)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils missing";
    // The header attribute sits on the line break and applies to the line which that break ends:
    // "Titel" becomes a heading, "Vorher" stays body text although both share one insert.
    const QString heading = written(RichTemplate(Ops{op("Vorher\nTitel"), op("\n", {{"header", 1}})}));
    // The same text as a body line of the heading's size and face.
    const QString body =
        written(RichTemplate(Ops{op("Vorher\n"), op("Titel", {{"bold", true}, {"size", 16}}), op("\n")}));
    const Word h = word(words(heading), QStringLiteral("Titel"));
    const Word b = word(words(body), QStringLiteral("Titel"));
    // Both documents have the same line before the title, so the difference is the heading's extra
    // space alone.
    EXPECT_NEAR(h.yMin - b.yMin, 9.6, 0.01);
    EXPECT_NEAR(h.height(), b.height(), 0.01);
    // 16 pt for the heading against 10 pt for body text gives 1.6.
    EXPECT_NEAR(h.height() / word(words(heading), QStringLiteral("Vorher")).height(), 1.6, 0.01);
    EXPECT_TRUE(ZarnPdfTools::run(QStringLiteral("pdffonts"), {heading}).out.contains(QStringLiteral("Inter-Bold")));
    const QImage page = rendered(heading);
    EXPECT_GT(pixelsOf(page, h, headingColor), 20);
}

TEST(RichTemplatePdfTest, EmptyLineLeavesAGapOfItsLineHeight)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils missing";
    // The second document lacks only the empty line, so the shift of "Zwei" is exactly the height
    // of that line.
    const QList<Word> gap = words(written(RichTemplate::fromPlain(QStringLiteral("Eins\n\nZwei"))));
    const QList<Word> none = words(written(RichTemplate::fromPlain(QStringLiteral("Eins\nZwei"))));
    // 1.2 × 10 pt and the 2 pt below every line.
    EXPECT_NEAR(word(gap, QStringLiteral("Zwei")).yMin - word(none, QStringLiteral("Zwei")).yMin, 14, 0.01);
}

TEST(RichTemplatePdfTest, BulletMarkerFollowsTheBaseSet)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils missing";
    const struct {
        const char* font;
        const char* marker;
    } cases[] = {{"Inter", "•"}, {"Helvetica", "-"}};
    for (const auto& c : cases) {
        const QList<Word> all =
            words(written(RichTemplate(Ops{op("Punkt"), op("\n", {{"list", "bullet"}})}, QString::fromUtf8(c.font))));
        // Stops here because first() must not be called on an empty list.
        ASSERT_FALSE(all.isEmpty()) << c.font;
        EXPECT_EQ(all.first().text, QString::fromUtf8(c.marker)) << c.font;
    }
    const QList<Word> latin = words(written(fixture(QStringLiteral("helvetica_liste.json"))));
    EXPECT_EQ(latin.size(), 4);
    // value() yields an empty Word when the list is too short, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(latin.value(2).text, QStringLiteral("-")) << "the dash of the text in Latin-1";
}

TEST(RichTemplatePdfTest, SpanInAnUnknownFamilyIsSetInInter)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils missing";
    // The base family is deliberately not Inter; otherwise the fallback of the span could not be
    // told from the base font.
    const RichTemplate rich(Ops{op("Basis "), op("Ausnahme", {{"font", "Garamond"}}), op("\n")},
                            QStringLiteral("Courier New"));
    const RichTemplatePdf pdf = RichTemplatePdf::prepare(rich);
    EXPECT_EQ(pdf.fontSets().keys(), (QStringList{QStringLiteral("Courier New"), QStringLiteral("Inter")}));
    EXPECT_EQ(pdf.baseSet(), PdfFonts::family(QStringLiteral("Courier New")));
    // Looks into the finished file as well, since a prepared font set does not prove that the text
    // was set in it.
    const QString fonts = ZarnPdfTools::run(QStringLiteral("pdffonts"), {written(rich)}).out;
    EXPECT_TRUE(fonts.contains(QStringLiteral("Inter-Regular"))) << fonts.toStdString();
}

TEST(RichTemplatePdfTest, ColouredHeadingSpanKeepsItsColourAndSize)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils missing";
    const QColor green(0x2E, 0x9D, 0x59);
    // The span's own colour and 14 pt win over the heading's values, while "Titel" beside it keeps
    // 16 pt and the heading colour.
    const QString pdf = written(
        RichTemplate(Ops{op("Titel"), op("Grün", {{"color", "#2E9D59"}, {"size", 14}}), op("\n", {{"header", 1}})}));
    const QList<Word> all = words(pdf);
    const Word title = word(all, QStringLiteral("Titel"));
    const Word own = word(all, QStringLiteral("Grün"));
    // Body text with the expected sizes in bold serves as the measure for the heights.
    const QString sizes = written(RichTemplate(
        Ops{op("Titel", {{"bold", true}, {"size", 16}}), op("Grün", {{"bold", true}, {"size", 14}}), op("\n")}));
    EXPECT_NEAR(title.height(), word(words(sizes), QStringLiteral("Titel")).height(), 0.01);
    EXPECT_NEAR(own.height(), word(words(sizes), QStringLiteral("Grün")).height(), 0.01);
    const QImage page = rendered(pdf);
    EXPECT_GT(pixelsOf(page, own, green), 20);
    // Not a single pixel may have the heading colour, which shows that the span's colour replaces
    // it.
    EXPECT_EQ(pixelsOf(page, own, headingColor), 0);
    EXPECT_GT(pixelsOf(page, title, headingColor), 20);
}

TEST(RichTemplatePdfTest, UnderlineAndStrikeDrawTheirLines)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils missing";
    // Each word stands on its own line so that its decoration can be counted alone. "Ohne" is the
    // control: bare letters must give no full row.
    const QString pdf = written(
        RichTemplate(Ops{op("Ohne\n"), op("Unten", {{"underline", true}}), op("\n"), op("Mitte", {{"strike", true}}),
                         op("\n"), op("Beide", {{"underline", true}, {"strike", true}}), op("\n")}));
    const QList<Word> all = words(pdf);
    const QImage page = rendered(pdf);
    const struct {
        const char* text;
        int lines;
    } cases[] = {{"Ohne", 0}, {"Unten", 1}, {"Mitte", 1}, {"Beide", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(fullRows(page, word(all, QString::fromUtf8(c.text))), c.lines) << c.text;
}
