/*
 * Feeds rows of a bill of quantities through Sia451::chaptersFromRows and Sia451Writer::build and
 * compares the resulting fixed-column records with expected ones, column by column. The helpers
 * form a chain: siaBuilt produces the text, siaRecordsOf splits and checks it, siaPositionRecords
 * cuts out what belongs to one position, and siaExpected assembles the record to compare with. The
 * small formatting steps (digits, padding, placing, wrapping) are tested directly as well. Two
 * tests read the output back with Sia451::parse, so writer and reader have to agree on the
 * columns. All columns count from 0.
 */
#include "core/ava/sia451_writer.h"

#include "core/security/safe_zip.h"
#include "core/util/zarn_clock.h"
#include "lv_export_rows.h"

#include <gtest/gtest.h>

namespace {

// Records without their line ends; the text must end with one CR LF and hold no other line end.
QStringList siaRecordsOf(const QString& text)
{
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    // The last line end is taken off before splitting, since split would otherwise add an empty
    // record at the end and shift each count taken from the back.
    QStringList records = text.chopped(2).split(QStringLiteral("\r\n"));
    for (const QString& record : records) {
        EXPECT_FALSE(record.contains(u'\r') || record.contains(u'\n')) << record.toStdString();
        // A record ends with its last visible character: fields that are padded to a width lose
        // their padding when they stand last.
        EXPECT_FALSE(record.endsWith(u' ')) << record.toStdString();
    }
    return records;
}

// Fixed header values, so that a test which is about chapters or positions has just these to give.
// Tests about the header itself call Sia451Writer::build directly.
QString siaBuilt(const QList<Sia451Chapter>& chapters, double vat = 8.1)
{
    return Sia451Writer::build(chapters, QStringLiteral("LV-03"), QStringLiteral("Baumeisterarbeiten"),
                               QStringLiteral("Schulhaus"), QStringLiteral("P-24-017"), QStringLiteral("Muster AG"),
                               vat);
}

// The records of one position written under chapter 241.
QStringList siaPositionRecords(const LvExportRowFields& position)
{
    // The title row opens chapter 241 in front of the position, so the position lands in a known
    // chapter and the number of records before it stays fixed. The empty second argument leaves
    // the chapter without a version.
    const auto [chapters, problems] =
        Sia451::chaptersFromRows(lvExportRows({{"t", "title", 0, "241", "Ortbetonbau"}, position}), {});
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    // Eight records stand before the position and one behind it, hence start 8 and length size -
    // 9. With 13 records in all this returns the four at index 8 to 11.
    QStringList records = siaRecordsOf(siaBuilt(chapters));
    // Without A, B, B, C × 4, the chapter record and Z.
    return records.mid(8, records.size() - 9);
}

// The expected record: each text placed at its column after the ones before it.
QString siaExpected(std::initializer_list<std::pair<int, QString>> fields)
{
    // Fields must come in rising column order and must not overlap. leftJustified pads but doesn't
    // cut, so a text that runs past the next column pushes the following ones to the right. {0,
    // "G241"}, {5, "12"} gives "G241 12".
    QString record;
    for (const auto& [column, text] : fields)
        record = record.leftJustified(column, u' ') + text;
    return record;
}

// Both ends belong to the range: first 5 and last 6 return two characters. A record that ends
// earlier gives a shorter text, because trailing spaces aren't written.
QString siaColumns(const QString& record, int first, int last)
{
    return record.mid(first, last - first + 1);
}

} // namespace

TEST(Sia451Writer, RowsToChaptersAndProblems)
{
    // The rows mix usable and unusable ones. A number counts with spaces around it (" 241 ") and
    // with spaces in place of dots ("241 312 102"). A position goes to the chapter its own number
    // names and not to the last title, and a chapter seen before is continued instead of opened
    // twice.
    const ZarnRows rows = lvExportRows({
        {"h1", "title", 0, "01", "Erdarbeiten"},
        {"c112", "title", 0, "112", "Baustelle"},
        {"s1", "subtitle", 1, "112.1", "Kran"},
        {"p1", "position", 1, "112.100.100", "Kran stellen", 1, "psch"},
        {"c241", "title", 0, " 241 ", "Ortbetonbau"},
        {"p2", "position", 1, "241.312.101", "Schalung", 10, "m2"},
        {"c113", "title", 0, "113", "Gerüste"},
        // Back to chapter 241, though 113 is current.
        {"p3", "position", 1, "241 312 102", "Zulage"},
        {"p4", "position", 1, "241.312.1", "Zu kurz"},
        // Not yet in the list: a chapter of its own with the version of the map.
        {"p5", "position", 1, "211.100.100", "Mauerwerk"},
    });
    const auto [chapters, problems] = Sia451::chaptersFromRows(rows, Sia451::versionsFrom("NPK 211/23"));
    // One message for each row that can't be placed, in row order. Such a row is left out and the
    // rest is still converted, which is why a caller has to look at both results.
    EXPECT_EQ(problems, (QStringList{
                            "Titel „01 Erdarbeiten“ ist kein NPK-Kapitel (3-stellig, z. B. 241).",
                            "„112.1 Kran“: SIA 451 kennt nur NPK-Kapitel als Gliederung (keine Untertitel).",
                            "Position „241.312.1“ hat keine NPK-Nummer (z. B. 241.312.101).",
                        }));
    QStringList outline;
    for (const Sia451Chapter& chapter : chapters) {
        QStringList positions;
        for (const Sia451Entry& entry : chapter.entries)
            positions.append(entry.chapter + u':' + entry.position);
        outline.append(chapter.number + u'/' + chapter.version + u' ' + chapter.title + u' ' + positions.join(u','));
    }
    // Chapters stand in the order of their first appearance, not sorted by number. 113 stays
    // although it has no positions, and 211, which has no title row, gets the made-up title
    // "Kapitel 211" and version 23 from the description.
    EXPECT_EQ(outline, (QStringList{"112/ Baustelle 112:100100", "241/ Ortbetonbau 241:312101,241:312102",
                                    "113/ Gerüste ", "211/23 Kapitel 211 211:100100"}));
    // The kind "A" goes with a unit and a quantity. Without a unit the kind stays empty, and a
    // missing quantity remains nullopt instead of becoming 0.
    EXPECT_EQ(chapters[1].entries[0].quantity, 10.0);
    EXPECT_EQ(chapters[1].entries[0].quantityKind, "A");
    EXPECT_EQ(chapters[1].entries[1].unit, "");
    EXPECT_EQ(chapters[1].entries[1].quantityKind, "");
    EXPECT_EQ(chapters[1].entries[1].quantity, std::nullopt);
}

TEST(Sia451Writer, VersionsFromTheDescription)
{
    // The last entry of a chapter wins, so 241/19 replaces 241/12. The neighbours with a fourth
    // digit, a three-digit version or a leading letter leave no trace in the result: there is no
    // key 1241 and no version 123.
    const QHash<QString, QString> versions = Sia451::versionsFrom("NPK 241/12, 112/23; 1241/14 241/123 x241/15 241/19");
    EXPECT_EQ(versions, (QHash<QString, QString>{{"241", "19"}, {"112", "23"}}));

    const auto [chapters, problems] = Sia451::chaptersFromRows(lvExportRows({{"c", "title", 0, "241", "Ortbetonbau"}}),
                                                               Sia451::versionsFrom("NPK 241/12"));
    // Index 7 is the chapter record: A, two B and four C records come before it.
    const QStringList records = siaRecordsOf(siaBuilt(chapters));
    EXPECT_EQ(records[7], siaExpected({{0, "G241"}, {5, "12"}, {41, "1"}, {92, "Ortbetonbau"}}));
    // A chapter without a version is written with "00" in the version columns, so they are filled
    // in either case.
    const QStringList without = siaRecordsOf(siaBuilt({{"241", "", "Ortbetonbau", {}}}));
    EXPECT_EQ(siaColumns(without[7], 5, 6), "00");
}

TEST(Sia451Writer, ShortTextsLongTextsUnitsAndQuantities)
{
    // The rows get these texts as bare pointers through constData(), which stay valid just as long
    // as the byte arrays do. The arrays are therefore named and static, not temporaries.
    static const QByteArray shortUtf8 = "Schalung für Wände aus Ortbeton, Typ 2, glatt";
    static const QByteArray longUtf8 = shortUtf8 + " und mehr";
    const QString shortText = QString::fromUtf8(shortUtf8); // 45 characters
    // The text has to be longer than the 30 characters of the short text field, or the cases below
    // would not reach the cutting. The count is in characters: ü and ä take two bytes each in
    // UTF-8, so the array is longer.
    ASSERT_EQ(shortText.size(), 45);
    // The start shared by the records of one position: G and the chapter in columns 0 to 3, the
    // position in columns 7 to 12. Long text records add their paragraph and piece counters right
    // behind it, in columns 13 to 16.
    const QString key = QStringLiteral("G241   312101");
    // Column 41 tells the kind of record: 2 short text, 3 long text, 5 unit, 6 quantity. In the
    // quantity record the number has a sign and 13 digits with three decimals implied, so 12.5
    // becomes +0000000012500. Without a unit price the sign in column 61 stands alone. A unit
    // without a quantity still gets a quantity record, of kind W and with zero.
    const struct {
        LvExportRowFields row;
        QStringList records;
    } cases[] = {
        {{"p", "position", 1, "241.312.101", "Schalung", 12.5, "m2", "normal", "Sichtbeton"},
         {siaExpected({{0, key}, {41, "2"}, {92, "Schalung"}}),
          siaExpected({{0, key + "0101"}, {41, "3"}, {92, "Sichtbeton"}}),
          siaExpected({{0, key}, {41, "5"}, {58, "m2"}}),
          siaExpected({{0, key}, {17, "GP"}, {41, "6"}, {43, "A+0000000012500"}, {61, "+"}})}},
        // No unit: neither a unit nor a quantity record.
        {{"p", "position", 1, "241.312.101", "Schalung", 4, "", "normal", ""},
         {siaExpected({{0, key}, {41, "2"}, {92, "Schalung"}})}},
        // A unit without quantity.
        {{"p", "position", 1, "241.312.101", "Schalung", std::nullopt, "Stk"},
         {siaExpected({{0, key}, {41, "2"}, {92, "Schalung"}}), siaExpected({{0, key}, {41, "5"}, {58, "Stk"}}),
          siaExpected({{0, key}, {17, "GP"}, {41, "6"}, {43, "W+0000000000000"}, {61, "+"}})}},
        // A long short text: its first 30 characters, the whole in front of the long text.
        {{"p", "position", 1, "241.312.101", shortUtf8.constData(), std::nullopt, "", "normal", "Typ 2"},
         {siaExpected({{0, key}, {41, "2"}, {92, shortText.left(30)}}),
          siaExpected({{0, key + "0101"}, {41, "3"}, {92, "Schalung für Wände aus"}}),
          siaExpected({{0, key + "0102"}, {41, "3"}, {92, "Ortbeton, Typ 2, glatt"}}),
          siaExpected({{0, key + "0201"}, {41, "3"}, {92, "Typ 2"}})}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(siaPositionRecords(c.row), c.records) << c.row.shortText;

    // The long text keeps its own opening when it already is the short text; empty it becomes it.
    const QString longText = QString::fromUtf8(longUtf8);
    // Row a has a long text that begins with the whole short text, row b has none. In both cases
    // the text cut off at 30 characters must survive in the long text, once and not doubled.
    const auto [chapters, problems] =
        Sia451::chaptersFromRows(lvExportRows({{"a", "position", 1, "241.312.101", shortUtf8.constData(), std::nullopt,
                                                "", "normal", longUtf8.constData()},
                                               {"b", "position", 1, "241.312.102", shortUtf8.constData()}}),
                                 {});
    EXPECT_EQ(chapters[0].entries[0].longText, longText);
    EXPECT_EQ(chapters[0].entries[1].longText, shortText);
    EXPECT_EQ(chapters[0].entries[1].shortText, shortText.left(30));
}

TEST(Sia451Writer, HeaderConditionsTrailerAndCount)
{
    // Holds the clock still while the text is built, because the A and Z records carry the current
    // date. The 59 seconds show that the time is cut to minutes and not rounded: 07:04:59 is
    // written as 0704.
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 3, 5, 7, 4, 59));
    Sia451Entry entry;
    entry.chapter = "241";
    entry.position = "312101";
    entry.shortText = "Schalung";
    entry.longText = "Sichtbeton";
    entry.unit = "m2";
    entry.quantityKind = "A";
    entry.quantity = 3;
    entry.unitPrice = 45.5;
    const QStringList records =
        siaRecordsOf(Sia451Writer::build({{"241", "19", "Ortbetonbau", {entry}}}, "LV-03-ROHBAU", QString(40, u'T'),
                                         "Schulhaus", "P-24-017", "Muster AG", 7.7));
    // Thirteen records: A, two B, four C, the chapter, then short text, long text, unit and
    // quantity of the one entry, and Z. The indices used below rest on this count.
    ASSERT_EQ(records.size(), 13);
    const QString& a = records[0];
    EXPECT_EQ(siaColumns(a, 0, 14), "A050326CRBX0704");
    // The number "LV-03-ROHBAU" has nine columns here and again from column 122, so it is cut to
    // "LV-03-ROH". Texts that are too long are cut and don't move the columns behind them.
    EXPECT_EQ(siaColumns(a, 41, 53), "1ABCLV-03-ROH");
    EXPECT_EQ(siaColumns(a, 58, 78), "000000000000000100000");
    EXPECT_EQ(siaColumns(a, 82, 91), "P-24-017  ");
    EXPECT_EQ(siaColumns(a, 122, 130), "LV-03-ROH");
    EXPECT_EQ(siaColumns(a, 137, 166), QString(30, u'T'));
    // The first name fills a field of 40 columns, 7 letters and 33 spaces, so the second one
    // starts at column 207.
    EXPECT_EQ(a.mid(167), "ZARNOVA" + QString(33, u' ') + "ZARNOVA");
    EXPECT_EQ(records[1], siaExpected({{0, "B002"}, {41, "0"}, {74, "0000001"}}));
    EXPECT_EQ(records[3], siaExpected({{0, "C000"}, {41, "0"}, {44, "+000000000000000"}}));
    EXPECT_EQ(siaColumns(records[6], 0, 6), "C003203");
    // The VAT rate has a sign and six digits with two decimals implied: 7.7 becomes +000770.
    EXPECT_EQ(siaColumns(records[6], 74, 80), "+000770");
    EXPECT_EQ(
        records[11],
        siaExpected({{0, "G241   312101"}, {17, "GP"}, {41, "6"}, {43, "A+0000000003000"}, {60, "A+000000004550"}}));
    const QString& z = records[12];
    EXPECT_EQ(siaColumns(z, 0, 6), "Z050326");
    // The count in Z includes Z itself, so it equals the number of records in the text.
    EXPECT_EQ(siaColumns(z, 45, 57), "0000000000013");
    EXPECT_EQ(siaColumns(z, 61, 73), "-000000000001");
    EXPECT_EQ(z.mid(137), "Muster AG");

    // Parsed back: the conditions, the price, the sender.
    const Sia451Document doc = Sia451::parse(records.join("\r\n"));
    ASSERT_EQ(doc.conditions.size(), 3);
    EXPECT_EQ(doc.conditions[2].label, "MWST");
    EXPECT_EQ(doc.conditions[2].percent, 7.7);
    EXPECT_EQ(doc.entries().at(0).unitPrice, 45.5);
    EXPECT_EQ(doc.sender, "Muster AG");
}

TEST(Sia451Writer, Digits)
{
    // The sign comes on top of the digits, and the value is scaled by the decimals before it is
    // written. Halves round away from zero as the decimal text reads: 1.005 gives 101 although its
    // binary value lies just below the half. A value that rounds to zero gets a plus, as -0.001
    // does.
    const struct {
        double value;
        int digits;
        int decimals;
        const char* text;
    } cases[] = {
        {8.1, 6, 2, "+000810"},  {7.7, 6, 2, "+000770"},          {12.5, 13, 3, "+0000000012500"},
        {0, 6, 2, "+000000"},    {-2.5, 6, 0, "-000003"},         {1.005, 4, 2, "+0101"},
        {-0.001, 4, 2, "+0000"}, {2.675, 12, 2, "+000000000268"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sia451Writer::_digits(c.value, c.digits, c.decimals), c.text) << c.value;
    EXPECT_EQ(Sia451Writer::_date(QDate(2024, 3, 5)), "050324");
    EXPECT_EQ(Sia451Writer::_date(QDate(2000, 12, 31)), "311200");
    EXPECT_EQ(Sia451Writer::_pad("abc", 5), "abc  ");
    EXPECT_EQ(Sia451Writer::_pad("abcdef", 3), "abc");
    // A character of two code units is not cut in half.
    EXPECT_EQ(Sia451Writer::_pad(QStringLiteral("ab\U0001F600"), 3), "ab ");
}

TEST(Sia451Writer, Lines)
{
    // Gaps between fields are filled with spaces, and the spaces at the end of the record are
    // removed.
    EXPECT_EQ(Sia451Writer::line({{0, "A"}, {3, "BC  "}}), "A  BC");
    // Later columns overwrite earlier texts where they overlap.
    EXPECT_EQ(Sia451Writer::line({{0, "XXXXXX"}, {2, "ab"}}), "XXabXX");
    // A line break inside a text would split the record.
    EXPECT_EQ(Sia451Writer::line({{0, "a\nb\tc"}}), "a b c");
    EXPECT_EQ(Sia451Writer::line({}), "");
}

TEST(Sia451Writer, Wrapping)
{
    const QString word65 = QString(65, u'x');
    // Words are packed into pieces of up to 30 characters, and a longer word is cut hard: 65
    // characters give 30, 30 and 5, and the rest of 5 still takes the next word. Runs of spaces
    // and tabs shrink to one space. A blank text gives one empty piece and not an empty list.
    const struct {
        QString text;
        QStringList pieces;
    } cases[] = {
        {word65, {QString(30, u'x'), QString(30, u'x'), QString(5, u'x')}},
        {"kurz " + word65 + " ende", {"kurz", QString(30, u'x'), QString(30, u'x'), QString(5, u'x') + " ende"}},
        // A word joins while the piece and the word together have at most 29 characters.
        {QString(14, u'a') + " " + QString(14, u'b'), {QString(14, u'a') + " " + QString(14, u'b')}},
        {QString(15, u'a') + " " + QString(14, u'b'), {QString(15, u'a') + " " + QString(14, u'b')}},
        {QString(16, u'a') + " " + QString(14, u'b'), {QString(16, u'a'), QString(14, u'b')}},
        {QString(30, u'a') + " b", {QString(30, u'a'), "b"}},
        {"  viel \t  Raum  ", {"viel Raum"}},
        {"   ", {""}},
        {"", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sia451Writer::wrap(c.text), c.pieces) << c.text.toStdString();
}

TEST(Sia451Writer, ParagraphAndPieceCounters)
{
    // Collects the four counter digits, two for the paragraph and two for the piece, of the long
    // text records. The length is checked first because column 41 can't be read in a shorter
    // record. "Kurz" fits the short text field, so it isn't put in front as a paragraph of its
    // own.
    const auto counters = [](const QString& longText) {
        QStringList list;
        for (const QString& record : siaPositionRecords({"p", "position", 1, "241.312.101", "Kurz", std::nullopt, "",
                                                         "normal", longText.toUtf8().constData()}))
            if (record.size() > 41 && record[41] == u'3')
                list.append(siaColumns(record, 13, 16));
        return list;
    };
    // A blank paragraph counts without a record.
    EXPECT_EQ(counters("Eins\n\nZwei " + QString(40, u'z')), (QStringList{"0101", "0301", "0302", "0303"}));
    // Past 99 pieces the piece counter starts again and the paragraph counter moves on.
    QStringList words;
    // Each word fills a piece by itself, so the paragraph needs 100 pieces: 0101 to 0199, then
    // 0201. The next paragraph therefore gets 03 and not 02.
    for (int i = 0; i < 100; ++i)
        words.append(QString(30, u'w'));
    const QStringList long100 = counters(words.join(u' ') + "\nDanach");
    ASSERT_EQ(long100.size(), 101);
    EXPECT_EQ(long100[98], "0199");
    EXPECT_EQ(long100[99], "0201");
    EXPECT_EQ(long100[100], "0301");
    // Two digits hold no more than 99 paragraphs: the rest stays under 99.
    QStringList paragraphs;
    // Paragraphs 99, 100 and 101 all carry 9901. No text is lost, but the counters alone no longer
    // tell these records apart.
    for (int i = 0; i < 101; ++i)
        paragraphs.append(QStringLiteral("Absatz %1").arg(i + 1));
    const QStringList many = counters(paragraphs.join(u'\n'));
    ASSERT_EQ(many.size(), 101);
    EXPECT_EQ(many[98], "9901");
    EXPECT_EQ(many[100], "9901");
}

TEST(Sia451Writer, CrbxRoundTrip)
{
    // Chosen so that writing changes something: a short text over 30 characters, a blank line in
    // the long text, a unit without quantity, a text without unit, and a chapter that the
    // description gives no version.
    const ZarnRows rows = lvExportRows({
        {"c", "title", 0, "241", "Ortbetonbau"},
        {"p1", "position", 1, "241.312.101", "Schalung für Wände aus Ortbeton, Typ 2", 125.5, "m2", "normal",
         "Sichtbeton Typ 2 nach SIA 118.\n\nFugenbild nach Plan."},
        {"p2", "position", 1, "241.312.102", "Zulage", std::nullopt, "Stk"},
        {"p3", "position", 1, "241.312.103", "Hinweis", std::nullopt, "", "normal", "Nur Text."},
        {"c2", "title", 0, "112", "Baustelleneinrichtung"},
        {"p4", "position", 1, "112.100.100", "Kran", 1, "psch"},
    });
    const auto [chapters, problems] = Sia451::chaptersFromRows(rows, Sia451::versionsFrom("NPK 241/19"));
    ASSERT_TRUE(problems.isEmpty());
    const QString text = Sia451Writer::build(chapters, "LV-03", "Baumeisterarbeiten Rohbau Schulhaus Buchwiesen",
                                             "Schulhaus", "P-24-017", "Muster AG", 8.1);
    const QByteArray crbx = Sia451Writer::crbx(text);

    SafeZipArchive archive = SafeZip::decode(crbx);
    // The container holds a single entry with a fixed name, and its bytes are exactly the built
    // text in UTF-8, without a byte order mark.
    ASSERT_EQ(archive.entries().size(), 1u);
    EXPECT_EQ(archive.entries()[0].name, "SIAFILE.e1s");
    const QByteArray content = archive.read(archive.entries()[0]);
    EXPECT_FALSE(content.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(content, text.toUtf8());

    const std::optional<QString> read = Sia451::fromCrbx(crbx);
    ASSERT_TRUE(read);
    ASSERT_TRUE(Sia451::looksLike(*read));
    const Sia451Document doc = Sia451::parse(*read);
    // The title field holds 30 characters, so "Baumeisterarbeiten Rohbau Schulhaus Buchwiesen"
    // comes back cut.
    EXPECT_EQ(doc.title, "Baumeisterarbeiten Rohbau Schu");
    EXPECT_EQ(doc.sender, "Muster AG");
    QStringList outline;
    for (const Sia451Chapter& chapter : doc.chapters) {
        outline.append(chapter.number + u'/' + chapter.version + u' ' + chapter.title);
        for (const Sia451Entry& entry : chapter.entries)
            outline.append(QStringLiteral("%1|%2|%3|%4|%5|%6")
                               .arg(Sia451::oz(entry.chapter, entry.position), entry.shortText, entry.unit,
                                    entry.quantity ? QString::number(*entry.quantity) : QStringLiteral("-"),
                                    entry.quantityKind, Sia451::joinLines(entry.lines)));
    }
    // What the round trip changes: the long short text is cut to 30 characters and stands in full
    // before the long text, the blank paragraph is gone, the missing quantity of "Zulage" reads as
    // 0 with kind W, and the missing version reads as 00. "Hinweis" has no unit, so no quantity
    // comes back at all.
    EXPECT_EQ(outline, (QStringList{
                           "241/19 Ortbetonbau",
                           "241.312.101|Schalung für Wände aus Ortbeto|m2|125.5|A|Schalung für Wände aus Ortbeton, "
                           "Typ 2\nSichtbeton Typ 2 nach SIA 118.\nFugenbild nach Plan.",
                           "241.312.102|Zulage|Stk|0|W|",
                           "241.312.103|Hinweis||-||Nur Text.",
                           "112/00 Baustelleneinrichtung",
                           "112.100.100|Kran|psch|1|A|",
                       }));
}
