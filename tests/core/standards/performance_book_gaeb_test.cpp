// GAEB DA XML performance books.
#include "core/standards/mini_xml.h"
#include "core/standards/performance_book_importer.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Writes the content to a real file because the extension takes part in the import. The checks are
// EXPECT, not ASSERT, since ASSERT returns without a value and cannot be used in a function that
// returns a result.
PerformanceBookImportResult importGaeb(const QString& name, const QByteArray& content)
{
    const QString path = QDir(ZarnTestEnv::freshDir(QStringLiteral("gaeb"))).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the buffered bytes; the importer opens the path again while this object
    // still exists.
    file.close();
    // The country of the profile never decides a GAEB book's.
    return PerformanceBookImporter::importFile(ProjectCountry::austria, path);
}

// Two nested categories with an item list, a loose item after the inner category, and a second
// top-level category with an item that has neither unit nor readable quantity.
const QByteArray rohbau = R"(<?xml version="1.0" encoding="UTF-8"?>
<GAEB xmlns="http://www.gaeb.de/GAEB_DA_XML/DA83/3.3">
  <GAEBInfo><Version>3.3</Version><ProgName>Test</ProgName></GAEBInfo>
  <PrjInfo><PrjName>Projekt</PrjName></PrjInfo>
  <Award><DP>83</DP>
    <BoQ ID="b1">
      <BoQInfo><Name>Rohbau Musterhaus</Name></BoQInfo>
      <BoQBody>
        <BoQCtgy RNoPart="01"><LblTx><p><span>Erdarbeiten</span></p></LblTx>
          <BoQBody>
            <BoQCtgy RNoPart="02"><LblTx>Aushub</LblTx>
              <BoQBody><Itemlist>
                <Item RNoPart="0010"><Qty>1.234,5</Qty><QU>m3</QU><UP>12,50</UP><IT>15.431,25</IT>
                  <Description><CompleteText>
                    <DetailTxt><Text><p>Boden lösen,</p><p>laden &amp; abfahren</p></Text></DetailTxt>
                    <OutlineText><OutlTxt><TextOutlTxt><p>Aushub Baugrube</p></TextOutlTxt></OutlTxt></OutlineText>
                  </CompleteText></Description>
                </Item>
              </Itemlist></BoQBody>
            </BoQCtgy>
            <Item RNoPart="0020"><Qty>2</Qty><QU>St</QU>
              <Description><CompleteText><DetailTxt>Schacht setzen</DetailTxt></CompleteText></Description>
            </Item>
          </BoQBody>
        </BoQCtgy>
        <BoQCtgy RNoPart="03"><LblTx>Beton</LblTx>
          <BoQBody><Itemlist><Item RNoPart="0010"><Qty>abc</Qty>
            <Description><CompleteText><OutlineText><OutlTxt>Sauberkeitsschicht</OutlTxt></OutlineText>
            </CompleteText></Description></Item></Itemlist></BoQBody>
        </BoQCtgy>
      </BoQBody>
    </BoQ>
  </Award>
</GAEB>
)";

// One item, no categories, no BoQBody; the phase and version as the file gives them.
QByteArray looseItem(const QByteArray& phase = {}, const QByteArray& root = "GAEB")
{
    // An empty phase leaves the DP element out altogether, so that the file name has to supply the
    // phase.
    QByteArray dp = phase.isEmpty() ? QByteArray() : "<DP>" + phase + "</DP>";
    // The byte-order mark and the two blanks before the root must not stop the file from being
    // recognised as XML. The root name is a parameter so that a prefixed element can be tried as
    // well.
    return "\xEF\xBB\xBF  <" + root + R"( xmlns="http://www.gaeb.de/GAEB_DA_XML/DA84/3.2"><Award>)" + dp +
           R"(<BoQ><Item><OZ> 7 </OZ><QU>lfm</QU><OutlTxt>Rinne</OutlTxt></Item></BoQ></Award></)" + root + ">\n";
}

} // namespace

TEST(PerformanceBookGaeb, ReadsCategoriesItemsTextsAndNumbers)
{
    const PerformanceBookImportResult r = importGaeb("Rohbau.X83", rohbau);
    ASSERT_TRUE(r.book) << r.error.value_or("").toStdString();
    EXPECT_EQ(r.info, "3 Positionen aus GAEB DA XML X83 eingelesen.");
    const PerformanceBook& book = *r.book;
    EXPECT_EQ(book.title, "Rohbau Musterhaus");
    EXPECT_EQ(book.version, "3.3");
    // The helper passes Austria, so Germany here comes from the format.
    EXPECT_EQ(book.country, ProjectCountry::germany);
    EXPECT_EQ(book.format, PerformanceBookFormat::gaebXml);
    EXPECT_EQ(book.exchangePhase, "X83");
    EXPECT_EQ(book.sourceFileName, "Rohbau.X83");
    ASSERT_EQ(book.positions.size(), 3u);

    const PerformanceBookPosition& dig = book.positions[0];
    EXPECT_TRUE(dig.id.startsWith("gaeb_"));
    EXPECT_TRUE(dig.id.endsWith("_0"));
    // The code joins the number parts of all open categories with that of the item: 01, 02 and
    // 0010. The chapter code is the same path without the item's part.
    EXPECT_EQ(dig.code, "01.02.0010");
    EXPECT_EQ(dig.chapterCode, "01.02");
    // The title is that of the innermost category. Labels are read with or without p and span
    // elements around the text.
    EXPECT_EQ(dig.chapterTitle, "Aushub");
    // The outline text is the short text even though the detail text comes first in the file, so
    // the choice goes by element and not by order.
    EXPECT_EQ(dig.shortText, "Aushub Baugrube");
    // The two paragraphs are joined with one blank, and the entity is decoded. Without the blank
    // the words would run together.
    EXPECT_EQ(dig.longText, "Boden lösen, laden & abfahren");
    EXPECT_EQ(dig.unit, "m³");
    EXPECT_EQ(dig.measurementRuleId, "mr_volume_m3");
    // Exact comparison works for these numbers because .5 and .25 have exact binary forms.
    EXPECT_EQ(dig.sourceQuantity, 1234.5);
    EXPECT_EQ(dig.sourceUnitPrice, 12.5);
    EXPECT_EQ(dig.sourceTotalPrice, 15431.25);
    // The import leaves the links to the program's own trades and services empty.
    EXPECT_FALSE(dig.tradeId);
    EXPECT_FALSE(dig.serviceDefinitionId);

    // Loose after the inner category: it belongs to it. Only a detail text: that is the short text.
    const PerformanceBookPosition& shaft = book.positions[1];
    // The item stands in the body of category 01, after category 02 has closed, and still gets 02
    // in its number.
    EXPECT_EQ(shaft.code, "01.02.0020");
    EXPECT_EQ(shaft.chapterTitle, "Aushub");
    EXPECT_EQ(shaft.shortText, "Schacht setzen");
    EXPECT_EQ(shaft.longText, "");
    EXPECT_EQ(shaft.unit, "Stk.");
    EXPECT_EQ(shaft.measurementRuleId, "mr_count_pc");
    EXPECT_EQ(shaft.sourceQuantity, 2.0);

    // A new top-level category replaces the whole path 01.02, so the code is 03.0010. The item
    // number 0010 occurs twice in the file and is told apart by its category alone.
    const PerformanceBookPosition& blinding = book.positions[2];
    EXPECT_EQ(blinding.code, "03.0010");
    EXPECT_EQ(blinding.chapterCode, "03");
    EXPECT_EQ(blinding.chapterTitle, "Beton");
    EXPECT_EQ(blinding.unit, "—");
    EXPECT_FALSE(blinding.measurementRuleId);
    // The quantity "abc" is dropped and the position kept; an unreadable number is no reason to
    // lose the item.
    EXPECT_FALSE(blinding.sourceQuantity);
    EXPECT_FALSE(blinding.sourceUnitPrice);
}

TEST(PerformanceBookGaeb, ThePhaseComesFromDpOrTheFileName)
{
    // DP wins over the file name: 83 in an .x81 file gives X83. Its value is cut down to letters
    // and digits in upper case, so " d-p 85 " becomes XDP85 and is refused although .x86 alone
    // would pass. "x82" does not get a second X. The namespace names DA84 in every case, yet
    // lv.xml without DP has no phase, so the namespace does not decide it.
    const struct {
        const char* name;
        QByteArray content;
        std::optional<QString> phase;
        QString message;
    } cases[] = {
        {"lv.x81", looseItem("83"), "X83", "1 Positionen aus GAEB DA XML X83 eingelesen."},
        {"lv.X84", looseItem(), "X84", "1 Positionen aus GAEB DA XML X84 eingelesen."},
        {"lv.x86", looseItem(" d-p 85 "), "XDP85",
         "GAEB-Datenphase XDP85 erkannt. Im Leistungsbuch-Manager werden "
         "aktuell X80–X87 eingelesen."},
        {"lv.xml", looseItem(), std::nullopt, "1 Positionen aus GAEB DA XML eingelesen."},
        {"lv.xml", looseItem("x82", "g:GAEB"), "X82", "1 Positionen aus GAEB DA XML X82 eingelesen."},
        {"lv.x83", looseItem("90"), std::nullopt,
         "GAEB-Datenphase X90 erkannt. Im Leistungsbuch-Manager werden aktuell X80–X87 eingelesen."},
    };
    for (const auto& c : cases) {
        const PerformanceBookImportResult r = importGaeb(c.name, c.content);
        // message() gives the success or the error text, which lets one column serve both kinds of
        // case.
        EXPECT_EQ(r.message(), c.message) << c.name;
        // The refused phases have no book to look into.
        if (!r.book)
            continue;
        // A missing phase must be absent, not an empty text.
        EXPECT_EQ(r.book->exchangePhase, c.phase) << c.name;
        // Without categories the items still give positions, without chapters.
        const PerformanceBookPosition& p = r.book->positions.at(0);
        // The number comes from the OZ element here, trimmed, since the item has no RNoPart
        // attribute.
        EXPECT_EQ(p.code, "7");
        EXPECT_EQ(p.chapterCode, "");
        EXPECT_EQ(p.unit, "lfm");
        // "lfm" is kept as a unit but leads to no measurement rule.
        EXPECT_FALSE(p.measurementRuleId);
        // The title falls back to the file name without its extension, the version to the namespace.
        EXPECT_EQ(r.book->title, "lv");
        EXPECT_EQ(r.book->version, "3.2");
    }
}

TEST(PerformanceBookGaeb, RefusesWhatItCannotReadSafely)
{
    // The cases follow the file inwards: no XML, no root element, a foreign root, GAEB without a
    // bill, a bill without usable items. An item with only a quantity has neither number nor text
    // and is not taken. The phase appears in the message only if it is known, so a.xml gets the
    // shorter wording. 1114112 is 0x110000, one above the last Unicode code point, and the
    // parser's error is passed on behind the general import prefix.
    const struct {
        const char* name;
        QByteArray content;
        QString error;
    } cases[] = {
        {"a.x83", " \xEF\xBB\xBF\n", "Die GAEB-Datei enthält kein lesbares XML."},
        {"a.x83", "GAEB <x/>", "Die GAEB-Datei enthält kein lesbares XML."},
        {"a.x83", "<?xml version=\"1.0\"?><!-- leer -->", "GAEB-XML konnte nicht strukturiert gelesen werden."},
        {"a.x83", "<root><Item/></root>", "XML erkannt, aber keine GAEB-Struktur gefunden."},
        {"a.x83", "<GAEB><GAEBInfo/></GAEB>", "GAEB erkannt, aber kein Leistungsverzeichnis (BoQ) gefunden."},
        {"a.x83", "<GAEB><BoQ><BoQBody><Item><Qty>1</Qty></Item></BoQBody></BoQ></GAEB>",
         "GAEB X83 erkannt, aber keine sicher lesbaren LV-Positionen gefunden. Es werden keine Positionen geraten."},
        {"a.xml", "<x:gaeb><BoQ/></x:gaeb>",
         "GAEB erkannt, aber keine sicher lesbaren LV-Positionen gefunden. Es werden keine Positionen geraten."},
        {"a.x83", "<GAEB><BoQ><Item RNoPart=\"1\">&#1114112;</Item></BoQ></GAEB>",
         "Import fehlgeschlagen: Ungültiger Zeichenverweis „&#1114112;“."},
    };
    for (const auto& c : cases) {
        const PerformanceBookImportResult r = importGaeb(c.name, c.content);
        EXPECT_FALSE(r.book) << c.content.toStdString();
        EXPECT_EQ(r.error, c.error) << c.content.toStdString();
    }
    // A file that is only a bill (no GAEB element) is still read.
    EXPECT_EQ(importGaeb("b.x85", "<BoQ><Item RNoPart=\"1\"><OutlTxt>A</OutlTxt></Item></BoQ>").message(),
              "1 Positionen aus GAEB DA XML X85 eingelesen.");
}

TEST(PerformanceBookGaeb, ReadsGermanAndEnglishNumbers)
{
    // With both signs present the last one is the decimal sign, so 1.234,5 and 1,234.5 are the
    // same number. A single point is a decimal point: 12.5 is not 125. "inf" must be refused
    // explicitly because Qt's own conversion accepts it, and repeated commas without a point are
    // not guessed at.
    const struct {
        std::optional<QString> text;
        std::optional<double> value;
    } cases[] = {
        {"1.234,5", 1234.5},          {"1,234.5", 1234.5},   {"1234,5", 1234.5},      {"12.5", 12.5},
        {" 1 234,5 ", 1234.5},        {"-0,75", -0.75},      {"abc", std::nullopt},   {"  ", std::nullopt},
        {std::nullopt, std::nullopt}, {"inf", std::nullopt}, {"1,2,3", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PerformanceBookImporter::parseGaebNumber(c.text), c.value) << c.text.value_or("<none>").toStdString();
}

TEST(PerformanceBookGaeb, VersionFromTheGaebElement)
{
    // An attribute goes before the namespace, and a blank one is passed over: Version=" " leads on
    // to version, whose "V 2.1 neu" is cut to 2.1. A value without a number is kept trimmed. Only
    // the spellings Version and version are shown to count; VERSION gives nothing.
    const struct {
        const char* element;
        std::optional<QString> version;
    } cases[] = {
        {R"(<GAEB xmlns="http://www.gaeb.de/GAEB_DA_XML/DA83/3.3"/>)", "3.3"},
        {R"(<GAEB Version=" " version="V 2.1 neu" xmlns="x/3.2"/>)", "2.1"},
        {R"(<GAEB Version=" eigene "/>)", "eigene"},
        {R"(<GAEB VERSION="3.1"/>)", std::nullopt},
    };
    for (const auto& c : cases) {
        // The node is taken by value because the parse result is a temporary that ends with this
        // statement.
        const MiniXmlNode gaeb = *MiniXmlParser::parse(QString::fromUtf8(c.element))->firstDescendant(u"GAEB");
        EXPECT_EQ(PerformanceBookImporter::gaebVersionFromRoot(gaeb), c.version) << c.element;
    }
    EXPECT_EQ(PerformanceBookImporter::gaebPhaseFromFileName("A.X87"), "X87");
    // Only X80 to X87 count as phases, and only at the very end of the name, whatever the case of
    // the letter.
    EXPECT_EQ(PerformanceBookImporter::gaebPhaseFromFileName("a.x88"), std::nullopt);
    EXPECT_EQ(PerformanceBookImporter::gaebPhaseFromFileName("a.x83.bak"), std::nullopt);
}
