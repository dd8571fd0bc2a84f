// ÖNORM A 2063 performance books, read as element blocks of the text.
#include "core/standards/performance_book_importer.h"
#include "core/util/zarn_text.h"
#include "support/ava_book_fixture.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Mixes what the reader has to cope with: prefixed and bare names, changing case, a tab inside the
// long text and o:PositionType, which merely begins like a position. The Leistung block has a
// number and a text but is not read, because Position blocks were found.
const QString book = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<o:onlb xmlns:o="http://www.oenorm.at/schema/A2063/2015-07-15">
  <o:kenndaten><o:LBBezeichnung>LB Hochbau</o:LBBezeichnung><o:VersionsNummer>023</o:VersionsNummer></o:kenndaten>
  <o:PositionType>kein Block</o:PositionType>
  <o:Position nr="1"><o:Positionsnummer>01.02.03A</o:Positionsnummer><o:STICHWORT>Mauerwerk</o:STICHWORT>
    <o:Langtext><p>Ziegel	 25  cm</p><P>verputzt<BR />beidseitig &amp; glatt</p></o:Langtext>
    <o:Mengeneinheit>m2</o:Mengeneinheit></o:Position>
  <Position><Positionsnummer>1.2</Positionsnummer><Einheit>Stk</Einheit></Position>
  <Position><Stichwort>ohne Nummer</Stichwort></Position>
  <Position><Einheit>m</Einheit></Position>
  <Leistung><Nr>9</Nr><Kurztext>Rückfall</Kurztext></Leistung>
</o:onlb>
)");

// The file name is part of the test, as its ending helps to recognise the format and its base name
// can become the title. Germany is passed on purpose: the tests expect Austria, so the recognised
// format overrides the argument. The file is closed before the import so that buffered bytes are
// on disk.
PerformanceBookImportResult importBook(const QString& name, const QString& text)
{
    const QString path = QDir(ZarnTestEnv::freshDir(QStringLiteral("onorm"))).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    return PerformanceBookImporter::importFile(ProjectCountry::germany, path);
}

// The element pattern run as a regular expression, as the blocks must come out.
QStringList patternBlocks(const QString& text, const QString& name)
{
    // Serves as the reference for xmlBlocks. The word boundary keeps "Posten" from matching "Pos",
    // and the lazy middle ends a block at the first close tag of that name, whatever its prefix,
    // so nested blocks are not balanced. The name is escaped because it is put into the pattern as
    // text.
    const QRegularExpression pattern =
        ZarnText::ecmaRegex(QStringLiteral("<(?:[A-Za-z_][\\w.-]*:)?") + QRegularExpression::escape(name) +
                                QStringLiteral("\\b[^>]*>([\\s\\S]*?)</(?:[A-Za-z_][\\w.-]*:)?") +
                                QRegularExpression::escape(name) + QStringLiteral("\\s*>"),
                            QRegularExpression::CaseInsensitiveOption);
    QStringList blocks;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext())
        blocks << it.next().captured(0);
    return blocks;
}

} // namespace

TEST(PerformanceBookA2063, ReadsPositionBlocksWithTheirTextsAndChapters)
{
    const PerformanceBookImportResult r = importBook("BUCH.ONLB", book);
    ASSERT_TRUE(r.book) << r.error.value_or("").toStdString();
    // Of the five Position elements in the sample, o:PositionType not among them, the one holding
    // nothing but a unit is dropped. A number or a text is enough to be kept.
    EXPECT_EQ(r.info, "3 Positionen aus ÖNORM A 2063 Leistungsbuch eingelesen · Schema 2015-07.");
    const PerformanceBook& b = *r.book;
    EXPECT_EQ(b.title, "LB Hochbau");
    EXPECT_EQ(b.version, "023");
    // Taken from the recognised format, not from the country given to importFile.
    EXPECT_EQ(b.country, ProjectCountry::austria);
    EXPECT_EQ(b.format, PerformanceBookFormat::a2063);
    EXPECT_FALSE(b.exchangePhase);
    ASSERT_EQ(b.positions.size(), 3u);

    const PerformanceBookPosition& wall = b.positions[0];
    EXPECT_TRUE(wall.id.startsWith("a2063_"));
    // The id ends in the position's index within the book, starting at 0.
    EXPECT_TRUE(wall.id.endsWith("_0"));
    EXPECT_EQ(wall.code, "01.02.03A");
    // The chapter is the number without its last part: "01.02.03A" gives "01.02".
    EXPECT_EQ(wall.chapterCode, "01.02");
    EXPECT_EQ(wall.shortText, "Mauerwerk");
    // Tabs and runs of blanks are one blank; paragraph ends and <br/> are line breaks.
    EXPECT_EQ(wall.longText, "Ziegel 25 cm\n verputzt\nbeidseitig & glatt");
    EXPECT_EQ(wall.unit, "m²");
    EXPECT_EQ(wall.measurementRuleId, "mr_area_m2");

    // Number and unit only: a position with empty texts.
    const PerformanceBookPosition& count = b.positions[1];
    EXPECT_EQ(count.code, "1.2");
    EXPECT_EQ(count.chapterCode, "12");
    EXPECT_EQ(count.shortText, "");
    EXPECT_EQ(count.longText, "");
    EXPECT_EQ(count.unit, "Stk.");
    // This is the block with only a Stichwort: the number stays empty and the missing unit becomes
    // a dash.
    const PerformanceBookPosition& unnumbered = b.positions[2];
    EXPECT_EQ(unnumbered.code, "");
    EXPECT_EQ(unnumbered.chapterCode, "");
    EXPECT_EQ(unnumbered.unit, "—");
}

TEST(PerformanceBookA2063, FallbackBlocksNeedANumberAndAText)
{
    // Without any Position element, Leistung and Item blocks are read under a stricter rule: a
    // number and a text are both required. Of the four blocks here, 9 and 11 pass, "ohne Nr" lacks
    // the number and 10 has only a unit.
    const QString fallback = QStringLiteral("<lv xmlns=\"urn:a2063\"><Leistung><Nr>9</Nr><Kurztext>Rückfall</Kurztext>"
                                            "<EH>m3</EH></Leistung><Leistung><Kurztext>ohne Nr</Kurztext></Leistung>"
                                            "<Leistung><Nr>10</Nr><EH>m</EH></Leistung><Item><OZ>11</OZ><Langtext>nur "
                                            "lang</Langtext></Item></lv>");
    const PerformanceBookImportResult r = importBook("lv.onlv", fallback);
    ASSERT_TRUE(r.book) << r.error.value_or("").toStdString();
    EXPECT_EQ(r.info, "2 Positionen aus ÖNORM A 2063 Leistungsverzeichnis eingelesen.");
    // The text names no title, so the base name of lv.onlv takes its place.
    EXPECT_EQ(r.book->title, "lv");
    EXPECT_EQ(r.book->version, "");
    EXPECT_EQ(r.book->positions[0].code, "9");
    EXPECT_EQ(r.book->positions[0].unit, "m³");
    // With no short text the long text fills both fields.
    EXPECT_EQ(r.book->positions[1].shortText, "nur lang");
    EXPECT_EQ(r.book->positions[1].longText, "nur lang");
    // The index counts the positions kept, not the blocks seen: this is the fourth block and the
    // second position.
    EXPECT_TRUE(r.book->positions[1].id.endsWith("_1"));
}

TEST(PerformanceBookA2063, RefusesFilesWithoutSafePositions)
{
    const QString tail = QStringLiteral(", aber keine sicher lesbaren Leistungspositionen gefunden. Die Datei bleibt "
                                        "unverändert; es werden keine Positionen geraten.");
    // The first case is recognised by its file name alone, the third by its content, since .xml
    // says nothing. The second also shows that an edition written 2021/03/15 is reported as
    // 2021-03. A thousand open tags without a single close tag give no block, and a text without
    // any element, after a byte-order mark or empty, has a message of its own.
    const struct {
        const char* name;
        QString text;
        QString error;
    } cases[] = {
        {"lv.onlv", "<root><foo/></root>", "ÖNORM A 2063 erkannt" + tail},
        {"lv.onlb", "<root xmlns=\"urn:2021/03/15\"><Position/></root>", "ÖNORM A 2063 erkannt (2021-03)" + tail},
        {"lv.xml", "<oenorm><Position>" + QStringLiteral("<Position>").repeated(1000) + "</oenorm>",
         "ÖNORM A 2063 erkannt" + tail},
        {"lv.onlv", "\uFEFF  Text", "Die ÖNORM-Datei enthält kein lesbares XML."},
        {"lv.onlv", "", "Die ÖNORM-Datei enthält kein lesbares XML."},
    };
    for (const auto& c : cases) {
        const PerformanceBookImportResult r = importBook(c.name, c.text);
        EXPECT_FALSE(r.book);
        // The text is shortened because the case with the repeated tags would flood the output.
        EXPECT_EQ(r.error, c.error) << c.text.left(60).toStdString();
    }
}

TEST(PerformanceBookA2063, BlocksAreThoseOfTheElementPattern)
{
    // For "Pos" the second sample gives four blocks. The first is "<Pos>1<Pos>2</Pos>", ending at
    // the inner close tag, and the "3</Pos>" after it belongs to none. "<Pos/>" counts as an
    // opening tag, so its block runs on to the close tag after 5. "<b:Pos>7</c:pos>" matches
    // despite the different prefixes.
    const QStringList samples = {
        book,
        QStringLiteral("<a><Pos>1<Pos>2</Pos>3</Pos><pos x=\"1\">4</POS ><Pos/><Pos.x:y>5</pos><Posten>6</Posten>"
                       "<b:Pos>7</c:pos></a>"),
        QStringLiteral("<Position><Position><Position>x</Position></Position></Position></Position><Position>"),
        QStringLiteral("<Item>a</Item><Item/><Item>b</ Item></Item><Item>c</Item\t>"),
        QStringLiteral("<x:Item y='<'>z</x:item><Item"),
    };
    for (const QString& sample : samples)
        for (const char* name : {"Position", "Pos", "Item", "Langtext"})
            EXPECT_EQ(PerformanceBookImporter::xmlBlocks(sample, {QString::fromLatin1(name)}),
                      patternBlocks(sample, QString::fromLatin1(name)))
                << name << " in " << sample.left(80).toStdString();
    // Only the first element of each name is asked. The first Stichwort is blank, so the second
    // one with "b" is passed over and the search moves on to Kurztext.
    EXPECT_EQ(PerformanceBookImporter::firstXmlText(u"<a><o:Stichwort> </o:Stichwort><STICHWORT>b</STICHWORT>"
                                                    u"<Kurztext>c</Kurztext></a>",
                                                    {u"Stichwort", u"Kurztext"}),
              "c");
}

TEST(PerformanceBookA2063, SchemaEditions)
{
    // Hyphen, underscore and slash all separate the parts, and the result is always year and month
    // with a hyphen. The day matters too: 2015-07-15 is an edition, 2015-07-14 is not. A bare year
    // counts directly after the number of the standard, but not at the end of a longer phrase. An
    // empty string stands for no edition.
    const struct {
        const char* text;
        const char* edition;
    } cases[] = {
        {"urn:2021-03-01", "2021-03"},      {"2015_07_15", "2015-07"},      {"2011/05/1", "2011-05"},
        {"2009-06-01", "2009-06"},          {"ÖNORM a 2063: 2013", "2013"}, {"2015-07-14", ""},
        {"A2063 Ausgabe vom 1.1.2020", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PerformanceBookImporter::detectA2063Version(QString::fromUtf8(c.text)), QString::fromUtf8(c.edition))
            << c.text;
}

TEST(PerformanceBookA2063, ReadsTheOutlineOfTheProgramsOwnBills)
{
    // Written by the program's own ÖNORM writer: LG, ULG, basic texts and undivided positions,
    // none of them named as the element blocks above.
    const PerformanceBookImportResult r =
        importBook("LV-03.onlv", QString::fromUtf8(AvaBookFixture::book(QStringLiteral("Hochbau"), 1, 2, 2)));
    ASSERT_TRUE(r.book) << r.error.value_or("").toStdString();
    // The arguments 1, 2 and 2 of the fixture multiply to four positions.
    EXPECT_EQ(r.info, "4 Positionen aus ÖNORM A 2063 Leistungsverzeichnis eingelesen · Schema 2021-03.");
    QStringList read;
    // Joining the four fields lets one comparison cover all rows, and a failure prints the whole
    // row.
    for (const PerformanceBookPosition& p : r.book->positions)
        read << p.code + QLatin1Char('|') + p.shortText + QLatin1Char('|') + p.unit + QLatin1Char('|') + p.chapterCode;
    // The chapter is the first two parts of the number, and the first position of each chapter
    // carries no unit, hence the dash.
    EXPECT_EQ(read, (QStringList{"01.01.01|Position 01.01.01 Mauerwerk und Beton|—|01.01",
                                 "01.01.02|Position 01.01.02 Mauerwerk und Beton|m²|01.01",
                                 "01.02.01|Position 01.02.01 Mauerwerk und Beton|—|01.02",
                                 "01.02.02|Position 01.02.02 Mauerwerk und Beton|m²|01.02"}));
    EXPECT_EQ(r.book->positions[1].longText, "Langtext der Position 01.01.02.\nZweite Zeile.");
    EXPECT_EQ(r.book->country, ProjectCountry::austria);
    EXPECT_EQ(r.book->title, "Hochbau");

    // A bill that is no well-formed XML is still refused, nothing guessed.
    const PerformanceBookImportResult broken = importBook("kaputt.onlv", "<onlv><lg-liste><lg nr=\"01\"></onlv>");
    // The lg and lg-liste elements are never closed, and the import returns no book rather than a
    // partial one.
    EXPECT_FALSE(broken.book);
}
