/*
 * Checks the path of a SIA 451 file from raw bytes to a document: decoding, recognising the
 * format, reading fixed-column records into chapters and entries, and finding the right entry in a
 * zipped container. The record helpers place fields at their columns, so a test names just the
 * fields it is about. Decoding is measured against the C library's own conversion. The lower-level
 * helpers for numbers and wrapped text are also tested on their own, since the reader's results
 * rest on them.
 */
#include "core/ava/sia451.h"

#include "sia451_records.h"
#include "support/error_of.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// The C library's conversion between code page 850 and UTF-8, the reference for the decoder.
QByteArray siaIconv(const QByteArray& input, const char* to, const char* from)
{
    // iconv_open takes the target encoding first and the source second, the same order as this
    // helper's parameters.
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return {};
    // iconv wants a pointer to non-const input, so it works on a copy.
    QByteArray in = input;
    // Four output bytes per input byte are ample in both directions, so the call cannot run out of
    // room here.
    QByteArray out(input.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    // The call moves the pointers forward and counts the remaining sizes down; outLeft afterwards
    // is the unused part of the buffer.
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Closed before the result is examined, so the failure path releases the handle too.
    iconv_close(cd);
    if (done == size_t(-1))
        return {};
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

// Wraps the records between an A and a Z record, so the tests can list only the lines they care
// about.
Sia451Document siaParsed(const QStringList& records)
{
    return Sia451::parse(siaFile(records));
}

const QString k241 = QStringLiteral("241");

} // namespace

TEST(Sia451Decode, CodePage850MatchesTheCLibraryForEveryUpperByte)
{
    for (int byte = 128; byte < 256; ++byte) {
        const QByteArray one(1, char(byte));
        const QByteArray reference = siaIconv(one, "UTF-8", "CP850");
        // An empty reference means the C library lacks the code page; the test stops there instead
        // of blaming the decoder.
        ASSERT_FALSE(reference.isEmpty()) << "iconv kennt CP850 nicht";
        // A lone upper byte is never valid UTF-8, so the code page decides.
        EXPECT_EQ(Sia451::decode(one), QString::fromUtf8(reference)) << "Byte " << byte;
    }
    // Below 128 every byte is itself, also the control codes the platform's table moves.
    for (const char c : {'\x1A', '\x1C', '\x7F', 'A'})
        EXPECT_EQ(Sia451::decode(QByteArray(1, c) + "\x84"), QString(QChar(uchar(c))) + u'ä');
}

TEST(Sia451Decode, Utf8ByteOrderMarkAndCodePage850)
{
    const QString words = QStringLiteral("Außenwände, Türen, Öffnungen");
    const QByteArray cp850 = siaIconv(words.toUtf8(), "CP850", "UTF-8");
    // The letters e and f are written as hex escapes because a hex escape takes in every hex digit
    // after it: "\xE1e" would be read as one oversized character.
    ASSERT_EQ(cp850, QByteArray("Au\xE1\x65nw\x84nde, T\x81ren, \x99\x66\x66nungen"));
    EXPECT_EQ(Sia451::decode(cp850), words);
    // Valid UTF-8 is recognised without a byte order mark.
    EXPECT_EQ(Sia451::decode(words.toUtf8()), words);

    const QString file = siaFile({siaChapterRecord(k241, "19", words)}, words);
    const QByteArray utf8 = file.toUtf8();
    EXPECT_EQ(Sia451::decode("\xEF\xBB\xBF" + utf8), file);
    const Sia451Document marked = Sia451::parse(Sia451::decode("\xEF\xBB\xBF" + utf8));
    // The A record must open the text, so this holds only once the mark is removed.
    EXPECT_TRUE(Sia451::looksLike(Sia451::decode("\xEF\xBB\xBF" + utf8)));
    EXPECT_EQ(marked.title, words);
    EXPECT_EQ(marked.chapters.at(0).title, words);
    // Only the leading mark goes.
    EXPECT_EQ(Sia451::decode("a\xEF\xBB\xBF"), QStringLiteral("a\uFEFF"));
}

TEST(Sia451Reader, LooksLike)
{
    // The A needs six digits and the G three. CR LF, a lone CR and a lone LF all end a line, and
    // other records may stand between the two.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"A171226CRBX\r\nG241   312101", true},
        {"A171226\rG241", true},
        {"A171226\nB001\nG241", true},
        {"X\nA171226\nG241   312101", false}, // the A record must come first
        {"A17122X\nG241", false},
        {"A171226\nZ", false},
        {"A171226 G241", false}, // a G must start a line
        {"A171226\nG24x", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sia451::looksLike(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(Sia451Reader, QuantitiesPricesAndUnits)
{
    const QString p = QStringLiteral("312101");
    // Quantities carry three implied decimals. The two quantity lines of 312101 read 12.5 and 1.25
    // and are added up to 13.75. The text and unit fields have blanks around them to show that
    // these are trimmed.
    const Sia451Document doc = siaParsed({
        siaPositionRecord(k241, p, "2", {{42, "M"}, {92, "  Schalung  "}}),
        siaPositionRecord(k241, p, "5", {{58, " m2 "}}),
        siaQuantityRecord(k241, p, "A", "+0000000012500"),
        siaQuantityRecord(k241, p, "A", "+0000000001250"),
        // Digits without the price flag are no price.
        siaQuantityRecord(k241, "312102", "A", "+0000000001000", {}, "+000000004550"),
        siaQuantityRecord(k241, "312103", "W", "+0000000000000"),
    });
    // No chapter record is given; the position lines open the chapter themselves.
    ASSERT_EQ(doc.chapters.size(), 1);
    const QList<Sia451Entry> entries = doc.entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].shortText, "Schalung");
    EXPECT_EQ(entries[0].mark, "M");
    EXPECT_EQ(entries[0].unit, "m2");
    EXPECT_EQ(entries[0].quantityKind, "A");
    EXPECT_EQ(entries[0].quantity, 13.75);
    EXPECT_EQ(entries[0].unitPrice, std::nullopt);
    // Without a text line the long text is absent, not an empty string.
    EXPECT_EQ(entries[0].longText, std::nullopt);
    EXPECT_EQ(entries[1].quantity, 1.0);
    EXPECT_EQ(entries[1].unitPrice, std::nullopt);
    EXPECT_EQ(entries[2].quantityKind, "W");
    // A written quantity of zero is kept as 0.
    EXPECT_EQ(entries[2].quantity, 0.0);
    EXPECT_FALSE(doc.hasPrices());

    // The same price digits as above, now with the flag at column 60: 4550 with two implied
    // decimals is 45.5.
    const Sia451Document priced = siaParsed({siaQuantityRecord(k241, p, "A", "+0000000001000", "A", "+000000004550")});
    EXPECT_EQ(priced.entries().at(0).unitPrice, 45.5);
    EXPECT_TRUE(priced.hasPrices());
}

TEST(Sia451Reader, ChaptersAndEntryKeys)
{
    const Sia451Document doc = siaParsed({
        siaChapterRecord(k241, "19", "Ortbetonbau Ab-", "dichtungen"),
        siaPositionRecord(k241, "312101", "2", {{92, "Schalung"}}),
        // A position of another chapter without a chapter record of its own.
        siaPositionRecord("112", "100100", "2", {{92, "Baustelle"}}),
        // A malformed position number is skipped, the chapter it made stays.
        siaPositionRecord("113", "10010x", "2", {{92, "Kaputt"}}),
        siaChapterRecord("112", "", "Baustelleneinrichtung"),
        siaPositionRecord("112", "100200", "2", {{92, "Kran"}}),
        // The same key later updates the first entry; the line still opens a chapter of its number.
        siaPositionRecord(k241, "312101", "5", {{58, "m2"}}),
        siaChapterRecord("211", "", "Nord-", "Süd Baumeister"),
    });
    // One string per chapter lets a single comparison cover chapter order, titles and which entry
    // went where.
    QStringList outline;
    for (const Sia451Chapter& chapter : doc.chapters) {
        QStringList entries;
        for (const Sia451Entry& entry : chapter.entries)
            entries.append(entry.position + u'=' + entry.shortText + u'/' + entry.unit);
        outline.append(chapter.number + u'|' + chapter.version + u'|' + chapter.title + u'|' + entries.join(u','));
    }
    // A chapter record opens a new chapter even when its number already occurred, which is why 112
    // appears twice and 100200 lands in the second. Chapters opened by a position line get the
    // title "Kapitel" and their number. The late line for 241 adds its unit to the first entry and
    // leaves its own new chapter empty.
    EXPECT_EQ(outline, (QStringList{
                           "241|19|Ortbetonbau Abdichtungen|312101=Schalung/m2",
                           "112||Kapitel 112|100100=Baustelle/",
                           "113||Kapitel 113|",
                           "112||Baustelleneinrichtung|100200=Kran/",
                           "241||Kapitel 241|",
                           "211||Nord- Süd Baumeister|",
                       }));
    EXPECT_EQ(Sia451::oz(k241, "312101"), "241.312.101");
}

TEST(Sia451Reader, HeaderTrailerCostPlanAndConditions)
{
    // Lines of kind 0 at column 41 are passed over, in the B records as well as the C records.
    // That leaves two cost plan lines and four conditions.
    const QStringList records{
        Sia451Writer::line({{0, "B001"}, {41, "1"}, {81, "2"}, {92, "Gebäude"}, {207, "2"}}),
        Sia451Writer::line({{0, "B001"}, {41, "1"}, {81, "x"}, {92, "Baumeister"}, {207, " 211 "}}),
        Sia451Writer::line({{0, "B001"}, {41, "0"}, {92, "Nicht gelesen"}}),
        Sia451Writer::line({{0, "C000"}, {41, "0"}}),
        Sia451Writer::line({{0, "C001101"}, {43, "%"}, {74, "+000250"}, {92, "Rabatt"}}),
        Sia451Writer::line({{0, "C004404"}, {43, "P"}, {61, "-000000012345"}, {92, "Abzug"}}),
        Sia451Writer::line({{0, "C005"}, {43, "X"}, {74, "+000250"}}),
        "C",
    };
    const Sia451Document doc = Sia451::parse(siaFile(records, "  LV Rohbau  ", " Muster AG "));
    EXPECT_EQ(doc.title, "LV Rohbau");
    EXPECT_EQ(doc.sender, "Muster AG");
    ASSERT_EQ(doc.bkp.size(), 2);
    EXPECT_EQ(doc.bkp[0].level, 2);
    // A level that is not a number reads as 0.
    EXPECT_EQ(doc.bkp[1].level, 0);
    // The label comes from the second line, the last one read, with the blanks around its number
    // removed.
    EXPECT_EQ(doc.bkpLabel(), "211 Baumeister");
    ASSERT_EQ(doc.conditions.size(), 4);
    // The code is what follows the first four characters: "C001101" gives 101.
    EXPECT_EQ(doc.conditions[0].code, "101");
    EXPECT_EQ(doc.conditions[0].label, "Rabatt");
    // The kind at column 43 decides which field is read: "%" takes the percentage at 74, where 250
    // means 2.5, and "P" takes the amount at 61.
    EXPECT_EQ(doc.conditions[0].percent, 2.5);
    EXPECT_EQ(doc.conditions[1].amount, -123.45);
    EXPECT_EQ(doc.conditions[1].percent, std::nullopt);
    // Kind "X" is neither of the two, so the digits at column 74 are ignored.
    EXPECT_EQ(doc.conditions[2].percent, std::nullopt);
    EXPECT_EQ(doc.conditions[2].amount, std::nullopt);
    // A record cut off after its first letter still counts, with an empty code.
    EXPECT_EQ(doc.conditions[3].code, "");

    EXPECT_EQ(Sia451::parse(siaFile({})).bkpLabel(), "");
    EXPECT_TRUE(Sia451::parse(QString()).chapters.isEmpty());
}

TEST(Sia451Reader, TabsShortLinesAndLineEnds)
{
    // A tab counts as one blank column; a line ending before a field leaves it empty.
    const QString text = QStringLiteral("A171226\nG241   312101\t") + QString(27, u' ') + QStringLiteral("2") +
                         QString(50, u' ') + QStringLiteral("Kurz\rG241   312101") + QString(28, u' ') +
                         QStringLiteral("5\r\n\r\nG241   312102");
    const Sia451Document doc = Sia451::parse(text);
    ASSERT_EQ(doc.entries().size(), 2);
    EXPECT_EQ(doc.entries()[0].shortText, "Kurz");
    // This line ends at column 41, well before the unit at 58.
    EXPECT_EQ(doc.entries()[0].unit, "");
    // A line with no kind at all still creates its entry.
    EXPECT_EQ(doc.entries()[1].position, "312102");
}

TEST(Sia451Reader, LongTextLines)
{
    const auto lines = [](std::initializer_list<std::pair<const char*, const char*>> records) {
        QList<Sia451TextLine> list;
        for (const auto& [block, text] : records)
            list.append({QString::fromLatin1(block), QString::fromUtf8(text)});
        return list;
    };
    // Lines of one block are joined by a blank, and a new block starts a new line. A hyphen at the
    // line end goes when a lower-case letter follows, but stays before a capital, as in "Nord-
    // Süd". One blank line gives a line break, several in a row give a single empty line, and
    // leading ones give nothing.
    const struct {
        QList<Sia451TextLine> lines;
        QString text;
    } cases[] = {
        {lines({{"01", "Beton"}, {"01", "C25/30"}, {"02", "Zweiter Absatz"}}), "Beton C25/30\nZweiter Absatz"},
        {lines({{"01", "Schalungs-"}, {"01", "arbeiten"}}), "Schalungsarbeiten"},
        {lines({{"01", "Nord-"}, {"01", "Süd"}}), "Nord- Süd"},
        {lines({{"01", "Grösse 12-"}, {"01", "15 cm"}}), "Grösse 1215 cm"},
        {lines({{"01", "Wert -"}, {"01", "-5"}}), "Wert - -5"},
        {lines({{"01", "Eins"}, {"01", "  "}, {"01", "Zwei"}}), "Eins\nZwei"},
        {lines({{"01", "Eins"}, {"01", ""}, {"01", ""}, {"01", ""}, {"01", "Zwei"}}), "Eins\n\nZwei"},
        {lines({{"01", "  "}, {"02", "Text "}}), "Text"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sia451::joinLines(c.lines), c.text) << c.text.toStdString();

    // Read from records: blocks at 13–14, text from 92 with its trailing blanks cut.
    const Sia451Document doc = siaParsed({
        siaPositionRecord(k241, "312101", "3", {{13, "01"}, {15, "01"}, {92, "Schalungs-"}}),
        siaPositionRecord(k241, "312101", "3", {{13, "01"}, {15, "02"}, {92, "arbeiten"}}),
        siaPositionRecord(k241, "312101", "3", {{13, "02"}, {15, "01"}, {92, "  zweiter"}}),
    });
    const Sia451Entry entry = doc.entries().at(0);
    // Reading keeps the leading blanks of a text line; joining then removes them, as the next
    // check shows.
    EXPECT_EQ(entry.lines, lines({{"01", "Schalungs-"}, {"01", "arbeiten"}, {"02", "  zweiter"}}));
    EXPECT_EQ(Sia451::joinLines(entry.lines), "Schalungsarbeiten\nzweiter");
}

TEST(Sia451Reader, Numbers)
{
    // The field holds digits without a decimal mark, and the second value says how many of them
    // are decimals: 123 with two is 1.23. Blanks are ignored even between digits. A sign without
    // digits, a second sign or any other character gives no value.
    const struct {
        const char* field;
        int decimals;
        std::optional<double> value;
    } cases[] = {
        {"+0000000000123", 2, 1.23}, {"-000000012345", 2, -123.45},
        {"  +0000012500 ", 3, 12.5}, {"+ 12 3", 2, 1.23},
        {"123", 0, 123.0},           {"-0000", 2, 0.0},
        {"", 2, std::nullopt},       {"   ", 2, std::nullopt},
        {"+", 2, std::nullopt},      {"12a", 2, std::nullopt},
        {"1+2", 2, std::nullopt},    {"--1", 2, std::nullopt},
        {"1.5", 2, std::nullopt},    {"+0000000000001", 3, 0.001},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sia451::_num(QString::fromLatin1(c.field), c.decimals), c.value) << c.field;
    // The table cannot catch a negative zero, because -0.0 equals 0.0 in a comparison.
    EXPECT_FALSE(std::signbit(*Sia451::_num(u"-0000", 2)));
    EXPECT_EQ(Sia451::_pow10(3), 1000.0);
    EXPECT_EQ(Sia451::_pow10(0), 1.0);
    // The same hyphen rule within one text: exactly one blank after the hyphen is needed, so "x-
    // y" with two stays as it is.
    EXPECT_EQ(Sia451::_joinWrapped("Ab- dichtung, Nord- Süd, a- b, x-  y"), "Abdichtung, Nord- Süd, ab, x-  y");
}

TEST(Sia451Crbx, PicksTheSiaEntry)
{
    const QByteArray text = siaFile({siaChapterRecord(k241, "", "Ortbetonbau")}).toUtf8();
    // The entry is chosen by its name, in any folder and whatever the case of the letters. Names
    // with ".." or a leading slash are passed over, as are folders, and the search goes on. No
    // match gives no value, while a matching entry without content gives an empty text.
    const struct {
        QByteArray archive;
        std::optional<QString> expected;
    } cases[] = {
        {ZipBuilder().add("liesmich.txt", "x").add("Ordner/SIAFILE.e1s", text).finish(), QString::fromUtf8(text)},
        {ZipBuilder().add("../SIAFILE.e1s", "falsch").add("lv.01S", text).finish(), QString::fromUtf8(text)},
        {ZipBuilder().add("a..b.451", "falsch").add("/abs.e1s", "falsch").add("x.451", "ja").finish(), "ja"},
        {ZipBuilder().addFolder("siafile.e1s/").add("SIAFILE", "ohne").finish(), "ohne"},
        {ZipBuilder().add("lv.e12", "nein").add("lv.1s", "nein").add("daten.xml", "<x/>").finish(), std::nullopt},
        {ZipBuilder().add("leer.e1s", "").finish(), QString()},
        // Code page 850 inside the container too.
        {ZipBuilder().add("lv.e2s", "T\x81r").finish(), QStringLiteral("Tür")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sia451::fromCrbx(c.archive), c.expected);
}

TEST(Sia451Crbx, HostileArchivesStopWithSafeZipsMessages)
{
    QByteArray huge = ZipBuilder().add("SIAFILE.e1s", "A171226").finish();
    // Only the recorded size is changed to 700 MiB; the content stays seven bytes, so the refusal
    // must rest on the recorded figure.
    ZipBuilder::forgeSize(huge, "SIAFILE.e1s", 700u * 1024 * 1024);
    EXPECT_EQ(errorOf([&] { Sia451::fromCrbx(huge); }), "Ein Eintrag im Archiv ist zu gross (SIAFILE.e1s).");

    // 10 MiB of zeros recorded as 1,000 bytes.
    QByteArray lying = ZipBuilder().add("SIAFILE.e1s", QByteArray(10 << 20, '\0')).finish();
    // Confirms that the zeros really were compressed, so that the small archive unpacks to far
    // more than it holds.
    ASSERT_LT(lying.size(), 100 * 1024);
    ZipBuilder::forgeSize(lying, "SIAFILE.e1s", 1000);
    // Content that outgrows its recorded size is reported as damage, not as an entry that is too
    // large.
    EXPECT_EQ(errorOf([&] { Sia451::fromCrbx(lying); }), "Das Archiv ist beschädigt oder kein ZIP-Archiv.");

    // Only demands that some error is raised; its wording is left open.
    EXPECT_NE(errorOf([&] { Sia451::fromCrbx("kein ZIP"); }), "<no error>");
}
